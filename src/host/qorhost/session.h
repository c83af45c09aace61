#pragma once
// The model on show in the window, made anew when it asks to restart.

#include <QObject>
#include <memory>

#include "host/model.h"
#include "host/viewer.h"
#include "host/qorhost/module.h"

// The model's restart() asks for a new one: the old model is destroyed first (it
// holds the output file), then the module makes the next one in the same directory.
// That happens right after the step that asked returns (or from the event loop when
// it was asked outside a step), never inside a hook of the model being destroyed, and
// the old model takes no step through the viewer after asking.
class Session : public QObject {
 public:
  Session(const ModelModule& module, std::unique_ptr<Model> model);
  ~Session() override;

  Viewer& viewer() { return viewer_; }
  // Nonzero once a restart failed; the event loop has then been told to end.
  int status() const { return status_; }
  // Destroys the model and shows a new one at once (the viewer has none if that
  // fails). Not from inside a hook of the model on show.
  void restart();
  // The window has gone under the viewer (another X client destroyed it): the model
  // is destroyed at once, so nothing draws into the window any more, not even the
  // model's finalizeDraw.
  void windowLost() { model_.reset(); }

 private:
  void watch();

  const ModelModule& module_;
  std::unique_ptr<Model> model_;
  Viewer viewer_;
  bool restartPending_ = false;
  QMetaObject::Connection afterStep_;
  int status_ = 0;
};
