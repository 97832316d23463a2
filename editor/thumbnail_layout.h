// The arithmetic of the thumbnail strip: four boxes showing frames
// FirstThumbnail .. FirstThumbnail + 3, which frames scroll into view, and
// where a frame is drawn inside its box.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace lorvane {

inline constexpr int kThumbnailBoxes = 4;
// A box's client area; the frame is drawn inside a 3-pixel margin.
inline constexpr int kThumbnailBoxWidth = 119;
inline constexpr int kThumbnailBoxHeight = 67;
inline constexpr int kThumbnailMargin = 3;

// a * b / c with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The first box's frame after `index` is selected in a document of `count`
// frames: it moves as little as needed to show the frame; -1 without
// frames. The selection clamped into -1 .. count - 1 is returned in index.
int ScrollToShow(int firstThumbnail, int& index, int count);

// Where a frame of frameWidth x frameHeight is drawn in its box. With
// reflectPosition the reference is the logical screen (screenWidth x
// screenHeight) and the frame sits at its origin on it; otherwise the
// reference is the frame itself at (0, 0). A reference larger than the
// box's inside is shrunk to fit it, keeping its proportions; one that fits
// is drawn at its own size. The picture is anchored at the top left.
Rect ThumbnailRect(int frameWidth, int frameHeight, Point origin, int screenWidth, int screenHeight,
                   bool reflectPosition);

}  // namespace lorvane
