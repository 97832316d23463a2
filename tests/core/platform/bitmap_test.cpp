// Bitmap: forms, pixel formats, resizing, monochrome, transparency, Assign.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/bmp_recipe.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

using test::Field16;
using test::Field32;
using test::Quad;
using test::SaveBytes;

// A graphic that is not a bitmap; it can optionally hand itself to a bitmap.
class TinyGraphic : public Graphic {
 public:
  // The name appears verbatim in the EConvertError message that AssignFromOtherGraphics expects
  // when this graphic cannot fill a bitmap.
  const char* ClassName() const override { return "TTinyGraphic"; }
  // Records the target rectangle so a test can check where the bitmap asked to be drawn, then
  // fills it with lime so the drawn area shows up in pixel reads.
  void Draw(Canvas& canvas, const Rect& rect) override {
    drawnInto = rect;
    canvas.SetBrushColor(clLime);
    canvas.FillRect(rect);
  }
  // Fixed 3x2 and never empty, so AssignTo below can size a bitmap from these values.
  bool GetEmpty() override { return false; }
  int GetWidth() override { return 3; }
  int GetHeight() override { return 2; }
  // Size changes and streaming are ignored; only drawing and AssignTo matter to these tests.
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(Stream&) override {}
  void SaveToStream(Stream&) override {}
  // With handlesBitmaps off, or for a destination that is not a Bitmap, this falls back to
  // Graphic::AssignTo, and the test then expects Bitmap::Assign to raise EConvertError; otherwise
  // it sizes the bitmap to 3x2 and draws itself at the origin, so Draw receives Bounds(0, 0, 3,
  // 2).
  void AssignTo(Persistent* dest) override {
    auto* bitmap = dynamic_cast<Bitmap*>(dest);
    if (!handlesBitmaps || !bitmap) return Graphic::AssignTo(dest);
    bitmap->SetSize(GetWidth(), GetHeight());
    bitmap->GetCanvas().Draw(0, 0, this);
  }

  // Off by default, so a plain TinyGraphic exercises the failing Assign path.
  bool handlesBitmaps = false;
  // Stays zero until Draw is called.
  Rect drawnInto{};
};

// An 8-bit 3x2 DIB: indices 0 1 2 / 3 4 5 into a table of distinct colours.
void MakeIndexed8(Bitmap& b) {
  // Each of the six indices picks a different table entry, so pixel colours tell positions apart.
  b.NewDib(3, 2, 8, test::DistinctTable(8));
  // ScanLine(y) counts rows from the top and holds one byte per pixel at 8 bits; for example (2,
  // 1) gets 1 * 3 + 2 = 5.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.ScanLine(y)[x] = uint8_t(y * 3 + x);
}

// A 24-bit DIB from colour values, rows top first.
void MakeTrueColor(Bitmap& b, const std::vector<std::vector<Color>>& rows, int bits = 24) {
  // rows must be non-empty and rectangular, because the width is taken from the first row only.
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  b.NewDib(w, h, bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // 3 bytes per pixel at 24 bits and 4 at 32 bits; at 32 bits the fourth byte is not written.
      uint8_t* p = b.ScanLine(y) + x * (bits / 8);
      // DIB pixels are stored blue, green, red.
      p[0] = GetBValue(rows[y][x]);
      p[1] = GetGValue(rows[y][x]);
      p[2] = GetRValue(rows[y][x]);
    }
}

// Reads row by row from the top, left to right, so two bitmaps compare equal by colour whatever
// their storage form or depth.
std::vector<Color> AllPixels(Bitmap& b) {
  std::vector<Color> out;
  for (int y = 0; y < b.GetHeight(); ++y)
    for (int x = 0; x < b.GetWidth(); ++x) out.push_back(b.Pixel(x, y));
  return out;
}

TEST(Bitmap, NewBitmapIsEmptyDeviceForm) {
  Bitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), pdDevice);
  EXPECT_EQ(b.HandleType(), bmDDB);
  EXPECT_TRUE(b.GetPalette().empty());
  EXPECT_FALSE(b.Monochrome());

  // Sizing an empty device-form bitmap gives 32 bits and paints the new area with the canvas
  // brush, white by default.
  b.SetSize(3, 2);
  EXPECT_FALSE(b.Empty());
  EXPECT_EQ(b.BitCount(), 32);
  EXPECT_EQ(b.PixelFormat(), pdDevice);
  EXPECT_EQ(b.Pixel(2, 1), clWhite);  // the default brush

  Bitmap red;
  // The brush is set before the size so the area created by SetHeight is painted red.
  red.GetCanvas().SetBrushColor(clRed);
  red.SetWidth(2);
  // Width alone is not enough: the bitmap stays empty while the height is zero.
  EXPECT_TRUE(red.Empty());
  red.SetHeight(1);
  EXPECT_EQ(red.Pixel(1, 0), clRed);
}

TEST(Bitmap, ResizeKeepsOverlapAndFillsWithBrush) {
  struct Case {
    const char* name;
    int bits;  // 0: device form
  } cases[] = {{"device", 0}, {"1 bit", 1}, {"4 bits", 4}, {"8 bits", 8}, {"24 bits", 24}, {"32 bits", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b;
    std::vector<RGBQuad> table = {Quad(0, 0, 0), Quad(255, 255, 255), Quad(0, 0, 255), Quad(255, 0, 0)};
    // The device case is built as a 32-bit DIB and then turned into device form; the true-colour
    // cases stay DIBs at their own depth.
    if (c.bits == 0 || c.bits >= 24) {
      MakeTrueColor(b, {{clBlack, clWhite}, {clBlue, clBlack}}, c.bits == 0 ? 32 : c.bits);
      if (c.bits == 0) b.SetHandleType(bmDDB);
    } else {
      b.NewDib(2, 2, c.bits, table);
      test::PutIndexAt(b.ScanLine(0), c.bits, 1, 1);
      // At 1 bit only indices 0 and 1 exist, so the second row writes 0 there instead of 2.
      test::PutIndexAt(b.ScanLine(1), c.bits, 0, c.bits == 1 ? 0 : 2);
    }
    // Colours read before the resize; the overlapping area must keep exactly these.
    const Color before[4] = {b.Pixel(0, 0), b.Pixel(1, 0), b.Pixel(0, 1), b.Pixel(1, 1)};
    b.GetCanvas().SetBrushColor(clRed);
    int changes = 0;
    // SetSize reallocates and fills, yet must fire exactly one change notification.
    b.OnChange = [&](Object*) { ++changes; };
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1);
    if (c.bits == 0) {
      EXPECT_EQ(b.PixelFormat(), pdDevice);
    } else {
      EXPECT_EQ(b.HandleType(), bmDIB);
      EXPECT_EQ(b.BitCount(), c.bits);
    }
    EXPECT_EQ(b.Pixel(0, 0), before[0]);
    EXPECT_EQ(b.Pixel(1, 0), before[1]);
    EXPECT_EQ(b.Pixel(0, 1), before[2]);
    EXPECT_EQ(b.Pixel(1, 1), before[3]);
    // Red where the table has it; the nearest table colour (black) at 1 bit.
    const Color fill = c.bits == 1 ? clBlack : clRed;
    EXPECT_EQ(b.Pixel(2, 0), fill);
    EXPECT_EQ(b.Pixel(0, 2), fill);
    EXPECT_EQ(b.Pixel(2, 2), fill);

    // Shrinking keeps the top-left part: rows keep their place counted from the top, so (0, 1)
    // still holds the old bottom-left colour.
    b.SetSize(1, 2);
    EXPECT_EQ(b.Pixel(0, 0), before[0]);
    EXPECT_EQ(b.Pixel(0, 1), before[2]);
  }
}

TEST(Bitmap, DeviceFormKeepsPaletteAndExpandsOnlyOnWrite) {
  Bitmap b;
  MakeIndexed8(b);
  const std::vector<Color> colors = AllPixels(b);
  // Snapshot of the 8-bit palette, compared after each change of form.
  const Palette table = b.GetPalette();
  ASSERT_EQ(table.size(), 256u);

  // Switching to device form keeps the 8-bit rows and the palette as they are.
  b.SetHandleType(bmDDB);
  EXPECT_EQ(b.PixelFormat(), pdDevice);
  EXPECT_EQ(b.BitCount(), 8);
  EXPECT_EQ(b.GetPalette(), table);
  // Reading leaves the indexed rows alone.
  const Bitmap& view = b;
  EXPECT_EQ(view.ScanLine(1)[2], 5);
  EXPECT_EQ(AllPixels(b), colors);
  EXPECT_EQ(b.GetCanvas().GetPixel(1, 1), colors[4]);
  uint32_t row[3];
  // ReadRow32 yields 0x00RRGGBB words looked up in the table; pixel 1 of the top row is index 1.
  b.ReadRow32(0, row);
  const RGBQuad& q = table[1];
  EXPECT_EQ(row[1], uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
  EXPECT_EQ(b.BitCount(), 8);

  // Writing access expands to 32 bits; the palette is still answered.
  b.ScanLine(0);
  EXPECT_EQ(b.BitCount(), 32);
  EXPECT_EQ(b.PixelFormat(), pdDevice);
  EXPECT_EQ(b.GetPalette(), table);
  EXPECT_EQ(AllPixels(b), colors);

  // Back to a DIB: a 32-bit one now, which has no palette.
  b.SetHandleType(bmDIB);
  EXPECT_EQ(b.PixelFormat(), pd32Bit);
  EXPECT_TRUE(b.GetPalette().empty());
  EXPECT_EQ(AllPixels(b), colors);
}

TEST(Bitmap, DeviceFormExpandsOnCanvasWriteAndOnSave) {
  Bitmap drawn;
  MakeIndexed8(drawn);
  drawn.SetHandleType(bmDDB);
  // A canvas write expands the rows just like a writable ScanLine.
  drawn.GetCanvas().SetPixel(0, 0, clRed);
  EXPECT_EQ(drawn.BitCount(), 32);
  EXPECT_EQ(drawn.Pixel(0, 0), clRed);

  Bitmap saved;
  MakeIndexed8(saved);
  const std::vector<Color> colors = AllPixels(saved);
  saved.SetHandleType(bmDDB);
  // Saving device form writes the expanded 32-bit rows: offset 28 is the bit count, offset 10 the
  // pixel offset, and 54 is the 14-byte file header plus the 40-byte info header; 3 pixels at 4
  // bytes need no row padding.
  std::vector<uint8_t> bytes = SaveBytes(saved);
  EXPECT_EQ(Field16(bytes, 28), 32);
  EXPECT_EQ(Field32(bytes, 10), 54u);  // no colour table
  EXPECT_EQ(bytes.size(), 54u + 4 * 3 * 2);
  Bitmap loaded;
  test::LoadBytes(loaded, bytes);
  EXPECT_EQ(loaded.PixelFormat(), pd32Bit);
  EXPECT_EQ(AllPixels(loaded), colors);

  // Switching back before any write gives the indexed DIB again.
  Bitmap untouched;
  MakeIndexed8(untouched);
  untouched.SetHandleType(bmDDB);
  // With no write in between, the rows are still 8-bit, so the DIB comes back indexed.
  untouched.SetHandleType(bmDIB);
  EXPECT_EQ(untouched.PixelFormat(), pd8Bit);
}

TEST(Bitmap, PixelFormatConversions) {
  Bitmap b;
  MakeIndexed8(b);
  const std::vector<Color> colors = AllPixels(b);
  // Widening to 24 bits resolves each index to its colour and drops the palette.
  b.SetPixelFormat(pd24Bit);
  EXPECT_EQ(b.PixelFormat(), pd24Bit);
  EXPECT_TRUE(b.GetPalette().empty());
  EXPECT_EQ(AllPixels(b), colors);
  b.SetPixelFormat(pd32Bit);
  EXPECT_EQ(b.BitCount(), 32);
  EXPECT_EQ(AllPixels(b), colors);

  // To 1 bit: black or white by luminance.
  Bitmap mono;
  // White and yellow count as light, dark red and navy as dark.
  MakeTrueColor(mono, {{clWhite, RGB(128, 0, 0), clYellow, clNavy}});
  mono.SetPixelFormat(pd1Bit);
  EXPECT_TRUE(mono.Monochrome());
  EXPECT_EQ(AllPixels(mono), (std::vector<Color>{clWhite, clBlack, clWhite, clBlack}));

  // To 4 bits: the nearest of the 16 standard colours.
  Bitmap sixteen;
  MakeTrueColor(sixteen, {{RGB(250, 5, 5), RGB(190, 190, 200), RGB(0, 120, 130)}});
  sixteen.SetPixelFormat(pd4Bit);
  EXPECT_EQ(sixteen.ColorTable().size(), 16u);
  EXPECT_EQ(AllPixels(sixteen), (std::vector<Color>{clRed, clSilver, clTeal}));

  // To 8 bits from true colour: the 6x6x6 cube.
  Bitmap cube;
  // The cube has six levels per channel, and a step of red moves 36 indices, so full red is index
  // 5 * 36; levels are multiples of 51, so grey 100 maps to the nearest level, 102.
  MakeTrueColor(cube, {{clRed, RGB(100, 100, 100)}});
  cube.SetPixelFormat(pd8Bit);
  EXPECT_EQ(cube.ScanLine(0)[0], 5 * 36);
  EXPECT_EQ(AllPixels(cube), (std::vector<Color>{clRed, RGB(102, 102, 102)}));

  // Widening indexed rows keeps indices and table.
  Bitmap wide;
  // 0x40 is 01000000, so the three 1-bit pixels are indices 0, 1, 0; after widening each takes one
  // byte and table entries past the two given are black.
  wide.NewDib(3, 1, 1, {Quad(9, 9, 9), Quad(7, 7, 7)});
  wide.ScanLine(0)[0] = 0x40;
  wide.SetPixelFormat(pd8Bit);
  EXPECT_EQ(std::vector<uint8_t>(wide.ScanLine(0), wide.ScanLine(0) + 3), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(wide.ColorTable()[1], Quad(7, 7, 7));
  EXPECT_EQ(wide.ColorTable()[2], Quad(0, 0, 0));

  // Device form of indexed rows back to the same depth changes nothing else.
  Bitmap device;
  MakeIndexed8(device);
  // No write happens in between, so going back to the same depth finds the original indices.
  device.SetPixelFormat(pdDevice);
  EXPECT_EQ(device.PixelFormat(), pdDevice);
  device.SetPixelFormat(pd8Bit);
  EXPECT_EQ(device.PixelFormat(), pd8Bit);
  EXPECT_EQ(device.ScanLine(1)[2], 5);

  // b is 32-bit at this point; a 16-bit target is not supported.
  EXPECT_THROW(b.SetPixelFormat(pd16Bit), EInvalidGraphicOperation);
}

TEST(Bitmap, MonochromeDetection) {
  struct Case {
    const char* name;
    int bits;
    std::vector<RGBQuad> table;
    bool device;
    bool written;
    bool monochrome;
  } cases[] = {
      {"black and white", 1, {Quad(0, 0, 0), Quad(255, 255, 255)}, false, false, true},
      {"white and black", 1, {Quad(255, 255, 255), Quad(0, 0, 0)}, false, false, false},
      {"almost white", 1, {Quad(0, 0, 0), Quad(255, 255, 254)}, false, false, false},
      {"device form", 1, {Quad(0, 0, 0), Quad(255, 255, 255)}, true, false, true},
      {"device form drawn on", 1, {Quad(0, 0, 0), Quad(255, 255, 255)}, true, true, false},
      {"four bits", 4, {Quad(0, 0, 0), Quad(255, 255, 255)}, false, false, false},
  };
  // Only a 1-bit table of exact black then exact white counts as monochrome; a device-form copy
  // stays monochrome until a canvas write expands it to 32 bits.
  for (const Case& c : cases) {
    Bitmap b;
    // The 4-bit case gets the same two-entry table, so only its depth makes it not monochrome.
    b.NewDib(2, 2, c.bits, c.table);
    if (c.device) b.SetHandleType(bmDDB);
    if (c.written) b.GetCanvas().SetPixel(0, 0, clWhite);
    EXPECT_EQ(b.Monochrome(), c.monochrome) << c.name;
  }
}

TEST(Bitmap, SetMonochrome) {
  Bitmap b;
  MakeTrueColor(b, {{clWhite, clBlack}, {clYellow, clBlue}});
  // Maps each pixel by luminance into a 1-bit black and white DIB.
  b.SetMonochrome(true);
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(b.PixelFormat(), pd1Bit);
  EXPECT_EQ(AllPixels(b), (std::vector<Color>{clWhite, clBlack, clWhite, clBlack}));

  // Clearing it gives device form, with the black and white colours kept.
  b.SetMonochrome(false);
  EXPECT_FALSE(b.Monochrome());
  EXPECT_EQ(b.PixelFormat(), pdDevice);
  EXPECT_EQ(AllPixels(b), (std::vector<Color>{clWhite, clBlack, clWhite, clBlack}));

  // A 1-bit bitmap of other colours is mapped again.
  Bitmap tinted;
  tinted.NewDib(2, 1, 1, {Quad(200, 200, 200), Quad(20, 20, 20)});
  // 0x40 puts index 0 (light grey) at pixel 0 and index 1 (dark grey) at pixel 1; the remap turns
  // them into white and black.
  tinted.ScanLine(0)[0] = 0x40;
  tinted.SetMonochrome(true);
  EXPECT_TRUE(tinted.Monochrome());
  EXPECT_EQ(AllPixels(tinted), (std::vector<Color>{clWhite, clBlack}));

  // A monochrome bitmap in device form only changes its form.
  Bitmap device;
  // Already black and white, so SetMonochrome only brings it back from device form to a 1-bit DIB.
  device.NewDib(2, 1, 1, {Quad(0, 0, 0), Quad(255, 255, 255)});
  device.SetHandleType(bmDDB);
  device.SetMonochrome(true);
  EXPECT_EQ(device.PixelFormat(), pd1Bit);
}

TEST(Bitmap, TransparentColor) {
  Bitmap b;
  // An empty bitmap in auto mode has no pixel to take a colour from.
  EXPECT_EQ(b.TransparentColor(), clDefault);
  MakeTrueColor(b, {{clRed, clGreen, clBlue}, {clYellow, clAqua, clFuchsia}});
  EXPECT_EQ(b.GetTransparentMode(), tmAuto);
  EXPECT_EQ(b.TransparentColor(), clYellow);  // first pixel of the bottom row

  // Setting a colour switches the mode to fixed.
  b.SetTransparentColor(clBtnFace);
  EXPECT_EQ(b.GetTransparentMode(), tmFixed);
  EXPECT_EQ(b.TransparentColor(), clBtnFace);  // as set, not resolved

  // Back in auto mode the colour is taken from the pixels again.
  b.SetTransparentMode(tmAuto);
  EXPECT_EQ(b.TransparentColor(), clYellow);

  // The transparent flag is separate from the colour and its mode.
  EXPECT_FALSE(b.GetTransparent());
  b.SetTransparent(true);
  EXPECT_TRUE(b.GetTransparent());
  EXPECT_TRUE(b.Transparent());
}

TEST(Bitmap, AssignFromBitmapIsADeepCopy) {
  Bitmap source;
  MakeIndexed8(source);
  source.SetHandleType(bmDDB);
  source.SetResolution(100, 200);
  source.SetTransparent(true);
  source.SetTransparentColor(clLime);

  Bitmap copy;
  int changes = 0;
  copy.OnChange = [&](Object* sender) {
    EXPECT_EQ(sender, &copy);
    ++changes;
  };
  // Assign copies the form, the unexpanded rows, the palette, the resolution and the transparency
  // settings, and notifies once with the copy as sender.
  copy.Assign(&source);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.PixelFormat(), pdDevice);
  EXPECT_EQ(copy.BitCount(), 8);  // still not expanded
  EXPECT_EQ(copy.GetPalette(), source.GetPalette());
  EXPECT_EQ(AllPixels(copy), AllPixels(source));
  EXPECT_EQ(copy.XPelsPerMeter(), 100);
  EXPECT_EQ(copy.YPelsPerMeter(), 200);
  EXPECT_TRUE(copy.GetTransparent());
  EXPECT_EQ(copy.GetTransparentMode(), tmFixed);
  EXPECT_EQ(copy.TransparentColor(), clLime);

  // Writing into the copy expands only the copy; the source keeps its own 8-bit rows.
  copy.GetCanvas().SetPixel(0, 0, clRed);
  EXPECT_NE(source.Pixel(0, 0), clRed);
  EXPECT_EQ(source.BitCount(), 8);

  Bitmap mono;
  mono.NewDib(1, 1, 1, {Quad(0, 0, 0), Quad(255, 255, 255)});
  // A later Assign replaces everything, including the monochrome table.
  copy.Assign(&mono);
  EXPECT_TRUE(copy.Monochrome());

  // Assigning nullptr clears the bitmap back to an empty device-form one.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.PixelFormat(), pdDevice);
}

TEST(Bitmap, AssignFromOtherGraphics) {
  TinyGraphic tiny;
  Bitmap b;
  MakeIndexed8(b);
  // With handlesBitmaps off, the failing Assign names both classes and leaves the target's 8-bit
  // rows in place.
  try {
    b.Assign(&tiny);
    ADD_FAILURE() << "assigned";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TTinyGraphic to a TBitmap");
  }
  EXPECT_EQ(b.PixelFormat(), pd8Bit);

  // A graphic that knows how to fill a bitmap does so through AssignTo.
  tiny.handlesBitmaps = true;
  Bitmap filled;
  // Now Assign goes through TinyGraphic::AssignTo, which sizes the bitmap to 3x2 and draws lime
  // over all of it.
  filled.Assign(&tiny);
  EXPECT_EQ(filled.GetWidth(), 3);
  EXPECT_EQ(filled.GetHeight(), 2);
  EXPECT_EQ(filled.Pixel(2, 1), clLime);
  EXPECT_EQ(tiny.drawnInto, Bounds(0, 0, 3, 2));
}

// A bitmap that took over top-down rows shows, saves, copies, resizes,
// expands and draws like one whose rows were written the usual way.
TEST(Bitmap, TopDownRowsBehaveLikeWrittenRows) {
  // Both builds give the same 4x3 image, index y * 4 + x at (x, y); 4 bytes per row need no
  // padding, so the adopted buffer holds exactly width * height bytes, top row first.
  auto make = [](Bitmap& b, bool topDown) {
    constexpr int kWidth = 4, kHeight = 3;
    if (!topDown) {
      b.NewDib(kWidth, kHeight, 8, test::DistinctTable(8));
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) b.ScanLine(y)[x] = uint8_t(y * kWidth + x);
      return;
    }
    PixelBuffer rows(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) rows.data()[i] = uint8_t(i);
    b.NewDibFromTopDownRows(kWidth, kHeight, 8, test::DistinctTable(8), std::move(rows));
  };
  // Each step is applied to both bitmaps; the first does nothing and checks the bare adoption.
  const std::vector<std::function<void(Bitmap&)>> steps = {
      [](Bitmap&) {},
      [](Bitmap& b) { b.SetHandleType(bmDDB); },
      [](Bitmap& b) {
        b.SetHandleType(bmDDB);
        b.ScanLine(1)[0] ^= 0xFF;  // expands to 32 bits
      },
      [](Bitmap& b) { b.SetSize(5, 2); },
      [](Bitmap& b) { b.SetSize(3, 5); },
      [](Bitmap& b) { b.SetPixelFormat(pd4Bit); },
      [](Bitmap& b) {
        // Round trip through a copy and an emptied bitmap.
        Bitmap copy;
        copy.Assign(&b);
        b.SetSize(0, 0);
        b.Assign(&copy);
      },
      [](Bitmap& b) {
        Bitmap source;
        source.Assign(&b);
        // Stretches a copy of the bitmap to twice its width over itself.
        b.GetCanvas().StretchDraw(Rect{0, 0, b.GetWidth() * 2, b.GetHeight()}, &source);
      },
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    Bitmap written, adopted;
    make(written, false);
    make(adopted, true);
    steps[i](written);
    steps[i](adopted);
    EXPECT_EQ(AllPixels(adopted), AllPixels(written));
    // Equal saved bytes mean the adopted rows are written out in the same order and padding as
    // written ones.
    EXPECT_EQ(SaveBytes(adopted), SaveBytes(written));
  }

  Bitmap wrong;
  // 11 bytes cannot hold 4 x 3 pixels at one byte each.
  EXPECT_THROW(wrong.NewDibFromTopDownRows(4, 3, 8, {}, PixelBuffer(11)), EInvalidGraphicOperation);
}

TEST(Bitmap, ScanLineOutOfRangeRaises) {
  Bitmap b;
  MakeIndexed8(b);
  // Valid rows are 0 to height - 1.
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
  // Pixel past the width answers black instead of raising.
  EXPECT_EQ(b.Pixel(3, 0), clBlack);
}

}  // namespace
}  // namespace lorvane
