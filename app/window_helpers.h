// What the editor's own windows share: the text size they were laid out
// for and their placement on the screen.
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace lorvane {

// Text the size the layouts were drawn for: 8 points at 96 dots per inch.
inline constexpr int kLayoutFontPixels = 11;

// Windows do not take their parent's font: each sets the layout's own.
inline void UseLayoutFont(QWidget& window) {
  QFont small = window.font();
  small.setPixelSize(kLayoutFontPixels);
  window.setFont(small);
}

// The part of the screen a window may cover: its parent's screen, else
// the primary one.
inline QRect AvailableArea(const QWidget& window) {
  const QWidget* anchor = window.parentWidget() ? window.parentWidget() : &window;
  const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Centred on the screen rather than over the parent; a window moved before
// it is shown stays where it was put.
inline void CentreOnScreen(QWidget& window) {
  const QRect area = AvailableArea(window);
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

}  // namespace lorvane
