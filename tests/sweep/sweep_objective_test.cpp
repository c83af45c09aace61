// The objective under bootstrap weights: the weighted median is the median of the
// multiset the weights make (so with every weight 1 it is the summary's own median),
// and the resamples depend on the seed and their index alone.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "study/measure/record_summary.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_objective.h"
#include "sweep/sweep_shard.h"

namespace {

struct MedianCase {
  const char* name;
  std::vector<double> values;
  std::vector<int> records;  // the record of each value
  std::vector<int> weights;  // per record
  double expected;
};

const double kNaN = std::nan("");

const MedianCase kMedians[] = {
    {"OddCount", {3, 1, 2}, {0, 1, 2}, {1, 1, 1}, 2},
    {"EvenCountMeanOfTheMiddleTwo", {4, 1, 3, 2}, {0, 1, 2, 3}, {1, 1, 1, 1}, 2.5},
    {"RecordDrawnTwiceCountsTwice", {1, 2, 10}, {0, 1, 2}, {0, 1, 2}, 10},
    {"RecordNotDrawnLeftOut", {1, 2, 10}, {0, 1, 2}, {1, 1, 0}, 1.5},
    {"ManyValuesOfOneRecord", {5, 6, 7, 1}, {0, 0, 0, 1}, {1, 3}, 3},
    {"NaNLeftOut", {kNaN, 4, 2}, {0, 1, 2}, {5, 1, 1}, 3},
    {"NothingDrawnIsNaN", {1, 2}, {0, 1}, {0, 0}, kNaN},
    {"OnlyNaNIsNaN", {kNaN}, {0}, {3}, kNaN},
};

class WeightedMedian : public ::testing::TestWithParam<MedianCase> {};

TEST_P(WeightedMedian, IsTheMedianOfTheDrawnMultiset) {
  const MedianCase& c = GetParam();
  sweep::WeightedValues v;
  for (std::size_t i = 0; i < c.values.size(); ++i) v.add(c.values[i], c.records[i]);
  v.finish();
  const double got = v.median(c.weights);
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(got)) << got;
  else
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bootstrap, WeightedMedian, ::testing::ValuesIn(kMedians),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bootstrap, UnitWeightsGiveTheSummarysMedianBitForBit) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> share(0, 1);
  for (int n : {1, 2, 7, 60, 61}) {
    std::vector<double> all;
    sweep::WeightedValues v;
    for (int i = 0; i < n; ++i) {
      const double x = i % 9 == 4 ? kNaN : share(random);
      all.push_back(x);
      v.add(x, i % 5);
    }
    v.finish();
    EXPECT_EQ(v.median(std::vector<int>(5, 1)), study::median(all)) << n << " values";
  }
}

// Random weights (0 included) against the plain median of the multiset written out,
// with records that have no value and values beyond the weights' records' reach.
TEST(Bootstrap, WeightedMedianIsThePlainMedianOfTheMultisetBitForBit) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> weight(0, 3), level(0, 5);
  for (int trial = 0; trial < 300; ++trial) {
    const int records = 1 + trial % 7;
    sweep::WeightedValues v;
    std::vector<std::pair<double, int>> values;
    for (int i = 0; i < trial % 40; ++i) {
      const double x = i % 11 == 6 ? kNaN : level(random) / 4.0;
      const int record = static_cast<int>(random() % records);
      if (record == records - 1 && records > 2) continue;  // a record without values
      v.add(x, record);
      values.emplace_back(x, record);
    }
    v.finish();
    std::vector<int> weights(records);
    for (int& w : weights) w = weight(random);
    std::vector<double> multiset;
    for (const auto& [x, record] : values)
      for (int k = 0; k < weights[record]; ++k) multiset.push_back(x);
    const double want = study::median(multiset), got = v.median(weights);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(got)) << "trial " << trial << ": " << got;
    else
      EXPECT_EQ(got, want) << "trial " << trial;
  }
}

// The median under weights finds its ranks from prefix counts taken every few sorted
// values; each row draws many sets of values and weights of one shape and compares
// with the plain median of the multiset written out, bit for bit: few levels give long
// runs of ties across blocks, zero weights leave whole blocks out, one unit or many
// units change the stride, and counts even and odd put the middle two in one block or
// in two.
struct PrefixCase {
  const char* name;
  int values;     // values added (a few NaN among them)
  int units;      // units they come from
  int levels;     // distinct values: value = level / levels
  int maxWeight;  // weights drawn from 0 .. this
};

const PrefixCase kPrefixCases[] = {
    {"OneUnitManyValues", 200, 1, 1000, 3},
    {"TiesAcrossBlocks", 300, 5, 3, 2},
    {"AllValuesEqual", 97, 9, 1, 2},
    {"ZeroWeightsLeaveBlocksOut", 400, 24, 50, 1},
    {"UnitsMoreThanValues", 10, 40, 7, 4},
    {"ManyUnitsLongStride", 2060, 24, 100000, 3},
    {"EvenAndOddCounts", 64, 8, 16, 2},
    {"HeavyWeights", 150, 6, 20, 1000},
};

class PrefixCountMedian : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixCountMedian, IsThePlainMedianOfTheMultiset) {
  const PrefixCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.values * 31 + c.units));
  std::uniform_int_distribution<int> level(0, c.levels - 1), unit(0, c.units - 1),
      weight(0, c.maxWeight);
  for (int trial = 0; trial < 40; ++trial) {
    sweep::WeightedValues v;
    std::vector<std::pair<double, int>> values;
    const int count = c.values - trial % 2;  // odd and even multisets
    for (int i = 0; i < count; ++i) {
      const double x = i % 37 == 5 ? kNaN : static_cast<double>(level(random)) / c.levels;
      const int u = unit(random);
      v.add(x, u);
      values.emplace_back(x, u);
    }
    v.finish();
    std::vector<int> weights(static_cast<std::size_t>(c.units));
    for (int& w : weights) w = trial == 0 ? 1 : weight(random);
    std::vector<double> multiset;
    for (const auto& [x, u] : values)
      for (int k = 0; k < weights[static_cast<std::size_t>(u)]; ++k) multiset.push_back(x);
    const double want = study::median(multiset), got = v.median(weights);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(got)) << "trial " << trial << ": " << got;
    else
      EXPECT_EQ(got, want) << "trial " << trial << " of " << multiset.size() << " values";
  }
}

INSTANTIATE_TEST_SUITE_P(Bootstrap, PrefixCountMedian, ::testing::ValuesIn(kPrefixCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bootstrap, ResamplesDrawEveryRecordCountFromTheSeedAlone) {
  const std::vector<int> records = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<int> a = sweep::bootstrapWeights(7, 3, records);
  int drawn = 0;
  for (const int w : a) drawn += w;
  EXPECT_EQ(drawn, 12);
  EXPECT_EQ(sweep::bootstrapWeights(7, 3, records), a);
  EXPECT_NE(sweep::bootstrapWeights(7, 4, records), a);
  EXPECT_NE(sweep::bootstrapWeights(8, 3, records), a);
}

// The plant is the unit: the records of one plant are drawn together, as often as their
// plant, and as many plants are drawn as there are (not records).
TEST(Bootstrap, ResamplesDrawPlantsWhole) {
  // Six records of four plants: plant 1 is split in three records, plant 3 in two.
  const std::vector<int> plantOf = {0, 1, 1, 2, 1, 3};
  int sawPlantTwice = 0;
  for (int b = 0; b < 200; ++b) {
    const std::vector<int> w = sweep::bootstrapWeights(11, b, plantOf);
    ASSERT_EQ(w.size(), plantOf.size());
    EXPECT_EQ(w[1], w[2]) << "resample " << b;
    EXPECT_EQ(w[1], w[4]) << "resample " << b;
    EXPECT_EQ(w[0] + w[1] + w[3] + w[5], 4) << "resample " << b << ": four plants drawn";
    sawPlantTwice += w[1] >= 2;
  }
  EXPECT_GT(sawPlantTwice, 0);
}

TEST(Bootstrap, SetsMostlyUninformativeAreLeftOut) {
  EXPECT_FALSE(sweep::leftOutAsUninformative(10, 5));  // half: kept
  EXPECT_TRUE(sweep::leftOutAsUninformative(10, 4));
  EXPECT_TRUE(sweep::leftOutAsUninformative(0, 0) == false);
  study::RecordSummary pooled;
  pooled.analyses = 9;
  pooled.informative = 4;
  pooled.medianShareBelow = 0;
  EXPECT_TRUE(std::isnan(sweep::setObjective(sweep::Objective::MedianShareBelow, pooled)));
  pooled.informative = 5;
  EXPECT_EQ(sweep::setObjective(sweep::Objective::MedianShareBelow, pooled), 0);
}

// Each row of the objectives' table agrees with itself: its summary value is the median
// of its analyses' values (the shards take one, the bootstrap the other), and its name
// is the column of sets.csv that the merge reads it from.
class ObjectiveRow : public ::testing::TestWithParam<sweep::ObjectiveKind> {};

TEST_P(ObjectiveRow, SummaryIsTheMedianOfItsAnalysesAndItsNameAColumn) {
  const sweep::ObjectiveKind& kind = GetParam();
  std::mt19937 random(5);
  std::uniform_real_distribution<double> value(-3, 3);
  std::vector<study::OrganMeasures> analyses(23);
  std::vector<double> values;
  for (std::size_t i = 0; i < analyses.size(); ++i) {
    study::OrganMeasures& m = analyses[i];
    m.shareBelow = value(random);
    m.deviationDeg = 60 * value(random);
    m.ratio = value(random);
    // Every fifth is uninformative: the summary leaves it out, and so must the row.
    m.informative = i % 5 != 0;
    values.push_back(kind.ofAnalysis(m));
    if (!m.informative) {
      EXPECT_TRUE(std::isnan(values.back())) << "an uninformative analysis";
    }
  }
  EXPECT_EQ(kind.ofSummary(study::summarize(analyses, "1", "p")), study::median(values));
  EXPECT_EQ(sweep::objectiveName(kind.objective), kind.name);
  EXPECT_EQ(sweep::parseObjective(kind.name), kind.objective);
  const sweep::SweepGrid grid = sweep::parseSweepGrid("[Sweep]\nalpha: 1 2\n", "g", 10);
  const std::string header = "," + sweep::setsHeader(grid) + ",";
  EXPECT_NE(header.find(std::string(",") + kind.name + ","), std::string::npos) << header;
}

INSTANTIATE_TEST_SUITE_P(Objectives, ObjectiveRow, ::testing::ValuesIn(sweep::kObjectives),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
