// giflib as the reference: GIF files written by another encoder, and the
// indices another decoder reads from GIF bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/gif_builder.h"

namespace lorvane::test {

struct GifFrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // top row first, width * height
  std::vector<Rgb> localTable;   // empty: the frame uses the global table
  bool interlaced = false;
  int delay = -1;                // hundredths; -1 for no graphic control block
  int disposal = 0;
  int transparentIndex = -1;
};

struct GifSpec {
  int width = 0, height = 0;
  std::vector<Rgb> globalTable;  // size a power of two from 2 to 256, or empty
  int background = 0;
  int loopCount = -1;            // -1: no looping block
  std::string comment;           // written after the last frame when not empty
  std::vector<GifFrameSpec> frames;
};

// Writes the GIF with giflib's encoder; throws std::runtime_error on failure.
Bytes GiflibEncode(const GifSpec& spec);

struct GiflibFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> indices;  // top row first, rows in display order
  std::vector<Rgb> colors;       // the table the indices refer to
  // From the graphic control block (giflib's reading of it).
  int delay = 0;                 // hundredths
  int disposal = 0;
  int transparentIndex = -1;
};

// Reads the GIF with giflib's DGifSlurp; throws std::runtime_error on failure.
std::vector<GiflibFrame> GiflibDecode(const Bytes& gif);

// What a viewer shows at each frame, composed from giflib's reading by the
// rules of GIF89a: a frame's pixels other than its transparent index are
// drawn over what the frames before left; disposal 0 and 1 leave the frame,
// 2 returns its rectangle to nothing drawn, 3 to what was there before it.
// Pixels are 0xFF000000 | 0xRRGGBB, or 0 where nothing is drawn (browsers
// show the page there, giflib-based tools the background colour). Throws
// std::runtime_error for what viewers disagree on: disposal 4..7, pixels
// past the colour table.
struct GiflibPicture {
  std::vector<uint32_t> pixels;  // logical screen, top row first
  int delayMs = 0;
};
void GiflibCompose(const Bytes& gif, int& width, int& height,
                   const std::function<void(const GiflibPicture& picture)>& shown);

// Random-ish pictures for tests and benchmarks, deterministic for a seed.
// Smooth gradients plus noise over 256 indices (photo-like).
std::vector<uint8_t> PhotoLikeIndices(int width, int height, int colors, uint32_t seed);
// Large flat areas, text-like strokes and a few colours (screenshot-like).
std::vector<uint8_t> FlatIndices(int width, int height, int colors, uint32_t seed);
// Uniform random indices.
std::vector<uint8_t> NoiseIndices(int width, int height, int colors, uint32_t seed);
// A table of count colours spread over the RGB cube.
std::vector<Rgb> SpreadPalette(int count, uint32_t seed);
// A looping animation of full frames left in place, each a screenshot-like
// picture of its own, as screen recordings are (delay 4 hundredths).
Bytes FullFramesAnimation(int width, int height, int frames);

}  // namespace lorvane::test
