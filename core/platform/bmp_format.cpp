/*
 * Reads a BMP file from a Stream into a DibImage and writes one back, and turns stored DIB rows
 * into 32-bit 0x00RRGGBB words for drawing code. ReadBmp parses the 14-byte file header and a core
 * or info header, checks the compression and bit-count pair and the picture limits, and reads the
 * colour table. It then copies the rows directly, flips top-down rows, widens 16-bit and bit-field
 * pixels through Channel, or hands run-length data to DecodeRle. WriteBmp calls WriteBmpHeader,
 * which calls FillBmpHeaders on a zero-filled block. BuildPixelLut and DibRowTo32 supply the row
 * conversion.
 */
#include "platform/bmp_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// The 32-bit case of DibRowTo32 copies row bytes (blue, green, red, x) straight into words; that
// yields 0x00RRGGBB only when the low byte comes first in memory.
static_assert(std::endian::native == std::endian::little, "pixel words assume little-endian memory");

constexpr int kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

// Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
// bytes, and width 3 at 1 bit gives 4 bytes.
int64_t RowBytes64(int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// Any other non-core size is rejected; ReadBmp reads only the first 40-byte layout, plus the masks
// at bytes 40 to 51 when present.
bool KnownInfoHeaderSize(uint32_t size) {
  switch (size) {
    case 40:   // BITMAPINFOHEADER
    case 52:   // with RGB masks
    case 56:   // with RGBA masks
    case 64:   // OS/2 2.x, same first 40 bytes
    case 108:  // BITMAPV4HEADER
    case 124:  // BITMAPV5HEADER
      return true;
    default:
      return false;
  }
}

// One colour channel of a bit-field pixel: where its bits are and how to
// widen them to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // A zero mask leaves bits at 0, so Extract yields 0 for that channel. For mask 0x03E0, shift is
  // 5 and field is 0x1F; 0x1F & 0x20 is 0, so the bits are contiguous and number 5. For mask
  // 0x0500, field is 0x5, and 0x5 & 0x6 is 4, so the mask is rejected.
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    uint32_t field = m >> shift;
    if ((field & (field + 1)) != 0) Invalid();  // the bits of a channel must be contiguous
    bits = std::popcount(field);
  }

  // Fields of 8 bits or more keep their top 8 bits; narrower fields are scaled to 0..255 with
  // rounding. A 5-bit value of 31 gives (7905 + 15) / 31 = 255, and 16 gives 4095 / 31 = 132.
  uint8_t Extract(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    uint32_t max = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

// Any bitCount other than 8 takes the 4-bit path. For 4 bits, x = 3 lands in the low nibble of
// byte 1.
void SetIndex(uint8_t* row, int bitCount, int64_t x, uint8_t value) {
  if (bitCount == 8) {
    row[x] = value;
  } else {  // 4 bits: the left pixel of a pair is the high nibble
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                : static_cast<uint8_t>((b & 0x0F) | (value << 4));
  }
}

// Run-length decoding into bottom-up rows. The first encoded row is the
// bottom row, which is also the first stored row, so y runs with memory.
void DecodeRle(const std::vector<uint8_t>& data, int bitCount, int64_t width, int64_t height, int64_t rowBytes,
               uint8_t* out) {
  // out must already be zeroed, because pixels skipped by a delta or an early end of line keep
  // index 0. Data is read as (count, value) pairs: a nonzero count is an encoded run, and a zero
  // count is an escape chosen by value.
  const size_t n = data.size();
  size_t i = 0;
  int64_t x = 0;
  int64_t y = 0;
  auto put = [&](uint8_t value) {
    // The bounds check comes before the write, so no pixel lands outside the height rows of
    // rowBytes.
    if (x >= width || y >= height) Invalid();  // a run past the row or the image
    SetIndex(out + y * rowBytes, bitCount, x, value);
    ++x;
  };
  for (;;) {
    // Running out of pairs is accepted only after an end of line has moved y past the last row.
    if (i + 2 > n) {
      if (y >= height) return;  // every row done; the end marker may be missing
      Invalid();
    }
    const uint8_t count = data[i];
    const uint8_t value = data[i + 1];
    i += 2;
    if (count > 0) {
      // In 4-bit data a run alternates the high and low nibble of value: count 3, value 0xAB
      // writes A, B, A.
      for (int k = 0; k < count; ++k)
        put(bitCount == 8 ? value : (k & 1) ? (value & 0x0F) : (value >> 4));
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2:  // delta: move right and up
        if (i + 2 > n) Invalid();
        x += data[i];
        y += data[i + 1];
        i += 2;
        // A delta may stop exactly at width or height; any pixel written there is then refused by
        // put.
        if (x > width || y > height) Invalid();
        break;
      default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
        // In 4-bit data, 5 pixels take 3 bytes, so i advances by 4 to keep the 16-bit alignment;
        // 8-bit data with 3 pixels also advances by 4.
        const size_t bytes = bitCount == 8 ? value : (value + 1u) / 2;
        if (i + bytes > n) Invalid();
        for (int k = 0; k < value; ++k) {
          uint8_t v = bitCount == 8 ? data[i + k] : (k & 1) ? (data[i + k / 2] & 0x0F) : (data[i + k / 2] >> 4);
          put(v);
        }
        i += bytes + (bytes & 1);
        break;
      }
    }
  }
}

}  // namespace

// Offsets in the file, offBits included, count from start, where the file header begins; available
// counts the bytes from start to the end of the stream.
DibImage ReadBmp(Stream& stream) {
  const int64_t start = stream.Position();
  const int64_t available = std::max<int64_t>(0, stream.Size() - start);

  uint8_t fileHeader[kFileHeaderSize];
  stream.ReadBuffer(fileHeader, sizeof fileHeader);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Invalid();
  const int64_t offBits = GetU32(fileHeader + 10);

  uint8_t sizeField[4];
  stream.ReadBuffer(sizeField, 4);
  const uint32_t headerSize = GetU32(sizeField);
  // Core headers carry unsigned 16-bit sizes and no compression field, so they are never top-down
  // and stay BI_RGB.
  const bool core = headerSize == kCoreHeaderSize;
  if (!core && !KnownInfoHeaderSize(headerSize)) Invalid();
  std::vector<uint8_t> header(headerSize);
  std::memcpy(header.data(), sizeField, 4);
  // Every accepted size is at least 12, so headerSize - 4 cannot wrap around.
  stream.ReadBuffer(header.data() + 4, headerSize - 4);
  const uint8_t* h = header.data();

  int64_t width;
  int64_t height;
  int bitCount;
  uint32_t compression = BI_RGB;
  uint32_t sizeImage = 0;
  uint32_t colorsUsed = 0;
  DibImage image;
  if (core) {
    width = GetU16(h + 4);
    height = GetU16(h + 6);
    bitCount = GetU16(h + 10);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) Invalid();
  } else {
    width = GetI32(h + 4);
    height = GetI32(h + 8);
    bitCount = GetU16(h + 14);
    compression = GetU32(h + 16);
    sizeImage = GetU32(h + 20);
    image.xPelsPerMeter = GetI32(h + 24);
    image.yPelsPerMeter = GetI32(h + 28);
    colorsUsed = GetU32(h + 32);
  }
  // A negative height marks top-down rows; they are flipped while reading, so pixels always come
  // out bottom-up.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) Invalid();
  // The limit check comes before any allocation sized from width and height.
  const PictureLimits& limits = CurrentPictureLimits();
  if (!limits.Allows(width, height))
    throw EInvalidGraphic(Format("Bitmap image is too large (%lld x %lld pixels; %s)", static_cast<long long>(width),
                                 static_cast<long long>(height), DescribePictureLimits(limits).c_str()));

  switch (compression) {
    case BI_RGB:
      if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        Invalid();
      break;
    case BI_RLE8:
      if (bitCount != 8 || topDown) Invalid();
      break;
    case BI_RLE4:
      if (bitCount != 4 || topDown) Invalid();
      break;
    case BI_BITFIELDS:
      if (bitCount != 16 && bitCount != 32) Invalid();
      break;
    default:
      Invalid();
  }

  // Channel masks: from the header when it is long enough, else three words
  // right after it; 16-bit images without masks are 5-5-5.
  int64_t tableStart = kFileHeaderSize + headerSize;
  // The 5-5-5 defaults also serve 16-bit BI_RGB images, which are converted with the same
  // channels; 32-bit BI_RGB images never use the masks.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (compression == BI_BITFIELDS) {
    if (headerSize >= 52) {
      for (int c = 0; c < 3; ++c) masks[c] = GetU32(h + 40 + 4 * c);
    } else {
      uint8_t raw[12];
      stream.ReadBuffer(raw, sizeof raw);
      for (int c = 0; c < 3; ++c) masks[c] = GetU32(raw + 4 * c);
      tableStart += sizeof raw;
    }
  }
  // An offBits of 0 counts as absent; otherwise it must lie between the end of the headers and the
  // end of the data.
  if (offBits != 0 && (offBits < tableStart || offBits > available)) Invalid();

  int64_t dataOffset = tableStart;
  if (bitCount <= 8) {
    const int entries = 1 << bitCount;
    const int entrySize = core ? 3 : 4;
    if (colorsUsed > 256) Invalid();
    // Core headers always store a full table of 3-byte entries. Info headers store colorsUsed
    // entries, or a full table when it is 0. Extra entries are read but not kept, and missing ones
    // stay zeroed.
    int64_t inFile = (core || colorsUsed == 0) ? entries : colorsUsed;
    // A table that would run into the pixels is cut where they begin.
    if (offBits != 0) inFile = std::min<int64_t>(inFile, (offBits - tableStart) / entrySize);
    std::vector<uint8_t> raw(static_cast<size_t>(inFile * entrySize));
    stream.ReadBuffer(raw.data(), raw.size());
    image.colorTable.assign(entries, RGBQuad{});
    for (int64_t k = 0; k < std::min<int64_t>(inFile, entries); ++k) {
      const uint8_t* e = raw.data() + k * entrySize;
      image.colorTable[k] = RGBQuad{e[0], e[1], e[2], core ? uint8_t(0) : e[3]};
    }
    dataOffset += static_cast<int64_t>(raw.size());
  } else if (!core) {
    // For deeper images, colorsUsed * 4 bytes are skipped, which matters only when offBits is 0.
    dataOffset += int64_t(colorsUsed) * 4;  // an optional palette hint
  }
  if (offBits != 0) dataOffset = offBits;
  if (dataOffset > available) Invalid();
  stream.SetPosition(start + dataOffset);
  const int64_t remaining = available - dataOffset;

  // 16-bit pixels widen to 24 bits; 32-bit pixels stay 32 bits with byte 3 cleared.
  const int outBits = bitCount == 16 ? 24 : bitCount;
  const int64_t outRow = RowBytes64(width, outBits);
  const int64_t fileRow = RowBytes64(width, bitCount);
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.bitCount = outBits;

  if (compression == BI_RLE8 || compression == BI_RLE4) {
    // Compressed data is sizeImage bytes, or everything that remains when sizeImage is 0.
    const int64_t packed = sizeImage != 0 ? sizeImage : remaining;
    if (packed > remaining) throw EReadError();
    std::vector<uint8_t> data(static_cast<size_t>(packed));
    stream.ReadBuffer(data.data(), data.size());
    image.pixels.assign(static_cast<size_t>(outRow * height), 0);
    DecodeRle(data, bitCount, width, height, outRow, image.pixels.data());
    return image;
  }

  // Refuse data that is not there before allocating room for it.
  if (fileRow * height > remaining) throw EReadError();
  image.pixels.assign(static_cast<size_t>(outRow * height), 0);
  const bool convert = bitCount == 16 || compression == BI_BITFIELDS;
  // Here the file and output rows have the same size and order, so one read fills the whole
  // buffer.
  if (!convert && !topDown) {
    stream.ReadBuffer(image.pixels.data(), image.pixels.size());
    return image;
  }
  const Channel red(masks[0]);
  const Channel green(masks[1]);
  const Channel blue(masks[2]);
  std::vector<uint8_t> fileRowData(static_cast<size_t>(fileRow));
  for (int64_t r = 0; r < height; ++r) {
    // In a top-down file, row r goes to output row height - 1 - r.
    uint8_t* dst = image.pixels.data() + (topDown ? height - 1 - r : r) * outRow;
    if (!convert) {
      stream.ReadBuffer(dst, static_cast<size_t>(fileRow));
      continue;
    }
    stream.ReadBuffer(fileRowData.data(), fileRowData.size());
    const uint8_t* src = fileRowData.data();
    const int step = outBits / 8;
    for (int64_t x = 0; x < width; ++x) {
      // A 16-bit word takes the low bits; with 5-5-5 masks, 0x7FFF gives 255, 255, 255.
      uint32_t v = bitCount == 16 ? GetU16(src + 2 * x) : GetU32(src + 4 * x);
      uint8_t* p = dst + x * step;
      p[0] = blue.Extract(v);
      p[1] = green.Extract(v);
      p[2] = red.Extract(v);
      if (step == 4) p[3] = 0;
    }
  }
  return image;
}

void WriteBmp(Stream& stream, int width, int height, int bitCount, const std::vector<RGBQuad>& table,
              const uint8_t* pixels, int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
  WriteBmpHeader(stream, width, height, bitCount, table, xPelsPerMeter, yPelsPerMeter);
  // pixels must hold RowBytes64(width, bitCount) * height bytes.
  stream.WriteBuffer(pixels, static_cast<size_t>(RowBytes64(width, bitCount) * height));
}

// The offset is 54 plus 4 bytes per table entry, so 1078 for 8 bits. Bytes 6 to 9 are not written
// and stay as the caller zeroed them. A positive height marks the rows as bottom-up.
void FillBmpHeaders(uint8_t* block, int width, int height, int bitCount, int32_t xPelsPerMeter,
                    int32_t yPelsPerMeter) {
  const int entries = bitCount <= 8 ? 1 << bitCount : 0;
  const uint32_t imageSize = static_cast<uint32_t>(RowBytes64(width, bitCount) * height);
  const uint32_t offset = kFileHeaderSize + kInfoHeaderSize + 4u * entries;
  uint8_t* p = block;
  p[0] = 'B';
  p[1] = 'M';
  PutU32(p + 2, offset + imageSize);
  PutU32(p + 10, offset);
  p += kFileHeaderSize;
  PutU32(p + 0, kInfoHeaderSize);
  PutU32(p + 4, static_cast<uint32_t>(width));
  PutU32(p + 8, static_cast<uint32_t>(height));
  // The plane count is always 1.
  PutU16(p + 12, 1);
  PutU16(p + 14, static_cast<uint16_t>(bitCount));
  PutU32(p + 16, BI_RGB);
  PutU32(p + 20, imageSize);
  PutU32(p + 24, static_cast<uint32_t>(xPelsPerMeter));
  PutU32(p + 28, static_cast<uint32_t>(yPelsPerMeter));
  // Colours used: the full table for 1 and 4 bits, 0 (meaning all) otherwise.
  PutU32(p + 32, bitCount < 8 ? static_cast<uint32_t>(entries) : 0);
  PutU32(p + 36, 0);
}

void WriteBmpHeader(Stream& stream, int width, int height, int bitCount, const std::vector<RGBQuad>& table,
                    int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
  const int entries = bitCount <= 8 ? 1 << bitCount : 0;
  // Table slots that table does not fill stay zero, which is black.
  std::vector<uint8_t> head(kFileHeaderSize + kInfoHeaderSize + 4u * entries, 0);
  FillBmpHeaders(head.data(), width, height, bitCount, xPelsPerMeter, yPelsPerMeter);
  uint8_t* p = head.data() + kFileHeaderSize + kInfoHeaderSize;
  for (int k = 0; k < entries && k < static_cast<int>(table.size()); ++k) {
    p[4 * k] = table[k].rgbBlue;
    p[4 * k + 1] = table[k].rgbGreen;
    p[4 * k + 2] = table[k].rgbRed;
    p[4 * k + 3] = table[k].rgbReserved;
  }
  stream.WriteBuffer(head.data(), head.size());
}

// The blue byte goes lowest and red at bit 16, matching the 24-bit case of DibRowTo32; table
// entries past 256 are ignored.
void BuildPixelLut(const std::vector<RGBQuad>& table, uint32_t lut[256]) {
  for (int k = 0; k < 256; ++k) {
    if (k < static_cast<int>(table.size())) {
      const RGBQuad& q = table[k];
      lut[k] = uint32_t(q.rgbBlue) | (uint32_t(q.rgbGreen) << 8) | (uint32_t(q.rgbRed) << 16);
    } else {
      lut[k] = 0;
    }
  }
}

// For 1 bit the most significant bit is the leftmost pixel: x = 10 reads byte 1, shifted right by
// 5. lut is read only for 1, 4 and 8 bits, and other bit counts leave out untouched.
void DibRowTo32(const uint8_t* row, int bitCount, const uint32_t* lut, int x, int count, uint32_t* out) {
  switch (bitCount) {
    case 1:
      for (int i = 0; i < count; ++i, ++x) out[i] = lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 4:
      for (int i = 0; i < count; ++i, ++x) out[i] = lut[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
      break;
    case 8:
      for (int i = 0; i < count; ++i) out[i] = lut[row[x + i]];
      break;
    case 24: {
      const uint8_t* p = row + 3 * static_cast<size_t>(x);
      for (int i = 0; i < count; ++i, p += 3) out[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
      break;
    }
    case 32: {
      const uint8_t* p = row + 4 * static_cast<size_t>(x);
      std::memcpy(out, p, 4 * static_cast<size_t>(count));
      // Clearing the top byte makes 32-bit pixels compare equal to 24-bit keys and colours.
      for (int i = 0; i < count; ++i) out[i] &= 0x00FFFFFF;
      break;
    }
    default:
      break;
  }
}

}  // namespace lorvane
