// How many threads the programs start when not told: the processors the process may
// run on, not the machine's, measured in a child given a CPU affinity of its own.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "study/task_pool.h"

namespace {

struct CountCase {
  const char* name;
  int cpus;           // processors in the child's affinity; 0: as inherited
  const char* slurm;  // SLURM_CPUS_PER_TASK, or null for unset
  int requested;      // jobCount's argument
  int expected;       // -1: the inherited affinity's count
};

const CountCase kCounts[] = {
    {"OneProcessorAllocated", 1, nullptr, 0, 1},
    {"TwoProcessorsAllocated", 2, nullptr, 0, 2},
    {"InheritedAffinity", 0, nullptr, 0, -1},
    {"SlurmCpusPerTaskBounds", 0, "1", 0, 1},
    {"AffinityBelowSlurmCpusPerTask", 1, "4", 0, 1},
    {"SlurmCpusPerTaskNotANumberIgnored", 1, "four", 0, 1},
    {"SlurmCpusPerTaskZeroIgnored", 2, "0", 0, 2},
    {"RequestedWins", 1, "1", 6, 6},
};

// The processors of this process's affinity.
int inheritedCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
  return CPU_COUNT(&set);
}

class ThreadCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ThreadCount, FollowsTheProcessAffinity) {
  const CountCase& c = GetParam();
  const int inherited = inheritedCount();
  ASSERT_GT(inherited, 0);
  if (c.cpus > inherited) GTEST_SKIP() << "this process may use only " << inherited;
  // The child narrows its own affinity and environment and reports jobCount as its
  // exit status; nothing in it starts a thread or takes a lock.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (c.cpus > 0) {
      cpu_set_t set, narrowed;
      CPU_ZERO(&set);
      CPU_ZERO(&narrowed);
      sched_getaffinity(0, sizeof set, &set);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < c.cpus; ++cpu)
        if (CPU_ISSET(cpu, &set)) CPU_SET(cpu, &narrowed), ++taken;
      if (sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) _exit(255);
    }
    if (c.slurm)
      setenv("SLURM_CPUS_PER_TASK", c.slurm, 1);
    else
      unsetenv("SLURM_CPUS_PER_TASK");
    _exit(study::jobCount(c.requested) & 0xff);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const int expected = c.expected >= 0 ? c.expected : inherited;
  EXPECT_EQ(WEXITSTATUS(status), expected & 0xff);
}

INSTANTIATE_TEST_SUITE_P(TaskPool, ThreadCount, ::testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
