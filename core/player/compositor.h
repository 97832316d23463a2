// FrameCompositor: builds the picture a viewer sees at frame N of an
// animation -- frame N drawn over what the earlier frames left behind
// according to their disposal methods, over a background -- and keeps the
// last one so that playing forward costs one frame draw per step.
#pragma once

#include <memory>

#include "platform/color.h"
#include "player/locked_bitmap.h"

namespace lorvane {

class GIFFrame;
class GIFImage;

// What the last ComposeFrame did; for tests and benchmarks.
struct CompositionStats {
  bool Incremental = false;  // built on the previous composite
  int StartFrame = -1;       // first frame looked at when built from scratch; -1 when incremental
  int FramesDrawn = 0;       // DrawFrame calls, frame N included
  int RectsFilled = 0;       // background fills of restored rectangles (not the initial fill)
};

class FrameCompositor {
 public:
  // The composite of frame n (clamped to Count - 1, and to 0 from below),
  // logical-screen sized. transparentColor receives the colour that stands
  // for "nothing here" in the picture: the current frame's transparent colour
  // when the background was made of it, left unchanged otherwise (callers
  // pass clNone in). With transparent set such a composite is also marked
  // transparent with that colour. The bitmap stays owned by the compositor
  // and lives until the next composition that starts from scratch or
  // ClearCache; nullptr for a document without frames.
  //
  // Built on the cached composite when n is the cached frame plus one and
  // the cached frame is not "restore previous"; otherwise from scratch,
  // starting at the last frame that hides everything before it.
  //
  // The document's current frame (its own FrameIndex, not n) decides the
  // background: its transparent colour, else the document's Background when
  // the document is transparent, else clWindow.
  LockedBitmap* ComposeFrame(GIFImage& image, int n, bool transparent, Color& transparentColor);

  // Forgets the cached composite (after the document changed).
  void ClearCache();

  LockedBitmap* FrameCache() const { return frameCache_.get(); }
  // Frame the cache shows; -1 when there is none.
  int CachedFrameIndex() const { return cachedFrameIndex_; }
  // Transparent-colour result that goes with the cache; clNone when none.
  Color CachedTransparentColor() const { return cachedTransparentColor_; }
  const CompositionStats& LastComposition() const { return stats_; }

 private:
  std::unique_ptr<LockedBitmap> frameCache_;
  int cachedFrameIndex_ = -1;
  Color cachedTransparentColor_ = clNone;
  CompositionStats stats_;
};

// The frame a composition of frame n from scratch starts at: the last frame
// S <= n that covers the whole logical screen and either has no transparent
// colour or, for S < n, restores the background; 0 when there is none.
int FindStartFrame(GIFImage& image, int n);

}  // namespace lorvane
