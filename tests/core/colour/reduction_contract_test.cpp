// What every reduction promises: building the 8-bit image in place gives the
// same result as building it elsewhere, destination padding is left alone
// (zeroed by the median cut), and a 1 x 1 image reduces to one index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/reduction.h"
#include "core/colour/true_color_image.h"

namespace lorvane {
namespace {

using test::Rgb;
using test::TrueColorImage;

const ReductionMethod kMethods[] = {rmFrequencyOfUse, rmQuantizing, rmTruncate784,   rmTruncate666,
                                    rmTripel,         rmGrayscale,  rmFineQuantizing};
const char* const kNames[] = {"frequency", "quantizing", "truncate784", "truncate666",
                              "tripel",    "grayscale",  "fine"};

TEST(ReductionContract, InPlaceEqualsSeparateDestination) {
  // Odd widths make rows with padding; the noise images have more colours
  // than the frequency table holds, so it counts and maps in several passes.
  const TrueColorImage images[] = {
      test::NoiseImage(37, 23, 1),
      test::NoiseImage(61, 40, 2, 32),
      test::NoiseImage(1, 50, 3),
      TrueColorImage::Of(13, 7, {{10, 20, 30}, {200, 100, 0}, {0, 0, 0}, {255, 255, 255}}),
  };
  for (const TrueColorImage& image : images) {
    const size_t indexRows = static_cast<size_t>(image.IndexRowBytes()) * image.height;
    for (ReductionMethod method : kMethods) {
      const std::string what =
          std::string(kNames[method]) + " on " + std::to_string(image.width) + "x" + std::to_string(image.height);
      // Elsewhere: a destination of its own, marked so untouched bytes show.
      std::vector<uint8_t> dest(indexRows, 0xCD);
      RGBQuad separateTable[256];
      const std::vector<uint8_t> source = image.rows;
      const int separateCount =
          ReduceColors(method, image.width, image.height, source.data(), dest.data(), separateTable);
      EXPECT_EQ(source, image.rows) << what << ": source changed";

      // In place: any index written over a pixel not yet read would change
      // what is counted or mapped after it.
      TrueColorImage inPlace = image;
      RGBQuad inPlaceTable[256];
      const int inPlaceCount =
          ReduceColors(method, image.width, image.height, inPlace.rows.data(), inPlace.rows.data(), inPlaceTable);

      EXPECT_EQ(inPlaceCount, separateCount) << what;
      EXPECT_EQ(std::memcmp(inPlaceTable, separateTable, sizeof separateTable), 0) << what;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
          ASSERT_EQ(inPlace.IndexAt(x, y), dest[static_cast<size_t>(y) * image.IndexRowBytes() + x])
              << what << ", pixel " << x << "," << y;
        for (int x = image.width; x < image.IndexRowBytes(); ++x)
          ASSERT_EQ(dest[static_cast<size_t>(y) * image.IndexRowBytes() + x], method == rmQuantizing ? 0 : 0xCD)
              << what << ", padding of row " << y;
      }
    }
  }
}

TEST(ReductionContract, OnePixelIsOneIndex) {
  struct Case {
    ReductionMethod method;
    int index;
    int count;
  };
  // The pixel (200, 100, 50): 784 levels 5, 3, 1; 666 levels 4, 2, 1.
  const Case cases[] = {{rmFrequencyOfUse, 0, 0},
                        {rmQuantizing, 0, 1},
                        {rmTruncate784, 5 * 32 + 3 * 4 + 1, 224},
                        {rmTruncate666, 4 * 36 + 2 * 6 + 1, 216},
                        {rmTripel, 50, 0},
                        {rmGrayscale, 124, 0},
                        {rmFineQuantizing, 0, 1}};
  for (const Case& c : cases) {
    TrueColorImage image = TrueColorImage::Of(1, 1, {{200, 100, 50}});
    RGBQuad table[256];
    EXPECT_EQ(ReduceColors(c.method, 1, 1, image.rows.data(), image.rows.data(), table), c.count) << kNames[c.method];
    EXPECT_EQ(image.IndexAt(0, 0), c.index) << kNames[c.method];
  }
}

}  // namespace
}  // namespace lorvane
