// PNG files of RGBA pictures: 8 bits a channel, with alpha, no filtering,
// the zlib stream made of stored deflate blocks. Enough for pictures to
// look at and compare; a picture tool packs them smaller.
#pragma once

#include <cstdint>
#include <vector>

namespace lorvane {

// The PNG file of a width x height picture given as R, G, B, A bytes, rows
// top first.
std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace lorvane
