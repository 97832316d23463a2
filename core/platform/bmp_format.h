// The Windows BMP file format as read and written by Bitmap, and the
// device-independent row layout shared by Bitmap and Canvas.
//
// Read: file header "BM"; info header of 40 bytes or a larger version (52,
// 56, 64, 108, 124) or the 12-byte core header with 3-byte colour entries;
// 1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, RLE8, RLE4 or bit
// fields (16 and 32 bits). 16-bit images come back as 24 bits, 32-bit bit
// field images as plain 32-bit blue, green, red, 0.
// Written: file header, 40-byte info header, colour table, rows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphic.h"
#include "platform/pixel_buffer.h"

namespace lorvane {

class Stream;

// A decoded BMP image in the in-memory DIB layout.
struct DibImage {
  int32_t width = 0;   // pixels, at least 1
  int32_t height = 0;  // pixels, at least 1
  int bitCount = 0;    // bits per pixel of pixels: 1, 4, 8, 24 or 32
  // 2^bitCount entries for 1, 4 and 8 bits (entries the file lacks are
  // black); empty for 24 and 32 bits.
  std::vector<RGBQuad> colorTable;
  // height rows of DibRowBytes(width, bitCount) bytes, the bottom row first.
  PixelBuffer pixels;
  int32_t xPelsPerMeter = 0;  // resolution fields of the info header; 0 when absent
  int32_t yPelsPerMeter = 0;
};

// Reads one BMP image from the stream's position and leaves the position
// after the pixel data. Malformed images raise EInvalidGraphic "Bitmap image
// is not valid"; data that ends early raises EReadError.
DibImage ReadBmp(Stream& stream);

// Writes a BMP image: table holds the 2^bitCount colour entries for 1, 4 and
// 8 bits (fewer are padded with black) and is ignored for 24 and 32 bits;
// pixels are height bottom-up rows of DibRowBytes(width, bitCount).
void WriteBmp(Stream& stream, int width, int height, int bitCount, const std::vector<RGBQuad>& table,
              const uint8_t* pixels, int32_t xPelsPerMeter, int32_t yPelsPerMeter);
// Fills the file header and the 40-byte info header WriteBmp writes into the
// first 54 bytes of block, which must be zero-filled; the colour table, if
// any, follows them.
void FillBmpHeaders(uint8_t* block, int width, int height, int bitCount, int32_t xPelsPerMeter,
                    int32_t yPelsPerMeter);
// The headers and colour table WriteBmp writes before the rows, for
// writers that produce the rows themselves.
void WriteBmpHeader(Stream& stream, int width, int height, int bitCount, const std::vector<RGBQuad>& table,
                    int32_t xPelsPerMeter, int32_t yPelsPerMeter);

// A colour table turned into 0x00RRGGBB values; entries past the table are 0.
void BuildPixelLut(const std::vector<RGBQuad>& table, uint32_t lut[256]);

// Converts count pixels of a DIB row, starting at pixel x, to 0x00RRGGBB
// values; indexed pixels go through lut (from BuildPixelLut).
void DibRowTo32(const uint8_t* row, int bitCount, const uint32_t* lut, int x, int count, uint32_t* out);

}  // namespace lorvane
