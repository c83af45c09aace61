#pragma once
// The merge of a sweep's shards into OUT's tables, the best set with its bootstrap
// intervals; the heatmaps are drawn from what it gives (sweep_heatmap.h), apart, so that
// the tables need no Qt (mergeSweep's `alongside` draws them while it writes).
//
// OUT/sets.csv, sets-by-record.csv, analyses.csv (when kept) and best.csv are each written
// atomically, and all are on the disk before the first is renamed into place, so a
// full disk leaves each as it was. The best set has the least objective (NaN never
// wins; on a tie the lower set id; a set left out as uninformative never wins). Each
// swept value's interval is the 2.5 % and 97.5 % quantiles of that value in the best
// sets of the bootstrap resamples.
//
// The report says what a reader of the best set must know: each swept key whose best
// value is the lowest or highest of the grid's values for it (with at least two), and
// the share of resamples whose best set lies on that edge of the key; how many sets tie
// with the best objective or lie within one ring step of it (ObjectiveKind::ringStep,
// at the best set's RingPoints); how many sets were left out as uninformative; and,
// when the sweep runs nulls, their answers at the best set.

#include <functional>
#include <string>
#include <vector>

#include "sweep/sweep_job.h"

namespace sweep {

// The table of every set's summary record by record: named so that it cannot be taken
// for a model directory's records.csv (the plant of each record).
inline constexpr const char* kSetsByRecord = "sets-by-record.csv";

struct MergedSweep {
  std::size_t best = 0;          // set id; 0 when no set has a defined objective
  double value = 0;              // its objective
  std::vector<double> values;    // its swept values, per axis
  std::vector<double> low, high; // the intervals, per axis (NaN without resamples)
  std::vector<double> onEdge;    // per axis: share of those resamples whose best set lies
                                 // on an edge of the axis (NaN: fewer than 2 values, or
                                 // no resample)
  int resamples = 0;             // resamples that had a best set
  std::size_t ties = 0;          // other sets with the best objective exactly
  std::size_t withinStep = 0;    // further sets within one ring step of it
  double step = 0;               // that step (NaN: the objective has none)
  std::size_t leftOut = 0;       // sets left out as uninformative
  std::string summary;           // the line for standard output
  std::size_t leftTemporaries = 0;  // temporary files of killed runs removed from OUT
  std::vector<double> objective;    // [set id], 1 .. setCount(); NaN where undefined
  std::vector<bool> leftOutSets;    // [set id]: left out as uninformative
};

// Throws study::StudyError naming the missing shards, or the first fault of a damaged
// or foreign one by file and line (sweep_shard_file.h), before anything is written. Once merged (every shard there, so no task is still writing
// one), the temporary files that killed runs left in OUT and OUT/shards are removed
// (removeLeftTemporaries). The shards are read and checked on `jobs` threads
// (study::jobCount); the tables are the same bytes whatever the number.
//
// `alongside`, when given, is called on this thread once every shard is read and checked,
// with the merge's result but for leftTemporaries, while another thread writes the last
// shards' lines and flushes, syncs and renames the tables: the heatmaps are drawn there,
// so that neither waits for the other. The tables' fault is thrown before its fault,
// once both are done; a fault of the tables does not stop it.
using Alongside = std::function<void(const MergedSweep& merged)>;
MergedSweep mergeSweep(const SweepJob& job, int jobs = 0, const Alongside& alongside = {});

// "3, 7, 12-15" for the sorted ids given, at most `shown` runs then "...", the runs
// joined by `separator` ("," gives sbatch's --array list).
std::string idRuns(const std::vector<std::size_t>& ids, std::size_t shown = 12,
                   const char* separator = ", ");

}  // namespace sweep
