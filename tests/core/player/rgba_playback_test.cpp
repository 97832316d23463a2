// RGBA playback: disposal methods, transparent colours and clipping, with
// nothing drawn shown as transparent.
#include "player/rgba_playback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/player/player_fixtures.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"

namespace lorvane {
namespace {

using test::FrameRecipe;

// The picture as a string like the recipes': '.' where nothing is drawn,
// '!' for a transparent pixel with a colour left in it (should be 0,0,0,0),
// '?' for an opaque colour outside the fixtures' table.
std::string Picture(const RgbaPlayback& playback) {
  std::string out;
  const std::vector<uint8_t>& p = playback.Pixels();
  for (int y = 0; y < playback.Height(); ++y) {
    if (y > 0) out += '/';
    for (int x = 0; x < playback.Width(); ++x) {
      const uint8_t* px = &p[(static_cast<size_t>(y) * playback.Width() + x) * 4];
      char ch = '?';
      if (px[3] == 0) {
        ch = px[0] || px[1] || px[2] ? '!' : '.';
      } else if (px[3] == 255) {
        for (char k : std::string("KRGBWYTC"))
          if (test::ColorOf(k) == RGB(px[0], px[1], px[2])) ch = k;
      }
      out += ch;
    }
  }
  return out;
}

TEST(RgbaPlaybackTest, PicturesFrameByFrame) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<FrameRecipe> frames;
    std::vector<const char*> pictures;  // after each step
  };
  const Case cases[] = {
      {"undefined leaves the frame", 3, 2,
       {{0, 0, "RR/RR", 0}, {1, 0, "GG", 0}, {0, 1, "B", 1}},
       {"RR./RR.", "RGG/RR.", "RGG/BR."}},
      {"leave", 3, 2, {{0, 0, "RR/RR", 1}, {1, 0, "GG", 1}, {0, 1, "B", 1}}, {"RR./RR.", "RGG/RR.", "RGG/BR."}},
      // Back to nothing drawn, also where an earlier frame had drawn.
      {"restore background", 3, 2,
       {{0, 0, "RR/RR", 1}, {1, 0, "GG", 2}, {0, 1, "B", 1}},
       {"RR./RR.", "RGG/RR.", "R../BR."}},
      {"restore previous", 3, 2,
       {{0, 0, "RR/RR", 1}, {1, 0, "GG", 3}, {0, 1, "B", 1}},
       {"RR./RR.", "RGG/RR.", "RR./BR."}},
      // Each restores what lay under it, not what lay under the first.
      {"restore previous twice", 3, 1,
       {{0, 0, "G", 3}, {0, 0, "RRR", 1}, {0, 0, "B", 3}, {1, 0, "Y", 3}, {2, 0, "W", 1}},
       {"G..", "RRR", "BRR", "RYR", "RRW"}},
      {"undefined value 5 restores previous", 3, 2,
       {{0, 0, "RR/RR", 1}, {1, 0, "GG", 5}, {0, 1, "B", 1}},
       {"RR./RR.", "RGG/RR.", "RR./BR."}},
      // Frame 1 leaves out magenta, which frames 0 and 2 show.
      {"transparent colour opaque elsewhere", 3, 2,
       {{0, 0, "TRT/RTR", 1}, {1, 0, "TG/GT", 1, 'T'}, {2, 1, "T", 1}},
       {"TRT/RTR", "TRG/RGR", "TRG/RGT"}},
      {"transparent first frame", 2, 2, {{0, 0, "TR/RT", 1, 'T'}, {0, 0, "TT/TG", 1}}, {".R/R.", "TT/TG"}},
      // Only what lies on the screen is drawn, and cleared again.
      {"clipped", 3, 2,
       {{1, 1, "RG/BY", 1}, {2, 0, "WWWW/WWWW/WWWW", 2}, {0, 0, "B", 1}},
       {".../.RG", "..W/.RW", "B../.R."}},
      // A frame of no pixels draws nothing and its disposal clears nothing.
      {"empty frame", 2, 1, {{0, 0, "RR", 1}, {0, 0, "", 2}, {1, 0, "G", 1}}, {"RR", "RR", "RG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GIFImage image;
    test::LoadAnimation(image, c.width, c.height, c.frames);
    RgbaPlayback playback(image);
    ASSERT_EQ(playback.Width(), c.width);
    ASSERT_EQ(playback.Height(), c.height);
    EXPECT_EQ(playback.FrameIndex(), -1);
    for (size_t n = 0; n < c.pictures.size(); ++n) {
      ASSERT_TRUE(playback.Step()) << "frame " << n;
      EXPECT_EQ(playback.FrameIndex(), static_cast<int>(n));
      EXPECT_EQ(Picture(playback), c.pictures[n]) << "frame " << n;
    }
    EXPECT_FALSE(playback.Step());
    EXPECT_EQ(playback.FrameIndex(), static_cast<int>(c.pictures.size()) - 1);
  }
}

// What the editor composes an edited sequence with: frames shown in any
// order, disposed of early, areas cleared, on a screen of a given size.
TEST(RgbaPlaybackTest, ShowsFramesOfAnySequence) {
  GIFImage image;
  test::LoadAnimation(image, 3, 2, {{0, 0, "RR/RR", 1}, {1, 0, "GG", 3}, {0, 1, "B", 2}});
  GIFFrame& red = *image.Frames(0);
  GIFFrame& green = *image.Frames(1);
  GIFFrame& blue = *image.Frames(2);

  RgbaPlayback playback(image, 3, 2);
  playback.DisposeShown();  // nothing shown: nothing to dispose of
  EXPECT_EQ(Picture(playback), ".../...");
  playback.Show(blue);
  playback.Show(red);
  EXPECT_EQ(Picture(playback), "RR./RR.") << "blue cleared itself";
  playback.Show(green);
  EXPECT_EQ(playback.FrameIndex(), 2);
  EXPECT_EQ(Picture(playback), "RGG/RR.");
  const RgbaPlayback::Area area = playback.ShownArea();
  EXPECT_EQ(area.left, 1);
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.right, 3);
  EXPECT_EQ(area.bottom, 1);
  EXPECT_EQ(playback.ShownDisposal(), gdRestorePrevious);
  playback.DisposeShown();
  EXPECT_EQ(Picture(playback), "RR./RR.");
  playback.ClearArea({1, -5, 9, 1});  // clipped to the screen
  EXPECT_EQ(Picture(playback), "R../RR.");
  // Green was disposed of already: showing the next does not restore what
  // lay under it again.
  playback.Show(blue);
  EXPECT_EQ(Picture(playback), "R../BR.");

  // A screen other than the document's: frames clipped to it.
  RgbaPlayback small(image, 2, 1);
  small.Show(green);
  EXPECT_EQ(Picture(small), ".G");
  EXPECT_EQ(small.ShownArea().right, 2);
}

}  // namespace
}  // namespace lorvane
