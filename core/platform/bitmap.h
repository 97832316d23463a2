// Bitmap: a device-independent bitmap (DIB) of 1, 4, 8, 24 or 32 bits per
// pixel with its colour table, loaded from and saved as a Windows BMP image.
//
// Rows are stored bottom-up, each padded to a multiple of 4 bytes; 24-bit
// pixels are blue, green, red; 32-bit pixels blue, green, red, unused. A
// bitmap made from top-down rows (NewDibFromTopDownRows) keeps them that way
// until its rows are rebuilt; ScanLine and the BMP form are alike for both.
//
// A bitmap can also be in "device form" (HandleType bmDDB), the form the
// display draws fastest: it reports pdDevice and 32-bit pixels, but keeps the
// colour table it came with so that GetPalette still answers its colours.
// Converting to device form is cheap: the indexed rows are kept and only
// expanded to 32 bits when something writes to the pixels (saving widens
// them row by row as they are written and keeps the indexed rows).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/color.h"
#include "platform/graphic.h"
#include "platform/pixel_buffer.h"
#include "platform/pixel_depth.h"

namespace lorvane {

enum BitmapHandleType : uint8_t { bmDIB, bmDDB };

// A bitmap's colour table, shared by copies until one of them is given
// another: the frames of an animation decode to bitmaps with the same table,
// and a table of 256 entries would otherwise cost each of them a kilobyte.
class SharedPalette {
 public:
  SharedPalette() = default;
  SharedPalette(std::vector<RGBQuad> table);  // NOLINT: a table is a palette
  SharedPalette(std::initializer_list<RGBQuad> entries) : SharedPalette(std::vector<RGBQuad>(entries)) {}
  SharedPalette& operator=(std::vector<RGBQuad> table);

  const std::vector<RGBQuad>& Get() const;
  operator const std::vector<RGBQuad>&() const { return Get(); }  // NOLINT
  size_t size() const { return Get().size(); }
  bool empty() const { return Get().empty(); }
  const RGBQuad& operator[](size_t index) const { return Get()[index]; }
  void clear() { table_.reset(); }
  // Whether the two share one table.
  bool SameAs(const SharedPalette& other) const { return table_ == other.table_; }

 private:
  std::shared_ptr<const std::vector<RGBQuad>> table_;  // nullptr: empty
};
enum TransparentMode : uint8_t { tmAuto, tmFixed };

// Bytes in one row of a DIB: the bits rounded up to the alignment, in bytes.
int DibRowBytes(int width, int bitCount);

class Bitmap : public Graphic {
 public:
  Bitmap();
  ~Bitmap() override;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  const char* ClassName() const override { return "TBitmap"; }

  // Takes a copy of another bitmap (pixels, colour table, form, flags), or
  // becomes empty for no source; other sources go through AssignTo and fail
  // with the conversion error when they cannot supply a bitmap.
  void Assign(Persistent* source) override;

  // Stretch-draws the whole bitmap into rect; when the bitmap is transparent
  // (Transparent flag set) its TransparentColor is left out.
  void Draw(Canvas& canvas, const Rect& rect) override;
  bool GetEmpty() override;
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  // Resizes; existing pixels are kept where they overlap and new pixels take
  // the canvas brush colour.
  void SetSize(int width, int height);
  // The colour table as a palette; empty for 24- and 32-bit DIBs.
  Palette GetPalette() override;
  bool GetTransparent() override;

  // Windows BMP image: file header, info header (or core header on load),
  // colour table, pixels. Loading reads from the stream's position and makes
  // a DIB of the file's depth; 16-bit images become 24-bit ones. Malformed
  // images raise EInvalidGraphic, short data EReadError, and leave the
  // bitmap as it was.
  void LoadFromStream(Stream& stream) override;
  // Saves the DIB as it is held; a device-form bitmap saves as 32 bits
  // without a colour table. An empty bitmap writes nothing.
  void SaveToStream(Stream& stream) override;

  // Pixel form.
  PixelDepth PixelFormat() const;
  // Converts the pixels to the given form (1, 4, 8, 24, 32 bits or device).
  // Indexed rows widen keeping their indices and table; other pixels going to
  // 1 or 4 bits take the nearest colour of a fixed black-and-white or
  // 16-colour table, and going to 8 bits the nearest of a 6x6x6 colour cube.
  // Other depths raise EInvalidGraphicOperation.
  void SetPixelFormat(PixelDepth depth);
  BitmapHandleType HandleType() const { return device_ ? bmDDB : bmDIB; }
  // Switches to device form, keeping the colour table. Back to bmDIB, the
  // bitmap keeps the rows it holds: indexed rows not yet expanded stay
  // indexed, expanded ones make a 32-bit DIB.
  void SetHandleType(BitmapHandleType type);
  // Bits per pixel of the stored rows (1, 4, 8, 24 or 32); 32 in device form
  // once the pixels have been expanded.
  int BitCount() const { return bitCount_; }

  // A 1-bit bitmap whose colours are black (0) and white (1).
  bool Monochrome() const;
  // Setting true turns the bitmap into a 1-bit black-and-white DIB (nearest
  // colour by luminance); false leaves a monochrome bitmap as device form.
  void SetMonochrome(bool value);

  // With tmAuto the transparent colour is the bottom-left pixel's colour;
  // with tmFixed it is the value set. Setting a colour switches to tmFixed.
  // An empty bitmap, or tmFixed with no colour set, answers as tmAuto would;
  // an empty bitmap's automatic colour is clDefault.
  Color TransparentColor();
  void SetTransparentColor(Color color);
  TransparentMode GetTransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TransparentMode mode) { transparentMode_ = mode; }

  // The colour table (2^bits entries for 1, 4 and 8 bits; kept in device
  // form; empty for true colour).
  const std::vector<RGBQuad>& ColorTable() const { return colorTable_.Get(); }
  void SetColorTable(const std::vector<RGBQuad>& table);

  // Raw rows: row y counted from the top of the picture. Writing through
  // ScanLine in device form expands the pixels to 32 bits first.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;
  // The rows as stored: bottom-up but for a bitmap made from top-down rows.
  uint8_t* Bits();
  const uint8_t* Bits() const { return pixels_.data(); }
  int RowBytes() const { return DibRowBytes(width_, bitCount_); }

  // Creates a DIB of the given size and bits per pixel, zero-filled, with the
  // given colour table (padded or cut to 2^bits entries for indexed depths;
  // a table of exactly that size is shared, not copied).
  void NewDib(int width, int height, int bitCount, SharedPalette table = {});
  // The same DIB with its rows taken over from rows: height rows of
  // DibRowBytes(width, bitCount) bytes, the top one first. Raises
  // EInvalidGraphicOperation when rows is not that size.
  void NewDibFromTopDownRows(int width, int height, int bitCount, SharedPalette table, PixelBuffer rows);

  // The RGB colour value of pixel (x, y), y counted from the top.
  Color Pixel(int x, int y) const;
  // Converts row y (from the top) to 0x00RRGGBB values, one per pixel.
  void ReadRow32(int y, uint32_t* out) const;

  int32_t XPelsPerMeter() const { return xPelsPerMeter_; }
  int32_t YPelsPerMeter() const { return yPelsPerMeter_; }
  void SetResolution(int32_t x, int32_t y) { xPelsPerMeter_ = x; yPelsPerMeter_ = y; }

  // The drawing surface on this bitmap. Drawing expands the pixels to 32-bit
  // device form.
  Canvas& GetCanvas();

  // Called by Canvas before it writes pixels.
  void PrepareForDrawing();

 private:
  // Canvas reads the pixels of its sources and reports its drawing as a change.
  friend class Canvas;

  // NewDib's checks and fields, all but the rows.
  void StartDib(int width, int height, int bitCount, SharedPalette table);
  // Where row y (from the top) starts in pixels_.
  size_t RowOffset(int y) const {
    return static_cast<size_t>(topDown_ ? y : height_ - 1 - y) * static_cast<size_t>(RowBytes());
  }
  void ExpandTo32();
  void ConvertToIndexed(int bitCount);
  void ConvertToTrueColor(int bitCount);

  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 32;
  bool device_ = true;
  bool topDown_ = false;  // pixels_ holds the top row first
  PixelBuffer pixels_;
  SharedPalette colorTable_;
  Color transparentColor_ = clDefault;
  TransparentMode transparentMode_ = tmAuto;
  int32_t xPelsPerMeter_ = 0;
  int32_t yPelsPerMeter_ = 0;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace lorvane
