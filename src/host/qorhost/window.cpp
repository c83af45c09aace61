#include "window.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "host/model.h"
#include "host/viewer.h"
#include "output_counter.h"

namespace {

// Set in the environment of the qorhost that xvfb-run starts, so that a display that
// still cannot be found is reported instead of starting Xvfb again and again.
constexpr char kUnderXvfb[] = "QORHOST_UNDER_XVFB";

bool wantsPictures(const Options& o) { return !o.snapshot.isEmpty() || !o.snapshotDir.isEmpty(); }

void say(const QString& text) {
  std::fprintf(stderr, "qorhost: %s\n", text.toLocal8Bit().constData());
}

// --- The window ------------------------------------------------------------------

// SIGINT and SIGTERM close the window as its close button does, so the model is
// destroyed (its files closed) and the status is 0. The handler only writes a byte;
// the event loop reads it.
class QuitOnSignal {
 public:
  QuitOnSignal() {
    if (pipe(fds_) != 0) return;
    fcntl(fds_[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds_[1], F_SETFD, FD_CLOEXEC);
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    writeEnd_ = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      char c;
      if (read(fds_[0], &c, 1) < 0) return;
      QApplication::closeAllWindows();
      QApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = [](int) {
      const char c = 1;
      if (write(writeEnd_, &c, 1) < 0) return;
    };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM}) sigaction(s, &sa, &previous_[s == SIGINT ? 0 : 1]);
  }
  ~QuitOnSignal() {
    if (!notifier_) return;
    sigaction(SIGINT, &previous_[0], nullptr);
    sigaction(SIGTERM, &previous_[1], nullptr);
    writeEnd_ = -1;
    notifier_.reset();
    close(fds_[0]);
    close(fds_[1]);
  }
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

 private:
  static inline volatile sig_atomic_t writeEnd_ = -1;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[2] = {};
};

// The model on show. The model's restart() asks for a new one: the old model is
// destroyed first (it holds the output file), then the module makes the next one in
// the same directory. That happens from the event loop, never inside a hook of the
// model being destroyed.
class Session : public QObject {
 public:
  Session(const ModelModule& module, std::unique_ptr<Model> model)
      : module_(module), model_(std::move(model)), viewer_(nullptr) {
    watch();
    viewer_.setModel(model_.get());
  }
  ~Session() override { viewer_.setModel(nullptr); }

  Viewer& viewer() { return viewer_; }
  // Nonzero once a restart failed; the event loop has then been told to end.
  int status() const { return status_; }

 private:
  void watch() {
    connect(model_.get(), &Model::restartRequested, this, [this] {
      if (restartPending_) return;
      restartPending_ = true;
      QTimer::singleShot(0, this, [this] { restart(); });
    });
  }

  void restart() {
    restartPending_ = false;
    viewer_.setModel(nullptr);
    model_.reset();
    try {
      model_ = module_.create();
    } catch (const std::exception& e) {
      say(QStringLiteral("the model could not be made again: %1").arg(e.what()));
      status_ = 1;
      QApplication::exit(status_);
      return;
    }
    watch();
    viewer_.setModel(model_.get());
  }

  const ModelModule& module_;
  std::unique_ptr<Model> model_;
  Viewer viewer_;
  bool restartPending_ = false;
  int status_ = 0;
};

int openWindow(const ModelModule& module, std::unique_ptr<Model> model, const Options& o) {
  QuitOnSignal quitOnSignal;
  Session session(module, std::move(model));
  Viewer& viewer = session.viewer();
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

// --- Pictures --------------------------------------------------------------------

QString numberedPicture(const QString& dir, long long step) {
  return QDir(dir).filePath(QStringLiteral("step-%1.png").arg(step, 6, 10, QLatin1Char('0')));
}

int savePictures(Model& model, const Options& o) {
  if (!o.snapshotDir.isEmpty() && !QDir().mkpath(o.snapshotDir)) {
    say(QStringLiteral("cannot make the picture directory %1").arg(o.snapshotDir));
    return 1;
  }
  // Never shown: the pictures are drawn into the viewer's framebuffer, and no window
  // appears on the display.
  Viewer viewer(&model);
  viewer.resize(o.width, o.height);
  // The first picture makes the OpenGL context, so initDraw runs before any step.
  if (viewer.picture().isNull()) {
    say(QStringLiteral("no OpenGL context could be made on display %1")
            .arg(QString::fromLocal8Bit(qgetenv("DISPLAY"))));
    return 1;
  }

  QString error;
  long long pictures = 0, lines = 0;
  const long long steps = std::max(0LL, o.steps);
  {
    OutputCounter counter(std::cout);
    for (long long s = 1; s <= steps; ++s) {
      model.step();
      if (o.snapshotDir.isEmpty()) continue;
      if (!viewer.savePicture(numberedPicture(o.snapshotDir, s), error)) {
        say(error);
        return 1;
      }
      ++pictures;
    }
    if (!o.snapshot.isEmpty()) {
      if (!viewer.savePicture(o.snapshot, error)) {
        say(error);
        return 1;
      }
      ++pictures;
    }
    lines = counter.lines();
  }
  if (!o.quiet) {
    QString where;
    if (!o.snapshot.isEmpty()) where = o.snapshot;
    if (!o.snapshotDir.isEmpty())
      where += (where.isEmpty() ? QString() : QStringLiteral(" and ")) +
               QStringLiteral("%1 (step-NNNNNN.png)").arg(o.snapshotDir);
    say(QStringLiteral("%1 steps, %2 lines written, %3 %4 of %5x%6 in %7")
            .arg(steps)
            .arg(lines)
            .arg(pictures)
            .arg(pictures == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"))
            .arg(o.width)
            .arg(o.height)
            .arg(where));
  }
  return 0;
}

}  // namespace

bool ensureDisplay(const Options& o, char** argv, QString& error) {
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) return true;
  if (!wantsPictures(o)) {
    error = QStringLiteral(
        "the window needs an X display and DISPLAY is not set; use --batch to run "
        "without one, or --snapshot FILE.png to draw pictures without one");
    return false;
  }
  if (!qEnvironmentVariableIsEmpty(kUnderXvfb)) {
    error = QStringLiteral("xvfb-run started qorhost without setting DISPLAY");
    return false;
  }
  QStringList missing;
  for (const char* tool : {"xvfb-run", "Xvfb", "xauth"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      missing << QString::fromLatin1(tool);
  if (!missing.isEmpty()) {
    error = QStringLiteral(
                "pictures need an X display; DISPLAY is not set and %1 %2 not installed "
                "(on Debian: apt-get install xvfb xauth)")
                .arg(missing.join(QStringLiteral(", ")),
                     missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return false;
  }

  // The screen only has to hold the picture; the viewer draws off screen anyway.
  const QByteArray screen = QStringLiteral("-screen 0 %1x%2x24")
                                .arg(std::max(o.width, 640))
                                .arg(std::max(o.height, 480))
                                .toLatin1();
  const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
  const QByteArray xvfbRun = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")));
  // xvfb-run -a takes the first display number without a lock file from its start
  // (99 by default), and tries only ten more when the server fails: qorhosts started
  // side by side would race for the same numbers. Each starts the search elsewhere.
  const QByteArray first = QByteArray::number(100 + getpid() % 900);
  std::vector<char*> args = {const_cast<char*>(xvfbRun.constData()),
                             const_cast<char*>("-n"),
                             const_cast<char*>(first.constData()),
                             const_cast<char*>("-a"),
                             const_cast<char*>("-s"),
                             const_cast<char*>(screen.constData()),
                             const_cast<char*>(self.constData())};
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  setenv(kUnderXvfb, "1", 1);
  // Another platform chosen by the user would not give a context here (see above).
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::fflush(nullptr);
  execv(args[0], args.data());
  error = QStringLiteral("cannot run %1: %2")
              .arg(QString::fromLocal8Bit(xvfbRun), QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

int runWindow(const ModelModule& module, const Options& options, int argc, char** argv) {
  QApplication app(argc, argv);
  std::unique_ptr<Model> model = module.create();
  if (wantsPictures(options)) return savePictures(*model, options);
  return openWindow(module, std::move(model), options);
}
