#include "player/compositor.h"

#include <algorithm>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"

namespace lorvane {
namespace {

Rect FrameRect(GIFFrame* frame) {
  const Point origin = frame->Origin();
  return Bounds(origin.x, origin.y, frame->Width(), frame->Height());
}

// The brush the whole picture starts from. Without palettes here, a colour
// "relative to the palette" is simply its RGB value.
Color ChooseBackground(GIFImage& image, Canvas& canvas, Color& transparentColor) {
  const int current = image.FrameIndex();
  GIFFrame* frame = current >= 0 && current < image.Count() ? image.Frames(current) : nullptr;
  if (frame && frame->TransparentColor() != clNone) {
    transparentColor = canvas.NearestColor(ColorToRGB(frame->TransparentColor()));
    return transparentColor;
  }
  if (image.Background() != clNone && image.GetTransparent()) return ColorToRGB(image.Background());
  return ColorToRGB(clWindow);
}

}  // namespace

int FindStartFrame(GIFImage& image, int n) {
  const int width = image.LogicalWidth();
  const int height = image.LogicalHeight();
  int s = n;
  for (; s > 0; --s) {
    GIFFrame* frame = image.Frames(s);
    if (frame->Width() != width || frame->Height() != height) continue;
    // A frame shown before n that restores the previous picture leaves what
    // lay under it, so it hides nothing.
    if (s < n && frame->Disposal() == gdRestorePrevious) continue;
    // An opaque full-screen frame hides everything before it; a transparent
    // one does so only once it has been replaced by the background.
    if (frame->TransparentColor() == clNone || (frame->Disposal() == gdRestoreBackground && s < n)) break;
  }
  return s;
}

void FrameCompositor::ClearCache() {
  cachedFrameIndex_ = -1;
  frameCache_.reset();
  cachedTransparentColor_ = clNone;
}

LockedBitmap* FrameCompositor::ComposeFrame(GIFImage& image, int n, bool transparent, Color& transparentColor) {
  if (image.Count() == 0) return nullptr;
  n = std::clamp(n, 0, image.Count() - 1);

  // Stepping past "restore previous" would need the picture from before that
  // frame, which the cache no longer holds: start over instead.
  const bool incremental = frameCache_ && cachedFrameIndex_ >= 0 && n == cachedFrameIndex_ + 1 &&
                           image.Frames(cachedFrameIndex_)->Disposal() != gdRestorePrevious;
  std::unique_ptr<LockedBitmap> fresh;
  LockedBitmap* b;
  if (incremental) {
    b = frameCache_.get();
    transparentColor = cachedTransparentColor_;
  } else {
    ClearCache();
    fresh = std::make_unique<LockedBitmap>();
    b = fresh.get();
  }

  stats_ = CompositionStats{};
  stats_.Incremental = incremental;
  std::unique_lock<std::recursive_mutex> lock(b->CanvasLock());
  try {
    Canvas& canvas = b->GetCanvas();
    if (incremental) {
      // The brush is still the one chosen when this picture was started.
      GIFFrame* previous = image.Frames(n - 1);
      if (previous->Disposal() == gdRestoreBackground) {
        canvas.FillRect(FrameRect(previous));
        ++stats_.RectsFilled;
      }
    } else {
      // The logical screen is checked here, where a picture of its size is
      // made, not when the file is read.
      const PictureLimits& limits = CurrentPictureLimits();
      if (!limits.Allows(image.LogicalWidth(), image.LogicalHeight()))
        RaiseGIFError(Format("GIF image too large to display (%d x %d pixels; %s)", image.LogicalWidth(),
                             image.LogicalHeight(), DescribePictureLimits(limits).c_str()));
      b->SetSize(image.LogicalWidth(), image.LogicalHeight());
      canvas.SetBrushColor(ChooseBackground(image, canvas, transparentColor));
      canvas.FillRect(MakeRect(0, 0, b->Width(), b->Height()));
      const int start = FindStartFrame(image, n);
      stats_.StartFrame = start;
      for (int i = start; i < n; ++i) {
        GIFFrame* frame = image.Frames(i);
        switch (frame->Disposal()) {
          case gdUndefined:
          case gdLeave:
            frame->DrawFrame(canvas, FrameRect(frame), true);
            ++stats_.FramesDrawn;
            break;
          case gdRestoreBackground:
            // The start frame's area is background already.
            if (i > start) {
              canvas.FillRect(FrameRect(frame));
              ++stats_.RectsFilled;
            }
            break;
          default:
            // "Restore previous" (and the undefined values 4..7) leave the
            // picture as it was before the frame.
            break;
        }
      }
    }
    GIFFrame* frame = image.Frames(n);
    frame->DrawFrame(canvas, FrameRect(frame), true);
    ++stats_.FramesDrawn;
    if (!incremental && transparentColor != clNone && transparent) {
      b->SetTransparentColor(transparentColor);
      b->SetTransparent(true);
    }
  } catch (...) {
    lock.unlock();
    // A half-drawn picture must not be built on: drop it either way.
    if (incremental) ClearCache();
    throw;
  }
  if (!incremental) frameCache_ = std::move(fresh);
  cachedFrameIndex_ = n;
  cachedTransparentColor_ = transparentColor;
  return b;
}

}  // namespace lorvane
