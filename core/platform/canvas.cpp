/*
 * Draws into the target Bitmap by writing 32-bit pixel words into the rows ScanLine returns.
 * FillRect, Blit and SetPixel first clip to the target and return early when nothing is left.
 * Otherwise they call PrepareForDrawing before writing and Changed afterwards. Both stretch blits
 * run through Blit, which converts each needed source row once to 0x00RRGGBB words and skips
 * pixels equal to the key. Draw and StretchDraw hand the work to the graphic's own Draw.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp_format.h"
#include "platform/graphic.h"

namespace lorvane {
namespace {

// A colour value (0x00BBGGRR) as a 32-bit pixel word (0x00RRGGBB, bytes
// blue, green, red, 0 in memory); the two swap red and blue.
uint32_t ColorToPixel(Color color) {
  // Colour 0x00112233 (red 0x33, green 0x22, blue 0x11) becomes pixel 0x00332211.
  return (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
}

// memcpy needs no alignment of the row, and on a little-endian machine it stores blue first.
void StorePixel(uint8_t* row, int x, uint32_t pixel) { std::memcpy(row + 4 * static_cast<size_t>(x), &pixel, 4); }

// Pixel words never exceed 24 bits, so this key matches nothing.
constexpr uint32_t kNoKey = 0xFFFFFFFF;

}  // namespace

void Canvas::FillRect(const Rect& rect) {
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, target_.width_);
  const int bottom = std::min(rect.Bottom, target_.height_);
  // Right and Bottom are exclusive; an empty or off-target rectangle returns before
  // PrepareForDrawing and Changed.
  if (left >= right || top >= bottom) return;
  target_.PrepareForDrawing();
  const uint32_t pixel = ColorToPixel(ColorToRGB(brushColor_));
  for (int y = top; y < bottom; ++y) {
    uint8_t* row = target_.ScanLine(y);
    for (int x = left; x < right; ++x) StorePixel(row, x, pixel);
  }
  target_.Changed(&target_);
}

void Canvas::StretchDraw(const Rect& rect, Graphic* graphic) {
  if (graphic) graphic->Draw(*this, rect);
}

void Canvas::Draw(int x, int y, Graphic* graphic) {
  if (graphic) graphic->Draw(*this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void Canvas::StretchBlt(const Rect& dest, const Bitmap& source, const Rect& sourceRect) {
  Blit(dest, source, sourceRect, kNoKey);
}

void Canvas::TransparentStretchBlt(const Rect& dest, const Bitmap& source, const Rect& sourceRect,
                                   Color transparent) {
  const Color rgb = ColorToRGB(transparent);
  // A converted value above 24 bits cannot be a pixel word, so no key is used and nothing is
  // transparent.
  Blit(dest, source, sourceRect, rgb > 0xFFFFFF ? kNoKey : ColorToPixel(rgb));
}

// Nearest-neighbour scaling: destination pixel (dx, dy) takes source pixel
// (sourceRect.Left + (dx - dest.Left) * sourceWidth / destWidth, likewise
// for y). Destination pixels outside the target, or whose source pixel lies
// outside the source bitmap, are left alone.
void Canvas::Blit(const Rect& dest, const Bitmap& source, const Rect& sourceRect, uint32_t key) {
  const int64_t destW = dest.Width();
  const int64_t destH = dest.Height();
  const int64_t srcW = sourceRect.Width();
  const int64_t srcH = sourceRect.Height();
  if (destW <= 0 || destH <= 0 || srcW <= 0 || srcH <= 0) return;
  // The copy is a different bitmap, so the recursive call takes the normal path once.
  if (&source == &target_) {
    // Reading from the pixels being written would smear them; draw a copy.
    Bitmap copy;
    copy.Assign(&target_);
    Blit(dest, copy, sourceRect, key);
    return;
  }
  // dx is never left of dest.Left, so the division rounds down. With dest 0..3, source Left 10,
  // width 2, columns 0 to 3 read 10, 10, 11, 11.
  auto sourceX = [&](int64_t dx) { return sourceRect.Left + (dx - dest.Left) * srcW / destW; };
  auto sourceY = [&](int64_t dy) { return sourceRect.Top + (dy - dest.Top) * srcH / destH; };

  // Destination columns and rows whose source pixel exists: the mapping is
  // monotonic, so both are ranges.
  int64_t x0 = std::max<int64_t>(dest.Left, 0);
  int64_t x1 = std::min<int64_t>(dest.Right, target_.width_);
  while (x0 < x1 && sourceX(x0) < 0) ++x0;
  while (x1 > x0 && sourceX(x1 - 1) >= source.width_) --x1;
  int64_t y0 = std::max<int64_t>(dest.Top, 0);
  int64_t y1 = std::min<int64_t>(dest.Bottom, target_.height_);
  while (y0 < y1 && sourceY(y0) < 0) ++y0;
  while (y1 > y0 && sourceY(y1 - 1) >= source.height_) --y1;
  if (x0 >= x1 || y0 >= y1) return;

  target_.PrepareForDrawing();
  const int count = static_cast<int>(x1 - x0);
  // Only source columns sx0 through sx0 + span - 1 are converted; in the example above, sx0 is 10
  // and span is 2.
  const int sx0 = static_cast<int>(sourceX(x0));
  const int span = static_cast<int>(sourceX(x1 - 1)) - sx0 + 1;
  // Equal widths map column i to source sx0 + i, so no column table is built.
  const bool oneToOne = srcW == destW;
  std::vector<int> column;
  if (!oneToOne) {
    column.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) column[i] = static_cast<int>(sourceX(x0 + i)) - sx0;
  }

  uint32_t lut[256];
  if (source.bitCount_ <= 8) BuildPixelLut(source.colorTable_, lut);
  std::vector<uint32_t> sourcePixels(static_cast<size_t>(span));
  std::vector<uint32_t> line(static_cast<size_t>(count));
  // When scaling up, consecutive destination rows share a source row, which is converted only
  // once; -1 never equals a valid sy.
  int64_t convertedRow = -1;
  for (int64_t dy = y0; dy < y1; ++dy) {
    const int64_t sy = sourceY(dy);
    if (sy != convertedRow) {
      const uint8_t* sourceRow = source.pixels_.data() + source.RowOffset(static_cast<int>(sy));
      DibRowTo32(sourceRow, source.bitCount_, lut, sx0, span, sourcePixels.data());
      convertedRow = sy;
    }
    uint8_t* row = target_.ScanLine(static_cast<int>(dy));
    if (key == kNoKey) {
      if (oneToOne) {
        std::memcpy(row + 4 * x0, sourcePixels.data(), 4 * static_cast<size_t>(count));
      } else {
        for (int i = 0; i < count; ++i) line[i] = sourcePixels[column[i]];
        std::memcpy(row + 4 * x0, line.data(), 4 * static_cast<size_t>(count));
      }
    } else {
      for (int i = 0; i < count; ++i) {
        const uint32_t pixel = sourcePixels[oneToOne ? i : column[i]];
        // kNoKey is above 24 bits and never equals a converted pixel.
        if (pixel != key) StorePixel(row, static_cast<int>(x0) + i, pixel);
      }
    }
  }
  target_.Changed(&target_);
}

Color Canvas::NearestColor(Color color) const { return ColorToRGB(color); }

Color Canvas::GetPixel(int x, int y) const { return target_.Pixel(x, y); }

void Canvas::SetPixel(int x, int y, Color color) {
  // Out-of-range writes return before PrepareForDrawing, so the bitmap is neither converted nor
  // marked changed.
  if (x < 0 || y < 0 || x >= target_.width_ || y >= target_.height_) return;
  target_.PrepareForDrawing();
  StorePixel(target_.ScanLine(y), x, ColorToPixel(ColorToRGB(color)));
  target_.Changed(&target_);
}

}  // namespace lorvane
