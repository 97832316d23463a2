#include "optimize/frame_planner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "optimize/rgba_composer.h"
#include "model/gif_types.h"

namespace lorvane {
namespace {

FrameRect Union(const FrameRect& a, const FrameRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.Left, b.Left), top = std::min(a.Top, b.Top);
  const int right = std::max(a.Left + a.Width, b.Left + b.Width);
  const int bottom = std::max(a.Top + a.Height, b.Top + b.Height);
  return FrameRect{left, top, right - left, bottom - top};
}

// Grows a bounding box by the pixels from x0 to x1 - 1 of row y.
void AddRun(FrameRect& box, int y, int x0, int x1) { box = Union(box, FrameRect{x0, y, x1 - x0, 1}); }

}  // namespace

bool PlaysAsOne(uint32_t firstMs, uint32_t secondMs) {
  const uint32_t sum = firstMs + secondMs;
  if (sum > kMaxDelayMs) return false;
  auto browser = [](uint32_t ms) { return ms <= 10 ? 100u : ms; };
  auto ours = [](uint32_t ms) { return std::clamp(ms, kMinPlayedDelayMs, kMaxPlayedDelayMs); };
  return browser(firstMs) + browser(secondMs) == browser(sum) && ours(firstMs) + ours(secondMs) == ours(sum);
}

// One way to dispose of the last planned frame, and what it leaves the next
// frame to draw.
struct FramePlanner::Candidate {
  Candidate(uint8_t disposal, const uint32_t* before, const FrameRect& extended)
      : Disposal(disposal), Before(before), Extended(extended) {}

  uint8_t Disposal = gdLeave;
  const uint32_t* Before = nullptr;  // the screen the next frame is drawn on
  FrameRect Extended;                // the disposed frame's rectangle (restoring to background may widen it)
  bool Valid = false;
  FrameRect Rect;       // where the next frame differs from Before
  int64_t Changed = 0;  // how many pixels differ
  int64_t Cost = 0;     // pixels the two frames draw beyond what they drew before
};

FramePlanner::FramePlanner(int width, int height, PlannerRules rules, PlannedFrameReady ready)
    : width_(width),
      height_(height),
      pixels_(size_t(width) * size_t(height)),
      rules_(rules),
      ready_(std::move(ready)),
      seen_(static_cast<uint64_t*>(std::calloc((size_t(1) << 25) / 64, sizeof(uint64_t)))) {
  if (!seen_) throw std::bad_alloc();
}

bool FramePlanner::Drawable(const uint32_t* before, const uint32_t* composite, const FrameRect& rect,
                            bool transparency) {
  // Bit 2c: colour c occurs; bit 2c + 1: it must be drawn (differs from
  // what is on the screen). The other pixels could be transparent instead.
  std::vector<uint32_t> colors;
  size_t forced = 0;
  bool nothing = false;
  auto mark = [&](uint32_t bit) {
    uint64_t& word = seen_[bit / 64];
    const uint64_t mask = uint64_t(1) << (bit % 64);
    const bool had = (word & mask) != 0;
    word |= mask;
    return had;
  };
  for (int y = rect.Top; y < rect.Top + rect.Height; ++y) {
    const size_t row = size_t(y) * size_t(width_);
    for (int x = rect.Left; x < rect.Left + rect.Width; ++x) {
      const uint32_t c = composite[row + size_t(x)];
      if (c == kNothingDrawn) {
        nothing = true;
        continue;
      }
      const uint32_t rgb = c & 0xFFFFFF;
      if (!mark(2 * rgb)) colors.push_back(rgb);
      if (before[row + size_t(x)] != c && !mark(2 * rgb + 1)) ++forced;
    }
    if (colors.size() > 256 && forced > 255) break;
  }
  for (uint32_t rgb : colors) seen_[2 * rgb / 64] = 0;
  return (transparency && forced <= 255) || (!nothing && colors.size() <= 256);
}

FrameRect FramePlanner::StillRect(const uint32_t* composite, bool transparency) const {
  // A frame that changes nothing still draws one pixel: a transparent one,
  // or one of the colour already there.
  if (!transparency)
    for (size_t i = 0; i < pixels_; ++i)
      if (composite[i] != kNothingDrawn)
        return FrameRect{static_cast<int>(i % size_t(width_)), static_cast<int>(i / size_t(width_)), 1, 1};
  return FrameRect{0, 0, 1, 1};
}

void FramePlanner::Evaluate(Candidate& candidate, const uint32_t* composite) const {
  // Drawing can only add pixels: where the next composite has nothing, the
  // screen must have nothing already.
  const uint32_t* before = candidate.Before;
  candidate.Valid = true;
  for (int y = 0; y < height_; ++y) {
    const size_t row = size_t(y) * size_t(width_);
    int first = -1, last = -1;
    for (int x = 0; x < width_; ++x) {
      const uint32_t want = composite[row + size_t(x)];
      const uint32_t have = before[row + size_t(x)];
      if (want == have) continue;
      if (want == kNothingDrawn) {
        candidate.Valid = false;
        return;
      }
      if (first < 0) first = x;
      last = x;
      ++candidate.Changed;
    }
    if (first >= 0) AddRun(candidate.Rect, y, first, last + 1);
  }
}

void FramePlanner::Emit(int index, const uint32_t* before, const uint32_t* composite) {
  if (ready_) ready_(index, frames_[static_cast<size_t>(index)], before, composite);
}

void FramePlanner::Add(const uint32_t* composite, uint32_t delayMs, bool mergeable) {
  const int original = frames_.empty() ? 0 : frames_.back().First + frames_.back().Count;
  if (frames_.empty()) {
    before_.assign(pixels_, kNothingDrawn);
    Candidate start(gdLeave, before_.data(), FrameRect{});
    Evaluate(start, composite);
    PlannedFrame frame{original, 1, delayMs, gdLeave, start.Rect};
    if (frame.Rect.Empty()) frame.Rect = StillRect(composite, rules_.FirstTransparency);
    if (!Drawable(before_.data(), composite, frame.Rect, rules_.FirstTransparency))
      RaiseGIFError("The first frame cannot be drawn with one colour table");
    frames_.push_back(frame);
    composite_.assign(composite, composite + pixels_);
    first_ = composite_;
    lastMergeable_ = mergeable;
    return;
  }

  PlannedFrame& last = frames_.back();
  if (lastMergeable_ && mergeable && PlaysAsOne(last.DelayMs, delayMs) &&
      std::memcmp(composite, composite_.data(), pixels_ * sizeof(uint32_t)) == 0) {
    last.DelayMs += delayMs;
    ++last.Count;
    return;
  }

  const bool lastIsFirst = frames_.size() == 1;
  const bool lastTransparency = lastIsFirst ? rules_.FirstTransparency : rules_.Transparency;
  std::vector<Candidate> candidates;
  candidates.emplace_back(gdLeave, composite_.data(), last.Rect);
  if (rules_.Disposals) {
    candidates.emplace_back(gdRestorePrevious, before_.data(), last.Rect);
    // Restoring to background clears the frame's rectangle; widened to take
    // in whatever else the next frame no longer shows.
    FrameRect clear = last.Rect;
    for (int y = 0; y < height_; ++y) {
      const size_t row = size_t(y) * size_t(width_);
      int first = -1, lastX = -1;
      for (int x = 0; x < width_; ++x)
        if (composite[row + size_t(x)] == kNothingDrawn && composite_[row + size_t(x)] != kNothingDrawn) {
          if (first < 0) first = x;
          lastX = x;
        }
      if (first >= 0) AddRun(clear, y, first, lastX + 1);
    }
    if (clear == last.Rect || Drawable(before_.data(), composite_.data(), clear, lastTransparency)) {
      cleared_ = composite_;
      for (int y = clear.Top; y < clear.Top + clear.Height; ++y) {
        uint32_t* row = &cleared_[size_t(y) * size_t(width_) + size_t(clear.Left)];
        std::fill(row, row + clear.Width, kNothingDrawn);
      }
      candidates.emplace_back(gdRestoreBackground, cleared_.data(), clear);
    }
  }
  for (Candidate& candidate : candidates) {
    Evaluate(candidate, composite);
    if (candidate.Rect.Empty()) candidate.Rect = StillRect(composite, rules_.Transparency);
    candidate.Cost = candidate.Rect.Area() + candidate.Extended.Area() - last.Rect.Area();
  }
  // Cheapest first; on a tie the fewest pixels to draw, then the order above.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.Valid != b.Valid) return a.Valid;
    if (a.Cost != b.Cost) return a.Cost < b.Cost;
    return a.Changed < b.Changed;
  });
  const Candidate* chosen = nullptr;
  for (const Candidate& candidate : candidates)
    if (candidate.Valid && Drawable(candidate.Before, composite, candidate.Rect, rules_.Transparency)) {
      chosen = &candidate;
      break;
    }
  if (!chosen) RaiseGIFError("A frame cannot be drawn with one colour table");

  last.Disposal = chosen->Disposal;
  last.Rect = chosen->Extended;
  const PlannedFrame next{original, 1, delayMs, gdLeave, chosen->Rect};
  if (!lastIsFirst) Emit(static_cast<int>(frames_.size()) - 1, before_.data(), composite_.data());
  if (chosen->Disposal == gdLeave)
    before_.swap(composite_);
  else if (chosen->Disposal == gdRestoreBackground)
    before_.swap(cleared_);
  composite_.assign(composite, composite + pixels_);
  frames_.push_back(next);
  lastMergeable_ = mergeable;
}

void FramePlanner::Finish() {
  if (frames_.empty()) return;
  const size_t last = frames_.size() - 1;
  if (last > 0) Emit(static_cast<int>(last), before_.data(), composite_.data());

  // Documents read from a file keep the screen it declares: frame 0 need
  // not reach its edges.
  cleared_.assign(pixels_, kNothingDrawn);
  Emit(0, cleared_.data(), first_.data());
}

}  // namespace lorvane
