// Damaged files: whatever is left of them opens, the damage is reported,
// and saving writes a file that every reader opens and that shows what was
// shown here.
#include <gtest/gtest.h>

#include <string>

#include "codec/lzw_decoder.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#ifdef LORVANE_HAVE_GIFLIB
#include "support/giflib_util.h"
#endif

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::LoadGif;
using test::Rgb;

const std::vector<Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::vector<Rgb> kLocal4 = {{9, 9, 9}, {200, 0, 200}, {0, 200, 200}, {50, 50, 50}};

Bytes Save(GIFImage& image) {
  MemoryStream out;
  image.SaveToStream(out);
  return Bytes(out.Memory(), out.Memory() + out.Length());
}

// Three 4 x 4 frames; frame 1 has a local table. Also gives where frame 1's
// image block starts.
Bytes ThreeFrames(size_t* secondImage = nullptr) {
  GifBuilder gif;
  gif.Header().Screen(4, 4, kPalette4).Looping(0);
  gif.GraphicControl(20).SimpleImage(0, 0, 4, 4, std::vector<uint8_t>(16, 1));
  gif.GraphicControl(20);
  if (secondImage) *secondImage = gif.bytes().size();
  gif.SimpleImage(0, 0, 4, 4, std::vector<uint8_t>(16, 2), 2, kLocal4);
  gif.GraphicControl(20).SimpleImage(0, 0, 4, 4, std::vector<uint8_t>(16, 3));
  return gif.Trailer().bytes();
}

// Every frame's pixels as colours, as decoded here.
std::vector<std::vector<uint32_t>> DecodedColours(GIFImage& image) {
  std::vector<std::vector<uint32_t>> frames;
  for (int i = 0; i < image.Count(); ++i) {
    Bitmap* bitmap = image.Frames(i)->DecodedBitmap();
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap->Width()) * bitmap->Height());
    for (int y = 0; y < bitmap->Height(); ++y) bitmap->ReadRow32(y, &pixels[static_cast<size_t>(y) * bitmap->Width()]);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    frames.push_back(std::move(pixels));
  }
  return frames;
}

#ifdef LORVANE_HAVE_GIFLIB
// The same, as giflib reads the data (which it must).
std::vector<std::vector<uint32_t>> GiflibColours(const Bytes& gif) {
  std::vector<std::vector<uint32_t>> frames;
  for (const test::GiflibFrame& frame : test::GiflibDecode(gif)) {
    std::vector<uint32_t> pixels;
    for (uint8_t index : frame.indices) {
      const Rgb c = index < frame.colors.size() ? frame.colors[index] : Rgb{};
      pixels.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    frames.push_back(std::move(pixels));
  }
  return frames;
}
#endif

// Saving what was opened gives a file that giflib reads as what was shown,
// and that opens here as the same frames, sound.
void ExpectSavedAsShown(GIFImage& image) {
  const std::vector<std::vector<uint32_t>> shown = DecodedColours(image);
  const Bytes saved = Save(image);
#ifdef LORVANE_HAVE_GIFLIB
  EXPECT_EQ(GiflibColours(saved), shown);
#endif
  GIFImage reread;
  LoadGif(reread, saved);
  reread.CheckAllFrames();
  EXPECT_TRUE(reread.DamageReport().empty()) << reread.DamageReport().front().Text();
  EXPECT_EQ(DecodedColours(reread), shown);
}

TEST(DamagedFile, ACutFileKeepsEveryCompleteFrameAndWhatWasReadOfTheNext) {
  size_t second = 0;
  const Bytes whole = ThreeFrames(&second);
  // Cut after 1 .. 10 bytes of the image block (its descriptor), inside its
  // local table, at its code size byte and in its first sub-block.
  for (size_t kept = 1; kept <= 1 + 9 + 12 + 3; ++kept) {
    SCOPED_TRACE(kept);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(second + kept));
    GIFImage image;
    ASSERT_NO_THROW(LoadGif(image, cut));
    // Without its position and size nothing of the frame can be shown (as
    // in browsers); from there on it is kept, damaged.
    const bool frameKept = kept >= 1 + 8;
    ASSERT_EQ(image.Count(), frameKept ? 2 : 1);
    image.DecodeAllFrames();
    EXPECT_FALSE(image.Frames(0)->Damaged());
    if (frameKept) {
      EXPECT_TRUE(image.Frames(1)->Damaged());
    }
    ASSERT_EQ(image.DamageReport().size(), 1u);
    ExpectSavedAsShown(image);
  }
}

TEST(DamagedFile, FramesAfterStrayBytesAreKept) {
  size_t second = 0;
  Bytes bytes = ThreeFrames(&second);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(second), {0x40, 0x41});
  GIFImage image;
  LoadGif(image, bytes);
  EXPECT_EQ(image.Count(), 3);
  EXPECT_EQ(image.DamageReport().size(), 1u);
  image.DecodeAllFrames();
  ExpectSavedAsShown(image);
}

// Rasters other decoders read differently or refuse are written anew from
// what was decoded here.
TEST(DamagedFile, DamagedRastersAreEncodedAnewWhenSaved) {
  struct Case {
    const char* name;
    Bytes raster;
    RasterDamage damage;
  };
  const Case cases[] = {
      {"end code before the last pixel", test::PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}}),
       RasterDamage::TooFewPixels},
      {"code past the next free code", test::PackCodes(2, {{4, 3}, {2, 3}, {7, 3}, {2, 3}, {5, 3}}),
       RasterDamage::CodeBeyondTable},
      {"table code right after a clear code", test::PackCodes(2, {{4, 3}, {6, 3}, {5, 3}}),
       RasterDamage::CorruptCode},
      {"code size out of range", test::PackCodes(2, {{4, 3}, {1, 3}, {5, 3}}), RasterDamage::CodeSize},
      {"sub-blocks that stop early", test::PackCodes(2, {{4, 3}, {1, 3}, {1, 3}}),
       RasterDamage::DataEnds},
      {"pixels past the colour table", test::SimpleRaster({0, 1, 5, 3, 3, 2, 1, 0}, 3),
       RasterDamage::IndexPastTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes raster = c.raster;
    if (c.damage == RasterDamage::CodeSize) raster[0] = 12;
    const Bytes bytes = GifBuilder()
                            .Header()
                            .Screen(4, 2, kPalette4)
                            .GraphicControl(10, 1, 3)
                            .SimpleImage(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                            .GraphicControl(10, 1, 3)
                            .Image(0, 0, 4, 2, raster)
                            .Trailer()
                            .bytes();
    GIFImage image;
    LoadGif(image, bytes);
    image.CheckAllFrames();
    EXPECT_FALSE(image.Frames(0)->Damaged());
    ASSERT_TRUE(image.Frames(1)->Damaged());
    EXPECT_EQ(image.Frames(1)->DamageNote(), DescribeRasterDamage(c.damage));
    EXPECT_EQ(image.DamageReport(), (std::vector<DamageItem>{{1, DescribeRasterDamage(c.damage)}}));
    const Color transparent = image.Frames(1)->TransparentColor();
    ExpectSavedAsShown(image);
    // Still transparent where it was.
    EXPECT_EQ(image.Frames(1)->TransparentColor(), transparent);
    EXPECT_NE(IndexOfColor(image.Frames(1)->Item()->ColorTable, transparent), -1);
  }
}

// Optimisers give unchanged pixels a transparent index just past the
// table: that is no damage, and such frames are copied as they are.
TEST(DamagedFile, ATransparentIndexPastTheTableIsNoDamage) {
  const Bytes bytes = GifBuilder()
                          .Header()
                          .Screen(4, 2, kPalette4)
                          .SimpleImage(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0})
                          .GraphicControl(10, 1, 4)
                          .SimpleImage(0, 0, 4, 2, {4, 4, 2, 3, 3, 2, 4, 4}, 3)
                          .Trailer()
                          .bytes();
  GIFImage image;
  LoadGif(image, bytes);
  image.CheckAllFrames();
  EXPECT_TRUE(image.DamageReport().empty());
  MemoryStream out;
  image.SaveToStream(out);
  EXPECT_EQ(Bytes(out.Memory(), out.Memory() + out.Length()), bytes);
}

// A frame of no pixels draws nothing and keeps its time; it is saved as one
// transparent pixel, which every reader takes.
TEST(DamagedFile, AFrameOfNoPixelsIsSavedAsOneThatDrawsNothing) {
  for (bool globalTable : {true, false}) {
    SCOPED_TRACE(globalTable);
    GifBuilder gif;
    gif.Header().Screen(4, 4, globalTable ? kPalette4 : std::vector<Rgb>{});
    const std::vector<Rgb> local = globalTable ? std::vector<Rgb>{} : kPalette4;
    gif.GraphicControl(20, 1).SimpleImage(0, 0, 4, 4, std::vector<uint8_t>(16, 1), 2, local);
    gif.GraphicControl(50, 2).Comment({"empty"}).SimpleImage(1, 1, 0, 0, {}, 2, local);
    gif.GraphicControl(20, 1).SimpleImage(1, 1, 2, 2, {2, 2, 2, 2}, 2, local);
    GIFImage image;
    LoadGif(image, gif.Trailer().bytes());
    ASSERT_EQ(image.Count(), 3);
    const Bytes saved = Save(image);
#ifdef LORVANE_HAVE_GIFLIB
    int width = 0, height = 0;
    std::vector<test::GiflibPicture> pictures;
    test::GiflibCompose(saved, width, height, [&](const test::GiflibPicture& p) { pictures.push_back(p); });
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[1].pixels, pictures[0].pixels);
    EXPECT_EQ(pictures[1].delayMs, 500);
#endif
    GIFImage reread;
    LoadGif(reread, saved);
    ASSERT_EQ(reread.Count(), 3);
    EXPECT_EQ(reread.Frames(1)->Delay(), 500);
    EXPECT_EQ(*reread.Frames(1)->LocateComment(false), StringList{"empty"});
  }
}

}  // namespace
}  // namespace lorvane
