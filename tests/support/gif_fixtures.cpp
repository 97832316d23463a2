/*
 * Builds fixed GIF byte sequences with GifBuilder and loads bytes into a GIFImage through an
 * in-memory stream.
 */
#include "support/gif_fixtures.h"

#include "model/gif_image.h"
#include "platform/stream.h"

namespace lorvane::test {

namespace {
// Four entries fill a two-bit table exactly, which matches SimpleImage's default code size of 2.
const std::vector<Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
}

Bytes SingleFrameGif(const char* version) {
  return GifBuilder()
      .Header(version)
      .Screen(4, 2, kPalette4)
      .SimpleImage(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
      .Trailer()
      .bytes();
}

// The third frame passes transparent index 0, so its black pixels let the canvas show through.
Bytes ThreeFrameGif() {
  return GifBuilder()
      .Header("89a")
      .Screen(4, 2, kPalette4)
      .Looping(0)
      .GraphicControl(10, 1)
      .SimpleImage(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
      .GraphicControl(20, 2)
      .SimpleImage(0, 0, 4, 2, {1, 1, 1, 1, 2, 2, 2, 2}, 2, {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}})
      .GraphicControl(30, 1, 0)
      .SimpleImage(0, 0, 4, 2, {0, 0, 3, 3, 0, 0, 3, 3})
      .Trailer()
      .bytes();
}

void LoadGif(GIFImage& image, const Bytes& bytes, bool decodeFirstFrame) {
  MemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  // The stream is rewound after writing, so reading starts at the first byte.
  stream.SetPosition(0);
  if (decodeFirstFrame)
    image.LoadFromStream(stream);
  else
    image.ReadGIF(static_cast<int64_t>(bytes.size()), stream, false);
}

}  // namespace lorvane::test
