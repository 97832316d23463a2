// Truncation, tripel and grayscale: level tables, index formulas, colour
// tables, and the bytes they leave alone.
#include "colour/fixed_palettes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::EntryColor;
using test::Rgb;
using test::TrueColorImage;

TEST(NearestLevel, EachTableSplitsTheChannelIntoTheseRanges) {
  struct Case {
    const char* name;
    std::span<const uint8_t> levels;
    std::vector<int> firstValueOfLevel;  // channel value where each level's range starts
  };
  const Case cases[] = {
      {"4 levels", kLevels4, {0, 43, 128, 213}},
      {"6 levels", kLevels6, {0, 26, 77, 128, 179, 230}},
      {"7 levels", kLevels7, {0, 22, 65, 107, 150, 192, 235}},
      {"8 levels", kLevels8, {0, 19, 55, 92, 128, 165, 201, 238}},
  };
  for (const Case& c : cases) {
    int level = 0;
    for (int v = 0; v < 256; ++v) {
      if (level + 1 < static_cast<int>(c.firstValueOfLevel.size()) && v == c.firstValueOfLevel[level + 1]) ++level;
      ASSERT_EQ(NearestLevel(v, c.levels), level) << c.name << ", value " << v;
    }
  }
  // Exactly between two levels: the lower one.
  EXPECT_EQ(kLevels7[NearestLevel(64, kLevels7)], 43);
  EXPECT_EQ(kLevels8[NearestLevel(18, kLevels8)], 0);
}

struct IndexCase {
  Rgb color;
  int index;
};

// Reduces one row of the given colours in place and checks each index.
template <typename Reduce>
void ExpectIndices(Reduce reduce, int expectedReturn, const std::vector<IndexCase>& cases) {
  std::vector<Rgb> colors;
  for (const IndexCase& c : cases) colors.push_back(c.color);
  TrueColorImage image = TrueColorImage::Of(static_cast<int>(colors.size()), 1, colors);
  RGBQuad table[256];
  EXPECT_EQ(reduce(image.width, 1, image.rows.data(), image.rows.data(), table), expectedReturn);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(image.IndexAt(static_cast<int>(i), 0), cases[i].index)
        << "colour " << int(cases[i].color.red) << "," << int(cases[i].color.green) << "," << int(cases[i].color.blue);
}

TEST(Truncate784, IndexIsRed7Times32PlusGreen8Times4PlusBlue4) {
  ExpectIndices(Truncate784Reduce, 224,
                {{{255, 255, 255}, 223},
                 {{0, 0, 0}, 0},
                 {{64, 18, 42}, 32},  // ties and range ends: levels 1, 0, 0
                 {{65, 19, 43}, 2 * 32 + 1 * 4 + 1},
                 {{128, 128, 128}, 3 * 32 + 4 * 4 + 2}});
}

TEST(Truncate666, IndexIsRed6Times36PlusGreen6Times6PlusBlue6) {
  ExpectIndices(Truncate666Reduce, 216,
                {{{255, 255, 255}, 215}, {{128, 128, 128}, 129}, {{25, 26, 230}, 0 * 36 + 1 * 6 + 5}, {{0, 0, 0}, 0}});
}

TEST(TruncationTables, LevelsInTheirEntriesAndGrayFillAfter) {
  struct Case {
    const char* name;
    int (*reduce)(int, int, const uint8_t*, uint8_t*, RGBQuad*);
    int used;
  };
  for (const Case& c : {Case{"7x8x4", Truncate784Reduce, 224}, Case{"6x6x6", Truncate666Reduce, 216}}) {
    TrueColorImage image(1, 1);
    RGBQuad table[256];
    c.reduce(1, 1, image.rows.data(), image.rows.data(), table);
    for (int i = 0; i < c.used; ++i) {
      const RGBQuad& q = table[i];
      Rgb expected = c.used == 224 ? Rgb{kLevels7[i / 32], kLevels8[i / 4 % 8], kLevels4[i % 4]}
                                   : Rgb{kLevels6[i / 36], kLevels6[i / 6 % 6], kLevels6[i % 6]};
      ASSERT_EQ(EntryColor(q), expected) << c.name << " entry " << i;
      ASSERT_EQ(q.rgbReserved, 0) << c.name << " entry " << i;
    }
    for (int i = c.used; i < 256; ++i) ASSERT_EQ(table[i], (RGBQuad{128, 128, 128, 128})) << c.name << " entry " << i;
  }
}

TEST(Tripel, KeptChannelCyclesAlongRowsAndShiftsEachRow) {
  TrueColorImage white = TrueColorImage::Of(5, 3, {{255, 255, 255}});
  RGBQuad table[256];
  EXPECT_EQ(TripelReduce(5, 3, white.rows.data(), white.rows.data(), table), 0);
  const uint8_t expected[3][5] = {{63, 127, 191, 63, 127}, {127, 191, 63, 127, 191}, {191, 63, 127, 191, 63}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(white.IndexAt(x, y), expected[y][x]) << "pixel " << x << "," << y;

  // Six bits of the kept channel: red 200, green 100, blue 50.
  TrueColorImage row = TrueColorImage::Of(3, 1, {{200, 100, 50}});
  TripelReduce(3, 1, row.rows.data(), row.rows.data(), table);
  EXPECT_EQ(row.Indices(), (std::vector<uint8_t>{50, 64 + 25, 128 + 12}));

  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(EntryColor(table[k]), (Rgb{uint8_t(4 * k), 0, 0}));
    EXPECT_EQ(EntryColor(table[64 + k]), (Rgb{0, uint8_t(4 * k), 0}));
    EXPECT_EQ(EntryColor(table[128 + k]), (Rgb{0, 0, uint8_t(4 * k)}));
    EXPECT_EQ(EntryColor(table[192 + k]), (Rgb{0, 0, 0}));
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i].rgbReserved, 0);
}

TEST(Grayscale, WeightedLuminance) {
  ExpectIndices(GrayscaleReduce, 0,
                {{{255, 0, 0}, 76}, {{0, 255, 0}, 149}, {{0, 0, 255}, 28}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0}});
  TrueColorImage image(1, 1);
  RGBQuad table[256];
  GrayscaleReduce(1, 1, image.rows.data(), image.rows.data(), table);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], (RGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
}

TEST(FixedPalettes, InPlacePaddingKeepsTheTrueColourBytes) {
  // Width 3: 8-bit rows of 4 bytes, so byte 3 of each 8-bit row is padding,
  // lying over true-colour bytes that the reduction must leave as they were.
  for (auto reduce : {Truncate784Reduce, Truncate666Reduce, TripelReduce, GrayscaleReduce}) {
    TrueColorImage image = test::NoiseImage(3, 4, 99);
    const std::vector<uint8_t> before = image.rows;
    RGBQuad table[256];
    reduce(3, 4, image.rows.data(), image.rows.data(), table);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(image.rows[y * 4 + 3], before[y * 4 + 3]) << "row " << y;
  }
}

}  // namespace
}  // namespace lorvane
