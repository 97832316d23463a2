#include "player/threaded_timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lorvane {

// Everything the thread and the handed-over calls share. Calls queued on the
// user-interface thread hold it too, so they find out safely that the timer
// is gone.
struct ThreadedTimer::State {
  std::mutex mutex;
  std::condition_variable changed;
  Dispatcher dispatcher;
  Object* sender = nullptr;
  std::thread::id worker;

  bool alive = true;
  bool enabled = false;
  uint32_t interval = 1000;
  NotifyEvent onTimer;
  std::function<void(std::exception_ptr)> onError;
  bool threaded = true;
  bool syncEvent = true;

  // Bumped by the changes that end the current wait (enabling, setting a
  // handler, leaving interval 0, stopping).
  uint64_t restarts = 0;
  // Calls handed to the user-interface thread, and the last one finished.
  uint64_t ticksHanded = 0;
  uint64_t ticksDone = 0;

  bool ShouldTick() const { return alive && enabled && onTimer && interval > 0; }

  void Restart() {
    ++restarts;
    changed.notify_all();
  }

  // Runs the handler with the lock released; failures go to onError.
  void CallHandler(std::unique_lock<std::mutex>& lock) {
    NotifyEvent handler = onTimer;
    auto errors = onError;
    Object* from = sender;
    lock.unlock();
    try {
      handler(from);
    } catch (...) {
      if (errors) errors(std::current_exception());
    }
    lock.lock();
  }
};

Dispatcher DirectDispatcher() {
  return [](std::function<void()> call) { call(); };
}

ThreadedTimer::ThreadedTimer(Dispatcher dispatcher) : state_(std::make_shared<State>()) {
  state_->dispatcher = dispatcher ? std::move(dispatcher) : DirectDispatcher();
  state_->sender = this;
  std::lock_guard<std::mutex> lock(state_->mutex);
  thread_ = std::thread(&ThreadedTimer::Run, state_);
  state_->worker = thread_.get_id();
}

ThreadedTimer::~ThreadedTimer() { Shutdown(); }

void ThreadedTimer::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->alive = false;
    state_->onTimer = nullptr;
    state_->Restart();
  }
  if (!thread_.joinable()) return;
  // Shut down by a call running on the timer's own thread: it cannot wait
  // for itself; the thread sees alive == false and ends on its own.
  if (std::this_thread::get_id() == thread_.get_id())
    thread_.detach();
  else
    thread_.join();
}

void ThreadedTimer::Run(std::shared_ptr<State> s) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(s->mutex);
  while (s->alive) {
    const uint64_t restarts = s->restarts;
    auto restarted = [&] { return !s->alive || s->restarts != restarts; };
    if (!s->ShouldTick()) {
      s->changed.wait(lock, restarted);
      continue;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(s->interval);
    if (s->changed.wait_until(lock, deadline, restarted)) continue;
    if (!s->ShouldTick()) continue;

    if (s->threaded && !s->syncEvent) {
      s->CallHandler(lock);
      continue;
    }
    const uint64_t ticket = ++s->ticksHanded;
    Dispatcher dispatcher = s->dispatcher;
    lock.unlock();
    try {
      dispatcher([s, ticket] { RunHandedTick(s, ticket); });
    } catch (...) {
      // The host could not take the call; count it as done.
      std::lock_guard<std::mutex> relock(s->mutex);
      s->ticksDone = std::max(s->ticksDone, ticket);
    }
    lock.lock();
    s->changed.wait(lock, [&] { return !s->alive || s->ticksDone >= ticket; });
  }
}

void ThreadedTimer::RunHandedTick(const std::shared_ptr<State>& s, uint64_t ticket) {
  std::unique_lock<std::mutex> lock(s->mutex);
  // Disabled or destroyed since the tick was handed over: no late tick.
  if (s->ShouldTick()) s->CallHandler(lock);
  s->ticksDone = std::max(s->ticksDone, ticket);
  s->changed.notify_all();
}

void ThreadedTimer::Synchronize(const std::function<void()>& call) {
  State& s = *state_;
  bool onWorker;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    onWorker = std::this_thread::get_id() == s.worker;
  }
  // Anywhere but the timer's thread is already where the call belongs.
  if (!onWorker) {
    call();
    return;
  }
  struct Pending {
    bool started = false;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr error;
  };
  auto pending = std::make_shared<Pending>();
  std::shared_ptr<State> shared = state_;
  auto handed = [shared, pending, call] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (pending->abandoned || !shared->alive) return;
      pending->started = true;
    }
    std::exception_ptr error;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    pending->error = error;
    pending->done = true;
    shared->changed.notify_all();
  };
  s.dispatcher(handed);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.changed.wait(lock, [&] { return pending->done || !s.alive; });
  if (!pending->done) {
    pending->abandoned = true;
    return;
  }
  if (pending->error) std::rethrow_exception(pending->error);
}

bool ThreadedTimer::Enabled() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->enabled;
}

void ThreadedTimer::SetEnabled(bool value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->enabled == value) return;
  state_->enabled = value;
  state_->Restart();
}

uint32_t ThreadedTimer::Interval() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->interval;
}

void ThreadedTimer::SetInterval(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const bool wasIdle = state_->interval == 0;
  state_->interval = milliseconds;
  // Other changes apply from the next wait on; a timer that was idle starts.
  if (wasIdle && milliseconds != 0) state_->Restart();
}

bool ThreadedTimer::HasOnTimer() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<bool>(state_->onTimer);
}

void ThreadedTimer::SetOnTimer(NotifyEvent handler) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const bool had = static_cast<bool>(state_->onTimer);
  state_->onTimer = std::move(handler);
  if (had != static_cast<bool>(state_->onTimer)) state_->Restart();
}

bool ThreadedTimer::Threaded() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->threaded;
}

void ThreadedTimer::SetThreaded(bool value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->threaded = value;
}

bool ThreadedTimer::SyncEvent() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->syncEvent;
}

void ThreadedTimer::SetSyncEvent(bool value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->syncEvent = value;
}

void ThreadedTimer::SetOnError(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->onError = std::move(handler);
}

}  // namespace lorvane
