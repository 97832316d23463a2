// The palette window: the entries of a palette as a grid of swatches, the
// entry nearest to the present colour selected; OK gives the selected
// entry's colour, Закрыть, Esc or closing the window the present colour.
// The background and transparent colours are picked here, never from a
// free colour dialog, so that a pick is always one of the palette's.
#pragma once

#include <QDialog>

#include "editor/palette_grid.h"
#include "editor/property_pages.h"

class QPushButton;

namespace lorvane {

// The swatches, every cell painted here: outline, sunken frame, colour,
// and a focus rectangle on the selected cell. Arrow keys, Home, End and
// clicks move the selection.
class PaletteGridView : public QWidget {
  Q_OBJECT

 public:
  PaletteGridView(const PaletteGrid& grid, QWidget* parent = nullptr);

  int Column() const { return column_; }
  int Row() const { return row_; }
  // Kept inside the grid.
  void SetCurrent(int column, int row);
  // Where a cell lies in the view.
  QRect CellRect(int column, int row) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void DrawCell(QPainter& painter, int column, int row, bool focused) const;

  const PaletteGrid& grid_;
  int column_ = 0;
  int row_ = 0;
};

class PaletteWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRightPanelWidth = 95;
  static constexpr int kGridBorder = 5;

  // The window for one pick: palette shown, current colour preselected.
  PaletteWindow(const Palette& palette, Color current, QWidget* parent = nullptr);

  const PaletteGrid& Grid() const { return grid_; }
  PaletteGridView* GridView() const { return view_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CloseButton() const { return close_; }
  // The window's answer once it is closed: the selected cell's colour and
  // entry after OK; else, or for a filler cell, the opening colour and no
  // entry.
  PaletteChoice Picked() const;

 private:
  PaletteGrid grid_;
  Color opened_;
  PaletteGridView* view_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* close_ = nullptr;
};

// The pages' colour picker on the palette window.
class PaletteColorPicker : public ColorPicker {
 public:
  explicit PaletteColorPicker(QWidget* parent = nullptr) : parent_(parent) {}

  // Without a palette only beeps: there is nothing to pick from.
  PaletteChoice Pick(const Palette& palette, Color current) override;
  void Beep() override;

 private:
  QWidget* parent_;
};

}  // namespace lorvane
