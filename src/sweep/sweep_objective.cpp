#include "sweep_objective.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "messages.h"
#include "shuffle_random.h"

namespace sweep {

namespace {

// The null model's streams are (seed, record, shuffle); the bootstrap's use a record
// index no record has.
constexpr std::uint64_t kBootstrapStream = ~std::uint64_t{0};

}  // namespace

std::string objectiveName(Objective o) {
  switch (o) {
    case Objective::MedianShareBelow: return "median_share_below";
    case Objective::MedianAbsDeviationDeg: return "median_abs_deviation_deg";
    case Objective::MedianRatio: return "median_ratio";
  }
  return {};
}

Objective parseObjective(const std::string& name) {
  for (const Objective o : {Objective::MedianShareBelow, Objective::MedianAbsDeviationDeg,
                            Objective::MedianRatio})
    if (name == objectiveName(o)) return o;
  throw study::StudyError("--objective " + name +
                          ": not an objective; use median_share_below, "
                          "median_abs_deviation_deg or median_ratio");
}

double objectiveValue(Objective o, const study::OrganMeasures& m) {
  switch (o) {
    case Objective::MedianShareBelow: return m.shareBelow;
    case Objective::MedianAbsDeviationDeg: return std::fabs(m.deviationDeg);
    case Objective::MedianRatio: return m.ratio;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

void WeightedValues::add(double value, int record) {
  if (std::isnan(value)) return;
  values_.emplace_back(value, record);
  if (record >= static_cast<int>(perRecord_.size())) perRecord_.resize(record + 1, 0);
  ++perRecord_[record];
}

void WeightedValues::finish() {
  std::sort(values_.begin(), values_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}

double WeightedValues::median(const std::vector<int>& weights) const {
  long long n = 0;
  for (std::size_t r = 0; r < perRecord_.size(); ++r) n += perRecord_[r] * weights[r];
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  // Ranks 0-based in the multiset: n odd, rank n / 2; n even, ranks n / 2 - 1 and n / 2.
  const long long low = (n - 1) / 2, high = n / 2;
  double lowValue = 0;
  long long seen = 0;
  for (const auto& [value, record] : values_) {
    const long long next = seen + weights[record];
    if (low >= seen && low < next) lowValue = value;
    if (high >= seen && high < next) return low == high ? value : (lowValue + value) / 2;
    seen = next;
  }
  return std::numeric_limits<double>::quiet_NaN();  // not reached
}

std::vector<int> bootstrapWeights(std::uint64_t seed, int b, int records) {
  study::ShuffleRandom random(seed, kBootstrapStream, static_cast<std::uint64_t>(b));
  std::vector<int> weights(records, 0);
  for (int i = 0; i < records; ++i) ++weights[random.below(static_cast<std::uint64_t>(records))];
  return weights;
}

}  // namespace sweep
