/*
 * Plays an animation frame by frame into a plain RGBA byte buffer, four bytes per pixel in R, G,
 * B, A order, starting fully transparent. Step shows the next frame through Show, which first
 * disposes of the frame shown, using the disposal method Draw recorded for it, and then draws the
 * new one. Draw and Dispose share shown_ (the frame's rectangle clipped to the buffer), disposal_
 * and under_ (the pixels the frame covered); disposed_ keeps a frame from being disposed twice.
 */
#include "player/rgba_playback.h"

#include <algorithm>
#include <cstring>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"

namespace lorvane {

RgbaPlayback::RgbaPlayback(GIFImage& image) : RgbaPlayback(image, image.LogicalWidth(), image.LogicalHeight()) {}

RgbaPlayback::RgbaPlayback(GIFImage& image, int width, int height)
    : image_(&image), width_(width), height_(height) {
  const PictureLimits& limits = CurrentPictureLimits();
  // Checked before the buffer is allocated.
  if (!limits.Allows(width_, height_))
    RaiseGIFError(Format("GIF image too large to display (%d x %d pixels; %s)", width_, height_,
                         DescribePictureLimits(limits).c_str()));
  // Every byte is 0, so alpha is 0: a 10 x 10 picture is 400 transparent bytes.
  pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
}

bool RgbaPlayback::Step() {
  // After the last frame there is nothing to step to, and the picture stays as it is.
  if (frameIndex_ + 1 >= image_->Count()) return false;
  Show(*image_->Frames(frameIndex_ + 1));
  return true;
}

void RgbaPlayback::Show(GIFFrame& frame) {
  // Disposal must come before drawing, because Draw overwrites shown_ and disposal_.
  DisposeShown();
  ++frameIndex_;
  Draw(frame);
  disposed_ = false;
}

void RgbaPlayback::DisposeShown() {
  // A frame already disposed through DisposeShown is not disposed again by the next Show.
  if (frameIndex_ < 0 || disposed_) return;
  Dispose();
  disposed_ = true;
}

void RgbaPlayback::ClearArea(const Area& area) {
  const int left = std::clamp(area.left, 0, width_), right = std::clamp(area.right, 0, width_);
  const int top = std::clamp(area.top, 0, height_), bottom = std::clamp(area.bottom, 0, height_);
  if (right <= left || bottom <= top) return;
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  for (int y = top; y < bottom; ++y)
    std::memset(&pixels_[y * rowBytes + static_cast<size_t>(left) * 4], 0, static_cast<size_t>(right - left) * 4);
}

void RgbaPlayback::Dispose() {
  if (shown_.Empty()) return;
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  const size_t areaBytes = static_cast<size_t>(shown_.right - shown_.left) * 4;
  switch (disposal_) {
    case gdUndefined:
    case gdLeave:
      break;
    case gdRestoreBackground:
      // The background is nothing drawn, whatever colour the file names.
      ClearArea(shown_);
      break;
    default:
      // "Restore previous"; our player takes the undefined values 4..7 for
      // it too.
      for (int y = shown_.top; y < shown_.bottom; ++y)
        std::memcpy(&pixels_[y * rowBytes + static_cast<size_t>(shown_.left) * 4],
                    &under_[static_cast<size_t>(y - shown_.top) * areaBytes], areaBytes);
      break;
  }
}

void RgbaPlayback::Draw(GIFFrame& frame) {
  Bitmap* bitmap = frame.DecodedBitmap();
  const int frameWidth = bitmap ? bitmap->Width() : 0;
  const int frameHeight = bitmap ? bitmap->Height() : 0;
  const Point origin = frame.Origin();
  // In 64 bits: an origin far out plus a frame's size may pass int's range.
  auto clip = [](int64_t v, int size) { return static_cast<int>(std::clamp<int64_t>(v, 0, size)); };
  shown_.left = clip(origin.x, width_);
  shown_.top = clip(origin.y, height_);
  // For example, origin.x -5, frame width 20 and buffer width 10 give left 0 and right 10.
  shown_.right = clip(int64_t(origin.x) + frameWidth, width_);
  shown_.bottom = clip(int64_t(origin.y) + frameHeight, height_);
  disposal_ = frame.Disposal();
  // A frame without a decoded bitmap, or one lying wholly outside the buffer, draws nothing, and
  // Dispose later skips its empty rectangle.
  if (shown_.Empty()) return;

  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  const size_t areaBytes = static_cast<size_t>(shown_.right - shown_.left) * 4;
  // Dispose restores every value from restore previous upward, so each such frame saves the pixels
  // it covers, row by row.
  if (disposal_ >= gdRestorePrevious) {
    under_.resize(areaBytes * static_cast<size_t>(shown_.bottom - shown_.top));
    for (int y = shown_.top; y < shown_.bottom; ++y)
      std::memcpy(&under_[static_cast<size_t>(y - shown_.top) * areaBytes],
                  &pixels_[y * rowBytes + static_cast<size_t>(shown_.left) * 4], areaBytes);
  }

  // The colour left out the way DrawFrame leaves it out: by its RGB value,
  // so a colour that is not one (clNone) leaves nothing out.
  const Color transparent = ColorToRGB(frame.TransparentColor());
  // An RGB value fits in 24 bits; anything larger keys nothing.
  const bool keyed = transparent <= 0xFFFFFF;
  const uint32_t key =
      (uint32_t(GetRValue(transparent)) << 16) | (uint32_t(GetGValue(transparent)) << 8) | GetBValue(transparent);
  std::vector<uint32_t> row(static_cast<size_t>(frameWidth));
  for (int y = shown_.top; y < shown_.bottom; ++y) {
    // Rows and columns are read relative to the frame's origin, so with origin.x -5, buffer column
    // 0 takes row[5].
    bitmap->ReadRow32(y - origin.y, row.data());
    uint8_t* out = &pixels_[y * rowBytes + static_cast<size_t>(shown_.left) * 4];
    for (int x = shown_.left; x < shown_.right; ++x, out += 4) {
      const uint32_t pixel = row[static_cast<size_t>(x - origin.x)];
      // Keyed pixels leave what lies underneath.
      if (keyed && pixel == key) continue;
      out[0] = uint8_t(pixel >> 16);
      out[1] = uint8_t(pixel >> 8);
      out[2] = uint8_t(pixel);
      out[3] = 255;
    }
  }
}

}  // namespace lorvane
