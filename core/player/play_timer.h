// PlayTimer: what the player needs of a timer. While Enabled is true,
// OnTimer is set and Interval is not 0, OnTimer is called again and again,
// Interval milliseconds apart; a change of Interval takes effect for the next
// wait. No call happens while Interval is 0 or OnTimer is unset.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/graphic.h"
#include "platform/persistent.h"

namespace lorvane {

class PlayTimer : public Object {
 public:
  const char* ClassName() const override { return "TPlayTimer"; }

  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  // Milliseconds between calls; 0 stops the calls.
  virtual uint32_t Interval() const = 0;
  virtual void SetInterval(uint32_t milliseconds) = 0;
  virtual bool HasOnTimer() const = 0;
  // The handler, called with the timer as sender; an empty one unsets it.
  virtual void SetOnTimer(NotifyEvent handler) = 0;
  // The waiting happens on a thread of the timer's own.
  virtual bool Threaded() const = 0;
  virtual void SetThreaded(bool value) = 0;
  // Each call is handed to the user-interface thread; when false (and
  // Threaded) it runs on the timer's thread.
  virtual bool SyncEvent() const = 0;
  virtual void SetSyncEvent(bool value) = 0;

  // Runs call on the user-interface thread and waits for it. Called from
  // anywhere but the timer's own thread, it simply runs call.
  virtual void Synchronize(const std::function<void()>& call) = 0;

  // Stops for good: no call starts after it returns, and a call running on
  // the timer's thread is waited for (a Synchronize it waits in gives up).
  // Not to be called from inside a call.
  virtual void Shutdown() = 0;
};

}  // namespace lorvane
