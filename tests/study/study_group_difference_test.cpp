// Groups of plants compared: the permutation test's p against enumeration, the effects
// and their intervals, the refusals, and the summary rows of the groups.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "study/inference/group_difference.h"
#include "study/messages.h"
#include "study/measure/study_run.h"
#include "support/model_dir.h"
#include "support/program.h"

using study::inference::GroupedPlant;
using study::inference::GroupDifferenceOptions;

namespace {

GroupedPlant plant(const std::string& group, double share, double permuted = 1, int organs = 30) {
  static int n = 0;
  return {"p" + std::to_string(++n), group, share, permuted, organs};
}

struct DifferenceCase {
  const char* name;
  std::vector<GroupedPlant> plants;
  const char* effectName;
  double shareEffect;  // exact
  double rateEffect;   // exact
  double p;            // share_below's p, within 0.02 (9,999 permutations)
};

const DifferenceCase kCases[] = {
    // Of the 6 labellings of 2 + 2 plants, 2 have |difference of medians| >= 0.2.
    {"TwoPlantsEachPIsAThird",
     {plant("wt", 0.1), plant("wt", 0.2), plant("mut", 0.3), plant("mut", 0.4)}, "mut - wt", 0.2,
     0, 1.0 / 3},
    // Of the 20 labellings of 3 + 3 plants, 4 reach it: a group's median is its middle
    // plant, so {0.01, 0.02, 0.11} against {0.03, 0.12, 0.13} does too.
    {"ThreePlantsEachSeparatedPIsAFifth",
     {plant("wt", 0.01), plant("wt", 0.02), plant("wt", 0.03), plant("mut", 0.11, 6),
      plant("mut", 0.12, 9), plant("mut", 0.13, 3)},
     "mut - wt", 0.1, 18.0 / 90 - 3.0 / 90, 0.2},
    {"SameValuesPIsOne",
     {plant("a", 0.05), plant("a", 0.05), plant("b", 0.05), plant("b", 0.05)}, "b - a", 0, 0, 1},
    // Three groups: the range of their medians.
    {"ThreeGroupsTakeTheRange",
     {plant("a", 0.1), plant("a", 0.1), plant("b", 0.3), plant("b", 0.3), plant("c", 0.2),
      plant("c", 0.2)},
     "range", 0.2, 0, 6.0 / 90},
};

class GroupDifference : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(GroupDifference, TestsAndMeasures) {
  const DifferenceCase& c = GetParam();
  const auto d = study::inference::compareGroupsByPlant(c.plants, GroupDifferenceOptions{});
  ASSERT_EQ(d.measures.size(), 2u);
  const auto& share = d.measures[0];
  const auto& rate = d.measures[1];
  EXPECT_EQ(share.measure, "share_below");
  EXPECT_EQ(share.effectName, c.effectName);
  EXPECT_NEAR(share.effect, c.shareEffect, 1e-15);
  EXPECT_NEAR(rate.effect, c.rateEffect, 1e-15);
  EXPECT_NEAR(share.p, c.p, 0.02);
  // The bootstrap interval holds the observed effect of a group of identical draws'
  // values, and never lies outside what resampled plants can give.
  EXPECT_LE(share.effectLow, share.effect + 1e-15);
  EXPECT_GE(share.effectHigh, share.effect - 1e-15);
  for (std::size_t g = 0; g < share.groups.size(); ++g) {
    EXPECT_LE(share.low[g], share.value[g] + 1e-15);
    EXPECT_GE(share.high[g], share.value[g] - 1e-15);
  }
}

INSTANTIATE_TEST_SUITE_P(StudyGroups, GroupDifference, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StudyGroups, TooFewPlantsOrGroupsAreRefused) {
  EXPECT_THROW(study::inference::compareGroupsByPlant(
                   {plant("wt", 0.1), plant("wt", 0.2), plant("wt", 0.3)}, {}),
               study::StudyError);
  EXPECT_THROW(study::inference::compareGroupsByPlant(
                   {plant("wt", 0.1), plant("wt", 0.2), plant("mut", 0.3)}, {}),
               study::StudyError);
}

// A group's summary row is the pooled summary of its records, and records in no group
// are in no row.
TEST(StudyGroups, SummaryRowsPoolTheirRecords) {
  study::StudyData data;
  std::vector<std::vector<study::OrganMeasures>> measures;
  const char* groups[] = {"wt", "", "mut", "wt"};
  for (int r = 0; r < 4; ++r) {
    study::StudyRecord rec;
    rec.id = r + 1;
    rec.plant = "P" + std::to_string(r);
    rec.group = groups[r];
    data.records.push_back(rec);
    std::vector<study::OrganMeasures> m(3);
    for (int k = 0; k < 3; ++k) {
      m[k].informative = 1;
      m[k].shareBelow = 0.1 * (r + 1) + 0.01 * k;
      m[k].deviationDeg = r + k;
      m[k].ratio = 1 + 0.1 * k;
    }
    measures.push_back(m);
  }
  const auto rows = study::summarizeGroups(data, measures);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].record, "group");
  EXPECT_EQ(rows[0].plant, "wt");
  EXPECT_EQ(rows[1].plant, "mut");
  const auto wt = study::summarizePooled({measures[0], measures[3]}, {0, 3}, "group", "wt");
  EXPECT_EQ(rows[0].medianShareBelow, wt.medianShareBelow);
  EXPECT_EQ(rows[0].analyses, 6u);
  EXPECT_EQ(rows[1].analyses, 3u);
  EXPECT_EQ(rows[1].medianShareBelow, measures[2][1].shareBelow);
}

}  // namespace

namespace {

using testing_support::ModelDir;
using testing_support::runProgram;

std::string qorstudy() { return testing_support::binaryDir() + "/qorstudy"; }

// Two groups of four stems each through the program: the summary's group rows between
// the records and "all", the comparison's table, and the refusals.
TEST(StudyGroups, MeasureComparesTheGroupsOfAnImport) {
  ModelDir dir;
  std::string wt, mut;
  for (int p = 0; p < 4; ++p) {
    for (int k = 0; k < 12; ++k) wt += (k ? " " : "") + std::to_string(137 + (k * 7 + p) % 3);
    for (int k = 0; k < 12; ++k)
      mut += (k ? " " : "") + std::string(k == 5 ? "275" : k == 6 ? "222.5" : std::to_string(138 + p % 2));
    wt += "\n";
    mut += "\n";
  }
  dir.write("wt.txt", wt);
  dir.write("mut.txt", mut);
  ASSERT_EQ(runProgram({{qorstudy(), "import", "wt.txt", "mut.txt", "-o", "d", "--group",
                         "wild type=wt.txt:*", "--group", "mutant=mut.txt:*"}, "", {}}).status, 0);
  const auto r = runProgram({{qorstudy(), "measure", "d", "-o", "m.csv", "--summary", "s.csv",
                              "--compare-groups", "g.csv", "--permutations", "999",
                              "--bootstrap", "100"}, "", {}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string summary = dir.read("s.csv");
  const std::size_t last = summary.find("\n8,mut.txt:4,");
  const std::size_t groupRow = summary.find("\ngroup,wild type,32,");
  const std::size_t mutantRow = summary.find("\ngroup,mutant,32,");
  const std::size_t all = summary.find("\nall,all,64,");
  ASSERT_NE(last, std::string::npos) << summary;
  EXPECT_LT(last, groupRow);
  EXPECT_LT(groupRow, mutantRow);
  EXPECT_LT(mutantRow, all);
  EXPECT_NE(all, std::string::npos) << summary;
  const std::string groups = dir.read("g.csv");
  EXPECT_EQ(groups.substr(0, groups.find('\n')),
            "measure,group,plants,value,ci_low,ci_high,p_permutation");
  EXPECT_NE(groups.find("\nshare_below,mutant - wild type,8,"), std::string::npos) << groups;
  EXPECT_NE(groups.find("\npermutation_rate,mutant - wild type,8,"), std::string::npos) << groups;
  // Every mutant stem holds a swapped pair; no wild-type one does.
  const std::string rateRow = "\npermutation_rate,mutant - wild type,8,";
  const std::size_t rate = groups.find(rateRow);
  ASSERT_NE(rate, std::string::npos);
  EXPECT_GT(std::atof(groups.c_str() + rate + rateRow.size()), 0.05) << groups;
  EXPECT_NE(r.err.find("999 permutations of the plants between the groups"), std::string::npos);

  const auto noGroups = runProgram({{qorstudy(), "import", "wt.txt", "-o", "e"}, "", {}});
  ASSERT_EQ(noGroups.status, 0);
  const auto refused = runProgram({{qorstudy(), "measure", "e", "-o", "m2.csv", "--compare-groups",
                                    "g2.csv"}, "", {}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("e/records.csv: no record has a group"), std::string::npos) << refused.err;
  const auto alone = runProgram({{qorstudy(), "measure", "d", "--permutations", "99"}, "", {}});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--permutations is the group test's"), std::string::npos) << alone.err;
}

}  // namespace
