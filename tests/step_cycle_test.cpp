// The step cycle: records, the analysis window, and the end of the input.

#include <gtest/gtest.h>

#include "model.h"
#include "model_dir.h"
#include "test_name.h"

using testing_support::CoutCapture;
using testing_support::ModelDir;
using testing_support::recordOf;
using testing_support::testNameOf;

namespace {

// What each of `steps` calls did: "p:n" for an analysis of primordium p with n acting
// primordia, "-" for a silent call.
std::string trace(MyModel& m, int steps) {
  std::string t;
  for (int i = 0; i < steps; ++i) {
    // A fresh capture for each call keeps the calls apart: `line` holds what this step alone
    // printed, and stays empty when it printed nothing.
    CoutCapture out;
    m.step();
    const std::string line = out.text();
    if (!t.empty()) t += ' ';
    if (line.empty()) {
      t += '-';
      continue;
    }
    // "id,prim,prims,..."
    const auto a = line.find(','), b = line.find(',', a + 1), c = line.find(',', b + 1);
    // The fields lie between the commas: in "1,0,5,..." these stand at 1, 3 and 5, which gives
    // "0:5". The id is left out, so a second record simply starts again at 0.
    t += line.substr(a + 1, b - a - 1) + ":" + line.substr(b + 1, c - b - 1);
  }
  return t;
}

// One run of the model. The limits are text because they go into the parameter file as written,
// and `trace` needs one entry for each of the `steps` calls.
struct CycleCase {
  const char* name;
  std::string input;
  const char* minPrims;
  const char* maxPrims;
  int steps;
  const char* trace;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

// Of n primordia, n - 1 - p follow primordium p, and the count shown is the smaller of that and
// MaxPrims. With ten primordia and the limits 3 and 5, primordium 5 has 4 and primordium 6 has 3;
// primordium 7 has 2, under MinPrims, so its call drops the record silently. The next silent call
// meets the empty remainder after the final newline.
const CycleCase kCycles[] = {
    {"MinPrims 3 and ten primordia", recordOf(10) + "\n", "3", "5", 9,
     "0:5 1:5 2:5 3:5 4:5 5:4 6:3 - -"},
    {"MinPrims 3 and three primordia", recordOf(3) + "\n", "3", "5", 3, "- - -"},
    {"MaxPrims 5 clips the window at the record's end", recordOf(10) + "\n", "1", "5", 11,
     "0:5 1:5 2:5 3:5 4:5 5:4 6:3 7:2 8:1 - -"},
    {"MaxPrims 0: the analysed primordium alone", recordOf(3) + "\n", "1", "0", 4,
     "0:0 1:0 - -"},
    {"negative MaxPrims: empty windows", recordOf(3) + "\n", "1", "-2", 3, "0:-2 1:-2 -"},
    {"negative MinPrims runs past the last primordium", recordOf(3) + "\n", "-2", "5", 7,
     "0:2 1:1 2:0 3:-1 4:-2 - -"},
    {"MinPrims 0 analyses the last primordium too", recordOf(3) + "\n", "0", "5", 5,
     "0:2 1:1 2:0 - -"},
    {"records follow each other", recordOf(3) + "\n" + recordOf(2) + "\n", "1", "5", 6,
     "0:2 1:1 - 0:1 - -"},
    {"an ignored line costs one call", recordOf(2) + "\n\n" + recordOf(2) + "\n", "1", "5", 6,
     "0:1 - - 0:1 - -"},
    {"no final newline", recordOf(2), "1", "5", 4, "0:1 - - -"},
    {"empty file", "", "1", "5", 3, "- - -"},
    {"MaxPrims 2147483647 takes the rest of the record", recordOf(4) + "\n", "1", "2147483647",
     4, "0:3 1:2 2:1 -"},
    {"MaxPrims -2147483647", recordOf(3) + "\n", "1", "-2147483647", 2,
     "0:-2147483647 1:-2147483647"},
    {"MinPrims 2147483647 drops every record", recordOf(5) + "\n", "2147483647", "5", 3,
     "- - -"},
    {"MaxPrims 2147483647 and MinPrims 0 take the whole rest of the record",
     recordOf(8) + "\n", "0", "2147483647", 10, "0:7 1:6 2:5 3:4 4:3 5:2 6:1 7:0 - -"},
    {"MinPrims 2147483647 drops a record of eight primordia", recordOf(8) + "\n",
     "2147483647", "5", 2, "- -"},
};

class RecordsAndWindows : public ::testing::TestWithParam<CycleCase> {};

TEST_P(RecordsAndWindows, StepByStep) {
  const CycleCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(c.input, {{"MinPrims", c.minPrims}, {"MaxPrims", c.maxPrims}});
  MyModel m(nullptr);
  EXPECT_EQ(trace(m, c.steps), c.trace);
}

// The case names hold spaces and punctuation, which GoogleTest refuses in test names, so
// testNameOf converts them.
INSTANTIATE_TEST_SUITE_P(StepCycle, RecordsAndWindows, ::testing::ValuesIn(kCycles),
                         [](const auto& info) { return testNameOf(info.param.name); });

TEST(StepCycle, StateAfterEachCall) {
  ModelDir dir;
  dir.writeModel("1 0 137.5 1\n", {{"MinPrims", "1"}});
  MyModel m(nullptr);
  CoutCapture out;

  m.step();  // reads the line and analyses primordium 0
  EXPECT_EQ(m.curPrim, 1);
  EXPECT_EQ(m.lastPrim, 1);
  EXPECT_EQ(m.prims.size(), 2u);
  EXPECT_FALSE(m.inFile.eof());

  m.step();  // one primordium follows primordium 1: fewer than MinPrims + 1, dropped
  EXPECT_EQ(m.curPrim, 0);
  EXPECT_TRUE(m.prims.empty());
  EXPECT_EQ(m.lastPrim, 1) << "keeps its last value";

  m.step();  // reads the empty remainder after the final newline
  EXPECT_TRUE(m.inFile.eof());
  EXPECT_EQ(m.curPrim, 0);

  // Further calls after the end of the input must leave the state and the output as they were.
  for (int i = 0; i < 3; ++i) m.step();
  EXPECT_EQ(m.curPrim, 0);
  EXPECT_EQ(out.text().substr(0, 6), "1,0,1,") << "one analysis line";
  // The file is read while the model still exists, so its row must be there without the
  // destructor's help.
  EXPECT_EQ(dir.read("out.csv"), "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n"
                                 "1,0,1,0.0219414,0.0878547,0.0219414,\n");
}

TEST(StepCycle, DroppingARecordReleasesItsPrimordia) {
  ModelDir dir;
  dir.writeModel(recordOf(3) + "\n", {{"MinPrims", "1"}});
  MyModel m(nullptr);
  CoutCapture out;
  m.step();
  // This copy is a second handle to the same primordium, hence the count of 2: one in the record,
  // one here.
  Primordium kept = m.prims[2];
  EXPECT_EQ(kept.count(), 2);
  m.step();
  m.step();  // drops the record
  EXPECT_EQ(kept.count(), 1) << "the record let go of its handle";
}

}  // namespace
