// BMP files inserted through the picture registry: every depth and layout
// becomes a frame showing the file's pixels; damaged files change nothing.
#include <gtest/gtest.h>

#include "codec/core_formats.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

using test::BmpRecipe;
using test::ByteVector;

// 3 x 2 pictures: top row red, green, blue; bottom row white, black, white.
const uint32_t kPicture[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF};
const std::vector<uint32_t> kTable = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000};
const std::vector<uint32_t> kIndices = {0, 1, 2, 3, 4, 3};

Color AsColor(uint32_t rgb) { return RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

BmpRecipe Picture(int bits) {
  BmpRecipe r;
  r.width = 3;
  r.height = 2;
  r.bits = bits;
  if (bits <= 8) {
    r.table = kTable;
    r.table.resize(size_t(1) << bits, 0);
    r.pixels = test::DibRows(3, 2, bits, kIndices);
  } else {
    r.pixels = test::DibRows(3, 2, bits, std::vector<uint32_t>(kPicture, kPicture + 6));
  }
  return r;
}

// Rows stored top row first.
BmpRecipe TopDown(BmpRecipe r) {
  const size_t row = r.pixels.size() / 2;
  ByteVector swapped(r.pixels.begin() + static_cast<std::ptrdiff_t>(row), r.pixels.end());
  swapped.insert(swapped.end(), r.pixels.begin(), r.pixels.begin() + static_cast<std::ptrdiff_t>(row));
  r.pixels = swapped;
  r.topDown = true;
  return r;
}

BmpRecipe Rle8() {
  BmpRecipe r = Picture(8);
  r.compression = 1;
  // Bottom row: 3 (white), 4 (black), 3; end of line; top row: 0 1 2
  // (absolute run of three, padded to a word); end of bitmap.
  r.pixels = {1, 3, 1, 4, 1, 3, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1};
  return r;
}

BmpRecipe Rle4() {
  BmpRecipe r = Picture(4);
  r.compression = 2;
  // Bottom row: run of 3 alternating 3 and 4 gives 3 4 3; end of line; top
  // row: absolute 0 1 2 (two bytes, padded to a word); end of bitmap.
  r.pixels = {3, 0x34, 0, 0, 0, 3, 0x01, 0x20, 0, 1};
  return r;
}

BmpRecipe Core24() {
  BmpRecipe r = Picture(24);
  r.coreHeader = true;
  return r;
}

TEST(BitmapFiles, EveryDepthAndLayoutBecomesAFrameWithItsPixels) {
  RegisterCoreFormats();
  struct Row {
    const char* what;
    BmpRecipe recipe;
  };
  const Row rows[] = {
      {"1 bit", Picture(1)},     {"4 bits", Picture(4)},         {"8 bits", Picture(8)},
      {"16 bits", Picture(16)},  {"24 bits", Picture(24)},       {"32 bits", Picture(32)},
      {"RLE8", Rle8()},          {"RLE4", Rle4()},               {"top-down 8 bits", TopDown(Picture(8))},
      {"top-down 24 bits", TopDown(Picture(24))},                {"core header", Core24()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempFile file("picture.bmp", test::BuildBmp(row.recipe));
    GIFImage document;
    ASSERT_TRUE(test::InsertPicture(document, file.path()));
    ASSERT_EQ(document.Count(), 1);
    Bitmap* bitmap = document.Frames(0)->Bitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 3);
    ASSERT_EQ(bitmap->Height(), 2);
    for (int i = 0; i < 6; ++i) {
      // One bit per pixel keeps only the first two table entries.
      const uint32_t expected = row.recipe.bits == 1 ? kTable[kIndices[i] & 1] : kPicture[i];
      EXPECT_EQ(bitmap->Pixel(i % 3, i / 3), AsColor(expected)) << "pixel " << i;
    }
    EXPECT_EQ(document.Frames(0)->TransparentColor(), clNone) << "a bitmap is not transparent";
  }
}

TEST(BitmapFiles, DamagedFilesFailAndLeaveTheDocumentUnchanged) {
  RegisterCoreFormats();
  const ByteVector good = test::BuildBmp(Picture(24));
  ByteVector hugeOffset = good;
  hugeOffset[10] = 0xFF;
  hugeOffset[11] = 0xFF;
  hugeOffset[12] = 0xFF;
  ByteVector badDepth = good;
  badDepth[28] = 7;
  const ByteVector cases[] = {
      {},
      {'B', 'M'},
      ByteVector(good.begin(), good.begin() + 30),
      ByteVector(good.begin(), good.end() - 5),
      hugeOffset,
      badDepth,
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    test::TempFile file("damaged.bmp", cases[i]);
    GIFImage document;
    Bitmap first;
    first.NewDib(1, 1, 24);
    document.AppendFrame(&first);
    int changes = 0;
    document.OnChange = [&](Object*) { ++changes; };
    try {
      test::InsertPicture(document, file.path());
    } catch (const Exception& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_EQ(document.Count(), 1);
    EXPECT_EQ(changes, 0);
  }
}

}  // namespace
}  // namespace lorvane
