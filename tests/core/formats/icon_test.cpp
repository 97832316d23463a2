// Icons and cursors: every directory entry decoded, masks and alpha, the
// shown image, and what a GIF frame makes of an icon.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/core_formats.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_image.h"
#include "platform/argb_picture.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/picture_registry.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

using test::ByteVector;
using test::IconRecipe;

// Writes the bytes only when there are some, then rewinds so that LoadFromStream reads the file
// from byte 0; an empty vector gives a stream with nothing to read.
void LoadIcon(Icon& icon, const ByteVector& bytes) {
  MemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  icon.LoadFromStream(stream);
}

// 2 x 2 images of every depth showing red, green / blue, white; the
// top-right pixel is masked out (or fully transparent at 32 bits).
IconRecipe FourColours(int bits) {
  IconRecipe r;
  r.bits = bits;
  const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  if (bits <= 8) {
    r.table = {colours[0], colours[1], colours[2], colours[3]};
    // At 1 bit the table holds only red and white, so indices 0, 1, 1, 1 give red at the top left
    // and white elsewhere.
    if (bits == 1) r.table = {colours[0], colours[3]};
    r.pixels = bits == 1 ? std::vector<uint32_t>{0, 1, 1, 1} : std::vector<uint32_t>{0, 1, 2, 3};
  } else {
    for (uint32_t c : colours) r.pixels.push_back(0xFF000000u | c);
    // At 32 bits the top-right pixel carries alpha 0 in place of the mask.
    if (bits == 32) r.pixels[1] = 0x0000FF00;  // alpha 0
  }
  // Mask bits in the same order as the pixels: only index 1, the top-right pixel at x 1, y 0, is
  // masked.
  r.transparent = {false, true, false, false};
  return r;
}

TEST(Icon, DecodesEveryDepthThroughItsMask) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    Icon icon;
    LoadIcon(icon, test::BuildIconFile(1, {FourColours(bits)}));
    ASSERT_EQ(icon.Images().size(), 1u);
    const ArgbImage& image = icon.Shown().image;
    EXPECT_EQ(icon.Shown().bitCount, bits);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.At(0, 0), 0xFFFF0000u);
    // Only the alpha of a masked pixel is checked; its colour channels are left open.
    EXPECT_EQ(image.At(1, 0) >> 24, 0u) << "masked pixel";
    if (bits == 1) {
      EXPECT_EQ(image.At(0, 1), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(image.At(0, 1), 0xFF0000FFu);
      EXPECT_EQ(image.At(1, 1), 0xFFFFFFFFu);
    }
  }
}

TEST(Icon, AlphaOfThirtyTwoBitImagesWinsOverTheMask) {
  IconRecipe r;
  r.width = 2;
  r.height = 1;
  r.bits = 32;
  // Alpha 0x80 and 0x7F sit on either side of the halfway mark, and the shown image keeps both
  // pixels exactly as stored.
  r.pixels = {0x80112233, 0x7F445566};
  r.transparent = {true, false};  // ignored: the image has alpha
  Icon icon;
  LoadIcon(icon, test::BuildIconFile(1, {r}));
  EXPECT_EQ(icon.Shown().image.At(0, 0), 0x80112233u);
  EXPECT_EQ(icon.Shown().image.At(1, 0), 0x7F445566u);

  // Drawn without blending: alpha 128 is drawn as it is, 127 not at all.
  Bitmap target;
  // The brush is set before SetSize, and the test expects the pixel the icon leaves undrawn to be
  // fuchsia, so the resized bitmap is filled with it.
  target.GetCanvas().SetBrushColor(clFuchsia);
  target.SetSize(2, 1);
  target.GetCanvas().Draw(0, 0, &icon);
  EXPECT_EQ(target.Pixel(0, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(target.Pixel(1, 0), clFuchsia);
}

TEST(Icon, ShowsTheLargestDeepestImageAndKeepsEveryEntry) {
  IconRecipe small4 = test::SolidIcon(2, 2, 0x0000FF, 4);
  IconRecipe big8 = test::SolidIcon(3, 3, 0x00FF00, 8);
  IconRecipe big24 = test::SolidIcon(3, 3, 0xFF0000, 24);
  Icon icon;
  // The entries are 2 x 2 at 4 bits, 3 x 3 at 24 and 3 x 3 at 8; index 1 wins as the larger size
  // and, of the two 3 x 3 images, the deeper.
  LoadIcon(icon, test::BuildIconFile(1, {small4, big24, big8}));
  ASSERT_EQ(icon.Images().size(), 3u);
  EXPECT_EQ(icon.ShownIndex(), 1);
  EXPECT_EQ(icon.Width(), 3);
  EXPECT_EQ(icon.Shown().image.At(1, 1), 0xFFFF0000u);
  // Built with type 1, the file is an icon; the next test's type 2 makes a cursor.
  EXPECT_FALSE(icon.IsCursor());
}

TEST(Icon, CursorKeepsItsHotspot) {
  IconRecipe r = test::SolidIcon(4, 4, 0x123456);
  r.hotspotX = 3;
  r.hotspotY = 1;
  Icon cursor;
  LoadIcon(cursor, test::BuildIconFile(2, {r}));
  EXPECT_TRUE(cursor.IsCursor());
  EXPECT_EQ(cursor.Shown().hotspot, (Point{3, 1}));
}

// A stand-in PNG decoder: signature, width, height (32 bits each), then the
// 0xAARRGGBB pixels. It shows that PNG entries go through the registry.
class FakePng : public ArgbPicture {
 public:
  // The name under which the test below registers and unregisters this class with the picture
  // registry.
  const char* ClassName() const override { return "TFakePng"; }

 protected:
  // Reads width and height from bytes 8 and 12, after the eight-byte signature, and refuses data
  // too short to hold them or the pixels.
  ArgbImage Decode(const std::vector<uint8_t>& data) override {
    if (data.size() < 16) throw EInvalidGraphic("fake PNG too short");
    ArgbImage image;
    std::memcpy(&image.width, &data[8], 4);
    std::memcpy(&image.height, &data[12], 4);
    // The count is taken in size_t before the size check; for 5 x 4 it is 20 pixels, so 16 + 80 =
    // 96 bytes are needed.
    const size_t count = size_t(image.width) * image.height;
    if (data.size() < 16 + 4 * count) throw EInvalidGraphic("fake PNG too short");
    image.pixels.resize(count);
    std::memcpy(image.pixels.data(), &data[16], 4 * count);
    return image;
  }
};

// Builds the layout that Decode reads: the signature, then width, height and width times height
// copies of one pixel.
ByteVector FakePngBytes(int width, int height, uint32_t pixel) {
  test::ByteWriter w;
  for (int b : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) w.u8(static_cast<uint8_t>(b));  // PNG signature
  w.s32(width).s32(height);
  for (int i = 0; i < width * height; ++i) w.u32(pixel);
  return w.data;
}

TEST(Icon, PngEntriesAreDecodedOnlyWhenAPngLoaderIsRegistered) {
  IconRecipe png;
  png.width = 0;  // 256 in the directory
  png.height = 0;
  png.bits = 32;
  png.png = FakePngBytes(5, 4, 0xFF00FF00);
  const ByteVector file = test::BuildIconFile(1, {test::SolidIcon(2, 2, 0xFF0000), png});

  PictureRegistry& registry = PictureRegistry::Instance();
  // Unregistered first, so that a loader left behind by another test cannot change the first load.
  registry.UnregisterGraphicClass("TFakePng");
  Icon without;
  LoadIcon(without, file);
  EXPECT_EQ(without.Images().size(), 1u) << "the PNG entry is skipped";
  EXPECT_EQ(without.Width(), 2);

  registry.RegisterFileFormat("png", "Fake PNG", "TFakePng", [] { return std::make_unique<FakePng>(); });
  Icon with;
  LoadIcon(with, file);
  // Unregistered straight after the load, before any ASSERT can end the test, so that no later
  // test sees this loader.
  registry.UnregisterGraphicClass("TFakePng");
  ASSERT_EQ(with.Images().size(), 2u);
  // The 5 x 4 PNG entry is larger than the 2 x 2 one, so it becomes the shown image.
  EXPECT_EQ(with.Width(), 5);
  EXPECT_EQ(with.Height(), 4);
  EXPECT_EQ(with.Shown().image.At(4, 3), 0xFF00FF00u);

  // Only PNG entries: nothing to show without a loader.
  Icon onlyPng;
  // With no loader registered, the only entry is skipped and nothing is left to show, so the load
  // throws.
  EXPECT_THROW(LoadIcon(onlyPng, test::BuildIconFile(1, {png})), EInvalidGraphic);
}

TEST(Icon, BadFilesFailAndLeaveTheIconAsItWas) {
  IconRecipe beyond = test::SolidIcon(2, 2, 0xFF0000);
  beyond.claimedSize = 100000;  // more than the file has
  IconRecipe outside = test::SolidIcon(2, 2, 0xFF0000);
  // An offset near the top of the signed 32-bit range, far past the end of the file.
  outside.claimedOffset = 0x7FFFFFF0;
  IconRecipe noMask = test::SolidIcon(2, 2, 0xFF0000);
  noMask.withMask = false;
  IconRecipe badDepth = test::SolidIcon(2, 2, 0xFF0000);
  badDepth.bits = 8;
  ByteVector wrongDepth = test::BuildIconFile(1, {badDepth});
  // Index 6 + 16 + 14 = 36 lies past the 6-byte header and the single 16-byte directory entry, 14
  // bytes into the image's info header.
  wrongDepth[6 + 16 + 14] = 7;  // bit count 7 in the info header
  ByteVector manyEntries = test::BuildIconFile(1, {test::SolidIcon(2, 2, 0xFF0000)});
  // Byte 4 is the low byte of the entry count; the row below expects such a file to load anyway,
  // with the one entry that is present.
  manyEntries[4] = 0xFF;  // 255 entries announced, one present

  struct Row {
    const char* what;
    ByteVector bytes;
    bool loads;
  };
  const Row rows[] = {
      {"empty", {}, false},
      {"header only", {0, 0, 1, 0}, false},
      {"wrong type", {0, 0, 3, 0, 1, 0}, false},
      {"no entries", {0, 0, 1, 0, 0, 0}, false},
      {"entry beyond the data", test::BuildIconFile(1, {beyond}), false},
      {"offset outside", test::BuildIconFile(1, {outside}), false},
      {"no AND mask", test::BuildIconFile(1, {noMask}), false},
      {"unknown depth", wrongDepth, false},
      {"directory longer than the file", manyEntries, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Icon icon;
    // Each row starts from a loaded 7 x 5 icon, so a failed load can be seen to leave that size
    // unchanged.
    LoadIcon(icon, test::BuildIconFile(1, {test::SolidIcon(7, 5, 0x00FF00)}));
    if (row.loads) {
      LoadIcon(icon, row.bytes);
      EXPECT_EQ(icon.Width(), 2);
      continue;
    }
    try {
      LoadIcon(icon, row.bytes);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Icon image is not valid");
    }
    EXPECT_EQ(icon.Width(), 7);
    EXPECT_EQ(icon.Height(), 5);
  }
}

TEST(Icon, EveryTruncationFailsCleanly) {
  const ByteVector file =
      test::BuildIconFile(1, {test::SolidIcon(3, 3, 0xFF0000, 4), FourColours(32), test::SolidIcon(5, 2, 0x00FF00, 24)});
  // Every prefix of a three-image file is tried, from empty to one byte short; only
  // EInvalidGraphic is caught, so any other exception fails the test.
  for (size_t length = 0; length < file.size(); ++length) {
    Icon icon;
    try {
      LoadIcon(icon, ByteVector(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    } catch (const EInvalidGraphic&) {
    }
  }
}

TEST(Icon, KeepsItsSizeRefusesBitmapsAndClipboard) {
  Icon icon;
  LoadIcon(icon, test::BuildIconFile(1, {test::SolidIcon(3, 2, 0xFF0000)}));
  EXPECT_TRUE(icon.Transparent());
  try {
    // The loaded image fixes width and height, so setting either one throws
    // EInvalidGraphicOperation; FAIL marks a call that returns.
    icon.SetWidth(10);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot change the size of an icon");
  }
  EXPECT_THROW(icon.SetHeight(10), EInvalidGraphicOperation);

  Bitmap bitmap;
  try {
    bitmap.Assign(&icon);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TIcon to a TBitmap");
  }
  MemoryClipboard clipboard;
  try {
    CopyToClipboard(clipboard, icon);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Clipboard does not support Icons");
  }

  // A saved icon loads back the same.
  MemoryStream saved;
  icon.SaveToStream(saved);
  saved.SetPosition(0);
  Icon copy;
  copy.LoadFromStream(saved);
  EXPECT_TRUE(copy.Equals(&icon));
}

TEST(Icon, BecomesAFrameOnMagentaWithMagentaTransparent) {
  RegisterCoreFormats();
  test::TempFile file("arrow.cur", test::BuildIconFile(2, {test::SolidIcon(3, 2, 0x0000FF)}));
  GIFImage document;
  ASSERT_TRUE(test::InsertPicture(document, file.path()));
  ASSERT_EQ(document.Count(), 1);
  GIFFrame* frame = document.Frames(0);
  ASSERT_NE(frame->Bitmap(), nullptr);
  EXPECT_EQ(frame->Bitmap()->Width(), 3);
  EXPECT_EQ(frame->Bitmap()->Height(), 2);
  for (int y = 0; y < 2; ++y) {
    // Masked pixels are painted fuchsia, and fuchsia becomes the frame's transparent colour; here
    // the mask covers the icon's left column.
    EXPECT_EQ(frame->Bitmap()->Pixel(0, y), clFuchsia) << "masked column";
    EXPECT_EQ(frame->Bitmap()->Pixel(1, y), RGB(0, 0, 0xFF));
    EXPECT_EQ(frame->Bitmap()->Pixel(2, y), RGB(0, 0, 0xFF));
  }
  EXPECT_EQ(frame->TransparentColor(), clFuchsia);
}

}  // namespace
}  // namespace lorvane
