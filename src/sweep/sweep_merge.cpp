#include "sweep/sweep_merge.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "study/messages.h"
#include "study/number_text.h"
#include "study/record_summary.h"
#include "study/task_pool.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_shard.h"
#include "sweep/sweep_shard_file.h"
#include "sweep/sweep_slurm.h"

namespace sweep {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string interval(double low, double high) {
  if (std::isnan(low)) return "no interval";
  return "95 % " + study::numberText(low) + " to " + study::numberText(high);
}

}  // namespace

std::string idRuns(const std::vector<std::size_t>& ids, std::size_t shown, const char* separator) {
  std::string out;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    if (runs++ == shown) return out + separator + "...";
    out += (out.empty() ? "" : separator) + std::to_string(ids[i]) +
           (j > i ? "-" + std::to_string(ids[j]) : "");
    i = j + 1;
  }
  return out;
}

MergedSweep mergeSweep(const SweepJob& job, int jobs) {
  const SweepGrid& grid = job.grid;
  const std::size_t shards = grid.shardCount();
  const std::vector<std::size_t> missing = missingShards(job, 1, shards);
  if (!missing.empty())
    throw study::StudyError(std::to_string(missing.size()) + " of " + std::to_string(shards) +
                            " shards are missing: " + idRuns(missing) +
                            (resubmission(job, missing).empty()
                                 ? "; compute them with the sweep command again (it resumes) or "
                                   "qorstudy sweep-shard " + job.out + " ID"
                                 : "; an array task failed or has not run: submit the tasks of "
                                   "these shards again with " + resubmission(job, missing) +
                                   ", then qorstudy sweep-merge " + job.out));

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
  MergedSweep merged;
  merged.objective.assign(grid.setCount() + 1, kNaN);
  merged.value = kNaN;
  const int nb = job.options.bootstrap;
  std::vector<std::size_t> resampleBest(nb, 0);
  std::vector<double> resampleValue(nb, kNaN);
  // The shards are read and checked on every thread, a window of them at a time (so
  // what is held does not grow with the sweep), and taken in set order on this one.
  const int threads = study::jobCount(jobs);
  const std::size_t window = 4 * static_cast<std::size_t>(threads);
  std::vector<ShardContents> read(std::min(window, shards));
  for (std::size_t s0 = 1; s0 <= shards; s0 += window) {
    const std::size_t count = std::min(window, shards - s0 + 1);
    // The first fault in set order is the one said, whichever thread met it first.
    std::vector<std::exception_ptr> faults(count);
    study::runTasks(count, threads, [&](std::size_t i, int) {
      const std::string path = shardPath(job, s0 + i);
      try {
        read[i] = readShardFile(readWholeFile(path), path, job, owner, s0 + i);
      } catch (...) {
        faults[i] = std::current_exception();
      }
    });
    for (const std::exception_ptr& fault : faults)
      if (fault) std::rethrow_exception(fault);
    for (std::size_t i = 0; i < count; ++i) {
      ShardContents sh = std::move(read[i]);
      const std::size_t s = s0 + i;
      sets.write(sh.body.sets);
      records.write(sh.body.records);
      if (analyses) analyses->write(sh.body.analyses);
      const std::size_t first = (s - 1) * grid.setsPerShard() + 1;
      for (std::size_t k = 0; k < sh.objective.size(); ++k) merged.objective[first + k] = sh.objective[k];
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
  merged.leftTemporaries =
      removeLeftTemporaries(job.out + "/shards") + removeLeftTemporaries(job.out);
  return merged;
}

}  // namespace sweep
