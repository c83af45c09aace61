#include "host/viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>

#include "host/model.h"

Viewer::Viewer(Model* model, QWidget* parent) : QGLViewer(parent), model_(nullptr) {
  // Closing the window must not leave a state file in the user's directory.
  setStateFileName(QString());
  // S steps the model and Ctrl+S saves a picture (see keyPressEvent); QGLViewer's
  // own uses of these keys (stereo display, and a snapshot that asks for a file
  // name and reports failure in a modal box) would get in the way.
  setShortcut(STEREO, 0);
  setShortcut(SAVE_SCREENSHOT, 0);
  setKeyDescription(Qt::Key_S, tr("Takes one step of the model and redraws"));
  setKeyDescription(Qt::CTRL + Qt::Key_S,
                    tr("Saves the picture as snapshot-NNNN.png in the model directory"));
  setModel(model);
}

Viewer::~Viewer() { setModel(nullptr); }

void Viewer::setModel(Model* model) {
  // The model leaving the viewer may hold OpenGL resources of its own.
  if (model_ && isValid()) {
    makeCurrent();
    model_->finalizeDraw(this);
    doneCurrent();
  }
  disconnect(runConnection_);
  disconnect(stopConnection_);
  model_ = model;
  if (model_) {
    runConnection_ = connect(model, &Model::runRequested, this, &Viewer::startAnimation);
    stopConnection_ = connect(model, &Model::stopRequested, this, &Viewer::stopAnimation);
  }
  // Before the context exists init() does this; afterwards it is done here.
  if (model_ && isValid()) {
    makeCurrent();
    setUpPlainColour();
    model_->initDraw(this);
    doneCurrent();
  }
  update();
}

QImage Viewer::picture() {
  // grabFramebuffer makes the context (running init()) when the window has never
  // been shown, and draws afresh.
  // A window never shown gets no resize event, so the camera would keep its
  // starting aspect ratio and squash the picture.
  matchCameraToSize();
  // The picture is the model's: no "Saved ..." message or frame rate over it.
  const bool text = textIsEnabled();
  setTextIsEnabled(false);
  const QImage image = grabFramebuffer();
  setTextIsEnabled(text);
  if (image.isNull()) return image;
  // Opaque, as the window shows it: the clear colour's alpha is 1 anyway.
  return image.convertToFormat(QImage::Format_RGB32);
}

bool Viewer::savePicture(const QString& file, QString& error) {
  const QImage image = picture();
  if (image.isNull()) {
    error = tr("no OpenGL context could be made, so nothing was drawn");
    return false;
  }
  QImageWriter writer(file, "png");
  if (!writer.write(image)) {
    error = tr("cannot write %1: %2").arg(file, writer.errorString());
    return false;
  }
  return true;
}

QString Viewer::helpString() const {
  QString text = tr(
      "<h2>qorhost</h2>"
      "<p>The window draws the model after every step.</p>"
      "<ul>"
      "<li><b>S</b> takes one step.</li>"
      "<li><b>Return</b> starts or stops continuous stepping: a step and a redraw "
      "per frame.</li>"
      "<li><b>Ctrl+S</b> saves the picture as snapshot-NNNN.png in the model "
      "directory.</li>"
      "</ul>"
      "<p>The mouse and the other keys move the camera as the Keyboard and Mouse tabs "
      "tell.</p>");
  if (model_) text += QStringLiteral("<h3>%1</h3><p>%2</p>").arg(tr("The model"),
                                                                   model_->helpString());
  return text;
}

void Viewer::stepModel() {
  if (!model_) return;
  model_->step();
  emit stepped();
  update();
}

void Viewer::init() {
  // Framing in initDraw depends on the aspect ratio, which must be the window's.
  matchCameraToSize();
  setUpPlainColour();
  if (model_) model_->initDraw(this);
}

void Viewer::draw() {
  if (!model_) return;
  setUpPlainColour();
  model_->preDraw(this);
  model_->draw(this);
  model_->postDraw(this);
}

// QGLViewer redraws after every animate(), so continuous stepping shows each step.
void Viewer::animate() {
  if (!model_) return;
  model_->step();
  emit stepped();
}

void Viewer::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_S && mods == Qt::NoModifier) {
    stepModel();
  } else if (event->key() == Qt::Key_S && mods == Qt::ControlModifier) {
    saveNumberedPicture();
  } else {
    QGLViewer::keyPressEvent(event);
  }
}

void Viewer::saveNumberedPicture() {
  QString file;
  for (int n = 1;; ++n) {
    file = QStringLiteral("snapshot-%1.png").arg(n, 4, 10, QLatin1Char('0'));
    if (!QFileInfo::exists(file)) break;
  }
  QString error;
  if (savePicture(file, error)) {
    emit pictureSaved(QDir::current().absoluteFilePath(file));
    displayMessage(tr("Saved %1").arg(file));
  } else {
    emit pictureFailed(error);
    displayMessage(tr("Not saved: %1").arg(error));
  }
}

void Viewer::matchCameraToSize() {
  if (camera()->screenWidth() != width() || camera()->screenHeight() != height())
    camera()->setScreenWidthAndHeight(width(), height());
}

// QGLViewer turns lighting and colour material on, which would shade every palette
// colour; the models draw flat 2-D pictures in order, the later over the earlier.
void Viewer::setUpPlainColour() {
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
}
