// Builds small Windows metafiles (WMF) and enhanced metafiles (EMF) for the
// tests, record by record.
#pragma once

#include <cstdint>
#include <vector>

namespace lorvane::test {

// A WMF that fills one rectangle with a solid colour and no outline.
//
// Placeable header (22 bytes, optional): key 0x9AC6CDD7 (32 bits), handle 0
// (16), bounding box left, top, right, bottom (16 each, logical units),
// units per inch (16), reserved 0 (32), checksum: XOR of the ten 16-bit
// words before it.
// Header (18 bytes): type 1 (memory), header size 9 words, version 0x0300,
// file size in words (32 bits), object count (16), largest record in words
// (32), 0 (16).
// Records: size in words (32 bits, including these 6 bytes), function (16),
// 16-bit parameters:
//   0x020B SETWINDOWORG y, x        0x020C SETWINDOWEXT y, x
//   0x02FC CREATEBRUSHINDIRECT style (0 solid), colour (32: 0x00BBGGRR), hatch
//   0x02FA CREATEPENINDIRECT style (5 null), width x, y, colour (32)
//   0x012D SELECTOBJECT index       0x041B RECTANGLE bottom, right, top, left
//   0x0000 EOF
struct WmfRecipe {
  bool placeable = true;
  int left = 0, top = 0, right = 60, bottom = 40;  // frame, logical units
  int unitsPerInch = 96;                           // 96: one unit per pixel
  int rectLeft = 10, rectTop = 10, rectRight = 50, rectBottom = 30;
  uint32_t colorRef = 0x000000FF;  // red
};
std::vector<uint8_t> BuildWmf(const WmfRecipe& recipe);

// An EMF that fills one rectangle with a solid colour and the null pen.
//
// Records: type (32 bits), size in bytes (32, a multiple of 4), data.
//   1 HEADER (88 bytes): bounds left, top, right, bottom (device pixels,
//     inclusive), frame (0.01 mm), signature " EMF" 0x464D4520, version
//     0x10000, file size, record count, handle count (16), reserved (16),
//     description length and offset, palette entries, reference device size
//     in pixels (2 x 32) and in millimetres (2 x 32)
//   39 CREATEBRUSHINDIRECT: handle index, style 0, colour 0x00BBGGRR, hatch
//   37 SELECTOBJECT: handle (0x80000008 is the stock null pen)
//   43 RECTANGLE: left, top, right, bottom
//   14 EOF: palette entries 0, palette offset 16, size of this record 20
struct EmfRecipe {
  int left = 10, top = 10, right = 49, bottom = 29;  // bounds, inclusive
  int rectLeft = 10, rectTop = 10, rectRight = 50, rectBottom = 30;
  uint32_t colorRef = 0x000000FF;  // red
};
std::vector<uint8_t> BuildEmf(const EmfRecipe& recipe);

}  // namespace lorvane::test
