#pragma once
// The host's OpenGL viewer: a QGLViewer window that draws and steps one model.
//
// Before the model's hooks run it sets up plain two-dimensional colour state
// (no lighting, no colour material, no depth test), so palette colours show as they
// are and later primitives cover earlier ones.
//
// Keys, beside QGLViewer's own camera keys and mouse bindings:
//   S        one step of the model, then a redraw
//   Return   starts or stops continuous stepping (a step and a redraw per frame)
//   Ctrl+S   saves the picture as snapshot-NNNN.png in the current directory
// The model's run() and stop() start and stop continuous stepping too.

#include <QGLViewer/qglviewer.h>

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QString>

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
  // Saves picture() as PNG; on failure returns false with the reason in `error`.
  bool savePicture(const QString& file, QString& error);

  QString helpString() const override;

 public slots:
  // One step of the model, then a redraw.
  void stepModel();

 signals:
  // After each step taken through the viewer (key, continuous stepping, stepModel).
  void stepped();
  // After Ctrl+S: the file written, or the reason it could not be.
  void pictureSaved(const QString& file);
  void pictureFailed(const QString& error);

 protected:
  void init() override;
  void draw() override;
  void animate() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setUpPlainColour();
  void matchCameraToSize();
  void saveNumberedPicture();

  QPointer<Model> model_;
  QMetaObject::Connection runConnection_, stopConnection_;
};
