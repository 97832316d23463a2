// Icon and cursor files (one loader, directory type 1 or 2): load, check
// what the icon reports, draw it small and at its own size.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/icon.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Icon icon;
  MemoryStream input;
  fuzz::Fill(input, data, size);
  try {
    icon.LoadFromStream(input);
  } catch (const Exception&) {
    FUZZ_CHECK(icon.Empty());
    return 0;
  }
  FUZZ_CHECK(!icon.Images().empty());
  FUZZ_CHECK(icon.ShownIndex() >= 0 && icon.ShownIndex() < static_cast<int>(icon.Images().size()));
  for (const IconImage& image : icon.Images()) {
    FUZZ_CHECK(image.image.width > 0 && image.image.height > 0);
    FUZZ_CHECK(image.image.pixels.size() == size_t(image.image.width) * size_t(image.image.height));
  }
  fuzz::DrawSmall(&icon);
  if (icon.Width() <= 256 && icon.Height() <= 256) {
    Bitmap target;
    target.SetSize(icon.Width() + 1, icon.Height() + 1);
    target.GetCanvas().Draw(1, 1, &icon);
  }
  return 0;
}
