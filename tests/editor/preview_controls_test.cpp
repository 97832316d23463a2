/*
 * Checks the preview window's pure helpers with fixed numbers: which transport buttons are enabled
 * for a frame count, position, playing and looping state; how stepping stops or wraps at the ends;
 * the client size chosen for a picture on a given screen, optionally less the desktop's frame; and
 * where a picture lands inside the view.
 */
#include "editor/preview_controls.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

// The rows show that play is on only while stopped and stop only while playing, with one frame
// nothing else is on, rewind is off at frame 0 and fast forward at the last, and back and next are
// off at those ends unless looping.
TEST(PreviewControls, ButtonStates) {
  struct Row {
    int count, index;
    bool playing, loop;
    PreviewButtons expected;  // play, stop, rewind, back, next, fast forward
  } rows[] = {
      {1, 0, false, false, {false, false, false, false, false, false}},
      {1, 0, true, true, {false, true, false, false, false, false}},
      {3, 0, false, true, {true, false, false, true, true, true}},
      {3, 0, false, false, {true, false, false, false, true, true}},
      {3, 2, false, false, {true, false, true, true, false, false}},
      {3, 2, true, true, {false, true, true, true, true, false}},
  };
  for (const Row& r : rows) {
    const PreviewButtons b = PreviewButtonStates(r.count, r.index, r.playing, r.loop);
    SCOPED_TRACE(testing::Message() << r.count << " frames at " << r.index << (r.playing ? " playing" : "")
                                    << (r.loop ? " looping" : ""));
    EXPECT_EQ(b.play, r.expected.play);
    EXPECT_EQ(b.stop, r.expected.stop);
    EXPECT_EQ(b.rewind, r.expected.rewind);
    EXPECT_EQ(b.back, r.expected.back);
    EXPECT_EQ(b.next, r.expected.next);
    EXPECT_EQ(b.fastForward, r.expected.fastForward);
  }
}

// Stepping past either end of three frames wraps to the other end when looping and stays put
// otherwise.
TEST(PreviewControls, SteppingRoundTheEnds) {
  EXPECT_EQ(StepBack(0, 3, true), 2);
  EXPECT_EQ(StepBack(0, 3, false), 0);
  EXPECT_EQ(StepForward(2, 3, true), 0);
  EXPECT_EQ(StepForward(2, 3, false), 2);
  EXPECT_EQ(StepForward(0, 3, false), 1);
}

// A small picture gets 282 x 156 on both screens; a large one is capped: 1280 x 1024 less frames
// of 10 and 29 gives 1270 x 995.
TEST(PreviewControls, WindowSizes) {
  const PreviewSize small = PreviewClientSize(16, 16, 1024, 768);
  EXPECT_EQ(small.width, 282);
  EXPECT_EQ(small.height, 156);
  const PreviewSize large = PreviewClientSize(1000, 800, 1024, 768);
  EXPECT_EQ(large.width, 1016);
  EXPECT_EQ(large.height, 768);
  // The desktop's frame counts: with it the window still fits the screen.
  const PreviewSize framed = PreviewClientSize(4000, 3000, 1280, 1024, 10, 29);
  EXPECT_EQ(framed.width, 1270);
  EXPECT_EQ(framed.height, 995);
  const PreviewSize smallFramed = PreviewClientSize(16, 16, 1280, 1024, 10, 29);
  EXPECT_EQ(smallFramed.width, 282);
  EXPECT_EQ(smallFramed.height, 156);
}

// Worked case: 4000 x 3000 in 1256 x 890 scales by 890/3000, so the width is 1186, truncated from
// 1186.7, and the left edge is (1256 - 1186) / 2 = 35.
TEST(PreviewControls, LargePicturesShrinkWholeSmallOnesKeepTheirSize) {
  struct Row {
    int viewWidth, viewHeight, pictureWidth, pictureHeight;
    PictureRect expected;
  } rows[] = {
      {270, 70, 16, 16, {127, 27, 16, 16}},          // fits: centred, own size
      {100, 100, 100, 100, {0, 0, 100, 100}},        // exactly fits
      {1256, 890, 4000, 3000, {35, 0, 1186, 890}},   // the height decides
      {1256, 890, 4000, 1000, {0, 288, 1256, 314}},  // the width decides
      {100, 100, 150, 50, {0, 33, 100, 33}},         // wider only
      {100, 100, 50, 400, {44, 0, 12, 100}},         // higher only
      {100, 100, 65535, 1, {0, 49, 100, 1}},         // never less than a pixel
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pictureWidth << "x" << r.pictureHeight << " in " << r.viewWidth << "x"
                                    << r.viewHeight);
    const PictureRect got = FitPicture(r.viewWidth, r.viewHeight, r.pictureWidth, r.pictureHeight);
    EXPECT_EQ(got.left, r.expected.left);
    EXPECT_EQ(got.top, r.expected.top);
    EXPECT_EQ(got.width, r.expected.width);
    EXPECT_EQ(got.height, r.expected.height);
  }
}

}  // namespace
}  // namespace lorvane
