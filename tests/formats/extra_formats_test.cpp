// Pictures loaded through Qt's image plugins, Qt SVG, libwmf and
// libemf2svg: what they look like, how GIF frames take them over, and that
// damaged files fail cleanly.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <iterator>
#include <random>

#include "codec/core_formats.h"
#include "core/formats/picture_recipes.h"
#include "formats/extra_formats.h"
#include "formats/metafile_recipes.h"
#include "model/gif_image.h"
#include "platform/argb_picture.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/picture_registry.h"
#include "platform/stream.h"
#include "support/gif_fixtures.h"
#include "support/giflib_util.h"

namespace lorvane {
namespace {

using test::ByteVector;
using test::TempFile;

// 6 x 4: the left half opaque red, the right half blue at the given alpha.
QImage HalfTransparent(int rightAlpha) {
  // Format_ARGB32 is not premultiplied, so the blue half keeps exactly the rightAlpha given, which
  // lets the magenta test probe the values on either side of 128.
  QImage image(6, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.setPixel(x, y, x < 3 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, rightAlpha));
  return image;
}

// The single yellow pixel sits in the corner, away from the pixels the tests sample. For example,
// (2,2) is expected to be 0, 128, 255, which packs to 0xFF0080FF.
QImage Opaque() {
  QImage image(5, 3, QImage::Format_RGB32);
  image.fill(qRgb(0, 128, 255));
  image.setPixel(0, 0, qRgb(255, 255, 0));
  return image;
}

// Returns an empty vector when Qt cannot write the format, and callers assert on that before
// loading.
ByteVector Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // format is a const char*, so it is compared by its text. Lossy formats are saved at quality 100
  // to keep colours close, and the others get -1, Qt's default.
  const bool lossy = format == std::string("JPG") || format == std::string("WEBP");
  if (!image.save(&buffer, format, lossy ? 100 : -1)) return {};
  return ByteVector(bytes.begin(), bytes.end());
}

// A 20 x 10 drawing with a green square filling its left half. The tests expect (5,5) to be opaque
// green and the top-right corner (19,0) to stay clear.
const char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
    "<rect x='0' y='0' width='10' height='10' fill='#00ff00'/>"
    "<text x='11' y='9' font-size='8'>A</text></svg>";

// sizeof counts the terminating null, so subtracting 1 keeps only the document text.
ByteVector SvgBytes() { return ByteVector(kSvg, kSvg + sizeof kSvg - 1); }

class ExtraFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreFormats();
    RegisterExtraFormats();
  }

  // The registry is given a real path whose extension comes from name, so each test chooses which
  // extension the loader sees.
  std::unique_ptr<Graphic> Load(const std::string& name, const ByteVector& bytes) {
    TempFile file(name, bytes);
    return PictureRegistry::Instance().LoadPicture(file.path());
  }
};

TEST_F(ExtraFormatsTest, EveryFormatIsRegisteredWithItsExtension) {
  const struct {
    const char* extension;
    const char* description;
  } rows[] = {{"png", "Portable Network Graphics"}, {"jpg", "JPEG Image File"}, {"jpeg", "JPEG Image File"},
              {"webp", "WebP Image"},               {"tif", "TIFF Image"},      {"tiff", "TIFF Image"},
              {"svg", "Scalable Vector Graphics"},  {"wmf", "Metafiles"},       {"emf", "Enhanced Metafiles"}};
  // Each format appears in the filter as "Description (*.ext)|*.ext", for example "WebP Image
  // (*.webp)|*.webp".
  const std::string filter = PictureRegistry::Instance().GraphicFilter();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.extension);
    const PictureFormat* format = PictureRegistry::Instance().FindByExtension(row.extension);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->description, row.description);
    EXPECT_NE(filter.find(std::string(row.description) + " (*." + row.extension + ")|*." + row.extension),
              std::string::npos);
  }
  // Restricting the filter to one class name yields an "All" entry joining both metafile
  // extensions, followed by one entry per extension.
  EXPECT_EQ(PictureRegistry::Instance().GraphicFilter("TMetafile"),
            "All (*.wmf;*.emf)|*.wmf;*.emf|Metafiles (*.wmf)|*.wmf|Enhanced Metafiles (*.emf)|*.emf");
}

// Lossless formats must give back 0xFF0080FF exactly. Lossy ones only need green and blue within
// 16 of 128 and 255, since even quality 100 shifts values.
TEST_F(ExtraFormatsTest, RasterFormatsDecodeTheirPixels) {
  const struct {
    const char* name;
    const char* qtFormat;
    bool lossy;
  } rows[] = {{"a.png", "PNG", false}, {"a.jpg", "JPG", true}, {"a.webp", "WEBP", true}, {"a.tiff", "TIFF", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every format is fed the same 5 x 3 opaque picture, so width, height and opacity are checked
    // on equal terms.
    const ByteVector bytes = Encode(Opaque(), row.qtFormat);
    ASSERT_FALSE(bytes.empty()) << "Qt cannot write " << row.qtFormat;
    std::unique_ptr<Graphic> picture = Load(row.name, bytes);
    auto* argb = dynamic_cast<ArgbPicture*>(picture.get());
    ASSERT_NE(argb, nullptr);
    EXPECT_EQ(picture->Width(), 5);
    EXPECT_EQ(picture->Height(), 3);
    EXPECT_FALSE(picture->Transparent());
    const uint32_t pixel = argb->Image().At(2, 2);
    if (!row.lossy) {
      EXPECT_EQ(pixel, 0xFF0080FFu);
    }
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 128, 16);
    EXPECT_NEAR(int(pixel & 0xFF), 255, 16);
  }
}

// An opaque picture converts straight into a 24-bit Bitmap, and as a GIF frame it gets no
// transparent colour. Blue is allowed to stray 12 because JPEG is lossy.
TEST_F(ExtraFormatsTest, OpaquePicturesAreOrdinaryBitmaps) {
  std::unique_ptr<Graphic> jpeg = Load("photo.JPEG", Encode(Opaque(), "JPG"));
  Bitmap bitmap;
  bitmap.Assign(jpeg.get());
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.PixelFormat(), pd24Bit);

  GIFImage document;
  document.AppendFrame(jpeg.get());
  GIFFrame* frame = document.Frames(0);
  EXPECT_EQ(frame->TransparentColor(), clNone);
  EXPECT_NEAR(int(GetBValue(frame->Bitmap()->Pixel(3, 2))), 255, 12);
}

// Alpha is thresholded rather than blended: 0 and 127 become the magenta key colour, while 128 and
// 200 stay pure blue. Assigning a transparent picture to a Bitmap must throw.
TEST_F(ExtraFormatsTest, AlphaPicturesAreDrawnOnMagentaWithoutBlending) {
  for (int alpha : {0, 127, 128, 200}) {
    SCOPED_TRACE(alpha);
    std::unique_ptr<Graphic> png = Load("sprite.png", Encode(HalfTransparent(alpha), "PNG"));
    EXPECT_TRUE(png->Transparent());
    Bitmap bitmap;
    EXPECT_THROW(bitmap.Assign(png.get()), EConvertError);

    GIFImage document;
    document.AppendFrame(png.get());
    GIFFrame* frame = document.Frames(0);
    EXPECT_EQ(frame->TransparentColor(), clFuchsia);
    EXPECT_EQ(frame->Bitmap()->Pixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(frame->Bitmap()->Pixel(4, 1), alpha >= 128 ? RGB(0, 0, 255) : clFuchsia);
  }
}

// The size comes from the SVG's own width and height, and areas that are not painted keep alpha 0.
TEST_F(ExtraFormatsTest, SvgRendersAtItsNaturalSizeOnTransparency) {
  std::unique_ptr<Graphic> svg = Load("drawing.svg", SvgBytes());
  auto* argb = dynamic_cast<ArgbPicture*>(svg.get());
  ASSERT_NE(argb, nullptr);
  EXPECT_EQ(svg->Width(), 20);
  EXPECT_EQ(svg->Height(), 10);
  EXPECT_TRUE(svg->Transparent());
  EXPECT_EQ(argb->Image().At(5, 5), 0xFF00FF00u);
  EXPECT_EQ(argb->Image().At(19, 0) >> 24, 0u);
}

// The default WMF recipe gives a 60 x 40 frame with a red rectangle in the middle. Its corners,
// just inside the edges, stay transparent.
TEST_F(ExtraFormatsTest, MetafilesRenderTheirFrame) {
  // The placeable header's frame is the picture; the rectangle inside it.
  std::unique_ptr<Graphic> wmf = Load("chart.wmf", test::BuildWmf({}));
  auto* picture = dynamic_cast<ArgbPicture*>(wmf.get());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(wmf->Width(), 60);
  EXPECT_EQ(wmf->Height(), 40);
  EXPECT_TRUE(wmf->Transparent());
  EXPECT_EQ(picture->Image().At(30, 20), 0xFFFF0000u);
  EXPECT_EQ(picture->Image().At(2, 2) >> 24, 0u);
  EXPECT_EQ(picture->Image().At(57, 37) >> 24, 0u);

  // Units per inch scale the frame: 1440 units per inch at 96 pixels per inch.
  test::WmfRecipe twips;
  // The frame is 1440 by 720 units at 1440 per inch, which is 1 by 0.5 inches. At 96 pixels per
  // inch that gives 96 by 48 pixels.
  twips.unitsPerInch = 1440;
  twips.right = 1440;
  twips.bottom = 720;
  twips.rectRight = 720;
  twips.rectBottom = 360;
  std::unique_ptr<Graphic> scaled = Load("twips.wmf", test::BuildWmf(twips));
  EXPECT_EQ(scaled->Width(), 96);
  EXPECT_EQ(scaled->Height(), 48);

  // Bounds are inclusive: 10..49 is 40 pixels.
  std::unique_ptr<Graphic> emf = Load("chart.emf", test::BuildEmf({}));
  auto* enhanced = dynamic_cast<ArgbPicture*>(emf.get());
  ASSERT_NE(enhanced, nullptr);
  EXPECT_EQ(emf->Width(), 40);
  EXPECT_EQ(emf->Height(), 20);
  EXPECT_EQ(enhanced->Image().At(20, 10), 0xFFFF0000u);
  // (39,19) is the last pixel of the 40 x 20 image and is still red, which shows the inclusive
  // right and bottom bounds are painted.
  EXPECT_EQ(enhanced->Image().At(39, 19), 0xFFFF0000u);
}

// The PNG entry's directory says 0 x 0, yet the icon reports width 6. The size is therefore read
// from the PNG itself, and the shown image is that entry: red at (0,0) and clear at (5,0).
TEST_F(ExtraFormatsTest, IconPngEntriesUseThePngLoader) {
  test::IconRecipe png;
  png.width = 0;
  png.height = 0;
  png.bits = 32;
  png.png = Encode(HalfTransparent(0), "PNG");
  std::unique_ptr<Graphic> graphic = Load("app.ico", test::BuildIconFile(1, {test::SolidIcon(2, 2, 0xFF0000), png}));
  auto* icon = dynamic_cast<Icon*>(graphic.get());
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->Images().size(), 2u);
  EXPECT_EQ(icon->Width(), 6);
  EXPECT_EQ(icon->Shown().image.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(icon->Shown().image.At(5, 0) >> 24, 0u);
}

// A byte order mark, an XML declaration and a comment in front of the svg element must not hide
// it.
TEST_F(ExtraFormatsTest, SignaturesTellEveryFormatFromTheOthers) {
  const std::string svgWithProlog = "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- drawn by hand -->\n" + std::string(kSvg);
  const struct {
    const char* what;
    ByteVector bytes;
    const char* className;
  } rows[] = {
      {"PNG", Encode(Opaque(), "PNG"), "TPngImage"},
      {"JPEG", Encode(Opaque(), "JPG"), "TJPEGImage"},
      {"WebP", Encode(Opaque(), "WEBP"), "TWebPImage"},
      {"TIFF", Encode(Opaque(), "TIFF"), "TTiffImage"},
      {"SVG", SvgBytes(), "TSvgImage"},
      {"SVG after a prolog", ByteVector(svgWithProlog.begin(), svgWithProlog.end()), "TSvgImage"},
      {"placeable WMF", test::BuildWmf({}), "TMetafile"},
      {"plain WMF", test::BuildWmf({.placeable = false}), "TMetafile"},
      {"EMF", test::BuildEmf({}), "TMetafile"},
      {"GIF", test::SingleFrameGif("89a"), "TGIFImage"},
      {"icon", test::BuildIconFile(1, {test::SolidIcon(2, 2, 0xFF0000)}), "TIcon"},
      {"animated cursor", test::Riff("ACON", {test::AniHeaderChunk(1, 1)}), "TAniImage"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(row.bytes.empty());
    // Only the first kPictureHeadSize bytes are offered, as the registry would see them. Every
    // format that matches must belong to the expected class, so no two classes claim the same
    // bytes.
    const ByteVector head(row.bytes.begin(),
                          row.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(row.bytes.size(), kPictureHeadSize)));
    const std::vector<const PictureFormat*> found = PictureRegistry::Instance().FindBySignature(head);
    ASSERT_FALSE(found.empty());
    for (const PictureFormat* format : found) EXPECT_EQ(format->className, row.className) << format->extension;
  }
  // XML with some other root element must match no format at all.
  const std::string xml = "<?xml version='1.0'?><html/>";
  EXPECT_TRUE(PictureRegistry::Instance().FindBySignature(ByteVector(xml.begin(), xml.end())).empty());
}

// Content outweighs the extension: each row's expected width is that of what the bytes really are,
// not of what the name suggests.
TEST_F(ExtraFormatsTest, PicturesNamedForAnotherFormatLoadByTheirContent) {
  // The common case: a favicon that is really a PNG.
  GIFImage document;
  // A PNG saved under an .ico name still arrives as a frame keyed on magenta with its red half
  // intact.
  TempFile favicon("favicon.ico", Encode(HalfTransparent(0), "PNG"));
  ASSERT_TRUE(test::InsertPicture(document, favicon.path()));
  ASSERT_EQ(document.Count(), 1);
  EXPECT_EQ(document.Frames(0)->TransparentColor(), clFuchsia);
  EXPECT_EQ(document.Frames(0)->Bitmap()->Pixel(1, 1), RGB(255, 0, 0));

  const struct {
    const char* name;
    ByteVector bytes;
    int width;
  } rows[] = {
      {"photo.png", Encode(Opaque(), "JPG"), 5},
      {"scan.jpg", Encode(Opaque(), "TIFF"), 5},
      {"logo.png", SvgBytes(), 20},
      {"chart.svg", test::BuildEmf({}), 40},
      {"pointer.cur", Encode(Opaque(), "WEBP"), 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Load(row.name, row.bytes)->Width(), row.width);
  }

  // Nobody takes it: the extension's loader has the last word.
  TempFile broken("broken.png", {0xFF, 0xD8, 0xFF, 0});
  try {
    PictureRegistry::Instance().LoadPicture(broken.path());
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& e) {
    // rfind at position 0 returning 0 means the message starts with the path followed by the PNG
    // error.
    EXPECT_EQ(std::string(e.what()).rfind(broken.path() + ": PNG image is not valid", 0), 0u) << e.what();
  }
}

TEST_F(ExtraFormatsTest, DocumentWithEveryKindSavesAsGifThatGiflibReads) {
#ifndef LORVANE_HAVE_GIFLIB
  GTEST_SKIP() << "giflib is not installed";
#else
  const struct {
    const char* name;
    ByteVector bytes;
    int width, height;
  } inputs[] = {
      {"sprite.png", Encode(HalfTransparent(0), "PNG"), 6, 4},
      {"photo.jpg", Encode(Opaque(), "JPG"), 5, 3},
      {"drawing.svg", SvgBytes(), 20, 10},
      {"chart.wmf", test::BuildWmf({}), 60, 40},
      {"chart.emf", test::BuildEmf({}), 40, 20},
  };
  GIFImage document;
  for (const auto& input : inputs) {
    TempFile file(input.name, input.bytes);
    ASSERT_TRUE(test::InsertPicture(document, file.path())) << input.name;
    // All frames are encoded after each insert. giflib must then read back one frame per input,
    // each with that input's width and height.
    document.EncodeAllFrames(true);
  }
  MemoryStream saved;
  document.SaveToStream(saved);
  const std::vector<test::GiflibFrame> frames =
      test::GiflibDecode(test::Bytes(saved.Memory(), saved.Memory() + saved.Length()));
  ASSERT_EQ(frames.size(), std::size(inputs));
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(inputs[i].name);
    EXPECT_EQ(frames[i].width, inputs[i].width);
    EXPECT_EQ(frames[i].height, inputs[i].height);
  }
#endif
}

// What the editor's Insert does with a damaged file: an error with a
// message, and the document as it was.
void ExpectRefused(const std::string& name, const ByteVector& bytes) {
  GIFImage document;
  Bitmap first;
  first.NewDib(1, 1, 24);
  document.AppendFrame(&first);
  TempFile file(name, bytes);
  try {
    test::InsertPicture(document, file.path());
    ADD_FAILURE() << name << " (" << bytes.size() << " bytes) was inserted";
  } catch (const Exception& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_EQ(document.Count(), 1);
}

TEST_F(ExtraFormatsTest, DamagedFilesGiveAnErrorAndChangeNothing) {
  const ByteVector png = Encode(HalfTransparent(0), "PNG");
  ByteVector badData = png;
  // std::end("IDAT") - 1 leaves out the string's terminating null. idat[6] lies two bytes past the
  // chunk type, inside the zlib data.
  const auto idat = std::search(badData.begin(), badData.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, badData.end());
  idat[6] ^= 0xFF;  // inside the compressed pixels
  const ByteVector wmf = test::BuildWmf({});
  // Drops the final 6 bytes, the size of a WMF end record of three 16-bit words.
  const ByteVector wmfNoEof(wmf.begin(), wmf.end() - 6);
  ByteVector wmfLongRecord = test::BuildWmf({});
  // 22 bytes of placeable header plus 18 bytes of standard header put offset 40 at the first
  // record's word count. Writing F0 and FF sets its low 16 bits to 0xFFF0.
  wmfLongRecord[22 + 18] = 0xF0;  // first record claims far more words than the file has
  wmfLongRecord[22 + 19] = 0xFF;
  ByteVector wmfBadVersion = test::BuildWmf({});
  // Offset 4 of the standard WMF header holds the version word.
  wmfBadVersion[22 + 4] = 0x77;
  const ByteVector emf = test::BuildEmf({});
  // Removes the last 20 bytes, the size of an EMF end-of-file record.
  const ByteVector emfNoEof(emf.begin(), emf.end() - 20);
  ByteVector emfBadRecord = test::BuildEmf({});
  emfBadRecord[88 + 4] = 7;  // a record size that is not a multiple of 4
  // right is less than left, so the bounds describe no positive width.
  ByteVector emfNoSize = test::BuildEmf({.left = 10, .top = 10, .right = 5, .bottom = 29});

  const struct {
    const char* name;
    ByteVector bytes;
  } rows[] = {
      {"empty.png", {}},
      {"short.png", ByteVector(png.begin(), png.begin() + 20)},
      {"truncated.png", ByteVector(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
      {"pixels.png", badData},
      {"text.jpg", {'h', 'e', 'l', 'l', 'o'}},
      {"empty.svg", {}},
      {"broken.svg", {'<', 's', 'v', 'g', ' ', 'x'}},
      {"nosize.svg", ByteVector{'<', 's', 'v', 'g', '/', '>'}},
      {"empty.wmf", {}},
      {"noeof.wmf", wmfNoEof},
      {"long.wmf", wmfLongRecord},
      {"version.wmf", wmfBadVersion},
      {"noeof.emf", emfNoEof},
      {"record.emf", emfBadRecord},
      {"nosize.emf", emfNoSize},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectRefused(row.name, row.bytes);
  }
}

// Every prefix and a few hundred single-byte corruptions of each metafile:
// whatever the libraries make of them, nothing crashes and a failure is an
// error with a message.
TEST_F(ExtraFormatsTest, CorruptMetafilesNeverCrash) {
  const struct {
    const char* name;
    ByteVector bytes;
  } files[] = {{"a.wmf", test::BuildWmf({})},
               {"a.wmf", test::BuildWmf({.placeable = false})},
               {"a.emf", test::BuildEmf({})},
               {"a.png", Encode(HalfTransparent(0), "PNG")}};
  // A fixed seed gives the same corruptions on every run, so a failure can be reproduced.
  std::mt19937 random(12345);
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    std::vector<ByteVector> variants;
    // Lengths run from 0 to size - 1, so every proper prefix is tried, the empty file included,
    // but not the whole file.
    for (size_t length = 0; length < file.bytes.size(); ++length)
      variants.emplace_back(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    for (int i = 0; i < 300; ++i) {
      ByteVector changed = file.bytes;
      // One random byte at one random position is overwritten, and it may happen to keep its old
      // value.
      changed[random() % changed.size()] = static_cast<uint8_t>(random());
      variants.push_back(std::move(changed));
    }
    for (const ByteVector& bytes : variants) {
      TempFile temp(file.name, bytes);
      try {
        std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadPicture(temp.path());
        // When a variant loads anyway, the picture it yields must have a positive width.
        EXPECT_GT(picture->Width(), 0);
      } catch (const Exception& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
      }
    }
  }
}

}  // namespace
}  // namespace lorvane
