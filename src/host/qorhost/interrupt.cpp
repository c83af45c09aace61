#include "host/qorhost/interrupt.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstring>

namespace interrupt {

namespace {

constexpr int kMaxPaths = 16;
char paths[kMaxPaths][PATH_MAX];
volatile sig_atomic_t pathCount = 0;
volatile sig_atomic_t child = 0;
volatile sig_atomic_t deferred = 0;
volatile sig_atomic_t stopped = 0;
volatile sig_atomic_t wakeFd = -1;

void endNow(int sig) {
  if (child > 0) kill(child, SIGTERM);
  for (int i = pathCount - 1; i >= 0; --i)
    if (unlink(paths[i]) != 0) rmdir(paths[i]);
  signal(sig, SIG_DFL);
  raise(sig);
}

// A deferred signal not taken up within a second: the run is stuck (a step blocked
// in a read that restarts, say), so it ends as an undeferred signal would end it.
void onAlarm(int) { endNow(stopped != 0 ? stopped : SIGTERM); }

void onSignal(int sig) {
  if (!deferred) endNow(sig);
  if (stopped == 0) {
    stopped = sig;
    alarm(1);
  }
  const int saved = errno;
  const char c = 1;
  if (wakeFd >= 0 && write(wakeFd, &c, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

void install() {
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
  // Restarted: a deferred signal must not make a read or a write in the model fail.
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  sa.sa_handler = onAlarm;
  sigaction(SIGALRM, &sa, nullptr);
}

void killOnSignal(pid_t pid) { child = pid; }

bool removeOnSignal(const QByteArray& path) {
  if (pathCount >= kMaxPaths || path.size() >= PATH_MAX) return false;
  std::memcpy(paths[pathCount], path.constData(), path.size() + 1);
  pathCount = pathCount + 1;
  return true;
}

void forgetPaths() { pathCount = 0; }

void setDeferred(bool on) { deferred = on ? 1 : 0; }

int stopSignal() {
  // Taken up: the run ends itself, in its own time.
  if (stopped != 0) alarm(0);
  return stopped;
}

void endBySignal() {
  const int sig = stopped != 0 ? stopped : SIGTERM;
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void setWakeFd(int fd) { wakeFd = fd; }

}  // namespace interrupt

QuitOnSignal::QuitOnSignal() {
  if (pipe2(fds_, O_CLOEXEC) != 0) return;
  fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char c;
    if (read(fds_[0], &c, 1) < 0) return;
    interrupt::stopSignal();
    QApplication::closeAllWindows();
    QApplication::quit();
  });
  interrupt::setWakeFd(fds_[1]);
  // A signal that came before the event loop could hear it.
  if (interrupt::stopSignal() != 0) {
    const char c = 1;
    if (write(fds_[1], &c, 1) < 0) return;
  }
}

QuitOnSignal::~QuitOnSignal() {
  if (!notifier_) return;
  interrupt::setWakeFd(-1);
  notifier_.reset();
  close(fds_[0]);
  close(fds_[1]);
}
