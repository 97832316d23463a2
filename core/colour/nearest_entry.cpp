/*
 * Finds a palette's nearest entry to a colour by searching a short candidate list for the colour's
 * cell of the colour cube, each list built on first use. Select keeps the entries of a box whose
 * least weighted distance to it does not exceed the smallest farthest distance of any entry,
 * sorted by that least distance. Coarse cells draw candidates from every entry. Fine cells draw
 * only from the run of the coarse cell around them, which BuildFine builds first if needed. All
 * runs lie end to end in one pool.
 */
#include "colour/nearest_entry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace lorvane {

NearestEntry::NearestEntry(const RGBQuad* table, int count)
    : coarseRun_(size_t(1) << (3 * kCoarseBits), kUnbuilt), fineRun_(size_t(1) << (3 * kFineBits), kUnbuilt) {
  // Out-of-range counts are clamped, so there is always at least one entry and every run Select
  // returns is non-empty.
  count = std::clamp(count, 1, 256);
  for (int i = 0; i < count; ++i)
    entries_.push_back({table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, static_cast<uint8_t>(i), 0});
}

uint32_t NearestEntry::Select(const Candidate* from, int n, const int low[3], int size) {
  // An entry can be the nearest to a colour of the box only if its least
  // distance to the box is within the farthest distance of every entry, in
  // particular of the entry whose farthest distance is least.
  auto axis = [size](int value, int lo, int& nearest, int& farthest) {
    // Example with size 32 and lo 96: hi is 127, a value of 10 gives d 86 and f 117, and a value
    // of 100 gives d 0 and f 27.
    const int hi = lo + size - 1;
    const int d = value < lo ? lo - value : value > hi ? value - hi : 0;
    const int f = std::max(std::abs(value - lo), std::abs(value - hi));
    nearest = d * d;
    farthest = f * f;
  };
  int bound = INT_MAX;
  for (int k = 0; k < n; ++k) {
    int nr, fr, ng, fg, nb, fb;
    axis(from[k].r, low[0], nr, fr);
    axis(from[k].g, low[1], ng, fg);
    axis(from[k].b, low[2], nb, fb);
    least_[k] = kRedWeight * nr + kGreenWeight * ng + kBlueWeight * nb;
    bound = std::min(bound, kRedWeight * fr + kGreenWeight * fg + kBlueWeight * fb);
  }
  const auto start = static_cast<uint32_t>(pool_.size());
  for (int k = 0; k < n; ++k)
    if (least_[k] <= bound) {
      pool_.push_back(from[k]);
      pool_.back().least = least_[k];
    }
  // The stable sort keeps candidates of equal least distance in their input order; operator()
  // stops at the first candidate whose least distance exceeds the best found.
  std::stable_sort(pool_.begin() + start, pool_.end(),
                   [](const Candidate& a, const Candidate& b) { return a.least < b.least; });
  const auto length = static_cast<uint32_t>(pool_.size()) - start;
  // The entry that set bound always passes, so length is 1..256 and length - 1 fits the low 8
  // bits, leaving the upper 24 bits for the start.
  return start << 8 | (length - 1);
}

uint32_t NearestEntry::BuildCoarse(uint32_t cell) {
  const int size = 1 << kCoarseShift;
  const int low[3] = {int(cell >> (2 * kCoarseBits)) * size, int(cell >> kCoarseBits & ((1 << kCoarseBits) - 1)) * size,
                      int(cell & ((1 << kCoarseBits) - 1)) * size};
  return coarseRun_[cell] = Select(entries_.data(), static_cast<int>(entries_.size()), low, size);
}

uint32_t NearestEntry::BuildFine(uint32_t cell) {
  const int size = 1 << kFineShift;
  const int mask = (1 << kFineBits) - 1;
  const int low[3] = {int(cell >> (2 * kFineBits)) * size, int(cell >> kFineBits & uint32_t(mask)) * size,
                      int(cell & uint32_t(mask)) * size};
  const uint32_t coarse = uint32_t(low[0] >> kCoarseShift) << (2 * kCoarseBits) |
                          uint32_t(low[1] >> kCoarseShift) << kCoarseBits | uint32_t(low[2] >> kCoarseShift);
  uint32_t run = coarseRun_[coarse];
  if (run == kUnbuilt) run = BuildCoarse(coarse);
  // The pool may grow while the coarse run is read: copy it first.
  const int n = static_cast<int>(run & 255) + 1;
  std::copy_n(pool_.begin() + (run >> 8), n, scratch_);
  return fineRun_[cell] = Select(scratch_, n, low, size);
}

}  // namespace lorvane
