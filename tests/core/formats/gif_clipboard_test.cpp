// A GIF document on the clipboard: the "GIF Image" block before a bitmap of
// frame 0, and taking both back.
#include <gtest/gtest.h>

#include "codec/core_formats.h"
#include "codec/gif_clipboard.h"
#include "codec/gif_writer.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/picture_registry.h"
#include "platform/stream.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

std::vector<uint8_t> WithLength(GIFImage& document) {
  MemoryStream stream;
  GIFWriter::WriteGIF(document, stream, true);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Length());
}

int32_t LengthField(const std::vector<uint8_t>& block) {
  return static_cast<int32_t>(block[0] | (block[1] << 8) | (block[2] << 16) | (uint32_t(block[3]) << 24));
}

void ExpectSamePixels(Bitmap& a, Bitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) EXPECT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

class GIFClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCoreFormats(); }
  MemoryClipboard clipboard;
};

TEST_F(GIFClipboardTest, CopyPlacesTheGifBlockBeforeTheBitmapAndPasteTakesItBack) {
  GIFImage document;
  test::LoadGif(document, test::ThreeFrameGif());
  clipboard.SetData("stale", {1});
  CopyToClipboard(clipboard, document);

  EXPECT_EQ(clipboard.Formats(), (std::vector<std::string>{kGIFClipboardFormat, kBitmapClipboardFormat}));
  const std::vector<uint8_t> block = *clipboard.GetData(kGIFClipboardFormat);
  EXPECT_EQ(LengthField(block), static_cast<int32_t>(block.size()) - 4);
  EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 7), "GIF");
  EXPECT_EQ(block, WithLength(document));
  Bitmap placed;
  ASSERT_TRUE(clipboard.GetBitmap(placed));
  ExpectSamePixels(placed, *document.Frames(0)->DecodedBitmap());

  std::unique_ptr<Graphic> pasted = PictureRegistry::Instance().LoadFromClipboard(clipboard);
  auto* copy = dynamic_cast<GIFImage*>(pasted.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->FrameIndex(), 0);
  EXPECT_EQ(copy->Frames(1)->Delay(), 200);
  EXPECT_EQ(WithLength(*copy), block);
}

TEST_F(GIFClipboardTest, FrameZeroShowsTheClipboardBitmapAndKeepsItsRaster) {
  GIFImage document;
  test::LoadGif(document, test::SingleFrameGif("89a"));
  clipboard.SetData(kGIFClipboardFormat, WithLength(document));
  Bitmap other;
  other.NewDib(4, 2, 24);
  other.GetCanvas().SetBrushColor(clFuchsia);
  other.GetCanvas().FillRect(Bounds(0, 0, 4, 2));
  clipboard.SetBitmap(other);

  GIFImage pasted;
  pasted.LoadFromClipboardFormat(clipboard, kBitmapClipboardFormat);  // the block is asked for by name
  ASSERT_EQ(pasted.Count(), 1);
  ASSERT_NE(pasted.Frames(0)->Bitmap(), nullptr);
  EXPECT_EQ(pasted.Frames(0)->Bitmap()->Pixel(3, 1), clFuchsia);
  EXPECT_TRUE(pasted.Frames(0)->Item()->HasImageData());
  EXPECT_EQ(WithLength(pasted), WithLength(document));
}

TEST_F(GIFClipboardTest, BlocksLargerThanTheirDataLoadAndShorterOnesFail) {
  GIFImage document;
  test::LoadGif(document, test::ThreeFrameGif());
  std::vector<uint8_t> block = WithLength(document);
  std::vector<uint8_t> larger = block;
  larger.resize(block.size() + 100, 0xEE);
  clipboard.SetData(kGIFClipboardFormat, larger);
  GIFImage pasted;
  pasted.LoadFromClipboardFormat(clipboard, kGIFClipboardFormat);
  EXPECT_EQ(pasted.Count(), 3);
  EXPECT_EQ(pasted.Frames(0)->Bitmap(), nullptr) << "frame 0 is not decoded without a clipboard bitmap";

  std::vector<uint8_t> shorter(block.begin(), block.end() - 10);
  clipboard.SetData(kGIFClipboardFormat, shorter);
  try {
    pasted.LoadFromClipboardFormat(clipboard, kGIFClipboardFormat);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  clipboard.SetData(kGIFClipboardFormat, {1, 0});
  EXPECT_THROW(pasted.LoadFromClipboardFormat(clipboard, kGIFClipboardFormat), EReadError);
}

TEST_F(GIFClipboardTest, UnencodedFramesPlaceOnlyTheBitmapAndEmptyDocumentsNothing) {
  GIFImage empty;
  CopyToClipboard(clipboard, empty);
  EXPECT_TRUE(clipboard.Formats().empty());

  GIFImage document;
  test::LoadGif(document, test::SingleFrameGif("87a"));
  Bitmap bitmap;
  bitmap.NewDib(2, 2, 24);
  document.AppendFrame(&bitmap);  // a frame without a raster yet
  CopyToClipboard(clipboard, document);
  EXPECT_EQ(clipboard.Formats(), (std::vector<std::string>{kBitmapClipboardFormat}));
}

TEST_F(GIFClipboardTest, WithoutTheBlockTheDocumentTakesTheClipboardBitmap) {
  Bitmap bitmap;
  bitmap.NewDib(5, 3, 24);
  clipboard.SetBitmap(bitmap);
  GIFImage document;
  document.LoadFromClipboardFormat(clipboard, kBitmapClipboardFormat);
  ASSERT_EQ(document.Count(), 1);
  EXPECT_EQ(document.Frames(0)->Bitmap()->Width(), 5);

  MemoryClipboard empty;
  EXPECT_THROW(document.LoadFromClipboardFormat(empty, kGIFClipboardFormat), EInvalidGraphic);
  EXPECT_EQ(document.Count(), 1);
}

}  // namespace
}  // namespace lorvane
