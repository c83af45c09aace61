// What the model says on util::err about input lines it could not read whole, and that
// standard output and the CSV file stay exactly what the reading rules give: each
// input's results equal those of a plain input that shows what is kept of it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/long_text.h"
#include "support/model_dir.h"

using testing_support::CoutCapture;
using testing_support::ErrCapture;
using testing_support::LongText;
using testing_support::ModelDir;

namespace {

using Overrides = std::map<std::string, std::string>;

// One row of the table. The test runs input with the overrides, and kept without them, then
// expects the same standard output and CSV from both. Only the first of the two runs may write to
// util::err.
struct DiagnosticCase {
  std::string name;
  LongText input;
  std::string err;   // everything on util::err, exactly
  std::string kept;  // a plain input with the same standard output and CSV
  // Reaches the run of input alone. A row that points InFile at a device is therefore compared
  // with a plain run on an empty input.
  Overrides overrides = {};
};

// GoogleTest prints a failing parameter through this overload, so a failure shows the row's name
// and not its contents, which for some rows stand for more than 32 MiB of text.
void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.name; }

// What one run leaves behind. ended tells a run that used up its input from one that the step
// limit cut off.
struct ModelRun {
  std::string csv, out, err;
  bool ended = false;
};

// Runs one model over the input in a directory of its own. The captures are declared before the
// model and so outlive it, which lets them take in what it writes while being destroyed.
ModelRun runModel(const std::string& input, const Overrides& overrides) {
  ModelDir dir;
  // With MinPrims 0 a record of a single primordium is still analysed. Many bad lines are read as
  // just that, and their results have to show up for the comparison to mean anything.
  Overrides all = {{"MinPrims", "0"}};
  // Assigned after the default, so a row that names MinPrims itself would win.
  for (const auto& [k, v] : overrides) all[k] = v;
  dir.writeModel(input, all);
  ModelRun r;
  CoutCapture out;
  ErrCapture err;
  {
    MyModel m(nullptr);
    // Both conditions are needed: curPrim is also 0 before the first record, and the end of the
    // file can be reached while the last record is still being analysed. The limit keeps a model
    // that never finishes from hanging the test; the row with 25 bad lines takes 50 steps for
    // those and a few more for its good one.
    for (int i = 0; i < 1000 && !(m.curPrim == 0 && m.inFile.eof()); ++i) m.step();
    r.ended = m.curPrim == 0 && m.inFile.eof();
  }
  // Read only now that the model is gone, since the count of unlisted problems may come as late as
  // its destruction.
  r.csv = dir.read("out.csv");
  r.out = out.text();
  r.err = err.text();
  return r;
}

// Taken from the reader so that the rows stay on either side of its bound. "9 0" and kMaxLine - 3
// blanks make exactly kMaxLine bytes, which is accepted; with kMaxLine - 2 blanks the line is one
// byte too long and is skipped.
constexpr std::size_t kMaxLine = core::LineReader::kMaxLine;

// The row with a zero byte gives its length, 18, because a string made from the bare literal would
// end at that byte.
std::vector<DiagnosticCase> cases() {
  std::vector<DiagnosticCase> c = {
      {"RecordIdIsAName", "5 0 137.5 1\n5 0 137.5 2\nCol0_A 0 165 1 165 2\n",
       "MyModel: input line 3: \"Col0_A\" is not a record id; the line is read as one "
       "primordium of age 0\n",
       "5 0 137.5 1\n5 0 137.5 2\n5 0\n"},
      {"CsvHeader", "PlantID,angles,Internodes\n7 0 137.5 1\n",
       "MyModel: input line 1: \"PlantID,angles,Internodes\" is not a record id; the line "
       "is read as one primordium of age 0\n",
       "0 0\n7 0 137.5 1\n"},
      {"DecimalComma", "7 0 165,5 1 137.5 2\n",
       "MyModel: input line 1: record 7: \"165,5\" is not a number; the line is read as 2 "
       "primordia, the last of age 0\n",
       "7 0 165 0\n"},
      {"CommaSeparatedValues", "7,0,137.5,1\n",
       "MyModel: input line 1: record 7: \"7,0,137.5,1\" is not a number; the line is read "
       "as one primordium of age 0\n",
       "7 0\n"},
      {"NAAsDivergence", "7 0 137.5 1 NA 2\n",
       "MyModel: input line 1: record 7: \"NA\" is not a number; the line is read as 2 "
       "primordia\n",
       "7 0 137.5 1\n"},
      {"NAAsAge", "7 0 137.5 NA 137.5 2\n",
       "MyModel: input line 1: record 7: \"NA\" is not a number; the line is read as 2 "
       "primordia, the last of age 0\n",
       "7 0 137.5 0\n"},
      {"NAAsFirstDivergence", "7 0 NA 1\n",
       "MyModel: input line 1: record 7: \"NA\" is not a number; the line is read as one "
       "primordium\n",
       "7 0\n"},
      {"AgeOutOfRange", "7 0 137.5 1e400\n",
       "MyModel: input line 1: record 7: \"1e400\" is out of range; the line is read as 2 "
       "primordia, the last of age 0\n",
       "7 0 137.5 0\n"},
      {"IdOutOfRange", "99999999999 0 137.5 1\n",
       "MyModel: input line 1: \"99999999999\" is out of range for a record id; the line is "
       "read as one primordium of age 0\n",
       "0 0\n"},
      {"LongTokenShortened", "7 0 " + std::string(100, 'x') + "\n",
       "MyModel: input line 1: record 7: \"" + std::string(40, 'x') +
           "...\" is not a number; the line is read as one primordium\n",
       "7 0\n"},
      {"BytesThatDoNotPrint", std::string("7 0 137.5 1\0x\xC3\xA9 2\n", 18),
       "MyModel: input line 1: record 7: \"1\\x00x\\xc3\\xa9\" is not a number; the line is "
       "read as 2 primordia\n",
       "7 0 137.5 1\n"},
      // The reading rules' own cases are read whole: nothing is said.
      {"TrailingBlankAfterADivergence", "7 5 137.5 \n", "", "7 5 137.5 0\n"},
      {"TrailingDivergence", "7 5 137.5\n", "", "7 5\n"},
      {"BlankLine", "7 0 137.5 1\n   \n", "", "7 0 137.5 1\n7 0\n"},
      {"CrlfLineEnds", "7 0 137.5 1\r\n8 0 137.5 1\r\n", "", "7 0 137.5 1\n8 0 137.5 1\n"},
      // A byte-order mark is skipped at the start of the input, and only there.
      {"ByteOrderMark", "\xEF\xBB\xBF" "7 0 137.5 1\n", "", "7 0 137.5 1\n"},
      {"ByteOrderMarkPastTheStart", "7 0 137.5 1\n\xEF\xBB\xBF" "8 0 137.5 1\n",
       "MyModel: input line 2: \"\\xef\\xbb\\xbf8\" is not a record id; the line is read as "
       "one primordium of age 0\n",
       "7 0 137.5 1\n7 0\n"},
      {"CarriageReturnLineEnds", "7 0 137.5 1\r8 0 137.5 1\r9 0 137.5 1\r",
       "MyModel: input line 1 holds carriage returns with more text after them: carriage "
       "returns are not line ends, so the line is read as one record\n",
       "7 0 137.5 1 8 0 137.5 1 9 0 137.5 1\n"},
      // The bound of one line.
      {"LineOfTheLongestLength", LongText("9 0", kMaxLine - 3, ' ', "\n8 0 137.5 1\n"), "",
       "9 0\n8 0 137.5 1\n"},
      {"LineTooLong", LongText("7 0 137.5 1\n9 0", kMaxLine - 2, ' ', "\n8 0 137.5 1\n"),
       "MyModel: input line 2 is longer than 32 MiB; it is skipped up to its newline\n",
       "7 0 137.5 1\n8 0 137.5 1\n"},
      {"LineTooLongAtTheEnd", LongText("7 0 137.5 1\n", kMaxLine, ' ', "x"),
       "MyModel: input line 2 is longer than 32 MiB; it is skipped up to its newline\n",
       "7 0 137.5 1\n"},
      {"EndlessLine", "", "MyModel: input line 1 is longer than 32 MiB; it is skipped up to "
       "its newline\nMyModel: input line 1 goes on past 1 GiB without a newline; the input "
       "is not a file of lines, and ends there\n",
       "", {{"InFile", "/dev/zero"}}},
      {"ReadError", "",
       "MyModel: cannot read input file \"/proc/self/mem\" at line 1: Input/output error; "
       "the input ends there\n",
       "", {{"InFile", "/proc/self/mem"}}},
  };
  // After 20 problems the rest are counted, and the count is said at the end.
  DiagnosticCase many{"ProblemsPastTwentyCounted", "", "", ""};
  for (int line = 1; line <= 25; ++line) {
    many.input.head += "x 0 137.5 1\n";
    // A line without a readable id keeps the id of the record before it, or 0 if there was none.
    // No line before these sets one, so each gives record 0.
    many.kept += "0 0\n";
    if (line <= 20)
      many.err += "MyModel: input line " + std::to_string(line) +
                  ": \"x\" is not a record id; the line is read as one primordium of age 0\n";
  }
  // A good line after the limit shows that reading goes on as usual once messages are no longer
  // listed.
  many.input.head += "7 0 137.5 1\n";
  many.kept += "7 0 137.5 1\n";
  many.err += "MyModel: 5 more problems with input lines are not listed (only the first 20 "
              "are)\n";
  c.push_back(many);
  return c;
}

class InputDiagnostics : public ::testing::TestWithParam<DiagnosticCase> {};

TEST_P(InputDiagnostics, NamesTheLineAndKeepsTheResults) {
  const DiagnosticCase& c = GetParam();
  const ModelRun bad = runModel(c.input.text(), c.overrides);
  const ModelRun plain = runModel(c.kept, {});
  // Without this, two runs cut off at the step limit could agree and pass.
  EXPECT_TRUE(bad.ended) << "the input was not used up";
  EXPECT_EQ(bad.err, c.err);
  // The plain input must itself be read whole, or equal results could come from the same
  // misreading twice.
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(bad.out, plain.out);
  EXPECT_EQ(bad.csv, plain.csv);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(InputLines, InputDiagnostics, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// A run that stops before the end of its input still says how many problems were not
// listed, once, as the model goes.
TEST(InputDiagnostics, UnlistedProblemsAreCountedWhenTheRunStopsEarly) {
  ModelDir dir;
  std::string input;
  for (int line = 1; line <= 23; ++line) input += "x 0 137.5 1\n";
  // Two good records follow the bad lines, so that one is still unread when the run stops.
  dir.writeModel(input + "7 0 137.5 1\n8 0 137.5 1\n", {{"MinPrims", "0"}});
  CoutCapture out;
  ErrCapture err;
  {
    MyModel m(nullptr);
    // 23 bad lines take 46 steps, and the 47th starts record 7, leaving record 8 in the file.
    for (int i = 0; i < 47; ++i) m.step();  // two steps for each bad line, then one
    ASSERT_FALSE(m.inFile.eof());
  }
  const std::string text = err.text();
  const std::string count =
      "MyModel: 3 more problems with input lines are not listed (only the first 20 are)\n";
  // Stops the test here if the text is too short, as the unsigned subtraction below would wrap
  // around and substr would throw.
  ASSERT_GE(text.size(), count.size());
  EXPECT_EQ(text.substr(text.size() - count.size()), count);
  // find gives the first occurrence, so it can equal the closing position only if the message
  // appears nowhere earlier.
  EXPECT_EQ(text.find(count), text.size() - count.size()) << "said once";
}

}  // namespace
