// Random code streams - valid ones from the test's encoder, garbage biased
// towards the codes that matter (clear, end, the next free code and beyond,
// roots within and past the colour depth), and valid ones with bits flipped - decoded by
// the fast decoder and by the plain reference. Everything observable must be
// the same: pixels, damaged flag, error, progress calls, stream position.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "codec/lzw_decoder.h"
#include "core/codec/lzw_reference.h"
#include "core/codec/lzw_test_support.h"

namespace lorvane::lzw_test {
namespace {

// One generated input for Check: the raster bytes, the frame shape and the run options. A window
// of 0 sends the fast run through DecodeRaster; any other value sends it through
// DecodeRasterWithWindow with that window. The kind only labels the case in failure messages.
struct RandomCase {
  Bytes raster;
  Frame frame;
  RunOptions options;
  size_t window = 0;  // 0: DecodeRaster itself
  const char* kind = "";
};

// Each Generator owns its own mt19937 seeded by the caller, so a seed printed by Check rebuilds
// exactly the same case.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  RandomCase Make() {
    RandomCase c;
    Frame& f = c.frame;
    // Frame sizes: 70% are small (up to 24x12) and 26% medium (up to 200x60). The last 4% range
    // from 0 to 3 in each dimension, so empty frames occur.
    const int size = Pick(0, 99);
    if (size < 70) {
      f.width = Pick(1, 24);
      f.height = Pick(1, 12);
    } else if (size < 96) {
      f.width = Pick(1, 200);
      f.height = Pick(1, 60);
    } else {
      f.width = Pick(0, 3);
      f.height = Pick(0, 3);
    }
    f.colorBits = Pick(1, 8);
    // The usual output depth for the colour depth: 1 bit stays 1, 2 to 4 bits give 4, and 5 to 8
    // bits give 8. The other 15% draw from {1, 4, 8}, which may give the same depth.
    const int natural = f.colorBits == 1 ? 1 : f.colorBits <= 4 ? 4 : 8;
    f.bits = Chance(0.85) ? natural : std::vector<int>{1, 4, 8}[size_t(Pick(0, 2))];
    f.interlaced = Chance(0.3);
    f.tolerant = Chance(0.75);

    // Usually the smallest legal code size for the colours; otherwise any size from 2 to 9, even
    // one below the colour depth.
    int codeSize = Chance(0.7) ? std::max(2, f.colorBits) : Pick(2, 9);
    int sizeByte = codeSize;
    // In 4% of cases the size byte written into the raster ranges from 0 to 12, while the codes
    // are built at that value clamped into 2..9. For example, size byte 11 carries codes built at
    // size 9.
    if (Chance(0.04)) {
      sizeByte = Pick(0, 12);
      codeSize = std::clamp(sizeByte, 2, 9);
    }

    Bytes data;
    // 35% valid streams, 45% biased garbage, and 20% valid streams with one to four single-bit
    // flips at random byte positions.
    const int kind = Pick(0, 99);
    if (kind < 35) {
      c.kind = "valid";
      data = Valid(f, codeSize).Data();
    } else if (kind < 80) {
      c.kind = "garbage";
      data = Garbage(f, codeSize, sizeByte).Data();
    } else {
      c.kind = "flipped";
      data = Valid(f, codeSize).Data();
      for (int flips = Pick(1, 4); flips > 0 && !data.empty(); --flips)
        data[size_t(Pick(0, int(data.size()) - 1))] ^= uint8_t(1 << Pick(0, 7));
    }

    std::vector<int> sizes{255};
    // In 60% of cases the sub-blocks are standard 255-byte ones. Otherwise a list of sizes is
    // used: 1..255 when layout is 60..84, and 0..20 when it is 85..99, so a zero-length sub-block
    // can come before the data ends.
    const int layout = Pick(0, 99);
    if (layout >= 60) {
      sizes.clear();
      for (int n = Pick(1, 12); n > 0; --n) sizes.push_back(layout < 85 ? Pick(1, 255) : Pick(0, 20));
      sizes.push_back(Pick(1, 255));  // the repeated last size may not be 0
    }
    c.raster = Blocks(uint8_t(sizeByte), data, sizes, Chance(0.85));
    // Damage after framing: 10% add up to 6 stray trailing bytes, and 10% cut the raster to a
    // random length, possibly 0, which drops the code size byte.
    if (Chance(0.1))
      for (int n = Pick(1, 6); n > 0; --n) c.raster.push_back(uint8_t(Pick(0, 255)));
    if (Chance(0.1)) c.raster.resize(size_t(Pick(0, int(c.raster.size()))));
    // A sub-block header promising 2 to 255 bytes followed by only one byte.
    if (Chance(0.05)) c.raster.insert(c.raster.end(), {uint8_t(Pick(2, 255)), 1});

    c.options.progress = Chance(0.4);
    // The abort call is drawn up to 40 and may exceed the number of progress calls, in which case
    // no abort happens.
    if (c.options.progress && Chance(0.2)) c.options.abortAtCall = Pick(0, 40);
    c.options.fill = Chance(0.5) ? 0 : uint8_t(Pick(0, 255));
    // Prefix bytes put the raster away from stream position 0. Progress and end position must then
    // count from the stream start.
    if (Chance(0.2))
      for (int n = Pick(1, 5); n > 0; --n) c.options.before.push_back(uint8_t(Pick(0, 255)));
    // Windows of 1 to 300 bytes force the fast decoder to refill many times.
    if (Chance(0.3)) c.window = size_t(Pick(1, 300));
    return c;
  }

  // A few big frames: long strings, full tables, several windows. With
  // ownRows, of a shape DecodeRasterToOwnRows takes.
  RandomCase MakeLarge(bool ownRows = false) {
    RandomCase c;
    c.kind = "large";
    Frame& f = c.frame;
    // For own rows the width is a multiple of 4 from 256 to 700. The minimum height is the ceiling
    // of 65536/width, so width*height is at least 65536; for example, width 256 needs height 256.
    f.width = ownRows ? 4 * Pick(64, 175) : Pick(200, 700);
    f.height = ownRows ? Pick((65536 + f.width - 1) / f.width, 400) : Pick(100, 400);
    f.colorBits = ownRows ? Pick(5, 8) : Pick(1, 8);
    f.bits = f.colorBits == 1 ? 1 : f.colorBits <= 4 ? 4 : 8;
    f.interlaced = !ownRows && Chance(0.3);
    f.tolerant = Chance(0.5);
    Bytes data = Valid(f, std::max(2, f.colorBits)).Data();
    // Half the large streams are cut to 50..100% of their length, and 30% get one flipped bit.
    if (Chance(0.5)) data.resize(data.size() * size_t(Pick(50, 100)) / 100);
    if (Chance(0.3)) data[size_t(Pick(0, int(data.size()) - 1))] ^= uint8_t(1 << Pick(0, 7));
    c.raster = Blocks(uint8_t(std::max(2, f.colorBits)), data, {255});
    if (Chance(0.5)) c.window = size_t(Pick(1000, 50000));
    return c;
  }

 private:
  // Both bounds are inclusive.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  CodeStream Valid(const Frame& f, int codeSize) {
    const size_t pixels = size_t(std::max(f.width, 0)) * size_t(std::max(f.height, 0));
    // 20% of streams carry a random pixel count from 0 to pixels+20, so they run short or long.
    const size_t count = Chance(0.8) ? pixels : size_t(Pick(0, int(pixels) + 20));
    // Colours stay below 1 << min(colorBits, codeSize), so every pixel is a root code below the
    // clear code.
    const int colours = Pick(1, 1 << std::min(f.colorBits, codeSize));
    // Runs of 20 to 3000 equal pixels build long strings and full tables.
    const int run = Chance(0.3) ? Pick(20, 3000) : Pick(1, 6);
    std::vector<uint8_t> image;
    while (image.size() < count)
      image.insert(image.end(), size_t(Pick(1, run)), uint8_t(Pick(0, colours - 1)));
    image.resize(count);
    EncodeOptions options;
    options.clearWhenFull = Chance(0.7);
    options.clearChance = Chance(0.2) ? 0.01 : 0;
    options.endCode = Chance(0.8);
    return EncodeLzw(image, codeSize, options, &rng_);
  }

  CodeStream Garbage(const Frame& f, int codeSize, int sizeByte) {
    CodeStream s(codeSize, sizeByte);
    const int mask = (1 << f.colorBits) - 1;
    const int pixels = std::max(f.width, 0) * std::max(f.height, 0);
    // Without the leading clear, the first code defines no entry.
    if (Chance(0.8)) s.Add(s.Clear());
    // Shares per thousand: 100 in-depth roots, 50 roots of any kind, 30 clears, 3 ends, 217
    // exactly the next free code, 50 just past it, 70 anything at the current width, and 480 among
    // the 30 entries below next.
    for (int n = Pick(1, std::min(2000, pixels * 3 / 2 + 10)); n > 0; --n) {
      const int widest = (1 << s.Width()) - 1;
      const int next = s.NextFree();
      const int r = Pick(0, 999);
      int code;
      if (r < 100)
        code = Pick(0, std::min(mask, s.Clear() - 1));
      else if (r < 150)
        code = Pick(0, s.Clear() - 1);  // roots past the colour depth too
      else if (r < 180)
        code = s.Clear();
      else if (r < 183)
        code = s.End();
      else if (r < 400)
        code = next;
      else if (r < 450)
        code = next + Pick(1, 5);
      else if (r < 520)
        code = Pick(0, widest);
      else
        code = Pick(std::max(0, next - 30), std::max(0, next - 1));
      // Masking keeps the code within the current width; codes drawn past the widest value wrap to
      // low codes.
      s.Add(code & widest);
    }
    return s;
  }

  std::mt19937 rng_;
};

// The first mismatch stops the test. The message carries the seed and shape, and FirstDifference
// shows where the outcomes part.
void Check(const RandomCase& c, uint32_t seed) {
  Outcome fast;
  if (c.window == 0) {
    fast = RunDecoder(DecodeRaster, c.raster, c.frame, c.options);
  } else {
    fast = RunDecoder(
        [&c](MemoryStream& raster, int width, int height, int bits, bool interlaced,
             const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant) {
          // A small window comes with code stream pieces of a few bytes.
          lzw_internal::DecodeRasterWithWindow(raster, width, height, bits, interlaced, progress, damaged,
                                               pixels, tolerant, c.window, 1 + c.window % 23);
        },
        c.raster, c.frame, c.options);
  }
  const Outcome reference = RunDecoder(ReferenceDecodeRaster, c.raster, c.frame, c.options);
  ASSERT_EQ(fast, reference) << "seed " << seed << " (" << c.kind << ", " << c.frame.width << "x"
                             << c.frame.height << " c" << c.frame.colorBits << " B" << c.frame.bits
                             << (c.frame.interlaced ? " interlaced" : "")
                             << (c.frame.tolerant ? "" : " strict") << " window " << c.window
                             << ")\nfast: " << Describe(fast, c.frame)
                             << "\nreference: " << Describe(reference, c.frame) << "\n"
                             << FirstDifference(fast, reference);
}

TEST(DecodeRasterDifferential, AgreesWithTheReferenceOnRandomStreams) {
  // ASSERT_NO_FATAL_FAILURE ends the loop at the first seed whose Check fails.
  for (uint32_t seed = 1; seed <= 20000; ++seed) {
    Generator generator(seed);
    ASSERT_NO_FATAL_FAILURE(Check(generator.Make(), seed));
  }
}

TEST(DecodeRasterDifferential, AgreesWithTheReferenceOnLargeFrames) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Generator generator(seed);
    ASSERT_NO_FATAL_FAILURE(Check(generator.MakeLarge(), seed));
  }
}

// Decoding into rows of the decoder's own gives what decoding into the
// caller's rows gives, top row first, zeros where decoding stopped; on an
// error nothing is kept, and the error, the damage, the progress and the
// stream position are the same.
TEST(DecodeRasterToOwnRows, AgreesWithDecodingIntoTheCallersRows) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Generator generator(seed);
    RandomCase c = generator.MakeLarge(true);
    const Frame& f = c.frame;
    ASSERT_TRUE(DecodesToOwnRows(f.width, f.height, f.bits, f.interlaced));
    c.options.progress = seed % 3 == 0;
    // The damage is compared as a RasterDamage value; the bool damaged that RunDecoder hands in is
    // set false in both runs and takes no part.
    RasterDamage callers = RasterDamage::None, own = RasterDamage::None;
    const Outcome expected = RunDecoder(
        [&](MemoryStream& raster, int width, int height, int bits, bool interlaced, const ProgressProc& progress,
            bool& damaged, uint8_t* pixels, bool tolerant) {
          damaged = false;
          DecodeRasterWithDamage(raster, width, height, bits, interlaced, progress, callers, pixels, tolerant);
        },
        c.raster, f, c.options);
    const Outcome got = RunDecoder(
        [&](MemoryStream& raster, int width, int height, int, bool, const ProgressProc& progress, bool& damaged,
            uint8_t* pixels, bool tolerant) {
          damaged = false;
          // The decoder's own rows are top row first, while the caller's buffer is bottom-up. Own
          // row y therefore goes to caller row height-1-y. A stride of w bytes fits because rows
          // are 8-bit and the width is a multiple of 4.
          PixelBuffer rows = DecodeRasterToOwnRows(raster, width, height, progress, own, tolerant);
          ASSERT_EQ(rows.size(), size_t(width) * size_t(height));
          const size_t w = size_t(width);
          for (int y = 0; y < height; ++y)
            std::copy_n(rows.data() + size_t(y) * w, w, pixels + size_t(height - 1 - y) * w);
        },
        c.raster, f, c.options);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(f.width) + "x" + std::to_string(f.height));
    EXPECT_EQ(got.error, expected.error);
    EXPECT_EQ(got.progress, expected.progress);
    EXPECT_EQ(got.endPosition, expected.endPosition);
    EXPECT_EQ(own, callers);
    // On error DecodeRasterToOwnRows keeps no pixels, so only the error, progress, position and
    // damage are compared then.
    if (expected.error.empty()) {
      EXPECT_EQ(got.buffer, expected.buffer) << FirstDifference(got, expected);
    }
  }
}

}  // namespace
}  // namespace lorvane::lzw_test
