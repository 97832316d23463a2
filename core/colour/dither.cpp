#include "colour/dither.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/nearest_colour.h"
#include "colour/pixel_format.h"

namespace lorvane {

DitherMethod DefaultDither = dmNone;

namespace {

// The nearest palette entry of a colour, looked up through a cache of 5 bits
// a channel filled on demand: a picture needs the nearest entries of only a
// small part of the colour cube, and each is searched once, at the centre of
// its cell.
class NearestEntry {
 public:
  NearestEntry(const RGBQuad* table, int count) : cache_(size_t(1) << 15, -1) {
    for (int i = 0; i < count; ++i) entries_.Add(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    entries_.Sort();
  }

  uint8_t operator()(int r, int g, int b) {
    const size_t key = size_t(r >> 3) << 10 | size_t(g >> 3) << 5 | size_t(b >> 3);
    int16_t& cached = cache_[key];
    if (cached < 0) cached = static_cast<int16_t>(entries_.Find((r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4));
    return static_cast<uint8_t>(cached);
  }

 private:
  NearestPoint<int> entries_;
  std::vector<int16_t> cache_;
};

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Thresholds of the 8 x 8 Bayer matrix, 0..63.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// How far the pattern moves a channel: the distance between neighbouring
// levels of a palette of `count` entries spread evenly over the cube.
int OrderedSpread(int count) {
  int levels = 2;
  while ((levels + 1) * (levels + 1) * (levels + 1) <= count) ++levels;
  return 255 / (levels - 1);
}

}  // namespace

void DitherToPalette(DitherMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
                     const RGBQuad* table, int count) {
  count = std::clamp(count, 1, 256);
  NearestEntry nearest(table, count);
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  // Rows are taken in memory order (bottom row first), which also lets the
  // destination overwrite the source: an 8-bit row never reaches past the
  // 24-bit rows already read.
  if (method == dmOrdered) {
    const int spread = OrderedSpread(count);
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = source + size_t(r) * sourceRow;
      uint8_t* out = dest + size_t(r) * destRow;
      const int y = height - 1 - r;  // picture row, so the pattern is anchored at the top left
      for (int x = 0; x < width; ++x) {
        const int t = (kBayer[y & 7][x & 7] * 2 - 63) * spread / 128;
        out[x] = nearest(Clamp255(in[3 * x + 2] + t), Clamp255(in[3 * x + 1] + t), Clamp255(in[3 * x] + t));
      }
    }
    return;
  }
  if (method == dmNone) {
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = source + size_t(r) * sourceRow;
      uint8_t* out = dest + size_t(r) * destRow;
      for (int x = 0; x < width; ++x) out[x] = nearest(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
    }
    return;
  }

  // Floyd–Steinberg: errors in sixteenths, for this row and the next, with a
  // pixel of margin at either end; the scan turns at each row.
  std::vector<int> current(size_t(width + 2) * 3, 0), next(size_t(width + 2) * 3, 0);
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = source + size_t(r) * sourceRow;
    uint8_t* out = dest + size_t(r) * destRow;
    const bool forward = (r & 1) == 0;
    const int step = forward ? 1 : -1;
    std::fill(next.begin(), next.end(), 0);
    for (int i = 0, x = forward ? 0 : width - 1; i < width; ++i, x += step) {
      int* e = &current[size_t(x + 1) * 3];
      const int red = Clamp255(in[3 * x + 2] + (e[0] + 8) / 16);
      const int green = Clamp255(in[3 * x + 1] + (e[1] + 8) / 16);
      const int blue = Clamp255(in[3 * x] + (e[2] + 8) / 16);
      const uint8_t index = nearest(red, green, blue);
      out[x] = index;
      const RGBQuad& c = table[index];
      const int errors[3] = {red - c.rgbRed, green - c.rgbGreen, blue - c.rgbBlue};
      int* ahead = &current[size_t(x + 1 + step) * 3];
      int* below = &next[size_t(x + 1) * 3];
      int* belowAhead = &next[size_t(x + 1 + step) * 3];
      int* belowBehind = &next[size_t(x + 1 - step) * 3];
      for (int k = 0; k < 3; ++k) {
        ahead[k] += errors[k] * 7;
        belowBehind[k] += errors[k] * 3;
        below[k] += errors[k] * 5;
        belowAhead[k] += errors[k];
      }
    }
    std::swap(current, next);
  }
}

}  // namespace lorvane
