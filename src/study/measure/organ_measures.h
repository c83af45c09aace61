#pragma once
// The measures of one analysis: where the analysed organ stands on its ring's
// inhibition, beside the least-inhibited position.
//
// Angles in degrees are radians * 180.0 / pi (multiplied, then divided, with the true
// pi): the ring's turn of 6.283 radians is then 359.989 degrees, so ring angles near
// the end of the turn and organ angles wrapped to [0, 360) compare as the plane has
// them. A value that is not defined is a NaN (written as an empty field):
// best_angle_deg with no ring point; minimum_rank with no local minimum; and
// share_below, normalized, deviation_deg and minimum_rank of an uninformative analysis
// (core/informative.h: nothing acts, no ring point, or a flat ring), whose organ's
// place on its ring says nothing.

#include <string>
#include <vector>

#include "core/analysis.h"

namespace study {

struct OrganMeasures {
  int record = 0;  // the record's id (the plug-in's Id)
  int prim = 0;    // index of the analysed primordium in its record (Prim)
  int acting = 0;  // acting primordia, lastPrim - curPrim (Prims)
  double age = 0;  // the analysed primordium's age, in the input's unit
  double minInhib = 0;     // least inhibition on the ring (MinInhib)
  double maxInhib = 0;     // greatest inhibition on the ring (MaxInhib)
  double actualInhib = 0;  // inhibition where the organ stands (ActualInhib)
  double ratio = 0;        // actualInhib / minInhib
  double bestAngleDeg = 0;   // ring angle of the least, degrees
  double organAngleDeg = 0;  // the organ's cumulative angle, degrees in [0, 360)
  double deviationDeg = 0;   // organ minus best, degrees in (-180, 180]
  // (ring points strictly below actualInhib + 1/2 x those exactly equal) / ring points
  double shareBelow = 0;
  double normalized = 0;     // (actual - min) / (max - min)
  int localMinima = 0;       // local minima of the ring's sums, taken as a cycle
  double minimumRank = 0;    // rank by value (1: least) of the minimum nearest the organ
  int informative = 0;       // 1 when core::isInformative holds for the analysis
};

double degrees(double radians);
// To [0, 360).
double wrapDegrees(double deg);
// To (-180, 180].
double wrapHalfTurn(double deg);

// The one rule for a local minimum of the ring's sums S(0 .. points - 1), for the
// measures and the figures: point k is one when S(k) < S(k - 1) and S(k) <= S(k + 1),
// indices taken round the ring, so that a plateau's first point is its minimum and a
// flat ring has none.
inline bool isRingMinimum(const double* sums, int points, int k) {
  const double before = sums[k == 0 ? points - 1 : k - 1];
  const double after = sums[k == points - 1 ? 0 : k + 1];
  return sums[k] < before && sums[k] <= after;
}

// Fills the ring measures of `m` (from minInhib on) from one analysis: its result, the
// ring's sums S(0 .. points - 1) and the analysed organ's cumulative angle, radians;
// `m.acting` must be set (it decides, with the result, whether the analysis is
// informative).
// The local minima are those of isRingMinimum; the minimum nearest the organ is the one
// whose ring angle is the least angular distance away (the first such point on a tie),
// and its rank is 1 plus the number of local minima with a strictly smaller sum.
// `ForSummary` takes only what the summaries need of the ring (share_below) and leaves
// local_minima 0 and minimum_rank NaN, for callers that write no analysis line; every
// other field is the same as with `All`.
enum class RingMeasures { All, ForSummary };
void fillRingMeasures(const core::AnalysisResult& r, const double* sums, int points,
                      double organAngle, OrganMeasures& m,
                      RingMeasures which = RingMeasures::All);

}  // namespace study

namespace study {

// The measures' CSV: this header, then one line per analysis; no trailing comma,
// doubles in shortest round-trip form, undefined values empty.
constexpr const char* kMeasuresHeader =
    "record,plant,prim,age,acting,min_inhib,max_inhib,actual_inhib,ratio,best_angle_deg,"
    "organ_angle_deg,deviation_deg,share_below,normalized,local_minima,minimum_rank,informative";
std::string measuresCsvLine(const OrganMeasures& m, const std::string& plant);

}  // namespace study
