// Dithering onto a reduction's palette: a gradient shows more shades than
// the palette has, ordered dithering is the same wherever the picture is the
// same, and without dithering nothing changes.
#include "colour/dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "colour/reduction.h"
#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::Rgb;
using test::TrueColorImage;

// A red ramp from 0 to 255 across, the same on every row.
TrueColorImage RedRamp(int width, int height) {
  TrueColorImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.Set(x, y, Rgb{uint8_t(x * 255 / (width - 1)), 40, 90});
  return image;
}

// Mean red of each column after an in-place reduction.
std::vector<double> ColumnMeans(const TrueColorImage& image, const RGBQuad table[256]) {
  std::vector<double> means;
  for (int x = 0; x < image.width; ++x) {
    double sum = 0;
    for (int y = 0; y < image.height; ++y) sum += table[image.IndexAt(x, y)].rgbRed;
    means.push_back(sum / image.height);
  }
  return means;
}

// With 6 levels of red, a dithered ramp still shows a smooth ramp on
// average: far more distinct column means than levels, each close to the
// colour it stands for.
TEST(Dither, AGradientShowsMoreShadesThanThePaletteHas) {
  for (DitherMethod dither : {dmNone, dmFloydSteinberg, dmOrdered}) {
    SCOPED_TRACE(int(dither));
    TrueColorImage image = RedRamp(256, 32);
    RGBQuad table[256];
    ReduceColors(rmTruncate666, image.width, image.height, image.rows.data(), image.rows.data(), table, dither);
    const std::vector<double> means = ColumnMeans(image, table);
    std::set<int> shades;
    double worst = 0;
    for (int x = 0; x < image.width; ++x) {
      shades.insert(int(means[size_t(x)] + 0.5));
      worst = std::max(worst, std::abs(means[size_t(x)] - x));
    }
    if (dither == dmNone) {
      EXPECT_LE(shades.size(), 6u);
    } else {
      EXPECT_GT(shades.size(), dither == dmOrdered ? 30u : 60u);
      EXPECT_LT(worst, dither == dmOrdered ? 26 : 20);
    }
  }
}

// Seen from afar (means of 4 x 4 blocks), the fine method's palette with
// Floyd–Steinberg is closer to a smooth picture of many colours than without
// dithering, and every index stays within the palette.
TEST(Dither, FineWithFloydSteinbergIsCloserOnAverage) {
  TrueColorImage image(160, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      image.Set(x, y, Rgb{uint8_t(x * 255 / 159), uint8_t(y * 2), uint8_t(128 + 100 * std::sin((x + y) * 0.03))});
  auto blockError = [&](DitherMethod dither) {
    std::vector<uint8_t> dest(size_t(image.IndexRowBytes()) * 120);
    RGBQuad table[256];
    const int count = ReduceColors(rmFineQuantizing, 160, 120, image.rows.data(), dest.data(), table, dither);
    double error = 0;
    for (int by = 0; by < 120; by += 4)
      for (int bx = 0; bx < 160; bx += 4) {
        double d[3] = {0, 0, 0};
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            const uint8_t index = dest[size_t(y) * size_t(image.IndexRowBytes()) + size_t(x)];
            EXPECT_LT(index, count);
            const uint8_t* p = image.rows.data() + size_t(y) * size_t(image.RowBytes()) + 3 * size_t(x);
            d[0] += p[2] - table[index].rgbRed, d[1] += p[1] - table[index].rgbGreen, d[2] += p[0] - table[index].rgbBlue;
          }
        error += std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
      }
    return error;
  };
  const double none = blockError(dmNone), fs = blockError(dmFloydSteinberg);
  EXPECT_LT(fs, none * 0.8) << fs << " against " << none;
}

// Two frames that differ only on their right half: ordered dithering gives
// the left halves the same indices, so a still background does not flicker.
TEST(Dither, OrderedDitheringIsTheSameWherePicturesAreTheSame) {
  TrueColorImage a = RedRamp(64, 40), b = RedRamp(64, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 32; x < 64; ++x) b.Set(x, y, Rgb{uint8_t(200 - x), uint8_t(3 * x), uint8_t(y * 5)});
  RGBQuad tableA[256], tableB[256];
  ReduceColors(rmTruncate666, 64, 40, a.rows.data(), a.rows.data(), tableA, dmOrdered);
  ReduceColors(rmTruncate666, 64, 40, b.rows.data(), b.rows.data(), tableB, dmOrdered);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(a.IndexAt(x, y), b.IndexAt(x, y)) << x << ", " << y;
}

// A flat area within a few levels of an entry keeps that entry nearly
// everywhere. The textbook diffusion passes the small error on until it
// speckles one pixel in twenty with entries 51 levels away; here a
// colour that an entry matches to the level stays clean, and one two levels
// off gets at most one speck in a hundred, where its error seen from afar
// outweighs the specks.
TEST(Dither, FloydSteinbergLeavesAFlatAreaNearAnEntryAlmostUnspeckled) {
  // 666 levels are 51 apart; the colours sit 1 or 2 levels off (51, 102, 153).
  for (const auto& [colour, specks] : {std::pair{Rgb{52, 101, 154}, 0}, std::pair{Rgb{49, 104, 152}, 108}}) {
    SCOPED_TRACE(int(colour.red));
    TrueColorImage image(120, 90);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) image.Set(x, y, colour);
    RGBQuad table[256];
    ReduceColors(rmTruncate666, 120, 90, image.rows.data(), image.rows.data(), table, dmFloydSteinberg);
    std::map<uint8_t, int> used;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) ++used[image.IndexAt(x, y)];
    const auto most = std::max_element(used.begin(), used.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(table[most->first].rgbRed, 51);
    EXPECT_EQ(table[most->first].rgbGreen, 102);
    EXPECT_EQ(table[most->first].rgbBlue, 153);
    EXPECT_LE(120 * 90 - most->second, specks);
  }
}

// A tall picture is dithered in bands, on as many threads as there are
// cores: the result is the same every time, and the same in place as into a
// separate buffer, though a band's index rows overlap the rows of the band
// below it.
TEST(Dither, FloydSteinbergInBandsIsTheSameEveryTimeAndInPlace) {
  TrueColorImage image(150, 900);
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 150; ++x)
      image.Set(x, y,
                Rgb{uint8_t(x + y / 7), uint8_t(255 - y * 255 / 899), uint8_t(128 + 100 * std::sin(x * 0.1 + y * 0.02))});
  const size_t indexBytes = size_t(image.IndexRowBytes()) * 900;
  std::vector<uint8_t> first(indexBytes), second(indexBytes);
  RGBQuad a[256], b[256], c[256];
  const int count = ReduceColors(rmFineQuantizing, 150, 900, image.rows.data(), first.data(), a, dmFloydSteinberg);
  ReduceColors(rmFineQuantizing, 150, 900, image.rows.data(), second.data(), b, dmFloydSteinberg);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(first, second);
  TrueColorImage inPlace = image;
  EXPECT_EQ(ReduceColors(rmFineQuantizing, 150, 900, inPlace.rows.data(), inPlace.rows.data(), c, dmFloydSteinberg),
            count);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  // And onto a given palette directly, in place.
  TrueColorImage direct = image;
  DitherToPalette(dmFloydSteinberg, 150, 900, direct.rows.data(), direct.rows.data(), a, count);
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 150; ++x) {
      const uint8_t index = first[size_t(y) * size_t(image.IndexRowBytes()) + size_t(x)];
      ASSERT_EQ(inPlace.IndexAt(x, y), index) << x << ", " << y;
      ASSERT_EQ(direct.IndexAt(x, y), index) << x << ", " << y;
    }
}

// Whatever the method, dithering maps onto the method's own palette, the
// same in place as into a separate buffer; and no dithering is no change.
TEST(Dither, EveryMethodInPlaceAndSeparately) {
  TrueColorImage source(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) source.Set(x, y, Rgb{uint8_t(x * 7), uint8_t(y * 11), uint8_t((x ^ y) * 5)});
  const size_t indexRow = size_t(source.IndexRowBytes());
  for (int m = rmFrequencyOfUse; m <= rmGrayscale; ++m) {
    const auto method = static_cast<ReductionMethod>(m);
    SCOPED_TRACE(m);
    for (DitherMethod dither : {dmFloydSteinberg, dmOrdered}) {
      std::vector<uint8_t> separate(indexRow * 23, 0);
      RGBQuad tableSeparate[256], tableInPlace[256];
      const int important = ReduceColors(method, 37, 23, source.rows.data(), separate.data(), tableSeparate, dither);
      TrueColorImage inPlace = source;
      EXPECT_EQ(ReduceColors(method, 37, 23, inPlace.rows.data(), inPlace.rows.data(), tableInPlace, dither),
                important);
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
          const uint8_t index = separate[size_t(y) * indexRow + size_t(x)];
          ASSERT_EQ(inPlace.IndexAt(x, y), index);
          if (important > 0) {
            ASSERT_LT(index, important);
          }
        }
    }
    std::vector<uint8_t> plain(indexRow * 23, 0), none(indexRow * 23, 0);
    RGBQuad t1[256], t2[256];
    ReduceColors(method, 37, 23, source.rows.data(), plain.data(), t1);
    ReduceColors(method, 37, 23, source.rows.data(), none.data(), t2, dmNone);
    EXPECT_EQ(plain, none);
  }
}

}  // namespace
}  // namespace lorvane
