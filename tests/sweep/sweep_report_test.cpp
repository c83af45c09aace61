// What a sweep's report says of its best set: an edge of the grid for any swept key
// (and the share of resamples whose best lies there), the sets that tie with it or lie
// within one ring step, the sets left out as uninformative (never the best), the
// bootstrap's unit (plants, not records), and the nulls' answers at the best set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_dir.h"
#include "support/program.h"
#include "support/sweep_model.h"

namespace {

using testing_support::ProgramResult;
using testing_support::runQorstudy;

struct ReportCase {
  const char* name;
  int ringPoints;               // of the bundled example's view.v
  const char* input;            // input.txt; "" for the bundled example's records 1-8
  const char* names;            // records.csv; "" for none
  const char* grid;
  std::vector<std::string> args;  // after DIR GRID -o OUT
  std::vector<std::string> said;  // lines of standard output, each whole
  const char* best;             // best.csv's second line, from its start ("" to skip)
};

// Three records of three organs and ten of one: with MinPrims 0 the oldest organ of
// each record is analysed with nothing acting on it, so 19 analyses of which 6 are
// informative; with MinPrims 1 the same 6, of 6. The two sets have the same objective,
// so the lower id (MinPrims 0) would win a plain tie.
const char* const kMostlyUninformative =
    "1 0.4 137.2 1.3 139.9 2.1\n2 0.5 136.1 1.4 141.3 2.6\n3 0.3 140.4 1.2 134.8 2.2\n"
    "4 3\n5 3\n6 3\n7 3\n8 3\n9 3\n10 3\n11 3\n12 3\n13 3\n";

const char* const kStep = "(0.002777777777777778, 1/RingPoints: one ring point's share of the ring)";

std::string line(const std::string& start, const char* end = kStep) { return start + end; }

const ReportCase kReports[] = {
    {"BestOnTheGridsLowerEdges", 0, "", "", "[Sweep]\nalpha: 1 2 3\nbeta: 0.2 0.4 0.6\n",
     {"--bootstrap", "40"},
     {"best set 1 of 9 (median_share_below 0.013888888888888888): alpha 1 (95 % 1 to "
      "1.0249999999999986; 97.5 % of resamples on an edge), beta 0.2 (95 % 0.2 to "
      "0.20499999999999974; 97.5 % of resamples on an edge); intervals from 40 bootstrap "
      "resamples of 8 plants",
      "alpha 1 is the grid's lowest value: extend the grid below it",
      "beta 0.2 is the grid's lowest value: extend the grid below it",
      line("0 sets tie with its median_share_below and 4 more lie within one ring step ")},
     "1,median_share_below,0.013888888888888888,40,0,4,0.002777777777777778,0,1,1,"
     "1.0249999999999986,0.975,0.2,0.2,0.20499999999999974,0.975\n"},
    {"BestOnTheUpperEdgeAndOneSetWithinAStep", 0, "", "", "[Sweep]\nalpha: 1 2\n",
     {"--bootstrap", "0"},
     {"alpha 2 is the grid's highest value: extend the grid above it",
      line("0 sets tie with its median_share_below and 1 more lies within one ring step ")},
     "2,median_share_below,0.016666666666666666,0,0,1,0.002777777777777778,0,2,,,\n"},
    {"AlphaZeroIsAFlatFieldLeftOut", 0, "", "", "[Sweep]\nalpha: 0 1.5\n", {"--bootstrap", "20"},
     {"alpha 1.5 is the grid's highest value: extend the grid above it",
      "1 set left out as uninformative (more than half of their analyses uninformative), "
      "never the best"},
     "2,median_share_below,0.016666666666666666,20,0,0,0.002777777777777778,1,1.5,1.5,1.5,1\n"},
    {"MostlyUninformativeSetIsNeverBest", 0, kMostlyUninformative, "",
     "[Sweep]\nMinPrims: 0 1\n", {"--bootstrap", "20"},
     {"1 set left out as uninformative (more than half of their analyses uninformative), "
      "never the best"},
     "2,"},
    {"LowestAllowedValueIsNoEdgeToExtend", 0, "", "", "[Sweep]\nDistance: 0 0.12\n",
     {"--bootstrap", "0"},
     {"Distance 0 is the grid's lowest value, and no lower one is allowed",
      line("1 set ties with its median_share_below and 0 more lie within one ring step ")},
     "1,median_share_below,0.016666666666666666,0,1,0,"},
    {"PlantSplitInRecordsIsOneUnit", 0, "", "record,plant\n1,A\n2,A\n3,B\n4,C\n5,C\n6,D\n7,E\n8,F\n",
     "[Sweep]\nalpha: 1 2\n", {"--bootstrap", "20"},
     {"best set 2 of 2 (median_share_below 0.016666666666666666): alpha 2 (95 % 1 to 2; "
      "100.0 % of resamples on an edge); intervals from 20 bootstrap resamples of 6 plants "
      "(8 records)"},
     ""},
    {"RatioHasNoRingStep", 0, "", "", "[Sweep]\nalpha: 1 2\n",
     {"--bootstrap", "0", "--objective", "median_ratio"},
     {"0 sets tie with its median_ratio; median_ratio has no ring step (none: the ratio "
      "moves with the field's slope, not in ring points; only ties are counted)"},
     "1,median_ratio,1.0013569398076516,0,0,0,,0,"},
    {"NullsAnsweredAtTheBestSet", 0, "", "", "[Sweep]\nalpha: 1 2\n",
     {"--bootstrap", "0", "--null", "position", "--null", "golden"},
     {"at the best set: better than random placement (p = 2.4e-209); not better than a "
      "137.5° clock (p = 1)"},
     ""},
};

class SweepReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SweepReport, SaysWhatTheBestSetIs) {
  const ReportCase& c = GetParam();
  testing_support::ModelDir root;
  const std::string r = root.path(), model = r + "/model";
  testing_support::writeExampleModel(model, c.ringPoints, 1, 8);
  if (*c.input) root.write(model + "/input.txt", c.input);
  if (*c.names) root.write(model + "/records.csv", c.names);
  root.write(r + "/grid.txt", c.grid);
  std::vector<std::string> args = {"sweep", model, r + "/grid.txt", "-o", r + "/out", "--jobs", "2"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ProgramResult run = runQorstudy(args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  for (const std::string& said : c.said)
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end())
        << "not said: " << said << "\nstandard output:\n" << run.out;
  if (*c.best) {
    const std::string best = testing_support::fileText(r + "/out/best.csv");
    const std::string second = best.substr(best.find('\n') + 1);
    EXPECT_EQ(second.substr(0, std::string(c.best).size()), c.best) << best;
  }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepReport, ::testing::ValuesIn(kReports),
                         [](const auto& info) { return std::string(info.param.name); });

// A sweep's nulls are measure's: the row of a set in sets.csv holds, after the set and
// its swept values, exactly the pooled row that measure --null gives for that set's
// parameters, the shuffle's p-values with the same seed included; without nulls the
// same holds of the summary's columns. Records 1 and 2 are one plant (as a plant split
// at a missing angle is), so the pooled row's plant as the unit is the same in both.
struct SweepRowCase {
  const char* name;
  std::vector<std::string> options;
};

const SweepRowCase kSweepRows[] = {
    {"WithTheThreeNulls",
     {"--null", "position", "--null", "shuffle", "--null", "golden", "--shuffles", "30", "--seed",
      "4"}},
    {"WithoutNulls", {}},
};

void PrintTo(const SweepRowCase& c, std::ostream* os) { *os << c.name; }

class SweepNulls : public ::testing::TestWithParam<SweepRowCase> {};

TEST_P(SweepNulls, AreMeasuresPooledRowForEachSet) {
  const std::vector<std::string>& nulls = GetParam().options;
  testing_support::ModelDir root;
  const std::string r = root.path(), model = r + "/model";
  testing_support::writeExampleModel(model, 72, 1, 5);
  root.write(model + "/records.csv", "record,plant\n1,a\n2,a\n3,b\n4,c\n5,d\n");
  root.write(r + "/grid.txt", "[Sweep]\nalpha: 1.5 2.5\n");
  std::vector<std::string> sweep = {"sweep", model, r + "/grid.txt", "-o", r + "/out",
                                    "--bootstrap", "0", "--jobs", "3"};
  sweep.insert(sweep.end(), nulls.begin(), nulls.end());
  const ProgramResult swept = runQorstudy(sweep);
  ASSERT_EQ(swept.status, 0) << swept.err;
  const std::string sets = testing_support::fileText(r + "/out/sets.csv");
  for (const char* alpha : {"1.5", "2.5"}) {
    std::vector<std::string> measure = {"measure", model, "--set", std::string("alpha=") + alpha,
                                        "--summary", r + "/summary.csv", "--jobs", "2"};
    measure.insert(measure.end(), nulls.begin(), nulls.end());
    const ProgramResult measured = runQorstudy(measure);
    ASSERT_EQ(measured.status, 0) << measured.err;
    if (!nulls.empty()) {
      EXPECT_NE(measured.err.find("4 plants (5 records)"), std::string::npos) << measured.err;
    }
    std::string summary = testing_support::fileText(r + "/summary.csv");
    const std::size_t pooled = summary.find("\nall,all,");
    ASSERT_NE(pooled, std::string::npos) << summary;
    const std::string row = summary.substr(pooled + 9, summary.find('\n', pooled + 1) - pooled - 9);
    const std::string setRow = std::string(alpha == std::string("1.5") ? "1," : "2,") + alpha + "," + row + "\n";
    EXPECT_NE(sets.find("\n" + setRow), std::string::npos) << "alpha " << alpha << ": " << setRow
                                                           << "\nsets.csv:\n" << sets;
  }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepNulls, ::testing::ValuesIn(kSweepRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
