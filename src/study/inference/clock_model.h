#pragma once
// The fixed-angle clock: each organ stands one golden divergence (137.5 degrees, with
// the model's 6.283 radians to the turn) from the next older one, turned the same way
// all along a plant, with von Mises noise and a lapse of its own:
//
//   p(theta_c) = (1 - lapse) * exp(kappa cos(delta - s g)) / (2 pi I0(kappa)) + lapse / (2 pi),
//
// delta = theta_c - theta_(c+1), g the golden divergence, s = +1 or -1 per plant. The
// sign of each plant is the better of the two for the kappa and lapse tried; kappa and
// the lapse are found by NLopt's Sbplx (kappa on a log scale). Its parameters for the
// AIC: kappa, the lapse and one sign per plant.
//
// Threading: reentrant.

#include <string>
#include <vector>

#include "study/inference/likelihood.h"

namespace study::inference {

struct ClockTerm {
  double delta = 0;  // theta_c - theta_(c+1), radians
  int plant = 0;     // the plant's index among those of the data
  int weight = 1;    // times the organ counts
};

struct ClockFit {
  double kappa = 0;
  double lapse = 0;
  double logLikelihood = 0;
  int signs = 0;          // plants, each with a sign
  int parameters = 0;     // 2 + signs
  std::vector<int> sign;  // per plant
};

// The clock's terms for the organs that the field's log-likelihood took at its
// last evaluation (informative and counted), plants named by records.csv (a record
// without a plant name is a plant of its own).
std::vector<ClockTerm> clockTerms(const FieldLikelihood& field);

ClockFit fitClock(const std::vector<ClockTerm>& terms);

// log L of the clock with these values, each plant's sign the better one.
double clockLogLikelihood(const std::vector<ClockTerm>& terms, double kappa, double lapse,
                          std::vector<int>* sign = nullptr);

}  // namespace study::inference
