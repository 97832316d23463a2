// Frames made from pictures: encoding with the colour-table decision,
// transparency from the source, the encoding pass and grayscale.
#include <gtest/gtest.h>

#include "colour/pixel_format.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

// A w x h 24-bit picture with many colours.
std::unique_ptr<Bitmap> TrueColorPicture(int w, int h, int seed = 0) {
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->NewDib(w, h, 24);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[x * 3] = static_cast<uint8_t>(x * 7 + seed);
      row[x * 3 + 1] = static_cast<uint8_t>(y * 11);
      row[x * 3 + 2] = static_cast<uint8_t>((x ^ y) * 5);
    }
  }
  return bitmap;
}

// A w x h 1-bit black-and-white picture with a checker pattern.
std::unique_ptr<Bitmap> MonoPicture(int w, int h) {
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->NewDib(w, h, 1, {RGBQuad{0, 0, 0, 0}, RGBQuad{255, 255, 255, 0}});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x + y) % 2) bitmap->ScanLine(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return bitmap;
}

// A graphic a bitmap cannot take over, drawn as a red square with a
// transparent surround, like an icon.
class Sticker : public Graphic {
 public:
  const char* ClassName() const override { return "TSticker"; }
  void Draw(Canvas& canvas, const Rect& rect) override {
    Color brush = canvas.BrushColor();
    canvas.SetBrushColor(clRed);
    canvas.FillRect(MakeRect(rect.Left + 1, rect.Top + 1, rect.Left + 3, rect.Top + 3));
    canvas.SetBrushColor(brush);
  }
  bool GetEmpty() override { return false; }
  int GetWidth() override { return 4; }
  int GetHeight() override { return 4; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool GetTransparent() override { return true; }
  void LoadFromStream(Stream&) override {}
  void SaveToStream(Stream&) override {}
};

TEST(Encoding, FirstTrueColourFrameGivesTheGlobalTable) {
  GIFImage image;
  auto first = TrueColorPicture(30, 20);
  image.AppendFrame(first.get());
  image.EncodeAllFrames(true);
  GIFFrame* frame = image.Frames(0);
  EXPECT_EQ(frame->Item()->ColorTable.Count, 256);
  EXPECT_EQ(frame->Item()->BitsPerPixel, 8);
  EXPECT_FALSE(frame->HasLocalColorTable());
  EXPECT_EQ(image.Data()->ColorTable, frame->Item()->ColorTable);
  EXPECT_EQ(image.Data()->BitsPerPixel, 8);
  // The picture shown is the reduced one, decoded from the raster.
  EXPECT_EQ(frame->Bitmap()->GetPalette().size(), 256u);
  EXPECT_EQ(frame->Item()->Size, (Extent{30, 20}));

  auto second = TrueColorPicture(30, 20);
  image.AppendFrame(second.get());
  image.EncodeAllFrames(true);
  EXPECT_TRUE(image.Frames(1)->HasLocalColorTable());
  // The first frame was not encoded again.
  EXPECT_EQ(image.Frames(0), frame);
}

TEST(Encoding, PaletteBitmapsKeepTheirColoursAndRows) {
  GIFImage image;
  auto mono = MonoPicture(13, 5);
  image.AppendFrame(mono.get());
  image.EncodeAllFrames(true);
  EXPECT_EQ(image.Data()->ColorTable.Count, 2);
  EXPECT_EQ(image.Data()->BitsPerPixel, 1);
  EXPECT_EQ(image.Frames(0)->Item()->BitsPerPixel, 1);
  Bitmap* shown = image.Frames(0)->DecodedBitmap();
  EXPECT_EQ(shown->Pixel(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(shown->Pixel(0, 0), RGB(0, 0, 0));
}

TEST(Encoding, GraphicsABitmapCannotTakeAreDrawnOnMagenta) {
  GIFImage image;
  Sticker sticker;
  image.AppendFrame(&sticker);
  GIFFrame* frame = image.Frames(0);
  ASSERT_NE(frame->Bitmap(), nullptr);
  EXPECT_EQ(frame->TransparentColor(), clFuchsia);
  EXPECT_EQ(frame->Bitmap()->Pixel(0, 0), clFuchsia);
  EXPECT_EQ(frame->Bitmap()->Pixel(1, 1), clRed);
  image.EncodeAllFrames(true);
  // Magenta survives the reduction here, so the index is marked transparent.
  Extension* control = LastExtensionOfKind(frame->Extensions(), ekGraphicControl);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->FixedBlock[1] & 1, 1);
  EXPECT_EQ(EntryColor(frame->Item()->ColorTable.Entries[control->FixedBlock[4]]), clFuchsia);
}

TEST(Encoding, FramesWithoutPicturesCannotBeEncoded) {
  GIFImage image;
  Bitmap empty;
  image.AppendFrame(&empty);
  EXPECT_EQ(image.Frames(0)->Bitmap(), nullptr);
  try {
    image.EncodeAllFrames(true);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "No GIF Data to write");
  }
}

TEST(Encoding, OnlyOneFourAndEightBitImagesAreEncoded) {
  GIFImage image;
  auto picture = TrueColorPicture(4, 4);
  image.AppendFrame(picture.get());
  MemoryStream bmp;
  picture->SaveToStream(bmp);  // 24 bits
  try {
    image.Frames(0)->EncodeBitmapStream(bmp);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "GIF image encoding error");
  }
}

TEST(Encoding, AbortWhileEncodingResetsTheFrame) {
  GIFImage image;
  auto picture = TrueColorPicture(20, 20);
  image.AppendFrame(picture.get());
  image.Frames(0)->SetDelay(300);
  image.OnProgress = [](Object*, ProgressStage stage, uint8_t, bool, const Rect&, const std::string&) {
    if (stage == psRunning) throw EAbort();
  };
  EXPECT_THROW(image.EncodeAllFrames(true), EAbort);
  GIFFrame* frame = image.Frames(0);
  EXPECT_FALSE(frame->Item()->HasImageData());
  EXPECT_EQ(frame->Delay(), 0);
  EXPECT_NE(frame->Bitmap(), nullptr);
}

TEST(Encoding, FrameOfAnotherDocumentSharesItsRaster) {
  GIFImage source;
  test::LoadGif(source, test::ThreeFrameGif());
  GIFImage image;
  image.AppendFrame(&source);  // its current frame, frame 0
  GIFFrame* frame = image.Frames(0);
  EXPECT_EQ(frame->Item(), source.Frames(0)->Item());
  EXPECT_TRUE(frame->HasLocalColorTable());
  MemoryStream before;
  before.WriteBuffer(frame->Item()->ImageData->Memory(), frame->Item()->ImageData->Length());
  image.EncodeAllFrames(true);
  EXPECT_EQ(frame->Item(), source.Frames(0)->Item());  // not encoded again
}

TEST(Grayscale, TableOnlyForFramesWithATable) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  const GIFItem* item = image.Frames(1)->Item();
  std::string raster(reinterpret_cast<const char*>(item->ImageData->Memory()), item->ImageData->Length());
  int changes = 0;
  image.OnChange = [&](Object*) { ++changes; };
  image.ConvertToGrayscale(true);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(image.Frames(1)->Grayscale());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(item->ImageData->Memory()), item->ImageData->Length()), raster);
  // Red (255, 0, 0) in the global table became gray 76.
  EXPECT_EQ(image.Data()->ColorTable.Entries[1], (GIFColorEntry{76, 76, 76}));
  EXPECT_EQ(image.Frames(0)->DecodedBitmap()->Pixel(1, 0), RGB(76, 76, 76));
  // The transparent colour is the gray of its entry.
  EXPECT_EQ(image.Frames(2)->TransparentColor(), RGB(0, 0, 0));

  // A second conversion changes nothing but still notifies.
  GIFColors table = image.Data()->ColorTable;
  image.ConvertToGrayscale(true);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(image.Data()->ColorTable, table);
}

TEST(Grayscale, NewDocumentTurnsItsGlobalTableGray) {
  GIFImage image;
  auto picture = TrueColorPicture(16, 16);
  image.AppendFrame(picture.get());
  image.EncodeAllFrames(true);
  image.ConvertToGrayscale(true);
  const GIFColors& global = image.Data()->ColorTable;
  for (int i = 0; i < global.Count; ++i) {
    ASSERT_EQ(global.Entries[i].Red, global.Entries[i].Green) << i;
    ASSERT_EQ(global.Entries[i].Green, global.Entries[i].Blue) << i;
  }
  GIFImage empty;
  EXPECT_THROW(empty.ConvertToGrayscale(true), EInvalidGraphicOperation);
}

TEST(Grayscale, PictureFramesAreReducedToGray) {
  GIFImage image;
  auto picture = TrueColorPicture(8, 8);
  image.AppendFrame(picture.get());
  image.ConvertToGrayscale(true);
  GIFFrame* frame = image.Frames(0);
  EXPECT_TRUE(frame->Grayscale());
  EXPECT_TRUE(frame->Item()->HasImageData());
  Bitmap* shown = frame->DecodedBitmap();
  Color c = shown->Pixel(3, 5);
  EXPECT_EQ(GetRValue(c), GetGValue(c));
  EXPECT_EQ(GetGValue(c), GetBValue(c));
}

}  // namespace
}  // namespace lorvane
