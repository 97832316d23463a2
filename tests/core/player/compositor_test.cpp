// Frame composition: disposal methods, the cache, the start-frame search and
// the background.
#include "player/compositor.h"

#include <gtest/gtest.h>

#include "core/player/player_fixtures.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"

namespace lorvane {
namespace {

using test::FrameRecipe;
using test::Picture;

class CompositorTest : public ::testing::Test {
 protected:
  test::WindowColorGuard window_;
};

// Leave, restore background, leave, restore previous, undefined: the
// pictures a viewer sees, and which steps reuse the previous composite.
TEST_F(CompositorTest, StepsThroughEveryDisposal) {
  GIFImage image;
  test::LoadAnimation(image, 4, 2,
                      {{0, 0, "RRRR/RRRR", 1}, {1, 0, "GG", 2}, {0, 1, "B", 1}, {2, 1, "YY", 3}, {3, 0, "K", 0}});
  struct Step {
    int frame;
    const char* picture;
    bool incremental;
    int rectsFilled;
  };
  const Step steps[] = {
      {0, "RRRR/RRRR", false, 0}, {1, "RGGR/RRRR", true, 0},
      {2, "R..R/BRRR", true, 1},                               // frame 1's area back to the background
      {3, "R..R/BRYY", true, 0},  {4, "R..K/BRRR", false, 1},  // past "restore previous": rebuilt, frame 3 left out
      {0, "RRRR/RRRR", false, 0},                              // wrapping round rebuilds
      {1, "RGGR/RRRR", true, 0},
  };
  FrameCompositor compositor;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << s.frame);
    Color t = clNone;
    LockedBitmap* b = compositor.ComposeFrame(image, s.frame, true, t);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Picture(*b), s.picture);
    EXPECT_EQ(compositor.LastComposition().Incremental, s.incremental);
    EXPECT_EQ(compositor.LastComposition().RectsFilled, s.rectsFilled);
    EXPECT_EQ(compositor.CachedFrameIndex(), s.frame);
    EXPECT_EQ(compositor.FrameCache(), b);
    EXPECT_EQ(t, clNone);
  }
}

TEST_F(CompositorTest, JumpsAndStepsBackRebuild) {
  GIFImage image;
  test::LoadAnimation(image, 2, 1, {{0, 0, "RR", 1}, {0, 0, "G", 1}, {1, 0, "B", 1}});
  FrameCompositor compositor;
  Color t = clNone;
  compositor.ComposeFrame(image, 0, true, t);
  compositor.ComposeFrame(image, 2, true, t);  // skips frame 1
  EXPECT_FALSE(compositor.LastComposition().Incremental);
  EXPECT_EQ(Picture(*compositor.FrameCache()), "GB");
  compositor.ComposeFrame(image, 1, true, t);  // back
  EXPECT_FALSE(compositor.LastComposition().Incremental);
  EXPECT_EQ(Picture(*compositor.FrameCache()), "GR");
  compositor.ComposeFrame(image, 99, true, t);  // clamped to the last frame, which is the next one
  EXPECT_TRUE(compositor.LastComposition().Incremental);
  EXPECT_EQ(compositor.CachedFrameIndex(), 2);
  compositor.ClearCache();
  EXPECT_EQ(compositor.FrameCache(), nullptr);
  EXPECT_EQ(compositor.CachedFrameIndex(), -1);
  EXPECT_EQ(compositor.CachedTransparentColor(), clNone);
}

// Whatever path a composite takes, it must equal the one built from scratch.
TEST_F(CompositorTest, IncrementalEqualsFromScratch) {
  const std::vector<std::vector<FrameRecipe>> animations = {
      {{0, 0, "RRR/RRR/RRR", 1},
       {0, 0, "GT/TG", 2, 'T'},
       {1, 1, "BB/BB", 1},
       {0, 1, "YYY", 3},
       {2, 0, "T/C", 2, 'T'},
       {0, 0, "KKK/KTK/KKK", 1, 'T'},
       {1, 0, "W", 0}},
      // transparent first frame: the background is the transparent colour
      {{0, 0, "TRT/RTR/TRT", 2, 'T'}, {0, 0, "GGG/GTG/GGG", 3, 'T'}, {1, 1, "BB/BB", 2}, {0, 0, "Y", 1}},
  };
  for (size_t a = 0; a < animations.size(); ++a) {
    GIFImage image;
    test::LoadAnimation(image, 3, 3, animations[a]);
    FrameCompositor playing;
    for (int round = 0; round < 2; ++round) {
      for (int n = 0; n < image.Count(); ++n) {
        SCOPED_TRACE(testing::Message() << "animation " << a << " frame " << n);
        Color t1 = clNone, t2 = clNone;
        LockedBitmap* stepped = playing.ComposeFrame(image, n, true, t1);
        FrameCompositor fresh;
        LockedBitmap* scratch = fresh.ComposeFrame(image, n, true, t2);
        EXPECT_EQ(Picture(*stepped), Picture(*scratch));
        EXPECT_EQ(t1, t2);
      }
    }
  }
}

// The composition from scratch starts at the last frame that hides
// everything before it.
TEST_F(CompositorTest, StartFrameSearch) {
  struct Case {
    const char* name;
    FrameRecipe frame5;
    int n;
    int start;
    const char* picture;
  };
  const Case cases[] = {
      {"opaque full-screen", {0, 0, "GG/GG", 1}, 7, 5, "WB/GG"},
      {"opaque full-screen, itself", {0, 0, "GG/GG", 1}, 5, 5, "GG/GG"},
      {"transparent full-screen restoring background", {0, 0, "TG/GG", 2, 'T'}, 7, 5, "WB/KK"},
      {"transparent full-screen restoring background, itself", {0, 0, "TG/GG", 2, 'T'}, 5, 0, "YG/GG"},
      {"transparent full-screen left in place", {0, 0, "TG/GG", 1, 'T'}, 7, 0, "WB/GG"},
      {"opaque but not full-screen", {0, 0, "GG", 1}, 7, 0, "WB/RR"},
      // Restoring the previous picture leaves what lay under the frame.
      {"opaque full-screen restoring previous", {0, 0, "GG/GG", 3}, 7, 0, "WB/RR"},
      {"opaque full-screen restoring previous, itself", {0, 0, "GG/GG", 3}, 5, 5, "GG/GG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FrameRecipe> frames = {{0, 0, "RR/RR", 1}, {0, 0, "B", 1}, {1, 0, "K", 1}, {0, 0, "C", 1},
                                       {0, 0, "Y", 1},     c.frame5,       {0, 0, "W", 1}, {1, 0, "B", 1}};
    GIFImage image;
    test::LoadAnimation(image, 2, 2, frames);
    EXPECT_EQ(FindStartFrame(image, c.n), c.start);
    FrameCompositor compositor;
    Color t = clNone;
    LockedBitmap* b = compositor.ComposeFrame(image, c.n, true, t);
    EXPECT_EQ(compositor.LastComposition().StartFrame, c.start);
    EXPECT_EQ(Picture(*b), c.picture);
  }
}

TEST_F(CompositorTest, BackgroundBrush) {
  // Frame 0 covers the left pixel only, so composite 0 shows the brush on the
  // right; frame 1 then covers it.
  struct Case {
    const char* name;
    std::vector<FrameRecipe> frames;
    bool transparentFlag;
    const char* composite0;
    Color transparentColor;  // the result
    bool markedTransparent;
  };
  const Color magenta = test::ColorOf('T');
  const Case cases[] = {
      {"current frame transparent", {{0, 0, "R", 1, 'T'}, {1, 0, "G", 1}}, true, "RT", magenta, true},
      {"current frame transparent, Transparent off",
       {{0, 0, "R", 1, 'T'}, {1, 0, "G", 1}},
       false,
       "RT",
       magenta,
       false},
      {"background colour in a transparent document", {{0, 0, "R", 1}, {1, 0, "G", 1, 'T'}}, true, "RY", clNone, false},
      {"background colour in an opaque document", {{0, 0, "R", 1}, {1, 0, "G", 1}}, true, "R.", clNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GIFImage image;
    test::LoadAnimation(image, 2, 1, c.frames, 'Y');
    FrameCompositor compositor;
    Color t = clNone;
    LockedBitmap* b = compositor.ComposeFrame(image, 0, c.transparentFlag, t);
    EXPECT_EQ(Picture(*b), c.composite0);
    EXPECT_EQ(t, c.transparentColor);
    EXPECT_EQ(b->Transparent(), c.markedTransparent);
    if (c.markedTransparent) {
      EXPECT_EQ(b->TransparentColor(), magenta);
    }
    t = clNone;
    b = compositor.ComposeFrame(image, 1, c.transparentFlag, t);
    EXPECT_EQ(t, c.transparentColor);  // carried over from the cache
    EXPECT_EQ(compositor.CachedTransparentColor(), c.transparentColor);
    EXPECT_EQ(Picture(*b), "RG");
  }
}

// The brush looks at the document's current frame, not at the frame being
// composed, and a restored rectangle later in the same run gets that brush.
TEST_F(CompositorTest, BrushFollowsTheDocumentsCurrentFrame) {
  GIFImage image;
  test::LoadAnimation(image, 2, 1, {{0, 0, "RR", 1}, {0, 0, "G", 2}, {0, 0, "TB", 1, 'T'}});
  image.SetFrameIndex(2);
  FrameCompositor compositor;
  Color t = clNone;
  compositor.ComposeFrame(image, 1, true, t);
  EXPECT_EQ(t, test::ColorOf('T'));
  LockedBitmap* b = compositor.ComposeFrame(image, 2, true, t);
  EXPECT_TRUE(compositor.LastComposition().Incremental);
  EXPECT_EQ(Picture(*b), "TB");  // frame 1's pixel restored to the transparent colour
}

// A frame of no pixels draws nothing, whatever its disposal, on either
// way of composing.
TEST_F(CompositorTest, AFrameOfNoPixelsDrawsNothing) {
  GIFImage image;
  test::LoadAnimation(image, 2, 1, {{0, 0, "RR", 1}, {1, 0, "", 2}, {0, 0, "G", 1}});
  ASSERT_EQ(image.Frames(1)->Width(), 0);
  FrameCompositor compositor;
  Color t = clNone;
  for (int frame : {0, 1, 2, 1, 2}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(Picture(*compositor.ComposeFrame(image, frame, true, t)), frame == 2 ? "GR" : "RR");
  }
}

TEST_F(CompositorTest, EmptyDocumentHasNoComposite) {
  GIFImage image;
  FrameCompositor compositor;
  Color t = clNone;
  EXPECT_EQ(compositor.ComposeFrame(image, 0, true, t), nullptr);
  EXPECT_EQ(compositor.CachedFrameIndex(), -1);
}

}  // namespace
}  // namespace lorvane
