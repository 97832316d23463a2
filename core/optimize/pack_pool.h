// Packs planned frames (see frame_packer.h) on worker threads while the
// planner goes on with the next ones. Each job takes copies of the pixels
// it needs, so the planner may reuse its buffers at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "optimize/frame_packer.h"

namespace lorvane {

class PackPool {
 public:
  // threads 0: as many as the machine has cores; with one, frames are
  // packed on the calling thread, in Submit.
  explicit PackPool(unsigned threads = 0);
  ~PackPool();
  PackPool(const PackPool&) = delete;
  PackPool& operator=(const PackPool&) = delete;

  // Packs the frame into *out, which must stay in place until Wait. input's
  // pixels are read before Submit returns; its tables are read later and
  // must outlive Wait. Blocks while the workers are far behind.
  void Submit(const PackInput& input, PackedFrame* out);
  // Waits for every frame submitted; raises the first error a frame met.
  void Wait();

 private:
  struct Job;
  void Work();
  static void Run(Job& job);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job came, or stop
  std::condition_variable room_;  // a job was taken or finished
  std::deque<std::unique_ptr<Job>> jobs_;
  size_t running_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace lorvane
