#pragma once
// The host's OpenGL viewer: a QGLViewer window that draws and steps one model.
//
// Before the model's hooks run it sets up plain two-dimensional colour state
// (no lighting, no colour material, no depth test), so palette colours show as they
// are and later primitives cover earlier ones.
//
// Keys, beside QGLViewer's own camera keys and mouse bindings:
//   S           one step of the model, then a redraw
//   Return      starts or stops continuous stepping (a step and a redraw per frame)
//   Backspace   asks for one step back (stepBackRequested)
//   G n Return  asks to go to step n (goToStepRequested); Escape forgets the number
//   G r:p Return asks to go to primordium p of record r (goToOrganRequested)
//   N           asks for the first step of the next record (nextRecordRequested)
//   O           shows or hides the overlay
//   Ctrl+S      saves the picture as snapshot-NNNN.png in the current directory
// (QGLViewer's grid moves from G to Shift+G.) Going back needs the model made anew,
// which only its owner can do: the viewer asks, and the owner answers.
// The model's run() and stop() start and stop continuous stepping too.
//
// The overlay is the host's text over the picture, drawn after the model's drawing
// and never part of it.

#include <QGLViewer/qglviewer.h>

#include <QByteArray>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class Model;

class Viewer : public QGLViewer {
  Q_OBJECT
 public:
  explicit Viewer(Model* model, QWidget* parent = nullptr);
  ~Viewer() override;

  Model* model() const { return model_; }
  // Shows another model (or none), set up through its initDraw once the OpenGL
  // context exists; the model leaving gets its finalizeDraw. The caller keeps
  // ownership of both; a model deleted while shown is simply dropped.
  void setModel(Model* model);

  // The picture as the model draws it now, at the viewer's size, whether or not the
  // window is on screen. A null image when no OpenGL context could be made.
  QImage picture();
  // Saves picture() in the format its extension names (see pictureFormat), under a
  // temporary name in the same directory that becomes `file` once the picture is
  // whole; on failure returns false with the reason in `error`.
  bool savePicture(const QString& file, QString& error);
  // The image format for a picture file named `file`, from its extension (png, jpg,
  // bmp, ... as Qt's image writers have them); empty, with the reason in `error`,
  // when no writer knows it.
  static QByteArray pictureFormat(const QString& file, QString& error);

  // The overlay: one string per line, in a box at the top left unless a placer says
  // where. The placer gets the box's size in pixels and gives its top left corner.
  void setOverlayText(const QStringList& lines);
  using OverlayPlacer = std::function<QPoint(const QSize& box)>;
  void setOverlayPlacer(OverlayPlacer placer);
  const QStringList& overlayText() const { return overlay_; }
  bool overlayShown() const { return overlayShown_; }
  void setOverlayShown(bool shown);
  // Whether picture(), and so every saved picture, shows the overlay too; off unless
  // set, so that pictures are the model's drawing alone.
  void setOverlayInPictures(bool in) { overlayInPictures_ = in; }

  QString helpString() const override;

  // Shows `message` over the picture for a while (QGLViewer's displayMessage), and
  // keeps it as the last message told.
  void tell(const QString& message);
  const QString& lastMessage() const { return lastMessage_; }

 public slots:
  // One step of the model, then a redraw.
  void stepModel();

 signals:
  // After each step taken through the viewer (key, continuous stepping, stepModel).
  void stepped();
  // Just before each such step.
  void aboutToStep();
  // After setModel.
  void modelChanged();
  // The keys that move back or far (see above).
  void stepBackRequested();
  void goToStepRequested(long long step);
  void goToOrganRequested(int record, int prim);
  void nextRecordRequested();
  // After Ctrl+S: the file written, or the reason it could not be.
  void pictureSaved(const QString& file);
  void pictureFailed(const QString& error);

 protected:
  void init() override;
  void draw() override;
  void postDraw() override;
  void animate() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setUpPlainColour();
  void matchCameraToSize();
  void saveNumberedPicture();
  void typeStepNumber(QKeyEvent* event);
  void goToTyped();
  void drawOverlay(const QStringList& lines);

  QPointer<Model> model_;
  QStringList overlay_;
  bool overlayShown_ = true;
  bool overlayInPictures_ = false;
  bool drawingPicture_ = false;  // inside picture()
  bool typing_ = false;          // after G, until Return or Escape
  QString typed_;                // what was typed after G: a step, or record:primordium
  OverlayPlacer placer_;
  QString lastMessage_;
  QMetaObject::Connection runConnection_, stopConnection_;
};
