// The colour reductions on small true-colour pictures, every method:
// every index must be below the colour count the method reports, every
// palette entry must be written, the result must not depend on what the
// buffers held before or on the rows' padding, and reducing in place must
// give what reducing into another buffer gives. The same pictures then go
// through BitmapToMemoryStream at 8 bits.
//
// Input: width - 1, height - 1 (each taken modulo 64), then blue, green,
// red bytes, repeated when the input runs out.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "colour/frequency_of_use.h"
#include "colour/pixel_format.h"
#include "colour/reduction.h"
#include "fuzz_support.h"

using namespace lorvane;

namespace {

constexpr ReductionMethod kMethods[] = {rmFrequencyOfUse, rmQuantizing, rmTruncate784,   rmTruncate666,
                                        rmTripel,         rmGrayscale,  rmFineQuantizing};

struct Reduced {
  int reported = 0;
  std::vector<uint8_t> dest;
  std::array<RGBQuad, 256> table;
};

// Reduces a copy of source whose row padding is padByte into a destination
// and a table filled with fillByte beforehand.
Reduced Reduce(ReductionMethod method, int width, int height, const std::vector<uint8_t>& source,
               uint8_t padByte, uint8_t fillByte) {
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  std::vector<uint8_t> padded = source;
  for (int y = 0; y < height; ++y)
    std::fill(padded.begin() + y * sourceRow + 3 * width, padded.begin() + (y + 1) * sourceRow, padByte);
  Reduced out;
  out.dest.assign(static_cast<size_t>(ScanLineBytes(width, 8, 32)) * height, fillByte);
  std::memset(static_cast<void*>(out.table.data()), fillByte, sizeof(RGBQuad) * 256);
  out.reported = ReduceColors(method, width, height, padded.data(), out.dest.data(), out.table.data());
  return out;
}

// Palette entries the image's pixels may use.
int IndexLimit(ReductionMethod method, int reported, int width, int height, const std::vector<uint8_t>& source) {
  switch (method) {
    case rmTripel:
      return 192;
    case rmFrequencyOfUse: {
      // The palette holds the most frequent masked colours, at most 256.
      const ChannelMasks masks = FrequencyMasks(width, height, source.data());
      const size_t row = static_cast<size_t>(ScanLineBytes(width, 24, 32));
      std::set<uint32_t> colours;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = source.data() + y * row + 3 * x;
          colours.insert((uint32_t(p[2] & masks.red) << 16) | (uint32_t(p[1] & masks.green) << 8) |
                         (p[0] & masks.blue));
        }
      return static_cast<int>(std::min<size_t>(colours.size(), 256));
    }
    default:
      return reported > 0 ? reported : 256;
  }
}

bool SamePixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height) {
  const size_t row = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  for (int y = 0; y < height; ++y)
    if (std::memcmp(a.data() + y * row, b.data() + y * row, static_cast<size_t>(width)) != 0) return false;
  return true;
}

bool SameTable(const std::array<RGBQuad, 256>& a, const std::array<RGBQuad, 256>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(RGBQuad) * 256) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % 64;
  const int height = 1 + data[1] % 64;
  const uint8_t* pixels = data + 2;
  const size_t pixelBytes = size - 2;

  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  std::vector<uint8_t> source(sourceRow * height, 0);
  size_t next = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 3 * width; ++x) {
      if (pixelBytes > 0) source[y * sourceRow + x] = pixels[next++ % pixelBytes];
    }

  Bitmap bitmap;
  bitmap.NewDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    std::memcpy(bitmap.Bits() + y * sourceRow, source.data() + y * sourceRow, sourceRow);

  for (ReductionMethod method : kMethods) {
    const Reduced a = Reduce(method, width, height, source, 0x00, 0xAA);
    const Reduced b = Reduce(method, width, height, source, 0xFF, 0x55);
    FUZZ_CHECK(a.reported == b.reported);
    FUZZ_CHECK(SameTable(a.table, b.table));
    FUZZ_CHECK(SamePixels(a.dest, b.dest, width, height));
    // Median cut writes the padding too, with zeros.
    if (method == rmQuantizing) FUZZ_CHECK(a.dest == b.dest);

    const int limit = IndexLimit(method, a.reported, width, height, source);
    FUZZ_CHECK(limit >= 1 && limit <= 256);
    const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) FUZZ_CHECK(a.dest[y * destRow + x] < limit);

    // In place: the 8-bit rows are built over the true-colour ones.
    std::vector<uint8_t> inPlace = source;
    std::array<RGBQuad, 256> table;
    const int reported = ReduceColors(method, width, height, inPlace.data(), inPlace.data(), table.data());
    FUZZ_CHECK(reported == a.reported);
    FUZZ_CHECK(SameTable(table, a.table));
    FUZZ_CHECK(SamePixels(inPlace, a.dest, width, height));

    // The BMP image a frame's encoding asks for.
    std::unique_ptr<MemoryStream> stream = BitmapToMemoryStream(bitmap, pd8Bit, method);
    Bitmap reduced;
    reduced.LoadFromStream(*stream);
    FUZZ_CHECK(reduced.Width() == width && reduced.Height() == height && reduced.BitCount() == 8);
    FUZZ_CHECK(SamePixels(std::vector<uint8_t>(reduced.Bits(), reduced.Bits() + destRow * height), a.dest, width,
                          height));
  }
  return 0;
}
