// The "GIF Image" clipboard block: paste it (with a bitmap beside it when
// the input's length is odd), decode the frames, copy the document back to
// a clipboard and paste that again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/gif_clipboard.h"
#include "fuzz_support.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/clipboard.h"

using namespace lorvane;

namespace {

void DecodeEachFrame(GIFImage& image) {
  for (int i = 0; i < image.Count(); ++i) {
    try {
      image.Frames(i)->DecodedBitmap();
    } catch (const Exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryClipboard clipboard;
  clipboard.SetData(kGIFClipboardFormat, std::vector<uint8_t>(data, data + size));
  if (size % 2 == 1) {
    Bitmap bitmap;
    bitmap.SetSize(3, 2);
    clipboard.SetBitmap(bitmap);
  }

  MemoryClipboard copied;
  {
    GIFImage image;
    try {
      image.LoadFromClipboardFormat(clipboard, kGIFClipboardFormat);
    } catch (const Exception&) {
    }
    if (image.Count() == 0) return 0;
    DecodeEachFrame(image);
    fuzz::DrawSmall(&image);
    try {
      CopyToClipboard(copied, image);
    } catch (const Exception&) {
      return 0;
    }
  }

  GIFImage pasted;
  try {
    pasted.LoadFromClipboardFormat(copied, kGIFClipboardFormat);
  } catch (const Exception&) {
    return 0;
  }
  DecodeEachFrame(pasted);
  return 0;
}
