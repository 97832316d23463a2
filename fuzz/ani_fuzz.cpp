// Animated cursors: load, look at every step's icon, draw the current step
// and paint the strip a GIF frame is made from.
#include <cstddef>
#include <cstdint>

#include "ani/ani_image.h"
#include "fuzz_support.h"
#include "platform/color.h"

using namespace lorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AniImage cursor;
  MemoryStream input;
  fuzz::Fill(input, data, size);
  try {
    cursor.LoadFromStream(input);
  } catch (const Exception&) {
    return 0;
  }
  FUZZ_CHECK(cursor.IconCount() > 0 || cursor.StepCount() == 0);
  for (int32_t i = 0; i < cursor.StepCount(); ++i) {
    try {
      FUZZ_CHECK(cursor.StepIcon(i) != nullptr);
    } catch (const EListError&) {
      // A sequence entry naming no icon.
    }
  }
  fuzz::DrawSmall(&cursor);
  try {
    Bitmap strip;
    cursor.PaintStrip(strip, clWhite);
  } catch (const Exception&) {
  }
  return 0;
}
