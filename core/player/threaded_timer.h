// ThreadedTimer: a PlayTimer whose waiting happens on a thread of its own.
// Each call is handed to the host's user-interface thread through a
// dispatcher (SyncEvent true, or Threaded false) or runs on the timer's
// thread (SyncEvent false). The thread waits for a call to finish before it
// starts the next wait, so calls never pile up and an Interval written by a
// call governs the wait that follows it.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "player/play_timer.h"

namespace lorvane {

// The host's way to run a call on its user-interface thread: queue it there
// and return. A host that is going away may drop calls it has not run yet.
using Dispatcher = std::function<void(std::function<void()> call)>;

// Runs each call at once on the calling thread: for hosts without an event
// loop, where "the user-interface thread" is whichever thread ticks.
Dispatcher DirectDispatcher();

class ThreadedTimer : public PlayTimer {
 public:
  explicit ThreadedTimer(Dispatcher dispatcher = DirectDispatcher());
  // Shutdown, then frees the timer.
  ~ThreadedTimer() override;
  ThreadedTimer(const ThreadedTimer&) = delete;
  ThreadedTimer& operator=(const ThreadedTimer&) = delete;

  const char* ClassName() const override { return "TThreadedTimer"; }

  bool Enabled() const override;
  void SetEnabled(bool value) override;
  // Default 1000 ms.
  uint32_t Interval() const override;
  void SetInterval(uint32_t milliseconds) override;
  bool HasOnTimer() const override;
  void SetOnTimer(NotifyEvent handler) override;
  // Default true.
  bool Threaded() const override;
  void SetThreaded(bool value) override;
  // Default true.
  bool SyncEvent() const override;
  void SetSyncEvent(bool value) override;
  // From the timer's thread: hands call to the user-interface thread and
  // waits; an exception call throws there is rethrown here. When the timer
  // is destroyed meanwhile, returns without running call.
  void Synchronize(const std::function<void()>& call) override;
  // Ends the thread. A call running on the timer's thread is waited for; a
  // call handed to the user-interface thread that has not started never
  // runs.
  void Shutdown() override;

  // Receives the exception of a call that failed; the timer goes on either
  // way. Unset: failures are dropped.
  void SetOnError(std::function<void(std::exception_ptr)> handler);

 private:
  struct State;
  static void Run(std::shared_ptr<State> state);
  static void RunHandedTick(const std::shared_ptr<State>& state, uint64_t ticket);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace lorvane
