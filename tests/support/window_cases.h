#pragma once
// The analysis windows of single records, one table for both layers that choose them:
// the core (core::analysisWindow, tests/core/core_window_test.cpp) and the model's step
// cycle (tests/model/step_cycle_test.cpp), which must take the same windows, quirks and
// extremes included.

#include <climits>
#include <ostream>

namespace testing_support {

struct WindowsCase {
  const char* name;
  long long count;  // primordia in the record
  int minPrims, maxPrims;
  const char* windows;  // "first-last" per analysed primordium, then "end"
};

inline void PrintTo(const WindowsCase& c, std::ostream* os) { *os << c.name; }

inline const WindowsCase kWindowCases[] = {
    {"MinPrims3TenPrimordia", 10, 3, 5, "0-5 1-6 2-7 3-8 4-9 5-9 6-9 end"},
    {"MaxPrimsClippedAtTheEnd", 10, 1, 5, "0-5 1-6 2-7 3-8 4-9 5-9 6-9 7-9 8-9 end"},
    {"TooShortForAnyAnalysis", 3, 3, 5, "end"},
    {"MaxPrims0", 3, 0, 0, "0-0 1-1 2-2 end"},
    {"MaxPrims0AfterMinPrims1", 3, 1, 0, "0-0 1-1 end"},
    {"NegativeMaxPrimsEmptiesTheWindow", 4, 1, -2, "0--2 1--1 2-0 end"},
    {"NegativeMaxPrimsThreePrimordia", 3, 1, -2, "0--2 1--1 end"},
    {"NegativeMinPrimsRunsPastTheEnd", 3, -2, 1, "0-1 1-2 2-2 3-2 4-2 end"},
    {"NegativeMinPrimsWideWindow", 3, -2, 5, "0-2 1-2 2-2 3-2 4-2 end"},
    {"MinPrims0AnalysesTheLastPrimordium", 3, 0, 5, "0-2 1-2 2-2 end"},
    {"LargestMaxPrims", 4, 1, INT_MAX, "0-3 1-3 2-3 end"},
    {"LargestMaxPrimsAndMinPrims0", 8, 0, INT_MAX, "0-7 1-7 2-7 3-7 4-7 5-7 6-7 7-7 end"},
    {"LargestMinPrims", 4, INT_MAX, 1, "end"},
    {"LargestMinPrimsDropsEightPrimordia", 8, INT_MAX, 5, "end"},
    {"MaxPrimsMinus2147483647", 3, 1, -2147483647, "0--2147483647 1--2147483646 end"},
    {"SmallestMaxPrims", 2, 0, INT_MIN, "0--2147483648 1--2147483647 end"},
};

}  // namespace testing_support
