#pragma once
// The file of one shard: written by the shards, read by the merge, which trusts
// nothing in it. A shard names what it belongs to and carries a checksum of itself:
//
//   qorstudy sweep shard 17
//   sweep: 5d1c0a77e4b8f2a3         the owner digest of its sweep (shardOwner)
//   objective: median_share_below   the column of [sets] that holds the objective
//   [sets]        lines of sets.csv, one per set of the shard, in id order
//   [records]     lines of sets-by-record.csv, one per set and record
//   [analyses]    lines of analyses.csv (only with --keep-analyses)
//   [best]        set,objective: the shard's best set on the whole data, if any (a set
//                 left out as uninformative never is: sweep_objective.h)
//   [bootstrap]   resample,set,objective: its best set on each resample that has one
//   checksum: 0a6b3c8e9f1d2e47      FNV-1a 64 of every byte before this line
//   end

#include <cstddef>
#include <string>
#include <vector>

#include "sweep/sweep_job.h"

namespace sweep {

// The sections' lines, each ending in "\n".
struct ShardBody {
  std::string sets, records, analyses, best, bootstrap;
};

// The digest of what a shard's numbers depend on: the grid's text, DIR's analysis
// parameters, every record read (its id, plant, and each organ's age and angle), the
// objective, the bootstrap's resamples and seed, the nulls run and their shuffles,
// and whether analyses are kept. Two sweeps that differ in any of
// them have different owners, so a shard of one is never merged into the other.
std::string shardOwner(const SweepJob& job);

std::string shardFileText(const SweepJob& job, const std::string& owner, std::size_t shard,
                          const ShardBody& body);

struct ShardResample {
  std::size_t resample = 0, set = 0;
  double value = 0;
};

struct ShardContents {
  ShardBody body;
  std::vector<double> objective;  // of the shard's sets, in id order (NaN: undefined)
  std::vector<bool> leftOut;      // of the shard's sets: left out as uninformative
  std::size_t best = 0;           // 0: no set of the shard has a defined objective
  double bestValue = 0;
  std::string bestSetLine;        // the best set's line of [sets], without its line feed
  std::vector<ShardResample> resamples;  // in resample order
};

// Reads shard `shard` of `job` from `text` (the file `path`), checking its owner, its
// checksum, every section and every field against the job: the ids, counts and swept
// values it must have, the best set its own rows give. Throws study::StudyError
// "PATH:LINE: what is wrong; ..." (saying what to do) for the first fault.
ShardContents readShardFile(const std::string& text, const std::string& path,
                            const SweepJob& job, const std::string& owner, std::size_t shard);

}  // namespace sweep
