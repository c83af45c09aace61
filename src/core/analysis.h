#pragma once
// The analysis of one window of a record: the placement of its primordia around the
// analysed one, the inhibition that the acting primordia exert on the unit ring, and
// the inhibition at the analysed primordium itself.
//
// The window is the analysed primordium followed by the acting ones, in record order.
// With i = 0 the analysed primordium:
// - placement: r(i) = (age(i) - age(0)) * distance + 1, x(i) = cos(angle(i)) * r(i),
//   y(i) = sin(angle(i)) * r(i);
// - the inhibition at a point P: the sum, from 0 and for j = 1, 2, ... in this order, of
//   pow(2.71828, -alpha * |P - (x(j), y(j))|) * pow(2.71828, -beta * (age(j) - age(0)));
// - the ring: for k = 0 .. ringPoints - 1 the point at angle 6.283 * k / ringPoints
//   (multiplied, then divided); its sum is S(k). The least starts at 1e101 and the
//   greatest at 0; a strictly smaller S(k) becomes the least (its point the best), a
//   strictly greater one the greatest. Ties keep the earlier point, a NaN changes
//   nothing, and with ringPoints below 1 nothing is sampled;
// - the actual inhibition: the sum at (x(0), y(0)), 0 when nothing acts.
// Every result is the double these formulas give, term by term in this order; the
// speed comes only from what changes no bit (each age factor once per analysis, the
// ring's cosines and sines once per ring size, many ring points per pass, and for a
// change of beta alone the distance factors kept from the last analysis).
//
// Threading: an Analyser holds scratch space only and is used by one thread at a time;
// one Analyser per thread, and any number of them may run at once. ringAngle is
// reentrant.

#include <vector>

#include "core/record.h"

namespace core {

struct AnalysisParameters {
  double distance = 0;  // radial spacing per unit of age difference, ring radii
  double alpha = 0;     // decay of inhibition per unit of distance, per ring radius
  double beta = 0;      // decay of inhibition per unit of age difference
  int ringPoints = 0;   // sample points on the ring; none below 1
};

// A position in the plane of the unit ring.
struct Point {
  double x = 0;
  double y = 0;
};

struct AnalysisResult {
  double least = 0;     // least inhibition on the ring; 1e101 when nothing was sampled
  double greatest = 0;  // greatest inhibition on the ring; 0 when nothing was sampled
  double actual = 0;    // inhibition at the analysed primordium
  // The ring point of the least and its angle, radians (6.283 * k / ringPoints); -1
  // and 0 when no point became the least (ringPoints below 1, or every sum a NaN).
  int bestPoint = -1;
  double bestAngle = 0;
};

class Analyser {
 public:
  // Analyses the window `window[0 .. size - 1]`: window[0] is the analysed primordium,
  // the rest act on it. A size of 0 or 1 means nothing acts: every sum is 0 (and with
  // size 0 there is nothing to place).
  // `placed`: null, or room for `size` points, which receive the placed positions.
  // `ringSums`: null, or room for p.ringPoints doubles, which receive S(0), S(1), ...;
  // asking for them costs one store per ring point, not asking costs nothing.
  // `factors`: null, or room for keptFactorCount(size, p.ringPoints) doubles, which
  // receive every distance factor of the analysis (row j of the acting primordium j:
  // its factors at ring points 0 .. ringPoints - 1, then at the analysed primordium), so
  // that resum() can redo the analysis for another beta without a pow of distance.
  AnalysisResult analyse(const Primordium* window, int size, const AnalysisParameters& p,
                         Point* placed = nullptr, double* ringSums = nullptr,
                         double* factors = nullptr);

  // The analysis of the same window with p.beta, from the distance factors that an
  // analyse() with the same window, alpha, Distance and ring kept: every result and
  // every ring sum the double that analyse() gives, bit for bit. Only the age factors
  // are raised: each sum is again 0 + factor * age factor for j = 1, 2, ... in order.
  // p.alpha and p.distance are not read. `ringSums`: as for analyse().
  AnalysisResult resum(const Primordium* window, int size, const AnalysisParameters& p,
                       const double* factors, double* ringSums = nullptr);

 private:
  struct Ring {
    int points = -1;                     // ring the tables were made for
    std::vector<double> angle, cos, sin;  // empty for a ring too large to keep
  };
  Ring ring_;
  std::vector<double> x_, y_, ageFactor_;  // the acting primordia, contiguous
  std::vector<double> factor_;             // distance factors at the analysed primordium
  std::vector<double> sums_;               // resum's ring sums when none are asked for

  void prepareRing(int points);
  void prepareAgeFactors(const Primordium* window, int size, double beta);
  template <bool keepSums>
  void sampleRing(int acting, double negAlpha, int points, AnalysisResult& r, double* sums,
                  double* factors);
  double inhibitionAt(double px, double py, int acting, double negAlpha);
};

// The doubles that Analyser::analyse keeps as distance factors for a window of `size`
// on a ring of `ringPoints`: (size - 1) * (ringPoints + 1), a ring below 1 point
// counting as 0; none when nothing acts.
inline long long keptFactorCount(int size, int ringPoints) {
  return size > 1 ? (size - 1LL) * ((ringPoints > 0 ? ringPoints : 0) + 1LL) : 0;
}

// The angle of ring point k of a ring of `points` points: 6.283 * k / points, radians.
double ringAngle(int k, int points);

}  // namespace core
