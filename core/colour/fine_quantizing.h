// Median cut over the whole colour range, for pictures whose palette has to
// hold as much of a photograph as 256 entries can.
//
// The picture's distinct colours, with their pixel counts, start as one box.
// The box whose pixels are spread widest (squared error, weighted for the eye
// like the nearest-colour search of dither.h) is cut again and again, at the
// plane that leaves the two halves the least error, until the palette is
// full or every box holds one colour. A few rounds of moving every entry to
// the mean of the colours nearest to it (the last rounds towards their
// median) then lower the error further, and every pixel takes its nearest
// entry. A picture with no more colours than the palette may hold keeps
// exactly its own colours.
#pragma once

#include <cstdint>

#include "platform/graphic.h"

namespace lorvane {

// Reduces under the contract of reduction.h. On entry colorCount is the most
// entries allowed (1..256); on return it is the number of entries N used.
// The table gets the N colours and zeroed entries from N on.
void FineQuantizeReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256],
                        int& colorCount);

// The palette FineQuantizeReduce chooses, the same table and count, without
// mapping the pixels: for a dithering that maps them itself.
void FineQuantizePalette(int width, int height, const uint8_t* source, RGBQuad table[256], int& colorCount);

}  // namespace lorvane
