#include "host/viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/model.h"

Viewer::Viewer(Model* model, QWidget* parent) : QGLViewer(parent), model_(nullptr) {
  // Closing the window must not leave a state file in the user's directory.
  setStateFileName(QString());
  // S steps the model and Ctrl+S saves a picture (see keyPressEvent); QGLViewer's
  // own uses of these keys (stereo display, and a snapshot that asks for a file
  // name and reports failure in a modal box) would get in the way.
  setShortcut(STEREO, 0);
  setShortcut(SAVE_SCREENSHOT, 0);
  // G starts a step number (see keyPressEvent); the grid, of little use for a flat
  // picture, moves to Shift+G.
  setShortcut(DRAW_GRID, Qt::SHIFT + Qt::Key_G);
  setKeyDescription(Qt::Key_S, tr("Takes one step of the model and redraws"));
  setKeyDescription(Qt::Key_Backspace, tr("Goes one step back"));
  setKeyDescription(Qt::Key_G,
                    tr("Then a step number and Return: goes to that step; or record:primordium "
                       "and Return: to that primordium's analysis (Escape: does not)"));
  setKeyDescription(Qt::Key_N, tr("Goes to the first step of the next record"));
  setKeyDescription(Qt::Key_O, tr("Shows or hides the overlay"));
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
  emit modelChanged();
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
  drawingPicture_ = true;
  const QImage image = grabFramebuffer();
  drawingPicture_ = false;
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
  const QByteArray format = pictureFormat(file, error);
  if (format.isEmpty()) return false;
  // Under its own name only once whole: a run cut short leaves no cut picture there.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    error = tr("cannot write %1: %2").arg(file, out.errorString());
    return false;
  }
  QImageWriter writer(&out, format);
  if (!writer.write(image)) {
    error = tr("cannot write %1: %2").arg(file, writer.errorString());
    return false;
  }
  // The image writer and commit() do not see a failed write of the last buffered
  // bytes (a full disk, a file size limit): commit() would put a cut picture in place.
  errno = 0;
  if (!out.flush()) {
    const int reason = errno;
    error = tr("cannot write %1: %2")
                .arg(file, reason ? QString::fromLocal8Bit(std::strerror(reason)) : out.errorString());
    out.cancelWriting();
    return false;
  }
  if (!out.commit()) {
    error = tr("cannot write %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

QByteArray Viewer::pictureFormat(const QString& file, QString& error) {
  const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
  const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
  if (!suffix.isEmpty() && formats.contains(suffix)) return suffix;
  QStringList names;
  for (const QByteArray& f : formats) names << QString::fromLatin1(f);
  error = (suffix.isEmpty() ? tr("%1 has no extension to name its picture format").arg(file)
                            : tr("%1: no picture format has the extension .%2")
                                  .arg(file, QString::fromLatin1(suffix))) +
          tr("; the extensions known are %1").arg(names.join(QStringLiteral(", ")));
  return QByteArray();
}

void Viewer::setOverlayText(const QStringList& lines) {
  if (lines == overlay_) return;
  overlay_ = lines;
  update();
}

void Viewer::setOverlayPlacer(OverlayPlacer placer) {
  placer_ = std::move(placer);
  update();
}

void Viewer::setOverlayShown(bool shown) {
  overlayShown_ = shown;
  update();
}

QString Viewer::helpString() const {
  QString text = tr(
      "<h2>qorhost</h2>"
      "<p>The window draws the model after every step.</p>"
      "<ul>"
      "<li><b>S</b> takes one step.</li>"
      "<li><b>Return</b> starts or stops continuous stepping: a step and a redraw "
      "per frame.</li>"
      "<li><b>Backspace</b> goes one step back.</li>"
      "<li><b>G</b>, a step number and <b>Return</b> go to that step; <b>G</b>, "
      "<i>record</i>:<i>primordium</i> (e.g. 12:5) and <b>Return</b> to that primordium's "
      "analysis; <b>Escape</b> forgets the number.</li>"
      "<li><b>N</b> goes to the first step of the next record.</li>"
      "<li><b>O</b> shows or hides the overlay: the model directory, the step and the "
      "last analysis line.</li>"
      "<li><b>Ctrl+S</b> saves the picture as snapshot-NNNN.png in the model "
      "directory.</li>"
      "</ul>"
      "<p>The mouse and the other keys move the camera as the Keyboard and Mouse tabs "
      "tell.</p>");
  if (model_) text += QStringLiteral("<h3>%1</h3><p>%2</p>").arg(tr("The model"),
                                                                   model_->helpString());
  return text;
}

void Viewer::tell(const QString& message) {
  lastMessage_ = message;
  displayMessage(message);
}

void Viewer::stepModel() {
  if (!model_) return;
  emit aboutToStep();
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
  emit aboutToStep();
  model_->step();
  emit stepped();
}

// After the model's drawing and QGLViewer's own (axis, grid, messages).
void Viewer::postDraw() {
  QGLViewer::postDraw();
  QStringList lines;
  if (overlayShown_ && (!drawingPicture_ || overlayInPictures_)) lines = overlay_;
  if (typing_ && !drawingPicture_) lines << tr("Go to step or record:primordium: %1_").arg(typed_);
  if (!lines.isEmpty()) drawOverlay(lines);
}

void Viewer::drawOverlay(const QStringList& lines) {
  QPainter painter(this);
  painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics = painter.fontMetrics();
  const int margin = 4;
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const QSize box(width + 2 * margin, lines.size() * metrics.height() + 2 * margin);
  const QPoint at = placer_ ? placer_(box) : QPoint(0, 0);
  // A dark box behind light text reads on any background colour.
  painter.fillRect(QRect(at, box), QColor(0, 0, 0, 160));
  painter.setPen(Qt::white);
  for (int i = 0; i < lines.size(); ++i)
    painter.drawText(at.x() + margin, at.y() + margin + i * metrics.height() + metrics.ascent(),
                     lines[i]);
}

void Viewer::keyPressEvent(QKeyEvent* event) {
  if (typing_) {
    typeStepNumber(event);
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == Qt::NoModifier && key == Qt::Key_S) {
    stepModel();
  } else if (mods == Qt::ControlModifier && key == Qt::Key_S) {
    saveNumberedPicture();
  } else if (mods == Qt::NoModifier && key == Qt::Key_Backspace) {
    emit stepBackRequested();
  } else if (mods == Qt::NoModifier && key == Qt::Key_G) {
    typing_ = true;
    typed_.clear();
    update();
  } else if (mods == Qt::NoModifier && key == Qt::Key_N) {
    emit nextRecordRequested();
  } else if (mods == Qt::NoModifier && key == Qt::Key_O) {
    setOverlayShown(!overlayShown_);
  } else {
    QGLViewer::keyPressEvent(event);
  }
}

// Digits, a colon and a minus sign (of a record id), Backspace to take one back,
// Return to go, Escape to forget; other keys do nothing meanwhile (Escape must not
// close the window, nor Return start stepping).
void Viewer::typeStepNumber(QKeyEvent* event) {
  const int key = event->key();
  // 18 digits always fit a long long; 40 characters hold any record:primordium.
  const int most = typed_.contains(QLatin1Char(':')) ? 40 : 18;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    if (typed_.size() < most) typed_ += QChar(u'0' + (key - Qt::Key_0));
  } else if (key == Qt::Key_Colon || key == Qt::Key_Minus) {
    if (typed_.size() < 40) typed_ += QLatin1Char(key == Qt::Key_Colon ? ':' : '-');
  } else if (key == Qt::Key_Backspace) {
    typed_.chop(1);
  } else if (key == Qt::Key_Escape) {
    typing_ = false;
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    typing_ = false;
    update();
    goToTyped();
    return;
  }
  update();
}

// A step number, or record:primordium; anything else is said and goes nowhere.
void Viewer::goToTyped() {
  if (typed_.isEmpty()) return;
  bool stepRead = false;
  const long long step = typed_.toLongLong(&stepRead);
  if (stepRead && step >= 0 && !typed_.startsWith(QLatin1Char('-'))) {
    emit goToStepRequested(step);
    return;
  }
  const QStringList parts = typed_.split(QLatin1Char(':'));
  bool recordRead = false, primRead = false;
  const int record = parts.size() == 2 ? parts[0].toInt(&recordRead) : 0;
  const int prim = parts.size() == 2 ? parts[1].toInt(&primRead) : 0;
  if (recordRead && primRead && prim >= 0 && !parts[1].startsWith(QLatin1Char('-'))) {
    emit goToOrganRequested(record, prim);
    return;
  }
  tell(tr("Not a step nor record:primordium: %1").arg(typed_));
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
    tell(tr("Saved %1").arg(file));
  } else {
    emit pictureFailed(error);
    tell(tr("Not saved: %1").arg(error));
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
