/*
 * Evaluates the log density of an angle about its mean, and inverts the mean resultant by
 * bisection to estimate a concentration from a mean cosine.
 */
#include "study/order/von_mises.h"

#include <boost/math/special_functions/bessel.hpp>
#include <cmath>

namespace study::order {

namespace {

constexpr double kPi = 3.14159265358979323846;

double meanResultant(double kappa) {
  return boost::math::cyl_bessel_i(1, kappa) / boost::math::cyl_bessel_i(0, kappa);
}

}  // namespace

VonMises::VonMises(double kappa)
    : kappa_(kappa), logBessel_(std::log(boost::math::cyl_bessel_i(0, kappa))) {}

double VonMises::logDensity(double offsetDeg) const {
  return kappa_ * std::cos(offsetDeg * kPi / 180.0) - std::log(2.0 * kPi) - logBessel_;
}

double vonMisesLogDensity(double offsetDeg, double kappa) {
  return VonMises(kappa).logDensity(offsetDeg);
}

double kappaForMeanCos(double meanCos) {
  // Written as a negation so that a NaN also gives 0.
  if (!(meanCos > 0)) return 0.0;
  // Tested before the search, so that the root lies between the starting bounds.
  if (meanCos >= meanResultant(kMaxKappa)) return kMaxKappa;
  // The mean resultant grows strictly with kappa: bisection to the last bit.
  double low = 0.0, high = kMaxKappa;
  for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
    const double mid = 0.5 * (low + high);
    (meanResultant(mid) < meanCos ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

}  // namespace study::order
