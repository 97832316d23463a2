// The colours an animation draws, counted where its picture changes from
// frame to frame, and the global table an optimised file should get from
// them: every colour when 256 hold them all, else the colours that spare the
// most frames a table of their own. Ordered so that frames need short codes:
// most used first, or in the order frames first draw them, whichever makes
// fewer bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lorvane {

class UsedColors {
 public:
  // Counts the composite's drawn pixels (see RGBAComposer) that differ from
  // the composite before it; every drawn pixel of the first.
  void Add(const std::vector<uint32_t>& composite);
  // 0xRRGGBB values, at most 256, always holding the given colours (at
  // most 256 of them too), least used last.
  std::vector<uint32_t> GlobalTable(std::vector<uint32_t> always) const;
  // The colours frame i changed to, sorted; empty for more than 256.
  const std::vector<uint32_t>& FrameColors(size_t i) const { return frames_[i]; }

 private:
  std::vector<uint32_t> previous_;
  std::unordered_map<uint32_t, uint64_t> counts_;
  // The bits of code size a table would make the frames pay, roughly.
  uint64_t CodeBits(const std::vector<uint32_t>& table) const;
  // The table's colours (sorted) in bands: the first 4 entries, then up to
  // 8, 16, ... 128, each band holding the colours of the frames that change
  // the most pixels while fitting it, so that they draw with shorter codes.
  template <typename Less>
  std::vector<uint32_t> ByBands(const std::vector<uint32_t>& table, Less byUse) const;

  // Each frame's changed colours, sorted; empty for more than 256.
  std::vector<std::vector<uint32_t>> frames_;
  std::vector<uint64_t> changed_;  // each frame's changed pixels
};

}  // namespace lorvane
