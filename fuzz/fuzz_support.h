// Shared by the fuzz targets: the input as a stream, small drawing surfaces,
// and a check that stops the run when a promised property does not hold.
//
// A target lets lorvane::Exception go (that is how the core refuses bad
// data) and nothing else: any other exception escaping, std::bad_alloc
// included, is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/graphic.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);      \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

namespace lorvane::fuzz {

// The fuzzers read with limits of their own, tighter than the product's, so
// that the largest picture an input may ask for (4 Mpixels, 16 MiB as 32-bit
// RGBA) decodes, draws and goes through the clipboard's 32-bit copies well
// within their time limit even on a loaded machine under the sanitizers.
inline const bool kFuzzLimitsSet = [] {
  PictureLimits limits;
  limits.MaxWidth = 8192;
  limits.MaxHeight = 8192;
  limits.MaxPixels = int64_t(1) << 22;
  limits.MaxDocumentPixelsPerByte = 64;
  SetPictureLimits(limits);
  return true;
}();

// The bytes in a memory stream positioned at 0.
inline void Fill(MemoryStream& stream, const uint8_t* data, size_t size) {
  stream.Clear();
  if (size > 0) stream.WriteBuffer(data, size);
  stream.SetPosition(0);
}

// Draws the graphic scaled into a small bitmap, the way thumbnails draw
// pictures; refusals of the graphic are fine.
inline void DrawSmall(Graphic* graphic) {
  Bitmap target;
  target.SetSize(8, 8);
  try {
    target.GetCanvas().StretchDraw(Rect{0, 0, 8, 8}, graphic);
  } catch (const Exception&) {
  }
}

}  // namespace lorvane::fuzz
