#include "player/manual_timer.h"

namespace lorvane {

void ManualTimer::SetInterval(uint32_t milliseconds) {
  interval_ = milliseconds;
  if (OnIntervalSet) OnIntervalSet(milliseconds);
}

void ManualTimer::Shutdown() {
  enabled_ = false;
  onTimer_ = nullptr;
}

bool ManualTimer::Tick() {
  if (!enabled_ || !onTimer_ || interval_ == 0) return false;
  // A copy: the handler may unset itself (stopping playback).
  NotifyEvent handler = onTimer_;
  handler(this);
  return true;
}

}  // namespace lorvane
