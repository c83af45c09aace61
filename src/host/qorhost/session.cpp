#include "host/qorhost/session.h"

#include <QApplication>
#include <QTimer>
#include <exception>

#include "host/qorhost/messages.h"

Session::Session(const ModelModule& module, std::unique_ptr<Model> model)
    : module_(module), model_(std::move(model)), viewer_(nullptr) {
  watch();
  viewer_.setModel(model_.get());
}

Session::~Session() { viewer_.setModel(nullptr); }

void Session::watch() {
  connect(model_.get(), &Model::restartRequested, this, [this] {
    if (restartPending_) return;
    restartPending_ = true;
    // Asked in a step taken through the viewer (a key, continuous stepping, the
    // steps before the window opens): made anew as soon as that step has returned,
    // so no further step reaches the old model. Connected now, it comes after every
    // other handler of the step, which still counts it as the old model's.
    afterStep_ = connect(&viewer_, &Viewer::stepped, this, [this] { restart(); });
    // Asked anywhere else: from the event loop.
    QTimer::singleShot(0, this, [this] {
      if (restartPending_) restart();
    });
  });
}

void Session::restart() {
  restartPending_ = false;
  disconnect(afterStep_);
  viewer_.setModel(nullptr);
  model_.reset();
  try {
    model_ = module_.create();
  } catch (const std::exception& e) {
    complain(QStringLiteral("the model could not be made again: %1").arg(e.what()));
    status_ = 1;
    QApplication::exit(status_);
    return;
  }
  watch();
  viewer_.setModel(model_.get());
}
