/*
 * Reduces each plant's records to one set of values, then compares the groups in each measure by
 * permuted labels and by bootstrap, and writes the outcome as CSV or as a text table.
 * groupedPlants makes the values, and compareGroupsByPlant repeats its steps for each entry of
 * kMeasures, so a plant can count in one measure and be absent from the other. Within a measure,
 * the groups stand in order of first appearance among the plants used, and the labels, sizes,
 * values and intervals are all indexed by that order.
 */
#include "study/inference/group_difference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "study/inference/plant_resampling.h"
#include "study/number_text.h"
#include "study/measure/record_summary.h"
#include "study/nulls/shuffle_random.h"

namespace study::inference {

namespace {

// Streams of the random numbers: one per permutation, one per bootstrap replicate.
constexpr std::uint64_t kPermutationStream = 1, kBootstrapStream = 2;

// A measure's value for a set of plants, from the plants' values.
struct Measure {
  const char* name;
  double (*value)(const std::vector<const GroupedPlant*>& plants);
  // Decides whether a plant enters the measure; `value` is called only with plants that passed.
  bool (*has)(const GroupedPlant& p);
};

// Each plant gives one number to the median, however many organs it has. The filter in kMeasures
// keeps NaN out of the vector.
double shareValue(const std::vector<const GroupedPlant*>& plants) {
  std::vector<double> v;
  for (const GroupedPlant* p : plants) v.push_back(p->medianShareBelow);
  return median(v);
}

// A ratio of totals, so plants with more organs weigh more: 1 expected of 10 organs and 3 of 20
// give 4 / 30 = 0.133, not the mean of the two rates, 0.125.
double rateValue(const std::vector<const GroupedPlant*>& plants) {
  double permuted = 0, organs = 0;
  for (const GroupedPlant* p : plants) {
    permuted += p->expectedPermuted;
    organs += p->orderedOrgans;
  }
  return organs > 0 ? permuted / organs : NAN;
}

const Measure kMeasures[] = {
    {"share_below", shareValue, [](const GroupedPlant& p) { return !std::isnan(p.medianShareBelow); }},
    {"permutation_rate", rateValue, [](const GroupedPlant& p) { return p.orderedOrgans > 0; }},
};

// The effect of the groups' values: the second minus the first, or the range.
double effectOf(const std::vector<double>& values) {
  // With two groups the sign tells the direction: 0.5 then 0.2 gives -0.3. With more, 0.2, 0.5 and
  // 0.3 give the range 0.3, which has no direction.
  if (values.size() == 2) return values[1] - values[0];
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return *hi - *lo;
}

}  // namespace

// `measures` and `order.records` are indexed like `records`, so one index r reaches a record's
// analyses and its order in both.
std::vector<GroupedPlant> groupedPlants(const std::vector<StudyRecord>& records,
                                        const std::vector<std::vector<OrganMeasures>>& measures,
                                        const std::map<int, std::string>& groups,
                                        const order::StudyOrder& order) {
  std::vector<GroupedPlant> out;
  for (const Plant& plant : plantsOf(records)) {
    GroupedPlant g;
    g.plant = plant.name;
    // The group is read from the plant's first record; the labels of its other records are not
    // consulted. Without a label there, or with an empty one, the plant is left out.
    const auto it = groups.find(records[plant.records.front()].id);
    if (it == groups.end() || it->second.empty()) continue;
    g.group = it->second;
    std::vector<double> shares;
    for (const std::size_t r : plant.records) {
      for (const OrganMeasures& m : measures[r])
        if (m.informative) shares.push_back(m.shareBelow);
      const order::RecordOrder& o = order.records[r];
      // Such a record adds to neither the sum nor the organ count, so the rate is not diluted. Its
      // informative shares were collected above and still count.
      if (o.tooShort || o.notFinite) continue;
      for (const order::OrganPlace& organ : o.organs) g.expectedPermuted += organ.pPermuted;
      g.orderedOrgans += static_cast<int>(o.organs.size());
    }
    // NaN marks a plant without a share, which the share_below filter looks for.
    g.medianShareBelow = shares.empty() ? NAN : median(shares);
    out.push_back(g);
  }
  return out;
}

GroupDifference compareGroupsByPlant(const std::vector<GroupedPlant>& plants,
                                     const GroupDifferenceOptions& options) {
  GroupDifference result;
  result.permutations = options.permutations;
  result.bootstrap = options.bootstrap;
  for (const Measure& measure : kMeasures) {
    // Pointers into `plants`, chosen anew for each measure.
    std::vector<const GroupedPlant*> used;
    std::vector<std::string> names;
    for (const GroupedPlant& p : plants) {
      if (!measure.has(p)) continue;
      used.push_back(&p);
      if (std::find(names.begin(), names.end(), p.group) == names.end()) names.push_back(p.group);
    }
    std::vector<int> label(used.size());
    std::vector<int> sizes(names.size(), 0);
    for (std::size_t i = 0; i < used.size(); ++i) {
      label[i] = static_cast<int>(std::find(names.begin(), names.end(), used[i]->group) - names.begin());
      ++sizes[static_cast<std::size_t>(label[i])];
    }
    // The size test runs only when there are groups, so min_element has an element to point to.
    // Every group must reach two plants with a value: sizes 5, 4 and 1 throw, although two of the
    // groups are large enough.
    if (names.size() < 2 || *std::min_element(sizes.begin(), sizes.end()) < 2)
      throw StudyError(std::string("comparing groups in ") + measure.name + " needs two groups "
                       "or more with two plants each that have a value");
    // The value of each group, in the order of `names`. Without `members`, the plants are sorted
    // into groups by `labels`; with it, the lists are taken as given and `labels` is ignored.
    const auto values = [&](const std::vector<int>& labels,
                            const std::vector<std::vector<const GroupedPlant*>>* members) {
      std::vector<double> v;
      for (std::size_t g = 0; g < names.size(); ++g) {
        if (members) {
          v.push_back(measure.value((*members)[g]));
          continue;
        }
        std::vector<const GroupedPlant*> in;
        for (std::size_t i = 0; i < used.size(); ++i)
          if (labels[i] == static_cast<int>(g)) in.push_back(used[i]);
        v.push_back(measure.value(in));
      }
      return v;
    };
    MeasureDifference d;
    d.measure = measure.name;
    d.groups = names;
    d.plants = sizes;
    d.value = values(label, nullptr);
    d.effect = effectOf(d.value);
    d.effectName = names.size() == 2 ? names[1] + " - " + names[0] : "range";

    // Permutations of the labels among the plants.
    int extreme = 0;
    // Both sides of the comparison below are absolute, which makes the test of two groups
    // two-sided.
    const double observed = std::fabs(d.effect);
    for (int k = 0; k < options.permutations; ++k) {
      ShuffleRandom random(options.seed, kPermutationStream, static_cast<std::uint64_t>(k));
      // Shuffling the existing labels, rather than drawing new ones, keeps the size of each group.
      const std::vector<int> order = randomPermutation(static_cast<int>(used.size()), random);
      std::vector<int> permuted(used.size());
      for (std::size_t i = 0; i < used.size(); ++i) permuted[i] = label[static_cast<std::size_t>(order[i])];
      // A relative margin keeps a permutation that ties the observed value in exact
      // arithmetic from falling below it by rounding.
      if (std::fabs(effectOf(values(permuted, nullptr))) >= observed * (1 - 1e-12)) ++extreme;
    }
    // The observed labelling counts as one of the permutations, so p is never 0: 49 extreme ones
    // of 9999 give 50 / 10000 = 0.005. With no permutations p is 1.
    d.p = (1.0 + extreme) / (options.permutations + 1.0);

    // The bootstrap: plants drawn with replacement within each group.
    std::vector<std::vector<const GroupedPlant*>> members(names.size());
    for (std::size_t i = 0; i < used.size(); ++i) members[static_cast<std::size_t>(label[i])].push_back(used[i]);
    std::vector<std::vector<double>> groupDraws(names.size());
    std::vector<double> effectDraws;
    for (int b = 0; b < options.bootstrap; ++b) {
      // The groups of one replicate draw from this generator in turn, so their order affects which
      // plants are drawn.
      ShuffleRandom random(options.seed, kBootstrapStream, static_cast<std::uint64_t>(b));
      std::vector<std::vector<const GroupedPlant*>> drawn(names.size());
      for (std::size_t g = 0; g < names.size(); ++g)
        for (std::size_t i = 0; i < members[g].size(); ++i)
          drawn[g].push_back(members[g][random.below(members[g].size())]);
      const std::vector<double> v = values(label, &drawn);
      for (std::size_t g = 0; g < v.size(); ++g) groupDraws[g].push_back(v[g]);
      // The effect is taken within the replicate, from groups drawn together. With more than two
      // groups it is a range, so no draw falls below 0.
      effectDraws.push_back(effectOf(v));
    }
    for (std::size_t g = 0; g < names.size(); ++g) {
      // Without replicates there are no draws to take a quantile of, and the interval is NaN.
      d.low.push_back(options.bootstrap > 0 ? quantile(groupDraws[g], 0.025) : NAN);
      d.high.push_back(options.bootstrap > 0 ? quantile(groupDraws[g], 0.975) : NAN);
    }
    d.effectLow = options.bootstrap > 0 ? quantile(effectDraws, 0.025) : NAN;
    d.effectHigh = options.bootstrap > 0 ? quantile(effectDraws, 0.975) : NAN;
    result.measures.push_back(d);
  }
  return result;
}

namespace {

// An undefined number becomes an empty cell rather than the text nan.
std::string cell(double v) { return std::isnan(v) ? "" : numberText(v); }

}  // namespace

std::string groupDifferenceCsv(const GroupDifference& r) {
  std::string text = "measure,group,plants,value,ci_low,ci_high,p_permutation\n";
  for (const MeasureDifference& d : r.measures) {
    int all = 0;
    // The group rows end in an empty p cell, since p belongs to the effect. Its row counts the
    // plants of all groups together.
    for (std::size_t g = 0; g < d.groups.size(); ++g) {
      all += d.plants[g];
      text += d.measure + "," + csvField(d.groups[g]) + "," + std::to_string(d.plants[g]) + "," +
              cell(d.value[g]) + "," + cell(d.low[g]) + "," + cell(d.high[g]) + ",\n";
    }
    // The effect's name contains group names taken from the data, so it is quoted like them.
    text += d.measure + "," + csvField(d.effectName) + "," + std::to_string(all) + "," +
            cell(d.effect) + "," + cell(d.effectLow) + "," + cell(d.effectHigh) + "," +
            numberText(d.p) + "\n";
  }
  return text;
}

std::string groupDifferenceTable(const GroupDifference& r) {
  std::string text;
  char line[512];
  std::snprintf(line, sizeof line, "%-18s %-24s %6s %9s %21s %9s\n", "measure", "group",
                "plants", "value", "95 % bootstrap", "p");
  text += line;
  for (const MeasureDifference& d : r.measures) {
    const auto row = [&](const std::string& group, int plants, double v, double lo, double hi,
                         const std::string& p) {
      // Names are cut to the column's 24 characters, which also shortens a long "B - A". Undefined
      // bounds are printed as numbers here, not left empty as in the CSV.
      std::snprintf(line, sizeof line, "%-18s %-24s %6d %9.4f   [%7.4f, %7.4f] %9s\n",
                    d.measure.c_str(), group.substr(0, 24).c_str(), plants, v, lo, hi, p.c_str());
      text += line;
    };
    int all = 0;
    for (std::size_t g = 0; g < d.groups.size(); ++g) {
      all += d.plants[g];
      row(d.groups[g], d.plants[g], d.value[g], d.low[g], d.high[g], "");
    }
    char p[32];
    std::snprintf(p, sizeof p, "%.4f", d.p);
    row(d.effectName, all, d.effect, d.effectLow, d.effectHigh, p);
  }
  text += std::to_string(r.permutations) + " permutations of the plants between the groups, " +
          std::to_string(r.bootstrap) + " bootstrap replicates of plants within each group\n";
  return text;
}

}  // namespace study::inference
