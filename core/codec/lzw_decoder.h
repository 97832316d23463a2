// The GIF flavour of LZW, decoding: variable-width codes from the minimum
// code size plus one up to 12 bits, packed from the least significant bit,
// with clear and end codes, read from a frame's encoded raster (code size
// byte, data sub-blocks, terminator) into the rows of a DIB pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphic.h"
#include "platform/pixel_buffer.h"

namespace lorvane {

class MemoryStream;

// Receives the decoder's (and encoder's) progress: the stage, a percentage
// from 0 to 100 and a message. It may throw (the silent EAbort cancels).
using ProgressProc =
    std::function<void(ProgressStage stage, uint8_t percentDone, const std::string& message)>;

// Decodes the raster, from its current position to its end, into pixels.
//
// pixels: height rows of DibRowBytes(width, bitsPerPixel) bytes, bottom-up
//   (image row y at offset (height - 1 - y) * stride), zero-filled by the
//   caller. bitsPerPixel is 1, 4 or 8; 4-bit pixels put the left pixel in
//   the high nibble, 1-bit pixels the leftmost in bit 7 (any other value
//   raises std::invalid_argument before anything else happens). A pixel
//   value that does not fit keeps its low bits; callers choose a depth with
//   room for every value the code size allows (see RasterCodeSize).
// damaged: set false at the start, true when corrupt data was accepted
//   (tolerant mode only).
// tolerant: accept damaged data instead of raising.
// progress: when set, gets the starting stage (0, ""), a running stage after
//   every code read by the main loop (the percentage is the stream position
//   the code reader has reached, counted from the stream's start, times 100
//   divided by the stream's Size(), truncated) and always the ending stage:
//   100 and "" on success, 0 and the error's message when an exception
//   leaves, an EAbort raised by the progress routine itself included (the
//   exception is then raised again). Empty: nothing is called.
//
// Errors: EReadError "Stream read error" for a missing code size byte, for a
// sub-block that promises bytes the raster does not hold, and (strict) for a
// raster that runs out before the last row; EInvalidGraphicOperation
// "GIF code size not in range 2 to 9" and "GIF encoded data is corrupt"
// (strict). Pixels already written stay in the buffer on every way out.
//
// Every code below the clear code is one pixel of that value, whatever the
// frame's colour depth (encoders choose the code size freely, above and
// below it); codes from the first free code on are table codes. The first
// code of the stream and the first code after a clear code define no entry.
//
// Corrupt code streams decode deterministically: a code above the next free
// code is taken like the next free code; a table code where no entry can be
// defined yet (first code, or first after a clear) is corrupt data; a clear
// code does not empty the tables, so stale entries are walked as they
// stand; tolerant decoding stops at corrupt data and at a chain that loops,
// and after a bad code size at the first code that is not a clear code or
// the pixel after one. After the code that completes the last row one more
// code is read and nothing after it. The raster is left positioned where its
// reader stopped (the end of the last sub-block read). A width of 0 or less
// stores nothing and never completes a row.
//
// Pass an empty progress when nobody listens: reporting after every code
// costs more than decoding it.
void DecodeRaster(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                  const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant);

// Why a raster counts as damaged. Besides what DecodeRaster reports as
// damage (a bad code size, corrupt codes, data that runs out), a raster is
// damaged when it is irregular in a way other decoders read differently or
// refuse: a code past the next free code, or an end code before the last
// pixel. Such rasters still decode exactly as described above.
enum class RasterDamage : uint8_t {
  None,
  CodeSize,         // the code size byte is outside 2..9
  CorruptCode,      // a table code with no string before it, or a chain that loops
  CodeBeyondTable,  // a code past the next free code
  DataEnds,         // the sub-blocks end before the last pixel
  TooFewPixels,     // an end code before the last pixel
  // Found by the frame that decoded it, not by the decoder: pixels of
  // indices past the colour table the frame is written with (but for its
  // transparent one), which every viewer shows in its own way.
  IndexPastTable,
};

// DecodeRaster that says why the raster is damaged, irregularities
// included; the first reason found is given.
void DecodeRasterWithDamage(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                            const ProgressProc& progress, RasterDamage& damage, uint8_t* pixels, bool tolerant);

// Whether DecodeRasterToOwnRows takes a raster of this shape: 8 bits per
// pixel, not interlaced, rows without padding (a width that is a multiple of
// 4), and large enough for the copy it saves to matter.
bool DecodesToOwnRows(int width, int height, int bitsPerPixel, bool interlaced);

// DecodeRasterWithDamage (8 bits, not interlaced) into memory of the
// decoder's own, handed over as the picture: the decoder's working window
// becomes the rows, so the pixels are not copied once more. The rows come
// top-down (row y at y * width), and pixels not decoded are zero; on an
// exception nothing is kept. Raises std::invalid_argument for a shape
// DecodesToOwnRows refuses.
PixelBuffer DecodeRasterToOwnRows(MemoryStream& raster, int width, int height, const ProgressProc& progress,
                                  RasterDamage& damage, bool tolerant);

// A short English phrase for the user ("its LZW data is corrupt"); empty
// for RasterDamage::None.
const char* DescribeRasterDamage(RasterDamage damage);

// The minimum code size a raster's first byte states, clamped to the 2..9
// the decoder works with; 0 for a raster without bytes. Roots run from 0 to
// 2^size - 1, so a bitmap that holds every decoded value needs at least
// min(size, 8) bits per pixel.
int RasterCodeSize(const MemoryStream& raster);

// The row after row in GIF interlaced order (0, 8, 16, ... 4, 12, ... 2, 6,
// ... 1, 3, ...); pass starts at 0 and is advanced here. Returns a row at or
// beyond height when every row is done.
int NextInterlacedRow(int row, int height, int& pass);

namespace lzw_internal {

// DecodeRaster with the decoder's pixel window limited to windowPixels
// (clamped to 1 .. 2^30) and the code stream gathered gatherBytes at a time
// (at least 1), so that tests reach the paths of frames larger than the
// window and of rasters longer than a piece on small frames. Same results as
// DecodeRaster.
void DecodeRasterWithWindow(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                            const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant,
                            size_t windowPixels, size_t gatherBytes = 32 * 1024);

}  // namespace lzw_internal

}  // namespace lorvane
