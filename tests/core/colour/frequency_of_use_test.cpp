// Frequency of use: the hash, the mask steps, palette order and ties, and
// agreement with counting again after every mask step.
#include "colour/frequency_of_use.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::EntryColor;
using test::Rgb;
using test::TrueColorImage;

struct Result {
  ChannelMasks masks;
  std::vector<Rgb> table;
  std::vector<uint8_t> indices;
};

Result Reduce(TrueColorImage image) {
  Result r;
  r.masks = FrequencyMasks(image.width, image.height, image.rows.data());
  RGBQuad table[256];
  EXPECT_EQ(FrequencyReduce(image.width, image.height, image.rows.data(), image.rows.data(), table, 256), 0);
  for (const RGBQuad& q : table) {
    EXPECT_EQ(q.rgbReserved, 0);
    r.table.push_back(EntryColor(q));
  }
  r.indices = image.Indices();
  return r;
}

// The reduction the slow way: count the whole image again after every mask
// step, as long as it has more masked colours than the table holds.
Result ReferenceReduce(const TrueColorImage& image) {
  struct Entry {
    Rgb color;
    int count = 0;
    int index = 0;
  };
  ChannelMasks masks;
  std::vector<Entry> entries;
  std::map<int, int> entryOf;  // masked colour -> entry
  auto masked = [&masks](const uint8_t* p) {
    return Rgb{uint8_t(p[2] & masks.red), uint8_t(p[1] & masks.green), uint8_t(p[0] & masks.blue)};
  };
  auto key = [](Rgb c) { return c.red << 16 | c.green << 8 | c.blue; };
  for (bool fits = false; !fits;) {
    entries.clear();
    entryOf.clear();
    fits = true;
    for (int y = 0; y < image.height && fits; ++y)
      for (int x = 0; x < image.width && fits; ++x) {
        const Rgb c = masked(&image.rows[y * image.RowBytes() + 3 * x]);
        auto [it, added] = entryOf.try_emplace(key(c), static_cast<int>(entries.size()));
        if (added) {
          if (entries.size() == kHistogramEntries) {
            fits = false;
            break;
          }
          entries.push_back({c});
        }
        ++entries[it->second].count;
      }
    if (!fits) masks = CoarserMasks(masks);
  }
  Result r;
  r.masks = masks;
  for (int i = 0; i < 256 && i < static_cast<int>(entries.size()); ++i) {
    int best = 0;
    for (size_t e = 1; e < entries.size(); ++e)
      if (entries[e].count > entries[best].count) best = static_cast<int>(e);
    entries[best].count = 0;
    entries[best].index = i;
    r.table.push_back(entries[best].color);
  }
  r.table.resize(256, Rgb{128, 128, 128});
  for (Entry& e : entries) {
    if (e.count == 0) continue;
    int bestDistance = 196608;
    for (int k = 0; k < 256; ++k) {
      const int dr = e.color.red - r.table[k].red;
      const int dg = e.color.green - r.table[k].green;
      const int db = e.color.blue - r.table[k].blue;
      if (dr * dr + dg * dg + db * db < bestDistance) {
        bestDistance = dr * dr + dg * dg + db * db;
        e.index = k;
      }
    }
  }
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      r.indices.push_back(uint8_t(entries[entryOf[key(masked(&image.rows[y * image.RowBytes() + 3 * x]))]].index));
  return r;
}

// n distinct colours (n below 2^15); the last one fills the last row. Blue
// runs through 0..127, so dropping its lowest bit halves the colours.
TrueColorImage DistinctColors(int n, int width) {
  TrueColorImage image(width, (n + width - 1) / width);
  for (int i = 0; i < image.width * image.height; ++i) {
    const int k = i < n ? i : n - 1;
    image.Set(i % width, i / width, Rgb{200, uint8_t((k >> 7) * 13), uint8_t(k & 127)});
  }
  return image;
}

TEST(HistogramHash, ProductOfChannelPairSumsModuloSlots) {
  const int perms[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
  for (const auto& p : perms) EXPECT_EQ(HistogramHash(p[0], p[1], p[2]), 60u);
  EXPECT_EQ(HistogramHash(255, 255, 255), 510u * 510u * 510u % 5191u);
  EXPECT_EQ(HistogramHash(10, 20, 30), 2899u);
  EXPECT_EQ(HistogramHash(0, 0, 0), 0u);
}

TEST(FrequencyMasks, StepsCycleBlueRedGreen) {
  const ChannelMasks expected[] = {{255, 255, 254}, {254, 255, 254}, {254, 254, 254}, {254, 254, 252},
                                   {252, 254, 252}, {252, 252, 252}, {252, 252, 248}, {248, 252, 248}};
  ChannelMasks masks;
  for (const ChannelMasks& next : expected) {
    masks = CoarserMasks(masks);
    EXPECT_EQ(masks, next) << "after " << &next - expected + 1 << " steps";
  }
}

TEST(FrequencyReduce, SameAsCountingAgainAfterEveryStep) {
  struct Case {
    std::string name;
    TrueColorImage image;
    ChannelMasks masks;  // where the steps end
  };
  // A cube of 16 x 16 x 16 colours in steps of 16: the first 12 steps drop
  // bits that are 0 anyway, the 13th halves the cube.
  TrueColorImage cube(64, 64);
  for (int i = 0; i < 4096; ++i)
    cube.Set(i % 64, i / 64, Rgb{uint8_t(16 * (i >> 8)), uint8_t(16 * (i >> 4 & 15)), uint8_t(16 * (i & 15))});
  Case cases[] = {
      {"2049 colours, no step", DistinctColors(2049, 64), {255, 255, 255}},
      {"2050 colours, blue's low bit", DistinctColors(2050, 64), {255, 255, 254}},
      {"cube, 13 steps", cube, {240, 240, 224}},
      {"noise of 64 levels", test::NoiseImage(91, 67, 3, 64), {}},
      {"noise of 256 levels", test::NoiseImage(203, 101, 4), {}},
      {"noise, wide and short", test::NoiseImage(3001, 2, 5), {}},
  };
  for (const Case& c : cases) {
    const Result expected = ReferenceReduce(c.image);
    const Result actual = Reduce(c.image);
    if (c.masks != ChannelMasks{}) {
      EXPECT_EQ(expected.masks, c.masks) << c.name;
    }
    EXPECT_EQ(actual.masks, expected.masks) << c.name;
    EXPECT_EQ(actual.table, expected.table) << c.name;
    EXPECT_EQ(actual.indices, expected.indices) << c.name;
  }
}

TEST(FrequencyReduce, FewColoursKeptInOrderOfCountThenFirstMet) {
  // Counts: green 3, red 2, blue 2, white 1. Red is met before blue reading
  // from the bottom-left pixel (the first in memory).
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  TrueColorImage image(4, 2);
  const Rgb bottom[4] = {white, red, blue, green};
  const Rgb top[4] = {blue, green, red, green};
  for (int x = 0; x < 4; ++x) {
    image.Set(x, 0, bottom[x]);
    image.Set(x, 1, top[x]);
  }
  Result r = Reduce(image);
  EXPECT_EQ((std::vector<Rgb>(r.table.begin(), r.table.begin() + 4)), (std::vector<Rgb>{green, red, blue, white}));
  for (int i = 4; i < 256; ++i) ASSERT_EQ(r.table[i], (Rgb{128, 128, 128})) << "entry " << i;
  EXPECT_EQ(r.indices, (std::vector<uint8_t>{3, 1, 2, 0, 2, 0, 1, 0}));
}

TEST(FrequencyReduce, LeftOverColoursTakeTheNearestEntryTiesLow) {
  // 256 colours that make the palette: (0, 0, 2) four times, black three
  // times, 254 bright colours twice each in the order met; then (0, 0, 1),
  // once, exactly between entries 0 and 1.
  std::vector<Rgb> pixels(4, Rgb{0, 0, 2});
  pixels.insert(pixels.end(), 3, Rgb{0, 0, 0});
  for (int k = 0; k < 254; ++k) pixels.insert(pixels.end(), 2, Rgb{255, uint8_t(k), 200});
  pixels.push_back(Rgb{0, 0, 1});
  Result r = Reduce(TrueColorImage::Of(static_cast<int>(pixels.size()), 1, pixels));
  EXPECT_EQ(r.table[0], (Rgb{0, 0, 2}));
  EXPECT_EQ(r.table[1], (Rgb{0, 0, 0}));
  for (int k = 0; k < 254; ++k) ASSERT_EQ(r.table[2 + k], (Rgb{255, uint8_t(k), 200})) << "entry " << 2 + k;
  EXPECT_EQ(r.indices.back(), 0);
}

TEST(FrequencyReduce, ManyColoursGivePaletteOfMaskedColours) {
  const Result r = Reduce(test::NoiseImage(120, 90, 8));
  EXPECT_LT(r.masks.blue, 255);
  for (const Rgb& c : r.table) {
    if (c == Rgb{128, 128, 128}) continue;
    ASSERT_EQ(c.red & r.masks.red, c.red);
    ASSERT_EQ(c.green & r.masks.green, c.green);
    ASSERT_EQ(c.blue & r.masks.blue, c.blue);
  }
}

}  // namespace
}  // namespace lorvane
