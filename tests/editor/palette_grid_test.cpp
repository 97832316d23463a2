#include "editor/palette_grid.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

Palette Ramp(int count) {
  Palette palette;
  for (int i = 0; i < count; ++i)
    palette.push_back(RGBQuad{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i), 0});  // blue, green, red
  return palette;
}

TEST(PaletteGrid, LayoutForEachSize) {
  struct Row {
    int colors, columns, rows, cell;
  } rows[] = {{256, 16, 16, 18}, {16, 8, 2, 31}, {2, 8, 2, 31}, {20, 16, 2, 18}, {17, 16, 2, 18}, {0, 8, 2, 31}};
  for (const Row& r : rows) {
    const PaletteGrid grid(Ramp(r.colors));
    EXPECT_EQ(grid.Columns(), r.columns) << r.colors;
    EXPECT_EQ(grid.Rows(), r.rows) << r.colors;
    EXPECT_EQ(grid.CellSize(), r.cell) << r.colors;
  }
}

TEST(PaletteGrid, PreselectsTheNearestEntry) {
  const PaletteGrid grid(Ramp(20));
  int column = -1, row = -1;
  grid.ColorToCell(RGB(17, 255 - 17, 17 * 3), column, row);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  // Nothing nearer than the rest: the first entry.
  const PaletteGrid gray(Palette(4, RGBQuad{100, 100, 100, 0}));
  gray.ColorToCell(RGB(0, 0, 0), column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
}

// A filler cell, or none at all, gives back the colour the window was opened
// with: a colour outside the palette would show one thing and save another.
TEST(PaletteGrid, FillerCellsGiveTheColourItWasOpenedWith) {
  const PaletteGrid grid(Ramp(2));
  EXPECT_EQ(grid.CellColor(1, 0), RGB(1, 254, 3));
  EXPECT_EQ(grid.CellColor(5, 1), RGB(128, 128, 128));
  EXPECT_FALSE(grid.IsEntry(5, 1));
  EXPECT_EQ(grid.PickedColor(1, 0, clRed), RGB(1, 254, 3));
  EXPECT_EQ(grid.PickedColor(5, 1, clRed), clRed);
  EXPECT_EQ(grid.PickedColor(-1, -1, clRed), clRed);
}

}  // namespace
}  // namespace lorvane
