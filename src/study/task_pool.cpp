#include "task_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace study {

int jobCount(int requested) {
  if (requested > 0) return requested;
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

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
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      allDone.wait_for(lock, std::chrono::milliseconds(200));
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
    }
  }
  for (std::thread& t : threads) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace study
