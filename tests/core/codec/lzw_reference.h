// The GIF LZW decoder written the plain way: prefix and suffix tables, a
// stack for each code's chain, a 260-byte code reader that pulls one
// sub-block at a time through the stream's strict reads, and a row cursor
// that stores one pixel at a time. It is slow and obviously literal, and is
// the oracle the fast DecodeRaster is compared with.
#pragma once

#include <cstdint>

#include "codec/lzw_decoder.h"

namespace lorvane::lzw_test {

// Same contract as DecodeRaster.
void ReferenceDecodeRaster(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                           const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant);

}  // namespace lorvane::lzw_test
