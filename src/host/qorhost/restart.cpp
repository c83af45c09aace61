/*
 * Keeps a model in the viewer and swaps it for a newly made one when it asks, from the event loop
 * rather than inside the model's own signal.
 */
#include "restart.h"

#include <QApplication>
#include <QTimer>
#include <exception>

#include "messages.h"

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
    QTimer::singleShot(0, this, [this] { restart(); });
  });
}

void Session::restart() {
  restartPending_ = false;
  // The viewer lets go while the model still lives, because setModel may call its finalizeDraw.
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
