#include "sweep/sweep_objective.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/constants.h"
#include "study/messages.h"
#include "study/nulls/shuffle_random.h"

namespace sweep {

namespace {

// The null model's streams are (seed, record, shuffle); the bootstrap's use a record
// index no record has.
constexpr std::uint64_t kBootstrapStream = ~std::uint64_t{0};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A ring point's share of the ring: share_below's step.
double shareStep(int ringPoints) { return ringPoints > 0 ? 1.0 / ringPoints : kNaN; }

// The angle between two ring points, in degrees: the least-inhibited angle's step.
double angleStep(int ringPoints) {
  return ringPoints > 0 ? core::kFullTurn / ringPoints * 180.0 / M_PI : kNaN;
}

// The ratio of inhibitions has no step of its own: it moves with the field's slope.
double noStep(int) { return kNaN; }

}  // namespace

// An uninformative analysis gives no value (a NaN, which every median leaves out), as the
// summaries leave it out: a shard's objective and its bootstrap's then agree.
const ObjectiveKind kObjectives[3] = {
    {Objective::MedianShareBelow, "median_share_below",
     [](const study::OrganMeasures& m) { return m.informative ? m.shareBelow : kNaN; },
     [](const study::RecordSummary& s) { return s.medianShareBelow; }, true, shareStep,
     "1/RingPoints: one ring point's share of the ring"},
    {Objective::MedianAbsDeviationDeg, "median_abs_deviation_deg",
     [](const study::OrganMeasures& m) { return m.informative ? std::fabs(m.deviationDeg) : kNaN; },
     [](const study::RecordSummary& s) { return s.medianAbsDeviationDeg; }, true, angleStep,
     "the angle between two ring points, in degrees"},
    {Objective::MedianRatio, "median_ratio",
     [](const study::OrganMeasures& m) { return m.informative ? m.ratio : kNaN; },
     [](const study::RecordSummary& s) { return s.medianRatio; }, true, noStep,
     "none: the ratio moves with the field's slope, not in ring points; only ties are "
     "counted"},
};

const ObjectiveKind& objectiveKind(Objective o) {
  for (const ObjectiveKind& k : kObjectives)
    if (k.objective == o) return k;
  return kObjectives[0];  // not reached: every enumerator has its row
}

std::string objectiveName(Objective o) { return objectiveKind(o).name; }

Objective parseObjective(const std::string& name) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kObjectives); ++i) {
    if (name == kObjectives[i].name) return kObjectives[i].objective;
    names += std::string(i == 0 ? "" : i + 1 == std::size(kObjectives) ? " or " : ", ") +
             kObjectives[i].name;
  }
  throw study::StudyError("--objective " + name + ": not an objective; use " + names);
}

double objectiveValue(Objective o, const study::OrganMeasures& m) {
  return objectiveKind(o).ofAnalysis(m);
}

bool leftOutAsUninformative(std::size_t analyses, std::size_t informative) {
  return 2 * (analyses - informative) > analyses;
}

double setObjective(Objective o, const study::RecordSummary& pooled) {
  return leftOutAsUninformative(pooled.analyses, pooled.informative)
             ? kNaN
             : objectiveKind(o).ofSummary(pooled);
}

bool betterObjective(Objective o, double value, double best) {
  if (std::isnan(value)) return false;
  if (std::isnan(best)) return true;
  return objectiveKind(o).lowerIsBetter ? value < best : value > best;
}

void WeightedValues::reserve(std::size_t values, std::size_t units) {
  values_.reserve(values);
  perUnit_.reserve(units);
}

void WeightedValues::add(double value, int unit) {
  if (std::isnan(value)) return;
  values_.emplace_back(value, unit);
  if (unit >= static_cast<int>(perUnit_.size())) perUnit_.resize(unit + 1, 0);
  ++perUnit_[unit];
}

void WeightedValues::finish() {
  std::sort(values_.begin(), values_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // A stride of about the units balances the binary search (units per step) against
  // the walk inside a block (a stride's values at most, for the low rank).
  const std::size_t units = perUnit_.size();
  stride_ = std::max<std::size_t>(8, units);
  const std::size_t blocks = values_.size() / stride_ + 1;
  prefix_.assign(blocks * units, 0);
  std::vector<int> counts(units, 0);
  for (std::size_t i = 0, k = 0; k < blocks; ++k) {
    std::copy(counts.begin(), counts.end(), prefix_.begin() + static_cast<std::ptrdiff_t>(k * units));
    for (const std::size_t end = std::min(values_.size(), (k + 1) * stride_); i < end; ++i)
      ++counts[static_cast<std::size_t>(values_[i].second)];
  }
}

long long WeightedValues::countBefore(std::size_t block, const std::vector<int>& weights) const {
  const std::size_t units = perUnit_.size();
  const int* counts = prefix_.data() + block * units;
  long long n = 0;
  for (std::size_t u = 0; u < units; ++u) n += static_cast<long long>(counts[u]) * weights[u];
  return n;
}

double WeightedValues::median(const std::vector<int>& weights) const {
  long long n = 0;
  for (std::size_t u = 0; u < perUnit_.size(); ++u) n += perUnit_[u] * weights[u];
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  // Ranks 0-based in the multiset: n odd, rank n / 2; n even, ranks n / 2 - 1 and n / 2.
  const long long low = (n - 1) / 2, high = n / 2;
  // The last block that begins at or before rank `low`: the walk starts there with the
  // count the walk from the first value would have reached, so it meets the same values.
  std::size_t first = 0, last = prefix_.size() / std::max<std::size_t>(1, perUnit_.size());
  while (last - first > 1) {
    const std::size_t mid = first + (last - first) / 2;
    if (countBefore(mid, weights) <= low)
      first = mid;
    else
      last = mid;
  }
  long long seen = countBefore(first, weights);
  double lowValue = 0;
  for (std::size_t i = first * stride_; i < values_.size(); ++i) {
    const auto& [value, unit] = values_[i];
    const long long next = seen + weights[static_cast<std::size_t>(unit)];
    if (low >= seen && low < next) lowValue = value;
    if (high >= seen && high < next) return low == high ? value : (lowValue + value) / 2;
    seen = next;
  }
  return std::numeric_limits<double>::quiet_NaN();  // not reached
}

std::vector<int> bootstrapWeights(std::uint64_t seed, int b, const std::vector<int>& plantOf) {
  study::ShuffleRandom random(seed, kBootstrapStream, static_cast<std::uint64_t>(b));
  const int plants = plantOf.empty() ? 0 : *std::max_element(plantOf.begin(), plantOf.end()) + 1;
  std::vector<int> drawn(plants, 0);
  for (int i = 0; i < plants; ++i) ++drawn[random.below(static_cast<std::uint64_t>(plants))];
  std::vector<int> weights(plantOf.size());
  for (std::size_t r = 0; r < plantOf.size(); ++r) weights[r] = drawn[plantOf[r]];
  return weights;
}

}  // namespace sweep
