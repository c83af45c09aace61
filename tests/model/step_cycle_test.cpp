// The step cycle: records, the analysis window, and the end of the input.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/model.h"
#include "support/model_dir.h"
#include "support/window_cases.h"
#include "support/test_name.h"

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
    t += line.substr(a + 1, b - a - 1) + ":" + line.substr(b + 1, c - b - 1);
  }
  return t;
}

struct CycleCase {
  const char* name;
  std::string input;
  const char* minPrims;
  const char* maxPrims;
  int steps;
  const char* trace;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

// Rows of one record each are the shared table's (support/window_cases.h), below.
const CycleCase kCycles[] = {
    {"records follow each other", recordOf(3) + "\n" + recordOf(2) + "\n", "1", "5", 6,
     "0:2 1:1 - 0:1 - -"},
    {"an ignored line costs one call", recordOf(2) + "\n\n" + recordOf(2) + "\n", "1", "5", 6,
     "0:1 - - 0:1 - -"},
    {"no final newline", recordOf(2), "1", "5", 4, "0:1 - - -"},
    {"empty file", "", "1", "5", 3, "- - -"},
};

class RecordsAndWindows : public ::testing::TestWithParam<CycleCase> {};

TEST_P(RecordsAndWindows, StepByStep) {
  const CycleCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(c.input, {{"MinPrims", c.minPrims}, {"MaxPrims", c.maxPrims}});
  MyModel m(nullptr);
  EXPECT_EQ(trace(m, c.steps), c.trace);
}

INSTANTIATE_TEST_SUITE_P(StepCycle, RecordsAndWindows, ::testing::ValuesIn(kCycles),
                         [](const auto& info) { return testNameOf(info.param.name); });

// The windows of one record, as the core takes them: each window "first-last" is one
// analysis of `first` with last - first acting primordia; the record's end is one
// silent call (the record dropped) and the empty rest after its newline one more.
std::string traceOfWindows(const std::string& windows) {
  std::string t;
  std::size_t at = 0;
  while (at < windows.size()) {
    std::size_t end = windows.find(' ', at);
    if (end == std::string::npos) end = windows.size();
    const std::string w = windows.substr(at, end - at);
    at = end + 1;
    if (!t.empty()) t += ' ';
    if (w == "end") {
      t += "- -";
      continue;
    }
    const std::size_t dash = w.find('-', 1);
    const long long first = std::stoll(w.substr(0, dash)), last = std::stoll(w.substr(dash + 1));
    t += std::to_string(first) + ":" + std::to_string(last - first);
  }
  return t;
}

class OneRecord : public ::testing::TestWithParam<testing_support::WindowsCase> {};

TEST_P(OneRecord, TakesTheCoresWindows) {
  const testing_support::WindowsCase& c = GetParam();
  const std::string expected = traceOfWindows(c.windows);
  const int steps = static_cast<int>(std::count(expected.begin(), expected.end(), ' ')) + 1;
  ModelDir dir;
  dir.writeModel(recordOf(static_cast<int>(c.count)) + "\n",
                 {{"MinPrims", std::to_string(c.minPrims)},
                  {"MaxPrims", std::to_string(c.maxPrims)}});
  MyModel m(nullptr);
  EXPECT_EQ(trace(m, steps), expected);
}

INSTANTIATE_TEST_SUITE_P(StepCycle, OneRecord, ::testing::ValuesIn(testing_support::kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

  for (int i = 0; i < 3; ++i) m.step();
  EXPECT_EQ(m.curPrim, 0);
  EXPECT_EQ(out.text().substr(0, 6), "1,0,1,") << "one analysis line";
  EXPECT_EQ(dir.read("out.csv"), "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n"
                                 "1,0,1,0.0219414,0.0878547,0.0219414,\n");
}

TEST(StepCycle, DroppingARecordReleasesItsPrimordia) {
  ModelDir dir;
  dir.writeModel(recordOf(3) + "\n", {{"MinPrims", "1"}});
  MyModel m(nullptr);
  CoutCapture out;
  m.step();
  PrimordiumVertex kept = m.prims[2];
  EXPECT_EQ(kept.count(), 2);
  m.step();
  m.step();  // drops the record
  EXPECT_EQ(kept.count(), 1) << "the record let go of its handle";
}

}  // namespace
