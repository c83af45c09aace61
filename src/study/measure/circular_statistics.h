#pragma once
// Circular statistics of the organs' deviations from the least-inhibited angle.
//
// Of n angles (degrees): the mean vector (mean of cos, mean of sin); the circular mean
// is its direction, degrees in (-180, 180], and the mean resultant length R its
// length (1: all equal, near 0: spread round the circle). The V-test asks whether the
// angles cluster toward 0 (the predicted direction): V = n R cos(mean), u = V sqrt(2 / n),
// one-sided p = 1 - Phi(u), the standard normal approximation of the V statistic under
// angles uniform on the circle. With no angle the three are NaN; R = 0 leaves the mean
// NaN.
//
// Organs of one plant are not independent (each is placed from the ones before it), so
// the pooled statistics take the plant as the unit: each plant's mean direction is one
// unit vector, and the pooled mean, R and V-test are those of these directions
// (a second-order analysis: n is the number of plants with a defined mean).
//
// Threading: reentrant.

#include <vector>

namespace study {

struct CircularSummary {
  int n = 0;                 // angles taken (NaN left out)
  double meanDeg = 0;        // circular mean, degrees
  double resultantLength = 0;
  double pVTest = 0;         // V-test toward 0, one-sided
};

CircularSummary circularSummary(const std::vector<double>& degrees);

// The second-order summary of the plants' summaries.
CircularSummary pooledCircularSummary(const std::vector<CircularSummary>& plants);

}  // namespace study
