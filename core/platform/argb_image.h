// ArgbImage: a decoded picture as 32-bit pixels with alpha, and its drawing
// onto a canvas. Used by pictures that carry transparency of their own
// (icons, PNG and other alpha images, rendered vector pictures).
//
// Drawing never blends: a pixel at least half opaque (alpha >= 128) is
// copied as it is, any other pixel leaves the canvas alone. So a picture
// drawn onto one background colour shows that colour exactly where it is
// transparent, and that colour can then serve as the transparent colour of
// a GIF frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace lorvane {

class Canvas;

// Pixels drawn at this alpha and above; the rest is left out.
inline constexpr uint8_t kOpaqueAlphaThreshold = 128;

struct ArgbImage {
  int32_t width = 0;   // pixels
  int32_t height = 0;  // pixels
  // width * height values 0xAARRGGBB, top row first; alpha 255 is opaque.
  std::vector<uint32_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // True when some pixel is less than fully opaque.
  bool HasAlpha() const;
};

// Draws the image scaled into rect (nearest pixel), clipped to the canvas,
// copying only the pixels whose alpha is at least kOpaqueAlphaThreshold.
void DrawArgbImage(Canvas& canvas, const Rect& rect, const ArgbImage& image);

}  // namespace lorvane
