#include "study/order/order_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "study/order/von_mises.h"

namespace study::order {

namespace {

constexpr int kMaxIterations = 2000;
// No state's probability falls to 0: a reordering that one data set lacks stays
// possible in the next record, and its logarithm finite.
constexpr double kLeastProb = 1e-6;

// The block probabilities with the perturbed states in the proportions of `weights`
// and None set so that the rate per organ is `rate`.
std::array<double, kStateCount> withRate(const std::array<double, kStateCount>& weights,
                                         double rate) {
  double mass = 0, organs = 0;
  for (std::size_t s = 1; s < kStateCount; ++s) {
    mass += weights[s];
    organs += weights[s] * blockStates()[s].length;
  }
  const double meanLength = organs / mass;  // organs of a perturbed block, on average
  // rate = q L / (1 - q + q L) for q the probability that a block is perturbed.
  const double q = rate / (meanLength * (1 - rate) + rate);
  std::array<double, kStateCount> p{};
  p[0] = 1 - q;
  for (std::size_t s = 1; s < kStateCount; ++s) p[s] = q * weights[s] / mass;
  return p;
}

// The M-step of the block probabilities from the expected blocks of each state.
void updateBlocks(const std::array<double, kStateCount>& blocks, const FitOptions& options,
                  std::array<double, kStateCount>& weights, OrderModel& m) {
  double total = 0;
  for (double b : blocks) total += b;
  for (std::size_t s = 0; s < kStateCount; ++s)
    weights[s] = std::max(blocks[s] / total, kLeastProb);
  if (options.rate) {
    m.blockProb = withRate(weights, *options.rate);
  } else {
    double sum = 0;
    for (double w : weights) sum += w;
    for (std::size_t s = 0; s < kStateCount; ++s) m.blockProb[s] = weights[s] / sum;
  }
}

int bestSign(const std::vector<double>& az, const OrderModel& model) {
  const double plus = orderPosterior(az, model, 1).logLikelihood;
  const double minus = orderPosterior(az, model, -1).logLikelihood;
  return minus > plus ? -1 : 1;
}

}  // namespace

double ratePerOrgan(const OrderModel& model) {
  double perturbed = 0, all = 0;
  for (std::size_t s = 0; s < kStateCount; ++s) {
    const double organs = model.blockProb[s] * blockStates()[s].length;
    all += organs;
    if (s > 0) perturbed += organs;
  }
  return all > 0 ? perturbed / all : 0.0;
}

OrderFit fitOrder(const std::vector<std::vector<double>>& records, const FitOptions& options) {
  OrderFit fit;
  OrderModel& m = fit.model;
  m.angleDeg = options.angleDeg;
  m.kappa = options.kappa.value_or(5.0);
  std::array<double, kStateCount> weights;
  weights.fill(1.0);
  m.blockProb = withRate(weights, options.rate.value_or(0.1));
  fit.signs.assign(records.size(), 1);

  // A record's direction is chosen at the start and checked again once the estimate
  // has settled (two passes more per record, so not at every iteration): it changes
  // only where the parameters moved far.
  for (std::size_t r = 0; r < records.size(); ++r)
    if (records[r].size() >= 2) fit.signs[r] = bestSign(records[r], m);
  double previous = -std::numeric_limits<double>::infinity();
  for (fit.iterations = 1; fit.iterations <= kMaxIterations; ++fit.iterations) {
    std::array<double, kStateCount> blocks{};
    double cosines = 0, divergences = 0, logL = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (records[r].size() < 2) continue;
      const OrderPosterior post = orderPosterior(records[r], m, fit.signs[r]);
      logL += post.logLikelihood;
      cosines += post.expectedCos;
      divergences += static_cast<double>(records[r].size() - 1);
      for (std::size_t s = 0; s < kStateCount; ++s) blocks[s] += post.expectedBlocks[s];
    }
    fit.logLikelihood = logL;
    if (divergences == 0) {
      fit.converged = true;
      break;
    }
    if (std::abs(logL - previous) <= 1e-10 * (1 + std::abs(logL))) {
      bool changed = false;
      for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].size() < 2) continue;
        const int sign = bestSign(records[r], m);
        changed = changed || sign != fit.signs[r];
        fit.signs[r] = sign;
      }
      if (!changed) {
        fit.converged = true;
        break;
      }
      previous = -std::numeric_limits<double>::infinity();
      continue;  // the same model again, with the new directions
    }
    previous = logL;
    if (!options.kappa) m.kappa = kappaForMeanCos(cosines / divergences);
    updateBlocks(blocks, options, weights, m);
  }
  fit.iterations = std::min(fit.iterations, kMaxIterations);
  return fit;
}

OrderFit fitFieldOrder(const std::vector<const FieldTerms*>& records, const FitOptions& options) {
  OrderFit fit;
  OrderModel& m = fit.model;
  m.angleDeg = options.angleDeg;
  m.kappa = 0;
  std::array<double, kStateCount> weights;
  weights.fill(1.0);
  m.blockProb = withRate(weights, options.rate.value_or(0.1));
  fit.signs.assign(records.size(), 1);
  double previous = -std::numeric_limits<double>::infinity();
  for (fit.iterations = 1; fit.iterations <= kMaxIterations; ++fit.iterations) {
    std::array<double, kStateCount> blocks{};
    double logL = 0;
    bool any = false;
    for (const FieldTerms* r : records) {
      if (!r) continue;
      any = true;
      const OrderPosterior post = orderPosterior(*r, m.blockProb);
      logL += post.logLikelihood;
      for (std::size_t s = 0; s < kStateCount; ++s) blocks[s] += post.expectedBlocks[s];
    }
    fit.logLikelihood = logL;
    if (!any || std::abs(logL - previous) <= 1e-10 * (1 + std::abs(logL))) {
      fit.converged = true;
      break;
    }
    previous = logL;
    updateBlocks(blocks, options, weights, m);
  }
  fit.iterations = std::min(fit.iterations, kMaxIterations);
  return fit;
}

}  // namespace study::order
