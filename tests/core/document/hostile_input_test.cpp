// GIF data made to cost far more than its size: frames that claim large
// areas with next to no data (they count against a pixel budget for the
// whole document), and transparent indices that make colour entries unique
// again and again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "model/gif_types.h"
#include "platform/exceptions.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;

const std::vector<test::Rgb> kPalette2 = {{0, 0, 0}, {255, 255, 255}};

// frames images of 8192 x 4096 (kMaxImagePixels each) holding only a clear
// code: each decodes to 32 MiB of zeros from a dozen bytes.
Bytes HugeEmptyFrames(int frames) {
  static_assert(kMaxImagePixels == 8192 * 4096);
  GifBuilder gif;
  gif.Header().Screen(8192, 4096, kPalette2);
  for (int i = 0; i < frames; ++i) gif.Image(0, 0, 8192, 4096, test::PackCodes(2, {{4, 3}}));
  return gif.Trailer().bytes();
}

constexpr int kFramesInBudget = static_cast<int>(kMaxDocumentPixels / kMaxImagePixels);

TEST(PixelBudget, FramesUpToTheDocumentBudgetAreRead) {
  GIFImage image;
  test::LoadGif(image, HugeEmptyFrames(kFramesInBudget), false);
  EXPECT_EQ(image.Count(), kFramesInBudget);
}

TEST(PixelBudget, TheFrameBeyondTheBudgetFailsTheReadAndTheFramesBeforeItStay) {
  GIFImage image;
  try {
    test::LoadGif(image, HugeEmptyFrames(kFramesInBudget + 1), false);
    FAIL() << "no error";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
  EXPECT_EQ(image.Count(), kFramesInBudget);
}

TEST(PixelBudget, FramesTooLargeToDecodeDoNotCountAgainstTheBudget) {
  // 65535 x 65535 frames are refused when decoded, before any allocation.
  GifBuilder gif;
  gif.Header().Screen(1, 1, kPalette2);
  for (int i = 0; i < 8; ++i) gif.Image(0, 0, 65535, 65535, test::PackCodes(2, {{4, 3}}));
  GIFImage image;
  test::LoadGif(image, gif.Trailer().bytes(), false);
  ASSERT_EQ(image.Count(), 8);
  EXPECT_THROW(image.Frames(0)->DecodedBitmap(), EInvalidGraphicOperation);
}

TEST(SlowInput, ManyTransparentIndicesIntoOneColourReadQuickly) {
  // Every frame: 256 graphic control extensions naming each index of an
  // all-black table as transparent, so each entry is made unique in turn.
  GifBuilder gif;
  gif.Header().Screen(1, 1);
  const std::vector<test::Rgb> black(256);
  for (int frame = 0; frame < 300; ++frame) {
    for (int index = 0; index < 256; ++index) gif.GraphicControl(0, 0, index);
    gif.SimpleImage(0, 0, 1, 1, {0}, 8, black);
  }
  const auto start = std::chrono::steady_clock::now();
  GIFImage image;
  test::LoadGif(image, gif.Trailer().bytes(), false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_EQ(image.Count(), 300);
  // Entry k took blue k + 1 (the values below were taken by then); the last
  // one was unique once the others had moved.
  const GIFColors& table = image.Frames(0)->Item()->ColorTable;
  EXPECT_EQ(table.Entries[0], (GIFColorEntry{0, 0, 1}));
  EXPECT_EQ(table.Entries[254], (GIFColorEntry{0, 0, 255}));
  EXPECT_EQ(table.Entries[255], (GIFColorEntry{0, 0, 0}));
  EXPECT_EQ(image.Frames(0)->TransparentColor(), clBlack);
}

}  // namespace
}  // namespace lorvane
