#include "support/code_size_fixtures.h"

#include <algorithm>

#include "codec/lzw_encoder.h"
#include "platform/stream.h"

namespace lorvane::test {
namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Indices (top row first) encoded by our encoder at the given code size.
Bytes Encode(const std::vector<uint8_t>& indices, int codeSize) {
  // The encoder takes 8-bit DIB rows, bottom-up, 4-byte aligned.
  const size_t stride = (kWidth + 3) / 4 * 4;
  std::vector<uint8_t> dib(stride * kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(indices.begin() + y * kWidth, kWidth, dib.begin() + static_cast<long>((kHeight - 1 - y) * stride));
  MemoryStream raster;
  EncodeRaster(raster, kWidth, kHeight, 8, false, {}, dib.data(), codeSize);
  return Bytes(raster.Memory(), raster.Memory() + raster.Length());
}

std::vector<Rgb> Table(int count) {
  std::vector<Rgb> table;
  for (int i = 0; i < count; ++i)
    table.push_back({uint8_t(i * 37 % 256), uint8_t(255 - i * 11 % 256), uint8_t(i * 5 % 256)});
  return table;
}

// Diagonal bands over colours, with a run of noise, so that the raster has
// long strings and short ones.
std::vector<uint8_t> Picture(int colors, int shift) {
  std::vector<uint8_t> p;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      p.push_back(uint8_t((y == 5 ? (x * 7 + shift) : (x + y) / 3 + shift) % colors));
  return p;
}

}  // namespace

Bytes NarrowCodeSizeGif(int k) {
  GifBuilder gif;
  gif.Header().Screen(kWidth, kHeight, Table(std::min(256, 2 << k)));
  for (int frame = 0; frame < 3; ++frame) {
    gif.GraphicControl(10, 1);
    gif.Image(0, 0, kWidth, kHeight, Encode(Picture(1 << k, frame * 3), k));
  }
  return gif.Trailer().bytes();
}

Bytes TransparentPastTableGif(int k) {
  const int colors = 1 << k;
  GifBuilder gif;
  gif.Header().Screen(kWidth, kHeight, Table(colors)).Looping(0);
  std::vector<uint8_t> shown = Picture(colors, 0);
  gif.GraphicControl(10, 1);
  gif.Image(0, 0, kWidth, kHeight, Encode(shown, k + 1));
  for (int frame = 1; frame < 3; ++frame) {
    // A block moves; everything else stays as it was.
    std::vector<uint8_t> indices(shown.size(), uint8_t(colors));
    for (int y = 2 + frame * 3; y < 8 + frame * 3; ++y)
      for (int x = frame * 6; x < frame * 6 + 7; ++x) {
        const size_t i = static_cast<size_t>(y * kWidth + x);
        indices[i] = uint8_t((frame + x) % colors);
        shown[i] = indices[i];
      }
    gif.GraphicControl(10, 1, colors);
    gif.Image(0, 0, kWidth, kHeight, Encode(indices, k + 1));
  }
  return gif.Trailer().bytes();
}

}  // namespace lorvane::test
