// The palette window's grid: how the entries of a palette are laid out as
// swatches, which cell a colour starts on, and which colour a cell gives.
#pragma once

#include <array>
#include <cstdint>

#include "platform/color.h"
#include "platform/graphic.h"

namespace lorvane {

class PaletteGrid {
 public:
  // Up to 256 entries of the palette. More than 16 lie in rows of 16 cells
  // of 18 pixels; 16 or fewer in two rows of 8 cells of 31 pixels. Cells
  // without an entry show mid gray.
  explicit PaletteGrid(const Palette& palette);

  int EntryCount() const { return entryCount_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CellSize() const { return cellSize_; }

  // The cell of the entry nearest to the colour (the lowest index among
  // equally near ones, so entry 0 when none is nearer than the others).
  // Columns and rows count from 0.
  void ColorToCell(Color color, int& column, int& row) const;
  // Whether a cell holds a palette entry.
  bool IsEntry(int column, int row) const;
  // The index of a cell's entry; -1 for a cell without one.
  int EntryIndex(int column, int row) const { return IsEntry(column, row) ? row * columns_ + column : -1; }
  // The colour a cell shows: its entry as red + green * 256 + blue * 65536,
  // mid gray for a cell without one.
  Color CellColor(int column, int row) const;
  // What picking a cell returns: its entry's colour; for a filler cell, or
  // no cell at all (column or row below 0), the colour the window was
  // opened with, so that nothing outside the palette is ever picked.
  Color PickedColor(int column, int row, Color opened) const;

 private:
  std::array<RGBQuad, 256> entries_{};
  int entryCount_ = 0;
  int columns_ = 8;
  int rows_ = 2;
  int cellSize_ = 31;
};

}  // namespace lorvane
