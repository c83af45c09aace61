// The measures of `qorstudy measure` against an independent calculation
// (data/study/make_measures.py), and min_inhib, max_inhib and actual_inhib against the
// plug-in's own doubles for the same directories.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "study/import/delimited_text.h"
#include "model/model.h"
#include "support/model_dir.h"
#include "study/measure/organ_measures.h"
#include "support/program.h"
#include "study/measure/study_run.h"

namespace fs = std::filesystem;

namespace {

// The trailing slash matters: tests append a case name directly to this.
const std::string kCases = std::string(QOR_TEST_DATA) + "/study/measures/";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The header, where there is one, is row 0. getline drops the line end, so a final newline adds no
// extra row.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    EXPECT_TRUE(study::splitFields(line, ',', fields)) << line;
    rows.push_back(fields);
  }
  return rows;
}

// A field as a double; NaN for an empty one.
double number(const std::string& field) {
  // from_chars reports an error on empty input, so the empty field is taken out first.
  if (field.empty()) return std::nan("");
  double v = 0;
  const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
  // Both checks are needed: for "1.5x" from_chars succeeds and stops at the x, and only the
  // pointer shows that the field was not used up.
  EXPECT_TRUE(r.ec == std::errc() && r.ptr == field.data() + field.size()) << field;
  return v;
}

// Equality to the last bit, with no tolerance. Comparing bytes also tells 0.0 from -0.0, which ==
// would not; two NaNs count as equal whatever their payload.
bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The measures of `dir` as the program writes them.
std::string measuresCsv(const std::string& dir, int jobs) {
  const study::StudyData data = study::loadStudy(dir, {}, {});
  return study::measuresCsvText(data, study::measureStudy(data, jobs));
}

// A case with expected_error.txt is refused: loading it throws a message ending so.
const char* const kCaseNames[] = {"ring_of_one_point",    "ring_of_two_points",
                                  "ring_of_three_points", "flat_ring",
                                  "flat_field",           "no_ring_point",
                                  "ties_on_the_ring",     "organs_on_ring_points",
                                  "negative_divergences", "records_too_short",
                                  "named_spirals",        "negative_alpha",
                                  "negative_distance",    "alpha_not_a_number"};
// The cases the measures take, for the comparison with the plug-in.
const char* const kMeasuredCases[] = {
    "ring_of_one_point", "ring_of_two_points", "ring_of_three_points", "flat_ring",
    "flat_field",        "no_ring_point",      "ties_on_the_ring",     "organs_on_ring_points",
    "negative_divergences", "records_too_short", "named_spirals"};

class MeasureCase : public ::testing::TestWithParam<const char*> {};

// The case's directory decides which half runs: with expected_error.txt only the refusal is
// checked, otherwise every field is compared with expected.csv.
TEST_P(MeasureCase, EqualsTheIndependentCalculation) {
  const std::string dir = kCases + GetParam();
  if (fs::exists(dir + "/expected_error.txt")) {
    std::string want = slurp(dir + "/expected_error.txt");
    // The message is compared up to its very end, so the line end that closes the file has to go.
    want.pop_back();
    try {
      study::loadStudy(dir, {}, {});
      ADD_FAILURE() << "taken, where '" << want << "' is expected";
    } catch (const study::StudyError& e) {
      const std::string got = e.what();
      // The size check comes first because the sizes are unsigned: with a message shorter than
      // `want` the subtraction would wrap and compare would throw.
      EXPECT_TRUE(got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0)
          << got;
    }
    return;
  }
  const auto expected = csvRows(slurp(dir + "/expected.csv"));
  // Three jobs here and one in the plug-in comparison, so row order and values must not depend on
  // the number of jobs.
  const auto actual = csvRows(measuresCsv(dir, 3));
  // These are assertions that stop the test, since the loops below index `actual` by the rows and
  // columns of `expected`.
  ASSERT_EQ(actual.size(), expected.size()) << "analyses";
  ASSERT_EQ(actual[0], expected[0]) << "header";
  for (std::size_t row = 1; row < expected.size(); ++row) {
    ASSERT_EQ(actual[row].size(), expected[row].size()) << "row " << row;
    for (std::size_t f = 0; f < expected[row].size(); ++f) {
      // These two columns hold text, which number() would report as a failure.
      if (expected[0][f] == "plant" || expected[0][f] == "divergence_units") {
        EXPECT_EQ(actual[row][f], expected[row][f]) << expected[0][f] << ", row " << row;
        continue;
      }
      EXPECT_TRUE(sameDouble(number(actual[row][f]), number(expected[row][f])))
          << expected[0][f] << " of row " << row << ": " << actual[row][f] << " where "
          << expected[row][f] << " is expected";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StudyMeasures, MeasureCase, ::testing::ValuesIn(kCaseNames),
                         [](const auto& info) { return std::string(info.param); });

// The plug-in run in this process with its streams at 17 digits: the doubles it
// computes, not the six digits it writes by default.
std::vector<std::vector<std::string>> pluginAt17Digits(const std::string& dir) {
  // view.v and the results are later opened by relative name, so this relies on the scratch
  // directory being the current one while the object lives.
  testing_support::ModelDir scratch;
  for (const char* name : {"view.v", "input.txt"})
    scratch.write(name, slurp(fs::path(dir) / name));
  scratch.write("pal.map", "1 255 255 255\n");
  testing_support::CoutCapture out;
  {
    MyModel m(nullptr);
    // 17 significant digits are enough for a double to survive being written and read back
    // unchanged. This has to precede the first step.
    m.outFile.precision(17);
    // End of input alone does not end the run: stepping goes on until curPrim is back at 0 as
    // well. The bound keeps a model that never gets there from hanging the test.
    for (int i = 0; i < 1000000 && !(m.curPrim == 0 && m.inFile.eof()); ++i) m.step();
  }
  const std::string view = slurp("view.v");
  const auto at = view.find("OutFile: ");
  // The name starts after the 9 characters of "OutFile: " and runs to the line end. For "OutFile:
  // results.csv" at position 0 the newline is at 20, so 20 - 0 - 9 = 11 characters are taken.
  const std::string csv = view.substr(at + 9, view.find('\n', at) - at - 9);
  auto rows = csvRows(slurp(csv));
  // Without its header, row i is analysis i, matching the measures once theirs is erased too.
  rows.erase(rows.begin());
  return rows;
}

class PluginCase : public ::testing::TestWithParam<const char*> {};

TEST_P(PluginCase, MinMaxActualAreThePluginsDoubles) {
  const std::string dir = kCases + GetParam();
  const auto plugin = pluginAt17Digits(dir);
  auto measures = csvRows(measuresCsv(dir, 1));
  measures.erase(measures.begin());
  ASSERT_EQ(measures.size(), plugin.size());
  for (std::size_t i = 0; i < plugin.size(); ++i) {
    // Id, Prim, Prims, MinInhib, MaxInhib, ActualInhib against record, prim, acting,
    // min_inhib, max_inhib, actual_inhib.
    const int columns[] = {0, 2, 4, 5, 6, 7};
    // Six fields only: the plug-in's lines end in a comma, which leaves an empty seventh.
    for (int f = 0; f < 6; ++f)
      EXPECT_TRUE(sameDouble(number(plugin[i][f]), number(measures[i][columns[f]])))
          << "analysis " << i << ", field " << f << ": plug-in " << plugin[i][f]
          << ", measure " << measures[i][columns[f]];
  }
}

INSTANTIATE_TEST_SUITE_P(StudyMeasures, PluginCase, ::testing::ValuesIn(kMeasuredCases),
                         [](const auto& info) { return std::string(info.param); });

// The same through the programs: qorhost --batch's CSV (six digits) is what the
// measures' doubles give in the plug-in's format.
TEST(StudyPrograms, QorhostBatchAgreesWithQorstudyMeasure) {
  testing_support::ModelDir dir;
  const std::string bin = testing_support::binaryDir();
  // The three programs depend on each other through `dir`: import fills it, then qorhost and
  // qorstudy measure both work on what it holds. Each status is asserted before the next step.
  const auto imported = testing_support::runProgram(
      {{bin + "/qorstudy", "import", std::string(QOR_EXAMPLES_DIR) + "/measured/stems.csv", "-o",
        dir.path()}, "", {}});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const auto host = testing_support::runProgram(
      {{bin + "/qorhost", "--batch", "--quiet", "."}, dir.path(), {}});
  ASSERT_EQ(host.status, 0) << host.err;
  const auto measured = testing_support::runProgram(
      {{bin + "/qorstudy", "measure", "."}, dir.path(), {}});
  ASSERT_EQ(measured.status, 0) << measured.err;
  auto plugin = csvRows(dir.read("results.csv"));
  auto measures = csvRows(measured.out);
  ASSERT_EQ(measures.size(), plugin.size());
  // Keeps the comparison from passing on a nearly empty result.
  ASSERT_GT(measures.size(), 200u);
  for (std::size_t i = 1; i < plugin.size(); ++i) {
    // A default stream prints six significant digits, so a measure of 0.123456789 becomes
    // 0.123457. The first three fields are copied as text.
    std::ostringstream expect;
    const auto& m = measures[i];
    expect << m[0] << "," << m[2] << "," << m[4] << "," << number(m[5]) << "," << number(m[6])
           << "," << number(m[7]) << ",";
    // Fields 1, 2, 3, 0.1, 0.9, 0.5 and the empty one join to "1,2,3,0.1,0.9,0.5,,"; dropping the
    // last comma leaves the single one that `expect` ends in.
    std::string got;
    for (const std::string& f : plugin[i]) got += f + ",";
    got.pop_back();  // the split fields of "...,ActualInhib," end in an empty one
    EXPECT_EQ(got, expect.str()) << "analysis " << i;
  }
}

}  // namespace
