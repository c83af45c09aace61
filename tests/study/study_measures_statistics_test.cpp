// The tests and statistics of the summaries against values worked by hand: the sign
// test, the signed-rank test (exact with mid-ranks, and its normal approximation),
// Benjamini-Hochberg q-values, circular statistics and the V-test, and the position and
// clock nulls on records whose answer is known.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "study/measure/circular_statistics.h"
#include "study/nulls/clock_null.h"
#include "core/record.h"
#include "study/nulls/multiple_testing.h"
#include "study/nulls/position_null.h"
#include "study/nulls/signed_rank_test.h"
#include "study/measure/study_run.h"

namespace {

const std::string kCases = std::string(QOR_TEST_DATA) + "/study/measures/";

struct PCase {
  const char* name;
  std::vector<double> values;
  double p;
};

// W+ over every sign pattern of the ranks, by hand.
const PCase kSignedRank[] = {
    {"AllPositiveThree", {1, 2, 3}, 1.0 / 8},
    // W+ = 5 of {1, 2, 3}: the subsets {2, 3} and {1, 2, 3}.
    {"OneNegative", {-1, 2, 3}, 2.0 / 8},
    {"AllNegative", {-1, -2, -3}, 1.0},
    // Three tied at rank 2: P(two or more positive) = 4/8.
    {"TiesShareTheirMidRank", {1, 1, -1}, 4.0 / 8},
    {"ZerosAreDropped", {0, 0, 2, 5}, 1.0 / 4},
    {"NaNsAreDropped", {NAN, 4}, 1.0 / 2},
    {"NothingLeft", {0, NAN}, NAN},
};

class SignedRank : public ::testing::TestWithParam<PCase> {};

TEST_P(SignedRank, IsTheExactConditionalTail) {
  const PCase& c = GetParam();
  const double p = study::signedRankP(c.values);
  if (std::isnan(c.p))
    EXPECT_TRUE(std::isnan(p));
  else
    EXPECT_NEAR(p, c.p, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(StudyStatistics, SignedRank, ::testing::ValuesIn(kSignedRank),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the exact range the normal approximation: n = 250 alternating signs of 1..250
// put W+ near its mean; all positive far in the tail.
TEST(StudyStatistics, SignedRankBeyondTheExactRangeIsNormal) {
  std::vector<double> alternating, positive;
  for (int i = 1; i <= 250; ++i) {
    alternating.push_back(i % 2 ? i : -i);
    positive.push_back(i);
  }
  // W+ = 1 + 3 + ... + 249 = 15625, mean 15687.5, sd sqrt(250 * 251 * 501 / 24).
  const double sd = std::sqrt(250.0 * 251 * 501 / 24);
  const double z = (15625 - 0.5 - 15687.5) / sd;
  EXPECT_NEAR(study::signedRankP(alternating), 0.5 * std::erfc(z / std::sqrt(2.0)), 1e-12);
  EXPECT_LT(study::signedRankP(positive), 1e-30);
  // The exact tail and the approximation agree near the boundary.
  std::vector<double> mixed(positive.begin(), positive.begin() + study::kExactSignedRank);
  for (std::size_t i = 0; i < mixed.size(); i += 3) mixed[i] = -mixed[i];
  const double exact = study::signedRankP(mixed);
  mixed.push_back(0.5);  // one more, the smallest: the approximation now
  mixed.push_back(-0.25);
  EXPECT_NEAR(study::signedRankP(mixed), exact, 0.01);
}

struct SignCase {
  const char* name;
  std::size_t below, above;
  double p;
};

const SignCase kSign[] = {
    {"AllBelow", 3, 0, 1.0 / 8},
    {"NoneBelow", 0, 5, 1.0},
    // P(X >= 10) for X binomial(20, 1/2): (2^20 + C(20, 10)) / 2^21.
    {"Half", 10, 10, (1048576.0 + 184756.0) / 2097152.0},
    {"Nothing", 0, 0, NAN},
};

class SignTest : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignTest, IsTheBinomialUpperTail) {
  const SignCase& c = GetParam();
  const double p = study::signTestP(c.below, c.above);
  if (std::isnan(c.p))
    EXPECT_TRUE(std::isnan(p));
  else
    EXPECT_NEAR(p, c.p, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(StudyStatistics, SignTest, ::testing::ValuesIn(kSign),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StudyStatistics, BenjaminiHochbergQValues) {
  // m = 4 defined: m p / rank = 0.04, 0.06, 0.0533, 0.5; then the running minimum from
  // the largest.
  const std::vector<double> q = study::benjaminiHochberg({0.01, 0.04, 0.03, NAN, 0.5});
  ASSERT_EQ(q.size(), 5u);
  EXPECT_DOUBLE_EQ(q[0], 0.04);
  EXPECT_DOUBLE_EQ(q[1], 4 * 0.04 / 3);
  EXPECT_DOUBLE_EQ(q[2], 4 * 0.04 / 3);
  EXPECT_TRUE(std::isnan(q[3]));
  EXPECT_DOUBLE_EQ(q[4], 0.5);
  // Never above 1, and empty stays empty.
  EXPECT_DOUBLE_EQ(study::benjaminiHochberg({0.9, 0.95})[0], 0.95);
  EXPECT_TRUE(study::benjaminiHochberg({}).empty());
}

TEST(StudyStatistics, CircularMeanResultantAndVTest) {
  const study::CircularSummary same = study::circularSummary({10, 10, 10, 10});
  EXPECT_EQ(same.n, 4);
  EXPECT_NEAR(same.meanDeg, 10, 1e-12);
  EXPECT_NEAR(same.resultantLength, 1, 1e-12);
  // u = n R cos(10 deg) sqrt(2 / n).
  const double u = 4 * std::cos(10 * M_PI / 180) * std::sqrt(0.5);
  EXPECT_NEAR(same.pVTest, 0.5 * std::erfc(u / std::sqrt(2.0)), 1e-12);
  // Round the circle across the wrap: 170 and -170 average to 180, not 0.
  const study::CircularSummary wrap = study::circularSummary({170, -170, NAN});
  EXPECT_EQ(wrap.n, 2);
  EXPECT_NEAR(std::fabs(wrap.meanDeg), 180, 1e-9);
  EXPECT_GT(wrap.pVTest, 0.9);
  // Opposed angles: no mean direction.
  const study::CircularSummary opposed = study::circularSummary({90, -90});
  EXPECT_NEAR(opposed.resultantLength, 0, 1e-12);
  const study::CircularSummary none = study::circularSummary({});
  EXPECT_TRUE(std::isnan(none.meanDeg) && std::isnan(none.pVTest));
  // The pooled row: one unit vector per plant, whatever its organ count.
  study::CircularSummary many = study::circularSummary(std::vector<double>(50, 0));
  study::CircularSummary few = study::circularSummary({90});
  const study::CircularSummary pooled = study::pooledCircularSummary({many, few, none});
  EXPECT_EQ(pooled.n, 2);
  EXPECT_NEAR(pooled.meanDeg, 45, 1e-9);
  EXPECT_NEAR(pooled.resultantLength, std::sqrt(0.5), 1e-12);
}

// One record read from a line.
study::StudyData studyOf(const std::string& dir, const std::string& line,
                         const study::Overrides& overrides) {
  study::StudyData data = study::loadStudy(kCases + dir, overrides, {});
  data.records.resize(1);
  data.records[0].text = line;
  core::RecordLine read;
  core::readRecordLine(line, read);
  data.records[0].prims = read.prims;
  return data;
}

// A record on an exact 137.5 degree clock: the clock predicts every organ (to the
// model's 6.283-radian turn), the field does not beat it.
TEST(StudyStatistics, AnExactClockIsNotBeatenByTheField) {
  std::string line = "6 0";
  for (int i = 1; i < 30; ++i) line += " -137.5 " + std::to_string(i);
  const study::StudyData data = studyOf("named_spirals", line, {});
  const auto measures = study::measureStudy(data, 1);
  auto summaries = study::summarizeStudy(data, measures);
  study::applyClockNull(data, measures, summaries);
  EXPECT_LT(summaries[0].medianAbsErrorClockDeg, 0.1);
  EXPECT_GT(summaries[0].pGolden, 0.5);
  EXPECT_GT(summaries.back().pGolden, 0.4);
}

// Uninformative analyses count neither below nor above 0.5.
TEST(StudyStatistics, PositionNullCountsOnlyInformativeAnalyses) {
  const study::StudyData data = study::loadStudy(kCases + "named_spirals", {{"MinPrims", "0"}}, {});
  const auto measures = study::measureStudy(data, 1);
  auto summaries = study::summarizeStudy(data, measures);
  study::applyPositionNull(measures, summaries);
  std::size_t informative = 0, below = 0;
  for (const auto& record : measures)
    for (const study::OrganMeasures& m : record) {
      informative += m.informative;
      below += m.informative && m.shareBelow < 0.5;
    }
  EXPECT_LT(informative, summaries.back().analyses);
  EXPECT_EQ(summaries.back().belowHalf, below);
  EXPECT_LE(summaries.back().belowHalf + summaries.back().aboveHalf, informative);
  EXPECT_DOUBLE_EQ(summaries.back().pPosition,
                   study::signTestP(summaries.back().belowHalf, summaries.back().aboveHalf));
}

// The pooled circular statistics take a plant split into records as one plant: its
// direction is the mean of all its records' deviations, one unit vector, whatever the
// records it was split into.
TEST(StudyStatistics, PooledCircularStatisticsTakeASplitPlantAsOne) {
  const auto analyses = [](std::vector<double> deviations) {
    std::vector<study::OrganMeasures> out(deviations.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      out[k].informative = 1;
      out[k].deviationDeg = deviations[k];
    }
    return out;
  };
  // Plant 7 split in two records (0 and 90 degrees, 0 and 0), plant 3 one record.
  const std::vector<std::vector<study::OrganMeasures>> records = {
      analyses({0, 90}), analyses({0, 0}), analyses({-60})};
  const study::RecordSummary split = study::summarizePooled(records, {7, 7, 3}, "all", "all");
  const study::CircularSummary expected = study::pooledCircularSummary(
      {study::circularSummary({0, 90, 0, 0}), study::circularSummary({-60})});
  EXPECT_EQ(split.plants, 2u);
  EXPECT_EQ(split.circularMeanDeg, expected.meanDeg);
  EXPECT_EQ(split.resultantLength, expected.resultantLength);
  EXPECT_EQ(split.pVTest, expected.pVTest);
  const study::RecordSummary apart = study::summarizePooled(records, {0, 1, 2}, "all", "all");
  EXPECT_EQ(apart.plants, 3u);
  EXPECT_GT(std::fabs(apart.circularMeanDeg - split.circularMeanDeg), 1);
}

}  // namespace
