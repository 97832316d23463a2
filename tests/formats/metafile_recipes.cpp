/*
 * Turns each recipe into metafile bytes. BuildWmf first writes the drawing records into a separate
 * writer so that their total length is known. It then writes the optional placeable header and the
 * standard header ahead of them. BuildEmf writes every record in one pass and patches the header's
 * file-size field once the final length is known.
 */
#include "formats/metafile_recipes.h"

#include <initializer_list>

#include "core/formats/picture_recipes.h"

namespace lorvane::test {

std::vector<uint8_t> BuildWmf(const WmfRecipe& r) {
  ByteWriter records;
  auto record = [&](uint16_t function, std::initializer_list<int> words) {
    // The size in words is 3 plus the parameters, because the 32-bit size and the 16-bit function
    // take three words: RECTANGLE with four parameters is 7 words, or 14 bytes.
    records.u32(uint32_t(3 + words.size())).u16(function);
    for (int w : words) records.u16(static_cast<uint16_t>(w));
  };
  record(0x020B, {r.top, r.left});
  record(0x020C, {r.bottom - r.top, r.right - r.left});
  // The 32-bit colour is split into its low word and then its high word.
  record(0x02FC, {0, int(r.colorRef & 0xFFFF), int(r.colorRef >> 16), 0});
  record(0x02FA, {5, 0, 0, 0, 0});
  record(0x012D, {0});
  record(0x012D, {1});
  // RECTANGLE takes its edges in the order bottom, right, top, left, not the order in which the
  // recipe lists them.
  record(0x041B, {r.rectBottom, r.rectRight, r.rectTop, r.rectLeft});
  record(0x0000, {});

  ByteWriter file;
  if (r.placeable) {
    file.u32(0x9AC6CDD7).u16(0).u16(uint16_t(r.left)).u16(uint16_t(r.top)).u16(uint16_t(r.right));
    file.u16(uint16_t(r.bottom)).u16(uint16_t(r.unitsPerInch)).u32(0);
    uint16_t checksum = 0;
    // The checksum must be taken before anything else is written: the first 20 bytes are the ten
    // little-endian words ahead of it.
    for (size_t i = 0; i < 20; i += 2) checksum ^= uint16_t(file.data[i] | (file.data[i + 1] << 8));
    file.u16(checksum);
  }
  // The file size is (18 header bytes + records) / 2. There are two objects, the brush and the
  // pen, and the pen record (3 + 5 words) is the largest.
  file.u16(1).u16(9).u16(0x0300).u32(uint32_t((18 + records.data.size()) / 2)).u16(2).u32(8).u16(0);
  file.raw(records.data);
  return file.data;
}

std::vector<uint8_t> BuildEmf(const EmfRecipe& r) {
  ByteWriter w;
  // Frame in 0.01 mm for 96 pixels per inch.
  auto hundredthsOfMm = [](int pixels) { return uint32_t(pixels * 2540 / 96); };
  w.u32(1).u32(88).s32(r.left).s32(r.top).s32(r.right).s32(r.bottom);
  // The bounds are inclusive, so the frame runs to right + 1 and bottom + 1.
  w.u32(hundredthsOfMm(r.left)).u32(hundredthsOfMm(r.top)).u32(hundredthsOfMm(r.right + 1));
  w.u32(hundredthsOfMm(r.bottom + 1));
  w.u32(0x464D4520).u32(0x10000).u32(0).u32(6).u16(2).u16(0).u32(0).u32(0).u32(0);
  w.u32(1024).u32(768).u32(271).u32(203);
  w.u32(39).u32(24).u32(1).u32(0).u32(r.colorRef).u32(0);
  w.u32(37).u32(12).u32(1);
  w.u32(37).u32(12).u32(0x80000008);
  w.u32(43).u32(24).s32(r.rectLeft).s32(r.rectTop).s32(r.rectRight).s32(r.rectBottom);
  w.u32(14).u32(20).u32(0).u32(16).u32(20);
  const uint32_t size = uint32_t(w.data.size());
  // Offset 48 is the file-size field: 8 bytes of type and size, 16 of bounds, 16 of frame, 4 of
  // signature and 4 of version.
  for (int i = 0; i < 4; ++i) w.data[48 + i] = uint8_t(size >> (8 * i));
  return w.data;
}

}  // namespace lorvane::test
