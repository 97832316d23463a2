// The logical screen: a document read from a file keeps the screen the
// file declares, whatever its frames cover, and grows only when an edit
// places a frame outside it; a new document's screen holds its frames.
#include <gtest/gtest.h>

#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#ifdef LORVANE_HAVE_GIFLIB
#include "support/giflib_util.h"
#endif

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::LoadGif;

const std::vector<test::Rgb> kPalette2 = {{0, 0, 0}, {255, 255, 255}};

struct Rect16 {
  int left, top, width, height;
};

Bytes FileWith(int screenWidth, int screenHeight, const std::vector<Rect16>& frames) {
  GifBuilder gif;
  gif.Header().Screen(screenWidth, screenHeight, kPalette2);
  for (const Rect16& r : frames)
    gif.GraphicControl(10).SimpleImage(r.left, r.top, r.width, r.height,
                                       std::vector<uint8_t>(size_t(r.width) * r.height, 1));
  return gif.Trailer().bytes();
}

Bytes Save(GIFImage& image) {
  MemoryStream out;
  image.SaveToStream(out);
  return Bytes(out.Memory(), out.Memory() + out.Length());
}

// The screen size the saved data states.
Extent SavedScreen(GIFImage& image) {
  const Bytes saved = Save(image);
  return Extent{saved[6] | saved[7] << 8, saved[8] | saved[9] << 8};
}

TEST(LogicalScreen, AFileKeepsTheScreenItDeclares) {
  struct Case {
    const char* name;
    Extent declared;
    std::vector<Rect16> frames;
    Extent kept;
  };
  const Case cases[] = {
      {"frames short of the right and bottom edges", {60, 28}, {{0, 0, 56, 26}, {3, 2, 40, 20}}, {60, 28}},
      {"frames partly outside", {12, 9}, {{0, 0, 12, 9}, {10, 8, 12, 9}}, {12, 9}},
      {"a first frame partly outside", {4, 4}, {{2, 2, 6, 6}}, {4, 4}},
      // Browsers take the frames' extent for a screen of no size.
      {"no screen", {0, 0}, {{1, 1, 4, 4}, {2, 2, 3, 5}}, {5, 7}},
      {"no screen width", {0, 3}, {{1, 1, 4, 4}}, {5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GIFImage image;
    LoadGif(image, FileWith(c.declared.cx, c.declared.cy, c.frames));
    EXPECT_EQ(Extent(image.LogicalWidth(), image.LogicalHeight()), c.kept);
    image.DecodeAllFrames();
    EXPECT_EQ(SavedScreen(image), c.kept);
    // Deleting a frame does not move the screen either.
    image.RemoveFrame(0);
    EXPECT_EQ(Extent(image.LogicalWidth(), image.LogicalHeight()), (image.Count() ? c.kept : Extent{0, 0}));
#ifdef LORVANE_HAVE_GIFLIB
    LoadGif(image, FileWith(c.declared.cx, c.declared.cy, c.frames));
    int width = 0, height = 0;
    test::GiflibCompose(Save(image), width, height, [](const test::GiflibPicture&) {});
    EXPECT_EQ(Extent(width, height), c.kept);
#endif
  }
}

TEST(LogicalScreen, EditsThatPlaceAFrameOutsideItGrowIt) {
  GIFImage image;
  LoadGif(image, FileWith(10, 10, {{0, 0, 4, 4}, {8, 8, 4, 4}}));  // frame 1 lies partly outside
  Bitmap wide;
  wide.NewDib(20, 5, 24);
  image.AppendFrame(&wide);
  EXPECT_EQ(Extent(image.LogicalWidth(), image.LogicalHeight()), (Extent{20, 10}));
  image.RemoveFrame(2);
  EXPECT_EQ(Extent(image.LogicalWidth(), image.LogicalHeight()), (Extent{10, 10}));

  // Moving a frame: the screen then holds it, as it does any frame an edit
  // placed.
  image.Frames(0)->SetOrigin(Point{9, 3});
  EXPECT_EQ(Extent(image.LogicalWidth(), image.LogicalHeight()), (Extent{13, 10}));
  EXPECT_EQ(SavedScreen(image), (Extent{13, 10}));

  // An origin far out is held at the largest screen, not wrapped round.
  image.Frames(0)->SetOrigin(Point{65534, 0});
  EXPECT_EQ(image.LogicalWidth(), 65535);
}

TEST(LogicalScreen, ANewDocumentHoldsItsFrames) {
  GIFImage image;
  Bitmap picture;
  picture.NewDib(6, 4, 24);
  image.AppendFrame(&picture);
  image.AppendFrame(&picture);
  image.Frames(1)->SetOrigin(Point{3, 1});
  EXPECT_EQ(SavedScreen(image), (Extent{9, 5}));
  image.RemoveFrame(1);
  EXPECT_EQ(SavedScreen(image), (Extent{6, 4}));
}

// The preview works on a copy of the document: it must see the same screen.
TEST(LogicalScreen, ACopiedDocumentHasTheSameScreen) {
  GIFImage image;
  LoadGif(image, FileWith(60, 28, {{0, 0, 56, 26}}));
  GIFImage copy;
  copy.Assign(&image);
  copy.RecomputeLogicalSize();
  EXPECT_EQ(Extent(copy.LogicalWidth(), copy.LogicalHeight()), (Extent{60, 28}));
}

}  // namespace
}  // namespace lorvane
