#pragma once
// Whether groups of plants (genotypes, treatments) differ, with the plant as the unit:
// in the median share_below (the median over a group's plants of each plant's median
// share_below) and in the rate of permuted organs (a group's posterior expected count
// of organs out of initiation order, from the order model fitted to every record at
// once, over its organs).
//
// The test permutes the group labels among the plants (the group sizes kept): the
// statistic is the difference of the two groups' values (the second group minus the
// first, in order of first appearance), or with more groups the range (largest minus
// least); p = (1 + permutations whose |statistic| is at least the observed one) /
// (permutations + 1), two-sided. The effect is the observed difference (or range),
// with a 95 % percentile interval from a bootstrap of plants within each group.
//
// Random numbers: permutation and bootstrap replicate i each draw from a stream of
// their own, from the seed and i (study/shuffle_random.h).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "study/order/order_reconstruction.h"
#include "study/measure/organ_measures.h"
#include "study/measure/study_records.h"

namespace study::inference {

struct GroupedPlant {
  std::string plant;
  std::string group;
  double medianShareBelow = 0;  // over its informative analyses; NaN with none
  double expectedPermuted = 0;  // sum of its organs' posterior probability of permutation
  int orderedOrgans = 0;        // organs the order model placed (records long enough)
};

// The plants of `records` (records.csv's names, study/inference/plant_resampling.h)
// that `groups` (record id -> group) puts in a group, with their values.
std::vector<GroupedPlant> groupedPlants(const std::vector<StudyRecord>& records,
                                        const std::vector<std::vector<OrganMeasures>>& measures,
                                        const std::map<int, std::string>& groups,
                                        const order::StudyOrder& order);

struct GroupDifferenceOptions {
  int permutations = 9999;
  int bootstrap = 2000;
  std::uint64_t seed = 1;
};

struct MeasureDifference {
  std::string measure;  // "share_below" or "permutation_rate"
  std::vector<std::string> groups;
  std::vector<int> plants;           // per group: the plants with a value
  std::vector<double> value, low, high;  // per group, with the bootstrap interval
  std::string effectName;            // "B - A", or "range"
  double effect = 0, effectLow = 0, effectHigh = 0;
  double p = 1;
};

struct GroupDifference {
  std::vector<MeasureDifference> measures;
  int permutations = 0;
  int bootstrap = 0;
};

// Throws StudyError when fewer than two groups have two plants each.
GroupDifference compareGroupsByPlant(const std::vector<GroupedPlant>& plants,
                                     const GroupDifferenceOptions& options);

// measure,group,plants,value,ci_low,ci_high,p_permutation: a row per group, then the
// effect's row (group "B - A" or "range") with p.
std::string groupDifferenceCsv(const GroupDifference& d);
// The same for a person.
std::string groupDifferenceTable(const GroupDifference& d);

}  // namespace study::inference
