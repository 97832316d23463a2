// Canvas: drawing on a bitmap. All drawing happens in 32-bit pixels; the
// target bitmap is brought to device form before the first write.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/geometry.h"

namespace lorvane {

class Bitmap;
class Graphic;

class Canvas {
 public:
  explicit Canvas(Bitmap& target) : target_(target) {}

  Bitmap& Target() { return target_; }

  // Brush colour used by FillRect and by the bitmap when it grows. Default
  // white.
  Color BrushColor() const { return brushColor_; }
  void SetBrushColor(Color color) { brushColor_ = color; }

  // Fills rect (clipped to the bitmap) with the brush colour.
  void FillRect(const Rect& rect);
  // Asks the graphic to draw itself scaled into rect.
  void StretchDraw(const Rect& rect, Graphic* graphic);
  // Draws the graphic at its own size with its top-left corner at (x, y).
  void Draw(int x, int y, Graphic* graphic);

  // Copies the source rectangle of bitmap scaled into dest (nearest pixel),
  // clipped to the target.
  void StretchBlt(const Rect& dest, const Bitmap& source, const Rect& sourceRect);
  // As StretchBlt, leaving unchanged every destination pixel whose source
  // pixel's RGB value equals transparent (after ColorToRGB).
  void TransparentStretchBlt(const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                             Color transparent);

  // The colour this canvas's device shows for color: true colour here, so
  // ColorToRGB of it.
  Color NearestColor(Color color) const;

  // Pixel access in RGB colour values; out-of-range reads give clBlack and
  // writes are ignored.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);

 private:
  // The scaled copy behind both blits; key is the 0x00RRGGBB pixel value to
  // leave out, or a value above 24 bits for none.
  void Blit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, uint32_t key);

  Bitmap& target_;
  Color brushColor_ = clWhite;
};

}  // namespace lorvane
