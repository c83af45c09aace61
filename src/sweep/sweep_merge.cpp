#include "sweep/sweep_merge.h"

#include <cmath>
#include <limits>
#include <memory>

#include "study/messages.h"
#include "study/number_text.h"
#include "study/record_summary.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_heatmap.h"
#include "sweep/sweep_shard.h"
#include "sweep/sweep_shard_file.h"

namespace sweep {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string interval(double low, double high) {
  if (std::isnan(low)) return "no interval";
  return "95 % " + study::numberText(low) + " to " + study::numberText(high);
}

}  // namespace

std::string idRuns(const std::vector<std::size_t>& ids, std::size_t shown) {
  std::string out;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    if (runs++ == shown) return out + ", ...";
    out += (out.empty() ? "" : ", ") + std::to_string(ids[i]) +
           (j > i ? "-" + std::to_string(ids[j]) : "");
    i = j + 1;
  }
  return out;
}

MergedSweep mergeSweep(const SweepJob& job, bool heatmaps) {
  const SweepGrid& grid = job.grid;
  const std::size_t shards = grid.shardCount();
  const std::vector<std::size_t> missing = missingShards(job, 1, shards);
  if (!missing.empty())
    throw study::StudyError(std::to_string(missing.size()) + " of " + std::to_string(shards) +
                            " shards are missing: " + idRuns(missing) +
                            "; compute them with the sweep command again (it resumes) or "
                            "qorstudy sweep-shard " + job.out + " ID");

  AtomicFile sets(job.out + "/sets.csv"), records(job.out + "/records.csv");
  std::unique_ptr<AtomicFile> analyses;
  if (job.options.keepAnalyses) {
    analyses = std::make_unique<AtomicFile>(job.out + "/analyses.csv");
    analyses->write(analysesHeader() + "\n");
  }
  sets.write(setsHeader(grid) + "\n");
  records.write(recordsHeader() + "\n");

  const Objective o = job.options.objective;
  const std::string owner = shardOwner(job);
  std::vector<double> objective(grid.setCount() + 1, kNaN);
  MergedSweep merged;
  merged.value = kNaN;
  const int nb = job.options.bootstrap;
  std::vector<std::size_t> resampleBest(nb, 0);
  std::vector<double> resampleValue(nb, kNaN);
  for (std::size_t s = 1; s <= shards; ++s) {
    const std::string path = shardPath(job, s);
    const ShardContents sh = readShardFile(readWholeFile(path), path, job, owner, s);
    sets.write(sh.body.sets);
    records.write(sh.body.records);
    if (analyses) analyses->write(sh.body.analyses);
    const std::size_t first = (s - 1) * grid.setsPerShard() + 1;
    for (std::size_t i = 0; i < sh.objective.size(); ++i) objective[first + i] = sh.objective[i];
    // Shards come in set order, so a strict comparison keeps the lower id on a tie.
    if (betterObjective(o, sh.bestValue, merged.value)) {
      merged.best = sh.best;
      merged.value = sh.bestValue;
    }
    for (const ShardResample& r : sh.resamples)
      if (betterObjective(o, r.value, resampleValue[r.resample])) {
        resampleBest[r.resample] = r.set;
        resampleValue[r.resample] = r.value;
      }
  }

  const std::size_t axes = grid.axes().size();
  merged.low.assign(axes, kNaN);
  merged.high.assign(axes, kNaN);
  std::vector<std::vector<double>> drawn(axes);
  for (const std::size_t id : resampleBest) {
    if (id == 0) continue;
    ++merged.resamples;
    const std::vector<double> v = grid.values(id);
    for (std::size_t a = 0; a < axes; ++a) drawn[a].push_back(v[a]);
  }
  for (std::size_t a = 0; a < axes && merged.resamples > 0; ++a) {
    merged.low[a] = study::quantile(drawn[a], 0.025);
    merged.high[a] = study::quantile(drawn[a], 0.975);
  }

  std::string bestHeader = "set,objective,value,resamples";
  std::string bestRow;
  const std::string name = objectiveName(job.options.objective);
  if (merged.best) {
    merged.values = grid.values(merged.best);
    bestRow = std::to_string(merged.best) + "," + name + "," + study::numberText(merged.value) +
              "," + std::to_string(merged.resamples);
    merged.summary = "best set " + std::to_string(merged.best) + " of " +
                     std::to_string(grid.setCount()) + " (" + name + " " +
                     study::numberText(merged.value) + "):";
    for (std::size_t a = 0; a < axes; ++a) {
      const std::string& key = grid.axes()[a].key;
      bestHeader += "," + key + "," + key + "_low," + key + "_high";
      bestRow += "," + study::numberText(merged.values[a]) + "," +
                 study::numberText(merged.low[a]) + "," + study::numberText(merged.high[a]);
      merged.summary += std::string(a ? "," : "") + " " + key + " " +
                        study::numberText(merged.values[a]) + " (" +
                        interval(merged.low[a], merged.high[a]) + ")";
    }
    merged.summary += "; intervals from " + std::to_string(merged.resamples) +
                      " bootstrap resamples of " + std::to_string(job.data.records.size()) +
                      " records";
  } else {
    merged.summary = "no best set: " + name + " is undefined for every set (no analyses?)";
  }
  writeFileAtomically(job.out + "/best.csv", bestHeader + "\n" + (bestRow.empty() ? "" : bestRow + "\n"));
  sets.commit();
  records.commit();
  if (analyses) analyses->commit();
  if (heatmaps && merged.best) drawHeatmaps(job, objective, merged.best);
  merged.leftTemporaries =
      removeLeftTemporaries(job.out + "/shards") + removeLeftTemporaries(job.out);
  return merged;
}

}  // namespace sweep
