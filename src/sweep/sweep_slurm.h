#pragma once
// A sweep as a Slurm job array: OUT/sweep.sbatch runs one array task per group of
// shards (`qorstudy sweep-shard OUT $SLURM_ARRAY_TASK_ID --groups G`, which skips the
// shards already complete), and OUT/merge.sbatch runs `qorstudy sweep-merge OUT` as a
// job that starts once the whole array has ended, well or not (--dependency=afterany):
// with a shard missing it fails, naming the shards and the sbatch command that submits
// their tasks again, instead of waiting for ever on an array that failed. Logs go to
// OUT/slurm/.
//
// In the scripts every path is quoted: for the shell in single quotes, in #SBATCH lines
// in double quotes with '"' and '#' escaped by a backslash (sbatch's own rules), and in
// comments with every byte that is not printable ASCII as \xNN.

#include <cstddef>
#include <string>
#include <vector>

#include "sweep/sweep_job.h"

namespace sweep {

struct SlurmOptions {
  std::string program;    // qorstudy, absolute
  std::size_t groups = 0; // array tasks; 0: from the cost of a shard, or one per shard
  double taskMinutes = 5; // the run time aimed at for one array task, minutes
  double secondsPerShard = 0;  // one shard's measured time on one processor; 0: unknown
  int throttle = 0;       // tasks running at once (the array's %N); 0: no limit
  int cpusPerTask = 0;    // --cpus-per-task; 0: 1, what a task is given by default
  std::string partition, time, mem;  // sbatch's, checked by checkSlurmOptions; empty: not given
  bool wait = false;      // sbatch --wait on the merge job: return when it has ended
};

// Refuses (study::StudyError naming the option) a partition, time or memory that is not
// in sbatch's form, and an OUT (absolute) that sbatch's --output cannot name: one with a
// control character (a line break), a backslash or a percent sign. Only then are the
// values written into the scripts, where nothing of them can become a line of its own.
void checkSlurmOptions(const SlurmOptions& options, const std::string& out);

// The array tasks for `shards` shards: options.groups when given; else as many as make
// each task run about taskMinutes on its processors (from secondsPerShard), at least
// 1 and at most one per shard and 1000; without a measured cost one per shard up to 1000.
std::size_t groupCount(std::size_t shards, const SlurmOptions& options);
// The processors of each array task: --cpus-per-task, or 1.
int taskProcessors(const SlurmOptions& options);
// sbatch's --mem of each task: options.mem when given, else the memory a task's shards
// hold at once (shardMemory on its processors) with room for the program and its input,
// in megabytes ("412M").
std::string taskMemory(const SweepJob& job, const SlurmOptions& options);
// The command that submits again the array tasks whose groups hold the `missing`
// shards ("sbatch --array=2,5-6 'OUT/sweep.sbatch'"), from OUT/sweep.sbatch's group
// count; empty when OUT has no such script.
std::string resubmission(const SweepJob& job, const std::vector<std::size_t>& missing);
// Shards first .. last (1-based, inclusive) of group `group` (1 .. groups).
void groupShards(std::size_t shards, std::size_t groups, std::size_t group, std::size_t& first,
                 std::size_t& last);

std::string arrayScript(const SweepJob& job, const SlurmOptions& options);
std::string mergeScript(const SweepJob& job, const SlurmOptions& options);

// The sbatch command lines, the merge's with "ARRAY_JOB" standing for the array's id.
std::vector<std::string> arraySubmission(const SweepJob& job);
std::vector<std::string> mergeSubmission(const SweepJob& job, const std::string& arrayJob,
                                         const SlurmOptions& options);

struct SlurmJobs {
  std::string array, merge;  // job ids
};

// Writes OUT/sweep.sbatch and OUT/merge.sbatch (and makes OUT/slurm for the logs).
void writeScripts(const SweepJob& job, const SlurmOptions& options);

// Writes both scripts and submits them with sbatch (found on PATH), the merge after the
// array. Throws study::StudyError when a submission fails (sbatch's own message is on
// standard error).
SlurmJobs submitSweep(const SweepJob& job, const SlurmOptions& options);

}  // namespace sweep
