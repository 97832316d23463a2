// AnimatedPicture: a picture file that holds an animation (an animated
// WebP), taken frame by frame. Each frame comes whole, as a viewer shows it
// at that moment (what the frames before it left, with this one drawn over
// it), so a frame needs nothing of the one before.
//
// Free of Qt and defined in this header alone, so that the command layer
// can take such pictures without linking the loaders.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/graphic.h"

namespace lorvane {

class AnimatedPicture {
 public:
  virtual ~AnimatedPicture() = default;

  // Number of frames: 1 for a still picture.
  virtual int FrameCount() = 0;
  // Decodes the frames in order, one at a time, and hands each to take with
  // its display time in milliseconds; the graphic lives until take returns.
  // A frame that cannot be decoded raises the loader's error, after the
  // frames before it were handed over.
  virtual void ReadFrames(const std::function<void(Graphic& frame, uint32_t delayMs)>& take) = 0;
};

}  // namespace lorvane
