/*
 * Composes a GIF frame by frame onto a canvas of RGBA words the size of the logical screen. Next
 * disposes of the previous frame and checks the new one against the cases viewers disagree on. It
 * then decodes the LZW raster into bottom-up index rows, saves the rectangle for "restore
 * previous", and draws each non-transparent index through the frame's colour table. Frames must be
 * taken in order, because each picture depends on what the frames before it left.
 */
#include "optimize/rgba_composer.h"

#include <algorithm>

#include "codec/lzw_decoder.h"
#include "model/gif_types.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {

RGBAComposer::RGBAComposer(const uint8_t* data, const GIFLayout& layout)
    : data_(data), layout_(layout), canvas_(size_t(layout.Width) * size_t(layout.Height), kNothingDrawn) {}

void RGBAComposer::Unclear(const char* why) const {
  RaiseGIFError(Format("GIF frame %d is not shown alike by all viewers (%s)", index_, why));
}

// Runs for the previous frame only when the next one starts, so Composite keeps showing a frame's
// own pixels until Next is called again; any other disposal value leaves the canvas as it is.
void RGBAComposer::Dispose() {
  const GIFLayoutFrame& frame = layout_.Frames[static_cast<size_t>(index_)];
  const size_t width = static_cast<size_t>(layout_.Width);
  if (frame.Disposal == gdRestoreBackground) {
    for (int y = 0; y < frame.Height; ++y) {
      uint32_t* row = &canvas_[size_t(frame.Top + y) * width + size_t(frame.Left)];
      std::fill(row, row + frame.Width, kNothingDrawn);
    }
  } else if (frame.Disposal == gdRestorePrevious) {
    // saved_ holds exactly this rectangle, filled by the Next that drew it.
    for (int y = 0; y < frame.Height; ++y)
      std::copy_n(&saved_[size_t(y) * size_t(frame.Width)], frame.Width,
                  &canvas_[size_t(frame.Top + y) * width + size_t(frame.Left)]);
  }
}

bool RGBAComposer::Next() {
  // With no frames, Count is 0 and the first call already returns false.
  if (index_ + 1 >= Count()) return false;
  if (index_ >= 0) Dispose();
  ++index_;
  const GIFLayoutFrame& frame = layout_.Frames[static_cast<size_t>(index_)];
  if (frame.GraphicControls > 1) Unclear("more than one graphic control block");
  if (frame.Disposal > gdRestorePrevious) Unclear("disposal method above 3");
  if (frame.Width == 0 || frame.Height == 0) Unclear("no pixels");
  // Checked before decoding, so the rectangle's rows fit within the canvas's width and height.
  if (frame.Left + frame.Width > layout_.Width || frame.Top + frame.Height > layout_.Height)
    Unclear("outside the logical screen");

  const int stride = DibRowBytes(frame.Width, 8);
  indices_.assign(size_t(stride) * size_t(frame.Height), 0);
  MemoryStream raster;
  raster.WriteBuffer(data_ + frame.Raster.Begin, frame.Raster.End - frame.Raster.Begin);
  raster.SetPosition(0);
  bool damaged = false;
  try {
    DecodeRaster(raster, frame.Width, frame.Height, 8, frame.Interlaced, {}, damaged, indices_.data(), false);
  } catch (const Exception&) {
    // Any decoder exception becomes the single viewers-disagree error.
    Unclear("damaged raster");
  }

  const size_t width = static_cast<size_t>(layout_.Width);
  // Saved before drawing, so "restore previous" brings back what the earlier frames left.
  if (frame.Disposal == gdRestorePrevious) {
    saved_.resize(size_t(frame.Width) * size_t(frame.Height));
    for (int y = 0; y < frame.Height; ++y)
      std::copy_n(&canvas_[size_t(frame.Top + y) * width + size_t(frame.Left)], frame.Width,
                  &saved_[size_t(y) * size_t(frame.Width)]);
  }
  const size_t colors = frame.Colors.size();
  for (int y = 0; y < frame.Height; ++y) {
    // The index rows are bottom-up, so screen row y reads buffer row Height-1-y; with Height 4,
    // row 0 reads buffer row 3.
    const uint8_t* in = &indices_[size_t(frame.Height - 1 - y) * size_t(stride)];
    uint32_t* out = &canvas_[size_t(frame.Top + y) * width + size_t(frame.Left)];
    for (int x = 0; x < frame.Width; ++x) {
      const int index = in[x];
      // Transparency is tested before the table bound, so a transparent index past the end of the
      // table is accepted.
      if (index == frame.TransparentIndex) continue;
      if (static_cast<size_t>(index) >= colors) Unclear("pixel outside its colour table");
      // kDrawn sets the high byte, so drawn black 0x000000 stays distinct from nothing drawn.
      out[x] = kDrawn | frame.Colors[static_cast<size_t>(index)];
    }
  }
  return true;
}

}  // namespace lorvane
