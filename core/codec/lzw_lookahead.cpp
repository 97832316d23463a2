// The encoder keeps its table in an open-addressed hash of (prefix, pixel)
// pairs small enough to stay in the cache. At each string it walks the
// longest match, then weighs each of the Candidates shorter prefixes of it:
// the prefix's length plus the longest match that would follow it. The
// longest match wins ties, and a shorter one must beat it by more than
// Margin pixels. A code written short of the longest match defines a string
// the table already holds (the match one pixel longer); the decoder gives it
// a code all the same, and so does the encoder, without making it findable.
//
// Code widths follow the decoder: it defines an entry with every code but
// the first after a clear code, and reads wider codes once its next free
// code reaches 2^width.
#include "codec/lzw_lookahead.h"

#include <algorithm>
#include <vector>

#include "codec/lzw_decoder.h"

namespace lorvane {
namespace {

constexpr uint32_t kSlots = 1u << 14;  // at most 4096 entries: a quarter full
constexpr uint32_t kTableEnd = 4096;
// How far a match that might follow a shorter string is followed.
constexpr size_t kFarthest = 16;

// Strings of two pixels by direct index, as most strings of busy pictures
// are; longer ones through the last extension each code was found with
// (runs and repeated patterns), then the hash.
class StringTable {
 public:
  StringTable() : slots_(kSlots, 0), pairs_(kPairs, 0), recent_(kTableEnd, 0) { used_.reserve(kTableEnd); }

  // The code of prefix's string followed by pixel, or -1.
  int Find(uint32_t prefix, uint32_t pixel) {
    if (prefix < 256) {
      const uint16_t code = pairs_[prefix << 8 | pixel];
      return code != 0 ? int(code) : -1;
    }
    const uint32_t recent = recent_[prefix];
    if (recent >> 12 == pixel + 1) return int(recent & 0xFFF);
    const uint32_t key = prefix << 8 | pixel;
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
      const uint32_t word = slots_[slot];
      if (word == 0) return -1;
      if (word >> 12 == key) {
        recent_[prefix] = (pixel + 1) << 12 | (word & 0xFFF);
        return int(word & 0xFFF);
      }
    }
  }
  // Only for a pair Find does not know; code is never 0.
  void Add(uint32_t prefix, uint32_t pixel, uint32_t code) {
    const uint32_t key = prefix << 8 | pixel;
    if (prefix < 256) {
      pairs_[key] = uint16_t(code);
      usedPairs_.push_back(key);
      return;
    }
    uint32_t slot = Hash(key);
    while (slots_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    slots_[slot] = key << 12 | code;
    used_.push_back(slot);
    recent_[prefix] = (pixel + 1) << 12 | code;
  }
  void Clear() {
    for (uint32_t slot : used_) slots_[slot] = 0;
    for (uint32_t key : usedPairs_) pairs_[key] = 0;
    used_.clear();
    usedPairs_.clear();
    std::fill(recent_.begin(), recent_.end(), 0);
  }

 private:
  static constexpr uint32_t kPairs = 256 * 256;
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 18; }
  std::vector<uint32_t> slots_;    // key << 12 | code; 0 for empty
  std::vector<uint16_t> pairs_;    // by first << 8 | second: the code, 0 for none
  std::vector<uint32_t> recent_;   // by code: (pixel + 1) << 12 | code of the extension; 0 for none
  std::vector<uint32_t> used_, usedPairs_;
};

// Codes packed LSB first, with the widths the decoder reads them at.
class CodeWriter {
 public:
  CodeWriter(int codeSize, size_t limit) : codeSize_(uint32_t(codeSize)), limit_(limit) {
    bytes_.reserve(4096);
    Restart();
  }
  uint32_t Clear() const { return 1u << codeSize_; }
  uint32_t End() const { return Clear() + 1; }

  // False once the raster would reach the limit.
  bool Put(uint32_t code) {
    acc_ |= uint64_t(code) << held_;
    held_ += width_;
    while (held_ >= 8) {
      bytes_.push_back(uint8_t(acc_));
      acc_ >>= 8;
      held_ -= 8;
    }
    if (code == Clear()) {
      Restart();
    } else {
      if (started_ && next_ < kTableEnd && ++next_ == (1u << width_) && width_ < 12) ++width_;
      started_ = true;
    }
    return Size() < limit_;
  }
  // Code size byte, sub-blocks with their length bytes, terminator.
  size_t Size() const {
    const size_t data = bytes_.size() + (held_ > 0);
    return 1 + data + (data + 254) / 255 + 1;
  }
  std::vector<uint8_t> Raster() {
    if (held_ > 0) bytes_.push_back(uint8_t(acc_));
    held_ = 0;
    std::vector<uint8_t> raster;
    raster.reserve(Size());
    raster.push_back(uint8_t(codeSize_));
    for (size_t at = 0; at < bytes_.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - at);
      raster.push_back(uint8_t(n));
      raster.insert(raster.end(), bytes_.begin() + long(at), bytes_.begin() + long(at + n));
    }
    raster.push_back(0);
    return raster;
  }

 private:
  void Restart() {
    width_ = codeSize_ + 1;
    next_ = Clear() + 2;
    started_ = false;
  }
  const uint32_t codeSize_;
  const size_t limit_;
  uint32_t width_ = 0;
  uint32_t next_ = 0;     // the decoder's next free code
  bool started_ = false;  // a code since the last clear code
  uint64_t acc_ = 0;
  uint32_t held_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> EncodeRasterLookahead(int width, int height, const uint8_t* pixels, int codeSize,
                                           bool interlaced, Lookahead how, size_t limit) {
  if (width <= 0 || height <= 0 || codeSize < 2 || codeSize > 8) return {};
  // The pixels in the order they are written.
  const size_t w = size_t(width), stride = (w + 3) / 4 * 4;
  std::vector<uint8_t> px;
  px.reserve(w * size_t(height));
  int pass = 0;
  for (int y = 0; y < height; y = interlaced ? NextInterlacedRow(y, height, pass) : y + 1) {
    const uint8_t* row = pixels + size_t(height - 1 - y) * stride;
    px.insert(px.end(), row, row + w);
  }
  const size_t n = px.size();
  const uint32_t roots = 1u << codeSize;
  for (uint8_t p : px)
    if (p >= roots) return {};

  StringTable table;
  CodeWriter out(codeSize, limit);
  const uint32_t firstFree = out.Clear() + 2;
  uint32_t next = firstFree;  // the encoder's next code: one ahead of the decoder's
  // The longest match from at, no further than the end, counted up to
  // kFarthest: past that the longest match goes first anyway, and counting
  // on would make long runs cost many times their length.
  auto matchLength = [&](size_t at) {
    uint32_t code = px[at];
    size_t length = 1;
    const size_t end = std::min(n, at + kFarthest);
    for (int found; at + length < end && (found = table.Find(code, px[at + length])) >= 0; ++length)
      code = uint32_t(found);
    return length;
  };
  const size_t candidates = size_t(std::max(how.Candidates, 0));
  const size_t margin = size_t(std::max(how.Margin, 0));
  std::vector<uint32_t> path;  // path[k - 1]: the code of the match's first k pixels
  path.reserve(kTableEnd + 1);
  if (!out.Put(out.Clear())) return {};
  for (size_t at = 0; at < n;) {
    path.assign(1, px[at]);
    for (int found; at + path.size() < n && (found = table.Find(path.back(), px[at + path.size()])) >= 0;)
      path.push_back(uint32_t(found));
    const size_t longest = path.size();
    size_t take = longest;
    if (at + longest < n && candidates > 0) {
      size_t best = longest + matchLength(at + longest) + margin;
      // A shorter string reaches at most kFarthest past its end.
      for (size_t k = longest - 1; k >= 1 && k + candidates >= longest && k + kFarthest > best; --k) {
        const size_t reach = k + matchLength(at + k);
        if (reach > best) best = reach, take = k;
      }
    }
    if (!out.Put(path[take - 1])) return {};
    at += take;
    if (at >= n) break;
    // The string written plus the pixel after it: new, or (short of the
    // longest match) a second code for one the table holds.
    if (table.Find(path[take - 1], px[at]) < 0) table.Add(path[take - 1], px[at], next);
    if (++next == kTableEnd) {
      if (!out.Put(out.Clear())) return {};
      table.Clear();
      next = firstFree;
    }
  }
  if (!out.Put(out.End())) return {};
  return out.Raster();
}

}  // namespace lorvane
