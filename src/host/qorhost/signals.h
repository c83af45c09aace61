#pragma once
// SIGINT and SIGTERM ending a window run.

#include <QSocketNotifier>
#include <csignal>
#include <memory>

// While it lives, SIGINT and SIGTERM close every window and quit the event loop, as
// the close button does, so the model is destroyed (its files closed) and the status
// is 0. The handler only writes a byte to a pipe; the event loop reads it. Make it on
// the thread that runs the QApplication.
class QuitOnSignal {
 public:
  QuitOnSignal();
  ~QuitOnSignal();
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

 private:
  static inline volatile sig_atomic_t writeEnd_ = -1;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[2] = {};
};
