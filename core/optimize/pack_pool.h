// Packs planned frames (see frame_packer.h) on worker threads while the
// planner goes on with the next ones. Each job takes copies of the pixels
// it needs, so the planner may reuse its buffers at once.
//
// The worker threads are shared by every pool and live as long as the
// process: each keeps the buffers it packed with from one save to the next,
// where new threads would start from fresh memory and pay a page fault for
// every page of it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "optimize/frame_packer.h"

namespace lorvane {

class PackPool {
 public:
  // threads 0: as many as the machine has cores (at most 8); with one,
  // frames are packed on the calling thread, in Submit.
  explicit PackPool(unsigned threads = 0);
  // Waits for the frames still being packed.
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
  // Finished jobs, kept for their buffers: frames of one save, and of the
  // saves after it, are much alike in size.
  static std::vector<std::unique_ptr<Job>>& Spares();
  static std::unique_ptr<Job> SpareJob();
  static void KeepJob(std::unique_ptr<Job> job);
  void Finished(std::unique_ptr<Job> job, std::exception_ptr error);

  unsigned threads_;
  std::mutex mutex_;
  std::condition_variable done_;  // a job finished
  size_t pending_ = 0;            // jobs submitted and not finished
  std::exception_ptr error_;
};

}  // namespace lorvane
