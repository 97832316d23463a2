#include "optimize/used_colors.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "optimize/rgba_composer.h"

namespace lorvane {
namespace {

// The bytes a frame saves when the global table holds its colours.
size_t TableBytes(size_t colors) {
  size_t size = 2;
  while (size < colors) size *= 2;
  return 3 * size;
}

std::vector<uint32_t> Union(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  std::vector<uint32_t> both;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both;
}

}  // namespace

void UsedColors::Add(const std::vector<uint32_t>& composite) {
  const bool first = previous_.size() != composite.size();
  std::unordered_set<uint32_t> frame;
  uint32_t last = kNothingDrawn;
  uint64_t* count = nullptr;
  for (size_t i = 0; i < composite.size(); ++i) {
    const uint32_t pixel = composite[i];
    if (pixel == kNothingDrawn || (!first && previous_[i] == pixel)) continue;
    // Runs of one colour are common: look it up once per run.
    if (pixel != last || !count) {
      count = &counts_[pixel & 0xFFFFFF];
      if (frame.size() <= 256) frame.insert(pixel & 0xFFFFFF);
      last = pixel;
    }
    ++*count;
  }
  std::vector<uint32_t> colors;
  if (frame.size() <= 256) colors.assign(frame.begin(), frame.end());
  std::sort(colors.begin(), colors.end());
  frames_.push_back(std::move(colors));
  uint64_t changed = 0;
  for (size_t i = 0; i < composite.size(); ++i)
    changed += composite[i] != kNothingDrawn && (first || previous_[i] != composite[i]);
  changed_.push_back(changed);
  previous_ = composite;
}

std::vector<uint32_t> UsedColors::GlobalTable(std::vector<uint32_t> always) const {
  std::sort(always.begin(), always.end());
  always.erase(std::unique(always.begin(), always.end()), always.end());
  std::vector<uint32_t> chosen = always;
  std::vector<uint32_t> all;
  for (const auto& entry : counts_) all.push_back(entry.first);
  std::sort(all.begin(), all.end());
  if (Union(chosen, all).size() <= 256) {
    chosen = Union(chosen, all);
  } else {
    // Frames taken one by one, those whose own table would cost most first,
    // while the colours of all taken so far fit; started from each of a few
    // frames in turn, keeping the table that spares the most table bytes.
    std::vector<size_t> order;
    for (size_t i = 0; i < frames_.size(); ++i)
      if (!frames_[i].empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return TableBytes(frames_[a].size()) > TableBytes(frames_[b].size()); });
    const size_t step = std::max<size_t>(1, order.size() / 64);
    size_t bestSpared = 0;
    for (size_t start = 0; start < order.size(); start += step) {
      std::vector<uint32_t> table = Union(always, frames_[order[start]]);
      if (table.size() > 256) continue;
      size_t spared = 0;
      for (size_t i : order) {
        std::vector<uint32_t> both = Union(table, frames_[i]);
        if (both.size() > 256) continue;
        table = std::move(both);
        spared += TableBytes(frames_[i].size());
      }
      if (spared > bestSpared) {
        bestSpared = spared;
        chosen = std::move(table);
      }
    }
  }
  auto uses = [&](uint32_t color) {
    const auto it = counts_.find(color);
    return it == counts_.end() ? uint64_t(0) : it->second;
  };
  auto byUse = [&](uint32_t a, uint32_t b) {
    const uint64_t ca = uses(a), cb = uses(b);
    return ca != cb ? ca > cb : a < b;
  };
  std::sort(chosen.begin(), chosen.end(), byUse);
  // The other order: the colours of frame 0 first, then those each later
  // frame adds, so that early frames need short codes even when their
  // colours are rare overall. Kept where it makes fewer bits of codes.
  std::vector<uint32_t> byFrame;
  std::unordered_set<uint32_t> placed;
  const std::unordered_set<uint32_t> inTable(chosen.begin(), chosen.end());
  for (const std::vector<uint32_t>& frame : frames_) {
    std::vector<uint32_t> added;
    for (uint32_t color : frame)
      if (inTable.count(color) && placed.insert(color).second) added.push_back(color);
    std::sort(added.begin(), added.end(), byUse);
    byFrame.insert(byFrame.end(), added.begin(), added.end());
  }
  for (uint32_t color : chosen)
    if (placed.insert(color).second) byFrame.push_back(color);
  std::vector<uint32_t> sorted = chosen;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint32_t> byBands = ByBands(sorted, byUse);
  const uint64_t useBits = CodeBits(chosen), frameBits = CodeBits(byFrame), bandBits = CodeBits(byBands);
  // The bits are rough (frames draw fewer colours than they change where
  // pixels stay transparent): bands only where they save clearly.
  if (bandBits < std::min(useBits, frameBits) / 100 * 99) return byBands;
  return frameBits < useBits ? byFrame : chosen;
}

template <typename Less>
std::vector<uint32_t> UsedColors::ByBands(const std::vector<uint32_t>& table, Less byUse) const {
  std::vector<size_t> inside;  // frames whose colours the current band holds
  for (size_t i = 0; i < frames_.size(); ++i)
    if (!frames_[i].empty() && std::includes(table.begin(), table.end(), frames_[i].begin(), frames_[i].end()))
      inside.push_back(i);
  std::stable_sort(inside.begin(), inside.end(), [&](size_t a, size_t b) { return changed_[a] > changed_[b]; });
  std::vector<std::vector<uint32_t>> outerBands;
  std::vector<uint32_t> band = table;
  for (size_t size = 128; size >= 4 && !inside.empty(); size /= 2) {
    // One entry stays free for a transparent index.
    const size_t room = size - 1;
    if (band.size() <= room) continue;
    // Frames taken, most changed pixels first, while their colours fit;
    // started from each of a few frames in turn.
    std::vector<size_t> fitting;
    for (size_t i : inside)
      if (frames_[i].size() <= room) fitting.push_back(i);
    std::vector<uint32_t> best;
    std::vector<size_t> bestMembers;
    uint64_t bestWeight = 0;
    const size_t step = std::max<size_t>(1, fitting.size() / 8);
    for (size_t start = 0; start < fitting.size(); start += step) {
      std::vector<uint32_t> colors = frames_[fitting[start]];
      std::vector<size_t> members{fitting[start]};
      uint64_t weight = changed_[fitting[start]];
      for (size_t i : fitting) {
        if (i == fitting[start]) continue;
        std::vector<uint32_t> both = Union(colors, frames_[i]);
        if (both.size() > room) continue;
        colors = std::move(both);
        members.push_back(i);
        weight += changed_[i];
      }
      if (weight > bestWeight) {
        bestWeight = weight;
        best = std::move(colors);
        bestMembers = std::move(members);
      }
    }
    if (bestWeight == 0) break;
    std::vector<uint32_t> rest;
    std::set_difference(band.begin(), band.end(), best.begin(), best.end(), std::back_inserter(rest));
    outerBands.push_back(std::move(rest));
    band = std::move(best);
    std::stable_sort(bestMembers.begin(), bestMembers.end(),
                     [&](size_t a, size_t b) { return changed_[a] > changed_[b]; });
    inside = std::move(bestMembers);
  }
  std::sort(band.begin(), band.end(), byUse);
  std::vector<uint32_t> order = std::move(band);
  for (size_t b = outerBands.size(); b-- > 0;) {
    std::sort(outerBands[b].begin(), outerBands[b].end(), byUse);
    order.insert(order.end(), outerBands[b].begin(), outerBands[b].end());
  }
  return order;
}

uint64_t UsedColors::CodeBits(const std::vector<uint32_t>& table) const {
  // Each frame drawn from the table pays, per pixel it changes, the bits
  // of the smallest code size that holds its highest index.
  std::unordered_map<uint32_t, size_t> index;
  for (size_t i = 0; i < table.size(); ++i) index.emplace(table[i], i);
  uint64_t bits = 0;
  for (size_t f = 0; f < frames_.size(); ++f) {
    size_t highest = 0;
    bool fits = !frames_[f].empty();
    for (uint32_t color : frames_[f]) {
      const auto it = index.find(color);
      if (it == index.end()) {
        fits = false;
        break;
      }
      highest = std::max(highest, it->second);
    }
    if (!fits) continue;
    uint64_t codeSize = 2;
    while (codeSize < 8 && (size_t(1) << codeSize) <= highest + 1) ++codeSize;
    bits += codeSize * changed_[f];
  }
  return bits;
}

}  // namespace lorvane
