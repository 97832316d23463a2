// Refining a dithered picture: error diffusion decides each pixel once,
// looking only at the error that reached it, and so leaves both more error
// seen from afar and more error pixel by pixel than it need. This pass
// revisits every pixel and takes, of a few likely entries, the one that
// lowers a cost of both: the picture's error after a Gaussian blur of one
// pixel (what the eye sees of a dithered area) and, weighed less, each
// pixel's own difference from its colour, less a little for each run of one
// index (which GIF stores in fewer bytes). Errors are measured in an
// approximately uniform colour space, so that a step in a dark blue counts
// as little as the eye finds it.
#pragma once

#include <cstdint>

#include "platform/graphic.h"

namespace lorvane {

// Changes the 8-bit index rows `dest`, a dithering of the 24-bit rows
// `source` onto the first `count` entries of `table` (the layout of
// dither.h; dest must not be the source; every index below count), towards
// a lower cost. The result
// depends on the picture only, not on the number of threads.
void RefineDithered(int width, int height, const uint8_t* source, uint8_t* dest, const RGBQuad* table, int count);

}  // namespace lorvane
