#pragma once
// The host's OpenGL viewer: a QGLViewer window that draws one model.
//
// Before the model's hooks run it sets up plain two-dimensional colour state
// (no lighting, no colour material), so palette colours show as they are.

#include <QGLViewer/qglviewer.h>

class Model;

class Viewer : public QGLViewer {
  Q_OBJECT
 public:
  explicit Viewer(Model* model, QWidget* parent = nullptr);
  ~Viewer() override;

  Model* model() const { return model_; }
  // Shows another model (or none); the caller keeps ownership of both.
  void setModel(Model* model);

 protected:
  void init() override;
  void draw() override;

 private:
  void setUpPlainColour();

  Model* model_;
};
