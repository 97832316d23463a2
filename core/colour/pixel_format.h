// Pixel depths, row sizes and the conversion of a bitmap into a BMP file
// image of a requested depth. Conversion to 8 bits is where true colour is
// reduced to a palette, by the method the caller names.
#pragma once

#include <cstdint>
#include <memory>

#include "colour/dither.h"
#include "platform/pixel_depth.h"

namespace lorvane {

class Bitmap;
class MemoryStream;

// How a true-colour picture becomes a palette of at most 256 colours. The
// values are the item indices of the main window's method combo (grayscale
// is not offered there).
enum ReductionMethod : uint8_t {
  rmFrequencyOfUse,  // the most frequent colours (frequency_of_use.h)
  rmQuantizing,      // median cut, at most 256 colours (median_cut.h)
  rmTruncate784,     // fixed 7 red x 8 green x 4 blue levels, 224 colours (fixed_palettes.h)
  rmTruncate666,     // fixed 6 x 6 x 6 levels, 216 colours (fixed_palettes.h)
  rmTripel,          // one channel per pixel in a diagonal pattern (fixed_palettes.h)
  rmGrayscale,       // 256 gray levels (fixed_palettes.h)
  rmFineQuantizing,  // median cut over the whole colour range, at most 256 colours (fine_quantizing.h)
};

// The method used wherever a conversion does not name one; rmFrequencyOfUse
// at start, set only by the main window.
extern ReductionMethod DefaultReductionMethod;

// Bytes in a row of `pixels` pixels at `bitsPerPixel`, the bits rounded up to
// a multiple of `alignment` bits. With alignment 32 this is the DIB row.
int ScanLineBytes(int pixels, int bitsPerPixel, int alignment);

// The smallest palette depth that holds `colors` colours (bounds inclusive:
// 2 -> pd1Bit, 16 -> pd4Bit, 256 -> pd8Bit); more than 256 gives pd24Bit, and
// counts of 0 or below give pd1Bit.
PixelDepth ColorsToPixelDepth(int colors);

// Palette size of a depth: 2, 16 or 256 for pd1Bit, pd4Bit, pd8Bit; 0 otherwise.
int PixelDepthColors(PixelDepth depth);

// A new stream, positioned at 0, holding the bitmap as a BMP file image of
// `depth`. When the bitmap already has that depth (and method is not
// rmGrayscale) it is the bitmap's own saved form. Otherwise the image is
// built at 1, 4, 24 or 8 bits; at 8 bits the pixels are read as true colour
// and reduced by `method` (mapped onto its palette by `dither`), and the
// header's colours-important field holds the count the reduction reports.
// The bitmap is not changed.
// Raises EInvalidGraphic "Bitmap image is not valid" for an empty bitmap and
// ELibraryError for depths that cannot be built.
std::unique_ptr<MemoryStream> BitmapToMemoryStream(Bitmap& bitmap, PixelDepth depth, ReductionMethod method,
                                                  DitherMethod dither = dmNone);

// BitmapToMemoryStream at ColorsToPixelDepth(colors) with DefaultReductionMethod.
std::unique_ptr<MemoryStream> BitmapToMemoryStreamByColors(Bitmap& bitmap, int colors);

}  // namespace lorvane
