#include "sweep/sweep_shard.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>

#include "core/grid_analysis.h"
#include "core/window.h"
#include "study/messages.h"
#include "study/number_text.h"
#include "study/organ_measures.h"
#include "study/record_summary.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_shard_file.h"
#include "study/task_pool.h"

namespace sweep {

namespace {

// Ring sums held at once per analysis: the betas are taken in chunks below this.
constexpr std::size_t kHeldSums = std::size_t{1} << 22;

using SetMeasures = std::vector<std::vector<study::OrganMeasures>>;  // [set of the shard]

struct ShardWork {
  std::vector<SetMeasures> records;  // [record][set]
  std::atomic<std::size_t> remaining{0};
};

struct Scratch {
  core::GridAnalyser analyser;
  std::vector<core::AnalysisResult> results;
  std::vector<double> sums;
  std::vector<int> lengths, acting;
};

// The analyses of record `r` for every set of shard `shard`, window by window as the
// plug-in takes them (core/window.h).
void analyseRecord(const SweepJob& job, std::size_t shard, const study::StudyRecord& record,
                   Scratch& w, SetMeasures& out) {
  const SweepGrid& grid = job.grid;
  const SweepSet set = grid.set((shard - 1) * grid.setsPerShard() + 1, job.base);
  const std::vector<double> betas = grid.shardBetas(job.base);
  const std::vector<int> maxPrims = grid.shardMaxPrims(job.base);
  const std::size_t nb = betas.size(), nm = maxPrims.size();
  out.assign(nb * nm, {});
  const std::vector<core::Primordium>& prims = record.prims;
  const long long count = static_cast<long long>(prims.size());
  const long long analyses = std::max<long long>(0, count - set.minPrims);
  for (auto& measures : out) measures.reserve(static_cast<std::size_t>(analyses));
  const std::size_t points = set.analysis.ringPoints > 0 ? set.analysis.ringPoints : 0;
  // Without analyses.csv only the summaries' and the objective's measures are written.
  const study::RingMeasures ring =
      job.options.keepAnalyses ? study::RingMeasures::All : study::RingMeasures::ForSummary;
  const std::size_t chunk = std::max<std::size_t>(1, kHeldSums / std::max<std::size_t>(1, nm * points));
  w.lengths.resize(nm);
  w.acting.resize(nm);
  core::GridParameters p;
  p.distance = set.analysis.distance;
  p.alpha = set.analysis.alpha;
  p.ringPoints = set.analysis.ringPoints;
  for (int c = 0;; ++c) {
    int longest = 0, last = 0;
    if (!core::analysisWindow(c, count, set.minPrims, maxPrims[0], last)) break;
    for (std::size_t m = 0; m < nm; ++m) {
      core::analysisWindow(c, count, set.minPrims, maxPrims[m], last);
      w.acting[m] = last - c;
      w.lengths[m] = last > c ? last - c : 0;
      longest = std::max(longest, w.lengths[m]);
    }
    p.acting = w.lengths;
    for (std::size_t b0 = 0; b0 < nb; b0 += chunk) {
      const std::size_t b1 = std::min(nb, b0 + chunk);
      p.betas.assign(betas.begin() + b0, betas.begin() + b1);
      w.results.resize((b1 - b0) * nm);
      w.sums.resize((b1 - b0) * nm * points);
      w.analyser.analyse(prims.data() + c, 1 + longest, p, w.results.data(), w.sums.data());
      for (std::size_t b = b0; b < b1; ++b)
        for (std::size_t m = 0; m < nm; ++m) {
          const std::size_t r = (b - b0) * nm + m;
          study::OrganMeasures om;
          om.record = record.id;
          om.prim = c;
          om.acting = w.acting[m];
          om.age = prims[c].age;
          study::fillRingMeasures(w.results[r], w.sums.data() + r * points,
                                  static_cast<int>(points), prims[c].angle, om, ring);
          out[b * nm + m].push_back(om);
        }
    }
  }
}

std::string shardText(const SweepJob& job, const std::string& owner, std::size_t shard,
                      std::vector<SetMeasures>& records,
                      const std::vector<std::vector<int>>& resamples) {
  const SweepGrid& grid = job.grid;
  const std::size_t per = grid.setsPerShard();
  const std::size_t firstId = (shard - 1) * per + 1;
  const Objective o = job.options.objective;
  const ObjectiveKind& kind = objectiveKind(o);
  const std::size_t nr = records.size();
  std::string sets, recordLines, analyses;
  std::size_t best = 0;
  double bestValue = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::size_t> resampleBest(resamples.size(), 0);
  std::vector<double> resampleValue(resamples.size(), std::numeric_limits<double>::quiet_NaN());
  const study::NullOptions& nulls = job.options.nulls;
  study::StudyData setData;  // the nulls' study: the records under the set's parameters
  if (nulls.any()) setData = job.data;
  for (std::size_t i = 0; i < per; ++i) {
    const std::size_t id = firstId + i;
    const std::string prefix = std::to_string(id) + ",";
    std::vector<std::vector<study::OrganMeasures>> measures(nr);
    for (std::size_t r = 0; r < nr; ++r) measures[r] = std::move(records[r][i]);
    std::vector<study::RecordSummary> rows = study::summarizeStudy(job.data, measures);
    if (nulls.any()) {
      const SweepSet set = grid.set(id, job.base);
      setData.parameters.minPrims = set.minPrims;
      setData.parameters.maxPrims = set.maxPrims;
      setData.parameters.analysis = set.analysis;
      study::applyNulls(setData, measures, nulls, 1, {}, rows);
    }
    for (std::size_t r = 0; r < nr; ++r)
      recordLines += prefix + study::summaryCsvLine(rows[r], false) + "\n";
    std::string pooled = study::summaryCsvLine(rows.back(), nulls.columns());
    pooled = pooled.substr(pooled.find(',', pooled.find(',') + 1) + 1);  // after "all,all,"
    sets += prefix;
    for (const double v : grid.values(id)) sets += study::numberText(v) + ",";
    sets += pooled + "\n";
    if (job.options.keepAnalyses)
      for (std::size_t r = 0; r < nr; ++r)
        for (const study::OrganMeasures& m : measures[r])
          analyses += prefix + study::measuresCsvLine(m, job.data.records[r].plant) + "\n";

    const double value = setObjective(o, rows.back());
    if (betterObjective(o, value, bestValue)) {
      best = id;
      bestValue = value;
    }
    if (resamples.empty() || std::isnan(value)) continue;
    WeightedValues values;
    for (std::size_t r = 0; r < nr; ++r)
      for (const study::OrganMeasures& m : measures[r])
        values.add(kind.ofAnalysis(m), static_cast<int>(r));
    values.finish();
    for (std::size_t b = 0; b < resamples.size(); ++b) {
      const double v = values.median(resamples[b]);
      if (betterObjective(o, v, resampleValue[b])) {
        resampleBest[b] = id;
        resampleValue[b] = v;
      }
    }
  }
  ShardBody body;
  body.sets = std::move(sets);
  body.records = std::move(recordLines);
  body.analyses = std::move(analyses);
  if (best) body.best = std::to_string(best) + "," + study::numberText(bestValue) + "\n";
  for (std::size_t b = 0; b < resamples.size(); ++b)
    if (resampleBest[b])
      body.bootstrap += std::to_string(b) + "," + std::to_string(resampleBest[b]) + "," +
                        study::numberText(resampleValue[b]) + "\n";
  return shardFileText(job, owner, shard, body);
}

}  // namespace

std::string setsHeader(const SweepGrid& grid, const study::NullOptions& nulls) {
  std::string h = "set,";
  for (const SweepAxis& a : grid.axes()) h += a.key + ",";
  const std::string pooled = study::summaryCsvHeader(nulls.columns());
  return h + pooled.substr(pooled.find(',', pooled.find(',') + 1) + 1);  // after "record,plant,"
}

std::string recordsHeader() { return "set," + study::summaryCsvHeader(false); }

std::string analysesHeader() { return std::string("set,") + study::kMeasuresHeader; }

namespace {

double analysisCount(const SweepJob& job) {
  double n = 0;
  for (const study::StudyRecord& r : job.data.records) n += static_cast<double>(r.prims.size());
  return n;
}

std::string gigabytes(double bytes) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  return text;
}

// This machine's memory, or the process's limit of address space or data when lower.
double memoryBound() {
  double bound = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      bound = std::min(bound, static_cast<double>(limit.rlim_cur));
  }
  return bound;
}

double bootstrapMemory(const SweepJob& job) {
  return static_cast<double>(job.options.bootstrap) *
         static_cast<double>(job.data.records.size()) * sizeof(int);
}

}  // namespace

double shardMemory(const SweepJob& job, std::size_t shardsInWork) {
  return bootstrapMemory(job) + static_cast<double>(shardsInWork) *
                                    static_cast<double>(job.grid.setsPerShard()) *
                                    analysisCount(job) * sizeof(study::OrganMeasures);
}

void checkShardMemory(const SweepJob& job, std::size_t shardsInWork) {
  const double need = shardMemory(job, shardsInWork), bound = memoryBound();
  if (need <= bound) return;
  const double weights = bootstrapMemory(job);
  throw study::StudyError(
      "the sweep would hold " + gigabytes(need) + " at once, more than the " + gigabytes(bound) +
      " this process may use (" + gigabytes(weights) + " of bootstrap weights: " +
      std::to_string(job.options.bootstrap) + " resamples x " +
      std::to_string(job.data.records.size()) + " records; " + gigabytes(need - weights) +
      " of measures: " + std::to_string(job.grid.setsPerShard()) + " sets per shard x " +
      study::numberText(analysisCount(job)) + " organs x " + std::to_string(shardsInWork) +
      " shards in work at once); use fewer --bootstrap resamples, fewer --jobs, or fewer beta and MaxPrims "
      "values");
}

ShardRun computeShards(const SweepJob& job, const std::vector<std::size_t>& shards, int jobs,
                       const std::function<void(std::size_t)>& progress, std::size_t stopAfter) {
  ShardRun run;
  const std::size_t nr = job.data.records.size();
  if (shards.empty() || nr == 0) return run;
  jobs = std::clamp(study::jobCount(jobs), 1, kMostJobs);
  checkShardMemory(job, std::min<std::size_t>(static_cast<std::size_t>(jobs), shards.size()));
  std::vector<std::vector<int>> resamples(job.options.bootstrap);
  for (int b = 0; b < job.options.bootstrap; ++b)
    resamples[b] = bootstrapWeights(job.options.seed, b, study::plantUnits(job.data.records));

  std::vector<std::unique_ptr<ShardWork>> work(shards.size());
  for (auto& w : work) {
    w = std::make_unique<ShardWork>();
    w->records.resize(nr);
    w->remaining = nr;
  }
  std::vector<Scratch> scratch(jobs);
  std::atomic<std::size_t> written{0};
  const std::string owner = shardOwner(job);
  study::runTasks(
      shards.size() * nr, jobs,
      [&](std::size_t task, int worker) {
        const std::size_t si = task / nr, r = task % nr;
        ShardWork& w = *work[si];
        analyseRecord(job, shards[si], job.data.records[r], scratch[worker], w.records[r]);
        if (w.remaining.fetch_sub(1) != 1) return;
        // The shard's last record: its file, then its memory back.
        const std::string text = shardText(job, owner, shards[si], w.records, resamples);
        std::vector<SetMeasures>().swap(w.records);
        writeFileAtomically(shardPath(job, shards[si]), text);
        if (written.fetch_add(1) + 1 == stopAfter) ::kill(::getpid(), SIGKILL);
      },
      progress);
  run.computed = written;
  return run;
}

}  // namespace sweep
