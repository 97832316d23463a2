// GIFPlayer: the animation player without its window. It keeps its own copy
// of the document, steps through the frames on a timer, each frame shown for
// its own delay, composes the picture of the frame shown, and raises
// OnStart, OnStop, OnFrameChanged and OnChange with itself as sender. The
// window that shows it (the host) plugs in through PlayerHost.
//
// Threads: everything runs on the user-interface thread, except the timer
// tick when AsyncDrawing is on (then it runs on the timer's thread and
// raises its events on the user-interface thread through the timer). The
// player's lock (EnterLock) guards FrameIndex, the cached composite and the
// display flags; lock order: player lock, canvas lock, composite's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/color.h"
#include "platform/geometry.h"
#include "platform/graphic.h"
#include "player/compositor.h"
#include "player/play_timer.h"

namespace lorvane {

class GIFImage;

// What the player asks of the window that shows it. Unset hooks do nothing
// (and IsShowing counts as true, IsPaintingCopy as false), so the player
// also works with no window at all.
struct PlayerHost {
  // Take the size of the logical screen when AutoSize is on.
  std::function<void()> AdjustSize;
  // Schedule a repaint.
  std::function<void()> Invalidate;
  // Paint the frame shown at once; may be called from the timer's thread.
  std::function<void()> PaintNow;
  // Visible, with a parent window that exists.
  std::function<bool()> IsShowing;
  // Being painted into another surface right now.
  std::function<bool()> IsPaintingCopy;
};

class GIFPlayer : public Object {
 public:
  // Plays on the given timer; without one, on a ThreadedTimer whose calls
  // run directly on its thread. The timer is set Threaded.
  explicit GIFPlayer(std::unique_ptr<PlayTimer> timer = nullptr);
  // Stops playing without raising OnStop (no event is raised while it goes)
  // and waits for a tick in progress on the timer's thread.
  ~GIFPlayer() override;
  GIFPlayer(const GIFPlayer&) = delete;
  GIFPlayer& operator=(const GIFPlayer&) = delete;

  const char* ClassName() const override { return "TGIFPlayer"; }

  // The player's own document. Changing it (its current frame, say) counts
  // as a document change.
  GIFImage& Image() { return *image_; }
  // Copies source into the player's own document (no reference to source is
  // kept); nullptr empties it.
  void SetImage(GIFImage* source);

  // The frame shown; -1 for an empty document. Writing a value out of
  // 0..Count-1, or the present one, does nothing.
  int FrameIndex() const { return frameIndex_; }
  void SetFrameIndex(int value);

  // Playing. Starting keeps the frame shown; the first step comes with the
  // timer's first call.
  bool Animate() const { return animate_; }
  void SetAnimate(bool value);
  void StopPlayback() { SetAnimate(false); }

  // Start again at frame 0 after the last frame; when false, playback stops
  // on reaching frame 0 again. Default true.
  bool Loop() const { return loop_; }
  void SetLoop(bool value) { loop_ = value; }
  // The tick runs on the timer's thread instead of the user-interface
  // thread. Default false.
  bool AsyncDrawing() const { return asyncDrawing_; }
  void SetAsyncDrawing(bool value);
  // The timer waits on a thread of its own. Default true.
  bool Threaded() const { return timer_->Threaded(); }
  void SetThreaded(bool value) { timer_->SetThreaded(value); }
  // The host takes the logical screen size. Default true.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  // Display flags (defaults false, false, true): centre the picture, scale it
  // to the client area (wins over Center), leave the transparent colour out.
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);

  // How long the frame shown stays, in milliseconds: its Delay clamped to
  // 50..10000; 0 (never tick) with fewer than two frames or no frame shown.
  uint32_t FrameDelayMs();

  // The composite of frame n; see FrameCompositor::ComposeFrame. Takes the
  // player's lock; a caller that uses the bitmap while another thread may
  // compose holds Lock() for as long.
  LockedBitmap* ComposeFrame(int n, Color& transparentColor);
  // Where a picture of the given size goes in a client area: the whole area
  // with Stretch, centred with Center (offsets may be negative), else at 0, 0.
  Rect DestinationRect(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight) const;
  const FrameCompositor& Compositor() const { return compositor_; }

  // The timer's handler: advances one frame (wrapping to 0), raises
  // OnFrameChanged, paints at once, sets the next interval, and without Loop
  // stops on reaching frame 0.
  void TimerTick(Object* sender);
  // The own document's change handler.
  void PlayerImageChanged(Object* sender);

  // The player's re-entrant lock.
  void EnterLock() { lock_.lock(); }
  void LeaveLock() { lock_.unlock(); }
  std::recursive_mutex& Lock() { return lock_; }
  // The lock on the host's drawing surface; the tick holds it while it
  // paints, and a host that paints from more than one thread takes it too.
  std::recursive_mutex& CanvasLock() { return canvasLock_; }

  PlayTimer& Timer() { return *timer_; }

  NotifyEvent OnChange;        // the player's document changed
  NotifyEvent OnFrameChanged;  // FrameIndex changed
  NotifyEvent OnStart;         // playback started
  NotifyEvent OnStop;          // playback stopped
  // Set before playback starts; read from the timer's thread.
  PlayerHost Host;

 protected:
  void DoChange() { Raise(OnChange); }
  void DoFrameChanged() { Raise(OnFrameChanged); }
  void DoStart() { Raise(OnStart); }
  void DoStop() { Raise(OnStop); }
  // After any change that affects the picture: size, then invalidate.
  void PictureUpdated();

 private:
  void Raise(const NotifyEvent& event);
  void SetDisplayFlag(std::atomic<bool>& flag, bool value);
  void PaintNow();
  // Under the lock: the timer waits FrameDelayMs for the frame shown.
  void UpdateInterval();

  std::recursive_mutex lock_;
  std::recursive_mutex canvasLock_;
  std::unique_ptr<PlayTimer> timer_;
  std::unique_ptr<GIFImage> image_;
  FrameCompositor compositor_;
  std::atomic<int> frameIndex_{0};
  std::atomic<bool> animate_{false};
  std::atomic<bool> loop_{true};
  std::atomic<bool> asyncDrawing_{false};
  std::atomic<bool> autoSize_{true};
  std::atomic<bool> center_{false};
  std::atomic<bool> stretch_{false};
  std::atomic<bool> transparent_{true};
  std::atomic<bool> destroying_{false};
};

}  // namespace lorvane
