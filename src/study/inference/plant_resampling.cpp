/*
 * Refits the field model on subsets of records chosen by whole plants, never by single organs.
 * plantsOf groups record indices, and each public routine hands a task per replicate or per plant
 * to runTasks, where a worker's own copy of the likelihood is pointed at the subset with
 * useRecords and then refitted. Results go into slots numbered by task, so the output order does
 * not depend on which task ends first. A copy keeps the subset of its last task, so useRecords has
 * to come before any fit or evaluation.
 */
#include "study/inference/plant_resampling.h"

#include <algorithm>
#include <limits>
#include <map>

#include "study/inference/clock_model.h"
#include "study/number_text.h"
#include "study/nulls/shuffle_random.h"
#include "study/task_pool.h"

namespace study::inference {

std::vector<Plant> plantsOf(const std::vector<StudyRecord>& records) {
  std::vector<Plant> plants;
  std::map<std::string, std::size_t> index;
  for (std::size_t r = 0; r < records.size(); ++r) {
    // Nameless records must not merge into one plant under the empty name, so each takes its index
    // as a name: record 4 becomes "#4".
    const std::string name = records[r].plant.empty() ? "#" + std::to_string(r) : records[r].plant;
    // The map gives the position in `plants`, which keeps first-appearance order; the map's own
    // order is alphabetical.
    const auto [it, added] = index.emplace(name, plants.size());
    if (added) plants.push_back({name, {}});
    plants[it->second].records.push_back(r);
  }
  return plants;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  // For {1, 2, 4, 8} and q = 0.5, `at` is 1.5 and `lo` is 1, so the result is 2 + 0.5 * (4 - 2) =
  // 3. An empty sample gives NaN.
  const double at = (static_cast<double>(v.size()) - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(at);
  // No upper neighbour at q = 1 or with a single value, so the largest is returned instead of
  // reading past the end.
  if (lo + 1 >= v.size()) return v.back();
  return v[lo] + (at - static_cast<double>(lo)) * (v[lo + 1] - v[lo]);
}

BootstrapResult bootstrapPlants(const FieldLikelihood& likelihood, const FitSettings& s,
                                const FieldParameters& estimate, int replicates,
                                std::uint64_t seed, const std::function<void(std::size_t)>& done) {
  const std::vector<Plant> plants = plantsOf(likelihood.records());
  const int jobs = jobCount(s.jobs);
  std::vector<FieldLikelihood> workers(static_cast<std::size_t>(jobs), likelihood);
  // The threads are spent across the replicates, so each copy works with one job.
  for (FieldLikelihood& w : workers) w.setJobs(1);
  std::vector<FieldParameters> fits(static_cast<std::size_t>(replicates));
  // char and not bool: vector<bool> packs flags into shared words, and tasks writing neighbouring
  // flags would then race.
  std::vector<char> converged(static_cast<std::size_t>(replicates), 1);
  runTasks(fits.size(), jobs, [&](std::size_t b, int worker) {
    ShuffleRandom random(seed, b, 1);
    std::vector<std::size_t> drawn;
    for (std::size_t k = 0; k < plants.size(); ++k) {
      // A plant drawn twice puts its records in the list twice; one not drawn is absent from this
      // replicate.
      const Plant& p = plants[random.below(plants.size())];
      drawn.insert(drawn.end(), p.records.begin(), p.records.end());
    }
    FieldLikelihood& l = workers[static_cast<std::size_t>(worker)];
    l.useRecords(drawn);
    const FitResult r = refitField(l, s, estimate);
    fits[b] = r.best;
    converged[b] = r.converged ? 1 : 0;
  }, done);
  BootstrapResult out;
  out.replicates = replicates;
  // Unconverged fits are only counted: their parameters still enter the percentiles below.
  for (char c : converged) out.unconverged += c ? 0 : 1;
  // Each parameter gets its interval from its own sorted values, apart from the others. With 1000
  // replicates the upper end lies at 974.025, just above the 975th smallest value.
  for (int i = 0; i < kFieldParameters; ++i) {
    std::vector<double> v;
    for (const FieldParameters& f : fits) v.push_back(parameterValue(f, i));
    out.low[static_cast<std::size_t>(i)] = quantile(v, 0.025);
    out.high[static_cast<std::size_t>(i)] = quantile(v, 0.975);
  }
  return out;
}

namespace {

// A job per plant, each on a likelihood of its own thread, the rows in plant order.
std::vector<std::string> perPlant(const FieldLikelihood& likelihood, const FitSettings& s,
                                  const std::function<std::string(FieldLikelihood&, std::size_t)>& row,
                                  const std::function<void(std::size_t)>& done) {
  const std::vector<Plant> plants = plantsOf(likelihood.records());
  const int jobs = jobCount(s.jobs);
  std::vector<FieldLikelihood> workers(static_cast<std::size_t>(jobs), likelihood);
  for (FieldLikelihood& w : workers) w.setJobs(1);
  std::vector<std::string> rows(plants.size());
  runTasks(plants.size(), jobs, [&](std::size_t k, int worker) {
    // `row` receives a likelihood still set to an earlier task's records and must select its own
    // first. Its k means the same plant as in the caller, because both get their list from
    // plantsOf on the same records.
    rows[k] = row(workers[static_cast<std::size_t>(worker)], k);
  }, done);
  return rows;
}

}  // namespace

std::string perPlantCsvText(const FieldLikelihood& likelihood, const FitSettings& s,
                            const FieldParameters& estimate,
                            const std::function<void(std::size_t)>& done) {
  const std::vector<Plant> plants = plantsOf(likelihood.records());
  std::string out = "plant,organs,log_likelihood,alpha,beta,Distance,temperature,lapse,converged\n";
  for (const std::string& row : perPlant(likelihood, s, [&](FieldLikelihood& l, std::size_t k) {
         l.useRecords(plants[k].records);
         const FitResult r = refitField(l, s, estimate);
         std::string line = csvField(plants[k].name) + "," + std::to_string(r.value.used) + "," +
                            numberText(r.value.logLikelihood);
         for (int i = 0; i < kFieldParameters; ++i) line += "," + numberText(parameterValue(r.best, i));
         return line + "," + (r.converged ? "1" : "0") + "\n";
       }, done))
    out += row;
  return out;
}

std::string leaveOneOutCsvText(const FieldLikelihood& likelihood, const FitSettings& s,
                               const FieldParameters& estimate,
                               const std::function<void(std::size_t)>& done) {
  const std::vector<Plant> plants = plantsOf(likelihood.records());
  // Kept as numbers beside the text rows so that the totals are added in plant order after the
  // tasks, with the same rounding for any number of threads.
  std::vector<double> field(plants.size()), clock(plants.size());
  std::vector<int> organs(plants.size());
  const std::vector<std::string> rows = perPlant(likelihood, s, [&](FieldLikelihood& l, std::size_t k) {
    std::vector<std::size_t> others;
    for (std::size_t j = 0; j < plants.size(); ++j)
      if (j != k) others.insert(others.end(), plants[j].records.begin(), plants[j].records.end());
    l.useRecords(others);
    const FitResult trained = refitField(l, s, estimate);
    // The clock is fitted while `l` still holds the other plants; after the next useRecords,
    // clockTerms(l) describes the plant left out.
    const ClockFit clockFit = fitClock(clockTerms(l));
    l.useRecords(plants[k].records);
    const LikelihoodValue v = l.evaluate(trained.best);
    field[k] = v.logLikelihood;
    organs[k] = v.used;
    // kappa and lapse come from the other plants, the terms from this one.
    clock[k] = clockLogLikelihood(clockTerms(l), clockFit.kappa, clockFit.lapse);
    return csvField(plants[k].name) + "," + std::to_string(v.used) + "," + numberText(field[k]) +
           "," + numberText(clock[k]) + "\n";
  }, done);
  std::string out = "plant,organs,field_log_likelihood,clock_log_likelihood\n";
  double f = 0, c = 0;
  int n = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    out += rows[k];
    f += field[k];
    c += clock[k];
    n += organs[k];
  }
  return out + "all," + std::to_string(n) + "," + numberText(f) + "," + numberText(c) + "\n";
}

}  // namespace study::inference
