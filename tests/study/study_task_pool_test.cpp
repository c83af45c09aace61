// The task pool on its own: every task once, workers named within the jobs, a task's
// exception (or the progress report's) stopping the rest and reaching the caller.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "study/task_pool.h"

namespace {

struct PoolCase {
  const char* name;
  std::size_t count;
  int jobs;
  bool report;  // with a progress report
  int workers;  // the workers that may be named: 0 .. workers - 1
};

void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

const PoolCase kPools[] = {
    {"NoTasks", 0, 4, false, 0},
    {"OneTaskOneJob", 1, 1, false, 1},
    {"MoreJobsThanTasks", 3, 16, false, 3},
    {"NoJobsMeansOne", 50, 0, false, 1},
    {"NegativeJobsMeansOne", 50, -3, false, 1},
    {"ManyTasksFourJobs", 10000, 4, false, 4},
    {"ManyTasksFourJobsReported", 10000, 4, true, 4},
    {"MoreJobsThanTasksReported", 2, 8, true, 2},
};

class TaskPool : public ::testing::TestWithParam<PoolCase> {};

TEST_P(TaskPool, RunsEveryTaskOnceOnItsWorkers) {
  const PoolCase& c = GetParam();
  std::vector<std::atomic<int>> runs(c.count);
  std::mutex mutex;
  std::set<int> workers;
  std::vector<std::size_t> reported;
  auto task = [&](std::size_t i, int worker) {
    runs[i].fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex);
    workers.insert(worker);
  };
  if (c.report) {
    study::runTasks(c.count, c.jobs, task, [&](std::size_t done) { reported.push_back(done); });
  } else {
    study::runTasks(c.count, c.jobs, task);
  }
  for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
  for (int w : workers) {
    EXPECT_GE(w, 0);
    EXPECT_LT(w, c.workers);
  }
  for (std::size_t k = 1; k < reported.size(); ++k)
    EXPECT_LE(reported[k - 1], reported[k]) << "progress never goes back";
  for (std::size_t done : reported) EXPECT_LE(done, c.count);
  if (c.report && c.count > 0) {
    ASSERT_FALSE(reported.empty()) << "no progress reported";
    EXPECT_EQ(reported.back(), c.count) << "the last report is the whole count";
  }
}

INSTANTIATE_TEST_SUITE_P(StudyTasks, TaskPool, ::testing::ValuesIn(kPools),
                         [](const auto& info) { return std::string(info.param.name); });

// Tasks that are done before the calling thread first looks: the report still comes,
// once at least, and its last call counts every task. Run many times, since the race
// is between the workers' start and the caller's first look.
TEST(StudyTasks, InstantTasksAreStillReportedToTheEnd) {
  for (int run = 0; run < 10000; ++run) {
    std::vector<std::size_t> reported;
    study::runTasks(1, 1, [](std::size_t, int) {}, [&](std::size_t done) { reported.push_back(done); });
    ASSERT_FALSE(reported.empty()) << "run " << run << ": no progress reported";
    ASSERT_EQ(reported.back(), 1u) << "run " << run;
  }
}

// A failing task: its exception reaches the caller once every thread has stopped, and
// the tasks not yet begun are not run.
TEST(StudyTasks, ATasksExceptionStopsTheRestAndReachesTheCaller) {
  for (const bool report : {false, true}) {
    std::atomic<std::size_t> ran{0};
    std::atomic<int> inside{0};
    auto task = [&](std::size_t i, int) {
      inside.fetch_add(1);
      ran.fetch_add(1);
      if (i == 5) {
        inside.fetch_sub(1);
        throw std::runtime_error("task 5 failed");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      inside.fetch_sub(1);
    };
    try {
      if (report) {
        study::runTasks(100000, 4, task, [](std::size_t) {});
      } else {
        study::runTasks(100000, 4, task);
      }
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "task 5 failed");
    }
    EXPECT_EQ(inside.load(), 0) << "a task still ran after runTasks returned";
    EXPECT_LT(ran.load(), 1000u) << "the tasks after the failure went on";
  }
}

// The progress report's exception (an interruption) stops the tasks the same way.
TEST(StudyTasks, TheReportsExceptionStopsTheTasks) {
  std::atomic<std::size_t> ran{0};
  auto task = [&](std::size_t, int) {
    ran.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  int reports = 0;
  try {
    study::runTasks(1000000, 2, task, [&](std::size_t) {
      ++reports;
      throw std::runtime_error("interrupted");
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "interrupted");
  }
  EXPECT_EQ(reports, 1) << "nothing is reported once stopped";
  EXPECT_LT(ran.load(), 100000u);
}

}  // namespace
