#pragma once
// What makes a parameter set best, and how sure that is: the objective (a pooled
// median of the summary, smaller is better) and the bootstrap over records.
//
// A bootstrap resample draws as many plants as there are, with replacement (the plant
// is the unit: a plant split into several records is drawn whole, study/study_records.h
// plantUnits); its objective for a set is the same pooled median taken over the
// analyses of the drawn plants' records (a plant drawn twice counts twice). The draws come from the seed and the
// resample's index alone, so every shard and every thread sees the same resamples.

#include <cstdint>
#include <string>
#include <vector>

#include "study/measure/organ_measures.h"
#include "study/measure/record_summary.h"

namespace sweep {

enum class Objective { MedianShareBelow, MedianAbsDeviationDeg, MedianRatio };

// One objective: everything the shards, the merge and the command line know of it.
struct ObjectiveKind {
  Objective objective;
  const char* name;  // the summary's column of sets.csv that holds it, read by this name
  double (*ofAnalysis)(const study::OrganMeasures&);  // the value it takes the median of
  double (*ofSummary)(const study::RecordSummary&);   // that median, as the summary has it
  bool lowerIsBetter;
  // How far the objective moves when the organ's least-inhibited ring point moves by
  // one point, on a ring of `ringPoints` points; NaN when no such step exists.
  double (*ringStep)(int ringPoints);
  const char* stepText;  // what that step is, for the report
};

// Every objective, the default first.
extern const ObjectiveKind kObjectives[3];

const ObjectiveKind& objectiveKind(Objective o);
// "median_share_below", "median_abs_deviation_deg", "median_ratio": the summary's
// column names.
std::string objectiveName(Objective o);
// Throws study::StudyError naming the objectives for any other text.
Objective parseObjective(const std::string& name);
// The analysis's value that the objective takes the median of.
double objectiveValue(Objective o, const study::OrganMeasures& m);
// A set more than half of whose analyses are uninformative says little about where
// organs stand: it is never a sweep's best, on the whole data or in a resample.
bool leftOutAsUninformative(std::size_t analyses, std::size_t informative);
// The set's objective as the best set is chosen by: its pooled summary's value, NaN
// for a set left out as uninformative.
double setObjective(Objective o, const study::RecordSummary& pooled);

// Whether `value` beats `best` (which may be NaN: nothing yet). NaN never wins; a tie
// does not, so the first set (the lower id) keeps it.
bool betterObjective(Objective o, double value, double best);

// The objective's values of one set, each with the unit it comes from (a record, or
// whatever a resample draws), ready for medians under any unit weights.
//
// A median under weights finds its middle ranks by binary search over prefix counts
// per unit taken every few sorted values, then walks at most a few values: about
// units x log(values / units) operations per resample instead of a walk over all values.
class WeightedValues {
 public:
  void reserve(std::size_t values, std::size_t units);  // room for that many, made once
  void add(double value, int unit);  // a NaN is left out, as the summary leaves it out
  void finish();                     // sorts and counts; call once after the last add
  // The median over the values, each counted weights[unit] times: the middle value,
  // or the mean of the middle two, of that multiset; NaN when it is empty. With every
  // weight 1 it is study::median of the values. `weights` covers every unit added.
  double median(const std::vector<int>& weights) const;

 private:
  // The weighted count of the values before sorted position `block` x stride_.
  long long countBefore(std::size_t block, const std::vector<int>& weights) const;

  std::vector<std::pair<double, int>> values_;  // sorted by value after finish()
  std::vector<long long> perUnit_;              // values of each unit, for the multiset's size
  std::size_t stride_ = 1;                      // sorted values between two prefix counts
  // prefix_[k * perUnit_.size() + u]: values of unit u among the first k x stride_ sorted.
  std::vector<int> prefix_;
};

// The record weights of bootstrap resample `b` (0-based): each record's weight is the
// number of times its plant was drawn. `plantOf[r]` is record r's plant, 0 .. plants - 1
// (plantUnits); with every record its own plant the draws are the records'.
std::vector<int> bootstrapWeights(std::uint64_t seed, int b, const std::vector<int>& plantOf);

}  // namespace sweep
