/*
 * Checks the thumbnail geometry helpers against tables of inputs and expected results: rounded
 * scaled division, fitting a frame into the thumbnail box, and scrolling a list so a chosen index
 * shows.
 */
#include "editor/thumbnail_layout.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndGivesMinusOneForNoDivisor) {
  struct Row {
    int a, b, c, expected;
  } rows[] = {
      {100, 113, 200, 57},  // 56.5
      {300, 113, 50, 678},  {50, 61, 300, 10},   {200, 61, 300, 41},  {100, 61, 300, 20},
      {-100, 113, 200, -57}, {100, -113, 200, -57}, {100, 113, -200, -57}, {7, 1, 2, 4},
      {5, 3, 0, -1},        {0, 5, 7, 0},         {2000000000, 2000000000, 2000000000, 2000000000},
  };
  // The last row's product, 4e18, overflows int, so MulDiv must carry the product in a wider type;
  // only the quotient fits.
  for (const Row& r : rows) EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.a << " * " << r.b << " / " << r.c;
}

TEST(ThumbnailRect, ShrinksWhatDoesNotFitAndAnchorsTopLeft) {
  struct Row {
    const char* what;
    int fw, fh;
    Point origin;
    int sw, sh;
    bool reflect;
    Rect expected;
  } rows[] = {
      {"200 x 100 frame fits by width", 200, 100, {}, 0, 0, false, MakeRect(3, 3, 116, 60)},
      {"50 x 300 frame is too high", 50, 300, {}, 0, 0, false, MakeRect(3, 3, 13, 64)},
      {"100 x 50 frame fits as it is", 100, 50, {}, 0, 0, false, MakeRect(3, 3, 103, 53)},
      {"frame on a 400 x 300 screen", 100, 100, {200, 100}, 400, 300, true, MakeRect(44, 23, 64, 43)},
      {"frame on a screen that fits", 10, 10, {20, 5}, 100, 50, true, MakeRect(23, 8, 33, 18)},
      {"no size at all", 0, 0, {}, 0, 0, false, MakeRect(3, 3, 3, 3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows imply a 113 x 61 box at offset 3. A 50 x 300 frame scales by 61/300 to 10 x 61.
    // With reflect the screen scales too: 400 x 300 by 61/300, so origin x 200 lands at 41 + 3 =
    // 44.
    const Rect got = ThumbnailRect(r.fw, r.fh, r.origin, r.sw, r.sh, r.reflect);
    EXPECT_EQ(got.Left, r.expected.Left);
    EXPECT_EQ(got.Top, r.expected.Top);
    EXPECT_EQ(got.Right, r.expected.Right);
    EXPECT_EQ(got.Bottom, r.expected.Bottom);
  }
}

TEST(ScrollToShow, MovesAsLittleAsNeeded) {
  struct Row {
    int first, index, count, expectedFirst, expectedIndex;
  } rows[] = {
      {-1, 0, 6, 0, 0},  {0, 5, 6, 2, 5},  {2, 3, 6, 2, 3},   {2, 0, 6, 0, 0},  {0, 9, 6, 2, 5},
      {2, -5, 6, -1, -1}, {3, 0, 0, -1, -1}, {-1, 0, 0, -1, -1}, {2, 4, 5, 2, 4},
  };
  for (const Row& r : rows) {
    // ScrollToShow takes index by reference and clamps it: 9 of 6 becomes 5. A negative index or
    // an empty count gives -1 for both the index and the result.
    int index = r.index;
    EXPECT_EQ(ScrollToShow(r.first, index, r.count), r.expectedFirst) << r.first << " " << r.index << " " << r.count;
    EXPECT_EQ(index, r.expectedIndex);
  }
}

}  // namespace
}  // namespace lorvane
