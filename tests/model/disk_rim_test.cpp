// The rim steps of a drawn disk: 0 to the sector count, both included, for every
// count, INT_MAX included; the same steps as the plain loop wherever that ends.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "model/disk_rim.h"

namespace {

struct RimCase {
  const char* name;
  int sectors;
  long long steps;  // rim steps taken
};

const RimCase kRims[] = {
    {"Negative", -3, 0},      {"Zero", 0, 1},          {"One", 1, 2},
    {"Four", 4, 5},           {"TwentyFour", 24, 25},  {"AMillion", 1000000, 1000001},
    {"IntMax", INT_MAX, 2147483648LL},
};

class DiskRim : public ::testing::TestWithParam<RimCase> {};

TEST_P(DiskRim, EndsAfterTheLastStep) {
  const RimCase& c = GetParam();
  long long steps = 0;
  int last = -1;
  bool inOrder = true;
  disk_rim::forEachStep(c.sectors, [&](int j) {
    inOrder = inOrder && j == steps;
    ++steps;
    last = j;
  });
  EXPECT_EQ(steps, c.steps);
  EXPECT_TRUE(inOrder);
  if (c.steps > 0) {
    EXPECT_EQ(last, c.sectors);
  }
  // Where the plain loop ends, it takes the same steps.
  if (c.sectors < 1000) {
    std::vector<int> plain, rim;
    for (int j = 0; j <= c.sectors; ++j) plain.push_back(j);
    disk_rim::forEachStep(c.sectors, [&](int j) { rim.push_back(j); });
    EXPECT_EQ(rim, plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, DiskRim, ::testing::ValuesIn(kRims),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
