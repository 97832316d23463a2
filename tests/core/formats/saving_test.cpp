// Documents made from icons, cursors and bitmaps save as GIF files that
// giflib reads.
#include <gtest/gtest.h>

#include "ani/ani_image.h"
#include "codec/core_formats.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_image.h"
#include "platform/stream.h"
#include "support/giflib_util.h"

namespace lorvane {
namespace {

TEST(SavingPictures, IconCursorAndBitmapFramesSaveAsGif) {
#ifndef LORVANE_HAVE_GIFLIB
  GTEST_SKIP() << "giflib is not installed";
#else
  // Registration lets InsertPicture find the bmp, ico and ani classes.
  RegisterCoreFormats();
  test::BmpRecipe bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.bits = 24;
  // Six distinct colours, top row first, for a 3 x 2 bitmap.
  bmp.pixels = test::DibRows(3, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0, 0xFFFFFF, 0x808080});
  test::TempFile bitmap("b.bmp", test::BuildBmp(bmp));
  test::TempFile icon("i.ico", test::BuildIconFile(1, {test::SolidIcon(4, 4, 0x0000FF)}));
  // Two frames and two steps, each frame a 4 x 4 cursor of its own colour.
  test::TempFile cursor(
      "c.ani", test::Riff("ACON", {test::AniHeaderChunk(2, 2),
                                   test::ListChunk("fram", {test::IconChunk(test::BuildIconFile(
                                                                2, {test::SolidIcon(4, 4, 0xFF0000)})),
                                                            test::IconChunk(test::BuildIconFile(
                                                                2, {test::SolidIcon(4, 4, 0x00FF00)}))})}));
  GIFImage document;
  for (const test::TempFile* file : {&bitmap, &icon, &cursor}) {
    ASSERT_TRUE(test::InsertPicture(document, file->path()));
    document.EncodeAllFrames(true);
  }
  MemoryStream saved;
  document.SaveToStream(saved);
  const test::Bytes bytes(saved.Memory(), saved.Memory() + saved.Length());
  // giflib decodes the saved bytes apart from our reader; one frame is expected for each inserted
  // file.
  const std::vector<test::GiflibFrame> frames = test::GiflibDecode(bytes);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].width, 3);
  EXPECT_EQ(frames[1].width, 4);
  EXPECT_EQ(frames[2].width, 8) << "the cursor's two steps side by side";
  EXPECT_EQ(frames[2].height, 4);
#endif
}

}  // namespace
}  // namespace lorvane
