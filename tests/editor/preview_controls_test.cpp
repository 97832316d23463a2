#include "editor/preview_controls.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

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

TEST(PreviewControls, SteppingRoundTheEnds) {
  EXPECT_EQ(StepBack(0, 3, true), 2);
  EXPECT_EQ(StepBack(0, 3, false), 0);
  EXPECT_EQ(StepForward(2, 3, true), 0);
  EXPECT_EQ(StepForward(2, 3, false), 2);
  EXPECT_EQ(StepForward(0, 3, false), 1);
}

TEST(PreviewControls, WindowSizes) {
  const PreviewSize small = PreviewClientSize(16, 16, 1024, 768);
  EXPECT_EQ(small.width, 282);
  EXPECT_EQ(small.height, 156);
  const PreviewSize large = PreviewClientSize(1000, 800, 1024, 768);
  EXPECT_EQ(large.width, 1016);
  EXPECT_EQ(large.height, 768);
}

}  // namespace
}  // namespace lorvane
