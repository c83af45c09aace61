// The analysis of a window: placement, ring sampling, the result records, and windows
// and rings of no size or past the record.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "support/lines.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "support/test_name.h"

using testing_support::CoutCapture;
using testing_support::linesOf;
using testing_support::ModelDir;
using testing_support::testNameOf;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Steps until the input is used up.
void runToEnd(MyModel& m) {
  for (int i = 0; i < 100000 && !(m.curPrim == 0 && m.inFile.eof()); ++i) m.step();
}

// Whole runs compared with the CSV file and standard output that tests/data/analysis
// holds for each case, computed there independently of this code.
class IndependentCalculation : public ::testing::TestWithParam<const char*> {};

TEST_P(IndependentCalculation, WholeRunMatches) {
  const char* name = GetParam();
  {
    const std::string source = std::string(QOR_TEST_DATA) + "/analysis/" + name + "/";
    ModelDir dir;
    dir.write("view.v", slurp(source + "view.v"));
    dir.write("input.txt", slurp(source + "input.txt"));
    dir.write("pal.map", "1 255 255 255\n");
    CoutCapture out;
    {
      MyModel m(nullptr);
      runToEnd(m);
    }
    EXPECT_EQ(dir.read("out.csv"), slurp(source + "expected.csv"));
    EXPECT_EQ(out.text(), slurp(source + "expected.out"));
  }
}

INSTANTIATE_TEST_SUITE_P(InhibitionField, IndependentCalculation,
                         ::testing::Values("worked_example", "ring_of_one_point",
                                           "ring_of_seven_points", "field_of_a_spiral",
                                           "negative_radii", "exponent_form", "tiny_sums"),
                         [](const auto& info) { return testNameOf(info.param); });

TEST(InhibitionField, WorkedExampleBestAnglesAndPositions) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2\n");
  MyModel m(nullptr);
  CoutCapture out;

  m.bestAngle = 0.5;
  m.step();
  EXPECT_EQ(m.bestAngle, 0.0) << "the analysed primordium sits at ring point 0";
  const std::string first = out.text();
  EXPECT_EQ(first.substr(first.rfind(',')), ",1\n") << "the seventh value is exactly 1";
  // Placement relative to the analysed primordium, age 0.
  for (int i = 0; i <= 2; ++i) {
    const VertexData& p = *m.prims[i];
    const double r = (p.age - 0) * 1 + 1;
    EXPECT_EQ(p.x, std::cos(p.angle) * r);
    EXPECT_EQ(p.y, std::sin(p.angle) * r);
  }

  const double secondBefore = m.prims[2]->x;
  const double firstX = m.prims[0]->x;
  m.step();
  EXPECT_EQ(m.bestAngle, 6.283 / 4);
  EXPECT_EQ(m.prims[0]->x, firstX) << "primordia before the window keep their positions";
  EXPECT_EQ(m.prims[1]->x, std::cos(m.prims[1]->angle)) << "the analysed one is on the ring";
  EXPECT_EQ(m.prims[2]->x, std::cos(m.prims[2]->angle) * 2);
  EXPECT_NE(m.prims[2]->x, secondBefore);
}

// Windows and rings with nothing in them. Each row starts with a best angle of 0.75.
struct EmptyCase {
  const char* name;
  const char* input;
  std::map<std::string, std::string> overrides;
  int steps;
  double bestAngle;  // afterwards
  const char* csv;   // nullptr: not looked at
  const char* out;   // nullptr: not looked at
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

const std::string kHeader = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n";

const EmptyCase kEmpty[] = {
    // Without a ring to sample, the least inhibition keeps its starting value, and the
    // best angle its own.
    {"RingOfNoPointsKeepsTheBestAngle", "7 0 137.5 1 137.5 2\n", {{"RingPoints", "0"}}, 1,
     0.75, "7,0,2,1e+101,0,0.0281699,\n", "7,0,2,1e+101,0,0.0281699,2.81699e-103\n"},
    {"NegativeRingPointsSampleNothing", "7 0 137.5 1\n",
     {{"RingPoints", "-4"}, {"PrimSect", "-1"}}, 1, 0.75, "7,0,1,1e+101,0,0.0219414,\n",
     nullptr},
    // Every sum is 0, and the first point wins; 0/0 as the stream writes it: x86-64's
    // default NaN has its sign bit set.
    {"NoActingPrimordia", "7 0 137.5 1\n", {{"MaxPrims", "0"}}, 1, 0.0, "7,0,0,0,0,0,\n",
     "7,0,0,0,0,0,-nan\n"},
    {"EmptyWindowPastTheRecordReadsNothingOutside", "7 0 137.5 1\n", {{"MinPrims", "-3"}}, 5,
     0.0, nullptr,
     "7,0,1,0.0219414,0.0878547,0.0219414,1\n"
     "7,1,0,0,0,0,-nan\n"
     "7,2,-1,0,0,0,-nan\n"
     "7,3,-2,0,0,0,-nan\n"
     "7,4,-3,0,0,0,-nan\n"},
};

class EmptyWindowOrRing : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyWindowOrRing, IsAnalysedWithoutReadingOutside) {
  const EmptyCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(c.input, c.overrides);
  MyModel m(nullptr);
  CoutCapture out;
  m.bestAngle = 0.75;
  for (int i = 0; i < c.steps; ++i) {
    m.step();
    m.draw();
  }
  EXPECT_EQ(m.bestAngle, c.bestAngle);
  if (c.csv) {
    EXPECT_EQ(dir.read("out.csv"), kHeader + c.csv);
  }
  if (c.out) {
    EXPECT_EQ(out.text(), c.out);
  }
}

INSTANTIATE_TEST_SUITE_P(InhibitionField, EmptyWindowOrRing, ::testing::ValuesIn(kEmpty),
                         [](const auto& info) { return std::string(info.param.name); });

// A very negative MinPrims lets the cycle run on past the record's end with empty
// windows; the index of the next primordium must still fit in an int, so the record
// ends before the largest one.
class LargestIndex : public ::testing::TestWithParam<const char*> {};

TEST_P(LargestIndex, TheCycleStopsBeforeIt) {
  const char* maxPrims = GetParam();
  {
    ModelDir dir;
    dir.writeModel("7 0 137.5 1 137.5 2\n8 0 137.5 1\n",
                   {{"MinPrims", "-2147483648"}, {"MaxPrims", maxPrims}});
    MyModel m(nullptr);
    CoutCapture out;
    m.step();
    ASSERT_EQ(m.prims.size(), 3u);
    m.curPrim = INT_MAX - 2;
    m.step();
    EXPECT_EQ(m.curPrim, INT_MAX - 1);
    m.step();
    EXPECT_EQ(m.curPrim, INT_MAX);
    m.step();
    EXPECT_EQ(m.curPrim, 0) << "the record ends rather than the index overflow";
    EXPECT_TRUE(m.prims.empty());
    m.step();
    EXPECT_EQ(m.dataId, 8) << "the next record follows";
    EXPECT_EQ(m.curPrim, 1);

    const std::vector<std::string> lines = linesOf(out.text());
    ASSERT_EQ(lines.size(), 4u);
    const long long maxWindow = std::stoll(maxPrims);
    for (int i = 1; i < 3; ++i) {
      const long long c = INT_MAX - 3 + i;
      const long long l = std::min(c + maxWindow, 2LL);
      EXPECT_EQ(lines[i].rfind("7," + std::to_string(c) + "," + std::to_string(l - c) + ",0,0,0,", 0),
                0u)
          << lines[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InhibitionField, LargestIndex,
                         ::testing::Values("2147483647", "-2147483648", "5"),
                         [](const auto& info) {
                           const std::string v = info.param;
                           return "MaxPrims" + (v[0] == '-' ? "Minus" + v.substr(1) : v);
                         });

}  // namespace
