/*
 * Shows a palette as a modal grid of swatches and returns the user's pick. PaletteWindow owns a
 * PaletteGrid built from the palette, and PaletteGridView holds a reference to that grid, paints
 * every cell itself and tracks the selected column and row. The window preselects the cell that
 * ColorToCell finds for the current colour. After exec, Picked reads the view's column and row: an
 * accepted dialog gives the grid's PickedColor and EntryIndex, anything else gives the opening
 * colour and -1. PaletteColorPicker makes one window per pick, and for an empty palette it only
 * beeps.
 */
#include "palette_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "window_helpers.h"

namespace lorvane {
namespace {

QColor ToQColor(Color color) {
  // The channels are read from what ColorToRGB returns, not from the raw Color, so the swatch
  // shows the converted value.
  const Color rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Room the right panel's two buttons need, with the grid panel's margin
// below them: a grid of two short rows alone would cut "Закрыть" off.
constexpr int kButtonsHeight = 40 + 25 + PaletteWindow::kGridBorder;

}  // namespace

// --- PaletteGridView ------------------------------------------------------

PaletteGridView::PaletteGridView(const PaletteGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
  setObjectName(QStringLiteral("ColorGrid"));
  // Strong focus lets the grid take the keyboard from both Tab and a click, so the arrow keys
  // reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // The size is fixed once, from the grid's dimensions at construction; for example, 16 columns
  // with a cell size of 12 make the view 192 pixels wide.
  setFixedSize(sizeHint());
}

QSize PaletteGridView::sizeHint() const {
  return QSize(grid_.Columns() * grid_.CellSize(), grid_.Rows() * grid_.CellSize());
}

QRect PaletteGridView::CellRect(int column, int row) const {
  const int side = grid_.CellSize();
  return QRect(column * side, row * side, side, side);
}

// Moves the selection, clamped to the grid, and repaints only the two cells involved; at column 0,
// Left asks for -1, which clamps back to 0, so the early return skips the repaint.
void PaletteGridView::SetCurrent(int column, int row) {
  column = std::clamp(column, 0, grid_.Columns() - 1);
  row = std::clamp(row, 0, grid_.Rows() - 1);
  if (column == column_ && row == row_) return;
  // The old cell is invalidated before the members change, so its focus rectangle is erased.
  update(CellRect(column_, row_));
  column_ = column;
  row_ = row;
  update(CellRect(column_, row_));
}

// Paints a cell in layers, each one pixel further in: the outline, two bevel rings, then the fill.
// A 16-pixel cell gets 14 after the outline and a 10 by 10 fill, and its focus rectangle lies
// inside that fill on the central 8 pixels.
void PaletteGridView::DrawCell(QPainter& painter, int column, int row, bool focused) const {
  const QPalette& colours = palette();
  QRect r = CellRect(column, row);
  // Outline in the face colour, so that neighbouring swatches stand apart.
  painter.setPen(colours.color(QPalette::Button));
  painter.setBrush(Qt::NoBrush);
  // With a one-pixel pen, drawRect covers one pixel beyond the width and height, so the rectangle
  // is shrunk by one to stay inside the cell.
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  r.adjust(1, 1, -1, -1);
  // Sunken frame, 2 pixels: shadow top and left, highlight bottom and right.
  const QColor shadow = colours.color(QPalette::Dark);
  const QColor light = colours.color(QPalette::Light);
  for (int i = 0; i < 2; ++i) {
    painter.setPen(shadow);
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    painter.setPen(light);
    // The highlight lines start one pixel in, so the top-left corners stay in the shadow colour.
    painter.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    r.adjust(1, 1, -1, -1);
  }
  painter.fillRect(r, ToQColor(grid_.CellColor(column, row)));
  if (focused) {
    // Dotted black on white: seen on any swatch.
    r.adjust(1, 1, -1, -1);
    const QRect outline = r.adjusted(0, 0, -1, -1);
    // The dotted black pen leaves gaps, and the solid white drawn first shows through them.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(outline);
  }
}

void PaletteGridView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Only cells that meet the exposed area are drawn, so the two update calls in SetCurrent repaint
  // just two cells.
  for (int row = 0; row < grid_.Rows(); ++row)
    for (int column = 0; column < grid_.Columns(); ++column)
      if (event->rect().intersects(CellRect(column, row)))
        DrawCell(painter, column, row, column == column_ && row == row_);
}

void PaletteGridView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: SetCurrent(column_ - 1, row_); break;
    case Qt::Key_Right: SetCurrent(column_ + 1, row_); break;
    case Qt::Key_Up: SetCurrent(column_, row_ - 1); break;
    case Qt::Key_Down: SetCurrent(column_, row_ + 1); break;
    case Qt::Key_Home:
      // Home goes to the first column of the row, and Ctrl+Home goes to the first cell; End and
      // Ctrl+End mirror this on the last column and the last cell.
      SetCurrent(0, event->modifiers() & Qt::ControlModifier ? 0 : row_);
      break;
    case Qt::Key_End:
      SetCurrent(grid_.Columns() - 1, event->modifiers() & Qt::ControlModifier ? grid_.Rows() - 1 : row_);
      break;
    default:
      // Enter and Esc belong to the window's buttons.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void PaletteGridView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A point outside the view would give a column or row that SetCurrent would clamp to an edge, so
  // such a press is ignored.
  if (!rect().contains(at)) return;
  setFocus(Qt::MouseFocusReason);
  // Integer division maps a pixel to its cell: with a cell size of 16, x = 37 is column 2.
  SetCurrent(at.x() / grid_.CellSize(), at.y() / grid_.CellSize());
}

// --- PaletteWindow --------------------------------------------------------

PaletteWindow::PaletteWindow(const Palette& palette, Color current, QWidget* parent)
    : QDialog(parent), grid_(palette), opened_(current) {
  setObjectName(QStringLiteral("PaletteForm"));
  setWindowTitle(QStringLiteral("Lorvane Palette (Палитра)"));
  // A tool window with a fixed border.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  UseLayoutFont(*this);

  auto* gridPanel = new QWidget(this);
  gridPanel->setObjectName(QStringLiteral("GridPanel"));
  // The view reads the window's own grid_ member, which is already built from the palette at this
  // point.
  view_ = new PaletteGridView(grid_, gridPanel);
  view_->move(kGridBorder, kGridBorder);
  const int gridWidth = view_->width() + 2 * kGridBorder;
  const int gridHeight = view_->height() + 2 * kGridBorder;
  // A short grid would cut off the buttons: two rows of 16 give 42, so the panels take
  // kButtonsHeight, 70.
  const int height = std::max(gridHeight, kButtonsHeight);
  gridPanel->setGeometry(0, 0, gridWidth, height);

  auto* rightPanel = new QWidget(this);
  rightPanel->setObjectName(QStringLiteral("RightPanel"));
  rightPanel->setGeometry(gridWidth, 0, kRightPanelWidth, height);
  ok_ = new QPushButton(QStringLiteral("OK"), rightPanel);
  ok_->setObjectName(QStringLiteral("OkBtn"));
  ok_->setGeometry(10, 8, 75, 25);
  // As the default button, OK is what Enter triggers.
  ok_->setDefault(true);
  close_ = new QPushButton(QStringLiteral("Закрыть"), rightPanel);
  close_->setObjectName(QStringLiteral("CancelBtn"));
  close_->setGeometry(10, 40, 75, 25);
  // Esc is the dialog's reject already.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  setFixedSize(gridWidth + kRightPanelWidth, height);

  int column = 0;
  int row = 0;
  // Whatever ColorToCell gives is clamped into the grid by SetCurrent.
  grid_.ColorToCell(current, column, row);
  view_->SetCurrent(column, row);
  // The grid takes focus rather than a button, so the arrow keys move the selection as soon as the
  // window opens.
  view_->setFocus(Qt::OtherFocusReason);
  CentreOnScreen(*this);
}

PaletteChoice PaletteWindow::Picked() const {
  // Only OK calls accept; Закрыть, Esc and the title-bar close all leave the result rejected.
  if (result() != QDialog::Accepted) return PaletteChoice{opened_, -1};
  return PaletteChoice{grid_.PickedColor(view_->Column(), view_->Row(), opened_),
                       grid_.EntryIndex(view_->Column(), view_->Row())};
}

// --- PaletteColorPicker ---------------------------------------------------

PaletteChoice PaletteColorPicker::Pick(const Palette& palette, Color current) {
  // An empty palette opens no window, and the current colour comes back with no entry.
  if (palette.empty()) {
    Beep();
    return PaletteChoice{current, -1};
  }
  // The window is modal, so exec returns only when it closes and Picked then reads the final
  // selection.
  PaletteWindow window(palette, current, parent_);
  window.exec();
  return window.Picked();
}

void PaletteColorPicker::Beep() { QApplication::beep(); }

}  // namespace lorvane
