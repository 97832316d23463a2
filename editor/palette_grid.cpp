/*
 * Lays out up to 256 palette entries as a grid of swatches and maps between colours and cells. The
 * constructor copies the entries, fills the rest with gray, and replaces the default 8 x 2 grid of
 * 31-pixel cells with rows of 16 cells of 18 pixels when there are more than 16 entries. The other
 * methods all index entries_ as row * columns_ + column.
 */
#include "editor/palette_grid.h"

#include <algorithm>
#include <climits>

namespace lorvane {

PaletteGrid::PaletteGrid(const Palette& palette) {
  entryCount_ = static_cast<int>(std::min<size_t>(palette.size(), 256));
  std::copy_n(palette.begin(), entryCount_, entries_.begin());
  for (int i = entryCount_; i < 256; ++i) entries_[static_cast<size_t>(i)] = RGBQuad{128, 128, 128, 128};
  if (entryCount_ > 16) {
    columns_ = 16;
    // Rounds up: 17 entries give 2 rows, 256 give 16.
    rows_ = (entryCount_ + 15) / 16;
    cellSize_ = 18;
  }
}

void PaletteGrid::ColorToCell(Color color, int& column, int& row) const {
  const Color rgb = ColorToRGB(color);
  int best = 0;
  int bestDistance = INT_MAX;
  for (int i = 0; i < entryCount_; ++i) {
    const RGBQuad& e = entries_[static_cast<size_t>(i)];
    const int dr = int(e.rgbRed) - int(GetRValue(rgb));
    const int dg = int(e.rgbGreen) - int(GetGValue(rgb));
    const int db = int(e.rgbBlue) - int(GetBValue(rgb));
    // The largest sum, 3 * 255 * 255 = 195075, fits an int; the strict less-than keeps the lowest
    // index among equal distances.
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  column = best % columns_;
  row = best / columns_;
}

bool PaletteGrid::IsEntry(int column, int row) const {
  return column >= 0 && row >= 0 && column < columns_ && row * columns_ + column < entryCount_;
}

Color PaletteGrid::CellColor(int column, int row) const {
  const int index = column + row * columns_;
  // Bounded by the array, not entryCount_: a filler cell reads its stored gray.
  if (index < 0 || index >= 256) return RGB(128, 128, 128);
  const RGBQuad& e = entries_[static_cast<size_t>(index)];
  return RGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
}

Color PaletteGrid::PickedColor(int column, int row, Color opened) const {
  return IsEntry(column, row) ? CellColor(column, row) : opened;
}

}  // namespace lorvane
