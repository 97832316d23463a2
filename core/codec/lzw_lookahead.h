// GIF LZW encoding that looks one string ahead. A plain (greedy) encoder
// always writes the longest string its table holds; here a shorter one is
// written where the string after it then runs on further. Decoders read the
// result like any other raster: the table may come to hold a string twice,
// which decoding does not mind. It is smaller on some pictures and larger
// on others, so it is one more way for an optimiser to try.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

struct Lookahead {
  // Shorter strings weighed against the longest match, from one pixel
  // shorter on.
  int Candidates = 32;
  // Pixels a shorter string must gain over the longest to be written
  // instead: each one spends a table code on a string the table holds.
  int Margin = 0;
};

// The raster (code size byte, sub-blocks, terminator) of width x height
// pixels, given as bottom-up 8-bit DIB rows (DibRowBytes(width, 8) bytes
// each), taken in GIF interlaced order when interlaced. Every pixel must lie
// below 2^codeSize (codeSize 2..8). The table starts over as soon as it
// holds its last code, 4095. Returns nothing once the raster would reach
// limit bytes, and for a picture of no pixels.
std::vector<uint8_t> EncodeRasterLookahead(int width, int height, const uint8_t* pixels, int codeSize,
                                           bool interlaced, Lookahead how, size_t limit);

}  // namespace lorvane
