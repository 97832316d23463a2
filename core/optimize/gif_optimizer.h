// Optimisation on save: GIF data rewritten to show the same animation, pixel
// for pixel and moment for moment, in browsers, giflib-based tools and our
// player, in fewer bytes.
//
// Frames shrink to the rectangle that changes, pixels already on the screen
// may turn transparent, frames that show the same picture merge (their
// delays added, where that plays the same everywhere), tables equal to the
// global one are dropped and others fitted to the colours a frame draws.
// Screen, global table, looping block, comments and version are kept.
//
// The result is checked by composing it and comparing every picture with
// the original's, composed as it was planned; data the optimiser
// cannot rewrite exactly (disposal values 4..7, damaged rasters, pixels
// outside their table, ...) or that does not get smaller is returned as it
// was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {

struct OptimizeResult {
  std::vector<uint8_t> Bytes;  // the data to write
  bool Optimized = false;      // false: Bytes are the input as given
  std::string Reason;          // why not, when not
};

// data: complete GIF data, as GIFWriter writes it.
OptimizeResult OptimizeGIF(const uint8_t* data, size_t size);

}  // namespace lorvane
