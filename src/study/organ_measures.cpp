/*
 * Turns the result of one ring analysis into an organ's measures and writes them as a CSV line.
 * The sampled sums are read as a closed ring, and NaN marks a measure that has no value.
 * fillRingMeasures leaves record, prim, age and acting alone, so the caller sets those before
 * measuresCsvLine.
 */
#include "organ_measures.h"

#include <cmath>
#include <limits>

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double angularDistance(double a, double b) { return std::fabs(wrapHalfTurn(a - b)); }

}  // namespace

double degrees(double radians) { return radians * 180.0 / M_PI; }

double wrapDegrees(double deg) {
  double w = std::fmod(deg, 360.0);
  if (w < 0) w += 360.0;
  // A tiny negative angle plus 360 rounds to 360 itself.
  if (w >= 360.0) w = 0.0;
  return w;
}

// The result lies in (-180, 180]: 190 gives -170, and -180 gives 180.
double wrapHalfTurn(double deg) {
  double w = std::fmod(deg, 360.0);
  if (w > 180.0) w -= 360.0;
  if (w <= -180.0) w += 360.0;
  return w;
}

void fillRingMeasures(const core::AnalysisResult& r, const double* sums, int points,
                      double organAngle, OrganMeasures& m) {
  m.minInhib = r.least;
  m.maxInhib = r.greatest;
  m.actualInhib = r.actual;
  m.ratio = r.actual / r.least;
  m.organAngleDeg = wrapDegrees(degrees(organAngle));
  m.bestAngleDeg = r.bestPoint >= 0 ? degrees(r.bestAngle) : kNaN;
  m.deviationDeg = r.bestPoint >= 0 ? wrapHalfTurn(m.organAngleDeg - m.bestAngleDeg) : kNaN;
  // When least and greatest are equal there is no scale to place the organ on, and the division
  // would be by zero.
  m.normalized = points >= 1 && r.greatest != r.least
                     ? (r.actual - r.least) / (r.greatest - r.least)
                     : kNaN;
  m.localMinima = 0;
  m.minimumRank = kNaN;
  if (points < 1) {
    m.shareBelow = kNaN;
    return;
  }
  int below = 0;
  for (int k = 0; k < points; ++k)
    if (sums[k] < r.actual) ++below;
  m.shareBelow = static_cast<double>(below) / points;

  // Strict on one side only, so a run of equal samples counts once, at its first point: 3 1 1 2
  // has one minimum, at index 1. A ring of equal sums has none, and the rank stays NaN.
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
    const double d = angularDistance(degrees(core::ringAngle(k, points)), m.organAngleDeg);
    if (nearest < 0 || d < nearestDistance) {
      nearest = k;
      nearestDistance = d;
    }
  }
  if (nearest < 0) return;
  // Rank 1 is the deepest minimum. Minima with equal sums share a rank.
  int rank = 1;
  for (int k = 0; k < points; ++k)
    if (isMinimum(k) && sums[k] < sums[nearest]) ++rank;
  m.minimumRank = rank;
}

}  // namespace study

#include "number_text.h"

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
  return line;
}

}  // namespace study
