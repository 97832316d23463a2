// ManualTimer: a timer that never ticks by itself. Its owner calls Tick
// where the interval would have run out, so that playback can be stepped
// exactly (tests, the command line).
#pragma once

#include "player/play_timer.h"

namespace lorvane {

class ManualTimer : public PlayTimer {
 public:
  const char* ClassName() const override { return "TManualTimer"; }

  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool value) override { enabled_ = value; }
  uint32_t Interval() const override { return interval_; }
  // Also reports the value to OnIntervalSet.
  void SetInterval(uint32_t milliseconds) override;
  bool HasOnTimer() const override { return static_cast<bool>(onTimer_); }
  void SetOnTimer(NotifyEvent handler) override { onTimer_ = std::move(handler); }
  bool Threaded() const override { return threaded_; }
  void SetThreaded(bool value) override { threaded_ = value; }
  bool SyncEvent() const override { return syncEvent_; }
  void SetSyncEvent(bool value) override { syncEvent_ = value; }
  // There is no other thread: runs call at once.
  void Synchronize(const std::function<void()>& call) override { call(); }
  void Shutdown() override;

  // One call of OnTimer, as the timer would make it once the interval has
  // run out. Returns false, calling nothing, when the timer would not tick
  // (disabled, no handler, or interval 0).
  bool Tick();

  // Called with every value written to Interval (also unchanged ones).
  std::function<void(uint32_t)> OnIntervalSet;

 private:
  bool enabled_ = false;
  uint32_t interval_ = 1000;
  NotifyEvent onTimer_;
  bool threaded_ = false;
  bool syncEvent_ = true;
};

}  // namespace lorvane
