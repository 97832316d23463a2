// Pictures made to cost far more than their size, or to trip the code that
// handles them: icon directories whose entries share their bytes (each range
// is decoded once), cursor strips of many steps (bounded in width and area),
// and a GIF document without pixels in its first frame copied to the
// clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ani/ani_image.h"
#include "codec/gif_clipboard.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/scoped_limits.h"

namespace lorvane {
namespace {

using test::ByteVector;
using test::ByteWriter;

// An icon file of `entries` directory entries that all point at one 8-bit
// image of side x side pixels.
ByteVector SharedImageIcon(int entries, int side) {
  const ByteVector single = test::BuildIconFile(1, {test::SolidIcon(side, side, 0x3366CC, 8)});
  const ByteVector image(single.begin() + 6 + 16, single.end());
  const uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries);
  ByteWriter w;
  w.u16(0).u16(1).u16(static_cast<uint16_t>(entries));
  for (int i = 0; i < entries; ++i)
    w.u8(static_cast<uint8_t>(side)).u8(static_cast<uint8_t>(side)).u8(0).u8(0).u16(1).u16(8)
        .u32(static_cast<uint32_t>(image.size())).u32(offset);
  return w.raw(image).data;
}

void LoadIcon(Icon& icon, const ByteVector& bytes) {
  MemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  icon.LoadFromStream(stream);
}

TEST(IconLimits, EntriesOnTheSameBytesGiveOneImage) {
  Icon icon;
  LoadIcon(icon, SharedImageIcon(2, 4));
  ASSERT_EQ(icon.Images().size(), 1u);
  EXPECT_EQ(icon.Width(), 4);
}

TEST(IconLimits, ThousandsOfEntriesOnOneLargeImageLoadQuickly) {
  // Decoding every entry would take 60000 x 256 KiB of pixels.
  const auto start = std::chrono::steady_clock::now();
  Icon icon;
  LoadIcon(icon, SharedImageIcon(60000, 256));
  EXPECT_EQ(icon.Images().size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A cursor of one 1-bit side x side icon shown for `steps` steps.
ByteVector CursorOfSteps(int side, int steps) {
  using namespace test;
  return Riff("ACON", {AniHeaderChunk(1, static_cast<uint32_t>(steps), kAniFlagIcon | kAniFlagSequence),
                       SeqChunk(std::vector<int32_t>(static_cast<size_t>(steps), 0)),
                       ListChunk("fram", {IconChunk(BuildIconFile(2, {SolidIcon(side, side, 0xFF0000, 1)}))})});
}

// Loads the cursor and paints its strip; the strip's width, or -1 when the
// strip is refused as too large.
int StripWidth(const ByteVector& bytes) {
  AniImage cursor;
  MemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  cursor.LoadFromStream(stream);
  Bitmap strip;
  try {
    cursor.PaintStrip(strip, clWhite);
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bitmap image is too large (", 0), 0u) << e.what();
    return -1;
  }
  return strip.Width();
}

TEST(AniLimits, TheStripIsAtMostAsWideAsAGifFrame) {
  EXPECT_EQ(StripWidth(CursorOfSteps(4, 16383)), 65532);
  EXPECT_EQ(StripWidth(CursorOfSteps(4, 16384)), -1);
}

TEST(AniLimits, LargeCursorsWithManyStepsMakeAStrip) {
  EXPECT_EQ(StripWidth(CursorOfSteps(256, 65)), 256 * 65);
}

TEST(AniLimits, TheStripKeepsToThePictureLimitsInForce) {
  // 5 steps of 1024 x 1024 are 5 MiPixels, narrow enough but too many.
  PictureLimits limits;
  limits.MaxPixels = 4 * 1024 * 1024;
  test::ScopedPictureLimits scoped(limits);
  EXPECT_EQ(StripWidth(CursorOfSteps(1024, 4)), 4096);
  EXPECT_EQ(StripWidth(CursorOfSteps(1024, 5)), -1);
}

TEST(ClipboardCopy, AFirstFrameWithoutPixelsIsCopiedWithoutTouchingAFreedBitmap) {
  // 1 x 0 pixels: every request for the frame's bitmap makes a new empty
  // one, and writing the GIF block asks for it.
  const test::Bytes bytes = test::GifBuilder()
                                .Header()
                                .Screen(1, 0, {{0, 0, 0}, {255, 255, 255}})
                                .Image(0, 0, 1, 0, test::PackCodes(2, {{4, 3}}))
                                .Trailer()
                                .bytes();
  GIFImage document;
  test::LoadGif(document, bytes, false);
  MemoryClipboard clipboard;
  CopyToClipboard(clipboard, document);
  ASSERT_TRUE(clipboard.GetData(kGIFClipboardFormat).has_value());
  GIFImage pasted;
  pasted.LoadFromClipboardFormat(clipboard, kGIFClipboardFormat);
  EXPECT_EQ(pasted.Count(), 1);
}

}  // namespace
}  // namespace lorvane
