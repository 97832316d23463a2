// Median-cut reduction on a 16 x 16 x 16 colour grid.
//
// Every pixel falls into the cell of the top four bits of its channels. The
// occupied cells start as one box; the box with the widest bounds is cut at
// the median of its pixels, again and again, until the palette is full or no
// box can be cut. Each box becomes one palette entry: the mean of its cells'
// centres, with the darkest results forced to black.
#pragma once

#include <cstdint>

#include "platform/graphic.h"

namespace lorvane {

// Reduces under the contract of reduction.h. On entry colorCount is the most
// entries allowed (1..256); on return it is the number of boxes N made. The
// table gets the N box colours in box order and zeroed entries from N to the
// allowed count; every destination byte, padding included, is written (the
// padding with zeros).
void MedianCutReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256], int& colorCount);

}  // namespace lorvane
