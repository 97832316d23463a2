/*
 * Draws a LockedBitmap while holding its canvas lock; an empty bitmap returns without waiting.
 */
#include "player/locked_bitmap.h"

namespace lorvane {

void LockedBitmap::Draw(Canvas& canvas, const Rect& rect) {
  if (GetEmpty()) return;
  std::lock_guard<std::recursive_mutex> lock(canvasLock_);
  Bitmap::Draw(canvas, rect);
}

}  // namespace lorvane
