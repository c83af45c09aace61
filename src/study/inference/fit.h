#pragma once
// The field model's parameters by maximum likelihood, with profile-likelihood intervals.
//
// The free parameters (any of alpha, beta, Distance, temperature, lapse may be held at a
// value) start from the best point of a coarse grid (each geometry's rings computed once,
// the temperature and lapse tried on them) and are then refined by NLopt's BOBYQA, a
// bounded derivative-free local method (Sbplx when one parameter alone is free, which
// BOBYQA cannot take): the likelihood has no analytic gradient, and it is smooth
// between changes of the set of informative organs. The temperature is searched on a
// log scale. A 95 % profile interval of a parameter holds the values where
// 2 (log L_max - log L_profile) <= 3.84, the other free parameters re-fitted at each;
// its ends are found by stepping out from the estimate and then bisecting.
//
// Threading: the grid and the profiles run on `jobs` threads, each with a likelihood of
// its own; the results are the same doubles whatever the number.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "study/inference/likelihood.h"

namespace study::inference {

constexpr int kFieldParameters = 5;
// In FieldParameters' order: alpha, beta, Distance, temperature, lapse.
extern const std::array<const char*, kFieldParameters> kFieldParameterNames;
// The search's bounds: below, each parameter's least value; above, the largest one.
extern const std::array<double, kFieldParameters> kLowerBounds, kUpperBounds;

// The index of a parameter by its name, or -1.
int fieldParameterIndex(const std::string& name);

double parameterValue(const FieldParameters& f, int i);
void setParameterValue(FieldParameters& f, int i, double v);

struct FitSettings {
  std::array<std::optional<double>, kFieldParameters> fixed;
  bool profiles = true;      // the profile intervals (slower)
  int jobs = 1;
  int maxEvaluations = 4000;  // of the main search
};

struct ParameterFit {
  double estimate = 0;
  double profileLow = 0, profileHigh = 0;  // NaN without profiles or when fixed
  bool fixed = false;
  bool onBound = false;              // the estimate lies on a bound
  bool lowAtBound = false, highAtBound = false;  // the interval reached a bound
};

struct FitResult {
  FieldParameters best;
  LikelihoodValue value;  // at the estimate
  std::array<ParameterFit, kFieldParameters> parameters;
  int freeParameters = 0;
  bool converged = true;
  int evaluations = 0;
  // Times the search started again from a profile's point of higher log L.
  int restarts = 0;
  std::vector<std::string> warnings;  // at bounds, flat profiles, no convergence
};

// `progress`, when set, is called on the calling thread with (steps done, steps in all).
FitResult fitField(FieldLikelihood& likelihood, const FitSettings& s,
                   const std::function<void(std::size_t, std::size_t)>& progress = {});

// The search alone from `start` (no grid, no intervals): for bootstrap replicates and
// subsets, started from the full data's estimate.
FitResult refitField(FieldLikelihood& likelihood, const FitSettings& s,
                     const FieldParameters& start);

}  // namespace study::inference
