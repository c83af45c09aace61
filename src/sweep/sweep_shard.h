#pragma once
// The work of a sweep, shard by shard. A shard is one combination of alpha, Distance,
// RingPoints and MinPrims with all its beta and MaxPrims values: its sets share the
// distance factors and the sums (core/grid_analysis.h). Its file holds, for each of
// its sets, the line of sets.csv, the lines of sets-by-record.csv and (--keep-analyses) of
// analyses.csv, and the set's objective on the whole data and on every bootstrap
// resample (the format: sweep_shard_file.h); it is written atomically when the shard's
// last record is done.
//
// Threading: computeShards runs on `jobs` threads the (shard, record) tasks (a shard's
// records largest first), then each shard's finishing tasks (`jobs` of them, a share of
// its sets each) and its bootstrap's resample tasks (`jobs` too), which go before any
// new record; the files are the same bytes whatever the number.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "sweep/sweep_job.h"

namespace sweep {

// The header lines of sets.csv, sets-by-record.csv and analyses.csv. sets.csv has, after the
// set and its swept values, the columns of the pooled row of qorstudy measure --summary
// (with the nulls' columns when the sweep runs nulls).
std::string setsHeader(const SweepGrid& grid, const study::NullOptions& nulls = {});
std::string recordsHeader();
std::string analysesHeader();

// The memory computeShards holds at once, at the most, in bytes: the bootstrap's record
// weights (resamples x records ints) and the measures of the shards in work (as many
// as threads, up to the shards computed: sets per shard x organs x one OrganMeasures).
double shardMemory(const SweepJob& job, std::size_t shardsInWork);
// Throws study::StudyError with the figures when shardMemory is above this machine's
// memory (or the process's address-space or data limit, when lower).
void checkShardMemory(const SweepJob& job, std::size_t shardsInWork);

// The time one shard takes on one processor, seconds, estimated from the analyses of
// the first shard's records on this thread for about `budget` seconds (at least one
// record), scaled by the organs of all records. Nothing is written.
double shardSeconds(const SweepJob& job, double budget = 1);

struct ShardRun {
  std::size_t computed = 0;  // shards written by this call
};

// Computes and writes the shards `shards` (1-based ids). `progress` (optional) is
// called with the number of (shard, record) tasks done, out of shards x records.
// `stopAfter` > 0: after that many shards are written, the process kills itself with
// SIGKILL, as a pre-empted or cancelled job dies (for the tests of resuming).
// Throws study::StudyError when a shard cannot be written; the shards written before
// are complete and kept.
ShardRun computeShards(const SweepJob& job, const std::vector<std::size_t>& shards, int jobs,
                       const std::function<void(std::size_t)>& progress = {},
                       std::size_t stopAfter = 0);

}  // namespace sweep
