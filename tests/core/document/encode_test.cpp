// Frames made from pictures: encoding with the colour-table decision,
// transparency from the source, the encoding pass and grayscale.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "colour/pixel_format.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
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

// A w x h 8-bit picture whose pixels all differ from their neighbours, so
// that a saved copy can be compared pixel for pixel.
std::unique_ptr<Bitmap> PalettePicture(int w, int h) {
  std::vector<RGBQuad> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[static_cast<size_t>(i)] = RGBQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->NewDib(w, h, 8, palette);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap->ScanLine(y)[x] = static_cast<uint8_t>(x * 16 + y * 3);
  return bitmap;
}

std::string RasterOf(const GIFItem& item) {
  if (!item.ImageData) return {};
  return std::string(reinterpret_cast<const char*>(item.ImageData->Memory()), item.ImageData->Length());
}

// Everything an encoding may change, for comparing a frame before and after
// one that failed.
struct FrameState {
  const GIFItem* item;
  std::string raster;
  GIFColors colors;
  Extent size;
  uint8_t bits;
  bool local, interlaced;
  Point origin;
  uint32_t delay;
  const Bitmap* bitmap;
  GIFColors global;
  uint8_t globalBits;
  uint16_t logicalWidth, logicalHeight;
};

FrameState StateOf(GIFFrame& frame) {
  GIFImage& owner = *frame.Owner();
  const GIFItem& item = *frame.Item();
  FrameState state;
  state.item = &item;
  state.raster = RasterOf(item);
  state.colors = item.ColorTable;
  state.size = item.Size;
  state.bits = item.BitsPerPixel;
  state.local = frame.HasLocalColorTable();
  state.interlaced = frame.InterlaceFlag();
  state.origin = frame.Origin();
  state.delay = frame.Delay();
  state.bitmap = frame.Bitmap();
  state.global = owner.Data()->ColorTable;
  state.globalBits = owner.Data()->BitsPerPixel;
  state.logicalWidth = owner.LogicalWidth();
  state.logicalHeight = owner.LogicalHeight();
  return state;
}

void ExpectSameState(const FrameState& after, const FrameState& before) {
  EXPECT_EQ(after.item, before.item);
  EXPECT_EQ(after.raster, before.raster);
  EXPECT_EQ(after.colors, before.colors);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.bits, before.bits);
  EXPECT_EQ(after.local, before.local);
  EXPECT_EQ(after.interlaced, before.interlaced);
  EXPECT_EQ(after.origin, before.origin);
  EXPECT_EQ(after.delay, before.delay);
  EXPECT_EQ(after.bitmap, before.bitmap);
  EXPECT_EQ(after.global, before.global);
  EXPECT_EQ(after.globalBits, before.globalBits);
  EXPECT_EQ(after.logicalWidth, before.logicalWidth);
  EXPECT_EQ(after.logicalHeight, before.logicalHeight);
}

// Ways an encoding can fail part-way: the editor's cancel and anything else
// a progress handler (or the memory) throws.
struct Failure {
  const char* name;
  std::function<void()> raise;
  const char* message;
};
const Failure kFailures[] = {
    {"cancel", [] { throw EAbort(); }, "Operation aborted"},
    {"error", [] { throw std::runtime_error("disk full"); }, "disk full"},
    {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
};

// A progress handler that fails once the first rows are encoded.
ProgressEvent FailWhileRunning(const Failure& failure) {
  return [&failure](Object*, ProgressStage stage, uint8_t, bool, const Rect&, const std::string&) {
    if (stage == psRunning) failure.raise();
  };
}

void ExpectFails(const Failure& failure, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), failure.message);
  }
}

// Which pixels of frame index are transparent, 'T' for one, top row first:
// as shown (the picture's pixels of the transparent colour), as the saved
// file marks them (giflib's reading: its pixels of the marked index), and as
// the file opened again shows them; " / " between the three.
std::string TransparentPixels(GIFImage& image, int index) {
  auto shown = [](GIFFrame& frame) {
    std::string mask;
    Bitmap* picture = frame.DecodedBitmap();
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x)
        mask += picture->Pixel(x, y) == ColorToRGB(frame.TransparentColor()) ? 'T' : '.';
    return mask;
  };
  const std::string before = shown(*image.Frames(index));
  MemoryStream stream;
  image.SaveToStream(stream);
  const Bytes saved(stream.Memory(), stream.Memory() + stream.Length());
  std::string marked = before;
#ifdef LORVANE_HAVE_GIFLIB
  const test::GiflibFrame frame = test::GiflibDecode(saved).at(static_cast<size_t>(index));
  marked.clear();
  for (uint8_t pixel : frame.indices) marked += pixel == frame.transparentIndex ? 'T' : '.';
#endif
  GIFImage reopened;
  test::LoadGif(reopened, saved);
  return before + " / " + marked + " / " + shown(*reopened.Frames(index));
}

// A 24-bit picture of one row, transparent where it has the colour given.
std::unique_ptr<Bitmap> TransparentRow(const std::vector<Color>& pixels, Color transparent) {
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->NewDib(static_cast<int>(pixels.size()), 1, 24);
  for (size_t x = 0; x < pixels.size(); ++x) {
    bitmap->ScanLine(0)[x * 3] = GetBValue(pixels[x]);
    bitmap->ScanLine(0)[x * 3 + 1] = GetGValue(pixels[x]);
    bitmap->ScanLine(0)[x * 3 + 2] = GetRValue(pixels[x]);
  }
  bitmap->SetTransparentColor(transparent);
  bitmap->SetTransparent(true);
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

  const GIFItem* firstItem = frame->Item();
  const std::string firstRaster = RasterOf(*firstItem);
  auto second = TrueColorPicture(30, 20);
  image.AppendFrame(second.get());
  image.EncodeAllFrames(true);
  EXPECT_TRUE(image.Frames(1)->HasLocalColorTable());
  // The first frame was not encoded again: same raster, still on the global
  // table it gave the document.
  EXPECT_EQ(frame->Item(), firstItem);
  EXPECT_EQ(RasterOf(*frame->Item()), firstRaster);
  EXPECT_FALSE(frame->HasLocalColorTable());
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

// A palette picture that holds its transparent colour twice shows the
// pixels of both entries transparent; the file marks them all.
TEST(Encoding, APaletteThatRepeatsTheTransparentColour) {
  std::vector<RGBQuad> palette(256);
  for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = RGBQuad{uint8_t(i), 0, 0, 0};
  palette[2] = palette[0];
  Bitmap picture;
  picture.NewDib(4, 1, 8, palette);
  for (int x = 0; x < 4; ++x) picture.ScanLine(0)[x] = static_cast<uint8_t>(x);
  picture.SetTransparentColor(RGB(0, 0, 0));
  picture.SetTransparent(true);
  GIFImage image;
  image.AppendFrame(&picture);
  EXPECT_EQ(TransparentPixels(image, 0), "T.T. / T.T. / T.T.");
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

// A save that fails while encoding a new picture writes nothing and leaves
// the frame and the document as they were; the next save writes the whole
// picture.
TEST(Encoding, FailedSaveLeavesThePictureFrameAsItWas) {
  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    GIFImage image;
    auto picture = PalettePicture(6, 4);
    image.AppendFrame(picture.get());
    GIFFrame* frame = image.Frames(0);
    frame->SetOrigin(Point{2, 1});
    frame->SetDelay(300);
    const FrameState before = StateOf(*frame);
    // Encoding would give the document its global table; the screen holds
    // the moved frame already.
    ASSERT_EQ(before.global.Count, 0);
    ASSERT_EQ(before.logicalWidth, 8);

    image.OnProgress = FailWhileRunning(failure);
    MemoryStream out;
    ExpectFails(failure, [&] { image.SaveToStream(out); });
    EXPECT_EQ(out.Length(), 0u);
    ExpectSameState(StateOf(*frame), before);

    image.OnProgress = nullptr;
    image.SaveToStream(out);
    const Bytes saved(out.Memory(), out.Memory() + out.Length());
    GIFImage reread;
    test::LoadGif(reread, saved);
    ASSERT_EQ(reread.Count(), 1);
    EXPECT_EQ(reread.Frames(0)->Origin(), (Point{2, 1}));
    EXPECT_EQ(reread.Frames(0)->Delay(), 300);
    Bitmap* shown = reread.Frames(0)->DecodedBitmap();
    ASSERT_EQ(shown->Width(), 6);
    ASSERT_EQ(shown->Height(), 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(shown->Pixel(x, y), picture->Pixel(x, y)) << x << ", " << y;
#ifdef LORVANE_HAVE_GIFLIB
    const std::vector<test::GiflibFrame> frames = test::GiflibDecode(saved);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].width * frames[0].height, 24);
    for (int i = 0; i < 24; ++i) {
      const test::Rgb c = frames[0].colors[frames[0].indices[static_cast<size_t>(i)]];
      ASSERT_EQ(RGB(c.r, c.g, c.b), picture->Pixel(i % 6, i / 6)) << i;
    }
#endif
  }
}

// Encoding a frame again that fails keeps the raster it would have
// replaced, also one shared with another document, and how it is stored.
TEST(Encoding, FailedEncodingKeepsTheRasterItWouldReplace) {
  const Bytes gif = GifBuilder()
                        .Header()
                        .Screen(4, 2, {{0, 0, 0}, {255, 255, 255}})
                        .SimpleImage(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 2,
                                     {{9, 9, 9}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, true)
                        .Trailer()
                        .bytes();
  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    GIFImage image;
    test::LoadGif(image, gif);
    GIFImage copy;
    copy.Assign(&image);
    GIFFrame* frame = copy.Frames(0);
    ASSERT_EQ(frame->Item(), image.Frames(0)->Item());
    ASSERT_NE(frame->Bitmap(), nullptr);
    const FrameState before = StateOf(*frame);
    ASSERT_TRUE(before.interlaced);
    ASSERT_TRUE(before.local);

    copy.OnProgress = FailWhileRunning(failure);
    ExpectFails(failure, [&] { frame->EncodeBitmap(); });
    ExpectSameState(StateOf(*frame), before);
    EXPECT_EQ(image.Frames(0)->Item(), frame->Item());
  }
}

TEST(Encoding, FrameOfAnotherDocumentSharesItsRaster) {
  GIFImage source;
  test::LoadGif(source, test::ThreeFrameGif());
  GIFImage image;
  image.AppendFrame(&source);  // its current frame, frame 0
  GIFFrame* frame = image.Frames(0);
  EXPECT_EQ(frame->Item(), source.Frames(0)->Item());
  EXPECT_TRUE(frame->HasLocalColorTable());
  const std::string before = RasterOf(*frame->Item());
  image.EncodeAllFrames(true);
  EXPECT_EQ(frame->Item(), source.Frames(0)->Item());  // not encoded again
  // Encoding it anyway gives the frame a raster of its own; the source's
  // stays as it was.
  frame->EncodeBitmap();
  EXPECT_NE(frame->Item(), source.Frames(0)->Item());
  EXPECT_EQ(RasterOf(*source.Frames(0)->Item()), before);
  EXPECT_NE(RasterOf(*frame->Item()), before);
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

// Turned gray, a picture's transparent pixels share their gray with every
// pixel of the same brightness (red and this green are both 76). They keep
// an entry of their own: a gray the picture leaves unused, or, in a picture
// that uses every gray, their own, whose other pixels move to the next.
TEST(Grayscale, PictureFramesKeepTheirTransparentPixels) {
  const Color red = RGB(255, 0, 0), green = RGB(0, 130, 0);
  std::vector<Color> everyGray;
  for (int i = 0; i < 256; ++i) everyGray.push_back(RGB(i, i, i));
  everyGray.insert(everyGray.end(), {red, red});
  const struct {
    const char* name;
    std::vector<Color> pixels;
    std::string transparent;
  } rows[] = {
      {"a gray left", {green, green, red, red, clWhite, clWhite, clBlack, clBlack}, "..TT...."},
      {"every gray used", everyGray, std::string(256, '.') + "TT"},
  };
  for (const auto& row : rows) {
    GIFImage image;
    auto picture = TransparentRow(row.pixels, red);
    image.AppendFrame(picture.get());
    image.ConvertToGrayscale(true);
    EXPECT_EQ(TransparentPixels(image, 0), row.transparent + " / " + row.transparent + " / " + row.transparent)
        << row.name;
    const Color shown = image.Frames(0)->DecodedBitmap()->Pixel(0, 0);
    EXPECT_EQ(GetRValue(shown), GetBValue(shown)) << row.name;
  }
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
