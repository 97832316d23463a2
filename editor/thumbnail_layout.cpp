/*
 * Integer geometry for the four-box thumbnail strip: a rounding multiply-divide, the scroll
 * position that keeps the selected frame visible, and the rectangle of a frame scaled into its
 * box.
 */
#include "editor/thumbnail_layout.h"

#include <algorithm>

namespace lorvane {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * b;
  // Halves away from zero: the magnitude rounded up at .5, the sign put
  // back afterwards.
  const uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
  const uint64_t divisor = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  // (2m + d) / (2d) is m / d rounded half up: 5 * 1 / 2 gives (10 + 2) / 4 = 3, and -5 * 1 / 2
  // gives -3.
  const int64_t quotient = int64_t((2 * magnitude + divisor) / (2 * divisor));
  return static_cast<int>((product < 0) != (c < 0) ? -quotient : quotient);
}

int ScrollToShow(int firstThumbnail, int& index, int count) {
  // With no frames the selection becomes -1, and so does the first box.
  const int selected = std::min(count - 1, std::max(index, -1));
  if (count > 0) firstThumbnail = std::max(firstThumbnail, 0);
  // Scrolls forward just enough that the selection sits in the last box: first 0, selected 6 gives
  // 3.
  firstThumbnail = std::max(firstThumbnail, selected - (kThumbnailBoxes - 1));
  if (selected < firstThumbnail) firstThumbnail = selected;
  index = selected;
  return firstThumbnail;
}

Rect ThumbnailRect(int frameWidth, int frameHeight, Point origin, int screenWidth, int screenHeight,
                   bool reflectPosition) {
  const int inner = kThumbnailBoxWidth - 2 * kThumbnailMargin;         // 113
  const int innerHeight = kThumbnailBoxHeight - 2 * kThumbnailMargin;  // 61
  const int w = reflectPosition ? screenWidth : frameWidth;
  const int h = reflectPosition ? screenHeight : frameHeight;
  const int x = reflectPosition ? origin.x : 0;
  const int y = reflectPosition ? origin.y : 0;
  Rect r;
  if (inner < w || innerHeight < h) {
    // Shrink to the box's width, unless the height would then not fit.
    const int scaledHeight = MulDiv(h, inner, w);
    int num = inner, den = w;
    // The margins cancel, so this asks whether scaledHeight exceeds 61: a 300 x 200 frame gives
    // 75, so it is scaled by 61 / 200 instead.
    if (kThumbnailMargin + scaledHeight > kThumbnailMargin + innerHeight) {
      num = innerHeight;
      den = h;
    }
    const int left = MulDiv(x, num, den), top = MulDiv(y, num, den);
    r = MakeRect(left, top, left + MulDiv(frameWidth, num, den), top + MulDiv(frameHeight, num, den));
  } else {
    r = MakeRect(x, y, x + frameWidth, y + frameHeight);
  }
  return MakeRect(r.Left + kThumbnailMargin, r.Top + kThumbnailMargin, r.Right + kThumbnailMargin,
                  r.Bottom + kThumbnailMargin);
}

}  // namespace lorvane
