#pragma once
// A sweep's output directory OUT and what it was started with.
//
// OUT holds sweep.manifest (the model directory, the options that change results, and
// fingerprints of view.v, the input file and records.csv), grid.txt (the GRID as
// given) and shards/. A sweep started again in the same OUT resumes it; one whose
// GRID, view.v, input or options differ from the manifest is refused, naming what
// changed, so results of two grids are never mixed. sweep-shard and sweep-merge work
// from OUT alone (the model directory is found through the manifest).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/output_check.h"
#include "study/measure/study_run.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_objective.h"

namespace sweep {

// The ranges of a sweep's counts, checked before anything is allocated.
constexpr int kMostBootstrap = 100000;        // --bootstrap 0 .. this

struct SweepOptions {
  Objective objective = Objective::MedianShareBelow;
  int bootstrap = 1000;        // resamples; 0: no intervals
  std::uint64_t seed = 1;      // of the resamples
  bool keepAnalyses = false;   // also analyses.csv
  std::size_t maxSets = 1000000;
  // The nulls run on every set (their shuffles' seed is `seed`), as measure --null runs
  // them on a model directory.
  study::NullOptions nulls;
};

// The nulls as the manifest and the shards' digest name them: "position shuffle
// golden" (those run, in this order), or "none".
std::string nullsText(const study::NullOptions& nulls);

struct SweepJob {
  std::string out;  // OUT, absolute
  std::string gridText;
  SweepOptions options;
  SweepGrid grid;
  study::StudyData data;  // DIR (absolute), its parameters and records
  SweepSet base;          // DIR's parameters, before the grid's values are put in
};

// Reads GRID and DIR, refusing bad input before anything is written (`check`, when
// given, may refuse the job too), then makes OUT (or checks that OUT was started with
// the same GRID, DIR, view.v, input and options) and writes its manifest. Throws
// study::StudyError with one line.
SweepJob startSweep(const std::string& dir, const std::string& gridPath, const std::string& out,
                    const SweepOptions& options, const study::Notes& notes,
                    const std::function<void(const SweepJob&)>& check = {});

// A started OUT, for sweep-shard and sweep-merge; refused when the model directory has
// changed since OUT was started.
SweepJob openSweep(const std::string& out, const study::Notes& notes);

// What a sweep reads: DIR's files (study::directoryInputs) and OUT's copy of GRID.
std::vector<study::NamedFile> sweepInputs(const SweepJob& job);

// OUT/shards/shard-000017.txt for shard 17 (1-based).
std::string shardPath(const SweepJob& job, std::size_t shard);
// The shards among first .. last (1-based, inclusive) that have no file yet.
std::vector<std::size_t> missingShards(const SweepJob& job, std::size_t first, std::size_t last);

}  // namespace sweep
