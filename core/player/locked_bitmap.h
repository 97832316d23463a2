// LockedBitmap: a bitmap with a lock on its canvas, so that one thread never
// draws it while another is still painting into it.
#pragma once

#include <mutex>

#include "platform/bitmap.h"

namespace lorvane {

class LockedBitmap : public Bitmap {
 public:
  const char* ClassName() const override { return "TLockedBitmap"; }

  // Held while the bitmap is painted into and while it is drawn. Re-entrant:
  // the thread that composes a picture may draw it without unlocking.
  std::recursive_mutex& CanvasLock() { return canvasLock_; }

  // Draws under the canvas lock (an empty bitmap draws nothing and does not
  // wait).
  void Draw(Canvas& canvas, const Rect& rect) override;

 private:
  std::recursive_mutex canvasLock_;
};

}  // namespace lorvane
