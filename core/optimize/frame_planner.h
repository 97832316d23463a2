// The geometry of an optimised animation, chosen from the composites of the
// original one (see RGBAComposer): which consecutive frames merge into one,
// the rectangle each remaining frame must draw, and how each is disposed so
// that the next one has the least to draw. Pixels and colour tables are the
// packer's business (frame_packer.h); the planner only makes sure that each
// frame it plans can be drawn with one colour table.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace lorvane {

struct FrameRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  int64_t Area() const { return Empty() ? 0 : int64_t(Width) * Height; }
  friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

struct PlannedFrame {
  int First = 0;  // the first original frame it shows
  int Count = 1;  // original frames merged into it
  uint32_t DelayMs = 0;
  uint8_t Disposal = 1;  // 1 leave, 2 restore background, 3 restore previous
  FrameRect Rect;        // within the logical screen, never empty
};

struct PlannerRules {
  // Disposal 2 and 3 may be used; without, every frame is left in place.
  bool Disposals = true;
  // Frames may leave pixels transparent: frame 0, and the frames after it.
  bool FirstTransparency = false;
  bool Transparency = true;
};

// Whether one frame shown for first + second milliseconds plays exactly as
// two frames shown for first and then second do: in files (the sum must fit
// kMaxDelayMs), in browsers (10 ms or less plays as 100 ms) and in our player
// (GIFPlayer shows a frame for kMinPlayedDelayMs to kMaxPlayedDelayMs).
bool PlaysAsOne(uint32_t firstMs, uint32_t secondMs);

// Receives each planned frame once its rectangle and disposal are final,
// with the screen before it is drawn and the composite it must leave
// (logical screen sized, pixels as in RGBAComposer). Frame 0 comes last.
using PlannedFrameReady =
    std::function<void(int index, const PlannedFrame& frame, const uint32_t* before, const uint32_t* composite)>;

class FramePlanner {
 public:
  FramePlanner(int width, int height, PlannerRules rules, PlannedFrameReady ready);

  // The next original frame: its composite, how long it shows, and whether
  // it may merge with its neighbours (not when it waits for user input).
  // Raises EInvalidGraphicOperation when no disposal of the frame before lets
  // this one be drawn with one colour table under the rules.
  void Add(const uint32_t* composite, uint32_t delayMs, bool mergeable);
  // Hands over the last frame and frame 0.
  void Finish();

  const std::vector<PlannedFrame>& Frames() const { return frames_; }

 private:
  struct Candidate;
  bool Drawable(const uint32_t* before, const uint32_t* composite, const FrameRect& rect, bool transparency);
  FrameRect StillRect(const uint32_t* composite, bool transparency) const;
  void Evaluate(Candidate& candidate, const uint32_t* composite) const;
  void Emit(int index, const uint32_t* before, const uint32_t* composite);

  int width_, height_;
  size_t pixels_;
  PlannerRules rules_;
  PlannedFrameReady ready_;
  std::vector<PlannedFrame> frames_;
  bool lastMergeable_ = false;
  std::vector<uint32_t> before_;     // the screen before the last planned frame
  std::vector<uint32_t> composite_;  // the last planned frame's composite
  std::vector<uint32_t> cleared_;    // scratch: composite_ with a rectangle cleared
  std::vector<uint32_t> first_;      // frame 0's composite, kept until Finish
  // Two bits per colour, for counting colours: 4 MiB from calloc, whose
  // fresh pages cost nothing until a colour touches them.
  struct FreeBits {
    void operator()(uint64_t* bits) const { std::free(bits); }
  };
  std::unique_ptr<uint64_t[], FreeBits> seen_;
};

}  // namespace lorvane
