// The exact nearest entry of a palette to 8-bit colours, for mapping every
// pixel of a picture: the weighted distance of nearest_colour.h, and of
// equally near entries the lowest index, as a search through every entry
// would find.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "colour/nearest_colour.h"
#include "platform/graphic.h"

namespace lorvane {

class NearestEntry {
 public:
  // The first `count` (1..256) entries of `table` take part.
  NearestEntry(const RGBQuad* table, int count);

  // r, g and b in 0..255.
  uint8_t operator()(int r, int g, int b) {
    const uint32_t cell = uint32_t(r >> kFineShift) << (2 * kFineBits) | uint32_t(g >> kFineShift) << kFineBits |
                          uint32_t(b >> kFineShift);
    uint32_t run = fineRun_[cell];
    if (run == kUnbuilt) run = BuildFine(cell);
    const Candidate* c = pool_.data() + (run >> 8);
    int best = INT_MAX;
    uint8_t index = 0;
    for (int k = 0, n = int(run & 255) + 1; k < n && c[k].least <= best; ++k) {
      const int d = Distance(c[k], r, g, b);
      if (d < best || (d == best && c[k].index < index)) best = d, index = c[k].index;
    }
    return index;
  }

 private:
  // An entry that may be the nearest to some colour of a cell. Each cell's
  // candidates are a run of the pool in ascending order of their least
  // distance to the cell, so the search stops at the first that cannot come
  // nearer than the best found. A run is held as its start shifted left by 8
  // bits, or'ed with its length - 1.
  struct Candidate {
    uint8_t r, g, b;
    uint8_t index;
    int32_t least;  // to the cell of the run
  };
  static int Distance(const Candidate& c, int r, int g, int b) {
    return WeightedDistance<int>(r - int(c.r), g - int(c.g), b - int(c.b));
  }

  // Cells of 32 levels a channel pick candidates among all entries, cells of
  // 8 levels among those of the coarse cell around them: both built on
  // first use, since a picture meets only a small part of the colour cube.
  static constexpr int kCoarseBits = 3, kFineBits = 5;
  static constexpr int kCoarseShift = 8 - kCoarseBits, kFineShift = 8 - kFineBits;
  static constexpr uint32_t kUnbuilt = UINT32_MAX;

  uint32_t BuildCoarse(uint32_t cell);
  uint32_t BuildFine(uint32_t cell);
  // Appends to the pool those of `from` (n candidates) that can be nearest to
  // some colour of the box low..low+size-1 in each channel; returns the run's
  // run.
  uint32_t Select(const Candidate* from, int n, const int low[3], int size);

  std::vector<Candidate> entries_;
  std::vector<Candidate> pool_;
  std::vector<uint32_t> coarseRun_;
  std::vector<uint32_t> fineRun_;
  Candidate scratch_[256];
  int least_[256];
};

}  // namespace lorvane
