// The picture a GIF shows at each frame, composed in RGBA from its blocks
// the way browsers, giflib-based tools and our player agree on: a frame's
// pixels other than its transparent index are drawn over what the frames
// before it left; "restore to background" returns its rectangle to nothing
// drawn, "restore previous" to what was there before it.
//
// Where viewers disagree (disposal values 4..7, pixels past their colour
// table, frames outside the logical screen or of no pixels, damaged
// rasters, two graphic control blocks on one image) composing raises
// EInvalidGraphicOperation "GIF frame N is not shown alike by all viewers".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "optimize/gif_layout.h"

namespace lorvane {

// A composite pixel: 0 where nothing is drawn, else 0xFF000000 | 0xRRGGBB.
inline constexpr uint32_t kNothingDrawn = 0;
inline constexpr uint32_t kDrawn = 0xFF000000;

class RGBAComposer {
 public:
  // data must outlive the composer; layout is what ParseGIFLayout found in it.
  RGBAComposer(const uint8_t* data, const GIFLayout& layout);

  int Count() const { return static_cast<int>(layout_.Frames.size()); }
  // Composes the next frame (frame 0 first); false after the last one.
  bool Next();
  // The frame composed last; -1 before the first Next.
  int FrameIndex() const { return index_; }
  // Logical screen sized, rows top first.
  const std::vector<uint32_t>& Composite() const { return canvas_; }

 private:
  [[noreturn]] void Unclear(const char* why) const;
  void Dispose();

  const uint8_t* data_;
  const GIFLayout& layout_;
  int index_ = -1;
  std::vector<uint32_t> canvas_;
  std::vector<uint32_t> saved_;   // the frame's rectangle before it drew, for "restore previous"
  std::vector<uint8_t> indices_;  // decoded rows, bottom-up
};

}  // namespace lorvane
