#pragma once
// Runs tasks 0 .. count - 1 on a number of threads, each task once.
//
// Threading: `task(index, worker)` is called from `jobs` threads at once; `worker`
// (0 .. jobs - 1) names the calling thread, so a task can use per-worker scratch
// space (an Analyser) without locks. Tasks are handed out in index order; whatever
// the order they finish in, a task must write only its own results. The first
// exception a task throws is rethrown by runTasks once every thread has stopped (the
// tasks not yet begun are not run). `done`, when set, is called on the calling
// thread a few times a second with the number of tasks finished so far (at least once,
// the last time with `count`), and no more once a task has thrown; an exception it throws (a caller's interruption) stops the
// tasks as a task's exception does.

#include <cstddef>
#include <functional>

namespace study {

// The processors this process may use: those of its CPU affinity (what taskset or a
// batch system's allocation leaves it), at most SLURM_CPUS_PER_TASK when that is set
// to a positive number; at least 1.
int processorsAvailable();

// The jobs to use: `requested` when positive, else processorsAvailable().
int jobCount(int requested);

// The most threads a command or a module call may ask for (--jobs, --cpus-per-task).
constexpr int kMostJobs = 4096;

void runTasks(std::size_t count, int jobs,
              const std::function<void(std::size_t index, int worker)>& task,
              const std::function<void(std::size_t done)>& done = {});

}  // namespace study
