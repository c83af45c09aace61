#pragma once
// A progress bar with the rate and the time left, on standard error when it is a
// terminal (nothing otherwise), redrawn in place and cleared at the end:
//   measure  [##########          ]  52%  1,310/2,520 analyses  187/s  ETA 0:07

#include <chrono>
#include <cstddef>
#include <string>

namespace study {

class ProgressBar {
 public:
  // `what` names the units ("analyses"); `total` is the count at the end.
  ProgressBar(std::string label, std::string what, std::size_t total);
  ~ProgressBar();  // clears the line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(std::size_t done);
  bool shown() const { return enabled_; }

 private:
  std::string label_, what_;
  std::size_t total_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
};

// The bar's line for `done` of `total` after `seconds` (no terminal codes).
std::string progressLine(const std::string& label, const std::string& what, std::size_t done,
                         std::size_t total, double seconds);

}  // namespace study
