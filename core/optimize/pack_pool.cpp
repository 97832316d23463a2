/*
 * Hands frame packing to a set of detached worker threads shared by the whole process, or runs it
 * inline when the pool has one thread. Submit copies the frame's rectangle of the before and
 * composite pictures into a job, points the job's input at those copies, counts the job as pending
 * and posts it. The worker packs the frame, and Finished puts the job on a shared spare list and
 * lowers the count. Wait and the destructor block until the count is zero; only Wait rethrows the
 * first error a worker caught.
 */
#include "optimize/pack_pool.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace lorvane {

// The posted task owns a job from Post until Finished, and the spare list owns it after that; Pool
// is cleared at that point.
struct PackPool::Job {
  std::vector<uint32_t> Before, Composite;  // the frame's rectangle only
  PackInput Input;
  PackedFrame* Out = nullptr;
  PackPool* Pool = nullptr;
};

namespace {

// The threads every pool hands its jobs to, started at the first pool that
// needs them and never stopped: they wait for work and hold nothing else,
// and the process may end with them waiting.
class Workers {
 public:
  static Workers& Shared(unsigned threads) {
    // Created once, with the thread count of the first call, and never deleted, so the detached
    // threads never outlive it.
    static Workers* const workers = new Workers(threads);
    return *workers;
  }

  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  explicit Workers(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) std::thread([this] { Work(); }).detach();
  }

  void Work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

// hardware_concurrency may report 0, and the clamp turns that into 1; a 16-core machine gives 8.
unsigned MachineThreads() { return std::max(1u, std::min(8u, std::thread::hardware_concurrency())); }

std::mutex spareMutex;
constexpr size_t kSpareJobs = 32;

}  // namespace

std::vector<std::unique_ptr<PackPool::Job>>& PackPool::Spares() {
  // Never freed, so it stays usable even late in the process.
  static auto* const spare = new std::vector<std::unique_ptr<Job>>();
  return *spare;
}

std::unique_ptr<PackPool::Job> PackPool::SpareJob() {
  std::lock_guard<std::mutex> lock(spareMutex);
  auto& spare = Spares();
  if (spare.empty()) return std::make_unique<Job>();
  std::unique_ptr<Job> job = std::move(spare.back());
  spare.pop_back();
  return job;
}

void PackPool::KeepJob(std::unique_ptr<Job> job) {
  std::lock_guard<std::mutex> lock(spareMutex);
  auto& spare = Spares();
  // At most kSpareJobs are kept; a job past that is destroyed here, along with its buffers.
  if (spare.size() < kSpareJobs) spare.push_back(std::move(job));
}

PackPool::PackPool(unsigned threads) : threads_(threads == 0 ? MachineThreads() : threads) {}

PackPool::~PackPool() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return pending_ == 0; });
}

void PackPool::Submit(const PackInput& input, PackedFrame* out) {
  // With one thread the frame is packed at once from the caller's own buffers, and nothing is
  // copied.
  if (threads_ <= 1) {
    *out = PackFrame(input);
    return;
  }
  std::unique_ptr<Job> job = SpareJob();
  const FrameRect& r = input.Rect;
  // A 10 x 4 rectangle at (5,2) on a 100-wide screen copies 4 rows of 10 pixels, the first
  // starting at index 2*100+5 = 205.
  const size_t area = size_t(r.Width) * size_t(r.Height);
  job->Before.resize(area);
  job->Composite.resize(area);
  for (int y = 0; y < r.Height; ++y) {
    const size_t from = size_t(r.Top + y) * size_t(input.ScreenWidth) + size_t(r.Left);
    std::copy_n(input.Before + from, r.Width, &job->Before[size_t(y) * size_t(r.Width)]);
    std::copy_n(input.Composite + from, r.Width, &job->Composite[size_t(y) * size_t(r.Width)]);
  }
  job->Input = input;
  // The packer sees the copy as a screen exactly the rectangle's size, so it reads nothing outside
  // the job's buffers.
  job->Input.Rect = FrameRect{0, 0, r.Width, r.Height};
  job->Input.ScreenWidth = r.Width;
  job->Input.Before = job->Before.data();
  job->Input.Composite = job->Composite.data();
  job->Out = out;
  job->Pool = this;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A few frames waiting per worker keep them busy without holding many
    // copies.
    done_.wait(lock, [&] { return pending_ < 3 * size_t(threads_); });
    // Counted before posting, so Wait cannot see zero while this job is still queued.
    ++pending_;
  }
  // std::function needs a copyable callable, so ownership passes through a raw pointer that the
  // task wraps again at once.
  Workers::Shared(MachineThreads()).Post([raw = job.release()] {
    std::unique_ptr<Job> owned(raw);
    std::exception_ptr error;
    try {
      *owned->Out = PackFrame(owned->Input);
    } catch (...) {
      // Caught so that no exception leaves the worker thread, which would end the process; Wait
      // rethrows it on the submitting side.
      error = std::current_exception();
    }
    // Read before the job is moved into Finished.
    PackPool* pool = owned->Pool;
    pool->Finished(std::move(owned), error);
  });
}

void PackPool::Finished(std::unique_ptr<Job> job, std::exception_ptr error) {
  job->Pool = nullptr;
  KeepJob(std::move(job));
  // Notified under the lock: once it is released the pool may be gone.
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first error is kept; later ones are dropped.
  if (error && !error_) error_ = error;
  --pending_;
  done_.notify_all();
}

void PackPool::Wait() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }
  // Every job has finished by now. The error is cleared before rethrowing, so a later Wait does
  // not raise it again.
  if (error_) {
    std::exception_ptr error = error_;
    error_ = nullptr;
    std::rethrow_exception(error);
  }
}

}  // namespace lorvane
