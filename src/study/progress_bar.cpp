/*
 * Formats a progress line and redraws it in place on standard error. Each update() takes the time
 * since construction and hands it to progressLine(), which works out share, rate and time left
 * from the counts alone. Output starts only on a terminal and after half a second, and the
 * destructor erases the line if one was drawn.
 */
#include "study/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace study {

namespace {

std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  // Works from the right and stops before position 0, so no comma leads: 1310 becomes 1,310 and
  // 100 stays.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits;
}

std::string clock(double seconds) {
  // Rounds to the nearest second: 59.5 gives 1:00, and 3725 gives 1:02:05.
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string progressLine(const std::string& label, const std::string& what, std::size_t done,
                         std::size_t total, double seconds) {
  constexpr int kWidth = 20;
  // A total of 0 counts as complete, which avoids dividing by it.
  const double share = total ? static_cast<double>(done) / total : 1.0;
  const int filled = static_cast<int>(share * kWidth);
  std::string bar(filled, '#');
  bar.resize(kWidth, ' ');
  char percent[8];
  // Cut, not rounded, so 100% does not show early: 999 of 1000 gives 99%.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
  std::string line = label + "  [" + bar + "] " + percent + "  " + grouped(done) + "/" +
                     grouped(total) + " " + what;
  if (done > 0 && seconds > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.3g/s", done / seconds);
    line += rate;
  }
  // Assumes the average pace so far holds: 100 of 300 after 5 seconds leaves 10.
  if (done > 0 && done < total && seconds > 0)
    line += "  ETA " + clock(seconds / done * (total - done));
  return line;
}

ProgressBar::ProgressBar(std::string label, std::string what, std::size_t total)
    : label_(std::move(label)),
      what_(std::move(what)),
      total_(total),
      enabled_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

void ProgressBar::update(std::size_t done) {
  if (!enabled_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Short runs finish before a bar would be worth looking at.
  if (!drawn_ && seconds < 0.5) return;
  // Erasing to the line's end removes the rest of a longer earlier line.
  std::fprintf(stderr, "\r%s\033[K", progressLine(label_, what_, done, total_, seconds).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace study
