// The contract every colour reduction follows, and the choice of reduction
// by method.
//
// A reduction reads a true-colour image in the DIB layout: height rows,
// bottom row first, each ScanLineBytes(width, 24, 32) bytes, pixels blue,
// green, red. It writes one palette index per pixel as 8-bit rows of
// ScanLineBytes(width, 8, 32) bytes, again bottom row first, and fills all
// 256 entries of a colour table (blue, green, red, reserved).
//
// The destination may be the source itself: the 8-bit image is then built
// in place, and no destination byte is written before the source bytes
// beneath it have been read. Destination padding bytes are not written
// unless a method says otherwise.
//
// width and height are at least 1.
#pragma once

#include <cstdint>

#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "platform/graphic.h"

namespace lorvane {

// Runs the reduction of `method` and returns the colours-important value of
// the resulting 8-bit image: the number of entries for rmQuantizing and rmFineQuantizing, 224 for
// rmTruncate784, 216 for rmTruncate666 and 0 for the others. With a
// dithering other than dmNone the pixels are then mapped onto the method's
// palette by that dithering (dither.h); dmNone leaves the method's own
// mapping, exactly as without the argument.
int ReduceColors(ReductionMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
                 RGBQuad table[256], DitherMethod dither = dmNone);

}  // namespace lorvane
