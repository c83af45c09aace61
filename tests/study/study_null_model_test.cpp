// The null model: shuffled records, their reproducibility from the seed whatever the
// number of threads, and p_shuffle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "study/measure/record_measures.h"
#include "study/nulls/null_model.h"
#include "study/nulls/shuffle_random.h"
#include "study/measure/study_run.h"

namespace {

const std::string kCases = std::string(QOR_TEST_DATA) + "/study/measures/";

study::StudyRecord recordOf(const std::string& line) {
  study::StudyRecord r;
  r.text = line;
  return r;
}

TEST(StudyNullModel, ShuffledLinesPermuteTheDivergencesAndKeepTheAges) {
  EXPECT_EQ(study::shuffledLine(recordOf("7 0 10 1 20 2.5 30 3"), {2, 0, 1}),
            "7 0 30 1 10 2.5 20 3");
  // A divergence with blanks after it and no age stays a primordium of age 0.
  EXPECT_EQ(study::shuffledLine(recordOf("7\t0  10 1 20 \r"), {1, 0}), "7 0 20 1 10 ");
  // A last divergence without an age, which makes no primordium, stays last.
  EXPECT_EQ(study::shuffledLine(recordOf("7 0 10 1 20 2 99"), {1, 0}), "7 0 20 1 10 2 99");
}

TEST(StudyNullModel, PermutationsAreUniformAndReproducible) {
  std::map<std::vector<int>, int> seen;
  for (int s = 0; s < 6000; ++s) {
    study::ShuffleRandom a(42, 3, s), b(42, 3, s);
    const auto p = study::randomPermutation(3, a);
    EXPECT_EQ(p, study::randomPermutation(3, b));
    ++seen[p];
  }
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [p, count] : seen) EXPECT_NEAR(count, 1000, 120);
}

struct PCase {
  const char* name;
  double real;
  std::vector<double> medians;
  double p;
};

const PCase kPCases[] = {
    {"NoShuffleAsLow", 0.1, {0.2, 0.3, 0.4}, 0.25},
    {"TiesCount", 0.2, {0.1, 0.3, 0.2}, 0.75},
    {"EveryShuffleAsLow", 0.5, {0.1, 0.5, 0.2}, 1.0},
    {"UndefinedShufflesDoNotCount", 0.5, {NAN, 0.5, 0.7}, 0.5},
    {"UndefinedRealHasNoP", NAN, {0.1, 0.2}, NAN},
};

class PShuffle : public ::testing::TestWithParam<PCase> {};

TEST_P(PShuffle, IsOnePlusAsLowOverShufflesPlusOne) {
  const PCase& c = GetParam();
  const double p = study::pShuffle(c.real, c.medians);
  if (std::isnan(c.p))
    EXPECT_TRUE(std::isnan(p));
  else
    EXPECT_DOUBLE_EQ(p, c.p);
}

INSTANTIATE_TEST_SUITE_P(StudyNullModel, PShuffle, ::testing::ValuesIn(kPCases),
                         [](const auto& info) { return std::string(info.param.name); });

bool sameMedians(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

TEST(StudyNullModel, TheSeedAloneFixesTheResultWhateverTheThreads) {
  const study::StudyData data = study::loadStudy(kCases + "named_spirals", {}, {});
  const study::NullModel one = study::runNullModel(data, 40, 9, 1, {});
  const study::NullModel five = study::runNullModel(data, 40, 9, 5, {});
  const study::NullModel other = study::runNullModel(data, 40, 10, 5, {});
  ASSERT_EQ(one.recordMedians.size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_TRUE(sameMedians(one.recordMedians[r], five.recordMedians[r]));
    EXPECT_FALSE(sameMedians(one.recordMedians[r], other.recordMedians[r]));
  }
  EXPECT_TRUE(sameMedians(one.pooledMedians, five.pooledMedians));
  // The first 20 shuffles of 40 are the 20 shuffles of a shorter run.
  const study::NullModel twenty = study::runNullModel(data, 20, 9, 3, {});
  EXPECT_TRUE(sameMedians(twenty.pooledMedians,
                          {one.pooledMedians.begin(), one.pooledMedians.begin() + 20}));
}

// A shuffle of the record is analysed as the record it is: the shuffles of a record
// whose divergences are all equal are the record itself, so p_shuffle is 1.
TEST(StudyNullModel, ShufflesOfEqualDivergencesAreTheRecordItself) {
  study::StudyData data = study::loadStudy(kCases + "negative_divergences", {}, {});
  data.records[0].text = "6 0 -137.5 1 -137.5 2 -137.5 3 -137.5 4 -137.5 5 -137.5 6 -137.5 7";
  data.records[0].prims.clear();
  core::RecordLine line;
  core::readRecordLine(data.records[0].text, line);
  data.records[0].prims = line.prims;
  const auto measures = study::measureStudy(data, 1);
  auto summaries = study::summarizeStudy(data, measures);
  const study::NullModel null = study::runNullModel(data, 25, 1, 2, {});
  for (const double m : null.recordMedians[0]) EXPECT_EQ(m, summaries[0].medianShareBelow);
  study::applyNullModel(null, data, measures, summaries);
  EXPECT_EQ(summaries[0].pShuffle, 1.0);
  EXPECT_EQ(summaries[0].nullLow, summaries[0].medianShareBelow);
}

}  // namespace

namespace {

// A record that a token stopped is not shuffled; the pooled shuffles take it as it is,
// so with it alone they are the real run.
TEST(StudyNullModel, RecordsNotReadWholeAreKeptAsTheyAre) {
  study::StudyData data = study::loadStudy(kCases + "named_spirals", {}, {});
  data.records.resize(1);
  data.records[0].readWhole = false;
  std::vector<std::string> notes;
  const study::NullModel null =
      study::runNullModel(data, 5, 1, 2, [&](const std::string& n) { notes.push_back(n); });
  for (const double m : null.recordMedians[0]) EXPECT_TRUE(std::isnan(m));
  const auto summaries = study::summarizeStudy(data, study::measureStudy(data, 1));
  for (const double m : null.pooledMedians) EXPECT_EQ(m, summaries.back().medianShareBelow);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("not read whole, so not shuffled"), std::string::npos) << notes[0];
}

// Only the divergences that lead to analysed primordia move; those leading to the
// primordia that only act stay in place.
TEST(StudyNullModel, ShufflesKeepTheDivergencesOfActingOnlyOrgansInPlace) {
  std::map<std::vector<int>, int> heads;
  for (int s = 0; s < 200; ++s) {
    study::ShuffleRandom random(3, 0, s);
    // 9 primordia, 6 analysed (MinPrims 3): divergences 1 .. 5 move, 6 .. 8 stay.
    const std::vector<int> p = study::shufflePermutation(9, 6, random);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(std::vector<int>(p.begin() + 5, p.end()), (std::vector<int>{5, 6, 7}));
    ++heads[std::vector<int>(p.begin(), p.begin() + 5)];
  }
  EXPECT_GT(heads.size(), 50u);
  study::ShuffleRandom random(3, 0, 0);
  // Fewer analysed than primordia at all, or none: nothing moves.
  EXPECT_EQ(study::shufflePermutation(4, 1, random), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(study::shufflePermutation(4, 0, random), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(study::shufflePermutation(1, 1, random).empty());
}

// With one acting primordium an analysis sees only the divergence to it, so a shuffle
// of the analysed divergences analyses the same divergences again: its statistic moves
// only with where the ring's points fall (a step or two of 1/RingPoints), and the order
// cannot be significant. Shuffling the acting-only divergences too would bring others in.
TEST(StudyNullModel, OneActingOrganLeavesNothingForTheOrderToExplain) {
  const study::StudyData data = study::loadStudy(kCases + "named_spirals", {{"MaxPrims", "1"}}, {});
  const auto measures = study::measureStudy(data, 1);
  auto summaries = study::summarizeStudy(data, measures);
  const study::NullModel null = study::runNullModel(data, 60, 4, 3, {});
  const double step = 1.0 / data.parameters.analysis.ringPoints;
  for (std::size_t r = 0; r < data.records.size(); ++r)
    for (const double m : null.recordMedians[r])
      EXPECT_LE(std::fabs(m - summaries[r].medianShareBelow), 2 * step + 1e-12) << "record " << r;
  study::applyNullModel(null, data, measures, summaries);
  EXPECT_GT(summaries.back().pShuffle, 0.05);
}

// The shuffle's p, its standard error and ties, and the pooled statistic: the mean of
// the records' medians.
TEST(StudyNullModel, PooledStatisticIsTheMeanOfThePlantsAndPHasItsError) {
  const study::StudyData data = study::loadStudy(kCases + "named_spirals", {}, {});
  const auto measures = study::measureStudy(data, 1);
  auto summaries = study::summarizeStudy(data, measures);
  const study::NullModel null = study::runNullModel(data, 40, 2, 2, {});
  study::applyNullModel(null, data, measures, summaries);
  const study::RecordSummary& pooled = summaries.back();
  EXPECT_DOUBLE_EQ(pooled.shuffleStatistic,
                   (summaries[0].medianShareBelow + summaries[1].medianShareBelow) / 2);
  for (const study::RecordSummary& s : summaries) {
    EXPECT_DOUBLE_EQ(s.pShuffleSe, std::sqrt(s.pShuffle * (1 - s.pShuffle) / 40));
    EXPECT_GE(s.pShuffle, 1.0 / 41);
  }
  EXPECT_EQ(summaries[0].shuffleTies,
            static_cast<double>(study::shuffleTies(summaries[0].shuffleStatistic, null.recordMedians[0])));
}

}  // namespace

namespace {

// The informative share_below of every record of `data` in shuffle s, rebuilt from the
// permutation that shuffle applies.
std::vector<std::vector<double>> shuffledShares(const study::StudyData& data,
                                                std::uint64_t seed, int s) {
  std::vector<std::vector<double>> out;
  study::RecordMeasurer measurer;
  for (const study::StudyRecord& r : data.records) {
    const int count = static_cast<int>(r.prims.size());
    study::ShuffleRandom random(seed, r.index, s);
    core::RecordLine line;
    core::readRecordLine(
        study::shuffledLine(r, study::shufflePermutation(
                                   count, std::max(count - data.parameters.minPrims, 0), random)),
        line);
    std::vector<study::OrganMeasures> measures;
    measurer.measure(line.prims, r.id, data.parameters, measures);
    out.emplace_back();
    for (const study::OrganMeasures& m : measures)
      if (m.informative) out.back().push_back(m.shareBelow);
  }
  return out;
}

// A plant split into two records (at a missing angle) is one unit of the pooled
// statistic: its median is taken over both records' analyses together, in the real
// records and in every shuffle, so the pooled row is that of the unsplit plant's
// definition and not the mean of the two records' medians; the records' own rows do
// not change.
TEST(StudyNullModel, APlantSplitIntoTwoRecordsIsOneUnitOfThePooledRow) {
  const study::StudyData apart = study::loadStudy(kCases + "named_spirals", {}, {});
  study::StudyData split = apart;
  split.records[1].plant = split.records[0].plant;
  const int shuffles = 30;
  const study::NullModel a = study::runNullModel(apart, shuffles, 6, 2, {});
  const study::NullModel b = study::runNullModel(split, shuffles, 6, 3, {});
  for (std::size_t r = 0; r < 2; ++r) EXPECT_TRUE(sameMedians(a.recordMedians[r], b.recordMedians[r]));
  for (int s = 0; s < shuffles; ++s) {
    const auto shares = shuffledShares(apart, 6, s);
    std::vector<double> both = shares[0];
    both.insert(both.end(), shares[1].begin(), shares[1].end());
    EXPECT_EQ(b.pooledMedians[s], study::median(both)) << "shuffle " << s;
    EXPECT_EQ(a.pooledMedians[s], (study::median(shares[0]) + study::median(shares[1])) / 2)
        << "shuffle " << s;
  }
  EXPECT_FALSE(sameMedians(a.pooledMedians, b.pooledMedians));

  const auto measures = study::measureStudy(split, 1);
  auto rowsApart = study::summarizeStudy(apart, measures);
  auto rowsSplit = study::summarizeStudy(split, measures);
  study::applyNullModel(a, apart, measures, rowsApart);
  study::applyNullModel(b, split, measures, rowsSplit);
  // One plant: its statistic is the median over every analysis, the pooled median.
  EXPECT_EQ(rowsSplit.back().shuffleStatistic, rowsSplit.back().medianShareBelow);
  EXPECT_EQ(rowsApart.back().shuffleStatistic,
            (rowsApart[0].medianShareBelow + rowsApart[1].medianShareBelow) / 2);
  EXPECT_NE(rowsSplit.back().shuffleStatistic, rowsApart.back().shuffleStatistic);
  EXPECT_EQ(rowsSplit.back().pShuffle,
            study::pShuffle(rowsSplit.back().medianShareBelow, b.pooledMedians));
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(rowsSplit[r].pShuffle, rowsApart[r].pShuffle);
    EXPECT_EQ(rowsSplit[r].shuffleStatistic, rowsApart[r].shuffleStatistic);
  }
}

}  // namespace
