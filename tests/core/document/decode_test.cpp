// Frames as pictures: the BMP image built from a raster, the cached decoded
// bitmap, whole-document decoding with cancel, drawing and assignment.
#include <gtest/gtest.h>

#include <cstring>

#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::LoadGif;
using test::Rgb;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

TEST(DecodeToBitmapStream, OneBitLayout) {
  // 5 x 3 at one bit per pixel: rows of 4 bytes, 12 bytes of pixels.
  std::vector<uint8_t> pixels = {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(5, 3, {{0, 0, 0}, {255, 255, 255}}).SimpleImage(0, 0, 5, 3, pixels).Trailer().bytes());
  MemoryStream bmp;
  image.Frames(0)->DecodeToBitmapStream(bmp);
  const uint8_t* p = bmp.Memory();
  ASSERT_EQ(bmp.Length(), 62u + 12u);
  EXPECT_EQ(p[0], 'B');
  EXPECT_EQ(Le32(p + 2), 74u);
  EXPECT_EQ(Le32(p + 10), 62u);
  EXPECT_EQ(Le32(p + 14), 40u);
  EXPECT_EQ(Le32(p + 18), 5u);
  EXPECT_EQ(Le32(p + 22), 3u);
  EXPECT_EQ(p[28], 1);
  EXPECT_EQ(Le32(p + 34), 12u);
  // Bottom row first: row 2 (all ones), row 1, row 0 (1,0,1,0,1).
  EXPECT_EQ(p[62], 0xF8);
  EXPECT_EQ(p[66], 0x00);
  EXPECT_EQ(p[70], 0xA8);
  EXPECT_EQ(bmp.Position(), 0);
  // Black and white: stays a device-independent monochrome bitmap.
  EXPECT_TRUE(image.Frames(0)->DecodedBitmap()->Monochrome());
  EXPECT_EQ(image.Frames(0)->DecodedBitmap()->HandleType(), bmDIB);
}

TEST(DecodeToBitmapStream, ThreeColourBitsGiveAFourBitImageWithGrayFill) {
  std::vector<Rgb> eight(8);
  for (int i = 0; i < 8; ++i) eight[i] = Rgb{uint8_t(i * 30), 0, 0};
  std::vector<uint8_t> pixels = {7, 1, 2};
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(3, 1, eight).SimpleImage(0, 0, 3, 1, pixels, 3).Trailer().bytes());
  MemoryStream bmp;
  image.Frames(0)->DecodeToBitmapStream(bmp);
  const uint8_t* p = bmp.Memory();
  EXPECT_EQ(p[28], 4);
  EXPECT_EQ(Le32(p + 10), 54u + 64u);
  // Entry 7 is (210, 0, 0); entries 8..15 are gray 128 with 128 in the fourth byte.
  EXPECT_EQ(std::memcmp(p + 54 + 7 * 4, "\x00\x00\xD2\x00", 4), 0);
  EXPECT_EQ(std::memcmp(p + 54 + 8 * 4, "\x80\x80\x80\x80", 4), 0);
  EXPECT_EQ(p[118], 0x71);
  EXPECT_EQ(p[119], 0x20);  // odd width: low nibble of the last byte is 0
  // Not black and white: the bitmap goes to device form and keeps its palette.
  Bitmap* bitmap = image.Frames(0)->DecodedBitmap();
  EXPECT_EQ(bitmap->PixelFormat(), pdDevice);
  EXPECT_EQ(bitmap->GetPalette().size(), 16u);
  EXPECT_EQ(bitmap->Pixel(0, 0), RGB(210, 0, 0));
}

TEST(DecodeToBitmapStream, EightBitsCopyAllEntriesAndCountZeroIsBlack) {
  std::vector<Rgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = Rgb{uint8_t(i), uint8_t(255 - i), 7};
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(2, 1, table).SimpleImage(0, 0, 2, 1, {200, 3}, 8).Trailer().bytes(), false);
  MemoryStream bmp;
  GIFFrame* frame = image.Frames(0);
  frame->DecodeToBitmapStream(bmp);
  EXPECT_EQ(bmp.Memory()[28], 8);
  EXPECT_EQ(std::memcmp(bmp.Memory() + 54 + 255 * 4, "\x07\x00\xFF\x00", 4), 0);
  EXPECT_EQ(bmp.Memory()[1078], 200);

  frame->Item()->ColorTable = GIFColors{};  // count 0: every entry black
  frame->DecodeToBitmapStream(bmp);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Le32(bmp.Memory() + 54 + i * 4), 0u) << i;
}

TEST(DecodedBitmap, IsCachedAndRetriedAfterFailure) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif(), false);
  GIFFrame* frame = image.Frames(1);
  Bitmap* first = frame->DecodedBitmap();
  EXPECT_EQ(frame->DecodedBitmap(), first);
  EXPECT_EQ(first->Pixel(0, 0), RGB(20, 20, 20));
  EXPECT_EQ(first->Pixel(0, 1), RGB(30, 30, 30));

  // A colour depth the decoder cannot show fails and leaves an empty bitmap.
  GIFFrame* broken = image.Frames(2);
  broken->Item()->BitsPerPixel = 0;
  EXPECT_THROW(broken->DecodedBitmap(), EInvalidGraphicOperation);
  ASSERT_NE(broken->Bitmap(), nullptr);
  EXPECT_TRUE(broken->Bitmap()->Empty());
  broken->Item()->BitsPerPixel = 2;
  EXPECT_EQ(broken->DecodedBitmap()->Width(), 4);
}

TEST(DecodedBitmap, ReportsProgressAndAbortPropagates) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif(), false);
  std::vector<std::pair<ProgressStage, std::string>> reports;
  image.OnProgress = [&](Object* sender, ProgressStage stage, uint8_t, bool, const Rect&, const std::string& message) {
    EXPECT_EQ(sender, &image);
    reports.push_back({stage, message});
    if (stage == psRunning) throw EAbort();
  };
  EXPECT_THROW(image.Frames(1)->DecodedBitmap(), EAbort);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().first, psStarting);
  EXPECT_EQ(reports.back().first, psEnding);
  EXPECT_EQ(reports.back().second, "Operation aborted");
  EXPECT_TRUE(image.Frames(1)->Bitmap()->Empty());
}

TEST(DecodeAllFrames, AbortDropsTheRestAndMarksDamaged) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  image.SetFrameIndex(2);  // a frame about to be dropped is current
  int decodes = 0;
  image.OnProgress = [&](Object*, ProgressStage stage, uint8_t, bool, const Rect&, const std::string&) {
    if (stage == psStarting && ++decodes == 1) throw EAbort();  // frame 1 (frame 0 is decoded)
  };
  image.DecodeAllFrames();
  EXPECT_EQ(image.Count(), 1);
  EXPECT_TRUE(image.Damaged());
  EXPECT_EQ(image.FrameIndex(), 0);
}

TEST(DecodeAllFrames, OtherErrorsPropagateAndKeepFrames) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  image.Frames(1)->Item()->BitsPerPixel = 9;
  EXPECT_THROW(image.DecodeAllFrames(), EInvalidGraphicOperation);
  EXPECT_EQ(image.Count(), 3);
  EXPECT_FALSE(image.Damaged());
}

// A 4 x 2 canvas filled with one colour.
struct Surface {
  Bitmap bitmap;
  explicit Surface(Color fill) {
    bitmap.GetCanvas().SetBrushColor(fill);
    bitmap.SetSize(4, 2);
  }
  Color At(int x, int y) { return bitmap.GetCanvas().GetPixel(x, y); }
};

TEST(DrawFrame, TransparencyOnlyWithAColourAndTheFlag) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  image.DecodeAllFrames();
  GIFFrame* transparent = image.Frames(2);  // index 0 (black) is transparent
  const Color kPaper = RGB(9, 9, 9);

  Surface a(kPaper);
  transparent->DrawFrame(a.bitmap.GetCanvas(), MakeRect(0, 0, 4, 2), true);
  EXPECT_EQ(a.At(0, 0), kPaper);
  EXPECT_EQ(a.At(2, 0), RGB(0, 0, 255));

  Surface b(kPaper);
  transparent->DrawFrame(b.bitmap.GetCanvas(), MakeRect(0, 0, 4, 2), false);
  EXPECT_EQ(b.At(0, 0), RGB(0, 0, 0));

  Surface c(kPaper);  // no transparent colour: everything drawn
  image.Frames(0)->DrawFrame(c.bitmap.GetCanvas(), MakeRect(0, 0, 4, 2), true);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));

  // The document draws its current frame, nothing without one.
  image.SetFrameIndex(2);
  Surface d(kPaper);
  d.bitmap.GetCanvas().StretchDraw(MakeRect(0, 0, 4, 2), &image);
  EXPECT_EQ(d.At(0, 0), kPaper);
  EXPECT_EQ(d.At(2, 0), RGB(0, 0, 255));
  // No current frame is not frame 0 (whose pixel (0, 0) is black).
  image.SetFrameIndex(-1);
  ASSERT_EQ(image.FrameIndex(), -1);
  Surface none(kPaper);
  none.bitmap.GetCanvas().StretchDraw(MakeRect(0, 0, 4, 2), &image);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(none.At(x, y), kPaper) << x << ", " << y;
  GIFImage empty;
  Surface e(kPaper);
  e.bitmap.GetCanvas().StretchDraw(MakeRect(0, 0, 4, 2), &empty);
  EXPECT_EQ(e.At(0, 0), kPaper);
}

TEST(DrawFrame, BlackAndWhiteFramesLeaveOutTheirOwnTransparentColour) {
  // Transparent black: the black pixels are left out, the white ones drawn.
  GIFImage image;
  LoadGif(image, GifBuilder()
                     .Header()
                     .Screen(4, 2, {{0, 0, 0}, {255, 255, 255}})
                     .GraphicControl(0, 0, 0)
                     .SimpleImage(0, 0, 4, 2, {0, 1, 0, 1, 1, 0, 1, 0})
                     .Trailer()
                     .bytes());
  GIFFrame* frame = image.Frames(0);
  ASSERT_TRUE(frame->DecodedBitmap()->Monochrome());
  const Color kPaper = RGB(9, 9, 9);
  Surface s(kPaper);
  frame->DrawFrame(s.bitmap.GetCanvas(), MakeRect(0, 0, 4, 2), true);
  EXPECT_EQ(s.At(0, 0), kPaper);
  EXPECT_EQ(s.At(1, 0), RGB(255, 255, 255));
}

TEST(AssignTo, BitmapGetsPicturePaletteAndTransparency) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  image.SetFrameIndex(2);
  Bitmap bitmap;
  bitmap.Assign(&image);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_TRUE(bitmap.GetTransparent());
  EXPECT_EQ(bitmap.TransparentColor(), RGB(0, 0, 0));
  EXPECT_EQ(bitmap.Pixel(2, 0), RGB(0, 0, 255));

  GIFImage empty;
  Bitmap cleared;
  cleared.Assign(&bitmap);
  cleared.Assign(&empty);
  EXPECT_TRUE(cleared.Empty());

  Extension notAGraphic;
  EXPECT_THROW(image.Frames(0)->AssignTo(&notAGraphic), EConvertError);
}

}  // namespace
}  // namespace lorvane
