/*
 * Builds BMP file images of a bitmap in memory streams. At 1, 4 or 24 bits the bitmap's rows are
 * read directly; at 8 bits they are read as 24-bit rows and reduced to a palette in place. Headers
 * are filled into zeroed buffers and then patched at fixed offsets, and StreamOf joins a header
 * and pixel bytes into a stream rewound to 0. The depth helpers translate between colour counts
 * and PixelDepth values.
 */
#include "colour/pixel_format.h"

#include <cstring>
#include <vector>

#include "colour/bitmap_rows.h"
#include "colour/reduction.h"
#include "platform/bitmap.h"
#include "platform/bmp_format.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/stream.h"

namespace lorvane {

ReductionMethod DefaultReductionMethod = rmFrequencyOfUse;

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

// Offsets of the fields that are written after the reduction.
constexpr int kBitCountOffset = kFileHeaderSize + 14;
// Both offsets count from the file's start: the 14-byte file header, then the info header's
// bit-count field at 14 and its colours-important field at 36.
constexpr int kColorsImportantOffset = kFileHeaderSize + 36;

// Header size past the file header: the info header and, for 1, 4 and 8
// bits, a colour table of 2^bits entries.
int HeaderSize(int bitCount) { return kInfoHeaderSize + (bitCount <= 8 ? 4 << bitCount : 0); }

// Fills the file and info headers at the start of block (zero-filled).
void FillHeaders(uint8_t* block, Bitmap& bitmap, int bitCount) {
  // Only storage that is already device-independent has resolution fields.
  const bool dib = bitmap.HandleType() == bmDIB;
  FillBmpHeaders(block, bitmap.GetWidth(), bitmap.GetHeight(), bitCount, dib ? bitmap.XPelsPerMeter() : 0,
                 dib ? bitmap.YPelsPerMeter() : 0);
}

std::unique_ptr<MemoryStream> StreamOf(const uint8_t* header, size_t headerBytes, const uint8_t* pixels,
                                       size_t pixelBytes) {
  auto stream = std::make_unique<MemoryStream>();
  stream->WriteBuffer(header, headerBytes);
  stream->WriteBuffer(pixels, pixelBytes);
  stream->SetPosition(0);
  return stream;
}

// The whole BMP image at 1, 4 or 24 bits, read through the bitmap.
std::unique_ptr<MemoryStream> ConvertedImage(Bitmap& bitmap, int bitCount) {
  // For example, 4 bits gives 14 + 40 + 64 = 118 bytes before the pixels.
  const size_t offset = static_cast<size_t>(kFileHeaderSize + HeaderSize(bitCount));
  const size_t imageSize =
      static_cast<size_t>(ScanLineBytes(bitmap.GetWidth(), bitCount, 32)) * static_cast<size_t>(bitmap.GetHeight());
  // Zero-filling leaves row padding and unused header fields at 0.
  std::vector<uint8_t> block(offset + imageSize, 0);
  FillHeaders(block.data(), bitmap, bitCount);
  RGBQuad table[16];
  ReadBitmapRows(bitmap, bitCount, block.data() + offset, table);
  // The table holds 2 entries for 1 bit or 16 for 4 bits, that is 8 or 64 bytes; at 24 bits no
  // table is written.
  if (bitCount <= 4) std::memcpy(block.data() + kFileHeaderSize + kInfoHeaderSize, table, sizeof(RGBQuad) << bitCount);
  return StreamOf(block.data(), offset, block.data() + offset, imageSize);
}

// The 8-bit BMP image: the pixels read as true colour, reduced in place.
std::unique_ptr<MemoryStream> ReducedImage(Bitmap& bitmap, ReductionMethod method, DitherMethod dither) {
  const int width = bitmap.GetWidth();
  const int height = bitmap.GetHeight();
  const size_t trueColorOffset = static_cast<size_t>(kFileHeaderSize + HeaderSize(24));
  const size_t trueColorSize = static_cast<size_t>(ScanLineBytes(width, 24, 32)) * static_cast<size_t>(height);
  std::vector<uint8_t> trueColor(trueColorOffset + trueColorSize, 0);
  FillHeaders(trueColor.data(), bitmap, 24);
  ReadBitmapRows(bitmap, 24, trueColor.data() + trueColorOffset, nullptr);
  // Checks the bit count FillHeaders wrote before the buffer is treated as 24-bit rows.
  if (GetU16(trueColor.data() + kBitCountOffset) != 24)
    throw ELibraryError("BitmapToMemoryStream: bit count not implemented");

  const size_t offset = static_cast<size_t>(kFileHeaderSize + HeaderSize(8));
  std::vector<uint8_t> header(offset, 0);
  FillHeaders(header.data(), bitmap, 8);
  uint8_t* pixels = trueColor.data() + trueColorOffset;
  auto* table = reinterpret_cast<RGBQuad*>(header.data() + kFileHeaderSize + kInfoHeaderSize);
  // The reduction writes 8-bit rows over the 24-bit rows in the same buffer and fills the table
  // inside the 8-bit header. Each 8-bit row is no longer than its 24-bit row, so the buffer's
  // first imageSize bytes hold the result.
  const int important = ReduceColors(method, width, height, pixels, pixels, table, dither);
  PutU32(header.data() + kColorsImportantOffset, static_cast<uint32_t>(important));
  const size_t imageSize = static_cast<size_t>(ScanLineBytes(width, 8, 32)) * static_cast<size_t>(height);
  return StreamOf(header.data(), offset, pixels, imageSize);
}

}  // namespace

int ScanLineBytes(int pixels, int bitsPerPixel, int alignment) {
  const int64_t bits = int64_t(pixels) * bitsPerPixel;
  // The 64-bit product keeps large widths from overflowing. For example, 5 pixels at 24 bits is
  // 120 bits, rounded up to 128, giving 16 bytes.
  return static_cast<int>((bits + alignment - 1) / alignment * alignment / 8);
}

PixelDepth ColorsToPixelDepth(int colors) {
  if (colors <= 2) return pd1Bit;
  if (colors <= 16) return pd4Bit;
  if (colors <= 256) return pd8Bit;
  return pd24Bit;
}

int PixelDepthColors(PixelDepth depth) {
  switch (depth) {
    case pd1Bit:
      return 2;
    case pd4Bit:
      return 16;
    case pd8Bit:
      return 256;
    default:
      // pd24Bit and any other depth have no palette.
      return 0;
  }
}

std::unique_ptr<MemoryStream> BitmapToMemoryStream(Bitmap& bitmap, PixelDepth depth, ReductionMethod method,
                                                  DitherMethod dither) {
  if (bitmap.GetEmpty()) throw EInvalidGraphic("Bitmap image is not valid");
  // Grayscale always goes through a reduction, even when the depth already matches.
  if (bitmap.PixelFormat() == depth && method != rmGrayscale) {
    auto stream = std::make_unique<MemoryStream>();
    bitmap.SaveToStream(*stream);
    stream->SetPosition(0);
    return stream;
  }
  switch (depth) {
    case pd1Bit:
      return ConvertedImage(bitmap, 1);
    case pd4Bit:
      return ConvertedImage(bitmap, 4);
    case pd24Bit:
      return ConvertedImage(bitmap, 24);
    case pd8Bit:
      return ReducedImage(bitmap, method, dither);
    default:
      throw ELibraryError("BitmapToMemoryStream: pixel format not implemented");
  }
}

std::unique_ptr<MemoryStream> BitmapToMemoryStreamByColors(Bitmap& bitmap, int colors) {
  return BitmapToMemoryStream(bitmap, ColorsToPixelDepth(colors), DefaultReductionMethod);
}

}  // namespace lorvane
