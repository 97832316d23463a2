#include "colour/frequency_of_use.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "colour/pixel_format.h"

namespace lorvane {
namespace {

constexpr uint16_t kEmptySlot = 0xFFFF;

// A pixel's colour as blue | green << 8 | red << 16, the order of its bytes.
inline uint32_t PixelKey(const uint8_t* pixel) {
  return uint32_t(pixel[0]) | (uint32_t(pixel[1]) << 8) | (uint32_t(pixel[2]) << 16);
}

inline uint32_t MaskKey(ChannelMasks masks) {
  return uint32_t(masks.blue) | (uint32_t(masks.green) << 8) | (uint32_t(masks.red) << 16);
}

inline uint32_t Hash(uint32_t red, uint32_t green, uint32_t blue) {
  return (red + green) * (green + blue) * (blue + red) % kHistogramSlots;
}

// A colour's bits interleaved the way the mask steps drop them: Morton bit
// 3i is blue bit i, 3i + 1 red bit i, 3i + 2 green bit i. After k steps a
// colour's masked value is determined by its code without the k lowest bits.
struct MortonTables {
  uint32_t blue[256];
  uint32_t red[256];
  uint32_t green[256];
};

const MortonTables& Morton() {
  static const MortonTables tables = [] {
    MortonTables t{};
    for (int v = 0; v < 256; ++v) {
      uint32_t spread = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (v & (1 << bit)) spread |= 1u << (3 * bit);
      t.blue[v] = spread;
      t.red[v] = spread << 1;
      t.green[v] = spread << 2;
    }
    return t;
  }();
  return tables;
}

inline uint32_t MortonCode(const MortonTables& morton, const uint8_t* pixel) {
  return morton.blue[pixel[0]] | morton.green[pixel[1]] | morton.red[pixel[2]];
}

// Above this many steps the masked colours have at most 16 bits, and their
// Morton codes index tables of 64K entries directly.
constexpr int kDirectIndexSteps = 8;

// Distinct colours with their pixel counts, in the order they were first met.
class ColorHistogram {
 public:
  struct Entry {
    uint32_t key = 0;   // masked colour, blue | green << 8 | red << 16
    int32_t count = 0;  // pixels of this colour; 0 once taken into the palette
    uint8_t paletteIndex = 0;
  };

  void Reset(ChannelMasks masks) {
    masks_ = masks;
    entryCount_ = 0;
    std::memset(slots_, 0xFF, sizeof slots_);
  }

  ChannelMasks Masks() const { return masks_; }
  int EntryCount() const { return entryCount_; }
  Entry& At(int index) { return entries_[index]; }

  // Counts every pixel under the current masks; false as soon as the image
  // turns out to have more masked colours than the table holds.
  bool Count(int width, int height, const uint8_t* source) {
    const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
    const uint32_t mask = MaskKey(masks_);
    // Neighbouring pixels often share a colour; that skips the hash.
    uint32_t lastKey = ~0u;
    int32_t* lastCount = nullptr;
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = source + y * sourceRow;
      for (int x = 0; x < width; ++x, s += 3) {
        const uint32_t key = PixelKey(s) & mask;
        if (key == lastKey) {
          ++*lastCount;
          continue;
        }
        uint16_t& slot = slots_[Probe(key)];
        if (slot == kEmptySlot) {
          if (entryCount_ == kHistogramEntries) return false;
          slot = static_cast<uint16_t>(entryCount_);
          entries_[entryCount_++] = Entry{key, 0, 0};
        }
        lastKey = key;
        lastCount = &entries_[slot].count;
        ++*lastCount;
      }
    }
    return true;
  }

  // Count for masks `steps` steps coarser than 255 each, steps at least
  // kDirectIndexSteps: the entry of a colour is found through its Morton
  // code instead of the hash index. The entries, their order and their
  // counts are the same as Count's; the hash index stays empty.
  bool CountByCode(int steps, int width, int height, const uint8_t* source) {
    const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
    const uint32_t mask = MaskKey(masks_);
    const MortonTables& morton = Morton();
    std::vector<uint16_t> entryOfCode(size_t(1) << (24 - steps), kEmptySlot);
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = source + y * sourceRow;
      for (int x = 0; x < width; ++x, s += 3) {
        uint16_t& entry = entryOfCode[MortonCode(morton, s) >> steps];
        if (entry == kEmptySlot) {
          if (entryCount_ == kHistogramEntries) return false;
          entry = static_cast<uint16_t>(entryCount_);
          entries_[entryCount_++] = Entry{PixelKey(s) & mask, 0, 0};
        }
        ++entries_[entry].count;
      }
    }
    return true;
  }

  // The entry of a masked colour that Count counted.
  const Entry& Find(uint32_t key) const { return entries_[slots_[Probe(key)]]; }

 private:
  // The slot that holds key, or the empty slot where it would go.
  int Probe(uint32_t key) const {
    int slot = static_cast<int>(Hash(key >> 16, (key >> 8) & 0xFF, key & 0xFF));
    while (slots_[slot] != kEmptySlot && entries_[slots_[slot]].key != key)
      slot = slot + 1 == kHistogramSlots ? 0 : slot + 1;
    return slot;
  }

  ChannelMasks masks_;
  int entryCount_ = 0;
  Entry entries_[kHistogramEntries];
  uint16_t slots_[kHistogramSlots];
};

// The number of mask steps after which the image has at most
// kHistogramEntries masked colours. Counting again after every step would
// cost a pass over the image per step; instead the colours present are
// recorded once, by Morton code, and the number of masked colours after k
// steps is the number of occupied blocks of 2^k codes.
int StepsToFit(int width, int height, const uint8_t* source) {
  const MortonTables& morton = Morton();
  std::vector<uint64_t> level(size_t(1) << (24 - 6), 0);  // one bit per 24-bit colour
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    for (int x = 0; x < width; ++x, s += 3) {
      const uint32_t code = MortonCode(morton, s);
      level[code >> 6] |= uint64_t(1) << (code & 63);
    }
  }
  // Bit j of `level` marks an occupied block j of 2^base codes. Inside one
  // word, OR-folding gives the occupied blocks of 2, 4, ... 32 bits; the
  // occupied words form the next level, of blocks 64 times as large.
  static constexpr uint64_t kBlockStarts[6] = {~uint64_t(0),          0x5555555555555555ull, 0x1111111111111111ull,
                                               0x0101010101010101ull, 0x0001000100010001ull, 0x0000000100000001ull};
  int base = 0;
  for (;;) {
    uint64_t occupied[6] = {};
    std::vector<uint64_t> next((level.size() + 63) / 64, 0);
    for (size_t i = 0; i < level.size(); ++i) {
      uint64_t t = level[i];
      if (t == 0) continue;
      next[i >> 6] |= uint64_t(1) << (i & 63);
      occupied[0] += std::popcount(t);
      for (int k = 1; k < 6; ++k) {
        t |= t >> (1 << (k - 1));
        occupied[k] += std::popcount(t & kBlockStarts[k]);
      }
    }
    for (int k = 0; k < 6; ++k)
      if (occupied[k] <= kHistogramEntries) return base + k;
    level = std::move(next);
    base += 6;
  }
}

ChannelMasks MasksAfterSteps(int steps) {
  ChannelMasks masks;
  for (int i = 0; i < steps; ++i) masks = CoarserMasks(masks);
  return masks;
}

// The image counted under the final masks.
struct Counted {
  std::unique_ptr<ColorHistogram> histogram;
  int steps = 0;  // mask steps taken; from kDirectIndexSteps on, counted by CountByCode
};

Counted CountColors(int width, int height, const uint8_t* source) {
  Counted counted{std::make_unique<ColorHistogram>(), 0};
  ColorHistogram& histogram = *counted.histogram;
  histogram.Reset(ChannelMasks{});
  if (histogram.Count(width, height, source)) return counted;
  counted.steps = StepsToFit(width, height, source);
  histogram.Reset(MasksAfterSteps(counted.steps));
  if (counted.steps >= kDirectIndexSteps) {
    if (histogram.CountByCode(counted.steps, width, height, source)) return counted;
  } else if (histogram.Count(width, height, source)) {
    return counted;
  }
  // The masks found above fit by construction; stepping on is only a guard.
  counted.steps = 0;
  do histogram.Reset(CoarserMasks(histogram.Masks()));
  while (!histogram.Count(width, height, source));
  return counted;
}

}  // namespace

uint32_t HistogramHash(int red, int green, int blue) {
  return Hash(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue));
}

ChannelMasks CoarserMasks(ChannelMasks masks) {
  if (masks.red < masks.green)
    masks.green = static_cast<uint8_t>(masks.green << 1);
  else if (masks.red > masks.blue)
    masks.red = static_cast<uint8_t>(masks.red << 1);
  else
    masks.blue = static_cast<uint8_t>(masks.blue << 1);
  return masks;
}

ChannelMasks FrequencyMasks(int width, int height, const uint8_t* source) {
  return CountColors(width, height, source).histogram->Masks();
}

int FrequencyReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256], int colorsWanted) {
  colorsWanted = colorsWanted < 1 ? 1 : colorsWanted > 256 ? 256 : colorsWanted;
  Counted counted = CountColors(width, height, source);
  ColorHistogram* histogram = counted.histogram.get();
  const int entryCount = histogram->EntryCount();

  // Palette: the most frequent colours; among equal counts the first met
  // (entries are numbered in the order they were met).
  const int chosen = colorsWanted < entryCount ? colorsWanted : entryCount;
  std::vector<int> order(static_cast<size_t>(entryCount));
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(order.begin(), order.begin() + chosen, order.end(), [histogram](int a, int b) {
    const auto countA = histogram->At(a).count, countB = histogram->At(b).count;
    return countA != countB ? countA > countB : a < b;
  });
  int i = 0;
  for (; i < chosen; ++i) {
    ColorHistogram::Entry& entry = histogram->At(order[static_cast<size_t>(i)]);
    entry.paletteIndex = static_cast<uint8_t>(i);
    entry.count = 0;  // marks the entry as placed
    table[i] = RGBQuad{static_cast<uint8_t>(entry.key), static_cast<uint8_t>(entry.key >> 8),
                       static_cast<uint8_t>(entry.key >> 16), 0};
  }
  for (; i < 256; ++i) table[i] = RGBQuad{128, 128, 128, 0};

  // Colours left out take the nearest palette entry, ties to the lower index.
  for (int e = 0; e < entryCount; ++e) {
    ColorHistogram::Entry& entry = histogram->At(e);
    if (entry.count == 0) continue;
    const int blue = entry.key & 0xFF;
    const int green = (entry.key >> 8) & 0xFF;
    const int red = entry.key >> 16;
    int best = 0;
    int bestDistance = 3 * 256 * 256;
    for (int k = 0; k < colorsWanted; ++k) {
      const int db = blue - table[k].rgbBlue;
      const int dg = green - table[k].rgbGreen;
      const int dr = red - table[k].rgbRed;
      const int distance = db * db + dg * dg + dr * dr;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    }
    entry.paletteIndex = static_cast<uint8_t>(best);
  }

  // Mapping, in memory order, each index written over its own pixel's bytes.
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  if (counted.steps >= kDirectIndexSteps) {
    const MortonTables& morton = Morton();
    std::vector<uint8_t> indexOfCode(size_t(1) << (24 - counted.steps), 0);
    for (int e = 0; e < entryCount; ++e) {
      const uint32_t key = histogram->At(e).key;
      const uint8_t colour[3] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                                 static_cast<uint8_t>(key >> 16)};
      indexOfCode[MortonCode(morton, colour) >> counted.steps] = histogram->At(e).paletteIndex;
    }
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = source + y * sourceRow;
      uint8_t* d = dest + y * destRow;
      for (int x = 0; x < width; ++x, s += 3) d[x] = indexOfCode[MortonCode(morton, s) >> counted.steps];
    }
    return 0;
  }
  const uint32_t mask = MaskKey(histogram->Masks());
  uint32_t lastKey = ~0u;
  uint8_t lastIndex = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    uint8_t* d = dest + y * destRow;
    for (int x = 0; x < width; ++x, s += 3) {
      const uint32_t key = PixelKey(s) & mask;
      if (key != lastKey) {
        lastKey = key;
        lastIndex = histogram->Find(key).paletteIndex;
      }
      d[x] = lastIndex;
    }
  }
  return 0;
}

}  // namespace lorvane
