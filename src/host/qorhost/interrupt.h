#pragma once
// SIGINT, SIGTERM and SIGHUP during a run.
//
// qorhost owns what it starts for a run (a private X server, temporary files), so a
// signal to it ends those too. Until setDeferred(true), a signal ends the process at
// once: the registered child gets SIGTERM, the registered paths are removed (in
// reverse order of registration; a directory once it is empty), then the signal
// takes its default action. While deferred, a signal only marks the stop (and wakes
// the event loop through QuitOnSignal); the run then ends itself at its next step,
// its objects clean up, and the caller ends the process with endBySignal() (or, for
// the window, with status 0 as the close button does). A run that has not looked at
// stopSignal() within a second of the signal (a step blocked in a read) is ended as
// an undeferred signal ends it.
//
// Everything here is for the main thread; the handler itself is async-signal-safe.

#include <sys/types.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <csignal>
#include <memory>

namespace interrupt {

// Installs the handler for SIGINT, SIGTERM and SIGHUP.
void install();

// The child to send SIGTERM on a signal that ends the process at once (0: none).
void killOnSignal(pid_t child);
// A file or directory to remove on a signal that ends the process at once; false
// when there is no room left (16 paths).
bool removeOnSignal(const QByteArray& path);
void forgetPaths();

void setDeferred(bool deferred);
// The signal that asked the run to stop while deferred, or 0. Looking takes the stop
// up: the run is then trusted to end itself.
int stopSignal();
// Ends the process as the signal of stopSignal() would have.
[[noreturn]] void endBySignal();
// A descriptor that gets one byte for each deferred signal (-1: none); QuitOnSignal's.
void setWakeFd(int fd);

}  // namespace interrupt

// While it lives (and the signals are deferred), a signal closes every window and
// quits the event loop. Make it on the thread that runs the QApplication.
class QuitOnSignal {
 public:
  QuitOnSignal();
  ~QuitOnSignal();
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};
