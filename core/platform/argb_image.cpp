/*
 * Tests a picture for alpha, and draws it onto a canvas bitmap by nearest-pixel scaling with a
 * hard alpha cut instead of blending.
 */
#include "platform/argb_image.h"

#include <algorithm>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace lorvane {

bool ArgbImage::HasAlpha() const {
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
}

void DrawArgbImage(Canvas& canvas, const Rect& rect, const ArgbImage& image) {
  if (image.Empty() || rect.IsEmpty()) return;
  Bitmap& target = canvas.Target();
  const int64_t destW = rect.Width();
  const int64_t destH = rect.Height();
  // Only the destination is clipped to the target. Source positions still come from the unclipped
  // rect, so a picture that is partly off the canvas keeps its scale.
  const int x0 = static_cast<int>(std::max<int64_t>(rect.Left, 0));
  const int x1 = static_cast<int>(std::min<int64_t>(rect.Right, target.Width()));
  const int y0 = static_cast<int>(std::max<int64_t>(rect.Top, 0));
  const int y1 = static_cast<int>(std::min<int64_t>(rect.Bottom, target.Height()));
  if (x0 >= x1 || y0 >= y1) return;

  target.PrepareForDrawing();  // 32-bit rows: blue, green, red, unused
  for (int dy = y0; dy < y1; ++dy) {
    // Nearest source row: an image 10 rows high drawn 20 high maps destination rows 0 and 1 both
    // to row 0.
    const int sy = static_cast<int>(int64_t(dy - rect.Top) * image.height / destH);
    const uint32_t* source = image.pixels.data() + static_cast<size_t>(sy) * image.width;
    uint8_t* row = target.ScanLine(dy);
    for (int dx = x0; dx < x1; ++dx) {
      const uint32_t pixel = source[int64_t(dx - rect.Left) * image.width / destW];
      if ((pixel >> 24) < kOpaqueAlphaThreshold) continue;
      // The high byte, which the target rows leave unused, is written as zero.
      const uint32_t word = pixel & 0x00FFFFFF;
      std::memcpy(row + 4 * static_cast<size_t>(dx), &word, 4);
    }
  }
  target.SetModified(true);
}

}  // namespace lorvane
