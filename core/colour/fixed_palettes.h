// The reductions that need no look at the image: each writes a fixed colour
// table and maps every pixel by a fixed rule. They follow the contract of
// reduction.h and walk the rows in memory order, each row left to right, so
// they can work in place.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/graphic.h"

namespace lorvane {

// Channel levels of the truncation palettes, darkest first.
inline constexpr std::array<uint8_t, 4> kLevels4{0, 85, 170, 255};
inline constexpr std::array<uint8_t, 6> kLevels6{0, 51, 102, 153, 204, 255};
inline constexpr std::array<uint8_t, 7> kLevels7{0, 43, 85, 128, 170, 213, 255};
inline constexpr std::array<uint8_t, 8> kLevels8{0, 36, 73, 109, 146, 182, 219, 255};

// Index of the level nearest to value (0..255); a value exactly between two
// levels takes the lower one.
int NearestLevel(int value, std::span<const uint8_t> levels);

// 7 red x 8 green x 4 blue levels: pixel index red7 * 32 + green8 * 4 + blue4.
// Entries 224..255 of the table are (128, 128, 128) with reserved byte 128.
// Returns 224.
int Truncate784Reduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]);

// 6 x 6 x 6 levels: pixel index red6 * 36 + green6 * 6 + blue6. Entries
// 216..255 are (128, 128, 128) with reserved byte 128. Returns 216.
int Truncate666Reduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]);

// Each pixel keeps one channel at 6 bits: with y counted from the first row
// in memory and s = (x + y) mod 3, the index is red / 4 (s = 0), 64 + green / 4
// (s = 1) or 128 + blue / 4 (s = 2). Entries 192..255 are black. Returns 0.
int TripelReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]);

// 256 gray levels: index (77 red + 150 green + 29 blue) >> 8, entry i is
// (i, i, i). Returns 0.
int GrayscaleReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]);

}  // namespace lorvane
