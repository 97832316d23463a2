/*
 * Holds a bitmap as packed rows in pixels_, described by width_, height_, bitCount_ and topDown_,
 * with its colour table in a SharedPalette. In device form (device_ set) the rows may still be
 * indexed; methods that hand out writable pixels or resize (non-const ScanLine, Bits, SetSize,
 * PrepareForDrawing) first call ExpandTo32, while reads, saving and palette queries work on
 * whatever rows are held. Every conversion builds a new bottom-up buffer, reading the old rows
 * through RowOffset, then swaps it in and clears topDown_. Methods that change the picture report
 * it with Changed(this).
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/bmp_format.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// Pixel x of a packed row, leftmost pixel in the high bits: at 1 bit, x = 10 is bit 5 of byte 1;
// at 4 bits, even x is the high nibble; 8 bits is one byte per pixel.
uint8_t GetIndex(const uint8_t* row, int bitCount, int x) {
  switch (bitCount) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    default:
      return row[x];
  }
}

// Sets one packed pixel and leaves its neighbours in the same byte as they were; at 1 bit any
// nonzero value sets the bit.
void PutIndex(uint8_t* row, int bitCount, int x, uint8_t value) {
  switch (bitCount) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | (value << 4));
      break;
    }
    default:
      row[x] = value;
  }
}

// Pixels here are 0x00RRGGBB, the form the channel helpers split.
uint8_t Red(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 16); }
uint8_t Green(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }
uint8_t Blue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }

// Index 0 black and 1 white: FixedIndex and Monochrome rely on this order.
std::vector<RGBQuad> MonochromeTable() { return {RGBQuad{0, 0, 0, 0}, RGBQuad{255, 255, 255, 0}}; }

// The classic 16-colour display palette.
std::vector<RGBQuad> SixteenColorTable() {
  static const uint8_t rgb[16][3] = {
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::vector<RGBQuad> table(16);
  // RGBQuad starts with blue, so the red, green, blue rows of rgb are reversed here.
  for (int k = 0; k < 16; ++k) table[k] = RGBQuad{rgb[k][2], rgb[k][1], rgb[k][0], 0};
  return table;
}

// 6 levels per channel in entries 0..215 (index r*36 + g*6 + b); the rest black.
std::vector<RGBQuad> ColorCubeTable() {
  std::vector<RGBQuad> table(256);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        table[r * 36 + g * 6 + b] = RGBQuad{uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0};
  return table;
}

// Any depth other than 1 and 4 gets the 256-entry cube.
std::vector<RGBQuad> FixedTable(int bitCount) {
  switch (bitCount) {
    case 1:
      return MonochromeTable();
    case 4:
      return SixteenColorTable();
    default:
      return ColorCubeTable();
  }
}

// Squared RGB distance; with the strict comparison, ties keep the lowest index, and an empty table
// gives 0.
int NearestIndex(const std::vector<RGBQuad>& table, uint32_t pixel) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int k = 0; k < static_cast<int>(table.size()); ++k) {
    const int dr = table[k].rgbRed - Red(pixel);
    const int dg = table[k].rgbGreen - Green(pixel);
    const int db = table[k].rgbBlue - Blue(pixel);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  return best;
}

// The index of a 0x00RRGGBB pixel in the fixed table of the depth.
uint8_t FixedIndex(int bitCount, uint32_t pixel, const std::vector<RGBQuad>& table) {
  switch (bitCount) {
    case 1:
      // The weights add up to 256, so the shift yields luminance 0..255; grey 0x808080 gives
      // 256*128 >> 8 = 128 and maps to white.
      return (77 * Red(pixel) + 150 * Green(pixel) + 29 * Blue(pixel)) >> 8 >= 128 ? 1 : 0;
    case 4:
      return static_cast<uint8_t>(NearestIndex(table, pixel));
    default: {
      // Rounds a channel to the nearest of 6 levels: 128 gives (640 + 127) / 255 = 3, level 153.
      auto level = [](uint8_t v) { return (v * 5 + 127) / 255; };
      return static_cast<uint8_t>(level(Red(pixel)) * 36 + level(Green(pixel)) * 6 + level(Blue(pixel)));
    }
  }
}

// Packs a colour into the 0x00RRGGBB form used by the helpers above.
uint32_t ColorToPixel(Color color) {
  color = ColorToRGB(color);
  return (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
}

// Negative sizes are refused outright; larger ones are checked against the limits currently in
// force, and the message names them.
void CheckSize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphicOperation("Invalid bitmap size");
  const PictureLimits& limits = CurrentPictureLimits();
  if (!limits.Allows(width, height))
    throw EInvalidGraphicOperation(Format("Bitmap image is too large (%d x %d pixels; %s)", width, height,
                                          DescribePictureLimits(limits).c_str()));
}

}  // namespace

// An empty table is held as nullptr; any other is moved into a const vector that copies of this
// palette share.
SharedPalette::SharedPalette(std::vector<RGBQuad> table)
    : table_(table.empty() ? nullptr : std::make_shared<const std::vector<RGBQuad>>(std::move(table))) {}

// Points this palette at a new table instead of editing the shared one, so other holders keep the
// old one.
SharedPalette& SharedPalette::operator=(std::vector<RGBQuad> table) {
  *this = SharedPalette(std::move(table));
  return *this;
}

// The static empty vector lets Get return a reference even when no table is held.
const std::vector<RGBQuad>& SharedPalette::Get() const {
  static const std::vector<RGBQuad> kEmpty;
  return table_ ? *table_ : kEmpty;
}

// Rows are padded to 32 bits: width 10 at 4 bits is (40 + 31) / 32 * 4 = 8 bytes. The 64-bit
// product keeps large widths from overflowing.
int DibRowBytes(int width, int bitCount) {
  return static_cast<int>((int64_t(width) * bitCount + 31) / 32 * 4);
}

Bitmap::Bitmap() = default;

Bitmap::~Bitmap() = default;

void Bitmap::Assign(Persistent* source) {
  if (source == this) return;
  // No source resets to the constructor's state, an empty 32-bit device-form bitmap; the
  // transparency settings stay.
  if (!source) {
    width_ = 0;
    height_ = 0;
    bitCount_ = 32;
    device_ = true;
    topDown_ = false;
    pixels_.clear();
    colorTable_.clear();
    xPelsPerMeter_ = 0;
    yPelsPerMeter_ = 0;
    Changed(this);
    return;
  }
  // The colour table assignment shares the other bitmap's table; the canvas is not taken over.
  if (auto* other = dynamic_cast<Bitmap*>(source)) {
    width_ = other->width_;
    height_ = other->height_;
    bitCount_ = other->bitCount_;
    device_ = other->device_;
    topDown_ = other->topDown_;
    pixels_ = other->pixels_;
    colorTable_ = other->colorTable_;
    transparent_ = other->transparent_;
    transparentColor_ = other->transparentColor_;
    transparentMode_ = other->transparentMode_;
    xPelsPerMeter_ = other->xPelsPerMeter_;
    yPelsPerMeter_ = other->yPelsPerMeter_;
    Changed(this);
    return;
  }
  Persistent::Assign(source);
}

void Bitmap::Draw(Canvas& canvas, const Rect& rect) {
  // Empty bitmaps draw nothing.
  if (GetEmpty()) return;
  const Rect all{0, 0, width_, height_};
  if (GetTransparent())
    canvas.TransparentStretchBlt(rect, *this, all, TransparentColor());
  else
    canvas.StretchBlt(rect, *this, all);
}

bool Bitmap::GetEmpty() { return width_ == 0 || height_ == 0; }

void Bitmap::SetWidth(int width) { SetSize(width, height_); }

void Bitmap::SetHeight(int height) { SetSize(width_, height); }

void Bitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Negative sizes clamp to 0 before the check, so an unchanged size returns before any expansion.
  if (width == width_ && height == height_) return;
  CheckSize(width, height);
  // Device form is expanded first, so its grown rows are 32-bit.
  if (device_) ExpandTo32();  // device form grows in its own 32-bit pixels

  const int newRow = DibRowBytes(width, bitCount_);
  // A zero width or height makes an empty buffer and skips filling.
  PixelBuffer grown(static_cast<size_t>(newRow) * height);
  if (!grown.empty()) {
    // One row of the brush colour, copied into every row before the old
    // pixels go on top.
    const uint32_t brush = ColorToPixel(canvas_ ? canvas_->BrushColor() : clWhite);
    std::vector<uint8_t> fill(static_cast<size_t>(newRow), 0);
    // Indexed rows take the table entry nearest the brush colour.
    if (bitCount_ <= 8) {
      const uint8_t index = static_cast<uint8_t>(NearestIndex(colorTable_, brush));
      for (int x = 0; x < width; ++x) PutIndex(fill.data(), bitCount_, x, index);
    } else {
      // Step is 3 bytes at 24 bits and 4 at 32, whose fourth byte is zeroed.
      const int step = bitCount_ / 8;
      for (int x = 0; x < width; ++x) {
        uint8_t* p = fill.data() + static_cast<size_t>(x) * step;
        p[0] = Blue(brush);
        p[1] = Green(brush);
        p[2] = Red(brush);
        if (step == 4) p[3] = 0;
      }
    }
    const int keepWidth = std::min(width, width_);
    for (int y = 0; y < height; ++y) {
      // The new rows are bottom-up, so picture row y goes to stored row height - 1 - y; the old
      // rows are read through RowOffset, so top-down sources work too.
      uint8_t* dst = grown.data() + static_cast<size_t>(height - 1 - y) * newRow;
      std::memcpy(dst, fill.data(), fill.size());
      // Rows below the old height keep only the brush fill.
      if (y >= height_ || keepWidth == 0) continue;
      const uint8_t* src = pixels_.data() + RowOffset(y);
      // Below 8 bits the copy goes pixel by pixel: a byte copy would overwrite brush pixels
      // sharing the last byte, e.g. 3 kept pixels at 4 bits end mid-byte.
      if (bitCount_ >= 8) {
        std::memcpy(dst, src, static_cast<size_t>(keepWidth) * (bitCount_ / 8));
      } else {
        for (int x = 0; x < keepWidth; ++x) PutIndex(dst, bitCount_, x, GetIndex(src, bitCount_, x));
      }
    }
  }
  pixels_ = std::move(grown);
  topDown_ = false;
  width_ = width;
  height_ = height;
  Changed(this);
}

// Device form answers its kept table even when the rows are 32-bit.
Palette Bitmap::GetPalette() {
  if (bitCount_ <= 8 || device_) return colorTable_;
  return {};
}

bool Bitmap::GetTransparent() { return transparent_; }

// ReadBmp runs before any field changes, so a failing read leaves the bitmap as it was.
void Bitmap::LoadFromStream(Stream& stream) {
  DibImage image = ReadBmp(stream);
  width_ = image.width;
  height_ = image.height;
  bitCount_ = image.bitCount;
  device_ = false;
  topDown_ = false;
  pixels_ = std::move(image.pixels);
  colorTable_ = std::move(image.colorTable);
  xPelsPerMeter_ = image.xPelsPerMeter;
  yPelsPerMeter_ = image.yPelsPerMeter;
  Changed(this);
}

void Bitmap::SaveToStream(Stream& stream) {
  // An empty bitmap has no BMP form; it writes nothing.
  if (GetEmpty()) return;
  // Rows already bottom-up and not awaiting expansion go out in a single WriteBmp call.
  if ((!device_ || bitCount_ == 32) && !topDown_) {
    WriteBmp(stream, width_, height_, bitCount_, colorTable_, pixels_.data(), xPelsPerMeter_, yPelsPerMeter_);
    return;
  }
  // Top-down rows are written one by one from the bottom.
  if (!device_ || bitCount_ == 32) {
    // BMP rows go bottom-up.
    WriteBmpHeader(stream, width_, height_, bitCount_, colorTable_, xPelsPerMeter_, yPelsPerMeter_);
    for (int y = height_ - 1; y >= 0; --y) stream.WriteBuffer(pixels_.data() + RowOffset(y), RowBytes());
    return;
  }
  // Device form saves as 32 bits. The rows are widened one at a time on the
  // way out and the bitmap keeps its indexed rows: a large decoded frame
  // would otherwise grow fourfold for good just to be copied.
  WriteBmpHeader(stream, width_, height_, 32, {}, xPelsPerMeter_, yPelsPerMeter_);
  // Here the rows are indexed in device form. A 32-bit row needs no padding: width 10 gives 40
  // bytes, which DibRowBytes(10, 32) also gives.
  std::vector<uint32_t> row(static_cast<size_t>(width_));
  uint32_t lut[256];
  // The lookup table gives DibRowTo32 the colours of the indices.
  BuildPixelLut(colorTable_, lut);
  for (int y = height_ - 1; y >= 0; --y) {
    DibRowTo32(pixels_.data() + RowOffset(y), bitCount_, lut, 0, width_, row.data());
    stream.WriteBuffer(row.data(), row.size() * 4);
  }
}

// Device form reports pdDevice whatever its stored depth.
PixelDepth Bitmap::PixelFormat() const {
  if (device_) return pdDevice;
  switch (bitCount_) {
    case 1:
      return pd1Bit;
    case 4:
      return pd4Bit;
    case 8:
      return pd8Bit;
    case 24:
      return pd24Bit;
    default:
      return pd32Bit;
  }
}

void Bitmap::SetPixelFormat(PixelDepth depth) {
  if (depth == PixelFormat()) return;
  switch (depth) {
    // Switching to device form only sets the flag; the rows stay until something expands them.
    case pdDevice:
      SetHandleType(bmDDB);
      return;
    case pd1Bit:
      ConvertToIndexed(1);
      break;
    case pd4Bit:
      ConvertToIndexed(4);
      break;
    case pd8Bit:
      ConvertToIndexed(8);
      break;
    // The table is cleared only after conversion because ConvertToTrueColor reads it for the
    // lookup.
    case pd24Bit:
      ConvertToTrueColor(24);
      colorTable_.clear();
      break;
    case pd32Bit:
      ConvertToTrueColor(32);
      colorTable_.clear();
      break;
    default:
      throw EInvalidGraphicOperation("Unsupported bitmap pixel format");
  }
  // Every explicit depth leaves device form.
  device_ = false;
  Changed(this);
}

void Bitmap::SetHandleType(BitmapHandleType type) {
  const bool device = type == bmDDB;
  if (device == device_) return;
  device_ = device;
  // A true-colour DIB keeps no table, so leaving device form at 24 or 32 bits drops it; indexed
  // rows keep theirs.
  if (!device_ && bitCount_ > 8) colorTable_.clear();
  Changed(this);
}

// Only the exact black-then-white 2-entry table counts; other 1-bit tables do not.
bool Bitmap::Monochrome() const {
  if (bitCount_ != 1 || colorTable_.size() != 2) return false;
  const RGBQuad& black = colorTable_[0];
  const RGBQuad& white = colorTable_[1];
  return black.rgbRed == 0 && black.rgbGreen == 0 && black.rgbBlue == 0 && white.rgbRed == 255 &&
         white.rgbGreen == 255 && white.rgbBlue == 255;
}

void Bitmap::SetMonochrome(bool value) {
  // Already monochrome and asked for it: only device form is left; already not monochrome and
  // asked not to be: nothing changes.
  if (value == Monochrome()) {
    if (value && device_) {
      device_ = false;
      Changed(this);
    }
    return;
  }
  if (value) {
    // Rows already of 1 bit but with other colours are mapped again too.
    if (bitCount_ == 1) ConvertToTrueColor(32);
    ConvertToIndexed(1);
    device_ = false;
  } else {
    // Going non-monochrome expands to 32 bits in device form, keeping the table.
    device_ = true;
    ExpandTo32();
  }
  Changed(this);
}

// A fixed mode with no colour set falls back to the automatic colour: the bottom-left pixel, row
// height - 1 counted from the top.
Color Bitmap::TransparentColor() {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (GetEmpty()) return clDefault;
  return Pixel(0, height_ - 1);
}

void Bitmap::SetTransparentColor(Color color) {
  transparentColor_ = color;
  transparentMode_ = tmFixed;
  Changed(this);
}

// Indexed depths pad or cut the table to 2^bits entries, so 3 entries at 4 bits gain 13 zeroed
// ones; device form keeps at most 256; a true-colour DIB ignores the call and reports no change.
void Bitmap::SetColorTable(const std::vector<RGBQuad>& table) {
  if (bitCount_ <= 8) {
    std::vector<RGBQuad> sized = table;
    sized.resize(size_t(1) << bitCount_);
    colorTable_ = std::move(sized);
  } else if (device_) {
    colorTable_ = std::vector<RGBQuad>(table.begin(), table.begin() + std::min<size_t>(table.size(), 256));
  } else {
    return;  // a true-colour DIB has no table
  }
  Changed(this);
}

// Writable rows expand device form first, so a pointer taken before a later expansion no longer
// points into pixels_.
uint8_t* Bitmap::ScanLine(int y) {
  if (y < 0 || y >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
  if (device_) ExpandTo32();
  return pixels_.data() + RowOffset(y);
}

// Reads the rows as held, without expanding, so the caller must go by BitCount.
const uint8_t* Bitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
  return pixels_.data() + RowOffset(y);
}

uint8_t* Bitmap::Bits() {
  if (device_) ExpandTo32();
  return pixels_.data();
}

// Zero fill makes indexed pixels index 0 and true-colour pixels black.
void Bitmap::NewDib(int width, int height, int bitCount, SharedPalette table) {
  StartDib(width, height, bitCount, std::move(table));
  pixels_.assign(static_cast<size_t>(RowBytes()) * height, 0);
  Changed(this);
}

void Bitmap::NewDibFromTopDownRows(int width, int height, int bitCount, SharedPalette table, PixelBuffer rows) {
  // The size is checked before StartDib so a mismatch leaves the bitmap untouched; negative sizes
  // are clamped only for this product, and StartDib then refuses them.
  if (rows.size() != static_cast<size_t>(DibRowBytes(std::max(width, 0), bitCount)) * std::max(height, 0))
    throw EInvalidGraphicOperation("Rows do not fit the bitmap");
  StartDib(width, height, bitCount, std::move(table));
  pixels_ = std::move(rows);
  topDown_ = true;
  Changed(this);
}

// All checks come before any field is set, so a refused DIB leaves the bitmap as it was.
void Bitmap::StartDib(int width, int height, int bitCount, SharedPalette table) {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    throw EInvalidGraphicOperation("Unsupported bitmap pixel format");
  CheckSize(width, height);
  width_ = width;
  height_ = height;
  bitCount_ = bitCount;
  device_ = false;
  topDown_ = false;
  if (bitCount <= 8) {
    const size_t size = size_t(1) << bitCount;
    // A table of exactly 2^bits entries is shared as given; any other is copied, then padded with
    // zeroed entries or cut.
    if (table.size() == size) {
      colorTable_ = std::move(table);
    } else {
      std::vector<RGBQuad> sized = table;
      sized.resize(size);
      colorTable_ = std::move(sized);
    }
  } else {
    colorTable_.clear();
  }
}

Color Bitmap::Pixel(int x, int y) const {
  // Pixels outside the bitmap read as black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  // The const ScanLine reads indexed device-form rows without expanding them, so the table lookup
  // below still applies.
  const uint8_t* row = ScanLine(y);
  if (bitCount_ <= 8) {
    const RGBQuad& q = colorTable_[GetIndex(row, bitCount_, x)];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  const uint8_t* p = row + static_cast<size_t>(x) * (bitCount_ / 8);
  return RGB(p[2], p[1], p[0]);
}

void Bitmap::ReadRow32(int y, uint32_t* out) const {
  // An out-of-range row leaves out untouched.
  if (y < 0 || y >= height_) return;
  uint32_t lut[256];
  if (bitCount_ <= 8) BuildPixelLut(colorTable_, lut);
  DibRowTo32(std::as_const(*this).ScanLine(y), bitCount_, lut, 0, width_, out);
}

Canvas& Bitmap::GetCanvas() {
  // The canvas is made once, on first use, and lives with the bitmap.
  if (!canvas_) canvas_ = std::make_unique<Canvas>(*this);
  return *canvas_;
}

void Bitmap::PrepareForDrawing() {
  device_ = true;
  ExpandTo32();
}

// The table stays after expansion, so GetPalette in device form still answers the original
// colours.
void Bitmap::ExpandTo32() {
  if (bitCount_ == 32) return;
  ConvertToTrueColor(32);  // the colour table stays for GetPalette
}

void Bitmap::ConvertToTrueColor(int bitCount) {
  const int newRow = DibRowBytes(width_, bitCount);
  PixelBuffer out(static_cast<size_t>(newRow) * height_);
  std::vector<uint32_t> row(static_cast<size_t>(width_));
  uint32_t lut[256];
  BuildPixelLut(colorTable_, lut);
  for (int y = 0; y < height_; ++y) {
    // The const ScanLine is needed here: the writable one calls ExpandTo32, which would call back
    // into this method.
    DibRowTo32(std::as_const(*this).ScanLine(y), bitCount_, lut, 0, width_, row.data());
    // Output rows are bottom-up whatever the source order.
    uint8_t* dst = out.data() + static_cast<size_t>(height_ - 1 - y) * newRow;
    if (bitCount == 32) {
      std::memcpy(dst, row.data(), row.size() * 4);
    } else {
      for (int x = 0; x < width_; ++x, dst += 3) {
        dst[0] = Blue(row[x]);
        dst[1] = Green(row[x]);
        dst[2] = Red(row[x]);
      }
    }
  }
  pixels_ = std::move(out);
  topDown_ = false;
  bitCount_ = bitCount;
}

void Bitmap::ConvertToIndexed(int bitCount) {
  const int newRow = DibRowBytes(width_, bitCount);
  PixelBuffer out(static_cast<size_t>(newRow) * height_);
  std::vector<RGBQuad> table;
  // Only indexed rows going to an equal or wider depth keep their indices; narrowing or
  // true-colour sources are remapped.
  if (bitCount_ <= 8 && bitCount >= bitCount_) {
    // Widening keeps every index and its colour.
    table = colorTable_.Get();
    // Widening 1 to 4 bits pads the 2 entries with 14 zeroed ones.
    table.resize(size_t(1) << bitCount);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* src = std::as_const(*this).ScanLine(y);
      uint8_t* dst = out.data() + static_cast<size_t>(height_ - 1 - y) * newRow;
      for (int x = 0; x < width_; ++x) PutIndex(dst, bitCount, x, GetIndex(src, bitCount_, x));
    }
  } else {
    table = FixedTable(bitCount);
    std::vector<uint32_t> row(static_cast<size_t>(width_));
    uint32_t lut[256];
    BuildPixelLut(colorTable_, lut);
    // The last pixel's index is cached so runs of one colour skip the search; starting from pixel
    // 0 makes the first comparison valid.
    uint32_t lastPixel = 0;
    uint8_t lastIndex = FixedIndex(bitCount, lastPixel, table);
    for (int y = 0; y < height_; ++y) {
      DibRowTo32(std::as_const(*this).ScanLine(y), bitCount_, lut, 0, width_, row.data());
      uint8_t* dst = out.data() + static_cast<size_t>(height_ - 1 - y) * newRow;
      for (int x = 0; x < width_; ++x) {
        if (row[x] != lastPixel) {
          lastPixel = row[x];
          lastIndex = FixedIndex(bitCount, lastPixel, table);
        }
        PutIndex(dst, bitCount, x, lastIndex);
      }
    }
  }
  pixels_ = std::move(out);
  topDown_ = false;
  bitCount_ = bitCount;
  // Assigning the vector gives this bitmap a new table, leaving any bitmap that shared the old one
  // unchanged.
  colorTable_ = std::move(table);
}

}  // namespace lorvane
