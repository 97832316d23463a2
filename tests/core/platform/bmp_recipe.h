// Builds BMP file bytes for the tests from a short description, so every
// fixture reads as what it is: header kind, size, depth, table, pixel bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/stream.h"

namespace lorvane::test {

struct Bytes {
  std::vector<uint8_t> data;

  Bytes& u8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& raw(const std::vector<uint8_t>& v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
  }
};

struct BmpRecipe {
  uint32_t headerSize = 40;  // 12 writes the core header with 3-byte colour entries
  int32_t width = 1;
  int32_t height = 1;  // negative: rows top-down
  uint16_t bits = 8;
  uint32_t compression = 0;
  int64_t sizeImage = -1;  // -1: the length of pixels
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  std::vector<RGBQuad> table;
  std::vector<uint32_t> masks;  // inside the header when it is 52 bytes or more, else after it
  std::vector<uint8_t> gap;     // bytes between the table and the pixels
  std::vector<uint8_t> pixels;  // the pixel data exactly as in the file
  int64_t offset = -1;          // -1: where the pixels really start

  std::vector<uint8_t> Build() const {
    const bool core = headerSize == 12;
    const bool masksInHeader = headerSize >= 52;
    const size_t masksAfter = masksInHeader ? 0 : masks.size() * 4;
    const size_t start =
        14 + headerSize + masksAfter + table.size() * (core ? 3 : 4) + gap.size();
    Bytes b;
    b.u8('B').u8('M').u32(uint32_t(start + pixels.size())).u32(0);
    b.u32(offset >= 0 ? uint32_t(offset) : uint32_t(start));
    b.u32(headerSize);
    if (core) {
      b.u16(uint16_t(width)).u16(uint16_t(height)).u16(1).u16(bits);
    } else {
      b.s32(width).s32(height).u16(1).u16(bits).u32(compression);
      b.u32(sizeImage >= 0 ? uint32_t(sizeImage) : uint32_t(pixels.size()));
      b.s32(xPelsPerMeter).s32(yPelsPerMeter).u32(colorsUsed).u32(0);
      size_t written = 40;
      if (masksInHeader) {
        for (uint32_t m : masks) b.u32(m);
        written += masks.size() * 4;
      }
      while (written++ < headerSize) b.u8(0);
      if (!masksInHeader)
        for (uint32_t m : masks) b.u32(m);
    }
    for (const RGBQuad& q : table) {
      b.u8(q.rgbBlue).u8(q.rgbGreen).u8(q.rgbRed);
      if (!core) b.u8(q.rgbReserved);
    }
    b.raw(gap).raw(pixels);
    return b.data;
  }
};

inline RGBQuad Quad(uint8_t r, uint8_t g, uint8_t b) { return RGBQuad{b, g, r, 0}; }

inline void LoadBytes(Bitmap& bitmap, const std::vector<uint8_t>& bytes) {
  MemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  stream.SetPosition(0);
  bitmap.LoadFromStream(stream);
}

inline std::vector<uint8_t> SaveBytes(Bitmap& bitmap) {
  MemoryStream stream;
  bitmap.SaveToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Length());
}

inline uint32_t Field32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t Field16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A table of distinct colours: entry k is (k*5, 255-k, k*3 mod 256).
inline std::vector<RGBQuad> DistinctTable(int count) {
  std::vector<RGBQuad> t;
  for (int k = 0; k < count; ++k) t.push_back(Quad(uint8_t(k * 5), uint8_t(255 - k), uint8_t(k * 3)));
  return t;
}

// Index value stored at pixel x of an indexed DIB row.
inline int IndexAt(const uint8_t* row, int bits, int x) {
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
  return row[x];
}

inline void PutIndexAt(uint8_t* row, int bits, int x, int v) {
  if (bits == 1) {
    if (v) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
  } else if (bits == 4) {
    row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | v) : uint8_t((row[x >> 1] & 0x0F) | (v << 4));
  } else {
    row[x] = uint8_t(v);
  }
}

}  // namespace lorvane::test
