// A GIF document on the clipboard: the "GIF Image" block before a bitmap of
// frame 0, and taking the block back.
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

// Writes the document with GIFWriter::WriteGIF, passing true, and copies out every byte of the
// stream; the tests below expect the clipboard block to equal this, a four-byte length and then
// the GIF data.
std::vector<uint8_t> WithLength(GIFImage& document) {
  MemoryStream stream;
  GIFWriter::WriteGIF(document, stream, true);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Length());
}

// Reads the first four bytes as a little-endian 32-bit value; byte 3 is widened to uint32_t before
// its shift by 24 so a set top bit stays out of int's sign bit. Bytes 10 02 00 00 give 0x0210,
// which is 528.
int32_t LengthField(const std::vector<uint8_t>& block) {
  return static_cast<int32_t>(block[0] | (block[1] << 8) | (block[2] << 16) | (uint32_t(block[3]) << 24));
}

// An ASSERT here on a size mismatch returns only from this helper, so the calling test goes on;
// otherwise every pixel is compared, and each failure names its x and y.
void ExpectSamePixels(Bitmap& a, Bitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) EXPECT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

class GIFClipboardTest : public ::testing::Test {
 protected:
  // Each test starts with the core formats registered, so the picture registry can load GIF data
  // from the clipboard, and with its own empty MemoryClipboard.
  void SetUp() override { RegisterCoreFormats(); }
  MemoryClipboard clipboard;
};

TEST_F(GIFClipboardTest, CopyPlacesTheGifBlockBeforeTheBitmapAndPasteTakesItBack) {
  GIFImage document;
  test::LoadGif(document, test::ThreeFrameGif());
  // Data left from before the copy; the format list checked below holds only the two new formats,
  // so copying drops it.
  clipboard.SetData("stale", {1});
  CopyToClipboard(clipboard, document);

  EXPECT_EQ(clipboard.Formats(), (std::vector<std::string>{kGIFClipboardFormat, kBitmapClipboardFormat}));
  const std::vector<uint8_t> block = *clipboard.GetData(kGIFClipboardFormat);
  // The length field counts what follows it, which is the block size minus its own four bytes.
  EXPECT_EQ(LengthField(block), static_cast<int32_t>(block.size()) - 4);
  EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 7), "GIF");
  EXPECT_EQ(block, WithLength(document));
  Bitmap placed;
  ASSERT_TRUE(clipboard.GetBitmap(placed));
  ExpectSamePixels(placed, *document.Frames(0)->DecodedBitmap());

  // The registry picks the GIF document class because the clipboard carries the block, and the
  // paste keeps all three frames and frame 1's delay of 200, and it writes back to the same bytes.
  std::unique_ptr<Graphic> pasted = PictureRegistry::Instance().LoadFromClipboard(clipboard);
  auto* copy = dynamic_cast<GIFImage*>(pasted.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Count(), 3);
  EXPECT_EQ(copy->FrameIndex(), 0);
  EXPECT_EQ(copy->Frames(1)->Delay(), 200);
  EXPECT_EQ(WithLength(*copy), block);
}

// Another program may place a GIF block and a different picture beside it:
// the paste takes the block alone, and shows what it will save.
TEST_F(GIFClipboardTest, ABlockBesideADifferentBitmapPastesAsTheBlockAlone) {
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
  // The paste matches the source's block and pixels, not the 4 x 2 fuchsia bitmap placed beside
  // it.
  EXPECT_EQ(WithLength(pasted), WithLength(document));
  ExpectSamePixels(*pasted.Frames(0)->DecodedBitmap(), *document.Frames(0)->DecodedBitmap());

  // So does the frame a paste adds to a document, and the file it saves.
  GIFImage editing;
  editing.AppendFrame(&pasted);
  // The pasted document becomes a frame of a new one, which is encoded, saved and loaded again;
  // its pixels must come through both steps unchanged.
  editing.EncodeAllFrames(true);
  GIFImage saved;
  MemoryStream file;
  editing.SaveToStream(file);
  file.SetPosition(0);
  saved.LoadFromStream(file);
  ExpectSamePixels(*editing.Frames(0)->DecodedBitmap(), *saved.Frames(0)->DecodedBitmap());
  ExpectSamePixels(*saved.Frames(0)->DecodedBitmap(), *document.Frames(0)->DecodedBitmap());
}

// The bitmap goes out keyed with the frame's transparent colour, for
// clipboards that carry transparency.
TEST_F(GIFClipboardTest, ATransparentFramesBitmapGoesOutKeyed) {
  // Records the transparency flag and key colour of the bitmap that CopyToClipboard hands over,
  // then places it as the plain clipboard does.
  struct Recording : MemoryClipboard {
    bool transparent = false;
    Color key = clNone;
    void SetBitmap(Bitmap& source) override {
      transparent = source.Transparent();
      key = source.TransparentColor();
      MemoryClipboard::SetBitmap(source);
    }
  } recording;
  GIFImage document;
  test::LoadGif(document, test::ThreeFrameGif());
  GIFImage third;
  third.Assign(document.Frames(2));  // transparent in its index 0, black
  CopyToClipboard(recording, third);
  EXPECT_TRUE(recording.transparent);
  EXPECT_EQ(recording.key, third.Frames(0)->TransparentColor());
  EXPECT_NE(recording.key, clNone);

  GIFImage first;
  first.Assign(document.Frames(0));
  // The same recorder is used again, so its flag now reflects the opaque frame 0.
  CopyToClipboard(recording, first);
  EXPECT_FALSE(recording.transparent);
}

TEST_F(GIFClipboardTest, BlocksLargerThanTheirDataLoadAndShorterOnesFail) {
  GIFImage document;
  test::LoadGif(document, test::ThreeFrameGif());
  std::vector<uint8_t> block = WithLength(document);
  std::vector<uint8_t> larger = block;
  // The length field is left as it was, so the 100 bytes of 0xEE follow the GIF data it describes;
  // the load still finds all three frames.
  larger.resize(block.size() + 100, 0xEE);
  clipboard.SetData(kGIFClipboardFormat, larger);
  GIFImage pasted;
  pasted.LoadFromClipboardFormat(clipboard, kGIFClipboardFormat);
  EXPECT_EQ(pasted.Count(), 3);
  EXPECT_EQ(pasted.Frames(0)->Bitmap(), nullptr) << "frame 0 is decoded when it is shown";

  // Ten bytes short of what its length field announces, so reading stops with EReadError; FAIL
  // marks a load that returns instead.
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
  // One frame made from a bitmap, with no encoded raster, is enough to leave the GIF block out, so
  // only the bitmap format is placed.
  CopyToClipboard(clipboard, document);
  EXPECT_EQ(clipboard.Formats(), (std::vector<std::string>{kBitmapClipboardFormat}));
}

TEST_F(GIFClipboardTest, WithoutTheBlockTheDocumentTakesTheClipboardBitmap) {
  Bitmap bitmap;
  bitmap.NewDib(5, 3, 24);
  clipboard.SetBitmap(bitmap);
  GIFImage document;
  // With only a bitmap on the clipboard, the document takes it as its single frame, keeping its
  // width of 5.
  document.LoadFromClipboardFormat(clipboard, kBitmapClipboardFormat);
  ASSERT_EQ(document.Count(), 1);
  EXPECT_EQ(document.Frames(0)->Bitmap()->Width(), 5);

  MemoryClipboard empty;
  // Asking an empty clipboard for the GIF block throws EInvalidGraphic and leaves the document's
  // one frame in place.
  EXPECT_THROW(document.LoadFromClipboardFormat(empty, kGIFClipboardFormat), EInvalidGraphic);
  EXPECT_EQ(document.Count(), 1);
}

}  // namespace
}  // namespace lorvane
