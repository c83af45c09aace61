// The summaries' quantiles against NumPy's default (numpy.quantile, linear
// interpolation between order statistics), the values NumPy 1.24 gives for each row.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "study/measure/record_summary.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A row gives unsorted values, since sorting and leaving out NaN are quantile's work.
struct QuantileCase {
  const char* name;
  std::vector<double> values;
  double q;
  double numpy;  // numpy.quantile(values without NaN, q); NaN when none is left
};

// GoogleTest finds this by the argument's type, so it must stay in the type's namespace; failures
// then show the row's name.
void PrintTo(const QuantileCase& c, std::ostream* os) { *os << c.name; }

const std::vector<double> kTen = {0.12, 0.98, 0.5, 0.33, 0.71, 0.05, 0.64, 0.27, 0.89, 0.41};

// The position is (n - 1) * q in the sorted values: for 1 2 3 4 and q 0.025 it is 0.075, giving
// 1.075.
const QuantileCase kQuantiles[] = {
    {"FourValuesMedian", {4, 1, 3, 2}, 0.5, 2.5},
    {"FourValuesLowTail", {4, 1, 3, 2}, 0.025, 1.075},
    {"FourValuesHighTail", {4, 1, 3, 2}, 0.975, 3.925},
    {"Least", {0.3, -2.5, 7.25}, 0.0, -2.5},
    {"Greatest", {0.3, -2.5, 7.25}, 1.0, 7.25},
    {"OneValue", {42.0}, 0.3, 42.0},
    {"Ties", {1, 1, 1, 2, 2, 5}, 0.4, 1.0},
    {"TenValuesTenth", kTen, 0.1, 0.113},
    {"TenValuesThird", kTen, 1.0 / 3, 0.33},
    {"TenValuesHighTail", kTen, 0.975, 0.95975},
    {"NegativeAndLarge", {-1e6, 3.5, 2e6, -7.25, 0.0}, 0.66, 2.24},
    {"NaNLeftOut", {kNaN, 3, 1, kNaN, 2}, 0.5, 2.0},
    {"OnlyNaN", {kNaN, kNaN}, 0.5, kNaN},
    {"NoValues", {}, 0.5, kNaN},
};

class Quantile : public ::testing::TestWithParam<QuantileCase> {};

TEST_P(Quantile, IsNumPysDefault) {
  const QuantileCase& c = GetParam();
  const double q = study::quantile(c.values, c.q);
  // NaN equals nothing, itself included, so it needs its own branch.
  if (std::isnan(c.numpy)) {
    EXPECT_TRUE(std::isnan(q)) << q;
  } else {
    // Allows a few units in the last place, as interpolation rounds.
    EXPECT_DOUBLE_EQ(q, c.numpy);
  }
  // The median must match exactly, with no tolerance.
  if (c.q == 0.5) {
    const double m = study::median(c.values);
    EXPECT_TRUE(m == q || (std::isnan(m) && std::isnan(q))) << "the median is quantile 0.5";
  }
}

INSTANTIATE_TEST_SUITE_P(StudySummary, Quantile, ::testing::ValuesIn(kQuantiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
