#pragma once
// Running other programs from tests and benchmarks: to the end (runProgram), or in the
// background while the test looks at what they do (BackgroundProgram).
//
// Every program gets /dev/null as standard input, pipes for its standard output and
// error, and is killed when the thread that started it dies, so a test that fails or
// crashes leaves nothing running.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramOptions {
  ProgramOptions() = default;
  ProgramOptions(std::vector<std::string> argv, std::string cwd = "",
                 std::vector<std::string> env = {}, int timeoutSeconds = 60)
      : argv(std::move(argv)), cwd(std::move(cwd)), env(std::move(env)),
        timeoutSeconds(timeoutSeconds) {}

  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up in PATH
  std::string cwd;                // empty: the current directory
  std::vector<std::string> env;   // changes: "NAME=value", or "NAME" alone to remove it
  int timeoutSeconds = 60;        // runProgram: a program still running then is killed
};

struct ProgramResult {
  int status = -1;   // exit status, 128 + signal number; -1: not started or still running
  std::string out;   // standard output
  std::string err;   // standard error
  long peakKiB = 0;  // peak resident memory, as the kernel accounts it at the end
};

// Runs a program to its end. One still running after options.timeoutSeconds is killed
// and reported with status 128 + SIGKILL; its standard error then ends with what each
// of its threads was doing (when gdb is installed), so a hang can be read off the log. A program that cannot be started has status
// 127 (126: its directory cannot be entered).
ProgramResult runProgram(const ProgramOptions& options);

// A program running in the background. A thread of its own reads its output as it
// comes (so it never blocks on a full pipe) and collects its end; every member may be
// called from the thread that made the object while that runs.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const ProgramOptions& options);
  ~BackgroundProgram();  // kills a program still running (SIGKILL) and collects it
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // What it has written so far.
  std::string out() const;
  std::string err() const;

  // Waits up to `ms` until standard output holds `text`; false when it ended without.
  bool readUntil(const std::string& text, int ms);

  // Sends `sig`, unless the program has ended.
  void signal(int sig);

  // The stacks of its threads, as gdb shows them; a line saying why not when they
  // cannot be had (it has ended, gdb is missing or cannot attach).
  std::string stacks();

  // Waits up to `ms` for its end: the whole result, or status -1 if it still runs.
  ProgramResult wait(int ms);

 private:
  void collect();  // the reading thread

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int fds_[2] = {-1, -1};  // the read ends of its standard output and error
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ProgramResult result_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace testing_support
