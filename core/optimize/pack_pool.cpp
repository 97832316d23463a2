#include "optimize/pack_pool.h"

#include <algorithm>

namespace lorvane {

struct PackPool::Job {
  std::vector<uint32_t> Before, Composite;  // the frame's rectangle only
  PackInput Input;
  PackedFrame* Out = nullptr;
};

PackPool::PackPool(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  if (threads > 1)
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

PackPool::~PackPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PackPool::Run(Job& job) { *job.Out = PackFrame(job.Input); }

void PackPool::Submit(const PackInput& input, PackedFrame* out) {
  if (workers_.empty()) {
    *out = PackFrame(input);
    return;
  }
  auto job = std::make_unique<Job>();
  const FrameRect& r = input.Rect;
  const size_t area = size_t(r.Width) * size_t(r.Height);
  job->Before.resize(area);
  job->Composite.resize(area);
  for (int y = 0; y < r.Height; ++y) {
    const size_t from = size_t(r.Top + y) * size_t(input.ScreenWidth) + size_t(r.Left);
    std::copy_n(input.Before + from, r.Width, &job->Before[size_t(y) * size_t(r.Width)]);
    std::copy_n(input.Composite + from, r.Width, &job->Composite[size_t(y) * size_t(r.Width)]);
  }
  job->Input = input;
  job->Input.Rect = FrameRect{0, 0, r.Width, r.Height};
  job->Input.ScreenWidth = r.Width;
  job->Input.Before = job->Before.data();
  job->Input.Composite = job->Composite.data();
  job->Out = out;
  std::unique_lock<std::mutex> lock(mutex_);
  // A few frames waiting per worker keep them busy without holding many
  // copies.
  room_.wait(lock, [&] { return jobs_.size() < 2 * workers_.size(); });
  jobs_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
}

void PackPool::Work() {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    room_.notify_one();
    std::exception_ptr error;
    try {
      Run(*job);
    } catch (...) {
      error = std::current_exception();
    }
    job.reset();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      if (error && !error_) error_ = error;
    }
    room_.notify_all();
  }
}

void PackPool::Wait() {
  if (!workers_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return jobs_.empty() && running_ == 0; });
  }
  if (error_) {
    std::exception_ptr error = error_;
    error_ = nullptr;
    std::rethrow_exception(error);
  }
}

}  // namespace lorvane
