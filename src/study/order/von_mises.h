#pragma once
// The von Mises distribution of an angle about its mean: the noise of a divergence.

namespace study::order {

// The largest concentration taken: beyond it the modified Bessel function I0 leaves
// the range of a double long before the density changes in a way a divergence shows.
constexpr double kMaxKappa = 500.0;

// The log density (per radian) of an angle from the mean, for one concentration kappa
// (0: uniform), with its normaliser computed once.
class VonMises {
 public:
  explicit VonMises(double kappa);
  double logDensity(double offsetDeg) const;  // offsetDeg: the angle from the mean, degrees

 private:
  double kappa_;
  double logBessel_;  // log I0(kappa)
};

// VonMises(kappa).logDensity(offsetDeg): the same double.
double vonMisesLogDensity(double offsetDeg, double kappa);

// The concentration whose mean resultant length I1(kappa) / I0(kappa) is `meanCos`
// (the maximum-likelihood estimate from the mean cosine of the offsets); 0 for
// meanCos <= 0, kMaxKappa for a meanCos that only a larger one reaches.
double kappaForMeanCos(double meanCos);

}  // namespace study::order
