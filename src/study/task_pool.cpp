#include "study/task_pool.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace study {

int processorsAvailable() {
  // The processors this process may run on: under a batch system or taskset these are
  // the ones it was given, which the count of the machine's processors is not.
  int n = 0;
  constexpr int kMostProcessors = 8192;
  cpu_set_t* set = CPU_ALLOC(kMostProcessors);
  if (set) {
    const std::size_t size = CPU_ALLOC_SIZE(kMostProcessors);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) n = CPU_COUNT_S(size, set);
    CPU_FREE(set);
  }
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  // Slurm's cpus-per-task, where set, bounds it too.
  if (const char* slurm = std::getenv("SLURM_CPUS_PER_TASK")) {
    char* end = nullptr;
    errno = 0;
    const long perTask = std::strtol(slurm, &end, 10);
    if (errno == 0 && end != slurm && *end == '\0' && perTask > 0 && (n <= 0 || perTask < n))
      n = static_cast<int>(perTask);
  }
  return n > 0 ? n : 1;
}

int jobCount(int requested) { return requested > 0 ? requested : processorsAvailable(); }

void runTasks(std::size_t count, int jobs,
              const std::function<void(std::size_t, int)>& task,
              const std::function<void(std::size_t)>& done) {
  if (count == 0) return;
  if (jobs < 1) jobs = 1;
  if (static_cast<std::size_t>(jobs) > count) jobs = static_cast<int>(count);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable allDone;
  int running = jobs;

  auto work = [&](int worker) {
    for (;;) {
      if (failed.load()) break;
      const std::size_t i = next.fetch_add(1);
      if (i >= count) break;
      try {
        task(i, worker);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
      finished.fetch_add(1);
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) allDone.notify_all();
  };

  // With a progress report every job runs on a thread of its own and the calling
  // thread reports; without one the calling thread is worker 0.
  std::vector<std::thread> threads;
  for (int w = done ? 0 : 1; w < jobs; ++w) threads.emplace_back(work, w);
  if (!done) {
    work(0);
  } else {
    // Reported at least once, and last after every worker has stopped, so that the
    // last report counts every task even when they were done before the first look.
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (running > 0) allDone.wait_for(lock, std::chrono::milliseconds(200));
      const bool last = running == 0;
      lock.unlock();
      // Once stopped, by a task or by the report itself, nothing more is reported.
      if (!failed.load()) {
        try {
          done(finished.load());
        } catch (...) {
          std::lock_guard<std::mutex> guard(mutex);
          if (!error) error = std::current_exception();
          failed = true;
        }
      }
      lock.lock();
      if (last) break;
    }
  }
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace study
