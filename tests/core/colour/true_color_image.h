// True-colour test images in the DIB row layout the reductions read: rows
// bottom first, padded to 4 bytes, pixels blue, green, red.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/pixel_format.h"
#include "platform/bitmap.h"
#include "platform/graphic.h"

namespace lorvane::test {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline Rgb EntryColor(const RGBQuad& q) { return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue}; }

struct TrueColorImage {
  TrueColorImage(int w, int h) : width(w), height(h), rows(static_cast<size_t>(ScanLineBytes(w, 24, 32)) * h, 0) {}

  int RowBytes() const { return ScanLineBytes(width, 24, 32); }
  int IndexRowBytes() const { return ScanLineBytes(width, 8, 32); }

  // y counts rows in memory order: 0 is the bottom row of the picture.
  void Set(int x, int y, Rgb c) {
    uint8_t* p = rows.data() + static_cast<size_t>(y) * RowBytes() + 3 * x;
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
  }

  // Fills the pixels in memory order from a list that repeats as needed.
  static TrueColorImage Of(int w, int h, const std::vector<Rgb>& colors) {
    TrueColorImage image(w, h);
    size_t k = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.Set(x, y, colors[k++ % colors.size()]);
    return image;
  }

  // Index of pixel (x, y) after an in-place reduction of rows.
  uint8_t IndexAt(int x, int y) const { return rows[static_cast<size_t>(y) * IndexRowBytes() + x]; }

  // The 8-bit result of an in-place reduction, padding bytes left out.
  std::vector<uint8_t> Indices() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(IndexAt(x, y));
    return out;
  }

  int width;
  int height;
  std::vector<uint8_t> rows;
};

// Reproducible pseudo-random bytes.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint8_t Byte(int below = 256) { return static_cast<uint8_t>(Next() % below); }

 private:
  uint32_t state_;
};

// Every channel drawn from 0..range-1 (range 256: noise of up to 16M colours).
inline TrueColorImage NoiseImage(int w, int h, uint32_t seed, int range = 256) {
  TrueColorImage image(w, h);
  Random random(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.Set(x, y, Rgb{random.Byte(range), random.Byte(range), random.Byte(range)});
  return image;
}

// A 24-bit DIB bitmap holding the image.
inline void ToBitmap(const TrueColorImage& image, Bitmap& bitmap) {
  bitmap.NewDib(image.width, image.height, 24);
  std::memcpy(bitmap.Bits(), image.rows.data(), image.rows.size());
}

}  // namespace lorvane::test
