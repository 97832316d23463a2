// The GIF flavour of LZW, encoding: palette-index rows of a 1-, 4- or 8-bit
// DIB pixel buffer into a frame's encoded raster (code size byte, data
// sub-blocks, terminator), the layout DecodeRaster reads.
#pragma once

#include <cstdint>

#include "codec/lzw_decoder.h"

namespace lorvane {

class MemoryStream;

// What the encoder does when its code table is full: it goes on with the
// table as it is for KeepFor more codes (kForever: to the end of the image),
// then writes the pixel that began the next string and a clear code, both
// at 12 bits, and starts over. The table is full after code 4094 when Early
// is set -- the encoder's long-standing output, which plain saves keep --
// else after 4095, the last a table holds. Every decoder that follows the
// GIF standard reads all of them; which is smallest depends on the picture
// (keeping a full table a while pays where the picture goes on repeating
// what it holds).
struct FullTable {
  static constexpr uint32_t kForever = UINT32_MAX;
  uint32_t KeepFor = 0;
  bool Early = true;
};

// What an encode met, for a caller choosing among FullTable ways: two ways
// that differ only in a KeepFor never reached write the same bytes.
struct EncodeReport {
  bool Filled = false;       // the code table became full
  bool StartedOver = false;  // it started over after being full
};

// Encodes width x height pixels and appends the raster to the stream at its
// position.
//
// pixels: height rows of DibRowBytes(width, bitsPerPixel) bytes, bottom-up
//   (image row y at offset (height - 1 - y) * stride). bitsPerPixel is 1, 4
//   or 8; 4-bit pixels hold the left pixel in the high nibble, 1-bit pixels
//   the leftmost in bit 7. Row padding is never read.
// Code sizes: 1 bit per pixel is written with the minimum code size 2 (codes
//   from 3 bits), 4 bits with 4 (from 5 bits), 8 bits with 8 (from 9 bits).
//   codeSize, when not 0, asks for another minimum code size from 2 to 8;
//   every pixel must then lie below 2^codeSize.
//   Codes widen up to 12 bits; once the table is full, fullTable says what
//   follows (FullTable). The output is fully determined by the pixels and
//   that choice: the same image always gives the same bytes.
// interlaced: rows are taken in GIF interlaced order (NextInterlacedRow).
// progress: when set, gets the starting stage (0, ""), after every row a
//   running stage with (next row * 100) / height (the next row in encoding
//   order, so with interlacing the value drops at each new pass and after the
//   last row of an even height it is above 100, at most 150), and always the
//   ending stage: 100 and "" on success, 0 and the error's message when the
//   encode fails or the callback throws (an EAbort included), which is then
//   rethrown. Sub-blocks that are complete have been written to the stream
//   whenever the callback runs.
// report: when set, filled in as the encode goes, so that it holds what was
//   met up to the last row reported even when the progress callback throws.
// An image with no pixels (width or height 0) encodes as a clear code,
// code 0 and the end code.
//
// Errors: EInvalidGraphicOperation "GIF image encoding error" for a
// bitsPerPixel other than 1, 4 or 8, a negative size, a code size outside
// 2..8 or a pixel that does not fit it (raised before anything is written or
// reported); the stream's write errors.
void EncodeRaster(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                  const ProgressProc& progress, const uint8_t* pixels, int codeSize = 0,
                  FullTable fullTable = {}, EncodeReport* report = nullptr);

}  // namespace lorvane
