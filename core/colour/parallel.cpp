/*
 * Runs a count of independent tasks over a few threads, the calling thread being worker 0. Each
 * thread takes the next task number from a shared atomic counter until the numbers run out.
 */
#include "colour/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lorvane {

int TaskWorkers(int tasks) {
  // hardware_concurrency may report 0, which the clamp lifts to 1; for example, 12 cores and 5
  // tasks give 5 workers.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(1, std::min(tasks, 8)));
}

void ForEachTask(int tasks, const std::function<void(int task, int worker)>& work) {
  if (tasks <= 0) return;
  const int threads = TaskWorkers(tasks);
  std::atomic<int> next{0};
  std::mutex mutex;
  std::exception_ptr error;
  auto run = [&](int worker) {
    try {
      for (int task = next++; task < tasks; task = next++) work(task, worker);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
      next = tasks;
    }
  };
  std::vector<std::thread> workers;
  for (int i = 1; i < threads; ++i) workers.emplace_back(run, i);
  run(0);
  for (std::thread& worker : workers) worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace lorvane
