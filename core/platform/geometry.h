// Points and rectangles in the platform's convention: Right and Bottom are
// exclusive, so a rectangle's width is Right - Left.
#pragma once

#include <cstdint>

namespace lorvane {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A size in pixels: cx wide, cy high.
struct Extent {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

inline Rect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return Rect{left, top, right, bottom};
}

inline Rect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return Rect{left, top, left + width, top + height};
}

}  // namespace lorvane
