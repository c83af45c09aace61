// Reading input lines into records, whatever the input file holds: what each line
// reads as, and that the step cycle uses any input up, every analysis line on
// standard output having its record in the CSV file.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "support/lines.h"
#include "support/long_text.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "support/test_name.h"

using testing_support::CoutCapture;
using testing_support::ErrCapture;
using testing_support::linesOf;
using testing_support::LongText;
using testing_support::ModelDir;
using testing_support::recordOf;
using testing_support::testNameOf;

namespace {

// The running angle after one more divergence, as the reader computes it.
double turn(double divergence, double previous) { return divergence / 360 * 3.1415 * 2 + previous; }

const double a1 = turn(137.5, 0);
const double a2 = turn(137.5, a1);

struct LineCase {
  std::string name;
  LongText line;  // lines after a record of id 99; the last one is looked at
  bool record;       // false: the line is ignored
  int dataId;
  std::vector<double> ages;
  std::vector<double> angles;
  std::string out;  // standard output of reading the last line, at DebugLevel 0
  bool newline = true;  // false: the file ends without one
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const std::string kOutOfOrder01 = "Error: Prim-2, age-0, previous age-1\n";

std::vector<LineCase> lineCases() {
  std::vector<LineCase> cases = {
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
      {"tabs", "7\t0\t137.5\t1", true, 7, {0, 1}, {0, a1}, ""},
      {"exponent forms", "7 1e-3 1.375E2 2.5e1", true, 7, {0.001, 25}, {0, a1}, ""},
      {"negative divergence", "7 0 -137.5 1", true, 7, {0, 1}, {0, turn(-137.5, 0)}, ""},
      {"numbers in exponent form on output", "7 1234567 137.5 0.0000001", true, 7,
       {1234567, 1e-7}, {0, a1}, "Error: Prim-1, age-1e-07, previous age-1.23457e+06\n"},
      // A token that is not a number ends the record; what came before it is kept.
      {"letter as id keeps the previous id", "x 0 137.5 1", true, 99, {0}, {0}, ""},
      {"letter as first age", "7 x 137.5 1", true, 7, {0}, {0}, ""},
      {"letter as divergence", "7 0 137.5 1 x 2 137.5 3", true, 7, {0, 1}, {0, a1}, ""},
      {"letter as age after 5 keeps its primordium at age 0", "7 5 137.5 x 137.5 7", true, 7,
       {5, 0}, {0, a1}, "Error: Prim-1, age-0, previous age-5\n"},
      {"letter as age keeps its primordium at age 0", "7 0 137.5 1 137.5 y 137.5 3", true, 7,
       {0, 1, 0}, {0, a1, a2}, kOutOfOrder01},
      {"letters glued to a number", "7 0 137.5 1abc 137.5 2", true, 7, {0, 1}, {0, a1}, ""},
      {"letter after the last age", "7 0 137.5 1 137.5 2 z", true, 7, {0, 1, 2}, {0, a1, a2},
       ""},
      {"letters only", "abc def", true, 99, {0}, {0}, ""},
      // Numbers out of range end the record as a letter does, and keep no value.
      {"1e400 as the last age", "7 0 137.5 1e400", true, 7, {0, 0}, {0, a1}, ""},
      {"1e-400 underflows to 0 and the record goes on", "7 0 137.5 1e-400 137.5 2", true, 7,
       {0, 0, 2}, {0, a1, a2}, ""},
      {"id out of range keeps the previous id", "99999999999 0 137.5 1", true, 99, {0}, {0}, ""},
      {"id 1e400 reads as 1, then the age fails", "1e400 0 137.5 1", true, 1, {0}, {0}, ""},
      // NUL is neither a blank nor a number.
      {"NUL after an age", std::string("7 0 137.5 1\0 137.5 2", 20), true, 7, {0, 1}, {0, a1},
       ""},
      {"NUL bytes only", std::string("\0\0\0", 3), true, 99, {0}, {0}, ""},
      {"NUL before the id", std::string("\0 7 0 137.5 1", 13), true, 99, {0}, {0}, ""},
      // A carriage return is a blank.
      {"carriage return is a blank", "7 0 137.5 1\r", true, 7, {0, 1}, {0, a1}, ""},
      {"CRLF line ends", "7 0 137.5 1 137.5 2\r\n8 0 137.5 1\r", true, 8, {0, 1}, {0, a1}, ""},
      {"CRLF after a divergence: a primordium of age 0", "7 3 137.5\r", true, 7, {3, 0},
       {0, a1}, "Error: Prim-1, age-0, previous age-3\n"},
      {"lone carriage return between tokens", "7 0\r137.5 1", true, 7, {0, 1}, {0, a1}, ""},
      // Ten megabytes without a newline are one line, read whole.
      {"10 MB of letters", LongText("", 10 << 20, 'x'), true, 99, {0}, {0}, "", false},
      {"10 MB of digits: an id out of range", LongText("", 10 << 20, '7'), true, 99, {0}, {0},
       "", false},
      {"10 MB of blanks after an age", LongText("7 0", 10 << 20, ' '), true, 7, {0}, {0},
       "", false},
  };
  // Not-a-number, infinity and out-of-range values in every place a real number goes;
  // an age whose extraction fails is 0, whatever the stream stored for it.
  for (const std::string t : {"nan", "inf", "-inf", "infinity", "NaN", "1e400", "-1e400"}) {
    cases.push_back({"'" + t + "' as first age", "7 " + t + " 137.5 1", true, 7, {0}, {0}, ""});
    cases.push_back({"'" + t + "' as divergence", "7 0 137.5 1 " + t + " 2 137.5 3", true, 7,
                     {0, 1}, {0, a1}, ""});
    cases.push_back({"'" + t + "' as age", "7 0 137.5 1 137.5 " + t + " 137.5 3", true, 7,
                     {0, 1, 0}, {0, a1, a2}, kOutOfOrder01});
    cases.push_back({"'" + t + "' as age after 3", "7 3 137.5 " + t + " 137.5 5", true, 7,
                     {3, 0}, {0, a1}, "Error: Prim-1, age-0, previous age-3\n"});
  }
  return cases;
}

class InputLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputLine, Parses) {
  const LineCase& c = GetParam();
  ModelDir dir;
  const std::string line = c.line.text();
  dir.writeModel("99 0\n" + line + (c.newline ? "\n" : ""));
  MyModel m(nullptr);
  ASSERT_TRUE(m.readRecord());
  const int lines = static_cast<int>(std::count(line.begin(), line.end(), '\n')) + 1;
  for (int i = 1; i < lines; ++i) {
    CoutCapture quiet;
    m.prims.clear();
    m.readRecord();
  }
  m.prims.clear();
  CoutCapture out;
  EXPECT_EQ(m.readRecord(), c.record);
  EXPECT_EQ(m.dataId, c.dataId);
  ASSERT_EQ(m.prims.size(), c.ages.size());
  for (size_t i = 0; i < c.ages.size(); ++i) {
    EXPECT_EQ(m.prims[i]->age, c.ages[i]) << "primordium " << i;
    EXPECT_EQ(m.prims[i]->angle, c.angles[i]) << "primordium " << i;
    EXPECT_EQ(m.prims[i]->x, 0.0);
    EXPECT_EQ(m.prims[i]->y, 0.0);
    EXPECT_EQ(m.prims[i].count(), 1) << "the record holds the only handle";
  }
  EXPECT_EQ(out.text(), c.out);
}

struct ModelRun {
  std::string csv;
  std::string out;
  bool ended = false;
  bool invariantHeld = true;  // curPrim is 0 exactly when no record is loaded
};

bool ended(const MyModel& m) { return m.curPrim == 0 && m.inFile.eof(); }

// Steps a model on `input` until the input is done, or ten steps per byte.
ModelRun runModel(const std::string& input, const std::map<std::string, std::string>& overrides) {
  const long long maxSteps = 10 * static_cast<long long>(input.size()) + 100;
  ModelDir dir;
  dir.writeModel(input, overrides);
  ModelRun r;
  CoutCapture out;
  ErrCapture err;
  {
    MyModel m(nullptr);
    for (long long i = 0; i < maxSteps && !ended(m); ++i) {
      m.step();
      if ((m.curPrim == 0) != m.prims.empty()) r.invariantHeld = false;
    }
    r.ended = ended(m);
  }
  r.csv = dir.read("out.csv");
  r.out = out.text();
  return r;
}

// Every analysis line (six values, then ActualInhib / MinInhib) has its result record
// (the six values and a trailing comma) in the CSV file, in the same order.
void expectEveryLineHasItsRecord(const ModelRun& r) {
  std::vector<std::string> records = linesOf(r.csv);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib");
  records.erase(records.begin());
  std::vector<std::string> analyses;
  for (const std::string& line : linesOf(r.out)) {
    if (line.rfind("Error: Prim-", 0) == 0) continue;
    analyses.push_back(line.substr(0, line.rfind(',') + 1));
  }
  EXPECT_EQ(records, analyses);
  EXPECT_TRUE(r.csv.empty() || r.csv.back() == '\n') << "no record is cut short";
}

// The line after a record, stepped through with MinPrims 0, so that a record of a
// single primordium is analysed too.
TEST_P(InputLine, IsSteppedThroughWithEveryLineRecorded) {
  const LineCase& c = GetParam();
  const ModelRun r =
      runModel("5 0 137.5 1\n" + c.line.text() + (c.newline ? "\n" : ""), {{"MinPrims", "0"}});
  EXPECT_TRUE(r.ended) << "the input was not used up";
  EXPECT_TRUE(r.invariantHeld);
  expectEveryLineHasItsRecord(r);
}

INSTANTIATE_TEST_SUITE_P(InputRecords, InputLine, ::testing::ValuesIn(lineCases()),
                         [](const auto& info) { return testNameOf(info.param.name); });

TEST(InputRecords, AnglesAccumulateWithoutReduction) {
  ModelDir dir;
  dir.writeModel(recordOf(10) + "\n");
  MyModel m(nullptr);
  ASSERT_TRUE(m.readRecord());
  ASSERT_EQ(m.prims.size(), 10u);
  EXPECT_NEAR(m.prims[9]->angle, 9 * m.prims[1]->angle, 1e-12);
  EXPECT_GT(m.prims[9]->angle, 3 * 6.283);
}

struct DebugCase {
  const char* name;
  const char* input;
  const char* out;
};

void PrintTo(const DebugCase& c, std::ostream* os) { *os << c.name; }

const DebugCase kDebugLines[] = {
    {"Record", "7 0 137.5 1\n",
     "Input line read:7 0 137.5 1\nDataId-7 Prims-2\n  first prim age-0 last prim age-1\n"},
    {"IgnoredLine", "12\n", "Input line read:12\n"},
    {"MessagesComeBetweenEchoAndSummary", "7 5 137.5 4\n",
     "Input line read:7 5 137.5 4\nError: Prim-1, age-4, previous age-5\nDataId-7 Prims-2\n"
     "  first prim age-5 last prim age-4\n"},
};

class DebugLines : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugLines, AtLevelTwo) {
  const DebugCase& c = GetParam();
  ModelDir dir;
  dir.writeModel(c.input, {{"DebugLevel", "2"}});
  MyModel m(nullptr);
  CoutCapture out;
  m.readRecord();
  EXPECT_EQ(out.text(), c.out);
}

INSTANTIATE_TEST_SUITE_P(InputRecords, DebugLines, ::testing::ValuesIn(kDebugLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputRecords, MissingFileGivesEmptyLinesEchoedAtLevelTwo) {
  ModelDir dir;
  dir.writeModel("", {{"InFile", "absent.txt"}, {"DebugLevel", "2"}});
  ErrCapture err;
  MyModel m(nullptr);
  CoutCapture out;
  EXPECT_FALSE(m.readRecord());
  EXPECT_FALSE(m.readRecord());
  EXPECT_EQ(out.text(), "Input line read:\nInput line read:\n");
}

TEST(InputRecords, EveryVertexCreatedTakesAnId) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5\n");
  MyModel m(nullptr);
  const int before = graph::vertex_counter;
  ASSERT_TRUE(m.readRecord());
  EXPECT_EQ(graph::vertex_counter, before + 3) << "the dropped trailing vertex used an id too";
  EXPECT_EQ(m.prims[0].id(), before);
  EXPECT_EQ(m.prims[1].id(), before + 1);
}

// Random bytes, with and without newlines: the run ends, and each record is whole.
struct RandomCase {
  const char* name;
  int block;             // the row's bytes are this block of 16384 from the generator
  bool numbers;          // digits, blanks and newlines only, so that records are read
  const char* minPrims;  // -3: the cycle also runs past each record's end
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

const RandomCase kRandom[] = {
    {"BytesPastTheEnd", 0, false, "-3"}, {"NumbersPastTheEnd", 1, true, "-3"},
    {"Bytes", 2, false, "0"},            {"Numbers", 3, true, "0"},
    {"MoreBytes", 4, false, "0"},        {"MoreNumbers", 5, true, "0"},
};

class RandomInput : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomInput, IsReadToTheEnd) {
  const RandomCase& c = GetParam();
  std::mt19937 random(20240611);
  random.discard(16384ull * c.block);
  std::string bytes(16384, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  if (c.numbers)
    for (char& b : bytes) b = "0123456789 .-e\n"[static_cast<unsigned char>(b) % 15];
  const ModelRun r = runModel(bytes, {{"MinPrims", c.minPrims}, {"DebugLevel", "2"}});
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(r.invariantHeld);
  std::vector<std::string> records = linesOf(r.csv);
  ASSERT_FALSE(records.empty());
  if (c.numbers) {
    EXPECT_GT(records.size(), 100u) << "lines of numbers make records";
  }
  for (size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(std::count(records[i].begin(), records[i].end(), ','), 6) << records[i];
    EXPECT_EQ(records[i].back(), ',') << records[i];
  }
}

INSTANTIATE_TEST_SUITE_P(InputRecords, RandomInput, ::testing::ValuesIn(kRandom),
                         [](const auto& info) { return std::string(info.param.name); });

// A line of a million primordia is one record, read whole; its first analyses are
// those of a record that holds only the primordia its windows reach.
TEST(InputRecords, AMillionPrimordiaInOneLine) {
  ModelDir dir;
  dir.writeModel(recordOf(1000000) + "\n");
  CoutCapture out;
  {
    MyModel m(nullptr);
    for (int i = 0; i < 3; ++i) m.step();
    ASSERT_EQ(m.prims.size(), 1000000u);
    EXPECT_EQ(m.prims.back()->age, 999999.0);
    EXPECT_EQ(m.curPrim, 3);
  }
  ModelDir small;
  small.writeModel(recordOf(9) + "\n");
  CoutCapture smallOut;
  {
    MyModel m(nullptr);
    for (int i = 0; i < 3; ++i) m.step();
  }
  EXPECT_EQ(dir.read("out.csv"), small.read("out.csv"));
  EXPECT_EQ(out.text(), smallOut.text());
}

}  // namespace
