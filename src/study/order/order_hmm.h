#pragma once
// The hidden Markov model over a record's local reorderings: the most probable
// initiation order (Viterbi) and each organ's posterior probability of being out of its
// regular place (forward-backward), in time linear in the organs, in log space.
//
// The record is its organs' azimuths in measured order (degrees, cumulative). A path
// cuts the organs into blocks (reorder_states.h), each drawn independently with the
// probability `blockProb` of its state; the organs in initiation order (the blocks'
// organs in their `trueOrder`, block after block) have divergences that are
// `sign` * angle plus von Mises noise of concentration kappa, except the one inside a
// co-initiated pair, which is 0 plus the same noise. Every path has one divergence
// fewer than organs, so the likelihoods of paths compare directly.

#include <array>
#include <vector>

#include "study/order/reorder_states.h"

namespace study::order {

struct OrderModel {
  double angleDeg = 137.5;  // the canonical divergence, degrees
  double kappa = 10.0;      // the von Mises concentration of every divergence
  std::array<double, kStateCount> blockProb{};  // a block's state, summing to 1
};

// The best path: its states, block by block, and the measured positions in initiation
// order.
struct OrderPath {
  double logJoint = 0;            // log of the path's probability with the azimuths
  std::vector<int> states;        // index into blockStates(), one per block
  std::vector<int> initiation;    // initiation[k]: the measured position of the k-th organ
};

struct OrderPosterior {
  double logLikelihood = 0;          // log of the sum over every path
  std::vector<double> pPermuted;     // per organ: the probability its block is not None
  std::array<double, kStateCount> expectedBlocks{};  // expected blocks of each state
  double expectedCos = 0;  // expected sum, over the divergences, of the noise's cosine
};

// sign: +1 or -1, the direction of the record's spiral. Empty azimuths give an empty
// path and a likelihood of 0.
OrderPath bestOrder(const std::vector<double>& azimuthsDeg, const OrderModel& model, int sign);
OrderPosterior orderPosterior(const std::vector<double>& azimuthsDeg, const OrderModel& model,
                              int sign);

// The same recursions with the field's placement law instead of the von Mises noise
// (field_terms.h): the blocks drawn with `blockProb`, each organ's term its placement
// law's log density. expectedCos is 0.
class FieldTerms;
OrderPath bestOrder(const FieldTerms& field, const std::array<double, kStateCount>& blockProb);
OrderPosterior orderPosterior(const FieldTerms& field,
                              const std::array<double, kStateCount>& blockProb);

}  // namespace study::order
