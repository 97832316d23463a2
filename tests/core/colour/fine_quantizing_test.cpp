// Median cut over the whole colour range: pictures of few colours keep them
// exactly, every pixel gets its nearest entry, and photographs and
// gradients come out with far less error than the 16-level median cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "colour/fine_quantizing.h"
#include "colour/reduction.h"
#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::Rgb;
using test::TrueColorImage;

int Distance(Rgb a, const RGBQuad& e) {
  const int dr = a.red - e.rgbRed, dg = a.green - e.rgbGreen, db = a.blue - e.rgbBlue;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

Rgb PixelOf(const TrueColorImage& image, int x, int y) {
  const uint8_t* p = image.rows.data() + static_cast<size_t>(y) * image.RowBytes() + 3 * x;
  return Rgb{p[2], p[1], p[0]};
}

// Mean squared error per channel of a reduction into a separate buffer.
double MeanSquaredError(ReductionMethod method, const TrueColorImage& image) {
  std::vector<uint8_t> dest(static_cast<size_t>(image.IndexRowBytes()) * image.height);
  RGBQuad table[256];
  ReduceColors(method, image.width, image.height, image.rows.data(), dest.data(), table);
  double sum = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = PixelOf(image, x, y);
      const RGBQuad& e = table[dest[static_cast<size_t>(y) * image.IndexRowBytes() + x]];
      sum += std::pow(p.red - e.rgbRed, 2) + std::pow(p.green - e.rgbGreen, 2) + std::pow(p.blue - e.rgbBlue, 2);
    }
  return sum / (3.0 * image.width * image.height);
}

// A smooth picture of many colours: two diagonal ramps and a slow wave.
TrueColorImage PhotoLike(int w, int h) {
  TrueColorImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.Set(x, y,
                Rgb{static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>((x + y) * 255 / (w + h - 2)),
                    static_cast<uint8_t>(127.5 + 127.5 * std::sin(x * 0.05) * std::cos(y * 0.07))});
  return image;
}

TEST(FineQuantizing, FewColoursAreKeptExactlyInTheOrderFirstMet) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 256; ++i) colours.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  TrueColorImage image = TrueColorImage::Of(37, 9, colours);  // 333 pixels, every colour met
  RGBQuad table[256];
  int count = 256;
  FineQuantizeReduce(image.width, image.height, image.rows.data(), image.rows.data(), table, count);
  ASSERT_EQ(count, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(test::EntryColor(table[i]), colours[size_t(i)]) << i;
  for (int k = 0; k < 333; ++k) EXPECT_EQ(image.IndexAt(k % 37, k / 37), k % 256) << k;

  // One colour more than allowed is no longer exact, but every entry is used.
  TrueColorImage twelve = TrueColorImage::Of(12, 1, std::vector<Rgb>(colours.begin(), colours.begin() + 12));
  count = 11;
  FineQuantizeReduce(12, 1, twelve.rows.data(), twelve.rows.data(), table, count);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(std::set<uint8_t>(twelve.rows.begin(), twelve.rows.begin() + 12).size(), 11u);
}

TEST(FineQuantizing, EveryPixelTakesItsNearestEntry) {
  // Few colours (each refined on its own) and very many (refined by cells).
  for (const TrueColorImage& image : {test::NoiseImage(97, 61, 5, 40), test::NoiseImage(300, 300, 6)}) {
    std::vector<uint8_t> dest(static_cast<size_t>(image.IndexRowBytes()) * image.height);
    RGBQuad table[256];
    const int count = ReduceColors(rmFineQuantizing, image.width, image.height, image.rows.data(), dest.data(), table);
    ASSERT_EQ(count, 256);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const Rgb p = PixelOf(image, x, y);
        int best = INT_MAX;
        for (int i = 0; i < count; ++i) best = std::min(best, Distance(p, table[i]));
        ASSERT_EQ(Distance(p, table[dest[static_cast<size_t>(y) * image.IndexRowBytes() + x]]), best)
            << image.width << "x" << image.height << " at " << x << "," << y;
      }
  }
}

TEST(FineQuantizing, FarLessErrorThanTheCoarseMedianCut) {
  // A ramp of 400 colours on a line: nearly every colour gets an entry.
  TrueColorImage ramp(400, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 400; ++x)
      ramp.Set(x, y, Rgb{uint8_t(26 + x * 217 / 399), uint8_t(43 + x * 151 / 399), uint8_t(76 + x * 46 / 399)});
  EXPECT_LT(MeanSquaredError(rmFineQuantizing, ramp), 0.2);
  EXPECT_GT(MeanSquaredError(rmQuantizing, ramp), 4.0);

  const TrueColorImage photo = PhotoLike(320, 200);
  const double fine = MeanSquaredError(rmFineQuantizing, photo);
  const double coarse = MeanSquaredError(rmQuantizing, photo);
  EXPECT_LT(fine, coarse / 3) << fine << " against " << coarse;
}

// The same picture gives the same palette and indices every time, dithered
// or not; and of a picture with many colours every entry is some pixel's
// nearest (an entry nobody takes could have lowered the error elsewhere).
TEST(FineQuantizing, DeterministicAndEveryEntryUsed) {
  for (const TrueColorImage& image : {PhotoLike(320, 200), test::NoiseImage(200, 150, 4, 90)}) {
    for (DitherMethod dither : {dmNone, dmFloydSteinberg}) {
      SCOPED_TRACE(int(dither));
      std::vector<uint8_t> first(static_cast<size_t>(image.IndexRowBytes()) * image.height), second(first.size());
      RGBQuad a[256], b[256];
      const int count =
          ReduceColors(rmFineQuantizing, image.width, image.height, image.rows.data(), first.data(), a, dither);
      EXPECT_EQ(ReduceColors(rmFineQuantizing, image.width, image.height, image.rows.data(), second.data(), b, dither),
                count);
      EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
      EXPECT_EQ(first, second);
      if (dither != dmNone) continue;
      // The palette alone, as a dithering takes it, is the same palette.
      RGBQuad alone[256];
      int aloneCount = 256;
      FineQuantizePalette(image.width, image.height, image.rows.data(), alone, aloneCount);
      EXPECT_EQ(aloneCount, count);
      EXPECT_EQ(std::memcmp(a, alone, sizeof a), 0);
      ASSERT_EQ(count, 256);
      std::set<uint8_t> used;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) used.insert(first[static_cast<size_t>(y) * image.IndexRowBytes() + x]);
      EXPECT_EQ(used.size(), 256u);
    }
  }
}

TEST(FineQuantizing, ManyColoursInPlaceAndSeparately) {
  const TrueColorImage image = test::NoiseImage(301, 250, 9);  // refined by cells
  std::vector<uint8_t> dest(static_cast<size_t>(image.IndexRowBytes()) * image.height);
  RGBQuad separate[256], inPlaceTable[256];
  const int a = ReduceColors(rmFineQuantizing, image.width, image.height, image.rows.data(), dest.data(), separate);
  TrueColorImage inPlace = image;
  const int b =
      ReduceColors(rmFineQuantizing, image.width, image.height, inPlace.rows.data(), inPlace.rows.data(), inPlaceTable);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::memcmp(separate, inPlaceTable, sizeof separate), 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      ASSERT_EQ(inPlace.IndexAt(x, y), dest[static_cast<size_t>(y) * image.IndexRowBytes() + x]) << x << "," << y;
}

}  // namespace
}  // namespace lorvane
