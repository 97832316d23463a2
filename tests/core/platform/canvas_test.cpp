// Canvas: pixel access and byte order, filling, scaled and transparent blits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform/bmp_recipe.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"

namespace lorvane {
namespace {

using test::Quad;

// Sixteen entries, so every 4-bit value 0 to 15 names a colour; 1-bit sources reach only entries 0
// and 1, value 1 is (200, 100, 50) and value 2 is pure green, the key of the transparency cases.
const std::vector<RGBQuad> kColors = {Quad(10, 20, 30),  Quad(200, 100, 50), Quad(0, 255, 0),
                                      Quad(90, 90, 250), Quad(1, 2, 3),      Quad(4, 5, 6),
                                      Quad(7, 8, 9),     Quad(11, 12, 13),   Quad(14, 15, 16),
                                      Quad(17, 18, 19),  Quad(20, 21, 22),   Quad(23, 24, 25),
                                      Quad(26, 27, 28),  Quad(29, 30, 31),   Quad(32, 33, 34),
                                      Quad(35, 36, 37)};

// kDevice8 builds the same 8-bit DIB as k8Bit and then switches its handle to bmDDB, so the device
// path is read from identical pixels.
enum SourceKind { k1Bit, k4Bit, k8Bit, k24Bit, k32Bit, kDevice8 };
const char* KindName(SourceKind k) {
  // Indexed by the enum value, so the order here must match SourceKind.
  static const char* names[] = {"1 bit", "4 bits", "8 bits", "24 bits", "32 bits", "device 8 bits"};
  return names[k];
}

// A source bitmap of the kind whose pixel (x, y) has colour kColors[value],
// values given top row first (masked to one bit for 1-bit sources).
void MakeSource(Bitmap& b, SourceKind kind, const std::vector<std::vector<int>>& values) {
  const int h = static_cast<int>(values.size());
  const int w = static_cast<int>(values[0].size());
  const int bits = kind == k1Bit ? 1 : kind == k4Bit ? 4 : kind == k24Bit ? 24 : kind == k32Bit ? 32 : 8;
  b.NewDib(w, h, bits, bits <= 8 ? kColors : std::vector<RGBQuad>{});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A 1-bit source keeps only the low bit: 2 becomes 0 and 3 becomes 1, which is why the
      // bottom-left of the scaling test is (200, 100, 50) for 1 bit.
      const int v = bits == 1 ? values[y][x] & 1 : values[y][x];
      if (bits <= 8) {
        test::PutIndexAt(b.ScanLine(y), bits, x, v);
      } else {
        // Direct pixels take bits / 8 bytes each, stored blue, green, red.
        uint8_t* p = b.ScanLine(y) + x * (bits / 8);
        p[0] = kColors[v].rgbBlue;
        p[1] = kColors[v].rgbGreen;
        p[2] = kColors[v].rgbRed;
        if (bits == 32) p[3] = 0xA5;  // the unused byte must not leak into colours
      }
    }
  }
  if (kind == kDevice8) b.SetHandleType(bmDDB);
}

// Value (y * w + x + 1) % 16, always a valid kColors index; with w = 4, row 0 is 1, 2, 3, 4 and
// the last pixel of row 3 is 16 % 16 = 0.
std::vector<std::vector<int>> Grid(int w, int h) {
  std::vector<std::vector<int>> g(h, std::vector<int>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[y][x] = (y * w + x + 1) % 16;
  return g;
}

void MakeTarget(Bitmap& t, int w, int h, Color background) {
  // The tests expect untouched pixels to be the background, so the brush is set before SetSize.
  t.GetCanvas().SetBrushColor(background);
  t.SetSize(w, h);
}

TEST(Canvas, PixelValuesAndByteOrder) {
  Bitmap b;
  MakeTarget(b, 3, 2, clWhite);
  Canvas& c = b.GetCanvas();
  c.SetPixel(1, 0, RGB(0x11, 0x22, 0x33));
  // The target is 32 bits per pixel, so pixel 1 starts at byte 4.
  const uint8_t* p = b.ScanLine(0) + 4;
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x00}));  // B, G, R, X
  EXPECT_EQ(c.GetPixel(1, 0), RGB(0x11, 0x22, 0x33));
  uint32_t row[3];
  b.ReadRow32(0, row);
  // ReadRow32 packs red, green, blue as 0x00RRGGBB: (0x11, 0x22, 0x33) gives 0x00112233.
  EXPECT_EQ(row[1], 0x00112233u);

  c.SetPixel(0, 1, clBtnFace);  // system colours are resolved
  EXPECT_EQ(c.GetPixel(0, 1), RGB(192, 192, 192));

  // x = 3 is one past the right edge of a 3-wide bitmap; writes there are dropped and reads
  // outside give clBlack.
  c.SetPixel(3, 0, clRed);  // outside: ignored
  c.SetPixel(-1, 0, clRed);
  EXPECT_EQ(c.GetPixel(3, 0), clBlack);
  EXPECT_EQ(c.GetPixel(0, -1), clBlack);

  Bitmap dib;
  dib.NewDib(1, 1, 24);
  dib.ScanLine(0)[0] = 0x30;  // blue
  dib.ScanLine(0)[1] = 0x20;
  dib.ScanLine(0)[2] = 0x10;  // red
  EXPECT_EQ(dib.Pixel(0, 0), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(dib.GetCanvas().GetPixel(0, 0), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(dib.PixelFormat(), pd24Bit);  // reading does not convert

  EXPECT_EQ(c.NearestColor(clBtnFace), RGB(192, 192, 192));
  EXPECT_EQ(c.NearestColor(RGB(1, 2, 3)), RGB(1, 2, 3));
}

TEST(Canvas, FillRectIsClipped) {
  Bitmap b;
  MakeTarget(b, 4, 3, clWhite);
  Canvas& c = b.GetCanvas();
  c.SetBrushColor(clRed);
  // Right and Bottom are exclusive, so (-2, -1, 2, 2) clips to columns 0 and 1 of rows 0 and 1.
  c.FillRect(MakeRect(-2, -1, 2, 2));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(c.GetPixel(x, y), x < 2 && y < 2 ? clRed : clWhite) << x << "," << y;

  c.FillRect(MakeRect(3, 2, 10, 10));
  EXPECT_EQ(c.GetPixel(3, 2), clRed);
  EXPECT_EQ(c.GetPixel(2, 2), clWhite);

  // Nothing to fill: an indexed DIB stays as it is.
  Bitmap dib;
  dib.NewDib(2, 2, 8, kColors);
  // Both rectangles are empty after clipping, so the 8-bit format survives; only a real fill turns
  // the DIB into a 32-bit device bitmap while keeping its other pixels' colours.
  dib.GetCanvas().FillRect(MakeRect(2, 0, 5, 5));
  dib.GetCanvas().FillRect(MakeRect(1, 1, 0, 2));  // inverted
  EXPECT_EQ(dib.PixelFormat(), pd8Bit);
  dib.GetCanvas().FillRect(MakeRect(1, 1, 2, 2));
  EXPECT_EQ(dib.PixelFormat(), pdDevice);
  EXPECT_EQ(dib.BitCount(), 32);
  // The DIB's canvas brush was never set, so this shows the default brush fills white.
  EXPECT_EQ(dib.Pixel(1, 1), clWhite);
  EXPECT_EQ(dib.Pixel(0, 0), RGB(10, 20, 30));
}

TEST(Canvas, StretchBltScalesByNearestPixelFromEveryDepth) {
  for (SourceKind kind : {k1Bit, k4Bit, k8Bit, k24Bit, k32Bit, kDevice8}) {
    SCOPED_TRACE(KindName(kind));
    Bitmap src;
    // Each source pixel becomes a 2x2 block: target (0, 3) samples source (0, 1), value 3, which
    // is (90, 90, 250) except for 1 bit, where 3 & 1 = 1.
    MakeSource(src, kind, {{1, 2}, {3, 0}});
    Bitmap t;
    MakeTarget(t, 4, 4, clWhite);
    t.GetCanvas().StretchBlt(MakeRect(0, 0, 4, 4), src, MakeRect(0, 0, 2, 2));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(t.Pixel(x, y), src.Pixel(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(t.Pixel(0, 0), RGB(200, 100, 50));
    EXPECT_EQ(t.Pixel(0, 3), kind == k1Bit ? RGB(200, 100, 50) : RGB(90, 90, 250));
    const uint8_t* raw = t.ScanLine(0);
    // For 32-bit sources the 0xA5 written into the unused byte must not reach the target.
    EXPECT_EQ(raw[3], 0);  // the unused byte of drawn pixels is 0
    if (kind == kDevice8) {
      EXPECT_EQ(src.BitCount(), 8);  // the source was only read
    }
  }

  // Shrinking 4x4 to 2x2 takes every second pixel from the top left.
  Bitmap src;
  MakeSource(src, k8Bit, Grid(4, 4));
  Bitmap t;
  MakeTarget(t, 2, 2, clWhite);
  // Target x maps to source x * 4 / 2 = 2x, so columns and rows 0 and 2 are taken.
  t.GetCanvas().StretchBlt(MakeRect(0, 0, 2, 2), src, MakeRect(0, 0, 4, 4));
  EXPECT_EQ(t.Pixel(0, 0), src.Pixel(0, 0));
  EXPECT_EQ(t.Pixel(1, 0), src.Pixel(2, 0));
  EXPECT_EQ(t.Pixel(0, 1), src.Pixel(0, 2));
  EXPECT_EQ(t.Pixel(1, 1), src.Pixel(2, 2));
}

// Geometry: each case is checked pixel by pixel against the sampling rule
// (source x = sourceLeft + (x - destLeft) * sourceWidth / destWidth).
TEST(Canvas, StretchBltGeometry) {
  struct Case {
    const char* name;
    Rect dest;
    Rect source;
  } cases[] = {
      {"three to two", MakeRect(0, 0, 2, 1), MakeRect(0, 0, 3, 1)},
      {"two to three", MakeRect(0, 0, 3, 2), MakeRect(1, 1, 3, 3)},
      {"offset part", MakeRect(2, 1, 4, 3), MakeRect(1, 1, 3, 3)},
      {"clipped at the top left", MakeRect(-1, -2, 3, 2), MakeRect(0, 0, 4, 4)},
      {"clipped at the bottom right", MakeRect(3, 3, 9, 9), MakeRect(0, 0, 3, 3)},
      {"source beyond its bitmap", MakeRect(0, 0, 5, 5), MakeRect(-1, 2, 4, 7)},
      {"empty destination", MakeRect(2, 2, 2, 5), MakeRect(0, 0, 4, 4)},
      {"outside the target", MakeRect(6, 0, 9, 3), MakeRect(0, 0, 4, 4)},
  };
  Bitmap src;
  MakeSource(src, k24Bit, Grid(4, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap t;
    MakeTarget(t, 5, 5, clWhite);
    t.GetCanvas().StretchBlt(c.dest, src, c.source);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        Color expected = clWhite;
        if (x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom) {
          // Integer division truncates: for "two to three", source left 1 and width 2 over 3
          // target columns give x 0, 1, 2 mapping to 1, 1 + 2 / 3 = 1 and 1 + 4 / 3 = 2.
          const int sx = c.source.Left + (x - c.dest.Left) * c.source.Width() / c.dest.Width();
          const int sy = c.source.Top + (y - c.dest.Top) * c.source.Height() / c.dest.Height();
          // Samples outside the source bitmap draw nothing.
          if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) expected = src.Pixel(sx, sy);
        }
        EXPECT_EQ(t.Pixel(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST(Canvas, TransparentStretchBltLeavesOutOneColor) {
  struct Case {
    const char* name;
    SourceKind kind;
    Color key;
    bool keyLeftOut;
  } cases[] = {
      {"8 bits", k8Bit, RGB(0, 255, 0), true},
      {"24 bits", k24Bit, RGB(0, 255, 0), true},
      {"32 bits, unused byte set", k32Bit, RGB(0, 255, 0), true},
      {"no colour", k24Bit, clNone, false},
      {"colour not present", k24Bit, clWhite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap src;
    // The 32-bit case also checks that the 0xA5 unused byte is ignored when comparing against the
    // key.
    MakeSource(src, c.kind, {{1, 2}, {2, 3}});  // value 2 is (0, 255, 0)
    Bitmap t;
    MakeTarget(t, 4, 4, clNavy);
    t.GetCanvas().TransparentStretchBlt(MakeRect(0, 0, 4, 4), src, MakeRect(0, 0, 2, 2), c.key);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const Color drawn = src.Pixel(x / 2, y / 2);
        EXPECT_EQ(t.Pixel(x, y), c.keyLeftOut && drawn == RGB(0, 255, 0) ? clNavy : drawn) << x << "," << y;
      }
  }

  // A system colour is resolved before comparing.
  Bitmap face;
  face.NewDib(2, 1, 24);
  // Only the first pixel's three bytes become 192; the second stays 0, black.
  std::memset(face.ScanLine(0), 192, 3);
  Bitmap t;
  MakeTarget(t, 2, 1, clNavy);
  // clBtnFace resolves to (192, 192, 192), as at the PixelValuesAndByteOrder test, so the first
  // pixel is left out and the black one drawn.
  t.GetCanvas().TransparentStretchBlt(MakeRect(0, 0, 2, 1), face, MakeRect(0, 0, 2, 1), clBtnFace);
  EXPECT_EQ(t.Pixel(0, 0), clNavy);
  EXPECT_EQ(t.Pixel(1, 0), clBlack);
}

TEST(Canvas, DrawingABitmapOntoItself) {
  Bitmap b;
  MakeTarget(b, 4, 1, clWhite);
  const Color colors[4] = {clRed, clLime, clBlue, clYellow};
  for (int x = 0; x < 4; ++x) b.GetCanvas().SetPixel(x, 0, colors[x]);
  // Source and target overlap shifted right by one; the expected red, red, lime, blue shows every
  // pixel is read as it was before any write.
  b.GetCanvas().StretchBlt(MakeRect(1, 0, 4, 1), b, MakeRect(0, 0, 3, 1));
  EXPECT_EQ(b.Pixel(0, 0), clRed);
  EXPECT_EQ(b.Pixel(1, 0), clRed);
  EXPECT_EQ(b.Pixel(2, 0), clLime);
  EXPECT_EQ(b.Pixel(3, 0), clBlue);

  // Downwards, where rows already written would be read again without a copy.
  Bitmap column;
  MakeTarget(column, 1, 4, clWhite);
  for (int y = 0; y < 4; ++y) column.GetCanvas().SetPixel(0, y, colors[y]);
  column.GetCanvas().StretchBlt(MakeRect(0, 1, 1, 4), column, MakeRect(0, 0, 1, 3));
  EXPECT_EQ(column.Pixel(0, 1), clRed);
  EXPECT_EQ(column.Pixel(0, 2), clLime);
  EXPECT_EQ(column.Pixel(0, 3), clBlue);

  // In a one-row bitmap the bottom-left pixel is (0, 0), red after the copy above.
  b.SetTransparent(true);  // auto transparent colour: the bottom-left pixel, red
  b.GetCanvas().StretchDraw(MakeRect(0, 0, 2, 1), &b);
  EXPECT_EQ(b.Pixel(0, 0), clRed);
  // Target x = 1 samples source x = 2; target x = 0 samples red, the key, so it keeps the red
  // already there.
  EXPECT_EQ(b.Pixel(1, 0), clLime);  // source pixel 2 of the 2:1 shrink
}

TEST(Canvas, BitmapDrawHonoursItsTransparency) {
  Bitmap src;
  MakeSource(src, k8Bit, {{1, 2}, {0, 3}});  // bottom-left colour is value 0
  Bitmap t;
  MakeTarget(t, 2, 2, clNavy);
  t.GetCanvas().StretchDraw(MakeRect(0, 0, 2, 2), &src);
  EXPECT_EQ(t.Pixel(0, 1), RGB(10, 20, 30));

  // FillRect reuses the navy brush set by MakeTarget to clear the target between draws.
  src.SetTransparent(true);
  t.GetCanvas().FillRect(MakeRect(0, 0, 2, 2));
  t.GetCanvas().Draw(0, 0, &src);
  EXPECT_EQ(t.Pixel(0, 1), clNavy);
  EXPECT_EQ(t.Pixel(1, 1), RGB(90, 90, 250));

  // An explicit colour replaces the bottom-left one: now value 3 is left out and value 0 is drawn.
  src.SetTransparentColor(RGB(90, 90, 250));
  t.GetCanvas().FillRect(MakeRect(0, 0, 2, 2));
  t.GetCanvas().Draw(0, 0, &src);
  EXPECT_EQ(t.Pixel(0, 1), RGB(10, 20, 30));
  EXPECT_EQ(t.Pixel(1, 1), clNavy);
}

TEST(Canvas, DrawAndStretchDrawPassTheirRectangles) {
  // A Graphic that only records the rectangles it is asked to draw into, sized 7 x 5.
  class Recorder : public Graphic {
   public:
    void Draw(Canvas&, const Rect& rect) override { rects.push_back(rect); }
    bool GetEmpty() override { return false; }
    int GetWidth() override { return 7; }
    int GetHeight() override { return 5; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(Stream&) override {}
    void SaveToStream(Stream&) override {}
    std::vector<Rect> rects;
  } recorder;
  Bitmap t;
  MakeTarget(t, 2, 2, clWhite);
  t.GetCanvas().Draw(3, 4, &recorder);
  t.GetCanvas().StretchDraw(MakeRect(1, 2, 30, 40), &recorder);
  t.GetCanvas().Draw(0, 0, nullptr);
  t.GetCanvas().StretchDraw(MakeRect(0, 0, 1, 1), nullptr);
  // Draw at (3, 4) passes a rectangle of the graphic's 7 x 5 size, (3, 4, 10, 9); StretchDraw
  // passes its rectangle unchanged even though it exceeds the 2x2 target; both null draws record
  // nothing.
  EXPECT_EQ(recorder.rects, (std::vector<Rect>{MakeRect(3, 4, 10, 9), MakeRect(1, 2, 30, 40)}));
}

TEST(Canvas, FullHdBlitIsFast) {
  const int w = 1920;
  const int h = 1080;
  struct Case {
    const char* name;
    int bits;
  } cases[] = {{"32-bit device", 32}, {"8-bit palette", 8}};
  for (const Case& c : cases) {
    Bitmap src;
    src.NewDib(w, h, c.bits, c.bits == 8 ? test::DistinctTable(256) : std::vector<RGBQuad>{});
    // Every byte of row y is y & 0xFF, so 8-bit rows hold one palette index and 32-bit rows a
    // grey.
    for (int y = 0; y < h; ++y) std::memset(src.ScanLine(y), y & 0xFF, src.RowBytes());
    if (c.bits == 32) src.SetHandleType(bmDDB);
    Bitmap t;
    MakeTarget(t, w, h, clWhite);
    const int runs = 5;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) t.GetCanvas().StretchBlt(MakeRect(0, 0, w, h), src, MakeRect(0, 0, w, h));
    // The mean time of one blit over the five runs.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("[ figure   ] 1920x1080 1:1 blit from %s: %.2f ms\n", c.name, ms);
    // Saved as a test property named by bit depth, e.g. blit_ms_32, beside the printed figure.
    RecordProperty(std::string("blit_ms_") + std::to_string(c.bits), std::to_string(ms));
    EXPECT_EQ(t.Pixel(100, 7), src.Pixel(100, 7));
    // A hang guard, generous for sanitizer builds and a busy machine.
    EXPECT_LT(ms, 500.0) << c.name;
  }
}

}  // namespace
}  // namespace lorvane
