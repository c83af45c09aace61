#include "study/measure/organ_measures.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/informative.h"

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double angularDistance(double a, double b) { return std::fabs(wrapHalfTurn(a - b)); }

// Local minima whose sums are kept during the scan for their ranks; a ring with more
// is scanned a second time for them.
constexpr int kHeldMinima = 64;

// The numbers of the ring's sums strictly below `actual` and equal to it, two at a time
// in each of two counts: a vector comparison gives -1 where it holds (false for a NaN,
// as the scalar one), and the counts are subtracted. Two doubles are the widest vector
// every x86-64 has; GCC and Clang split it where the target has none.
struct BelowAndEqual {
  long long below = 0, equal = 0;
};
BelowAndEqual countBelowAndEqual(const double* sums, int points, double actual) {
  typedef double Doubles __attribute__((vector_size(16)));
  typedef long long Counts __attribute__((vector_size(16)));
  const Doubles limit = {actual, actual};
  Counts low = {0, 0}, high = {0, 0}, lowEqual = {0, 0}, highEqual = {0, 0};
  int k = 0;
  for (; k + 4 <= points; k += 4) {
    Doubles a, b;
    std::memcpy(&a, sums + k, sizeof a);
    std::memcpy(&b, sums + k + 2, sizeof b);
    low -= a < limit;
    high -= b < limit;
    lowEqual -= a == limit;
    highEqual -= b == limit;
  }
  BelowAndEqual n;
  n.below = low[0] + low[1] + high[0] + high[1];
  n.equal = lowEqual[0] + lowEqual[1] + highEqual[0] + highEqual[1];
  for (; k < points; ++k) {
    n.below += sums[k] < actual;
    n.equal += sums[k] == actual;
  }
  return n;
}

// Mid-rank ties: a ring point equal to the organ's inhibition counts as half below, so
// a flat ring gives 0.5, the share of an organ placed at random, and never 0. No ring
// point compares with a NaN: its share is not defined.
double midRankShare(long long below, long long equal, int points, double actual) {
  if (std::isnan(actual)) return kNaN;
  return (static_cast<double>(below) + 0.5 * static_cast<double>(equal)) / points;
}

// What an uninformative analysis cannot say.
void clearPlacement(OrganMeasures& m) {
  m.shareBelow = m.normalized = m.deviationDeg = m.minimumRank = kNaN;
}

}  // namespace

double degrees(double radians) { return radians * 180.0 / M_PI; }

double wrapDegrees(double deg) {
  double w = std::fmod(deg, 360.0);
  if (w < 0) w += 360.0;
  // A tiny negative angle plus 360 rounds to 360 itself.
  if (w >= 360.0) w = 0.0;
  return w;
}

double wrapHalfTurn(double deg) {
  double w = std::fmod(deg, 360.0);
  if (w > 180.0) w -= 360.0;
  if (w <= -180.0) w += 360.0;
  return w;
}

void fillRingMeasures(const core::AnalysisResult& r, const double* sums, int points,
                      double organAngle, OrganMeasures& m, RingMeasures which) {
  m.minInhib = r.least;
  m.maxInhib = r.greatest;
  m.actualInhib = r.actual;
  m.ratio = r.actual / r.least;
  m.organAngleDeg = wrapDegrees(degrees(organAngle));
  m.bestAngleDeg = r.bestPoint >= 0 ? degrees(r.bestAngle) : kNaN;
  m.deviationDeg = r.bestPoint >= 0 ? wrapHalfTurn(m.organAngleDeg - m.bestAngleDeg) : kNaN;
  m.normalized = points >= 1 && r.greatest != r.least
                     ? (r.actual - r.least) / (r.greatest - r.least)
                     : kNaN;
  m.localMinima = 0;
  m.minimumRank = kNaN;
  m.informative = core::isInformative(r, m.acting) ? 1 : 0;
  if (points < 1) {
    m.shareBelow = kNaN;
    clearPlacement(m);
    return;
  }
  if (which == RingMeasures::ForSummary) {
    const BelowAndEqual n = countBelowAndEqual(sums, points, r.actual);
    m.shareBelow = midRankShare(n.below, n.equal, points, r.actual);
    if (!m.informative) clearPlacement(m);
    return;
  }

  // One pass over the ring: the count below and the local minima in ring order, so
  // that the nearest minimum is the first on a tie; the minima's sums are kept for
  // their ranks.
  const double actual = r.actual;
  long long below = 0, equal = 0;
  int nearest = -1;
  double nearestDistance = 0;
  double heldSums[kHeldMinima];
  const auto minimum = [&](int k) {
    if (m.localMinima < kHeldMinima) heldSums[m.localMinima] = sums[k];
    ++m.localMinima;
    const double d = angularDistance(degrees(core::ringAngle(k, points)), m.organAngleDeg);
    if (nearest < 0 || d < nearestDistance) {
      nearest = k;
      nearestDistance = d;
    }
  };
  below += sums[0] < actual;
  equal += sums[0] == actual;
  if (isRingMinimum(sums, points, 0)) minimum(0);
  if (points > 1) {
    double before = sums[0], here = sums[1];
    for (int k = 1; k + 1 < points; ++k) {
      const double after = sums[k + 1];
      below += here < actual;
      equal += here == actual;
      // isRingMinimum(sums, points, k) on the values in hand, written out: through an
      // inline predicate GCC 12 lays the loop out with a second taken branch per point,
      // and BM_RingMeasures (bench/study_bench.cpp) takes a quarter longer. The
      // identity tests hold the scan to the rule.
      if (here < before && here <= after) minimum(k);
      before = here;
      here = after;
    }
    below += sums[points - 1] < actual;
    equal += sums[points - 1] == actual;
    if (isRingMinimum(sums, points, points - 1)) minimum(points - 1);
  }
  m.shareBelow = midRankShare(below, equal, points, actual);
  if (!m.informative) {
    clearPlacement(m);
    return;
  }
  if (nearest < 0) return;
  int rank = 1;
  if (m.localMinima <= kHeldMinima) {
    for (int i = 0; i < m.localMinima; ++i)
      if (heldSums[i] < sums[nearest]) ++rank;
  } else {
    for (int k = 0; k < points; ++k)
      if (isRingMinimum(sums, points, k) && sums[k] < sums[nearest]) ++rank;
  }
  m.minimumRank = rank;
}

}  // namespace study

#include "study/number_text.h"

namespace study {

std::string measuresCsvLine(const OrganMeasures& m, const std::string& plant) {
  std::string line;
  line.reserve(200);
  line += std::to_string(m.record);
  line += ',';
  line += csvField(plant);
  line += ',';
  line += std::to_string(m.prim);
  line += ',';
  line += numberText(m.age);
  line += ',';
  line += std::to_string(m.acting);
  for (const double v : {m.minInhib, m.maxInhib, m.actualInhib, m.ratio, m.bestAngleDeg,
                         m.organAngleDeg, m.deviationDeg, m.shareBelow, m.normalized}) {
    line += ',';
    line += numberText(v);
  }
  line += ',';
  line += std::to_string(m.localMinima);
  line += ',';
  line += numberText(m.minimumRank);
  line += ',';
  line += std::to_string(m.informative);
  return line;
}

}  // namespace study
