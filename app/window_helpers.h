// What the editor's own windows share: the text size they were laid out
// for and their placement on the screen.
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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

// What the desktop's frame adds round a window's client area. A window is
// framed only once it is on the screen; until then its parent window's
// frame (the same desktop's) stands in for it.
inline QMargins FrameMargins(const QWidget& window) {
  const auto margins = [](const QWidget& w) {
    const QRect outer = w.frameGeometry();
    const QRect inner = w.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  };
  const QMargins own = margins(window);
  if (!own.isNull() || !window.parentWidget()) return own;
  return margins(*window.parentWidget()->window());
}

// Centred on the screen rather than over the parent, frame included, and
// never with its frame above or left of the screen's area; a window moved
// before it is shown stays where it was put.
inline void CentreOnScreen(QWidget& window) {
  const QRect area = AvailableArea(window);
  const QSize outer = window.size().grownBy(FrameMargins(window));
  // move() places a window's frame.
  window.move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
              area.top() + std::max(0, (area.height() - outer.height()) / 2));
}

}  // namespace lorvane
