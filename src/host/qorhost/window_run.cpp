#include "host/qorhost/window_run.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <iostream>
#include <memory>

#include "host/err.h"
#include "host/model.h"
#include "host/viewer.h"
#include "host/qorhost/messages.h"
#include "host/qorhost/output_tap.h"
#include "host/qorhost/pictures.h"
#include "host/qorhost/replay.h"
#include "host/qorhost/overlay.h"
#include "host/qorhost/session.h"
#include "host/qorhost/interrupt.h"

namespace {

// Another X client (xkill, a window manager) may destroy the window under Qt, which
// goes on as if it were there: the run ends then, as when it is closed.
class EndWhenDestroyed : public QAbstractNativeEventFilter {
 public:
  explicit EndWhenDestroyed(const QWidget& window) : window_(window) {
    qApp->installNativeEventFilter(this);
  }
  ~EndWhenDestroyed() override { qApp->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window != window_.winId() || !window_.isVisible()) return false;
    say(QStringLiteral("the window was destroyed by another X client; the run ends"));
    destroyed_ = true;
    QApplication::exit(0);
    return false;
  }

  bool destroyed() const { return destroyed_; }

 private:
  const QWidget& window_;
  bool destroyed_ = false;
};

int openWindow(const ModelModule& module, std::unique_ptr<Model> model, const Options& o) {
  QuitOnSignal quitOnSignal;
  OutputTap tap(std::cout);
  Session session(module, std::move(model));
  Viewer& viewer = session.viewer();
  Replay replay(viewer, tap, [&session] { session.restart(); }, QDir::currentPath(), o.idle);
  // The study's view of the records, for the overlay's plant names, measures and place.
  const std::unique_ptr<ModelRecords> records = overlayRecords(module.parameterFile());
  replay.useRecords(records.get());
  viewer.setOverlayShown(!o.noOverlay);
  viewer.setOverlayInPictures(o.overlay);
  viewer.setWindowTitle(QStringLiteral("qorhost: %1").arg(QDir::currentPath()));
  QObject::connect(&viewer, &Viewer::pictureSaved,
                   [](const QString& file) { say(QStringLiteral("saved %1").arg(file)); });
  QObject::connect(&viewer, &Viewer::pictureFailed, [](const QString& error) {
    complain(QStringLiteral("picture not saved: %1").arg(error));
  });
  // Through the viewer, so that a model calling run() or stop() in these steps is
  // heard. A signal during them ends the run before the window opens.
  for (long long s = 0; s < o.steps; ++s) {
    if (interrupt::stopSignal() != 0) return 0;
    viewer.stepModel();
    // A restart the model asked for in that step could not make a new model.
    if (session.status() != 0) return session.status();
  }
  if (interrupt::stopSignal() != 0) return 0;
  viewer.resize(o.width, o.height);
  viewer.show();
  EndWhenDestroyed endWhenDestroyed(viewer);
  const int status = QApplication::exec();
  if (endWhenDestroyed.destroyed()) session.windowLost();
  if (session.status() != 0) return session.status();
  return status != 0 ? status : util::errLines() > 0 ? 3 : 0;
}

}  // namespace

int runWindow(const ModelModule& module, const Options& options, const QString& note,
              PrivateDir& privateDir, int argc, char** argv) {
  QApplication app(argc, argv);
  std::unique_ptr<Model> model = module.create();
  if (options.strict && util::errLines() > 0) {
    complain(QStringLiteral("--strict: making the model reported problems; no step taken"));
    return 1;
  }
  interrupt::setDeferred(true);
  if (options.wantsPictures()) {
    // Read while the parameter copy is there.
    const std::unique_ptr<ModelRecords> records =
        options.overlay ? overlayRecords(module.parameterFile()) : nullptr;
    privateDir.removeNow();
    return savePictures(*model, records.get(), options, note);
  }
  return openWindow(module, std::move(model), options);
}
