/*
 * Checks that every shard file of a sweep is there, then folds them into one result: the best set,
 * each resample's best set, and the lines of the tables. Shards are read in parallel into a reused
 * buffer, but only the calling thread merges them, in set order, so ties and table bytes do not
 * depend on timing. The resample winners then become the intervals, and the summary text is built
 * from them. The last window's lines stay in that buffer until the closing step, which finishes
 * all tables before it renames the first and can run on a second thread beside the caller's
 * callback.
 */
#include "sweep/sweep_merge.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "study/messages.h"
#include "study/number_text.h"
#include "study/measure/record_summary.h"
#include "study/measure/study_parameters.h"
#include "study/measure/study_verdict.h"
#include "study/task_pool.h"
#include "sweep/sweep_files.h"
#include "sweep/sweep_shard.h"
#include "sweep/sweep_shard_file.h"
#include "sweep/sweep_slurm.h"

namespace sweep {

namespace {

// NaN stands for "no value" here: betterObjective lets any number beat it and never lets it win,
// so a running best can start from it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// "37.5 %" for 0.375.
std::string percentText(double share) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f %%", 100 * share);
  return text;
}

// Testing `low` alone is enough, since mergeSweep sets both bounds of an axis together or leaves
// both NaN. `onEdge` may be NaN on its own, for an axis with a single value.
std::string interval(double low, double high, double onEdge) {
  if (std::isnan(low)) return "no interval";
  std::string text = "95 % " + study::numberText(low) + " to " + study::numberText(high);
  if (!std::isnan(onEdge)) text += "; " + percentText(onEdge) + " of resamples on an edge";
  return text;
}

// Why the best value `v` of axis `a` lies on the grid's edge, or "".
std::string edgeNote(const SweepAxis& a, double v) {
  // A single value is both lowest and highest, so an edge would say nothing about the grid.
  if (a.values.size() < 2) return "";
  const auto [low, high] = std::minmax_element(a.values.begin(), a.values.end());
  const std::string shown = a.key + " " + study::numberText(v);
  if (v == *low) {
    // The neighbour just outside the grid is put to the parameter's own rule: for an integer axis
    // 3, 4, 5 with best value 3 that is 2, for a real axis the very next double. If even that one
    // is refused, the grid cannot be extended on this side and the advice is dropped.
    const double below = a.integer ? v - 1 : std::nextafter(v, -HUGE_VAL);
    if (!study::refusedValueText(a.key, below).empty())
      return shown + " is the grid's lowest value, and no lower one is allowed";
    return shown + " is the grid's lowest value: extend the grid below it";
  }
  if (v == *high) {
    const double above = a.integer ? v + 1 : std::nextafter(v, HUGE_VAL);
    if (!study::refusedValueText(a.key, above).empty())
      return shown + " is the grid's highest value, and no higher one is allowed";
    return shown + " is the grid's highest value: extend the grid above it";
  }
  return "";
}

// The comparisons are exact, so `v` must be one of the axis's own values, not a recomputed or
// rounded one.
bool onEdge(const SweepAxis& a, double v) {
  if (a.values.size() < 2) return false;
  const auto [low, high] = std::minmax_element(a.values.begin(), a.values.end());
  return v == *low || v == *high;
}

std::string setsText(std::size_t n) { return std::to_string(n) + (n == 1 ? " set" : " sets"); }

// The pooled p-values of the best set's line of sets.csv.
study::RecordSummary nullsOfLine(const std::string& header, const std::string& line) {
  study::RecordSummary s;
  std::size_t h = 0, l = 0;
  for (;;) {
    const std::size_t hn = header.find(',', h), ln = line.find(',', l);
    // At the last field `hn` is npos; `hn - h` is then larger than what is left, and substr cuts
    // it to the rest of the text.
    const std::string name = header.substr(h, hn - h);
    const std::optional<double> read = study::parseNumber(line.substr(l, ln - l));
    const double v = read ? *read : kNaN;  // an empty field: not run, or undefined
    if (name == "p_position") s.pPosition = v;
    if (name == "p_shuffle") s.pShuffle = v;
    if (name == "p_shuffle_se") s.pShuffleSe = v;
    if (name == "p_golden") s.pGolden = v;
    if (hn == std::string::npos || ln == std::string::npos) return s;
    h = hn + 1;
    l = ln + 1;
  }
}

}  // namespace

// Joins ids into a run only while each is the one before plus 1, so they must be ascending without
// repeats. With `shown` 2, the ids 3, 7, 12, 13 give "3, 7, ...": the third run finds `runs`
// already at 2.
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

MergedSweep mergeSweep(const SweepJob& job, int jobs, const Alongside& alongside) {
  const SweepGrid& grid = job.grid;
  const std::size_t shards = grid.shardCount();
  // Done before any AtomicFile is made, so a sweep with missing shards stops here without starting
  // a table.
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

  AtomicFile sets(job.out + "/sets.csv"), records(job.out + "/" + kSetsByRecord);
  // Stays null unless the analyses are kept; the later steps test the pointer rather than the
  // option.
  std::unique_ptr<AtomicFile> analyses;
  if (job.options.keepAnalyses) {
    analyses = std::make_unique<AtomicFile>(job.out + "/analyses.csv");
    analyses->write(analysesHeader() + "\n");
  }
  sets.write(setsHeader(grid, job.options.nulls) + "\n");
  records.write(recordsHeader() + "\n");

  const Objective o = job.options.objective;
  const std::string owner = shardOwner(job);
  // Set ids start at 1, so the vectors indexed by id have one extra entry and leave entry 0
  // unused.
  std::vector<bool> leftOut(grid.setCount() + 1, false);
  std::string bestLine;
  MergedSweep merged;
  merged.objective.assign(grid.setCount() + 1, kNaN);
  merged.value = kNaN;
  const int nb = job.options.bootstrap;
  // Id 0 means that no set has won this resample yet; one that no shard has a winner for keeps 0
  // and is skipped below.
  std::vector<std::size_t> resampleBest(nb, 0);
  std::vector<double> resampleValue(nb, kNaN);
  // The shards are read and checked on every thread, a window of them at a time (so
  // what is held does not grow with the sweep), and taken in set order on this one.
  const int threads = study::jobCount(jobs);
  // With 8 threads a window is 32 shards, so 70 shards are read in windows starting at 1, 33 and
  // 65, the last holding 6.
  const std::size_t window = 4 * static_cast<std::size_t>(threads);
  std::vector<ShardContents> read(std::min(window, shards));
  std::size_t lastWindow = 0;
  const auto writeLines = [&](const ShardContents& sh) {
    sets.write(sh.body.sets);
    records.write(sh.body.records);
    if (analyses) analyses->write(sh.body.analyses);
  };
  for (std::size_t s0 = 1; s0 <= shards; s0 += window) {
    const std::size_t count = std::min(window, shards - s0 + 1);
    // The first fault in set order is the one said, whichever thread met it first.
    std::vector<std::exception_ptr> faults(count);
    // Each task writes only its own entries of `read` and `faults`, so no lock is needed. Faults
    // are kept rather than thrown, so that the loop after it can pick the first by shard.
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
    // The last window's lines are written with the tables' end, below.
    const bool last = s0 + count > shards;
    // Stays 0 until the final window, whose contents must remain in `read` for endTables; earlier
    // windows are written at once because the next one overwrites them.
    lastWindow = last ? count : 0;
    for (std::size_t i = 0; i < count; ++i) {
      const ShardContents& sh = read[i];
      const std::size_t s = s0 + i;
      if (!last) writeLines(sh);
      // The id of the shard's first set: with 10 sets per shard, shard 3 begins at (3 - 1) * 10 +
      // 1 = 21.
      const std::size_t first = (s - 1) * grid.setsPerShard() + 1;
      for (std::size_t k = 0; k < sh.objective.size(); ++k) {
        merged.objective[first + k] = sh.objective[k];
        leftOut[first + k] = sh.leftOut[k];
        merged.leftOut += sh.leftOut[k];
      }
      // Shards come in set order, so a strict comparison keeps the lower id on a tie.
      if (betterObjective(o, sh.bestValue, merged.value)) {
        merged.best = sh.best;
        merged.value = sh.bestValue;
        bestLine = sh.bestSetLine;
      }
      // Each shard gives only its own winner of a resample, and the best of those winners is the
      // best of all sets. The comparison is the one used for the whole data, so ties go to the
      // lower id here too.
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
  merged.onEdge.assign(axes, kNaN);
  std::vector<std::vector<double>> drawn(axes);
  std::vector<std::size_t> edgeCount(axes, 0);
  // Looks up the swept values of each resample's winner: `drawn[a]` collects one value of axis `a`
  // per counted resample, and the spread of those values is the interval.
  for (const std::size_t id : resampleBest) {
    if (id == 0) continue;
    ++merged.resamples;
    const std::vector<double> v = grid.values(id);
    for (std::size_t a = 0; a < axes; ++a) {
      drawn[a].push_back(v[a]);
      edgeCount[a] += onEdge(grid.axes()[a], v[a]);
    }
  }
  // Without a counted resample the NaNs stay, which avoids quantiles of nothing and a division by
  // zero.
  for (std::size_t a = 0; a < axes && merged.resamples > 0; ++a) {
    merged.low[a] = study::quantile(drawn[a], 0.025);
    merged.high[a] = study::quantile(drawn[a], 0.975);
    if (grid.axes()[a].values.size() >= 2)
      merged.onEdge[a] = static_cast<double>(edgeCount[a]) / merged.resamples;
  }

  // The loop over the axes adds four columns per axis to header and row together, so both must
  // grow in the same order. Without a best set only these fixed columns are written, and no row.
  std::string bestHeader = "set,objective,value,resamples,ties,within_step,step,left_out";
  std::string bestRow;
  const std::string name = objectiveName(job.options.objective);
  const ObjectiveKind& kind = objectiveKind(o);
  std::string notes;
  // Notes are gathered apart because some arise while the summary's first line is still being
  // built; they are appended after it, each on its own line.
  const auto note = [&](const std::string& line) { notes += "\n" + line; };
  if (merged.best) {
    merged.values = grid.values(merged.best);
    // The step depends on the best set's own ring: with 360 points it is 1/360 for the share below
    // and 1 degree for the angle.
    merged.step = kind.ringStep(grid.set(merged.best, job.base).analysis.ringPoints);
    for (std::size_t id = 1; id <= grid.setCount(); ++id) {
      if (id == merged.best || leftOut[id] || std::isnan(merged.objective[id])) continue;
      const double gap = std::fabs(merged.objective[id] - merged.value);
      // Ties and near sets are counted apart, never twice. A NaN step makes the comparison below
      // false, so `withinStep` stays 0. The small margin matters: with a step of 0.01, 0.13 - 0.12
      // comes out slightly above 0.01 in doubles and would otherwise be missed.
      if (gap == 0)
        ++merged.ties;
      else if (gap <= merged.step * (1 + 1e-9))  // the step's rounding, not another step
        ++merged.withinStep;
    }
    bestRow = std::to_string(merged.best) + "," + name + "," + study::numberText(merged.value) +
              "," + std::to_string(merged.resamples) + "," + std::to_string(merged.ties) + "," +
              std::to_string(merged.withinStep) + "," + study::numberText(merged.step) + "," +
              std::to_string(merged.leftOut);
    merged.summary = "best set " + std::to_string(merged.best) + " of " +
                     std::to_string(grid.setCount()) + " (" + name + " " +
                     study::numberText(merged.value) + "):";
    for (std::size_t a = 0; a < axes; ++a) {
      const SweepAxis& axis = grid.axes()[a];
      const std::string& key = axis.key;
      bestHeader += "," + key + "," + key + "_low," + key + "_high," + key + "_resamples_on_edge";
      bestRow += "," + study::numberText(merged.values[a]) + "," +
                 study::numberText(merged.low[a]) + "," + study::numberText(merged.high[a]) +
                 "," + study::numberText(merged.onEdge[a]);
      merged.summary += std::string(a ? "," : "") + " " + key + " " +
                        study::numberText(merged.values[a]) + " (" +
                        interval(merged.low[a], merged.high[a], merged.onEdge[a]) + ")";
      if (const std::string edge = edgeNote(axis, merged.values[a]); !edge.empty()) note(edge);
    }
    const std::vector<int> units = study::plantUnits(job.data.records);
    // Plant numbers start at 0, so the count is the highest plus 1: units 0, 0, 1, 2 are 3 plants
    // in 4 records, and the record count is then added to the text. The empty case is split off
    // because max_element would return end().
    const std::size_t plants = units.empty() ? 0 : *std::max_element(units.begin(), units.end()) + 1;
    merged.summary += "; intervals from " + std::to_string(merged.resamples) +
                      " bootstrap resamples of " + std::to_string(plants) +
                      (plants == 1 ? " plant" : " plants");
    if (plants != job.data.records.size())
      merged.summary += " (" + std::to_string(job.data.records.size()) + " records)";
    const std::string step =
        std::isnan(merged.step)
            ? std::string("; ") + name + " has no ring step (" + kind.stepText + ")"
            : " and " + std::to_string(merged.withinStep) +
                  (merged.withinStep == 1 ? " more lies" : " more lie") + " within one ring step (" +
                  study::numberText(merged.step) + ", " + kind.stepText + ")";
    note(setsText(merged.ties) + (merged.ties == 1 ? " ties" : " tie") + " with its " + name + step);
    if (merged.leftOut)
      note(setsText(merged.leftOut) + " left out as uninformative (more than half of their "
                                      "analyses uninformative), never the best");
    if (job.options.nulls.any())
      note("at the best set: " +
           study::nullAnswers(nullsOfLine(setsHeader(grid, job.options.nulls), bestLine),
                              job.options.nulls));
    merged.summary += notes;
  } else {
    merged.summary = "no best set: " + name + " is undefined for every set (no analyses?)";
    if (merged.leftOut)
      merged.summary += "; " + setsText(merged.leftOut) +
                        " left out as uninformative (more than half of their analyses "
                        "uninformative)";
  }
  // Must come before the callback, which receives `merged` with these flags; `leftOut` is not to
  // be read after this.
  merged.leftOutSets = std::move(leftOut);
  // The tables' end: the last window's lines, then every table flushed and synced at
  // once (the disk's waits overlap), then renamed in order; beside it, `alongside`.
  AtomicFile best(job.out + "/best.csv");
  best.write(bestHeader + "\n" + (bestRow.empty() ? "" : bestRow + "\n"));
  // This order is also the order of the renames: best.csv, sets.csv, the table by record, then
  // analyses.csv when kept.
  std::vector<AtomicFile*> tables = {&best, &sets, &records};
  if (analyses) tables.push_back(analyses.get());
  std::exception_ptr tablesFault, alongsideFault;
  // May run on another thread while the callback reads `merged`, so it must not touch `merged`. It
  // keeps its fault instead of throwing, because an exception leaving a std::thread's function
  // ends the program.
  const auto endTables = [&] {
    try {
      for (std::size_t i = 0; i < lastWindow; ++i) writeLines(read[i]);
      std::vector<std::exception_ptr> faults(tables.size());
      study::runTasks(tables.size(), static_cast<int>(tables.size()), [&](std::size_t i, int) {
        try {
          tables[i]->finish();
        } catch (...) {
          faults[i] = std::current_exception();
        }
      });
      // Stands between finishing and renaming: if one table could not be finished, none is
      // renamed.
      for (const std::exception_ptr& fault : faults)
        if (fault) std::rethrow_exception(fault);
      for (AtomicFile* table : tables) table->commit();
    } catch (...) {
      tablesFault = std::current_exception();
    }
  };
  if (alongside) {
    std::thread ending(endTables);
    // The callback's exception is held back so that join is reached; destroying a thread that is
    // still joinable would end the program.
    try {
      alongside(merged);
    } catch (...) {
      alongsideFault = std::current_exception();
    }
    // Only after the join may `tablesFault` be read on this thread.
    ending.join();
  } else {
    endTables();
  }
  if (tablesFault) std::rethrow_exception(tablesFault);
  if (alongsideFault) std::rethrow_exception(alongsideFault);
  // Reached only when tables and callback both succeeded. The callback has already run, so it saw
  // this count as 0.
  merged.leftTemporaries =
      removeLeftTemporaries(job.out + "/shards") + removeLeftTemporaries(job.out);
  return merged;
}

}  // namespace sweep
