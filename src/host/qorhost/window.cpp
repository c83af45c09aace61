/*
 * Runs a model under a QApplication, either saving pictures or showing a window until the event
 * loop ends. In the window run the session takes over the model, the replay is given the viewer
 * and a way to restart the session, and the exit status comes from a failed restart or else from
 * the loop.
 */
#include "window.h"

#include <QApplication>
#include <QDir>
#include <iostream>
#include <memory>

#include "host/model.h"
#include "host/viewer.h"
#include "messages.h"
#include "output_tap.h"
#include "pictures.h"
#include "replay.h"
#include "restart.h"
#include "signals.h"

namespace {

int openWindow(const ModelModule& module, std::unique_ptr<Model> model, const Options& o) {
  // Declaration order matters: locals die in reverse, so the replay goes before the session and
  // tap it was given, and signals stay handled until the model is destroyed.
  QuitOnSignal quitOnSignal;
  OutputTap tap(std::cout);
  Session session(module, std::move(model));
  Viewer& viewer = session.viewer();
  Replay replay(viewer, tap, [&session] { session.restart(); }, QDir::currentPath(), o.idle);
  viewer.setOverlayShown(!o.noOverlay);
  viewer.setOverlayInPictures(o.overlay);
  viewer.setWindowTitle(QStringLiteral("qorhost: %1").arg(QDir::currentPath()));
  QObject::connect(&viewer, &Viewer::pictureSaved,
                   [](const QString& file) { say(QStringLiteral("saved %1").arg(file)); });
  QObject::connect(&viewer, &Viewer::pictureFailed, [](const QString& error) {
    say(QStringLiteral("picture not saved: %1").arg(error));
  });
  // Through the viewer, so that a model calling run() or stop() in these steps is
  // heard.
  for (long long s = 0; s < o.steps; ++s) viewer.stepModel();
  viewer.resize(o.width, o.height);
  viewer.show();
  const int status = QApplication::exec();
  return session.status() != 0 ? session.status() : status;
}

}  // namespace

int runWindow(const ModelModule& module, const Options& options, int argc, char** argv) {
  QApplication app(argc, argv);
  std::unique_ptr<Model> model = module.create();
  if (options.wantsPictures()) return savePictures(*model, options);
  return openWindow(module, std::move(model), options);
}
