// Frequency-of-use reduction: the most frequent colours of the image become
// the palette and every other colour takes the nearest of them.
//
// Colours are counted in a hash table of at most 2049 entries. When the
// image has more distinct colours than that, the channels are made coarser
// one bit at a time (masks 255, 254, 252, ... in the order blue, red, green,
// blue, ...) until the masked colours fit; the palette then holds masked
// colours.
#pragma once

#include <cstdint>

#include "platform/graphic.h"

namespace lorvane {

// Colours the histogram holds, and the slots of its hash index (more than
// twice as many, so probing always ends at an empty slot).
inline constexpr int kHistogramEntries = 2049;
inline constexpr int kHistogramSlots = 5191;

// The bits of each channel that take part in counting; 255 keeps them all.
struct ChannelMasks {
  uint8_t red = 255;
  uint8_t green = 255;
  uint8_t blue = 255;
  friend bool operator==(const ChannelMasks&, const ChannelMasks&) = default;
};

// Hash slot of a colour (channels 0..255): ((r + g)(g + b)(b + r)) mod 5191.
// The same for any order of the channels.
uint32_t HistogramHash(int red, int green, int blue);

// The masks one step coarser: green when red's mask is below green's, else
// red when red's is above blue's, else blue. Each step drops the lowest bit
// the channel still keeps.
ChannelMasks CoarserMasks(ChannelMasks masks);

// The masks the histogram ends with for this image (24-bit rows as in
// reduction.h): the first masks, from 255 each and stepping with
// CoarserMasks, under which the image has at most kHistogramEntries colours.
ChannelMasks FrequencyMasks(int width, int height, const uint8_t* source);

// Reduces under the contract of reduction.h. Palette entry i is the i-th most
// frequent masked colour (equal counts: the colour met first, reading from
// the first row in memory, left to right), for i below colorsWanted (1..256)
// and the number of colours; the rest of the table is (128, 128, 128).
// Colours left out map to the nearest palette entry by squared distance,
// ties to the lower index. Returns 0.
int FrequencyReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256], int colorsWanted);

}  // namespace lorvane
