#include "colour/reduction.h"

#include "colour/fixed_palettes.h"
#include "colour/frequency_of_use.h"
#include "colour/median_cut.h"
#include "platform/exceptions.h"

namespace lorvane {

int ReduceColors(ReductionMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
                 RGBQuad table[256]) {
  switch (method) {
    case rmFrequencyOfUse:
      return FrequencyReduce(width, height, source, dest, table, PixelDepthColors(pd8Bit));
    case rmQuantizing: {
      int colors = PixelDepthColors(pd8Bit);
      MedianCutReduce(width, height, source, dest, table, colors);
      return colors;
    }
    case rmTruncate784:
      return Truncate784Reduce(width, height, source, dest, table);
    case rmTruncate666:
      return Truncate666Reduce(width, height, source, dest, table);
    case rmTripel:
      return TripelReduce(width, height, source, dest, table);
    case rmGrayscale:
      return GrayscaleReduce(width, height, source, dest, table);
  }
  throw ELibraryError("BitmapToMemoryStream: reduction method not implemented");
}

}  // namespace lorvane
