// Row sizes, depth helpers and the conversion of bitmaps into BMP images of
// 1, 4, 8 and 24 bits: header fields, orientation, the read through colour
// tables and device form, and the failures.
#include "colour/pixel_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/colour/true_color_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

using test::Rgb;

// Reads a little-endian 32-bit field; the top byte is widened to uint32_t before the shift of 24,
// so a byte of 0x80 or more cannot land in the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The fields of a BMP image in a stream.
struct Bmp {
  // Copies the whole stream, so each getter below reads fixed BMP header offsets: the file header
  // takes bytes 0..13 and the 40-byte info header starts at 14.
  explicit Bmp(const MemoryStream& s) : bytes(s.Memory(), s.Memory() + s.Length()) {}
  uint32_t FileSize() const { return Le32(&bytes[2]); }
  uint32_t PixelOffset() const { return Le32(&bytes[10]); }
  int32_t Width() const { return static_cast<int32_t>(Le32(&bytes[18])); }
  int32_t Height() const { return static_cast<int32_t>(Le32(&bytes[22])); }
  int Bits() const { return Le16(&bytes[28]); }
  uint32_t ImageSize() const { return Le32(&bytes[34]); }
  int32_t XPels() const { return static_cast<int32_t>(Le32(&bytes[38])); }
  int32_t YPels() const { return static_cast<int32_t>(Le32(&bytes[42])); }
  uint32_t ColorsUsed() const { return Le32(&bytes[46]); }
  uint32_t ColorsImportant() const { return Le32(&bytes[50]); }
  // Entries start at 54, right after a 40-byte info header, and are stored blue, green, red,
  // reserved, hence the reversed byte order here.
  Rgb Entry(int i) const { return Rgb{bytes[54 + 4 * i + 2], bytes[54 + 4 * i + 1], bytes[54 + 4 * i]}; }
  // Row y counted from the bottom, as stored.
  const uint8_t* Row(int y) const {
    // Each stored row is padded to 4 bytes, e.g. 5 pixels at 8 bits take 8 bytes, so row y starts
    // y strides past the pixel offset.
    return &bytes[PixelOffset() + static_cast<size_t>(y) * ScanLineBytes(Width(), Bits(), 32)];
  }
  // The colour of pixel x of row y (from the bottom) through the table.
  Rgb Color(int x, int y) const {
    const uint8_t* row = Row(y);
    // At 24 bits the pixel is its own colour, stored blue, green, red; other depths go through the
    // table.
    if (Bits() == 24) return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    int index = row[x];
    // At 4 bits an even x is the high nibble: x = 3 reads the low nibble of row[1].
    if (Bits() == 4) index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    // At 1 bit the leftmost pixel is the most significant bit of its byte.
    if (Bits() == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
    return Entry(index);
  }
  std::vector<uint8_t> bytes;
};

// The bytes the bitmap writes itself, which is the expected result whenever no conversion takes
// place.
std::vector<uint8_t> SavedForm(Bitmap& bitmap) {
  MemoryStream s;
  bitmap.SaveToStream(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Length());
}

// A 24-bit bitmap from rows of colours, the top row first.
void TrueColorBitmap(Bitmap& bitmap, const std::vector<std::vector<Rgb>>& rows) {
  // Every row must hold as many colours as rows[0], and rows must not be empty.
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  bitmap.NewDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // ScanLine counts y from the top, so the last row given becomes row 0 of the saved BMP.
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = rows[y][x].blue;
      p[1] = rows[y][x].green;
      p[2] = rows[y][x].red;
    }
}

// An 8-bit bitmap whose pixel (x, y) from the top has index x + 4 y of a
// table of distinct colours.
void IndexedBitmap(Bitmap& bitmap) {
  std::vector<RGBQuad> table(256);
  // RGBQuad is blue, green, red, reserved, and red = i keeps all 256 entries distinct; i * 7
  // wraps, e.g. 40 gives 280 - 256 = 24.
  for (int i = 0; i < 256; ++i) table[i] = RGBQuad{uint8_t(255 - i), uint8_t(i * 7), uint8_t(i), 0};
  bitmap.NewDib(4, 3, 8, table);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) bitmap.ScanLine(y)[x] = uint8_t(x + 4 * y);
}

// The colour of table entry index, wrapped the same way as the table in IndexedBitmap.
Rgb TableColor(int index) { return Rgb{uint8_t(index), uint8_t(index * 7), uint8_t(255 - index)}; }

TEST(ScanLineBytes, BitsRoundedUpToTheAlignment) {
  struct Case {
    int pixels, bits, alignment, bytes;
  };
  // Bits are rounded up to whole alignment units: 5 pixels at 24 bits are 120 bits, 15 bytes,
  // padded to 16; 10 pixels at 1 bit with alignment 8 give 2 bytes.
  const Case cases[] = {{1, 24, 32, 4}, {3, 24, 32, 12}, {5, 24, 32, 16}, {4, 8, 32, 4},
                        {5, 8, 32, 8},  {9, 1, 32, 4},   {33, 1, 32, 8},  {3, 4, 32, 4},
                        {9, 4, 32, 8},  {10, 1, 8, 2},   {0, 24, 32, 0},  {1920, 24, 32, 5760}};
  for (const Case& c : cases)
    EXPECT_EQ(ScanLineBytes(c.pixels, c.bits, c.alignment), c.bytes)
        << c.pixels << " pixels at " << c.bits << " bits, alignment " << c.alignment;
}

TEST(PixelDepths, ColourCountsAndDepths) {
  struct Case {
    int colors;
    PixelDepth depth;
  };
  // Counts of 2 or less, zero and negative included, give 1 bit; up to 16 give 4, up to 256 give
  // 8, above that 24.
  for (const Case& c : {Case{-5, pd1Bit}, Case{0, pd1Bit}, Case{1, pd1Bit}, Case{2, pd1Bit}, Case{3, pd4Bit},
                        Case{16, pd4Bit}, Case{17, pd8Bit}, Case{256, pd8Bit}, Case{257, pd24Bit}})
    EXPECT_EQ(ColorsToPixelDepth(c.colors), c.depth) << c.colors << " colours";
  EXPECT_EQ(PixelDepthColors(pd1Bit), 2);
  EXPECT_EQ(PixelDepthColors(pd4Bit), 16);
  EXPECT_EQ(PixelDepthColors(pd8Bit), 256);
  // Depths without a colour table report 0 colours.
  for (PixelDepth d : {pdDevice, pd15Bit, pd16Bit, pd24Bit, pd32Bit, pdCustom}) EXPECT_EQ(PixelDepthColors(d), 0);
  EXPECT_EQ(DefaultReductionMethod, rmFrequencyOfUse);
}

TEST(BitmapToMemoryStream, Failures) {
  Bitmap empty;
  // An empty bitmap fails at every target depth, even those that need no reduction.
  for (PixelDepth d : {pd1Bit, pd8Bit, pd24Bit, pd32Bit}) {
    try {
      BitmapToMemoryStream(empty, d, rmQuantizing);
      ADD_FAILURE() << "no error for an empty bitmap";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
  }
  Bitmap wide;
  wide.NewDib(3, 2, 32);
  // Grayscale never takes the saved form, so even 32 to 32 bits fails.
  for (auto [d, m] :
       {std::pair{pdDevice, rmFrequencyOfUse}, std::pair{pd15Bit, rmFrequencyOfUse}, std::pair{pd16Bit, rmQuantizing},
        std::pair{pdCustom, rmTripel}, std::pair{pd32Bit, rmGrayscale}}) {
    try {
      BitmapToMemoryStream(wide, d, m);
      ADD_FAILURE() << "no error for depth " << int(d);
    } catch (const ELibraryError& e) {
      EXPECT_STREQ(e.what(), "BitmapToMemoryStream: pixel format not implemented");
    }
  }
}

// When the bitmap already has the target depth its saved form is returned unchanged, whatever
// reduction method is asked for.
TEST(BitmapToMemoryStream, SameDepthIsTheSavedForm) {
  Bitmap indexed;
  IndexedBitmap(indexed);
  for (ReductionMethod m : {rmFrequencyOfUse, rmQuantizing, rmTruncate784, rmTruncate666, rmTripel}) {
    auto stream = BitmapToMemoryStream(indexed, pd8Bit, m);
    // The stream is rewound, so a reader starts at the header.
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(Bmp(*stream).bytes, SavedForm(indexed)) << "method " << int(m);
  }
  Bitmap wide;
  wide.NewDib(3, 2, 32);
  // A non-zero pixel, so the comparison shows the pixels are copied and not left zeroed.
  wide.ScanLine(0)[0] = 77;
  EXPECT_EQ(Bmp(*BitmapToMemoryStream(wide, pd32Bit, rmFrequencyOfUse)).bytes, SavedForm(wide));
}

TEST(BitmapToMemoryStream, GrayscaleReadsAnIndexedBitmapThroughItsTable) {
  Bitmap indexed;
  IndexedBitmap(indexed);
  const std::vector<uint8_t> before = SavedForm(indexed);
  Bmp gray(*BitmapToMemoryStream(indexed, pd8Bit, rmGrayscale));
  ASSERT_EQ(gray.Bits(), 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const Rgb c = TableColor(x + 4 * (2 - y));  // y from the bottom
      // The weights add up to 256: colour (0, 0, 255) gives 29 * 255 >> 8 = 28.
      EXPECT_EQ(gray.Row(y)[x], (77 * c.red + 150 * c.green + 29 * c.blue) >> 8) << x << "," << y;
    }
  // The conversion reads the source but must not change it.
  EXPECT_EQ(SavedForm(indexed), before);
}

TEST(BitmapToMemoryStream, EightBitLayout) {
  // 5 x 3: 8-bit rows of 8 bytes. Top row red, bottom row blue.
  Bitmap bitmap;
  TrueColorBitmap(
      bitmap, {std::vector<Rgb>(5, {255, 0, 0}), std::vector<Rgb>(5, {0, 255, 0}), std::vector<Rgb>(5, {0, 0, 255})});
  bitmap.SetResolution(2835, 1417);
  const std::vector<uint8_t> before = SavedForm(bitmap);
  struct Case {
    ReductionMethod method;
    uint32_t important;
  };
  // ColorsImportant depends on the method: quantizing counts the three colours in use, truncate784
  // gives 7 * 8 * 4 = 224 and truncate666 gives 6 * 6 * 6 = 216.
  for (const Case& c : {Case{rmFrequencyOfUse, 0}, Case{rmQuantizing, 3}, Case{rmTruncate784, 224},
                        Case{rmTruncate666, 216}, Case{rmTripel, 0}, Case{rmGrayscale, 0}}) {
    auto stream = BitmapToMemoryStream(bitmap, pd8Bit, c.method);
    EXPECT_EQ(stream->Position(), 0);
    Bmp bmp(*stream);
    // 1078 = 14 + 40 + 256 * 4 bytes of header and table, then 3 rows of 5 pixels padded to 8
    // bytes.
    ASSERT_EQ(bmp.bytes.size(), 1078u + 8 * 3);
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[1], 'M');
    EXPECT_EQ(bmp.FileSize(), 1078u + 8 * 3);
    EXPECT_EQ(bmp.PixelOffset(), 1078u);
    // Header size 40, then one plane at 26 and no compression at 30.
    EXPECT_EQ(Le32(&bmp.bytes[14]), 40u);
    EXPECT_EQ(bmp.Width(), 5);
    EXPECT_EQ(bmp.Height(), 3);
    EXPECT_EQ(Le16(&bmp.bytes[26]), 1);
    EXPECT_EQ(bmp.Bits(), 8);
    EXPECT_EQ(Le32(&bmp.bytes[30]), 0u);
    EXPECT_EQ(bmp.ImageSize(), 8u * 3);
    EXPECT_EQ(bmp.XPels(), 2835);
    EXPECT_EQ(bmp.YPels(), 1417);
    // Zero means the full 256-entry table.
    EXPECT_EQ(bmp.ColorsUsed(), 0u);
    EXPECT_EQ(bmp.ColorsImportant(), c.important) << "method " << int(c.method);
  }
  // The bottom row comes first: blue, then green, then red.
  Bmp gray(*BitmapToMemoryStream(bitmap, pd8Bit, rmGrayscale));
  // Blue 29 * 255 >> 8 = 28, green 150 * 255 >> 8 = 149, red 77 * 255 >> 8 = 76.
  EXPECT_EQ(gray.Row(0)[0], 28);
  EXPECT_EQ(gray.Row(1)[0], 149);
  EXPECT_EQ(gray.Row(2)[4], 76);
  Bmp frequent(*BitmapToMemoryStream(bitmap, pd8Bit, rmFrequencyOfUse));
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(frequent.Color(2, y), (y == 0 ? Rgb{0, 0, 255} : y == 1 ? Rgb{0, 255, 0} : Rgb{255, 0, 0}));
  EXPECT_EQ(SavedForm(bitmap), before);
}

TEST(BitmapToMemoryStream, OneAndFourBitsTakeTheNearestFixedColour) {
  // (128, 128, 128) is a little nearer white than black; (100, 100, 100)
  // nearer black.
  const std::vector<Rgb> colors = {{128, 128, 128}, {100, 100, 100}, {250, 5, 5},  {130, 130, 130}, {190, 190, 190},
                                   {0, 0, 120},     {255, 255, 0},   {10, 10, 10}, {0, 250, 250}};
  Bitmap bitmap;
  TrueColorBitmap(bitmap, {colors, colors});
  bitmap.SetResolution(100, 200);

  Bmp mono(*BitmapToMemoryStream(bitmap, pd1Bit, rmGrayscale));
  EXPECT_EQ(mono.Bits(), 1);
  // 62 = 54 + 2 entries of 4 bytes; each row of 9 bits is padded to 4 bytes.
  EXPECT_EQ(mono.PixelOffset(), 62u);
  EXPECT_EQ(mono.FileSize(), 62u + 4 * 2);
  EXPECT_EQ(mono.ColorsUsed(), 2u);
  EXPECT_EQ(mono.ColorsImportant(), 0u);
  EXPECT_EQ(mono.XPels(), 100);
  EXPECT_EQ(mono.Entry(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(mono.Entry(1), (Rgb{255, 255, 255}));
  // Expected bit for each input colour in order: grays 128, 130 and 190, yellow and cyan go to
  // white.
  const uint8_t bits[9] = {1, 0, 0, 1, 1, 0, 1, 0, 1};
  for (int x = 0; x < 9; ++x) EXPECT_EQ((mono.Row(1)[x / 8] >> (7 - x % 8)) & 1, bits[x]) << "pixel " << x;

  Bmp sixteen(*BitmapToMemoryStream(bitmap, pd4Bit, rmFrequencyOfUse));
  EXPECT_EQ(sixteen.Bits(), 4);
  // 118 = 54 + 16 entries of 4 bytes.
  EXPECT_EQ(sixteen.PixelOffset(), 118u);
  EXPECT_EQ(sixteen.ColorsUsed(), 16u);
  // Expected index for each input colour in order; 190 gray takes entry 7 (192, 192, 192) and both
  // 100 and 130 gray take entry 8.
  const uint8_t nibbles[9] = {8, 8, 9, 8, 7, 4, 11, 0, 14};
  for (int x = 0; x < 9; ++x) EXPECT_EQ((sixteen.Row(0)[x / 2] >> (x % 2 ? 0 : 4)) & 15, nibbles[x]) << "pixel " << x;
  EXPECT_EQ(sixteen.Entry(7), (Rgb{192, 192, 192}));
  EXPECT_EQ(sixteen.Entry(8), (Rgb{128, 128, 128}));
  EXPECT_EQ(sixteen.Entry(9), (Rgb{255, 0, 0}));
  EXPECT_EQ(sixteen.Entry(15), (Rgb{255, 255, 255}));
}

TEST(BitmapToMemoryStream, DeviceFormIsReadThroughItsTableAndLeftAsItIs) {
  Bitmap device;
  IndexedBitmap(device);
  device.SetResolution(3000, 3000);
  // Device form: PixelFormat reports pdDevice while BitCount still gives 8.
  device.SetHandleType(bmDDB);
  ASSERT_EQ(device.PixelFormat(), pdDevice);
  ASSERT_EQ(device.BitCount(), 8);

  Bmp trueColor(*BitmapToMemoryStream(device, pd24Bit, rmFrequencyOfUse));
  EXPECT_EQ(trueColor.Bits(), 24);
  EXPECT_EQ(trueColor.PixelOffset(), 54u);
  // 4 pixels of 3 bytes fill a 12-byte row with no padding, and no table follows the 54-byte
  // header.
  EXPECT_EQ(trueColor.FileSize(), 54u + 12 * 3);
  EXPECT_EQ(trueColor.ColorsUsed(), 0u);
  // Only device-independent storage carries a resolution.
  EXPECT_EQ(trueColor.XPels(), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(trueColor.Color(x, y), TableColor(x + 4 * (2 - y))) << x << "," << y;

  // Twelve distinct colours fit in 8 bits, so each is kept exactly.
  Bmp reduced(*BitmapToMemoryStream(device, pd8Bit, rmFrequencyOfUse));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(reduced.Color(x, y), TableColor(x + 4 * (2 - y))) << x << "," << y;

  // Reading the device bitmap must not turn it back into device-independent form.
  EXPECT_EQ(device.HandleType(), bmDDB);
  EXPECT_EQ(device.BitCount(), 8);
}

TEST(BitmapToMemoryStreamByColors, DepthFromTheCountMethodFromTheDefault) {
  Bitmap bitmap;
  TrueColorBitmap(bitmap, {{{1, 2, 3}, {200, 100, 50}}});
  EXPECT_EQ(Bmp(*BitmapToMemoryStreamByColors(bitmap, 2)).Bits(), 1);
  EXPECT_EQ(Bmp(*BitmapToMemoryStreamByColors(bitmap, 16)).Bits(), 4);
  // More than 256 colours means 24 bits, the bitmap's own depth, so the saved form comes back.
  EXPECT_EQ(Bmp(*BitmapToMemoryStreamByColors(bitmap, 300)).bytes, SavedForm(bitmap));
  // The global is restored right after the call, so the default checked in ColourCountsAndDepths
  // holds whichever order tests run in.
  const ReductionMethod saved = DefaultReductionMethod;
  DefaultReductionMethod = rmTruncate666;
  Bmp reduced(*BitmapToMemoryStreamByColors(bitmap, 256));
  DefaultReductionMethod = saved;
  EXPECT_EQ(reduced.Bits(), 8);
  // 216 shows the 666 truncation was used, so the method is read from DefaultReductionMethod at
  // call time.
  EXPECT_EQ(reduced.ColorsImportant(), 216u);
}

}  // namespace
}  // namespace lorvane
