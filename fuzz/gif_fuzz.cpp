// GIF files: load (frame 0 decoded on the way), decode every frame, draw
// each one small, save what loaded and load the saved file again; small
// documents are also saved optimised, which must give a file that loads and
// is smaller whenever it was rewritten.
#include <cstddef>
#include <cstdint>

#include "optimize/gif_optimizer.h"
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
  bool small = false;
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
    small = frames <= 16 && int64_t(image.LogicalWidth()) * image.LogicalHeight() <= 256 * 256;
  }

  if (small) {
    // The optimiser composes every frame a few times over: kept to small
    // documents so that an input stays quick.
    const OptimizeResult optimized = OptimizeGIF(saved.Memory(), static_cast<size_t>(saved.Length()));
    FUZZ_CHECK(!optimized.Optimized || optimized.Bytes.size() < static_cast<size_t>(saved.Length()));
    GIFImage rewritten;
    MemoryStream stream;
    fuzz::Fill(stream, optimized.Bytes.data(), optimized.Bytes.size());
    try {
      rewritten.LoadFromStream(stream);
      rewritten.DecodeAllFrames();
    } catch (const Exception&) {
      FUZZ_CHECK(!optimized.Optimized);
    }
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
