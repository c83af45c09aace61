// Reading one input line into the current record.

#include <gtest/gtest.h>

#include "model.h"
#include "model_dir.h"

using testing_support::CoutCapture;
using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

// The running angle after one more divergence, as the reader computes it.
double turn(double divergence, double previous) { return divergence / 360 * 3.1415 * 2 + previous; }

// For an ignored line, `ages` and `angles` are empty and `dataId` stays 99. `line` is a C string,
// so a case with a NUL byte cannot be written here.
struct LineCase {
  const char* name;
  const char* line;
  bool record;  // false: the line is ignored
  int dataId;   // the record read before this line has id 99
  std::vector<double> ages;
  std::vector<double> angles;
  const char* out;  // standard output at DebugLevel 0
};

// About 2.39976, and twice that for a2. The test compares angles exactly, so they must come from
// the same operations in the same order as in the reader; a rounded constant would fail.
const double a1 = turn(137.5, 0);
const double a2 = turn(137.5, a1);

// A blank at the end matters after a divergence: "7 0 137.5" drops the unfinished primordium,
// while "7 5 137.5 " keeps it with age 0, which then also triggers the age order message.
const LineCase kLines[] = {
    {"two characters are ignored", "12", false, 99, {}, {}, ""},
    {"empty line is ignored", "", false, 99, {}, {}, ""},
    {"single primordium", "7 3", true, 7, {3}, {0}, ""},
    {"trailing divergence dropped", "7 0 137.5", true, 7, {0}, {0}, ""},
    {"three primordia", "7 0 137.5 1 137.5 2", true, 7, {0, 1, 2}, {0, a1, a2}, ""},
    {"age out of order", "7 5 137.5 4", true, 7, {5, 4}, {0, a1},
     "Error: Prim-1, age-4, previous age-5\n"},
    {"equal ages pass", "7 5 137.5 5", true, 7, {5, 5}, {0, a1}, ""},
    {"trailing blank after a divergence", "7 5 137.5 ", true, 7, {5, 0}, {0, a1},
     "Error: Prim-1, age-0, previous age-5\n"},
    {"trailing blank after an age", "7 5 137.5 6 ", true, 7, {5, 6}, {0, a1}, ""},
    {"white space only keeps the id", "   ", true, 99, {0}, {0}, ""},
    {"carriage return is a blank", "7 0 137.5 1\r", true, 7, {0, 1}, {0, a1}, ""},
    {"tabs", "7\t0\t137.5\t1", true, 7, {0, 1}, {0, a1}, ""},
    {"exponent forms", "7 1e-3 1.375E2 2.5e1", true, 7, {0.001, 25}, {0, a1}, ""},
    {"negative divergence", "7 0 -137.5 1", true, 7, {0, 1}, {0, turn(-137.5, 0)}, ""},
    {"numbers in exponent form on output", "7 1234567 137.5 0.0000001", true, 7,
     {1234567, 1e-7}, {0, a1}, "Error: Prim-1, age-1e-07, previous age-1.23457e+06\n"},
    // A token that is not a number ends the record; what came before it is kept.
    {"letter as id", "x 0 137.5 1", true, 99, {0}, {0}, ""},
    {"letter as first age", "7 x 137.5 1", true, 7, {0}, {0}, ""},
    {"letter as divergence", "7 0 137.5 1 x 2 137.5 3", true, 7, {0, 1}, {0, a1}, ""},
    {"letter as age", "7 5 137.5 x 137.5 7", true, 7, {5, 0}, {0, a1},
     "Error: Prim-1, age-0, previous age-5\n"},
    {"number glued to letters", "7 0 137.5 1abc 137.5 2", true, 7, {0, 1}, {0, a1}, ""},
};

TEST(InputRecords, ParsesLines) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.name);
    ModelDir dir;
    // The record with id 99 is read first, so a line without a readable id shows that the previous
    // id is kept.
    dir.writeModel(std::string("99 0\n") + c.line + "\n");
    MyModel m(nullptr);
    ASSERT_TRUE(m.readRecord());
    // Without this the primordium of the first record would still be there when an ignored line is
    // expected to leave none.
    m.prims.clear();
    CoutCapture out;
    EXPECT_EQ(m.readRecord(), c.record);
    EXPECT_EQ(m.dataId, c.dataId);
    ASSERT_EQ(m.prims.size(), c.ages.size());
    for (size_t i = 0; i < c.ages.size(); ++i) {
      EXPECT_EQ(m.prims[i]->age, c.ages[i]) << "primordium " << i;
      EXPECT_EQ(m.prims[i]->angle, c.angles[i]) << "primordium " << i;
      // Reading sets age and angle but gives no position yet.
      EXPECT_EQ(m.prims[i]->x, 0.0);
      EXPECT_EQ(m.prims[i]->y, 0.0);
      EXPECT_EQ(m.prims[i].count(), 1) << "the record holds the only handle";
    }
    EXPECT_EQ(out.text(), c.out);
  }
}

TEST(InputRecords, AnglesAccumulateWithoutReduction) {
  ModelDir dir;
  std::string line = "1 0";
  for (int i = 1; i < 10; ++i) line += " 137.5 " + std::to_string(i);
  dir.writeModel(line + "\n");
  MyModel m(nullptr);
  ASSERT_TRUE(m.readRecord());
  ASSERT_EQ(m.prims.size(), 10u);
  // Nine additions may round differently from one multiplication, hence a tolerance here where the
  // table compares exactly.
  EXPECT_NEAR(m.prims[9]->angle, 9 * m.prims[1]->angle, 1e-12);
  // Nine turns of about 2.4 make about 21.6, more than three full circles (18.849). An angle
  // reduced to one circle would stay below 6.283.
  EXPECT_GT(m.prims[9]->angle, 3 * 6.283);
}

TEST(InputRecords, DebugLinesAtLevelTwo) {
  struct Case {
    const char* name;
    const char* input;
    const char* out;
  };
  const Case cases[] = {
      {"record", "7 0 137.5 1\n",
       "Input line read:7 0 137.5 1\nDataId-7 Prims-2\n  first prim age-0 last prim age-1\n"},
      {"ignored line", "12\n", "Input line read:12\n"},
      {"messages come between echo and summary", "7 5 137.5 4\n",
       "Input line read:7 5 137.5 4\nError: Prim-1, age-4, previous age-5\nDataId-7 Prims-2\n"
       "  first prim age-5 last prim age-4\n"},
  };
  // The capture starts after the model is built, so the expected text covers the reading alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDir dir;
    dir.writeModel(c.input, {{"DebugLevel", "2"}});
    MyModel m(nullptr);
    CoutCapture out;
    m.readRecord();
    EXPECT_EQ(out.text(), c.out);
  }
}

TEST(InputRecords, MissingFileGivesEmptyLinesEchoedAtLevelTwo) {
  ModelDir dir;
  dir.writeModel("", {{"InFile", "absent.txt"}, {"DebugLevel", "2"}});
  ErrCapture err;
  MyModel m(nullptr);
  CoutCapture out;
  // Reading twice shows that a file that never opened goes on giving an ignored empty line, echoed
  // each time, and does not fail in another way later.
  EXPECT_FALSE(m.readRecord());
  EXPECT_FALSE(m.readRecord());
  EXPECT_EQ(out.text(), "Input line read:\nInput line read:\n");
}

TEST(InputRecords, EveryVertexCreatedTakesAnId) {
  ModelDir dir;
  // The line ends right after a divergence, so a third vertex is created before the reader finds
  // that there is no age for it.
  dir.writeModel("7 0 137.5 1 137.5\n");
  MyModel m(nullptr);
  // The counter is global and other tests move it on, so ids are checked relative to its value
  // just before the read.
  const int before = graph::vertex_counter;
  ASSERT_TRUE(m.readRecord());
  EXPECT_EQ(graph::vertex_counter, before + 3) << "the dropped trailing vertex used an id too";
  EXPECT_EQ(m.prims[0].id(), before);
  EXPECT_EQ(m.prims[1].id(), before + 1);
}

}  // namespace
