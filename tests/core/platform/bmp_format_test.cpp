// Loading and saving Windows BMP images through Bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/bmp_recipe.h"
#include "platform/bitmap.h"
#include "platform/bmp_format.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

using test::BmpRecipe;
using test::Field16;
using test::Field32;
using test::LoadBytes;
using test::Quad;
using test::SaveBytes;

// Rows are padded to whole 4-byte units: 33 pixels at 1 bit is 33 bits, two units, 8 bytes; 5
// pixels at 24 bits is 15 bytes, rounded to 16; width 0 gives 0.
TEST(DibRowBytes, RoundsRowsUpToFourBytes) {
  struct Case {
    int width, bits, bytes;
  } cases[] = {{1, 1, 4},  {32, 1, 4},  {33, 1, 8},  {5, 4, 4},   {9, 4, 8},   {3, 8, 4},
               {5, 8, 8},  {1, 24, 4},  {3, 24, 12}, {5, 24, 16}, {1, 32, 4},  {0, 8, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(DibRowBytes(c.width, c.bits), c.bytes) << c.width << " pixels at " << c.bits << " bits";
}

// Every depth and a spread of odd widths: the saved header describes the
// image and loading it back gives the same table and the same row bytes.
TEST(BmpFormat, SaveThenLoadGivesIdenticalPixelsAndTable) {
  const int depths[] = {1, 4, 8, 24, 32};
  // Odd widths exercise row padding; 33 crosses a 32-bit boundary at 1 bit.
  const int sizes[][2] = {{1, 1}, {5, 3}, {7, 2}, {33, 2}, {3, 4}};
  for (int bits : depths) {
    for (const auto& size : sizes) {
      const int w = size[0];
      const int h = size[1];
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(bits) + " bits");
      Bitmap original;
      // Indexed depths get a full table of 2^bits distinct entries.
      original.NewDib(w, h, bits, bits <= 8 ? test::DistinctTable(1 << bits) : std::vector<RGBQuad>{});
      original.SetResolution(2835, 3780);
      // A fixed seed gives the same bytes each run; RowBytes covers the padding bytes too, and the
      // memcmp below compares them as well.
      uint32_t seed = 12345;
      for (int y = 0; y < h; ++y) {
        uint8_t* row = original.ScanLine(y);
        for (int i = 0; i < original.RowBytes(); ++i) row[i] = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
      }

      std::vector<uint8_t> saved = SaveBytes(original);
      const uint32_t rowBytes = DibRowBytes(w, bits);
      // 4 bytes per table entry and 2^bits entries, so 4 << bits.
      const uint32_t tableBytes = bits <= 8 ? 4u << bits : 0;
      ASSERT_EQ(saved.size(), 54 + tableBytes + rowBytes * h);
      EXPECT_EQ(saved[0], 'B');
      EXPECT_EQ(saved[1], 'M');
      // Fields follow the standard BMP layout: file size, reserved, pixel offset, header size 40,
      // width, positive height for bottom-up rows, planes, bit count, compression, image size,
      // resolution, colours used and colours important.
      EXPECT_EQ(Field32(saved, 2), saved.size());
      EXPECT_EQ(Field32(saved, 6), 0u);
      EXPECT_EQ(Field32(saved, 10), 54 + tableBytes);
      EXPECT_EQ(Field32(saved, 14), 40u);
      EXPECT_EQ(Field32(saved, 18), uint32_t(w));
      EXPECT_EQ(Field32(saved, 22), uint32_t(h));
      EXPECT_EQ(Field16(saved, 26), 1);
      EXPECT_EQ(Field16(saved, 28), bits);
      EXPECT_EQ(Field32(saved, 30), 0u);
      EXPECT_EQ(Field32(saved, 34), rowBytes * h);
      EXPECT_EQ(Field32(saved, 38), 2835u);
      EXPECT_EQ(Field32(saved, 42), 3780u);
      // Colours used is written only below 8 bits; at 8 bits it is 0, meaning the full table.
      EXPECT_EQ(Field32(saved, 46), bits < 8 ? 1u << bits : 0u);
      EXPECT_EQ(Field32(saved, 50), 0u);

      Bitmap loaded;
      LoadBytes(loaded, saved);
      EXPECT_EQ(loaded.BitCount(), bits);
      EXPECT_EQ(loaded.HandleType(), bmDIB);
      EXPECT_EQ(loaded.GetWidth(), w);
      EXPECT_EQ(loaded.GetHeight(), h);
      EXPECT_EQ(loaded.ColorTable(), original.ColorTable());
      EXPECT_EQ(loaded.XPelsPerMeter(), 2835);
      EXPECT_EQ(loaded.YPelsPerMeter(), 3780);
      for (int y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(loaded.ScanLine(y), original.ScanLine(y), rowBytes), 0) << "row " << y;
    }
  }
}

TEST(BmpFormat, FiveByThreeMonochromeLayout) {
  Bitmap bitmap;
  // 5 pixels at 1 bit fit in one byte per row, padded to 4, so the file is 14 + 40 + 8 + 3 * 4 =
  // 74 bytes with pixels at 62.
  bitmap.NewDib(5, 3, 1, {Quad(0, 0, 0), Quad(255, 255, 255)});
  // Top row 10101, middle 01010, bottom 11111; bit 7 is the leftmost pixel.
  bitmap.ScanLine(0)[0] = 0xA8;
  bitmap.ScanLine(1)[0] = 0x50;
  bitmap.ScanLine(2)[0] = 0xF8;
  const std::vector<uint8_t> expected = {
      'B', 'M', 74, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,    // file header
      40, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0, 1, 0,  // size, width, height, planes, bits
      0, 0, 0, 0, 12, 0, 0, 0,                          // compression, image size
      0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,   // resolution, colours used, important
      0, 0, 0, 0, 255, 255, 255, 0,                     // black, white
      0xF8, 0, 0, 0, 0x50, 0, 0, 0, 0xA8, 0, 0, 0,      // bottom row first
  };
  EXPECT_EQ(SaveBytes(bitmap), expected);
}

TEST(BmpFormat, EmptyBitmapSavesNothing) {
  Bitmap bitmap;
  // An empty bitmap writes no bytes at all, not even a header.
  EXPECT_TRUE(SaveBytes(bitmap).empty());
}

TEST(BmpFormat, LoadsTopDownRowsWithShortColorTable) {
  BmpRecipe r;
  r.width = 3;
  // A negative height marks top-down rows in the file; each 3-byte row is padded to 4.
  r.height = -2;
  r.bits = 8;
  r.colorsUsed = 4;
  r.table = {Quad(10, 0, 0), Quad(0, 20, 0), Quad(0, 0, 30), Quad(40, 40, 40)};
  r.pixels = {0, 1, 2, 0, /* second row */ 3, 0, 1, 0};
  Bitmap b;
  LoadBytes(b, r.Build());
  ASSERT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.PixelFormat(), pd8Bit);
  // Only four entries are in the file; the table is filled up to 256 with black.
  ASSERT_EQ(b.ColorTable().size(), 256u);
  EXPECT_EQ(b.ColorTable()[3], Quad(40, 40, 40));
  EXPECT_EQ(b.ColorTable()[4], Quad(0, 0, 0));
  EXPECT_EQ(b.ColorTable()[255], Quad(0, 0, 0));
  // The first file row is the top row; storage is bottom-up.
  EXPECT_EQ(b.Pixel(0, 0), RGB(10, 0, 0));
  EXPECT_EQ(b.Pixel(2, 0), RGB(0, 0, 30));
  EXPECT_EQ(b.Pixel(0, 1), RGB(40, 40, 40));
  // Bits() starts at the stored bottom row, whose first index is 3.
  EXPECT_EQ(b.Bits()[0], 3);  // the bottom row is stored first
}

TEST(BmpFormat, LoadsCoreHeaderWithThreeByteEntries) {
  BmpRecipe r;
  // A 12-byte core header, whose table entries are 3 bytes each.
  r.headerSize = 12;
  r.width = 9;
  r.height = 2;
  r.bits = 1;
  r.table = {Quad(255, 0, 0), Quad(0, 255, 0)};
  // 9 pixels at 1 bit take 2 bytes, padded to 4; the bottom row has only pixel 0 set to index 1,
  // the top row every pixel but the first.
  r.pixels = {0x80, 0x00, 0, 0, /* top row */ 0x7F, 0x80, 0, 0};  // bottom row first
  Bitmap b;
  LoadBytes(b, r.Build());
  EXPECT_EQ(b.PixelFormat(), pd1Bit);
  EXPECT_EQ(b.ColorTable(), (std::vector<RGBQuad>{Quad(255, 0, 0), Quad(0, 255, 0)}));
  EXPECT_EQ(b.Pixel(0, 1), RGB(0, 255, 0));
  EXPECT_EQ(b.Pixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixel(8, 1), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixel(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(b.Pixel(8, 0), RGB(0, 255, 0));

  BmpRecipe rgb;
  rgb.headerSize = 12;
  rgb.width = 1;
  rgb.height = 1;
  rgb.bits = 24;
  // One pixel in blue, green, red order, padded to 4 bytes.
  rgb.pixels = {0x30, 0x20, 0x10, 0};
  LoadBytes(b, rgb.Build());
  EXPECT_EQ(b.PixelFormat(), pd24Bit);
  EXPECT_EQ(b.Pixel(0, 0), RGB(0x10, 0x20, 0x30));
}

// Indices of row y (from the top) of an indexed bitmap.
std::vector<int> IndexRow(Bitmap& b, int y) {
  std::vector<int> out;
  // The const ScanLine only reads, so inspecting indices does not alter the bitmap.
  const uint8_t* row = std::as_const(b).ScanLine(y);
  for (int x = 0; x < b.GetWidth(); ++x) out.push_back(test::IndexAt(row, b.BitCount(), x));
  return out;
}

TEST(BmpFormat, DecodesRle8) {
  BmpRecipe r;
  r.width = 5;
  r.height = 4;
  r.bits = 8;
  r.compression = 1;
  r.table = test::DistinctTable(16);
  // RLE8 pairs are (count, index) runs; escapes 0 0 end a line, 0 1 end the bitmap, 0 2 dx dy
  // move, and 0 n starts n literal bytes padded to an even count.
  r.pixels = {
      2, 1, 0, 3, 7, 8, 9, 0, 0, 0,  // bottom: run of two 1s, absolute 7 8 9 (padded), end of line
      0, 2, 2, 0, 1, 4,              // delta right 2, one 4
      0, 2, 1, 1, 1, 5,              // delta right 1 and up 1: next row from x 4, one 5
      0, 0, 5, 6, 0, 1,              // end of line, top row all 6, end of bitmap
  };
  Bitmap b;
  LoadBytes(b, r.Build());
  EXPECT_EQ(b.PixelFormat(), pd8Bit);
  EXPECT_EQ(IndexRow(b, 3), (std::vector<int>{1, 1, 7, 8, 9}));
  // Pixels skipped by a delta or never reached read as index 0.
  EXPECT_EQ(IndexRow(b, 2), (std::vector<int>{0, 0, 4, 0, 0}));
  EXPECT_EQ(IndexRow(b, 1), (std::vector<int>{0, 0, 0, 0, 5}));
  EXPECT_EQ(IndexRow(b, 0), (std::vector<int>{6, 6, 6, 6, 6}));
}

TEST(BmpFormat, DecodesRle4) {
  BmpRecipe r;
  r.width = 5;
  r.height = 3;
  r.bits = 4;
  r.compression = 2;
  r.table = test::DistinctTable(16);
  // In RLE4 a run alternates the high and low nibble of its byte, and literal nibbles are packed
  // two per byte.
  r.pixels = {
      5, 0x12, 0, 0,                      // bottom: alternating 1 2 1 2 1
      0, 5, 0x34, 0x56, 0x70, 0, 0, 0,    // absolute 3 4 5 6 7: three bytes padded to four
      0, 3, 0x89, 0xA0, 0, 1,             // top: absolute 8 9 A, end of bitmap
  };
  Bitmap b;
  LoadBytes(b, r.Build());
  EXPECT_EQ(b.PixelFormat(), pd4Bit);
  EXPECT_EQ(IndexRow(b, 2), (std::vector<int>{1, 2, 1, 2, 1}));
  EXPECT_EQ(IndexRow(b, 1), (std::vector<int>{3, 4, 5, 6, 7}));
  // The bitmap ends after three of five pixels, so the last two stay 0.
  EXPECT_EQ(IndexRow(b, 0), (std::vector<int>{8, 9, 10, 0, 0}));
}

TEST(BmpFormat, LoadsSixteenBitAsTwentyFourBits) {
  BmpRecipe plain;  // 5-5-5
  plain.width = 3;
  plain.bits = 16;
  // Little-endian 0x7C00, 0x03E0 and 0x001F are full red, green and blue; each 5-bit maximum
  // becomes 255, and 6 bytes pad to 8.
  plain.pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0};
  Bitmap b;
  LoadBytes(b, plain.Build());
  EXPECT_EQ(b.PixelFormat(), pd24Bit);
  EXPECT_EQ(b.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.Pixel(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(b.Pixel(2, 0), RGB(0, 0, 255));

  BmpRecipe fields;  // 5-6-5, masks after a 40-byte header
  fields.width = 2;
  fields.bits = 16;
  fields.compression = 3;
  fields.masks = {0xF800, 0x07E0, 0x001F};
  // 0x8410 has 16 of 31 red, 32 of 63 green and 16 of 31 blue, which scale to 132, 130 and 132.
  fields.pixels = {0xE0, 0x07, 0x10, 0x84};
  LoadBytes(b, fields.Build());
  EXPECT_EQ(b.PixelFormat(), pd24Bit);
  EXPECT_EQ(b.Pixel(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(b.Pixel(1, 0), RGB(132, 130, 132));
}

TEST(BmpFormat, LoadsThirtyTwoBitFieldsFromV5Header) {
  BmpRecipe r;
  r.headerSize = 124;
  r.width = 2;
  r.bits = 32;
  r.compression = 3;
  // Red sits in the lowest byte of each pixel, the reverse of the stored blue, green, red order.
  r.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};  // bytes R, G, B, A
  r.pixels = {0x11, 0x22, 0x33, 0xFF, 0xAA, 0xBB, 0xCC, 0x80};
  Bitmap b;
  LoadBytes(b, r.Build());
  EXPECT_EQ(b.PixelFormat(), pd32Bit);
  EXPECT_EQ(b.Pixel(0, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(b.Pixel(1, 0), RGB(0xAA, 0xBB, 0xCC));
  const uint8_t* row = b.ScanLine(0);
  // Stored rows are blue, green, red with the fourth byte zero, so the alpha from the file is not
  // kept.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0}));
}

TEST(BmpFormat, HonoursPixelOffsetAndStreamPosition) {
  BmpRecipe r;
  r.width = 2;
  r.bits = 8;
  r.colorsUsed = 2;
  r.table = {Quad(1, 2, 3), Quad(4, 5, 6)};
  // Seven filler bytes between table and pixels; the header's pixel offset must skip them.
  r.gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  r.pixels = {1, 0, 0, 0};
  std::vector<uint8_t> image = r.Build();

  // The image starts five bytes into the stream; offsets count from its start.
  MemoryStream stream;
  const uint8_t junk[5] = {9, 9, 9, 9, 9};
  stream.Write(junk, 5);
  stream.Write(image.data(), image.size());
  const uint8_t trailer[3] = {7, 7, 7};
  stream.Write(trailer, 3);
  // Loading starts at position 5, so the header offsets are taken from there, not from the
  // stream's start.
  stream.SetPosition(5);
  Bitmap b;
  b.LoadFromStream(stream);
  EXPECT_EQ(b.Pixel(0, 0), RGB(4, 5, 6));
  EXPECT_EQ(b.Pixel(1, 0), RGB(1, 2, 3));
  // Reading stops at the end of the image, leaving the trailer unread.
  EXPECT_EQ(stream.Position(), int64_t(5 + image.size()));
}

TEST(BmpFormat, OffsetInsideTheTableCutsTheTable) {
  BmpRecipe r;
  r.width = 1;
  r.bits = 4;
  // With colours used left at 0 a 4-bit header means 16 entries, but the pixel offset leaves room
  // for only 2; the rest become black.
  r.table = {Quad(1, 1, 1), Quad(2, 2, 2)};  // header says 16 entries, the pixels start after 2
  r.pixels = {0x10, 0, 0, 0};
  Bitmap b;
  LoadBytes(b, r.Build());
  ASSERT_EQ(b.ColorTable().size(), 16u);
  EXPECT_EQ(b.ColorTable()[1], Quad(2, 2, 2));
  EXPECT_EQ(b.ColorTable()[2], Quad(0, 0, 0));
  EXPECT_EQ(b.Pixel(0, 0), RGB(2, 2, 2));
}

// A valid 4x2 8-bit image, 4 bytes per row with no padding, every pixel index 1.
BmpRecipe Valid8() {
  BmpRecipe r;
  r.width = 4;
  r.height = 2;
  r.bits = 8;
  r.colorsUsed = 2;
  r.table = {Quad(0, 0, 0), Quad(255, 255, 255)};
  r.pixels = std::vector<uint8_t>(8, 1);
  return r;
}

// Same 4x2 image with its pixel data replaced by RLE8 codes.
BmpRecipe Rle8(std::vector<uint8_t> data) {
  BmpRecipe r = Valid8();
  r.compression = 1;
  r.pixels = std::move(data);
  return r;
}

TEST(BmpFormat, MalformedImagesRaiseTheirErrors) {
  enum Kind { kInvalid, kRead, kTooLarge };
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    Kind kind;
  };
  // Builds the valid image with one field changed.
  auto with = [](std::function<void(BmpRecipe&)> change) {
    return [change] {
      BmpRecipe r = Valid8();
      change(r);
      return r.Build();
    };
  };
  // The RLE cases on the 4x2 image go past the row width, past the height by delta or by extra
  // lines, stop without an end-of-bitmap code, cut a literal run short, or claim more image data
  // than the file holds.
  const Case cases[] = {
      {"bad signature", [] { auto b = Valid8().Build(); b[1] = 'X'; return b; }, kInvalid},
      {"unknown header size", with([](BmpRecipe& r) { r.headerSize = 20; }), kInvalid},
      {"zero width", with([](BmpRecipe& r) { r.width = 0; }), kInvalid},
      {"negative width", with([](BmpRecipe& r) { r.width = -4; }), kInvalid},
      {"zero height", with([](BmpRecipe& r) { r.height = 0; }), kInvalid},
      {"three bits", with([](BmpRecipe& r) { r.bits = 3; }), kInvalid},
      {"jpeg compression", with([](BmpRecipe& r) { r.compression = 4; }), kInvalid},
      {"rle8 on 24 bits", with([](BmpRecipe& r) { r.compression = 1; r.bits = 24; }), kInvalid},
      {"bit fields on 8 bits", with([](BmpRecipe& r) { r.compression = 3; }), kInvalid},
      {"top-down rle", [] { BmpRecipe r = Rle8({0, 1}); r.height = -2; return r.Build(); }, kInvalid},
      {"offset past the end", with([](BmpRecipe& r) { r.offset = 500; }), kInvalid},
      {"offset inside the header", with([](BmpRecipe& r) { r.offset = 30; }), kInvalid},
      {"too many colours used", with([](BmpRecipe& r) { r.colorsUsed = 300; }), kInvalid},
      {"absurd size", with([](BmpRecipe& r) { r.width = 20000; r.height = 20000; }), kTooLarge},
      {"huge size with little data", with([](BmpRecipe& r) { r.width = 8192; r.height = 8192; }), kRead},
      {"pixels cut short", with([](BmpRecipe& r) { r.pixels.pop_back(); }), kRead},
      {"header cut short", [] { auto b = Valid8().Build(); b.resize(30); return b; }, kRead},
      {"split channel mask",
       [] {
         // 0x0F0F is not one contiguous run of bits.
         BmpRecipe r;
         r.bits = 16;
         r.compression = 3;
         r.masks = {0x0F0F, 0x00F0, 0xF000};
         r.pixels = {0, 0, 0, 0};
         return r.Build();
       },
       kInvalid},
      {"rle run past the row", [] { return Rle8({5, 1, 0, 1}).Build(); }, kInvalid},
      {"rle absolute run past the row", [] { return Rle8({0, 5, 1, 1, 1, 1, 1, 0, 0, 1}).Build(); }, kInvalid},
      {"rle delta past the row", [] { return Rle8({0, 2, 5, 0, 0, 1}).Build(); }, kInvalid},
      {"rle delta past the image", [] { return Rle8({0, 2, 0, 3, 0, 1}).Build(); }, kInvalid},
      {"rle rows past the image", [] { return Rle8({0, 0, 0, 0, 1, 1, 0, 1}).Build(); }, kInvalid},
      {"rle data ends early", [] { return Rle8({4, 1, 0, 0}).Build(); }, kInvalid},
      {"rle absolute run cut off", [] { return Rle8({0, 4, 1, 1}).Build(); }, kInvalid},
      {"rle size beyond the data", [] { BmpRecipe r = Rle8({0, 1}); r.sizeImage = 50; return r.Build(); }, kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b;
    // A 1x1 24-bit bitmap with a marker byte shows whether a failed load left it untouched.
    b.NewDib(1, 1, 24);
    b.ScanLine(0)[0] = 0x42;
    const std::vector<uint8_t> bytes = c.bytes();
    if (c.kind == kInvalid) {
      try {
        LoadBytes(b, bytes);
        ADD_FAILURE() << "loaded";
      } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
      }
    } else if (c.kind == kTooLarge) {
      try {
        LoadBytes(b, bytes);
        ADD_FAILURE() << "loaded";
      } catch (const EInvalidGraphic& e) {
        // 20000 x 20000 is 400000000 pixels, over the pixel limit; 8192 x 8192 is 67108864, within
        // it, so that case gets to reading and fails for lack of data.
        EXPECT_STREQ(e.what(),
                     "Bitmap image is too large (20000 x 20000 pixels; at most 65535 x 65535 and 134217728 pixels)");
      }
    } else {
      EXPECT_THROW(LoadBytes(b, bytes), EReadError);
    }
    // A failed load leaves the bitmap as it was.
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.PixelFormat(), pd24Bit);
    EXPECT_EQ(b.ScanLine(0)[0], 0x42);
  }
}

// Every kind of image, cut at every length, either loads or fails with one
// of the two load errors.
TEST(BmpFormat, TruncatedImagesFailCleanly) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
  for (int bits : {1, 4, 8, 24, 32}) {
    Bitmap b;
    b.NewDib(5, 3, bits, bits <= 8 ? test::DistinctTable(1 << bits) : std::vector<RGBQuad>{});
    // Every byte of every row, padding included, is 0x5A.
    for (int y = 0; y < 3; ++y) std::memset(b.ScanLine(y), 0x5A, b.RowBytes());
    images.emplace_back("saved " + std::to_string(bits), SaveBytes(b));
  }
  BmpRecipe topDown = Valid8();
  topDown.height = -2;
  images.emplace_back("top-down", topDown.Build());
  BmpRecipe core;
  core.headerSize = 12;
  core.width = 3;
  core.bits = 4;
  core.table = test::DistinctTable(16);
  core.pixels = {0x12, 0x30, 0, 0};
  images.emplace_back("core", core.Build());
  // Mixes a run, a padded literal run, an end of line, a delta and an end of bitmap.
  images.emplace_back("rle8", Rle8({1, 1, 0, 3, 1, 0, 1, 0, 0, 0, 0, 2, 1, 0, 2, 1, 0, 1}).Build());
  // RLE4 data on the 4x2 image, reusing its two-entry table.
  BmpRecipe rle4 = Valid8();
  rle4.bits = 4;
  rle4.compression = 2;
  rle4.pixels = {3, 0x10, 0, 0, 0, 4, 0x12, 0x34, 0, 1};
  images.emplace_back("rle4", rle4.Build());
  BmpRecipe v5;
  v5.headerSize = 124;
  v5.width = 2;
  v5.bits = 16;
  v5.compression = 3;
  v5.masks = {0xF800, 0x07E0, 0x001F, 0};
  v5.pixels = {1, 2, 3, 4};
  images.emplace_back("v5 bit fields", v5.Build());

  for (const auto& [name, full] : images) {
    Bitmap whole;
    // Each full image must load, so any failure below comes from the cut.
    ASSERT_NO_THROW(LoadBytes(whole, full)) << name;
    // Every prefix from zero bytes up must load or raise EInvalidGraphic or EReadError, never
    // another exception.
    for (size_t length = 0; length < full.size(); ++length) {
      Bitmap b;
      try {
        LoadBytes(b, std::vector<uint8_t>(full.begin(), full.begin() + length));
      } catch (const EInvalidGraphic&) {
      } catch (const EReadError&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << name << " cut at " << length << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace lorvane
