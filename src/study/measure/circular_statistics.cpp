/*
 * Adds up the cosines and sines of the angles that are not NaN, then turns the two sums into mean
 * direction, resultant length and V-test p. The pooled form sends the plants' mean directions
 * through the same path, so a plant with many angles weighs no more than one with few.
 */
#include "study/measure/circular_statistics.h"

#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>

namespace study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CircularSummary fromVector(double sumCos, double sumSin, int n) {
  CircularSummary s;
  s.n = n;
  if (n == 0) {
    s.meanDeg = s.resultantLength = s.pVTest = kNaN;
    return s;
  }
  const double c = sumCos / n, si = sumSin / n;
  s.resultantLength = std::hypot(c, si);
  s.meanDeg = s.resultantLength > 0 ? std::atan2(si, c) * 180.0 / M_PI : kNaN;
  // n R cos(mean) is n times the mean cosine.
  const double u = n * c * std::sqrt(2.0 / n);
  // The complement keeps small upper tails that 1 - cdf would round away. Four angles of 0 give u
  // = 4 * sqrt(0.5) = 2.83 and p of about 0.0023.
  s.pVTest = boost::math::cdf(boost::math::complement(boost::math::normal(), u));
  return s;
}

}  // namespace

CircularSummary circularSummary(const std::vector<double>& degrees) {
  double sumCos = 0, sumSin = 0;
  int n = 0;
  for (const double d : degrees) {
    if (std::isnan(d)) continue;
    const double r = d * M_PI / 180.0;
    sumCos += std::cos(r);
    sumSin += std::sin(r);
    ++n;
  }
  return fromVector(sumCos, sumSin, n);
}

CircularSummary pooledCircularSummary(const std::vector<CircularSummary>& plants) {
  std::vector<double> directions;
  for (const CircularSummary& p : plants)
    if (p.n > 0 && !std::isnan(p.meanDeg)) directions.push_back(p.meanDeg);
  return circularSummary(directions);
}

}  // namespace study
