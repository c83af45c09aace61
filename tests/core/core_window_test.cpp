// The analysis windows of a record as the core chooses them, primordium by primordium
// until the record ends: the step cycle's windows, their quirks and extremes included.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/window.h"
#include "support/window_cases.h"

namespace {

using testing_support::kWindowCases;
using testing_support::WindowsCase;

// At most 20 windows, so that a record that never ends fails instead of hanging.
std::string windowsOf(const WindowsCase& c) {
  std::string s;
  int last = -99;
  int limit = 20;
  for (int first = 0;; ++first) {
    if (!s.empty()) s += ' ';
    if (!core::analysisWindow(first, c.count, c.minPrims, c.maxPrims, last) || --limit == 0)
      return s + "end";
    s += std::to_string(first) + "-" + std::to_string(last);
  }
}

class CoreWindows : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(CoreWindows, AsTheStepCycleTakesThem) {
  EXPECT_EQ(windowsOf(GetParam()), GetParam().windows);
}

INSTANTIATE_TEST_SUITE_P(Records, CoreWindows, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A very negative MinPrims would let the first primordium pass the largest int: the
// record ends there instead.
TEST(CoreWindow, EndsWhereTheFirstPrimordiumCannotAdvance) {
  int last = -99;
  EXPECT_TRUE(core::analysisWindow(INT_MAX - 1, 2, INT_MIN, 0, last));
  EXPECT_EQ(last, 1);
  EXPECT_FALSE(core::analysisWindow(INT_MAX, 2, INT_MIN, 0, last));
}

}  // namespace
