// The fast ring measures and summaries against their plain formulation, bit for bit:
// fillRingMeasures scans the ring once (share_below, the local minima, the nearest
// one's rank) where the plain one scans it three times, its summary-only form counts
// share_below alone, and the medians select the middle values where the plain ones
// sort all. Rings of 1, 2 and 3 points, plateaus, ties, more minima than the scan
// keeps, NaN and infinite sums; value lists with NaN, ties and both zeros.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/informative.h"
#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The ring measures as first written: one pass per measure.
void plainRingMeasures(const core::AnalysisResult& r, const double* sums, int points,
                       double organAngle, study::OrganMeasures& m) {
  m.minInhib = r.least;
  m.maxInhib = r.greatest;
  m.actualInhib = r.actual;
  m.ratio = r.actual / r.least;
  m.organAngleDeg = study::wrapDegrees(study::degrees(organAngle));
  m.bestAngleDeg = r.bestPoint >= 0 ? study::degrees(r.bestAngle) : kNaN;
  m.deviationDeg =
      r.bestPoint >= 0 ? study::wrapHalfTurn(m.organAngleDeg - m.bestAngleDeg) : kNaN;
  m.normalized = points >= 1 && r.greatest != r.least
                     ? (r.actual - r.least) / (r.greatest - r.least)
                     : kNaN;
  m.localMinima = 0;
  m.minimumRank = kNaN;
  m.informative = core::isInformative(r, m.acting);
  const auto clear = [&] {
    if (!m.informative) m.shareBelow = m.normalized = m.deviationDeg = m.minimumRank = kNaN;
  };
  if (points < 1) {
    m.shareBelow = kNaN;
    clear();
    return;
  }
  int below = 0, equal = 0;
  for (int k = 0; k < points; ++k) {
    if (sums[k] < r.actual) ++below;
    if (sums[k] == r.actual) ++equal;
  }
  m.shareBelow = std::isnan(r.actual) ? kNaN : (below + 0.5 * equal) / points;
  const auto isMinimum = [&](int k) {
    const double before = sums[k == 0 ? points - 1 : k - 1];
    const double after = sums[k == points - 1 ? 0 : k + 1];
    return sums[k] < before && sums[k] <= after;
  };
  int nearest = -1;
  double nearestDistance = 0;
  for (int k = 0; k < points; ++k) {
    if (!isMinimum(k)) continue;
    ++m.localMinima;
    const double d = std::fabs(study::wrapHalfTurn(
        study::degrees(core::ringAngle(k, points)) - m.organAngleDeg));
    if (nearest < 0 || d < nearestDistance) {
      nearest = k;
      nearestDistance = d;
    }
  }
  if (nearest >= 0) {
    int rank = 1;
    for (int k = 0; k < points; ++k)
      if (isMinimum(k) && sums[k] < sums[nearest]) ++rank;
    m.minimumRank = rank;
  }
  clear();
}

// The median as first written: the defined values sorted.
double plainMedian(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return kNaN;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The analysis result the ring's sums make: least and greatest over the defined sums,
// the first least its best point.
core::AnalysisResult resultOf(const std::vector<double>& sums, double actual) {
  core::AnalysisResult r;
  r.least = 1e101;
  r.greatest = 0;
  r.actual = actual;
  const int points = static_cast<int>(sums.size());
  for (int k = 0; k < points; ++k) {
    if (sums[k] < r.least) {
      r.least = sums[k];
      r.bestPoint = k;
      r.bestAngle = core::ringAngle(k, points);
    }
    if (sums[k] > r.greatest) r.greatest = sums[k];
  }
  return r;
}

void expectSameMeasures(const study::OrganMeasures& got, const study::OrganMeasures& want,
                        bool ringMinima) {
  EXPECT_EQ(bits(got.minInhib), bits(want.minInhib));
  EXPECT_EQ(bits(got.maxInhib), bits(want.maxInhib));
  EXPECT_EQ(bits(got.actualInhib), bits(want.actualInhib));
  EXPECT_EQ(bits(got.ratio), bits(want.ratio));
  EXPECT_EQ(bits(got.bestAngleDeg), bits(want.bestAngleDeg));
  EXPECT_EQ(bits(got.organAngleDeg), bits(want.organAngleDeg));
  EXPECT_EQ(bits(got.deviationDeg), bits(want.deviationDeg));
  EXPECT_EQ(bits(got.shareBelow), bits(want.shareBelow));
  EXPECT_EQ(bits(got.normalized), bits(want.normalized));
  EXPECT_EQ(got.informative, want.informative);
  if (ringMinima) {
    EXPECT_EQ(got.localMinima, want.localMinima);
    EXPECT_EQ(bits(got.minimumRank), bits(want.minimumRank));
  } else {
    EXPECT_EQ(got.localMinima, 0);
    EXPECT_TRUE(std::isnan(got.minimumRank));
  }
}

// Compares both forms with the plain one on `sums`, the organ at `organAngle` and the
// actual inhibition `actual`.
void expectSameRing(const std::vector<double>& sums, double actual, double organAngle,
                    int acting = 3) {
  const core::AnalysisResult r = resultOf(sums, actual);
  const int points = static_cast<int>(sums.size());
  study::OrganMeasures want, all, summary;
  want.acting = all.acting = summary.acting = acting;
  plainRingMeasures(r, sums.data(), points, organAngle, want);
  study::fillRingMeasures(r, sums.data(), points, organAngle, all);
  study::fillRingMeasures(r, sums.data(), points, organAngle, summary,
                          study::RingMeasures::ForSummary);
  {
    SCOPED_TRACE("All");
    expectSameMeasures(all, want, true);
  }
  {
    SCOPED_TRACE("ForSummary");
    expectSameMeasures(summary, want, false);
  }
}

struct RingCase {
  const char* name;
  std::vector<double> sums;
  double actual;
  double organAngle;  // radians
  int acting = 3;
};

const RingCase kRings[] = {
    {"NoPoint", {}, 0, 1},
    {"OnePoint", {2}, 2, 0.3},
    {"TwoPointsMinimumFirst", {1, 2}, 2, 3.1415},
    {"TwoPointsEqual", {1, 1}, 1, 0},
    {"ThreePoints", {3, 1, 2}, 2.5, -1},
    {"ThreePointsTwoLeast", {1, 1, 2}, 1, 6},
    {"FlatRing", {4, 4, 4, 4, 4, 4}, 4, 2},
    {"PlateauMinimumCountsItsFirstPoint", {3, 1, 1, 1, 3, 2, 3}, 2, 1},
    {"MinimumAcrossTheWrap", {1, 3, 4, 5, 2}, 3, 6.2},
    {"OrganHalfwayBetweenMinimaTakesTheFirst", {1, 5, 1, 5}, 1, 3.1415 / 4},
    {"OrganOnARingPoint", {5, 2, 5, 1, 5}, 2, 6.283 * 3 / 5},
    {"NaNSums", {3, kNaN, 1, 2, kNaN, 0.5, 4}, 2, 2},
    {"InfiniteSums", {kInf, 1, kInf, 2, kInf}, kInf, 4},
    {"ActualNaN", {3, 1, 2}, kNaN, 1},
    {"NothingActs", {0, 0, 0, 0}, 0, 1, 0},
    {"AlmostFlatRing", {1, 1 + 1e-13, 1, 1}, 1, 2},
    {"TiedWithHalfTheRing", {1, 2, 2, 3}, 2, 0.5},
};

class RingIdentity : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingIdentity, IsThePlainFormulationBitForBit) {
  const RingCase& c = GetParam();
  expectSameRing(c.sums, c.actual, c.organAngle, c.acting);
}

INSTANTIATE_TEST_SUITE_P(RingMeasures, RingIdentity, ::testing::ValuesIn(kRings),
                         [](const auto& info) { return std::string(info.param.name); });

// Random rings: few distinct values make ties and plateaus; a zigzag more local minima
// than the scan keeps.
struct RandomCase {
  const char* name;
  int points;
  int distinct;  // values drawn from 0 .. distinct - 1 (0: any double in [0, 1))
  bool zigzag;   // every other point lowered, points / 2 minima
};

const RandomCase kRandom[] = {
    {"OnePoint", 1, 3, false},
    {"TwoPoints", 2, 3, false},
    {"ThreePoints", 3, 3, false},
    {"FourPointsTies", 4, 2, false},
    {"SmallRingTies", 12, 4, false},
    {"RingOf360", 360, 0, false},
    {"RingOf360Plateaus", 360, 5, false},
    {"ZigzagOf130ManyMinima", 130, 0, true},
    {"ZigzagOf131TiedMinima", 131, 3, true},
};

class RandomRingIdentity : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomRingIdentity, IsThePlainFormulationBitForBit) {
  const RandomCase& c = GetParam();
  std::mt19937_64 random(static_cast<unsigned>(c.points * 7 + c.distinct));
  std::uniform_real_distribution<double> unit(0, 1), angle(-20, 20);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> sums(c.points);
    for (int k = 0; k < c.points; ++k) {
      sums[k] = c.distinct ? std::floor(unit(random) * c.distinct) : unit(random);
      if (c.zigzag && k % 2) sums[k] -= c.distinct ? c.distinct : 1;
    }
    // The actual inhibition: a ring value (a tie) or a value between.
    const double actual =
        trial % 2 ? sums[random() % c.points] : unit(random) * (c.distinct ? c.distinct : 1);
    // The organ on a ring point now and then.
    const double organ =
        trial % 3 ? angle(random) : core::ringAngle(static_cast<int>(random() % c.points), c.points);
    SCOPED_TRACE("trial " + std::to_string(trial));
    expectSameRing(sums, actual, organ);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(RingMeasures, RandomRingIdentity, ::testing::ValuesIn(kRandom),
                         [](const auto& info) { return std::string(info.param.name); });

// Medians over random lists: odd and even counts, NaN left out, ties, and both zeros
// (whose order only a sort decides).
TEST(SummaryIdentity, MedianIsTheSortedMedianBitForBit) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  const double pool[] = {0.0, -0.0, 1.5, kNaN, 0.25};
  for (int n = 0; n < 40; ++n)
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<double> values(n);
      for (double& v : values) v = trial % 2 ? pool[random() % 5] : std::floor(unit(random) * 6);
      SCOPED_TRACE(std::to_string(n) + " values, trial " + std::to_string(trial));
      ASSERT_EQ(bits(study::median(values)), bits(plainMedian(values)));
    }
}

// The summaries of random measures, per record and pooled, against the plain medians.
TEST(SummaryIdentity, RecordAndPooledSummariesAreThePlainOnes) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::vector<study::OrganMeasures>> records(5);
  std::vector<double> deviation, share, ratio;
  for (std::size_t r = 0; r < records.size(); ++r)
    for (std::size_t i = 0; i < 3 * r + 1; ++i) {
      study::OrganMeasures m;
      m.deviationDeg = i % 4 == 3 ? kNaN : std::floor(unit(random) * 8) * 5 - 20;
      m.shareBelow = std::floor(unit(random) * 4) / 4;
      m.ratio = i % 5 == 4 ? kNaN : 1 + unit(random);
      // Every seventh uninformative: the summaries leave it out.
      m.informative = i % 7 != 6;
      records[r].push_back(m);
      if (!m.informative) continue;
      deviation.push_back(std::fabs(m.deviationDeg));
      share.push_back(m.shareBelow);
      ratio.push_back(m.ratio);
    }
  const study::RecordSummary pooled = study::summarizePooled(records, {0, 1, 2, 3, 4}, "all", "all");
  EXPECT_EQ(pooled.informative, deviation.size());
  EXPECT_EQ(bits(pooled.medianAbsDeviationDeg), bits(plainMedian(deviation)));
  EXPECT_EQ(bits(pooled.medianShareBelow), bits(plainMedian(share)));
  EXPECT_EQ(bits(pooled.medianRatio), bits(plainMedian(ratio)));
  std::vector<study::OrganMeasures> all;
  for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
  const study::RecordSummary concatenated = study::summarize(all, "all", "all");
  EXPECT_EQ(study::summaryCsvLine(pooled, true), study::summaryCsvLine(concatenated, true));
  for (const auto& r : records) {
    std::vector<double> d, s, q;
    for (const study::OrganMeasures& m : r) {
      if (!m.informative) continue;
      d.push_back(std::fabs(m.deviationDeg));
      s.push_back(m.shareBelow);
      q.push_back(m.ratio);
    }
    const study::RecordSummary one = study::summarize(r, "1", "p");
    EXPECT_EQ(bits(one.medianAbsDeviationDeg), bits(plainMedian(d)));
    EXPECT_EQ(bits(one.medianShareBelow), bits(plainMedian(s)));
    EXPECT_EQ(bits(one.medianRatio), bits(plainMedian(q)));
  }
}

}  // namespace
