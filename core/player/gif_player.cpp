/*
 * Plays the player's own copy of the document on a PlayTimer: each call runs TimerTick, which
 * advances frameIndex_, paints through the host hooks and sets the next interval from the new
 * frame's delay. Setters and document changes update state under the re-entrant player lock, then
 * raise events and ask the host to resize and repaint after releasing it. The destructor sets
 * destroying_ first so that late ticks and picture updates do nothing.
 */
#include "player/gif_player.h"

#include <algorithm>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "player/threaded_timer.h"

namespace lorvane {

GIFPlayer::GIFPlayer(std::unique_ptr<PlayTimer> timer)
    : timer_(timer ? std::move(timer) : std::make_unique<ThreadedTimer>()), image_(std::make_unique<GIFImage>()) {
  // The timer has no handler until playback starts, so it does not tick.
  timer_->SetThreaded(true);
  image_->OnChange = [this](Object* sender) { PlayerImageChanged(sender); };
}

GIFPlayer::~GIFPlayer() {
  // Set first so that ticks and PictureUpdated calls arriving during teardown return at once.
  destroying_ = true;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    OnStart = nullptr;
    OnStop = nullptr;
    OnChange = nullptr;
    OnFrameChanged = nullptr;
  }
  // OnStop is already unset, so stopping here raises nothing.
  SetAnimate(false);
  // A tick still running on the timer's thread uses everything below.
  timer_->Shutdown();
  compositor_.ClearCache();
  image_->OnChange = nullptr;
  image_.reset();
  timer_.reset();
}

void GIFPlayer::Raise(const NotifyEvent& event) {
  NotifyEvent handler;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Copied under the lock and called after it is released, so the handler runs without the
    // player lock held.
    handler = event;
  }
  if (handler) handler(this);
}

void GIFPlayer::SetImage(GIFImage* source) {
  // The copy's change notification (PlayerImageChanged) runs inside.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  image_->Assign(source);
}

void GIFPlayer::PlayerImageChanged(Object*) {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // A composite of the old document would be wrong for the new one.
    compositor_.ClearCache();
    frameIndex_ = image_->FrameIndex();
    if (frameIndex_ >= 0 && image_->Count() > 0) UpdateInterval();
  }
  PictureUpdated();
  DoChange();
}

void GIFPlayer::SetFrameIndex(int value) {
  if (value == frameIndex_ || value >= image_->Count() || value < 0) return;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    frameIndex_ = value;
    if (image_->Count() > 0) UpdateInterval();
  }
  DoFrameChanged();
  PictureUpdated();
}

uint32_t GIFPlayer::FrameDelayMs() {
  const int index = frameIndex_;
  const int count = image_->Count();
  // An interval of 0 stops the timer, so a single frame never ticks.
  if (index < 0 || index >= count || count < 2) return 0;
  // For example, a Delay of 0 plays for kMinPlayedDelayMs.
  return std::clamp<uint32_t>(image_->Frames(index)->Delay(), kMinPlayedDelayMs, kMaxPlayedDelayMs);
}

void GIFPlayer::UpdateInterval() { timer_->SetInterval(FrameDelayMs()); }

void GIFPlayer::SetAnimate(bool value) {
  if (value) {
    if (animate_) return;
    // The handler is installed before enabling, because the timer does not tick without one.
    timer_->SetOnTimer([this](Object* sender) { TimerTick(sender); });
    timer_->SetEnabled(true);
    animate_ = timer_->Enabled();
    DoStart();
  } else {
    // Exchange: the tick's stop and the host's may race; only one reports.
    if (!animate_.exchange(false)) return;
    timer_->SetEnabled(false);
    timer_->SetOnTimer(nullptr);
    DoStop();
    PictureUpdated();
  }
}

void GIFPlayer::SetAsyncDrawing(bool value) {
  if (value == asyncDrawing_) return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  timer_->SetSyncEvent(!value);
  asyncDrawing_ = value;
}

void GIFPlayer::SetAutoSize(bool value) {
  if (value == autoSize_) return;
  autoSize_ = value;
  // Only turning AutoSize on resizes the host; turning it off keeps the current size.
  if (value && Host.AdjustSize && !destroying_) Host.AdjustSize();
}

void GIFPlayer::SetDisplayFlag(std::atomic<bool>& flag, bool value) {
  if (value == flag) return;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    flag = value;
  }
  PictureUpdated();
  // While playing, paints at once instead of waiting for the next tick.
  if (animate_) PaintNow();
}

void GIFPlayer::SetCenter(bool value) { SetDisplayFlag(center_, value); }
void GIFPlayer::SetStretch(bool value) { SetDisplayFlag(stretch_, value); }
void GIFPlayer::SetTransparent(bool value) { SetDisplayFlag(transparent_, value); }

void GIFPlayer::PictureUpdated() {
  if (destroying_) return;
  if (Host.AdjustSize) Host.AdjustSize();
  if (Host.Invalidate) Host.Invalidate();
}

void GIFPlayer::PaintNow() {
  if (Host.PaintNow) Host.PaintNow();
}

LockedBitmap* GIFPlayer::ComposeFrame(int n, Color& transparentColor) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return compositor_.ComposeFrame(*image_, n, transparent_, transparentColor);
}

Rect GIFPlayer::DestinationRect(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight) const {
  if (stretch_) return MakeRect(0, 0, clientWidth, clientHeight);
  // For example, a 151-pixel-wide picture in a 100-pixel client gives (100 - 151) / 2 = -25, so it
  // overhangs both sides.
  if (center_) {
    // Integer division rounds toward zero, also for a picture larger than
    // the client area.
    return Bounds((clientWidth - pictureWidth) / 2, (clientHeight - pictureHeight) / 2, pictureWidth, pictureHeight);
  }
  return Bounds(0, 0, pictureWidth, pictureHeight);
}

void GIFPlayer::TimerTick(Object*) {
  // A failing guard skips this tick without advancing; the timer keeps its interval and calls
  // again.
  if (destroying_) return;
  if (Host.IsPaintingCopy && Host.IsPaintingCopy()) return;
  if (Host.IsShowing && !Host.IsShowing()) return;
  bool async;
  bool stop;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const int count = image_->Count();
    if (count < 2) return;
    // Wraps past the last frame: with 3 frames, index 2 becomes 0.
    frameIndex_ = frameIndex_ < count - 1 ? frameIndex_ + 1 : 0;
    async = asyncDrawing_;
    {
      std::unique_lock<std::recursive_mutex> canvas(canvasLock_);
      try {
        // Asynchronously the event waits until the lock is released: the
        // user-interface thread may be waiting for this lock.
        if (!async) DoFrameChanged();
        PaintNow();
      } catch (...) {
        canvas.unlock();
        // Even when painting throws, the timer gets the new frame's delay before the exception
        // propagates.
        if (frameIndex_ >= 0 && frameIndex_ < count) UpdateInterval();
        throw;
      }
    }
    // The frame just shown stays for its own delay.
    if (frameIndex_ >= 0 && frameIndex_ < count) UpdateInterval();
    // Without Loop, playback stops once it has wrapped to frame 0, leaving frame 0 shown.
    stop = !loop_ && frameIndex_ == 0;
    if (stop && !async) StopPlayback();
  }
  if (!async) return;
  bool hasFrameChanged;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    hasFrameChanged = static_cast<bool>(OnFrameChanged);
  }
  // Asynchronous ticks hand the event and the stop to the user-interface thread only after
  // releasing the player lock.
  if (hasFrameChanged) timer_->Synchronize([this] { DoFrameChanged(); });
  if (stop) timer_->Synchronize([this] { StopPlayback(); });
}

}  // namespace lorvane
