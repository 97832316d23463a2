// The refinement after error diffusion: measured as the eye sees colours
// (CIELAB), our Floyd–Steinberg leaves less error both pixel by pixel and
// after a blur of one pixel than the textbook diffusion it starts from; and
// it keeps to the palette on pictures of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "colour/reduction.h"
#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::Rgb;
using test::TrueColorImage;

using Picture = std::vector<std::array<double, 3>>;  // red, green, blue 0..255, row by row

std::array<double, 3> Lab(const std::array<double, 3>& rgb) {
  double linear[3];
  for (int i = 0; i < 3; ++i) {
    const double u = std::clamp(rgb[size_t(i)] / 255, 0.0, 1.0);
    linear[i] = u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
  }
  const double xyz[3] = {(0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047,
                         0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2],
                         (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883};
  double f[3];
  for (int i = 0; i < 3; ++i) f[i] = xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

// Mean CIELAB distance between two pictures of width w.
double MeanDifference(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto p = Lab(a[i]), q = Lab(b[i]);
    sum += std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
  }
  return sum / double(a.size());
}

// A Gaussian blur of sigma 1 pixel, edges repeated.
Picture Blur(const Picture& picture, int w, int h) {
  double kernel[9], total = 0;
  for (int i = -4; i <= 4; ++i) total += kernel[i + 4] = std::exp(-0.5 * i * i);
  for (double& k : kernel) k /= total;
  auto pass = [&](const Picture& from, bool across) {
    Picture to(from.size(), {0, 0, 0});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int i = -4; i <= 4; ++i) {
          const int sx = across ? std::clamp(x + i, 0, w - 1) : x, sy = across ? y : std::clamp(y + i, 0, h - 1);
          for (size_t c = 0; c < 3; ++c) to[size_t(y * w + x)][c] += kernel[i + 4] * from[size_t(sy * w + sx)][c];
        }
    return to;
  };
  return pass(pass(picture, true), false);
}

Picture Colours(const TrueColorImage& image) {
  Picture picture;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.rows.data() + size_t(y) * size_t(image.RowBytes()) + 3 * size_t(x);
      picture.push_back({double(p[2]), double(p[1]), double(p[0])});
    }
  return picture;
}

Picture Mapped(const std::vector<uint8_t>& indices, int w, int h, const RGBQuad* table) {
  Picture picture;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const RGBQuad& e = table[indices[size_t(y) * size_t(ScanLineBytes(w, 8, 32)) + size_t(x)]];
      picture.push_back({double(e.rgbRed), double(e.rgbGreen), double(e.rgbBlue)});
    }
  return picture;
}

// Floyd–Steinberg as the textbook has it: the whole error passed on, on a
// serpentine scan, each pixel taking its nearest entry.
std::vector<uint8_t> TextbookFloydSteinberg(const Picture& picture, int w, int h, const RGBQuad* table, int count) {
  std::vector<uint8_t> indices(size_t(ScanLineBytes(w, 8, 32)) * size_t(h));
  Picture work = picture;
  for (int y = 0; y < h; ++y) {
    const int step = y % 2 == 0 ? 1 : -1;
    for (int i = 0, x = step > 0 ? 0 : w - 1; i < w; ++i, x += step) {
      auto& wanted = work[size_t(y * w + x)];
      int best = 0;
      double nearest = 1e30;
      for (int k = 0; k < count; ++k) {
        const double dr = wanted[0] - table[k].rgbRed, dg = wanted[1] - table[k].rgbGreen,
                     db = wanted[2] - table[k].rgbBlue;
        if (dr * dr + dg * dg + db * db < nearest) nearest = dr * dr + dg * dg + db * db, best = k;
      }
      indices[size_t(y) * size_t(ScanLineBytes(w, 8, 32)) + size_t(x)] = uint8_t(best);
      const double error[3] = {wanted[0] - table[best].rgbRed, wanted[1] - table[best].rgbGreen,
                               wanted[2] - table[best].rgbBlue};
      auto spread = [&](int dx, int dy, double share) {
        if (x + dx < 0 || x + dx >= w || y + dy >= h) return;
        for (size_t c = 0; c < 3; ++c) work[size_t((y + dy) * w + x + dx)][c] += error[c] * share;
      };
      spread(step, 0, 7.0 / 16), spread(-step, 1, 3.0 / 16), spread(0, 1, 5.0 / 16), spread(step, 1, 1.0 / 16);
    }
  }
  return indices;
}

// How many pixels repeat the index to their left: runs that LZW stores in
// fewer codes.
int Repeats(const std::vector<uint8_t>& indices, int w, int h) {
  int repeats = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 1; x < w; ++x) {
      const size_t at = size_t(y) * size_t(ScanLineBytes(w, 8, 32)) + size_t(x);
      repeats += indices[at] == indices[at - 1];
    }
  return repeats;
}

// Onto the coarse 6 x 6 x 6 palette, where every area needs dithering: a
// picture of smooth colour ramps, a fine pattern and a little noise. The
// result also repeats more indices along its rows, which GIF stores in
// fewer bytes.
TEST(DitherRefine, LessErrorPixelByPixelAndFromAfarThanTheTextbook) {
  constexpr int w = 192, h = 128;
  TrueColorImage image(w, h);
  test::Random random(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double wave = 30 * std::sin(x * 0.21) * std::sin(y * 0.17);
      auto level = [&](double v) { return uint8_t(std::clamp(v + random.Byte(9) - 4, 0.0, 255.0)); };
      image.Set(x, y, Rgb{level(x * 1.2 + wave), level(40 + y * 1.4), level(200 - x * 0.5 - y * 0.4 + wave)});
    }
  RGBQuad table[256];
  std::vector<uint8_t> unused(size_t(image.IndexRowBytes()) * h);
  const int count = ReduceColors(rmTruncate666, w, h, image.rows.data(), unused.data(), table);
  ASSERT_EQ(count, 216);

  const Picture original = Colours(image);
  std::vector<uint8_t> ours(unused.size());
  DitherToPalette(dmFloydSteinberg, w, h, image.rows.data(), ours.data(), table, count);
  const Picture refined = Mapped(ours, w, h, table);
  const std::vector<uint8_t> plain = TextbookFloydSteinberg(original, w, h, table, count);
  const Picture textbook = Mapped(plain, w, h, table);

  const double ownRefined = MeanDifference(original, refined), ownTextbook = MeanDifference(original, textbook);
  const Picture blurred = Blur(original, w, h);
  const double afarRefined = MeanDifference(blurred, Blur(refined, w, h));
  const double afarTextbook = MeanDifference(blurred, Blur(textbook, w, h));
  EXPECT_LT(ownRefined, ownTextbook * 0.95) << ownRefined << " against " << ownTextbook;
  EXPECT_LT(afarRefined, afarTextbook * 0.95) << afarRefined << " against " << afarTextbook;
  EXPECT_GT(Repeats(ours, w, h), Repeats(plain, w, h) * 7 / 5);
}

// Thin, tiny and strip-crossing pictures, onto palettes of 1, 3 and 256
// entries: every index stays within the palette, a palette of one gives
// index 0 throughout, and the result is the same twice.
TEST(DitherRefine, EveryShapeKeepsToThePalette) {
  const std::array<int, 2> shapes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 33}, {33, 2}, {5, 70}, {70, 5}, {9, 97}};
  for (const auto& [w, h] : shapes)
    for (const int count : {1, 3, 256}) {
      SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << count << " entries");
      const TrueColorImage image = test::NoiseImage(w, h, uint32_t(w * 131 + h));
      RGBQuad table[256] = {};
      for (int k = 0; k < 256; ++k)
        table[k] = RGBQuad{uint8_t(k * 37), uint8_t(k * 91), uint8_t(255 - k), 0};
      std::vector<uint8_t> first(size_t(image.IndexRowBytes()) * size_t(h)), second(first.size());
      DitherToPalette(dmFloydSteinberg, w, h, image.rows.data(), first.data(), table, count);
      DitherToPalette(dmFloydSteinberg, w, h, image.rows.data(), second.data(), table, count);
      EXPECT_EQ(first, second);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t index = first[size_t(y) * size_t(image.IndexRowBytes()) + size_t(x)];
          ASSERT_LT(index, count) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace lorvane
