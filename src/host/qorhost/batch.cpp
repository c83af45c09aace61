#include "batch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "output_counter.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Live progress on a terminal, redrawn a few times a second.
class Progress {
 public:
  explicit Progress(bool enabled) : enabled_(enabled) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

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

 private:
  bool enabled_;
  bool shown_ = false;
  Clock::time_point last_{};
};

}  // namespace

BatchResult runBatch(Model& model, const Options& options) {
  BatchResult r;
  const auto start = Clock::now();
  OutputCounter counter(std::cout);
  Progress progress(!options.quiet && isatty(STDERR_FILENO));

  long long silent = 0;
  while (options.steps >= 0 ? r.steps < options.steps : silent < options.idle) {
    const long long before = counter.lines();
    model.step();
    ++r.steps;
    silent = counter.lines() == before ? silent + 1 : 0;
    // Checking the clock costs more than a silent step: look only now and then.
    if ((r.steps & 1023) == 0) {
      r.lines = counter.lines();
      progress.update(r, start);
    }
  }
  r.lines = counter.lines();
  r.seconds = secondsSince(start);
  return r;
}

QString describe(const BatchResult& r) {
  return QStringLiteral("%1 steps, %2 lines written, %3 s")
      .arg(r.steps)
      .arg(r.lines)
      .arg(r.seconds, 0, 'f', 2);
}
