/*
 * Hands SIGINT and SIGTERM to the event loop through a pipe, because Qt calls are not allowed in a
 * signal handler.
 */
#include "signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

QuitOnSignal::QuitOnSignal() {
  if (pipe(fds_) != 0) return;
  fcntl(fds_[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds_[1], F_SETFD, FD_CLOEXEC);
  // A full pipe must make the handler's write fail, not block.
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

QuitOnSignal::~QuitOnSignal() {
  if (!notifier_) return;
  // The former handlers return before the pipe closes, so that later signals do not write to a
  // closed descriptor.
  sigaction(SIGINT, &previous_[0], nullptr);
  sigaction(SIGTERM, &previous_[1], nullptr);
  writeEnd_ = -1;
  notifier_.reset();
  close(fds_[0]);
  close(fds_[1]);
}
