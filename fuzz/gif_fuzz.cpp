// GIF files: load (frame 0 decoded on the way), decode every frame, draw
// each one small, save what loaded and load the saved file again.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"

using namespace lorvane;

namespace {

// Decodes and draws every frame. Frames that cannot be decoded (no colour
// table, too large) raise and are passed over, as the editor's thumbnails
// pass them over.
void DecodeEachFrame(GIFImage& image) {
  for (int i = 0; i < image.Count(); ++i) {
    try {
      GIFFrame* frame = image.Frames(i);
      frame->DecodedBitmap();
      image.SetFrameIndex(i);
      fuzz::DrawSmall(&image);
    } catch (const Exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryStream saved;
  int frames = 0;
  {
    GIFImage image;
    MemoryStream input;
    fuzz::Fill(input, data, size);
    try {
      image.LoadFromStream(input);
    } catch (const Exception&) {
      // What was read up to the error stays in the document.
    }
    if (image.Count() == 0) return 0;
    DecodeEachFrame(image);
    try {
      image.DecodeAllFrames();
      image.SaveToStream(saved);
    } catch (const Exception&) {
      return 0;
    }
    frames = image.Count();
  }

  GIFImage reloaded;
  saved.SetPosition(0);
  try {
    reloaded.LoadFromStream(saved);
  } catch (const Exception&) {
    return 0;
  }
  // Every frame written is read back.
  FUZZ_CHECK(reloaded.Count() == frames);
  DecodeEachFrame(reloaded);
  return 0;
}
