// A planned frame's pixels as a GIF image: its colour table (the global one,
// or a local one of its own colours), its transparent index and its LZW
// raster. Pixels that differ from the screen must be drawn; the others may
// be drawn in the colour already there or left transparent, and the packer
// keeps the smallest of a few ways of choosing.
#pragma once

#include <cstdint>
#include <vector>

#include "optimize/frame_planner.h"

namespace lorvane {

struct PackedFrame {
  std::vector<uint32_t> LocalColors;  // 0xRRGGBB, a power of two from 2 to 256; empty: the global table
  int TransparentIndex = -1;          // -1: none
  std::vector<uint8_t> Raster;        // code size byte, sub-blocks, terminator
  bool Interlaced = false;            // the raster's rows are in interlaced order
};

// A colour table the frame must keep, with its transparent index: frame 0
// keeps the one it had, since our player takes the colour that stands for
// "nothing drawn" from frame 0's transparent entry.
struct KeptColors {
  std::vector<uint32_t> Colors;
  bool Local = false;
  int TransparentIndex = -1;
};

struct PackInput {
  FrameRect Rect;
  int ScreenWidth = 0;
  const uint32_t* Before = nullptr;                     // the screen the frame is drawn on
  const uint32_t* Composite = nullptr;                  // what it must leave
  const std::vector<uint32_t>* GlobalColors = nullptr;  // empty: no global table
  bool Transparency = true;
  const KeptColors* Kept = nullptr;  // when set, the only table to use
  // The original drew it interlaced: interlaced order is tried as well, and
  // kept when smaller (some pictures repeat better across the passes).
  bool Interlaced = false;
};

// Raises EInvalidGraphicOperation when no table holds the colours the frame
// must draw (the planner makes sure one does).
PackedFrame PackFrame(const PackInput& input);

}  // namespace lorvane
