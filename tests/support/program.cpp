#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>

#include "support/lines.h"

extern char** environ;

namespace testing_support {

namespace {

// The environment of the program: this one's with `changes` applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const std::string& c : changes) {
    const auto eq = c.find('=');
    if (eq == std::string::npos)
      vars.erase(c);
    else
      vars[c.substr(0, eq)] = c.substr(eq + 1);
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

// argv[0] as a path: as it is when it names one, else found in the program's PATH.
std::string pathOf(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& e : env)
    if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

BackgroundProgram::BackgroundProgram(const ProgramOptions& options) {
  // Everything the child needs is made here: between fork and exec a child of a
  // threaded process may only make plain system calls.
  std::vector<std::string> env = environmentWith(options.env);
  std::vector<std::string> argv = options.argv;
  if (argv.empty()) return;
  const std::string path = pathOf(argv[0], env);
  std::vector<char*> argp = pointersTo(argv), envp = pointersTo(env);
  int out[2], err[2];
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0) return;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    close(null);
    return;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the test ended before the line above
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(path.c_str(), argp.data(), envp.data());
    _exit(127);
  }
  close(null);
  close(out[1]);
  close(err[1]);
  fds_[0] = out[0];
  fds_[1] = err[0];
  if (pid_ < 0) {
    close(fds_[0]);
    close(fds_[1]);
    return;
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  reader_ = std::thread(&BackgroundProgram::collect, this);
}

BackgroundProgram::~BackgroundProgram() {
  signal(SIGKILL);
  if (reader_.joinable()) reader_.join();
}

void BackgroundProgram::collect() {
  std::string* sinks[2] = {&result_.out, &result_.err};
  // One read from each pipe that has something within `ms`; false when none had.
  auto readSome = [&](int ms) {
    pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if ((fds_[0] < 0 && fds_[1] < 0) || poll(p, 2, ms) <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = read(fds_[i], buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        sinks[i]->append(buf, n);
      } else if (n == 0 || errno != EINTR) {
        close(fds_[i]);
        fds_[i] = -1;
      }
    }
    changed_.notify_all();
    return true;
  };
  // Until the program ends, which makes its pidfd readable (without a pidfd: until it
  // closes both pipes).
  for (;;) {
    pollfd p[3] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}, {pidfd_, POLLIN, 0}};
    if (pidfd_ < 0 && fds_[0] < 0 && fds_[1] < 0) break;
    const int n = poll(p, 3, -1);
    if (n < 0 && errno != EINTR) break;
    if (p[2].revents & POLLIN) break;
    readSome(0);
  }
  // What it wrote before it ended; a program it started and left running may hold
  // the pipes open, so only what is there now.
  while (readSome(0)) {
  }
  // Ended, but not collected until under the lock, so that signal() never reaches
  // another process that has been given its pid since.
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  std::lock_guard<std::mutex> lock(mutex_);
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, 0, &usage) == pid_) {
    result_.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    result_.peakKiB = usage.ru_maxrss;
  }
  for (int& fd : fds_)
    if (fd >= 0) close(fd), fd = -1;
  if (pidfd_ >= 0) close(pidfd_);
  ended_ = true;
  changed_.notify_all();
}

std::string BackgroundProgram::out() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_.out;
}

std::string BackgroundProgram::err() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_.err;
}

bool BackgroundProgram::readUntil(const std::string& text, int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    return result_.out.find(text) != std::string::npos || ended_;
  }) && result_.out.find(text) != std::string::npos;
}

void BackgroundProgram::signal(int sig) {
  // Under the lock, the program cannot have been collected yet: its pid is its own.
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ > 0 && !ended_) kill(pid_, sig);
}

ProgramResult BackgroundProgram::wait(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (pid_ <= 0) return ProgramResult{};
  if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return ended_; })) {
    ProgramResult running = result_;
    running.status = -1;
    return running;
  }
  return result_;
}

std::string BackgroundProgram::stacks() {
  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ <= 0 || ended_) return "(the program has ended)\n";
    pid = pid_;
  }
  // gdb stops the program while it looks; the program cannot be collected meanwhile,
  // as it is only collected once ended.
  BackgroundProgram gdb({{"gdb", "-nx", "-batch", "-p", std::to_string(pid), "-ex",
                          "thread apply all bt 30"}});
  ProgramResult r = gdb.wait(60000);
  if (r.status == -1) {
    gdb.signal(SIGKILL);
    return "(gdb did not finish within 60 s: no stacks)\n";
  }
  if (r.status == 127) return "(gdb is not installed: no stacks)\n";
  std::string stacks;
  // gdb's own chatter (symbols it loads) is left out; the threads and frames stay.
  for (const std::string& line : linesOf(r.out))
    if (line.rfind("Thread ", 0) == 0 || line.rfind("#", 0) == 0) stacks += line + "\n";
  return stacks.empty() ? "(gdb could not attach: " + r.err.substr(0, 300) + ")\n" : stacks;
}

ProgramResult runProgram(const ProgramOptions& options) {
  BackgroundProgram program(options);
  ProgramResult r = program.wait(options.timeoutSeconds * 1000);
  if (r.status == -1) {
    const std::string stacks = program.stacks();
    program.signal(SIGKILL);
    r = program.wait(60000);
    r.err += "\n[" + options.argv[0] + " was still running after " +
             std::to_string(options.timeoutSeconds) + " s and was killed; its threads then:]\n" +
             stacks;
  }
  return r;
}

}  // namespace testing_support
