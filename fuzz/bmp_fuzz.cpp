// BMP files: load, save and load again (the same picture must come back),
// draw small, and for small pictures the conversions a frame's encoding
// asks for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "colour/pixel_format.h"
#include "fuzz_support.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bitmap bitmap;
  MemoryStream input;
  fuzz::Fill(input, data, size);
  try {
    bitmap.LoadFromStream(input);
  } catch (const Exception&) {
    return 0;
  }
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  FUZZ_CHECK(width > 0 && height > 0);

  // Saving and loading again must give back the same size, bit depth, colour table and pixel
  // bytes; saving leaves the position at the end, so it is rewound to 0.
  MemoryStream saved;
  bitmap.SaveToStream(saved);
  saved.SetPosition(0);
  Bitmap reloaded;
  reloaded.LoadFromStream(saved);
  FUZZ_CHECK(reloaded.Width() == width && reloaded.Height() == height);
  FUZZ_CHECK(reloaded.BitCount() == bitmap.BitCount());
  FUZZ_CHECK(reloaded.ColorTable().size() == bitmap.ColorTable().size());
  // With width, height and depth equal, both bitmaps hold RowBytes times height pixel bytes, which
  // is the span compared.
  const size_t bytes = static_cast<size_t>(bitmap.RowBytes()) * height;
  FUZZ_CHECK(std::memcmp(std::as_const(reloaded).Bits(), std::as_const(bitmap).Bits(), bytes) == 0);
  FUZZ_CHECK(reloaded.ColorTable() == bitmap.ColorTable());

  fuzz::DrawSmall(&bitmap);
  // Conversions run only for pictures of at most 64 x 64 = 4096 pixels.
  if (int64_t(width) * height <= 64 * 64) {
    // The input's length picks the method value 0 to 5, so inputs of different lengths exercise
    // different reductions.
    const auto method = static_cast<ReductionMethod>(size % 6);
    for (PixelDepth depth : {pd1Bit, pd4Bit, pd8Bit, pd24Bit}) {
      // Every depth's converted stream must load back at the original size.
      std::unique_ptr<MemoryStream> converted = BitmapToMemoryStream(bitmap, depth, method);
      Bitmap back;
      back.LoadFromStream(*converted);
      FUZZ_CHECK(back.Width() == width && back.Height() == height);
    }
  }
  return 0;
}
