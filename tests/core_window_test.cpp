// The analysis windows of a record as the core chooses them, primordium by primordium
// until the record ends: the step cycle's windows, their quirks and extremes included.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/window.h"

namespace {

struct WindowsCase {
  const char* name;
  long long count;  // primordia in the record
  int minPrims, maxPrims;
  const char* windows;  // "first-last" per analysed primordium, then "end"
};

void PrintTo(const WindowsCase& c, std::ostream* os) { *os << c.name; }

const WindowsCase kRecords[] = {
    {"MinPrims3TenPrimordia", 10, 3, 5, "0-5 1-6 2-7 3-8 4-9 5-9 6-9 end"},
    {"MaxPrimsClippedAtTheEnd", 10, 1, 5, "0-5 1-6 2-7 3-8 4-9 5-9 6-9 7-9 8-9 end"},
    {"TooShortForAnyAnalysis", 3, 3, 5, "end"},
    {"MaxPrims0", 3, 0, 0, "0-0 1-1 2-2 end"},
    {"NegativeMaxPrimsEmptiesTheWindow", 4, 1, -2, "0--2 1--1 2-0 end"},
    {"NegativeMinPrimsRunsPastTheEnd", 3, -2, 1, "0-1 1-2 2-2 3-2 4-2 end"},
    {"LargestMaxPrims", 4, 1, INT_MAX, "0-3 1-3 2-3 end"},
    {"LargestMinPrims", 4, INT_MAX, 1, "end"},
    {"SmallestMaxPrims", 2, 0, INT_MIN, "0--2147483648 1--2147483647 end"},
};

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

INSTANTIATE_TEST_SUITE_P(Records, CoreWindows, ::testing::ValuesIn(kRecords),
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
