/*
 * Converts a bitmap's pixels into bottom-up DIB rows. When both sides are 24 bits, the bytes are
 * copied directly; other sources at 24 bits have their 32-bit pixels split into bytes. At 1 or 4
 * bits, each pixel becomes a packed index into a fixed table, chosen by nearest squared RGB
 * distance. Reading goes through the const Bitmap interface only, and picture row y lands at
 * output row height-1-y.
 */
#include "colour/bitmap_rows.h"

#include <cstring>
#include <utility>
#include <vector>

#include "colour/pixel_format.h"
#include "platform/bitmap.h"

namespace lorvane {
namespace {

constexpr RGBQuad kMonochrome[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Entries are blue, green, red, reserved.
constexpr RGBQuad kSixteen[16] = {{0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
                                  {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
                                  {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
                                  {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

// Index of the entry nearest to a 0x00RRGGBB pixel.
int NearestEntry(const RGBQuad* table, int count, uint32_t pixel) {
  const int red = (pixel >> 16) & 0xFF;
  const int green = (pixel >> 8) & 0xFF;
  const int blue = pixel & 0xFF;
  int best = 0;
  // Above any possible distance (at most 3 x 255 squared = 195075), so entry 0 is always taken
  // first; the strict less-than keeps the lower index on ties.
  int bestDistance = 1 << 30;
  for (int k = 0; k < count; ++k) {
    const int dr = red - table[k].rgbRed;
    const int dg = green - table[k].rgbGreen;
    const int db = blue - table[k].rgbBlue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  return best;
}

}  // namespace

void ReadBitmapRows(Bitmap& bitmap, int bitCount, uint8_t* rows, RGBQuad* table) {
  // Only the const accessors: they read the rows as stored, so a device-form
  // bitmap is not expanded by being read.
  const Bitmap& source = std::as_const(bitmap);
  const int width = bitmap.GetWidth();
  const int height = bitmap.GetHeight();
  const size_t rowBytes = static_cast<size_t>(ScanLineBytes(width, bitCount, 32));

  if (bitCount == 24 && source.BitCount() == 24) {
    for (int y = 0; y < height; ++y)
      std::memcpy(rows + (height - 1 - y) * rowBytes, source.ScanLine(y), static_cast<size_t>(width) * 3);
    return;
  }

  std::vector<uint32_t> pixels(static_cast<size_t>(width));
  if (bitCount == 24) {
    for (int y = 0; y < height; ++y) {
      source.ReadRow32(y, pixels.data());
      uint8_t* d = rows + (height - 1 - y) * rowBytes;
      for (int x = 0; x < width; ++x, d += 3) {
        // Low byte first, so the bytes go blue, green, red, the DIB order.
        d[0] = static_cast<uint8_t>(pixels[x]);
        d[1] = static_cast<uint8_t>(pixels[x] >> 8);
        d[2] = static_cast<uint8_t>(pixels[x] >> 16);
      }
    }
    return;
  }

  const int colors = bitCount == 1 ? 2 : 16;
  const RGBQuad* fixed = bitCount == 1 ? kMonochrome : kSixteen;
  std::memcpy(table, fixed, sizeof(RGBQuad) * colors);
  const int perByte = 8 / bitCount;
  // Index cache of the previous pixel, seeded to match black, so a run of equal pixels searches
  // the table once.
  uint32_t lastPixel = 0;
  int lastIndex = NearestEntry(fixed, colors, lastPixel);
  for (int y = 0; y < height; ++y) {
    source.ReadRow32(y, pixels.data());
    uint8_t* d = rows + (height - 1 - y) * rowBytes;
    // Pixel bits are ORed in, so only the bytes holding pixels are cleared; width 5 at 4 bits
    // clears (5+1)/2 = 3 bytes.
    std::memset(d, 0, (static_cast<size_t>(width) + perByte - 1) / perByte);
    for (int x = 0; x < width; ++x) {
      if (pixels[x] != lastPixel) {
        lastPixel = pixels[x];
        lastIndex = NearestEntry(fixed, colors, lastPixel);
      }
      // The leftmost pixel sits in the high bits of its byte.
      const int shift = 8 - bitCount * (x % perByte + 1);
      // At 4 bits, x = 0 shifts by 4 and x = 1 by 0; at 1 bit, x = 0 shifts by 7 and x = 7 by 0.
      d[x / perByte] |= static_cast<uint8_t>(lastIndex << shift);
    }
  }
}

}  // namespace lorvane
