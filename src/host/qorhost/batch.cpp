#include "host/qorhost/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/qorhost/output_tap.h"
#include "host/qorhost/interrupt.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Standard output and standard error are one terminal: a progress line must be
// cleared before the model's lines pass through, or they glue onto it.
bool shareTerminal() {
  struct stat out {}, err {};
  return isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
         fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// Live progress on a terminal, redrawn a few times a second.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled) {}
  ~Progress() { clear(); }

  void update(const BatchResult& r, Clock::time_point start) {
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double s = secondsSince(start);
    std::fprintf(stderr, "\r\033[Kqorhost: %lld steps, %lld lines, %.0f steps/s", r.steps,
                 r.lines, s > 0 ? r.steps / s : 0.0);
    shown_ = true;
  }
  void clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  Clock::time_point last_{};
};

}  // namespace

namespace {

// rchar of /proc/self/io, and the bytes this read of it returned.
long long readCount(int& returned) {
  returned = 0;
  const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  returned = static_cast<int>(n);
  text[n] = '\0';
  const char* at = std::strstr(text, "rchar:");
  long long value = -1;
  if (!at || std::sscanf(at, "rchar: %lld", &value) != 1) return -1;
  return value;
}

}  // namespace

long long bytesRead() {
  // Looking is reading too: the bytes of the looks themselves are taken off, so that
  // only the model's reading shows. Besides what a look returns, a process may read
  // a fixed amount more per look (under valgrind, for one): measured at the first.
  static long long ownReads = 0, perLook = -1;
  int n = 0;
  long long value = readCount(n);
  if (value < 0) return -1;
  if (perLook < 0) {
    int m = 0;
    const long long again = readCount(m);
    if (again < 0) return -1;
    perLook = std::max(0LL, again - value - n);
    ownReads += n + perLook;
    value = again;
    n = m;
  }
  value -= ownReads;
  ownReads += n + perLook;
  return value;
}

BatchResult runBatch(Model& model, const Options& options) {
  BatchResult r;
  const auto start = Clock::now();
  OutputTap output(std::cout);
  Progress progress(!options.quiet && isatty(STDERR_FILENO));
  if (shareTerminal()) output.beforeOutput([&progress] { progress.clear(); });

  // A silent step may still read input (a record too short to analyse): the run
  // goes on while the process reads. The bytes read are looked at when a silent run
  // of steps begins and every eighth of --idle steps within it, so a step costs
  // nothing more; the run ends once --idle steps have passed with no line written
  // and no byte read since the first silent step (or the last look that saw some).
  const bool untilIdle = options.steps < 0;
  const long long look = std::max(1LL, options.idle / 8);
  long long silent = 0, quietFrom = 0, readMark = -1;
  while (untilIdle || r.steps < options.steps) {
    if (untilIdle && silent > 0) {
      const bool due = silent == 1 || silent % look == 0 || r.steps - quietFrom >= options.idle;
      if (due) {
        const long long now = bytesRead();
        if (silent == 1) {
          readMark = now;
          quietFrom = r.lastOutput;
        } else if (now != readMark) {
          readMark = now;
          quietFrom = r.steps;
        }
        if (r.steps - quietFrom >= options.idle) {
          r.idleEnd = true;
          break;
        }
      }
    }
    if (interrupt::stopSignal() != 0) {
      r.signal = interrupt::stopSignal();
      break;
    }
    const long long before = output.lines();
    model.step();
    ++r.steps;
    if (output.lines() == before) {
      ++silent;
    } else {
      silent = 0;
      r.lastOutput = r.steps;
    }
    // Checking the clock costs more than a silent step: look only now and then.
    if ((r.steps & 1023) == 0) {
      r.lines = output.lines();
      progress.update(r, start);
    }
  }
  r.lines = output.lines();
  r.outputFailed = output.failed();
  r.seconds = secondsSince(start);
  return r;
}

QString describe(const BatchResult& r, long long problems) {
  QString text;
  if (r.idleEnd)
    text = QStringLiteral("%1 %2, %3 %4 written, then %5 idle %6, %7 s")
               .arg(r.lastOutput)
               .arg(r.lastOutput == 1 ? QStringLiteral("step") : QStringLiteral("steps"))
               .arg(r.lines)
               .arg(r.lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
               .arg(r.steps - r.lastOutput)
               .arg(r.steps - r.lastOutput == 1 ? QStringLiteral("step") : QStringLiteral("steps"))
               .arg(r.seconds, 0, 'f', 2);
  else
    text = QStringLiteral("%1 %2, %3 %4 written, %5 s")
               .arg(r.steps)
               .arg(r.steps == 1 ? QStringLiteral("step") : QStringLiteral("steps"))
               .arg(r.lines)
               .arg(r.lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
               .arg(r.seconds, 0, 'f', 2);
  if (problems > 0)
    text += QStringLiteral(", %1 %2 reported")
                .arg(problems)
                .arg(problems == 1 ? QStringLiteral("problem") : QStringLiteral("problems"));
  return text;
}
