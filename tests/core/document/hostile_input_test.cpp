// GIF data made to cost far more than its size, and the picture limits that
// keep it within bounds: frames that claim large areas with next to no data,
// frames and screens beyond the limits, limits set by the caller, and
// transparent indices that make colour entries unique again and again. Real
// files that compress very well stay readable.
#include <gtest/gtest.h>

#include <string>

#include "codec/gif_reader.h"
#include "codec/lzw_encoder.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "model/gif_types.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"
#include "player/compositor.h"
#include "player/locked_bitmap.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/scoped_limits.h"

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;

const std::vector<test::Rgb> kPalette2 = {{0, 0, 0}, {255, 255, 255}};

// Frames of width x height holding only a clear code, on a screen of their
// size: each decodes to that many zeros from a dozen bytes.
Bytes EmptyFrames(int frames, int width, int height) {
  GifBuilder gif;
  gif.Header().Screen(width, height, kPalette2);
  for (int i = 0; i < frames; ++i) gif.Image(0, 0, width, height, test::PackCodes(2, {{4, 3}}));
  return gif.Trailer().bytes();
}

std::string ErrorOf(GIFImage& image, const Bytes& bytes, bool decodeFirstFrame = false) {
  try {
    test::LoadGif(image, bytes, decodeFirstFrame);
  } catch (const EInvalidGraphicOperation& e) {
    return e.what();
  }
  return "";
}

TEST(PictureLimits, TheDefaultsTakeAnyRealPicture) {
  const PictureLimits limits;
  for (auto [w, h] : std::vector<std::pair<int, int>>{{16384, 8192}, {8192, 16384}, {65535, 2048}, {1, 65535}})
    EXPECT_TRUE(limits.Allows(w, h)) << w << " x " << h;
  EXPECT_FALSE(limits.Allows(16384, 16384));
  EXPECT_FALSE(limits.Allows(65536, 1));
  EXPECT_FALSE(limits.Allows(-1, 1));
}

TEST(PictureLimits, TheLargestFrameTheDefaultsAllowOpensAndDecodes) {
  GIFImage image;
  test::LoadGif(image, EmptyFrames(1, 16384, 8192));
  ASSERT_EQ(image.Count(), 1);
  EXPECT_EQ(image.Frames(0)->Width(), 16384);
  EXPECT_EQ(image.Frames(0)->Height(), 8192);
}

// A frame beyond the limits is refused before anything is taken for it.
// When it is the first there is nothing to show and the file is refused;
// after other frames, those are kept and the refusal is reported.
TEST(PictureLimits, AFrameBeyondTheLimitsIsRefusedWhenRead) {
  const Bytes huge = test::PackCodes(2, {{4, 3}});
  GifBuilder gif;
  gif.Header().Screen(4, 4, kPalette2).SimpleImage(0, 0, 4, 4, std::vector<uint8_t>(16, 1));
  gif.Image(0, 0, 16384, 16385, huge);
  GIFImage image;
  EXPECT_EQ(ErrorOf(image, gif.Trailer().bytes()), "");
  EXPECT_EQ(image.Count(), 1);
  ASSERT_EQ(image.DamageReport().size(), 1u);
  EXPECT_EQ(image.DamageReport()[0].Text(),
            "frame 1: not read: GIF image too large to decode (16384 x 16385 pixels; at most 65535 x 65535 and "
            "134217728 pixels)");

  GIFImage first;
  EXPECT_EQ(ErrorOf(first, GifBuilder().Header().Screen(4, 4, kPalette2).Image(0, 0, 16384, 16385, huge).Trailer().bytes()),
            "GIF image too large to decode (16384 x 16385 pixels; at most 65535 x 65535 and 134217728 pixels)");
}

// A large screen is only a size until something of that size is drawn.
TEST(PictureLimits, TheLogicalScreenIsCheckedWhereItIsDrawn) {
  GifBuilder gif;
  gif.Header().Screen(65535, 65535, kPalette2).SimpleImage(0, 0, 64, 64, std::vector<uint8_t>(64 * 64, 1));
  GIFImage image;
  test::LoadGif(image, gif.Trailer().bytes());
  ASSERT_EQ(image.Count(), 1);
  EXPECT_EQ(image.LogicalWidth(), 65535);
  EXPECT_EQ(image.Frames(0)->Width(), 64);

  FrameCompositor compositor;
  Color transparent = clNone;
  try {
    compositor.ComposeFrame(image, 0, false, transparent);
    FAIL() << "no error";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(std::string(e.what()).rfind("GIF image too large to display (65535 x 65535 pixels", 0), 0u) << e.what();
  }
  // Saving keeps the screen the file declares, and so what it is.
  MemoryStream saved;
  image.SaveToStream(saved);
  GIFImage reread;
  test::LoadGif(reread, Bytes(saved.Memory(), saved.Memory() + saved.Length()));
  EXPECT_EQ(reread.LogicalWidth(), 65535);
  EXPECT_THROW(compositor.ComposeFrame(reread, 0, false, transparent), EInvalidGraphicOperation);
}

TEST(PictureLimits, TheCallersLimitsRule) {
  PictureLimits tight;
  tight.MaxWidth = 32;
  tight.MaxHeight = 16;
  tight.MaxPixels = 300;
  test::ScopedPictureLimits scoped(tight);
  GIFImage image;
  test::LoadGif(image, EmptyFrames(1, 20, 15));
  EXPECT_EQ(image.Count(), 1);
  for (auto [w, h] : std::vector<std::pair<int, int>>{{20, 16}, {33, 1}, {1, 17}}) {
    GIFImage refused;
    EXPECT_EQ(ErrorOf(refused, EmptyFrames(1, w, h)).rfind("GIF image too large to decode", 0), 0u) << w << " x " << h;
  }
}

// A picture is checked when it enters a document, against the same limits
// its frame is decoded with later: one at the limits is encoded, decoded
// again and saved; one beyond them never enters.
TEST(PictureLimits, APictureIsCheckedWhenItEntersTheDocument) {
  PictureLimits tight;
  tight.MaxPixels = 100 * 60;
  test::ScopedPictureLimits scoped(tight);
  GIFImage image;
  Bitmap fits;
  fits.NewDib(100, 60, 24);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x) fits.ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y);
  image.AppendFrame(&fits);
  image.EncodeAllFrames(true);
  EXPECT_EQ(image.Frames(0)->Width(), 100);
  MemoryStream saved;
  image.SaveToStream(saved);
  GIFImage reread;
  test::LoadGif(reread, Bytes(saved.Memory(), saved.Memory() + saved.Length()));
  EXPECT_EQ(reread.Frames(0)->Height(), 60);

  tight.MaxPixels = 100 * 59;
  SetPictureLimits(tight);
  try {
    image.AppendFrame(&fits);
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Picture too large for a GIF frame (100 x 60 pixels; at most 65535 x 65535 and 5900 pixels)");
  }
  EXPECT_EQ(image.Count(), 1);
  EXPECT_EQ(image.FrameIndex(), 0);
}

// Frames that claim far more pixels than their bytes could describe: the
// data may claim the largest picture plus 4096 pixels per byte, more than
// LZW can describe, so only such claims are refused.
TEST(PixelBudget, FramesClaimingMoreThanTheDataCanDescribeAreRefused) {
  const Bytes bytes = EmptyFrames(100, 16384, 8192);
  const int64_t budget = (int64_t(1) << 27) + int64_t(4096) * static_cast<int64_t>(bytes.size());
  const int readable = static_cast<int>(budget / (int64_t(16384) * 8192));
  GIFImage image;
  EXPECT_EQ(ErrorOf(image, bytes), "");
  EXPECT_EQ(image.Count(), readable);
  EXPECT_LT(readable, 5);
  ASSERT_EQ(image.DamageReport().size(), 1u);
  EXPECT_EQ(image.DamageReport()[0].Frame, readable);
  EXPECT_NE(image.DamageReport()[0].What.find("GIF image too large to decode (more than"), std::string::npos);
}

TEST(PixelBudget, AHundredThousandTinyFramesAreRead) {
  GifBuilder gif;
  gif.Header().Screen(1, 1, kPalette2);
  for (int i = 0; i < 100000; ++i) gif.Image(0, 0, 1, 1, test::PackCodes(2, {{4, 3}, {1, 3}, {5, 3}}));
  GIFImage image;
  test::LoadGif(image, gif.Trailer().bytes());
  EXPECT_EQ(image.Count(), 100000);
}

// An ordinary unoptimised screen recording: 120 full frames of 1280 x 720
// flat content, 110 million pixels from well under a megabyte.
TEST(PixelBudget, AnAnimationThatCompressesVeryWellOpens) {
  const int width = 1280, height = 720;
  const size_t stride = (width + 3) / 4 * 4;
  GifBuilder gif;
  std::vector<test::Rgb> palette;
  for (int i = 0; i < 16; ++i) palette.push_back({uint8_t(i * 16), uint8_t(i * 16), uint8_t(255 - i * 16)});
  gif.Header().Screen(width, height, palette).Looping(0);
  for (int f = 0; f < 120; ++f) {
    // A window on a desktop, moving; a few lines of "text" in it.
    std::vector<uint8_t> dib(stride * height, 1);
    for (int y = 100; y < 500; ++y)
      for (int x = 200 + f * 4; x < 900 + f * 4; ++x) {
        const bool text = y % 20 < 3 && y > 140 && (x / 7) % 3 != 0;
        dib[static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x)] = text ? 15 : 7;
      }
    MemoryStream raster;
    EncodeRaster(raster, width, height, 8, false, {}, dib.data(), 4);
    gif.GraphicControl(4).Image(0, 0, width, height, Bytes(raster.Memory(), raster.Memory() + raster.Length()));
  }
  const Bytes bytes = gif.Trailer().bytes();
  ASSERT_LT(bytes.size(), size_t(1) << 20);
  ASSERT_GT(int64_t(width) * height * 120, int64_t(64) * static_cast<int64_t>(bytes.size()));

  GIFImage image;
  test::LoadGif(image, bytes);
  ASSERT_EQ(image.Count(), 120);
  image.DecodeAllFrames();
  EXPECT_EQ(image.Count(), 120);
  EXPECT_FALSE(image.Frames(119)->Damaged());
}

TEST(SlowInput, ManyTransparentIndicesIntoOneColourAreLittleWork) {
  // Frames of an all-black table, each naming another index transparent,
  // after 255 graphic control blocks that do not count (the last one does).
  GifBuilder gif;
  gif.Header().Screen(1, 1);
  const std::vector<test::Rgb> black(256);
  for (int frame = 0; frame < 300; ++frame) {
    for (int index = 0; index < 256; ++index) gif.GraphicControl(0, 0, (index + frame) % 256);
    gif.SimpleImage(0, 0, 1, 1, {0}, 8, black);
  }
  const uint64_t before = gif_reader_internal::EntriesExamined();
  GIFImage image;
  test::LoadGif(image, gif.Trailer().bytes(), false);
  // A look at the table and one walk over the blue values for each frame.
  EXPECT_LE(gif_reader_internal::EntriesExamined() - before, uint64_t(300) * (256 + 256));
  ASSERT_EQ(image.Count(), 300);
  // Frame 0's transparent entry is its last: black elsewhere, so it moves to
  // the first free blue.
  const GIFColors& table = image.Frames(0)->Item()->ColorTable;
  EXPECT_EQ(table.Entries[255], (GIFColorEntry{0, 0, 1}));
  EXPECT_EQ(table.Entries[0], (GIFColorEntry{0, 0, 0}));
  EXPECT_EQ(image.Frames(0)->TransparentColor(), RGB(0, 0, 1));
  EXPECT_EQ(IndexOfColor(image.Frames(1)->Item()->ColorTable, image.Frames(1)->TransparentColor()), 0);
}

}  // namespace
}  // namespace lorvane
