// Median cut: box order, cut positions, palette colours and the black rule,
// on images small enough to follow by hand.
#include "colour/median_cut.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::EntryColor;
using test::Rgb;
using test::TrueColorImage;

struct Result {
  int count = 0;
  std::vector<Rgb> palette;  // the entries produced
  RGBQuad table[256];
  std::vector<uint8_t> indices;
};

// Reduces in place with the given number of entries allowed; the table
// starts filled with 0xEE so untouched entries show.
Result Reduce(TrueColorImage image, int allowed = 256) {
  Result r;
  for (RGBQuad& q : r.table) q = RGBQuad{0xEE, 0xEE, 0xEE, 0xEE};
  r.count = allowed;
  MedianCutReduce(image.width, image.height, image.rows.data(), image.rows.data(), r.table, r.count);
  for (int i = 0; i < r.count; ++i) r.palette.push_back(EntryColor(r.table[i]));
  r.indices = image.Indices();
  return r;
}

// A channel of the entry of a box made of one cell with value v.
uint8_t Centre(uint8_t channel) { return static_cast<uint8_t>(channel / 16 * 16 + 15); }

TEST(MedianCut, OneColourIsOneEntryAtItsCellCentre) {
  Result r = Reduce(TrueColorImage::Of(7, 3, {{100, 200, 50}}));
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.palette[0], (Rgb{Centre(100), Centre(200), Centre(50)}));
  EXPECT_EQ(r.table[0].rgbReserved, 0);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(r.table[i], (RGBQuad{0, 0, 0, 0})) << "entry " << i;
  EXPECT_EQ(r.indices, std::vector<uint8_t>(21, 0));

  // Black's cell centre (15, 15, 15) is turned into black; white stays.
  EXPECT_EQ(Reduce(TrueColorImage::Of(2, 2, {{0, 0, 0}})).palette, (std::vector<Rgb>{{0, 0, 0}}));
  EXPECT_EQ(Reduce(TrueColorImage::Of(2, 2, {{255, 255, 255}})).palette, (std::vector<Rgb>{{255, 255, 255}}));
  // Colours of one cell are one colour.
  EXPECT_EQ(Reduce(TrueColorImage::Of(2, 1, {{0, 0, 0}, {15, 15, 15}})).count, 1);
}

TEST(MedianCut, FewCellsGetOneEntryEach) {
  // 100 distinct cells, none dark enough for the black rule: every cell is
  // its own box.
  std::vector<Rgb> colors;
  for (int i = 0; i < 100; ++i)
    colors.push_back(Rgb{uint8_t(16 * (i % 7 + 1) + 3), uint8_t(16 * (i / 7 % 5) + 9), uint8_t(16 * (i / 35) + 8)});
  Result r = Reduce(TrueColorImage::Of(25, 8, colors));
  ASSERT_EQ(r.count, 100);
  std::set<int> distinct;
  for (Rgb c : r.palette) distinct.insert(c.red << 16 | c.green << 8 | c.blue);
  EXPECT_EQ(distinct.size(), 100u);
  for (size_t p = 0; p < r.indices.size(); ++p) {
    const Rgb c = colors[p % colors.size()];
    ASSERT_EQ(r.palette[r.indices[p]], (Rgb{Centre(c.red), Centre(c.green), Centre(c.blue)})) << "pixel " << p;
  }
}

TEST(MedianCut, ManyCellsFillAllEntries) {
  EXPECT_EQ(Reduce(test::NoiseImage(40, 40, 5)).count, 256);
  EXPECT_EQ(Reduce(test::NoiseImage(40, 40, 5), 17).count, 17);
}

TEST(MedianCut, BoxOrderFollowsTheCuts) {
  // Four cells, all of red 0. The first cut is still on red (every bound is
  // 255 at first); the insertion sort of four equal values reverses them, so
  // the lower half is the two cells of green 15. That box is cut next, on
  // green, then the other box on red again.
  Result r = Reduce(TrueColorImage::Of(4, 1, {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255}}));
  ASSERT_EQ(r.count, 4);
  EXPECT_EQ(r.palette, (std::vector<Rgb>{{15, 255, 15}, {0, 0, 0}, {15, 255, 255}, {15, 15, 255}}));
  EXPECT_EQ(r.indices, (std::vector<uint8_t>{1, 3, 0, 2}));
}

TEST(MedianCut, PartitionSortDecidesTheHalvesOfEqualValues) {
  // Eight cells of red 0 and green 0..7, one pixel each: the partition on red
  // swaps the list end for end and the insertion sorts reverse each half, so
  // the lower half, which stays in box 0, is green 4..7.
  std::vector<Rgb> colors;
  for (int g = 0; g < 8; ++g) colors.push_back(Rgb{0, uint8_t(16 * g), 0});
  Result r = Reduce(TrueColorImage::Of(8, 1, colors), 2);
  ASSERT_EQ(r.count, 2);
  // Green (16 * (4 + 5 + 6 + 7) + 15) / 4 = 91 and (16 * 6 + 15) / 4 = 27;
  // red and blue 15 / 4 = 3.
  EXPECT_EQ(r.palette, (std::vector<Rgb>{{3, 91, 3}, {3, 27, 3}}));
  EXPECT_EQ(r.indices, (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(MedianCut, BlackRuleNeedsAllChannelsAtSixteenOrLess) {
  // Sixteen cells with channel values 0..2, one box: each channel is
  // (16 * sum + 15) / 16. Sums (16, 16, 16) give (16, 16, 16), made black;
  // sums (17, 16, 16) give (17, 16, 16), kept.
  // Cells are written as their red, green and blue digits.
  auto box = [](const std::string& cells) {
    std::vector<Rgb> colors;
    for (size_t i = 0; i + 3 <= cells.size(); i += 4)
      colors.push_back(
          Rgb{uint8_t(16 * (cells[i] - '0')), uint8_t(16 * (cells[i + 1] - '0')), uint8_t(16 * (cells[i + 2] - '0'))});
    return Reduce(TrueColorImage::Of(static_cast<int>(colors.size()), 1, colors), 1).palette;
  };
  EXPECT_EQ(box("000 012 020 021 022 100 102 110 111 112 121 200 202 210 211 222"), (std::vector<Rgb>{{0, 0, 0}}));
  EXPECT_EQ(box("000 010 012 020 021 101 102 110 111 112 200 202 212 220 221 222"), (std::vector<Rgb>{{17, 16, 16}}));
}

TEST(MedianCut, CutKeepsAtMostHalfThePixelsBelow) {
  // Red cells 0, 1, 2 (blue 255 keeps the black rule out) with 1, 1 and 6
  // pixels: half is 4, so the lower part takes cells 0 and 1 (2 pixels) and
  // stops before cell 2. With 5, 1 and 2 pixels the lower part is cell 0
  // alone although it holds more than half: it always takes one cell.
  // A two-cell box averages (16 * sum + 15) / 2 per channel: green 7, blue 247.
  auto pixels = [](int red0, int red1, int red2) {
    std::vector<Rgb> colors;
    colors.insert(colors.end(), red0, Rgb{0, 0, 255});
    colors.insert(colors.end(), red1, Rgb{16, 0, 255});
    colors.insert(colors.end(), red2, Rgb{32, 0, 255});
    return TrueColorImage::Of(8, 1, colors);
  };
  EXPECT_EQ(Reduce(pixels(1, 1, 6), 2).palette, (std::vector<Rgb>{{15, 7, 247}, {47, 15, 255}}));
  EXPECT_EQ(Reduce(pixels(5, 1, 2), 2).palette, (std::vector<Rgb>{{15, 15, 255}, {31, 7, 247}}));
}

}  // namespace
}  // namespace lorvane
