#pragma once
// The order model's parameters estimated from every record at once by expectation-
// maximisation: the concentration kappa of the divergences' noise and the probability
// of each block state (so the rate of permutation per organ), unless given; and each
// record's direction of spiral.

#include <optional>
#include <vector>

#include "study/order/field_terms.h"
#include "study/order/order_hmm.h"

namespace study::order {

struct FitOptions {
  double angleDeg = 137.5;
  std::optional<double> kappa;  // kept fixed when given
  std::optional<double> rate;   // organs out of their regular place per organ, kept fixed
  // Set: the noise is the field's own placement law (field_terms.h), not the von Mises
  // noise about angleDeg; kappa is then not used.
  std::optional<FieldNoise> field;
  int jobs = 0;  // threads for the field's terms (0: every processor); no result depends on it
};

struct OrderFit {
  OrderModel model;
  std::vector<int> signs;      // per record: +1 or -1, the direction that fits it better
  double logLikelihood = 0;    // of every record, at `model`
  int iterations = 0;
  bool converged = false;
};

// The share of organs in blocks other than None that the block probabilities imply.
double ratePerOrgan(const OrderModel& model);

// Every record's azimuths in measured order (degrees, cumulative); records of any
// length (those under two organs inform nothing). Deterministic.
OrderFit fitOrder(const std::vector<std::vector<double>>& records, const FitOptions& options);

// The block probabilities (unless the rate is given) with the field's placement law as
// the noise: every record's terms fixed (null: a record that takes no part), so only
// the blocks' probabilities are estimated; kappa and the signs are left as they are.
OrderFit fitFieldOrder(const std::vector<const FieldTerms*>& records, const FitOptions& options);

}  // namespace study::order
