// The nearest-entry search against a search through every entry: palettes
// with ties, clusters, duplicates and corners, asked about a lattice over
// the whole cube and about colours close to every entry, where the cells'
// candidate lists are tightest.
#include "colour/nearest_entry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

int BruteNearest(const std::vector<RGBQuad>& table, int r, int g, int b) {
  int best = 0, bestDistance = INT_MAX;
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const int d = WeightedDistance<int>(r - table[size_t(i)].rgbRed, g - table[size_t(i)].rgbGreen,
                                        b - table[size_t(i)].rgbBlue);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

RGBQuad Entry(int r, int g, int b) { return {uint8_t(b), uint8_t(g), uint8_t(r), 0}; }

struct Case {
  std::string name;
  std::vector<RGBQuad> table;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"one entry", {Entry(90, 10, 200)}});
  // Equal entries, and a colour halfway between two: the lower index wins.
  cases.push_back({"ties", {Entry(10, 10, 10), Entry(10, 10, 10), Entry(20, 10, 10), Entry(0, 10, 10)}});
  std::vector<RGBQuad> corners;
  for (int i = 0; i < 8; ++i) corners.push_back(Entry(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0));
  cases.push_back({"corners", corners});
  std::vector<RGBQuad> grays;
  for (int i = 0; i < 256; ++i) grays.push_back(Entry(i, i, i));
  cases.push_back({"256 grays", grays});
  // Dense clusters (as a photograph's palette is) with far outliers.
  std::vector<RGBQuad> clusters;
  test::Random random(7);
  for (int i = 0; i < 250; ++i) {
    const int centre = (i % 3) * 90 + 20;
    clusters.push_back(Entry(centre + random.Byte(12), centre / 2 + random.Byte(12), 200 - centre / 2 + random.Byte(12)));
  }
  for (int i = 0; i < 6; ++i) clusters.push_back(Entry(random.Byte(), random.Byte(), random.Byte()));
  cases.push_back({"clusters", clusters});
  std::vector<RGBQuad> noise;
  for (int i = 0; i < 256; ++i) noise.push_back(Entry(random.Byte(), random.Byte(), random.Byte()));
  cases.push_back({"256 random", noise});
  return cases;
}

TEST(NearestEntry, FindsWhatASearchThroughEveryEntryFinds) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    NearestEntry nearest(c.table.data(), static_cast<int>(c.table.size()));
    auto check = [&](int r, int g, int b) {
      ASSERT_EQ(nearest(r, g, b), BruteNearest(c.table, r, g, b)) << r << "," << g << "," << b;
    };
    for (int r = 0; r < 256; r += 5)
      for (int g = 0; g < 256; g += 5)
        for (int b = 0; b < 256; b += 5) check(r, g, b);
    for (const RGBQuad& e : c.table)
      for (int dr = -4; dr <= 4; dr += 2)
        for (int dg = -4; dg <= 4; dg += 2)
          for (int db = -4; db <= 4; db += 2)
            check(std::clamp(e.rgbRed + dr, 0, 255), std::clamp(e.rgbGreen + dg, 0, 255),
                  std::clamp(e.rgbBlue + db, 0, 255));
  }
}

// Only the first `count` entries take part.
TEST(NearestEntry, LooksOnlyAtTheEntriesCounted) {
  const RGBQuad table[3] = {Entry(0, 0, 0), Entry(255, 255, 255), Entry(250, 250, 250)};
  NearestEntry two(table, 2);
  EXPECT_EQ(two(250, 250, 250), 1);
  NearestEntry three(table, 3);
  EXPECT_EQ(three(250, 250, 250), 2);
}

}  // namespace
}  // namespace lorvane
