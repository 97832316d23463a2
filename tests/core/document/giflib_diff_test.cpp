// Files written by another encoder (giflib) decode to the same indices and
// colours as giflib's own decoder reads from them; and no cut of a valid
// file makes the reader crash or read outside the data.
#include <gtest/gtest.h>

#ifdef LORVANE_HAVE_GIFLIB

#include <random>
#include <set>
#include <utility>

#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/code_size_fixtures.h"
#include "support/gif_fixtures.h"
#include "support/giflib_util.h"

namespace lorvane {
namespace {

using test::Bytes;
using test::GifFrameSpec;
using test::GifSpec;

// Builds the value from four bytes, lowest first. The top byte is widened to uint32_t before its
// 24-bit shift so that it cannot land in the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The frame's indices, top row first, read back from its BMP image.
std::vector<uint8_t> OurIndices(GIFFrame& frame) {
  MemoryStream bmp;
  // The frame writes itself out as a BMP, and the fields below are read at their fixed BMP header
  // offsets: 10 is the pixel data offset, 18 the width, 22 the height and 28 the bit count.
  frame.DecodeToBitmapStream(bmp);
  const uint8_t* p = bmp.Memory();
  int width = static_cast<int>(Le32(p + 18)), height = static_cast<int>(Le32(p + 22));
  int bits = p[28];
  const uint8_t* pixels = p + Le32(p + 10);
  // Each BMP row is padded to a whole number of 32-bit words. For example, 4 bits at width 37 is
  // 148 bits, so (148 + 31) / 32 * 4 gives 20 bytes.
  int stride = (bits * width + 31) / 32 * 4;
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    // BMP rows are read bottom-up, so output row y comes from stored row height - 1 - y. This
    // assumes a positive height in the header.
    const uint8_t* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      if (bits == 8) out.push_back(row[x]);
      // The high nibble holds the left pixel: x = 0 is row[0] >> 4 and x = 1 is row[0] & 15.
      if (bits == 4) out.push_back(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
      // The most significant bit comes first: x = 9 is bit 6 of row[1]. Bit counts other than 8, 4
      // and 1 push nothing, so the vector comes out short and the comparison with giflib fails.
      if (bits == 1) out.push_back((row[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return out;
}

// The indices of the frame's decoded bitmap, top row first.
std::vector<uint8_t> BitmapIndices(GIFFrame& frame) {
  Bitmap& bitmap = *frame.DecodedBitmap();
  std::vector<uint8_t> out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = std::as_const(bitmap).ScanLine(y);  // not expanded to device form
    for (int x = 0; x < bitmap.Width(); ++x) {
      // Reads the same packing as OurIndices, but straight from the decoded bitmap's rows. These
      // rows are top-down, so no row flip is needed.
      if (bitmap.BitCount() == 8) out.push_back(row[x]);
      if (bitmap.BitCount() == 4) out.push_back(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
      if (bitmap.BitCount() == 1) out.push_back((row[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return out;
}

// giflib's reading is the reference. The frame count, origin, size, interlace flag and indices are
// compared, the indices both through the BMP stream and through the decoded bitmap, and then the
// colour table.
void ExpectSameAsGiflib(const Bytes& gif, const std::string& what) {
  std::vector<test::GiflibFrame> reference = test::GiflibDecode(gif);
  GIFImage image;
  test::LoadGif(image, gif);
  image.DecodeAllFrames();
  ASSERT_EQ(image.Count(), static_cast<int>(reference.size())) << what;
  for (int i = 0; i < image.Count(); ++i) {
    GIFFrame& frame = *image.Frames(i);
    const test::GiflibFrame& ref = reference[static_cast<size_t>(i)];
    SCOPED_TRACE(what + ", frame " + std::to_string(i));
    EXPECT_FALSE(frame.Damaged());
    EXPECT_EQ(frame.Origin(), (Point{ref.left, ref.top}));
    EXPECT_EQ(frame.Item()->Size, (Extent{ref.width, ref.height}));
    EXPECT_EQ(frame.InterlaceFlag(), ref.interlaced);
    ASSERT_EQ(OurIndices(frame), ref.indices);
    ASSERT_EQ(BitmapIndices(frame), ref.indices);
    const GIFColors& table = frame.Item()->ColorTable;
    // A transparent index past the table grows the table to hold it.
    const int refCount = static_cast<int>(ref.colors.size());
    // The count is compared only when there is no transparent colour or its index falls inside
    // giflib's table.
    if (frame.TransparentColor() == clNone || IndexOfColor(table, frame.TransparentColor()) < refCount) {
      ASSERT_EQ(table.Count, refCount);
    }
    for (int c = 0; c < refCount; ++c) {
      // The reader may nudge the blue of a transparent entry to keep it unique.
      if (frame.TransparentColor() != clNone && EntryColor(table.Entries[c]) == frame.TransparentColor()) continue;
      ASSERT_EQ(table.Entries[c], (GIFColorEntry{ref.colors[c].r, ref.colors[c].g, ref.colors[c].b})) << c;
    }
  }
}

TEST(GiflibDifferential, EveryColourDepthPlainAndInterlaced) {
  // Covers 1 to 8 bits, 2 to 256 colours. The odd width 37 forces row padding in the BMP at every
  // depth.
  for (int bits = 1; bits <= 8; ++bits) {
    for (bool interlaced : {false, true}) {
      int colors = 1 << bits;
      GifSpec spec;
      spec.width = 37;
      spec.height = 23;
      spec.globalTable = test::SpreadPalette(colors, 1);
      GifFrameSpec frame;
      frame.width = 37;
      frame.height = 23;
      frame.interlaced = interlaced;
      frame.indices = test::PhotoLikeIndices(37, 23, colors, static_cast<uint32_t>(bits));
      spec.frames.push_back(frame);
      ExpectSameAsGiflib(test::GiflibEncode(spec), "bits " + std::to_string(bits) + (interlaced ? " interlaced" : ""));
    }
  }
}

TEST(GiflibDifferential, InterlacedHeightsAroundThePassBoundaries) {
  // GIF interlacing takes rows in four passes, starting at rows 0, 4, 2 and 1 with steps 8, 8, 4
  // and 2. At height 1 only row 0 exists and three passes are empty. At height 4 the second pass,
  // starting at row 4, is empty.
  for (int height : {1, 2, 3, 4, 5, 8, 9, 17}) {
    GifSpec spec;
    spec.width = 5;
    spec.height = height;
    spec.globalTable = test::SpreadPalette(16, 2);
    GifFrameSpec frame;
    frame.width = 5;
    frame.height = height;
    frame.interlaced = true;
    frame.indices = test::NoiseIndices(5, height, 16, static_cast<uint32_t>(height));
    spec.frames.push_back(frame);
    ExpectSameAsGiflib(test::GiflibEncode(spec), "height " + std::to_string(height));
  }
}

TEST(GiflibDifferential, ManyFramesWithLocalTablesAndExtensions) {
  // A fixed seed keeps the 120 frames the same on every run.
  std::mt19937 rng(7);
  GifSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.globalTable = test::SpreadPalette(256, 3);
  spec.loopCount = 0;
  spec.comment = "made by giflib";
  for (int i = 0; i < 120; ++i) {
    GifFrameSpec frame;
    frame.width = 1 + static_cast<int>(rng() % 64);
    frame.height = 1 + static_cast<int>(rng() % 48);
    // Keeps each frame on the 64 x 48 screen: left + width never exceeds 64. For example, width 64
    // gives rng() % 1, which is 0.
    frame.left = static_cast<int>(rng() % static_cast<unsigned>(65 - frame.width));
    frame.top = static_cast<int>(rng() % static_cast<unsigned>(49 - frame.height));
    int bits = 1 + static_cast<int>(rng() % 8);
    // Every third frame gets a local table of 2^bits entries. The rest index the 256-entry global
    // table.
    if (i % 3 == 0) frame.localTable = test::SpreadPalette(1 << bits, static_cast<uint32_t>(i));
    int colors = frame.localTable.empty() ? 256 : 1 << bits;
    frame.indices = i % 2 ? test::NoiseIndices(frame.width, frame.height, colors, static_cast<uint32_t>(i))
                          : test::FlatIndices(frame.width, frame.height, std::max(colors, 3), static_cast<uint32_t>(i));
    // Folds every index into the frame's table. FlatIndices is asked for at least 3 colours, so
    // with 2 colours a value of 2 becomes 0 here.
    for (auto& v : frame.indices) v = static_cast<uint8_t>(v % colors);
    frame.interlaced = i % 5 == 0;
    frame.delay = static_cast<int>(rng() % 50);
    frame.disposal = static_cast<int>(rng() % 4);
    // Frames 1, 5, 9 and so on get a transparent index inside their table.
    if (i % 4 == 1) frame.transparentIndex = static_cast<int>(rng() % static_cast<unsigned>(colors));
    spec.frames.push_back(frame);
  }
  Bytes gif = test::GiflibEncode(spec);
  ExpectSameAsGiflib(gif, "many frames");

  GIFImage image;
  test::LoadGif(image, gif);
  EXPECT_TRUE(image.LoopEnabled());
  EXPECT_EQ(image.Comment(), StringList{"made by giflib"});
  // The test expects Delay to be ten times the value stored in the file.
  EXPECT_EQ(image.Frames(1)->Delay(), spec.frames[1].delay * 10);
  EXPECT_EQ(image.Frames(1)->Disposal(), spec.frames[1].disposal);
}

// Three 700 x 500 frames of 256 colours. They are long enough for the code table to fill its 4096
// entries.
TEST(GiflibDifferential, LargeFramesThatResetTheTable) {
  GifSpec spec;
  spec.width = 700;
  spec.height = 500;
  spec.globalTable = test::SpreadPalette(256, 9);
  for (auto make : {test::PhotoLikeIndices, test::FlatIndices, test::NoiseIndices}) {
    GifFrameSpec frame;
    frame.width = 700;
    frame.height = 500;
    frame.indices = make(700, 500, 256, 11);
    spec.frames.push_back(frame);
  }
  ExpectSameAsGiflib(test::GiflibEncode(spec), "large");
}

// A long animation is decoded on every core; frames sharing a raster, and
// an error in the middle, come out as they do decoded one after another.
TEST(GiflibDifferential, LongAnimationsDecodeAsInOrder) {
  GifSpec spec;
  spec.width = 258;
  spec.height = 400;
  spec.globalTable = test::SpreadPalette(256, 13);
  for (int i = 0; i < 12; ++i) {
    GifFrameSpec frame;
    // Frames 3, 7 and 11 are 258 wide, which pads each 8-bit BMP row to 260 bytes. 256 needs no
    // padding.
    frame.width = i % 4 == 3 ? 258 : 256;  // rows with and without padding
    frame.height = 400;
    auto make = i % 3 == 0 ? test::PhotoLikeIndices : i % 3 == 1 ? test::NoiseIndices : test::FlatIndices;
    frame.indices = make(frame.width, frame.height, 256, static_cast<uint32_t>(20 + i));
    spec.frames.push_back(frame);
  }
  const Bytes gif = test::GiflibEncode(spec);
  ExpectSameAsGiflib(gif, "long animation");

  GIFImage shared;
  test::LoadGif(shared, gif);
  // Frames 4 and 7 take over frame 1 before decoding, so their decoded indices must equal frame
  // 1's.
  for (int i : {4, 7}) shared.Frames(i)->Assign(shared.Frames(1));
  shared.DecodeAllFrames();
  for (int i : {4, 7}) EXPECT_EQ(BitmapIndices(*shared.Frames(i)), BitmapIndices(*shared.Frames(1))) << i;

  GIFImage broken;
  test::LoadGif(broken, gif);
  // Nine bits per pixel is beyond what a GIF raster can hold, so decoding frame 6 throws. The
  // frame count stays 12, and frames 0 to 5 still match giflib.
  broken.Frames(6)->Item()->BitsPerPixel = 9;
  EXPECT_THROW(broken.DecodeAllFrames(), EInvalidGraphicOperation);
  EXPECT_EQ(broken.Count(), 12);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(BitmapIndices(*broken.Frames(i)), test::GiflibDecode(gif)[size_t(i)].indices) << i;
}

// Optimisers choose the code size freely: below the colour depth when a
// frame uses only the first colours, above it for a transparent index just
// past the table.
TEST(GiflibDifferential, CodeSizesOtherThanTheColourDepth) {
  // NarrowCodeSizeGif(k) is checked for k from 2 to 7.
  for (int k = 2; k <= 7; ++k) ExpectSameAsGiflib(test::NarrowCodeSizeGif(k), "code size " + std::to_string(k));
  for (int k = 1; k <= 7; ++k) {
    const std::string what = std::to_string(1 << k) + " colours, transparent index past the table";
    const Bytes gif = test::TransparentPastTableGif(k);
    ExpectSameAsGiflib(gif, what);

    GIFImage image;
    test::LoadGif(image, gif);
    for (int i = 1; i < image.Count(); ++i) {
      GIFFrame& frame = *image.Frames(i);
      // The transparent index is 1 << k, one past a table of 2^k entries. For example, k = 3 gives
      // an 8-colour table and index 8. Frame 0 is not checked.
      EXPECT_EQ(IndexOfColor(frame.Item()->ColorTable, frame.TransparentColor()), 1 << k) << what;
    }
    // Saved again, the file holds the same indices, tables and transparency.
    MemoryStream saved;
    image.SaveToStream(saved);
    const Bytes resaved(saved.Memory(), saved.Memory() + saved.Length());
    ExpectSameAsGiflib(resaved, what + ", saved again");
    // Compares giflib's readings of the original and the resaved file directly, so changes that
    // the reader itself would hide still show. Colours are compared through EntryColor.
    const std::vector<test::GiflibFrame> before = test::GiflibDecode(gif), after = test::GiflibDecode(resaved);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(before[i].indices, after[i].indices) << what << ", frame " << i;
      for (size_t c = 0; c < before[i].colors.size(); ++c)
        EXPECT_EQ(EntryColor({before[i].colors[c].r, before[i].colors[c].g, before[i].colors[c].b}),
                  EntryColor({after[i].colors[c].r, after[i].colors[c].g, after[i].colors[c].b}))
            << what << ", frame " << i << ", colour " << c;
    }
    GIFImage reloaded;
    test::LoadGif(reloaded, resaved);
    // After a reload, the transparent colour is still found at index 1 << k in each frame's grown
    // table.
    for (int i = 1; i < reloaded.Count(); ++i)
      EXPECT_EQ(IndexOfColor(reloaded.Frames(i)->Item()->ColorTable, reloaded.Frames(i)->TransparentColor()), 1 << k)
          << what << ", saved again";
  }
}

// Every prefix of a valid multi-frame file either loads (possibly with
// damaged frames) or fails with one of the reader's own messages.
TEST(Truncation, EveryLengthLoadsOrFailsCleanly) {
  GifSpec spec;
  spec.width = 20;
  spec.height = 10;
  spec.globalTable = test::SpreadPalette(16, 4);
  spec.loopCount = 3;
  spec.comment = "tail";
  // Three frames with transparent index 2. Frame 1 is interlaced. Frame 2 has a local 4-entry
  // table, and its indices are masked into 0 to 3.
  for (int i = 0; i < 3; ++i) {
    GifFrameSpec frame;
    frame.width = 20;
    frame.height = 10;
    frame.indices = test::NoiseIndices(20, 10, 16, static_cast<uint32_t>(i));
    frame.delay = 5;
    frame.transparentIndex = 2;
    frame.interlaced = i == 1;
    if (i == 2) frame.localTable = test::SpreadPalette(4, 5);
    if (i == 2)
      for (auto& v : frame.indices) v &= 3;
    spec.frames.push_back(frame);
  }
  Bytes gif = test::GiflibEncode(spec);
  // The only messages a cut file may produce. Any other message, or an exception not derived from
  // Exception, fails the test.
  const std::set<std::string> allowed = {"Unknown GIF version", "Stream read error",
                                         "Wrong number of colors; must be a power of 2"};
  // Tries every prefix, from the empty file up to the whole file.
  for (size_t length = 0; length <= gif.size(); ++length) {
    Bytes piece(gif.begin(), gif.begin() + static_cast<long>(length));
    // A copy of exactly this size, so a read past it is caught by the
    // sanitizer build.
    GIFImage image;
    try {
      test::LoadGif(image, piece);
      image.DecodeAllFrames();
      // Fetches each decoded bitmap as well, so frames that loaded damaged are also drawn.
      for (int i = 0; i < image.Count(); ++i) image.Frames(i)->DecodedBitmap();
    } catch (const Exception& e) {
      EXPECT_TRUE(allowed.count(e.what())) << "length " << length << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace lorvane

#endif  // LORVANE_HAVE_GIFLIB
