#include "host/viewer.h"

#include "host/model.h"

Viewer::Viewer(Model* model, QWidget* parent) : QGLViewer(parent), model_(model) {
  // Closing the window must not leave a state file in the user's directory.
  setStateFileName(QString());
}

Viewer::~Viewer() = default;

void Viewer::setModel(Model* model) {
  model_ = model;
  if (model_ && isValid()) {
    makeCurrent();
    setUpPlainColour();
    model_->initDraw(this);
    doneCurrent();
  }
  update();
}

void Viewer::init() {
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

// QGLViewer turns lighting and colour material on, which would shade every palette
// colour; the models draw flat 2-D pictures.
void Viewer::setUpPlainColour() {
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
}
