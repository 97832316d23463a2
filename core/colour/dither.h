// Dithering: mapping a true-colour picture onto a palette so that areas
// between the palette's colours are shown by mixing neighbouring colours
// rather than by bands of the nearest one.
//
// Floyd–Steinberg spreads each pixel's error over the pixels still to come,
// on a serpentine scan; a tall picture is done in bands of rows, on several
// threads, the same whatever their number. The result is then refined
// (dither_refine.h), which leaves both less error seen from afar and less
// error pixel by pixel, in longer runs of one index.
// Ordered dithering adds a fixed 8 x 8 Bayer pattern before taking the
// nearest colour, so a pixel's result depends only on its own colour and
// position: a region that is the same in two frames comes out the same, and
// still backgrounds do not flicker.
#pragma once

#include <cstdint>

#include "platform/graphic.h"

namespace lorvane {

enum DitherMethod : uint8_t {
  dmNone,            // the nearest colour, as the reductions map by themselves
  dmFloydSteinberg,  // error diffusion, serpentine
  dmOrdered,         // 8 x 8 Bayer pattern
};

// The dithering used where a conversion does not name one; dmNone at start.
extern DitherMethod DefaultDither;

// Maps a true-colour picture onto the first `count` (1..256) entries of
// `table`: source and dest in the layout of the colour reductions
// (reduction.h), 24-bit rows in, 8-bit index rows out, bottom row first. The
// destination may be the source itself. With dmNone each pixel takes its
// nearest entry.
void DitherToPalette(DitherMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
                     const RGBQuad* table, int count);

// Moves each of the first `count` entries of `table` a twentieth of the way
// to the mean of the colours that Floyd–Steinberg dithering of the picture
// asks of it (each pixel's colour with the error brought to it): entries at
// the rim of the picture's colours move outwards, so that the dithered
// picture reaches its extreme colours on average. The fine method calls it
// before dithering with Floyd–Steinberg.
void RefineForDithering(int width, int height, const uint8_t* source, RGBQuad* table, int count);

}  // namespace lorvane
