#pragma once
// The merge of a sweep's shards into OUT's tables, the best set with its bootstrap
// intervals; the heatmaps are drawn from what it gives (sweep_heatmap.h), apart, so that
// the tables need no Qt.
//
// OUT/sets.csv, records.csv, analyses.csv (when kept) and best.csv are each written
// atomically. The best set has the least objective (NaN never
// wins; on a tie the lower set id). Each swept value's interval is the 2.5 % and
// 97.5 % quantiles of that value in the best sets of the bootstrap resamples.

#include <string>
#include <vector>

#include "sweep/sweep_job.h"

namespace sweep {

struct MergedSweep {
  std::size_t best = 0;          // set id; 0 when no set has a defined objective
  double value = 0;              // its objective
  std::vector<double> values;    // its swept values, per axis
  std::vector<double> low, high; // the intervals, per axis (NaN without resamples)
  int resamples = 0;             // resamples that had a best set
  std::string summary;           // the line for standard output
  std::size_t leftTemporaries = 0;  // temporary files of killed runs removed from OUT
  std::vector<double> objective;    // [set id], 1 .. setCount(); NaN where undefined
};

// Throws study::StudyError naming the missing shards, or the first fault of a damaged
// or foreign one by file and line (sweep_shard_file.h), before anything is written. Once merged (every shard there, so no task is still writing
// one), the temporary files that killed runs left in OUT and OUT/shards are removed
// (removeLeftTemporaries). The shards are read and checked on `jobs` threads
// (study::jobCount); the tables are the same bytes whatever the number.
MergedSweep mergeSweep(const SweepJob& job, int jobs = 0);

// "3, 7, 12-15" for the sorted ids given, at most `shown` runs then "...", the runs
// joined by `separator` ("," gives sbatch's --array list).
std::string idRuns(const std::vector<std::size_t>& ids, std::size_t shown = 12,
                   const char* separator = ", ");

}  // namespace sweep
