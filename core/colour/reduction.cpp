#include "colour/reduction.h"

#include <vector>

#include "colour/fine_quantizing.h"
#include "colour/fixed_palettes.h"
#include "colour/frequency_of_use.h"
#include "colour/median_cut.h"
#include "platform/exceptions.h"

namespace lorvane {

namespace {

int MethodReduce(ReductionMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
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
    case rmFineQuantizing: {
      int colors = PixelDepthColors(pd8Bit);
      FineQuantizeReduce(width, height, source, dest, table, colors);
      return colors;
    }
  }
  throw ELibraryError("BitmapToMemoryStream: reduction method not implemented");
}

}  // namespace

int ReduceColors(ReductionMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
                 RGBQuad table[256], DitherMethod dither) {
  if (dither == dmNone) return MethodReduce(method, width, height, source, dest, table);
  if (method == rmFineQuantizing) {
    // The palette alone: the dithering maps every pixel itself.
    int colors = PixelDepthColors(pd8Bit);
    FineQuantizePalette(width, height, source, table, colors);
    if (dither == dmFloydSteinberg) RefineForDithering(width, height, source, table, colors);
    DitherToPalette(dither, width, height, source, dest, table, colors);
    return colors;
  }
  // The method works out the palette (and maps the pixels its own way, over
  // the source when reducing in place): the true colours are kept aside to
  // be dithered onto it.
  const size_t bytes = static_cast<size_t>(ScanLineBytes(width, 24, 32)) * static_cast<size_t>(height);
  std::vector<uint8_t> kept;
  if (source == dest) {
    kept.assign(source, source + bytes);
    source = kept.data();
  }
  const int important = MethodReduce(method, width, height, source, dest, table);
  // The entries that hold the palette: those reported, or all of them.
  DitherToPalette(dither, width, height, source, dest, table, important > 0 ? important : 256);
  return important;
}

}  // namespace lorvane
