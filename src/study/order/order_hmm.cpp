#include "study/order/order_hmm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "study/order/field_terms.h"
#include "study/order/von_mises.h"

namespace study::order {

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();
constexpr int kStart = static_cast<int>(kStateCount);  // the state before the first block
constexpr int kSlots = kStart + 1;

double logAdd(double a, double b) {
  if (a == kNone) return b;
  if (b == kNone) return a;
  const double m = std::max(a, b);
  return m + std::log1p(std::exp(-std::abs(a - b)));
}

// The terms that every recursion shares, for one record and one model of von Mises
// noise. A recursion asks for a block's prior, its own divergences (`inside`), the
// divergence that enters it from the block before (`entry`), and what the record's
// last block adds at its end (`last`).
class VonMisesTerms {
 public:
  VonMisesTerms(const std::vector<double>& az, const OrderModel& model, int sign)
      : az_(az), noise_(model.kappa), mean_(sign * model.angleDeg) {
    for (std::size_t s = 0; s < kStateCount; ++s)
      logPrior_[s] = model.blockProb[s] > 0 ? std::log(model.blockProb[s]) : kNone;
  }
  std::size_t organs() const { return az_.size(); }
  bool fits(int state, std::size_t start) const {
    return start + blockStates()[state].length <= az_.size();
  }
  double prior(int state) const { return logPrior_[state]; }
  // The offset of the divergence from organ i to organ j from its mean.
  double offset(std::size_t i, std::size_t j, double mean) const { return az_[j] - az_[i] - mean; }
  // The block's own divergences: log density, or the sum of the noise's cosines.
  double inside(int state, std::size_t start, bool cosine) const {
    const BlockState& b = blockStates()[state];
    const double mean = b.kind == Kind::Coinitiated ? 0.0 : mean_;
    double sum = 0;
    for (int k = 0; k + 1 < b.length; ++k) {
      const double x = offset(start + b.trueOrder[k], start + b.trueOrder[k + 1], mean);
      sum += cosine ? std::cos(x * kRadian) : noise_.logDensity(x);
    }
    return sum;
  }
  // The divergence from the last organ (in initiation order) of block `from`, which
  // ends at `start`, to the first of block `to`, which begins there.
  double entry(int from, int to, std::size_t start, bool cosine) const {
    if (from == kStart) return 0.0;
    const BlockState& a = blockStates()[from];
    const std::size_t last = start - a.length + a.trueOrder[a.length - 1];
    const std::size_t first = start + blockStates()[to].trueOrder[0];
    const double x = offset(last, first, mean_);
    return cosine ? std::cos(x * kRadian) : noise_.logDensity(x);
  }
  double last(int) const { return 0.0; }

 private:
  static constexpr double kRadian = 3.14159265358979323846 / 180.0;
  const std::vector<double>& az_;
  VonMises noise_;
  double mean_;
  std::array<double, kStateCount> logPrior_{};
};

using Table = std::vector<std::array<double, kSlots>>;

Table emptyTable(std::size_t n) {
  std::array<double, kSlots> none;
  none.fill(kNone);
  return Table(n + 1, none);
}

// The field's terms: a block's organs placed by the field of the organs older than
// each, the block after it known (field_terms.h); every term sits in `entry`, which
// joins a block to the one after it, and the record's last block's in `last`.
class FieldBlockTerms {
 public:
  FieldBlockTerms(const FieldTerms& field, const std::array<double, kStateCount>& blockProb)
      : field_(field) {
    for (std::size_t s = 0; s < kStateCount; ++s)
      logPrior_[s] = blockProb[s] > 0 ? std::log(blockProb[s]) : kNone;
  }
  std::size_t organs() const { return field_.organs(); }
  bool fits(int state, std::size_t start) const {
    return start + blockStates()[state].length <= field_.organs();
  }
  double prior(int state) const { return logPrior_[state]; }
  double inside(int, std::size_t, bool) const { return 0.0; }
  double entry(int from, int to, std::size_t start, bool cosine) const {
    if (from == kStart || cosine) return 0.0;
    return field_.blockTerm(from, start - blockStates()[from].length, to);
  }
  double last(int state) const {
    return field_.blockTerm(state, field_.organs() - blockStates()[state].length, kEndOfRecord);
  }

 private:
  const FieldTerms& field_;
  std::array<double, kStateCount> logPrior_{};
};

template <class Terms>
OrderPath bestPath(const Terms& terms) {
  OrderPath path;
  const std::size_t n = terms.organs();
  if (n == 0) return path;
  Table best = emptyTable(n);
  std::vector<std::array<int, kSlots>> from(n + 1);
  best[0][kStart] = 0;
  for (std::size_t e = 0; e < n; ++e)
    for (int b = 0; b < kStart; ++b) {
      if (!terms.fits(b, e) || terms.prior(b) == kNone) continue;
      const double own = terms.prior(b) + terms.inside(b, e, false);
      const std::size_t end = e + blockStates()[b].length;
      for (int t = 0; t < kSlots; ++t) {
        if (best[e][t] == kNone) continue;
        const double v = best[e][t] + own + terms.entry(t, b, e, false);
        if (v > best[end][b]) {
          best[end][b] = v;
          from[end][b] = t;
        }
      }
    }
  for (int t = 0; t < kStart; ++t)
    if (best[n][t] != kNone) best[n][t] += terms.last(t);
  int state = 0;
  for (int t = 1; t < kStart; ++t)
    if (best[n][t] > best[n][state]) state = t;
  path.logJoint = best[n][state];
  for (std::size_t end = n; end > 0;) {
    path.states.push_back(state);
    const int previous = from[end][state];
    end -= blockStates()[state].length;
    state = previous;
  }
  std::reverse(path.states.begin(), path.states.end());
  std::size_t start = 0;
  for (int s : path.states) {
    const BlockState& b = blockStates()[s];
    for (int k = 0; k < b.length; ++k) path.initiation.push_back(static_cast<int>(start) + b.trueOrder[k]);
    start += b.length;
  }
  return path;
}

template <class Terms>
OrderPosterior posterior(const Terms& terms) {
  OrderPosterior post;
  const std::size_t n = terms.organs();
  post.pPermuted.assign(n, 0.0);
  if (n == 0) return post;
  Table forward = emptyTable(n), backward = emptyTable(n);
  forward[0][kStart] = 0;
  for (std::size_t e = 0; e < n; ++e)
    for (int b = 0; b < kStart; ++b) {
      if (!terms.fits(b, e) || terms.prior(b) == kNone) continue;
      const double own = terms.prior(b) + terms.inside(b, e, false);
      double& into = forward[e + blockStates()[b].length][b];
      for (int t = 0; t < kSlots; ++t)
        if (forward[e][t] != kNone)
          into = logAdd(into, forward[e][t] + own + terms.entry(t, b, e, false));
    }
  for (int t = 0; t < kStart; ++t) backward[n][t] = terms.last(t);
  backward[n][kStart] = 0.0;
  for (std::size_t e = n; e-- > 0;)
    for (int t = 0; t < kSlots; ++t) {
      if (forward[e][t] == kNone) continue;
      double sum = kNone;
      for (int b = 0; b < kStart; ++b) {
        if (!terms.fits(b, e) || terms.prior(b) == kNone) continue;
        sum = logAdd(sum, terms.prior(b) + terms.inside(b, e, false) +
                              terms.entry(t, b, e, false) +
                              backward[e + blockStates()[b].length][b]);
      }
      backward[e][t] = sum;
    }
  post.logLikelihood = backward[0][kStart];
  // Each step from block t to block b, weighted by its posterior probability.
  for (std::size_t e = 0; e < n; ++e)
    for (int b = 0; b < kStart; ++b) {
      if (!terms.fits(b, e) || terms.prior(b) == kNone) continue;
      const BlockState& block = blockStates()[b];
      const double own = terms.prior(b) + terms.inside(b, e, false);
      const double ownCos = terms.inside(b, e, true);
      const double after = backward[e + block.length][b];
      double blockPost = 0;
      for (int t = 0; t < kSlots; ++t) {
        if (forward[e][t] == kNone) continue;
        const double xi =
            std::exp(forward[e][t] + own + terms.entry(t, b, e, false) + after - post.logLikelihood);
        blockPost += xi;
        post.expectedCos += xi * (ownCos + terms.entry(t, b, e, true));
      }
      post.expectedBlocks[b] += blockPost;
      if (block.kind != Kind::None)
        for (int k = 0; k < block.length; ++k) post.pPermuted[e + k] += blockPost;
    }
  for (double& p : post.pPermuted) p = std::min(p, 1.0);
  return post;
}

}  // namespace

OrderPath bestOrder(const std::vector<double>& azimuthsDeg, const OrderModel& model, int sign) {
  return bestPath(VonMisesTerms(azimuthsDeg, model, sign));
}

OrderPosterior orderPosterior(const std::vector<double>& azimuthsDeg, const OrderModel& model,
                              int sign) {
  return posterior(VonMisesTerms(azimuthsDeg, model, sign));
}

OrderPath bestOrder(const FieldTerms& field, const std::array<double, kStateCount>& blockProb) {
  return bestPath(FieldBlockTerms(field, blockProb));
}

OrderPosterior orderPosterior(const FieldTerms& field,
                              const std::array<double, kStateCount>& blockProb) {
  return posterior(FieldBlockTerms(field, blockProb));
}

}  // namespace study::order
