#include "inference/plant_resampling.h"

#include <algorithm>
#include <limits>
#include <map>

#include "shuffle_random.h"
#include "task_pool.h"

namespace study::inference {

std::vector<Plant> plantsOf(const std::vector<StudyRecord>& records) {
  std::vector<Plant> plants;
  std::map<std::string, std::size_t> index;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::string name = records[r].plant.empty() ? "#" + std::to_string(r) : records[r].plant;
    const auto [it, added] = index.emplace(name, plants.size());
    if (added) plants.push_back({name, {}});
    plants[it->second].records.push_back(r);
  }
  return plants;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  const double at = (static_cast<double>(v.size()) - 1) * q;
  const std::size_t lo = static_cast<std::size_t>(at);
  if (lo + 1 >= v.size()) return v.back();
  return v[lo] + (at - static_cast<double>(lo)) * (v[lo + 1] - v[lo]);
}

BootstrapResult bootstrapPlants(const FieldLikelihood& likelihood, const FitSettings& s,
                                const FieldParameters& estimate, int replicates,
                                std::uint64_t seed, const std::function<void(std::size_t)>& done) {
  const std::vector<Plant> plants = plantsOf(likelihood.records());
  const int jobs = jobCount(s.jobs);
  std::vector<FieldLikelihood> workers(static_cast<std::size_t>(jobs), likelihood);
  for (FieldLikelihood& w : workers) w.setJobs(1);
  std::vector<FieldParameters> fits(static_cast<std::size_t>(replicates));
  std::vector<char> converged(static_cast<std::size_t>(replicates), 1);
  runTasks(fits.size(), jobs, [&](std::size_t b, int worker) {
    ShuffleRandom random(seed, b, 1);
    std::vector<std::size_t> drawn;
    for (std::size_t k = 0; k < plants.size(); ++k) {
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
  for (char c : converged) out.unconverged += c ? 0 : 1;
  for (int i = 0; i < kFieldParameters; ++i) {
    std::vector<double> v;
    for (const FieldParameters& f : fits) v.push_back(parameterValue(f, i));
    out.low[static_cast<std::size_t>(i)] = quantile(v, 0.025);
    out.high[static_cast<std::size_t>(i)] = quantile(v, 0.975);
  }
  return out;
}

}  // namespace study::inference
