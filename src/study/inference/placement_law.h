#pragma once
// The placement law: where a new organ stands given the inhibition that the older
// ones exert on its ring.
//
//   p(theta) = (1 - lapse) * exp(-I(theta) / T) / Z + lapse / (2 pi),
//   Z = sum over the ring's points k of exp(-S(k) / T) * (2 pi / points),
//
// the rectangle rule on the ring's sample points, each standing for an arc of
// 2 pi / points, so that a very large T gives the uniform density 1 / (2 pi) exactly.
// log Z is taken with the log-sum-exp trick (the least sum factored out), so neither a
// small T nor a large inhibition overflows or underflows to a wrong value.
//
// Threading: reentrant.

namespace study::inference {

// The true 2 pi: the law is a density on the circle, not on the ring's 6.283 turn.
constexpr double kCircle = 6.283185307179586;

struct PlacementLaw {
  double temperature = 1;  // T > 0; 0 places at the least-inhibited ring point
  double lapse = 0;        // in [0, 1): the share placed uniformly at random
};

// log Z + least / T for the ring sums sums[0 .. points - 1] whose least is `least`:
// log Z with the least factored out, which stays in range whatever T.
double logPartitionAboveLeast(const double* sums, int points, double least, double temperature);

// log p(theta) for an organ whose inhibition is `actual`, on a ring of sums
// sums[0 .. points - 1] with least `least`. T must be > 0.
double logPlacement(const double* sums, int points, double least, double actual,
                    const PlacementLaw& law);

// log(exp(a) + exp(b)), exact for a or b of -infinity.
double logAddExp(double a, double b);

}  // namespace study::inference
