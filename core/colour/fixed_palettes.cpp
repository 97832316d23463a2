/*
 * Maps 24-bit rows onto fixed 8-bit palettes: a 7×8×4 cube, a 6×6×6 cube, single-channel ramps
 * whose channel cycles from pixel to pixel, and a grey ramp. The two cube reductions build their
 * per-channel tables once, on first use, from NearestLevel, and share MapThroughTables; the other
 * two compute each index inline. Every reduction fills all 256 table entries before mapping, and
 * returns 224, 216 or 0.
 */
#include "colour/fixed_palettes.h"

#include <algorithm>
#include <cstdlib>

#include "colour/pixel_format.h"

namespace lorvane {
namespace {

// Per-channel contributions to the palette index, one table per channel so
// that a pixel costs three look-ups and two additions.
struct TruncationTables {
  uint8_t red[256];
  uint8_t green[256];
  uint8_t blue[256];
};

// Each table entry is a level number times that channel's stride in the index, and blue's stride
// is 1. For 784, red level 3, green 5 and blue 2 give 96 + 20 + 2 = 118. The largest sums, 223 for
// 784 and 215 for 666, fit in a byte.
TruncationTables MakeTruncationTables(std::span<const uint8_t> redLevels, int redWeight,
                                      std::span<const uint8_t> greenLevels, int greenWeight,
                                      std::span<const uint8_t> blueLevels) {
  TruncationTables t{};
  for (int v = 0; v < 256; ++v) {
    t.red[v] = static_cast<uint8_t>(NearestLevel(v, redLevels) * redWeight);
    t.green[v] = static_cast<uint8_t>(NearestLevel(v, greenLevels) * greenWeight);
    t.blue[v] = static_cast<uint8_t>(NearestLevel(v, blueLevels));
  }
  return t;
}

// The function-local static is built on the first call, and C++ makes that first initialisation
// happen only once even across threads.
const TruncationTables& Tables784() {
  static const TruncationTables tables = MakeTruncationTables(kLevels7, 32, kLevels8, 4, kLevels4);
  return tables;
}

const TruncationTables& Tables666() {
  static const TruncationTables tables = MakeTruncationTables(kLevels6, 36, kLevels6, 6, kLevels6);
  return tables;
}

// Maps every pixel through the tables, row by row in memory order. Each
// destination byte lands at or before the first source byte of its pixel, so
// the walk never overwrites a pixel it has yet to read.
void MapThroughTables(int width, int height, const uint8_t* source, uint8_t* dest, const TruncationTables& t) {
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    uint8_t* d = dest + y * destRow;
    for (int x = 0; x < width; ++x, s += 3) d[x] = static_cast<uint8_t>(t.red[s[2]] + t.green[s[1]] + t.blue[s[0]]);
  }
}

RGBQuad Entry(int red, int green, int blue) {
  return RGBQuad{static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red), 0};
}

}  // namespace

// Ties keep the lower index because the comparison is strict. `levels` must hold at least one
// level, since levels[0] is read unconditionally.
int NearestLevel(int value, std::span<const uint8_t> levels) {
  int best = 0;
  int bestDistance = std::abs(value - levels[0]);
  for (size_t i = 1; i < levels.size(); ++i) {
    const int distance = std::abs(value - levels[i]);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

int Truncate784Reduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]) {
  // Entries 224 to 255 lie outside the cube and get mid grey with the reserved byte set; the
  // tables never produce those indices.
  std::fill(table, table + 256, RGBQuad{128, 128, 128, 128});
  for (int r = 0; r < 7; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) table[r * 32 + g * 4 + b] = Entry(kLevels7[r], kLevels8[g], kLevels4[b]);
  MapThroughTables(width, height, source, dest, Tables784());
  return 224;
}

int Truncate666Reduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]) {
  std::fill(table, table + 256, RGBQuad{128, 128, 128, 128});
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) table[r * 36 + g * 6 + b] = Entry(kLevels6[r], kLevels6[g], kLevels6[b]);
  MapThroughTables(width, height, source, dest, Tables666());
  return 216;
}

int TripelReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]) {
  // Index 64·channel + k holds that channel at 4k; entries 192 to 255 are black and are never
  // produced.
  for (int k = 0; k < 64; ++k) {
    table[k] = Entry(4 * k, 0, 0);
    table[64 + k] = Entry(0, 4 * k, 0);
    table[128 + k] = Entry(0, 0, 4 * k);
    table[192 + k] = Entry(0, 0, 0);
  }
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    uint8_t* d = dest + y * destRow;
    // Phase 0 keeps red (byte 2 of the pixel), 1 green (byte 1), 2 blue (byte 0).
    int phase = y % 3;
    for (int x = 0; x < width; ++x, s += 3) {
      // The index keeps the top six bits of the chosen channel. For example, phase 1 with green
      // 200 gives 64 + 50 = 114, which is the entry for green 200.
      d[x] = static_cast<uint8_t>(64 * phase + (s[2 - phase] >> 2));
      phase = phase == 2 ? 0 : phase + 1;
    }
  }
  return 0;
}

int GrayscaleReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256]) {
  for (int i = 0; i < 256; ++i) table[i] = Entry(i, i, i);
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    uint8_t* d = dest + y * destRow;
    // The weights add up to 256, so white becomes (256·255) >> 8 = 255 and no sum exceeds a byte.
    for (int x = 0; x < width; ++x, s += 3) d[x] = static_cast<uint8_t>((77 * s[2] + 150 * s[1] + 29 * s[0]) >> 8);
  }
  return 0;
}

}  // namespace lorvane
