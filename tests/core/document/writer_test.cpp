// Writing documents: the bytes the writer decides, round trips through
// giflib's decoder and rasters kept byte for byte. Saving to files is in
// saving_file_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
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

Bytes Save(GIFImage& image) {
  MemoryStream out;
  image.SaveToStream(out);
  return Bytes(out.Memory(), out.Memory() + out.Length());
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// An indexed bitmap of the given depth with pseudo-random indices and a
// palette of distinct colours.
std::unique_ptr<Bitmap> IndexedPicture(int w, int h, int bits, uint32_t seed) {
  std::mt19937 rng(seed);
  int colors = 1 << bits;
  std::vector<RGBQuad> table(static_cast<size_t>(colors));
  for (int i = 0; i < colors; ++i)
    table[static_cast<size_t>(i)] = RGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3), 0};
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->NewDib(w, h, bits, table);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      unsigned v = (rng() % 5 == 0) ? rng() % colors : (x / 3 + y) % colors;
      if (bits == 8) row[x] = static_cast<uint8_t>(v);
      if (bits == 4) row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
      if (bits == 1) row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
    }
  }
  return bitmap;
}

// The index at (x, y) of an indexed bitmap.
int IndexAt(Bitmap& bitmap, int x, int y) {
  const uint8_t* row = bitmap.ScanLine(y);
  if (bitmap.BitCount() == 8) return row[x];
  if (bitmap.BitCount() == 4) return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

TEST(Writer, EmptyDocumentWritesNothing) {
  GIFImage image;
  MemoryStream out;
  try {
    image.SaveToStream(out);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "No GIF Data to write");
  }
  EXPECT_EQ(out.Length(), 0u);
}

TEST(Writer, LoopingBlockOnlyWithSeveralFrames) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  image.SetRepeats(0);
  Bytes block = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  Bytes gif = Save(image);
  // Right after the 4-entry global table.
  ASSERT_GT(gif.size(), 13 + 12 + block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), gif.begin() + 25));

  GIFImage single;
  LoadGif(single, test::SingleFrameGif("89a"));
  single.SetLoopEnabled(true);
  EXPECT_FALSE(Contains(Save(single), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'}));
}

TEST(Writer, VersionFollowsWhatTheDocumentNeeds) {
  GIFImage image;
  LoadGif(image, test::SingleFrameGif("87a"));
  Bytes gif = Save(image);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  image.Frames(0)->SetDelay(1234);
  gif = Save(image);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  // The graphic control block carries 123 hundredths.
  EXPECT_TRUE(Contains(gif, {0x21, 0xF9, 0x04, 0x00, 123, 0x00, 0x00, 0x00}));

  GIFImage commented;
  LoadGif(commented, test::SingleFrameGif("87a"));
  commented.SetComment({"note"});
  gif = Save(commented);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  Bytes tail = {0x21, 0xFE, 4, 'n', 'o', 't', 'e', 0x00, 0x3B};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), gif.end() - static_cast<long>(tail.size())));
}

// Nothing typed into a comment is lost: a line longer than a sub-block goes
// out as several (cut between characters), an empty line as a line break.
TEST(Writer, CommentLinesKeepEveryCharacter) {
  GIFImage image;
  LoadGif(image, test::SingleFrameGif("89a"));
  std::string russian;
  for (int i = 0; i < 200; ++i) russian += "ж";  // 400 bytes of two-byte characters
  image.Frames(0)->SetComment({std::string(300, 'x'), "", "y", russian});
  Bytes gif = Save(image);
  // 21 FE, a full block of 255 'x', a block of the other 45, a line break
  // for the empty line, the block "y".
  Bytes expected = {0x21, 0xFE, 255};
  expected.insert(expected.end(), 255, 'x');
  expected.push_back(45);
  expected.insert(expected.end(), 45, 'x');
  expected.insert(expected.end(), {2, '\r', '\n', 1, 'y', 254});
  EXPECT_TRUE(Contains(gif, expected));

  GIFImage reread;
  LoadGif(reread, gif);
  const StringList lines = *reread.Frames(0)->LocateComment(false);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0] + lines[1], std::string(300, 'x'));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "y");
  EXPECT_EQ(lines[4].size(), 254u);
  EXPECT_EQ(lines[4] + lines[5], russian);

  // A comment without lines is dropped, with its extension.
  GIFImage plain;
  LoadGif(plain, test::SingleFrameGif("87a"));
  plain.Frames(0)->Comment();
  gif = Save(plain);
  EXPECT_FALSE(Contains(gif, {0x21, 0xFE}));
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
}

TEST(Writer, DescriptorAndScreenBytes) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  image.SetBackground(RGB(0, 255, 0));  // entry 2
  image.Frames(1)->SetOrigin(Point{3, 1});
  Bytes gif = Save(image);
  // Logical screen measured from the frames: 4 + 3 wide, 2 + 1 high.
  EXPECT_EQ(gif[6], 7);
  EXPECT_EQ(gif[8], 3);
  EXPECT_EQ(gif[10], 0x80 | (1 << 4) | 1);
  EXPECT_EQ(gif[11], 2);
  // Frame 1's descriptor: origin 3,1, size 4x2, a local table of 4 entries.
  EXPECT_TRUE(Contains(gif, {0x2C, 3, 0, 1, 0, 4, 0, 2, 0, 0x81}));

  image.SetBackground(RGB(1, 2, 3));  // in no entry
  gif = Save(image);
  EXPECT_EQ(gif[11], 0);
}

TEST(Writer, LocalTableOf256EntriesAndInterlace) {
  GIFImage source;
  std::vector<test::Rgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = test::Rgb{uint8_t(i), 0, 0};
  LoadGif(source, GifBuilder().Header().Screen(2, 2).SimpleImage(0, 0, 2, 2, {1, 2, 3, 4}, 8, table, true).Trailer().bytes());
  Bytes gif = Save(source);
  EXPECT_TRUE(Contains(gif, {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0xC7}));
}

// Every raster is written up to its terminator: one read without it gets
// it, so that the trailer is not taken for a sub-block; one whose
// sub-blocks run past its end is refused and nothing is written.
TEST(Writer, RastersEndWithTheirTerminator) {
  const std::vector<uint8_t> pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  const Bytes raster = test::SimpleRaster(pixels, 2);
  Bytes cut = GifBuilder()
                  .Header()
                  .Screen(4, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}})
                  .SimpleImage(0, 0, 4, 2, pixels)
                  .bytes();
  cut.pop_back();
  GIFImage image;
  LoadGif(image, cut);
  ASSERT_EQ(image.Frames(0)->Item()->ImageData->Length(), raster.size() - 1);
  Bytes gif = Save(image);
  Bytes tail = raster;
  tail.push_back(0x3B);
  ASSERT_GT(gif.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), gif.end() - static_cast<long>(tail.size())));

  MemoryStream& data = *image.Frames(0)->Item()->ImageData;
  data.Clear();
  data.WriteBuffer(raster.data(), 4);  // the code size and the start of a sub-block
  MemoryStream out;
  EXPECT_THROW(image.SaveToStream(out), EInvalidGraphicOperation);
  EXPECT_EQ(out.Length(), 0u);
}

TEST(Writer, ComponentFormHasTheLength) {
  GIFImage image;
  LoadGif(image, test::SingleFrameGif("89a"));
  MemoryStream plain, prefixed;
  image.SaveToStream(plain);
  image.WriteData(prefixed);
  ASSERT_EQ(prefixed.Length(), plain.Length() + 4);
  uint32_t length;
  std::memcpy(&length, prefixed.Memory(), 4);
  EXPECT_EQ(length, plain.Length());
  EXPECT_EQ(std::memcmp(prefixed.Memory() + 4, plain.Memory(), plain.Length()), 0);
}

#ifdef LORVANE_HAVE_GIFLIB

// What we wrote decodes in giflib to the indices and colours we encoded.
TEST(WriterRoundTrip, IndexedPicturesOfEveryDepthThroughGiflib) {
  struct Case {
    int w, h, bits;
  };
  // Odd widths leave row padding at 1 and 4 bits; the large one resets the
  // string table many times.
  const Case cases[] = {{1, 1, 1}, {13, 7, 1}, {9, 5, 4}, {31, 17, 4}, {17, 9, 8}, {640, 480, 8}};
  for (const Case& c : cases) {
    GIFImage image;
    auto picture = IndexedPicture(c.w, c.h, c.bits, static_cast<uint32_t>(c.w * 31 + c.bits));
    image.AppendFrame(picture.get());
    Bytes gif = Save(image);
    std::vector<test::GiflibFrame> frames = test::GiflibDecode(gif);
    ASSERT_EQ(frames.size(), 1u);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.bits));
    ASSERT_EQ(frames[0].colors.size(), size_t(1) << c.bits);
    for (size_t i = 0; i < frames[0].colors.size(); ++i) {
      const RGBQuad& q = picture->ColorTable()[i];
      ASSERT_EQ(frames[0].colors[i].r, q.rgbRed);
      ASSERT_EQ(frames[0].colors[i].b, q.rgbBlue);
    }
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(frames[0].indices[static_cast<size_t>(y * c.w + x)], IndexAt(*picture, x, y)) << x << "," << y;
  }
}

TEST(WriterRoundTrip, AnimationWithLocalTablesDelaysDisposalTransparencyAndComments) {
  GIFImage image;
  std::vector<std::unique_ptr<Bitmap>> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.push_back(IndexedPicture(20 + i, 10, i % 2 ? 4 : 8, static_cast<uint32_t>(i)));
    image.AppendFrame(pictures.back().get());
    image.EncodeAllFrames(true);
    GIFFrame* frame = image.Frames(i);
    frame->SetDelay(static_cast<uint16_t>(100 * (i + 1)));
    frame->SetDisposal(static_cast<uint8_t>(i % 4));
    frame->SetOrigin(Point{i, i});
    if (i == 2) frame->SetTransparentColor(EntryColor(frame->Item()->ColorTable.Entries[5]));
    frame->SetComment({"frame " + std::to_string(i)});
  }
  image.SetLoopEnabled(true);
  image.SetRepeats(7);
  image.SetComment({"the end"});
  Bytes gif = Save(image);

  std::vector<test::GiflibFrame> frames = test::GiflibDecode(gif);
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const test::GiflibFrame& f = frames[static_cast<size_t>(i)];
    EXPECT_EQ(f.left, i);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        ASSERT_EQ(f.indices[static_cast<size_t>(y * f.width + x)], IndexAt(*pictures[static_cast<size_t>(i)], x, y));
  }

  GIFImage reread;
  LoadGif(reread, gif);
  ASSERT_EQ(reread.Count(), 4);
  EXPECT_TRUE(reread.LoopEnabled());
  EXPECT_EQ(reread.Repeats(), 7);
  EXPECT_EQ(reread.Comment(), StringList{"the end"});
  EXPECT_FALSE(reread.Frames(0)->HasLocalColorTable());
  EXPECT_TRUE(reread.Frames(1)->HasLocalColorTable());
  EXPECT_EQ(reread.Frames(3)->Delay(), 400);
  EXPECT_EQ(reread.Frames(3)->Disposal(), 3);
  EXPECT_EQ(reread.Frames(2)->TransparentColor(), image.Frames(2)->TransparentColor());
  EXPECT_EQ(*reread.Frames(1)->LocateComment(false), StringList{"frame 1"});
}

TEST(WriterRoundTrip, FileFromAnotherEncoderKeepsItsRastersByteForByte) {
  test::GifSpec spec;
  spec.width = 50;
  spec.height = 40;
  spec.globalTable = test::SpreadPalette(64, 1);
  spec.loopCount = 2;
  spec.comment = "kept";
  for (int i = 0; i < 5; ++i) {
    test::GifFrameSpec frame;
    frame.width = 50 - i * 5;
    frame.height = 40 - i * 3;
    frame.indices = test::NoiseIndices(frame.width, frame.height, i == 3 ? 16 : 64, static_cast<uint32_t>(i));
    if (i == 3) frame.localTable = test::SpreadPalette(16, 9);
    frame.interlaced = i == 2;
    frame.delay = 3 * i;
    frame.disposal = i % 4;
    if (i == 1) frame.transparentIndex = 4;
    spec.frames.push_back(frame);
  }
  Bytes original = test::GiflibEncode(spec);
  GIFImage image;
  LoadGif(image, original);
  std::vector<std::string> rasters;
  for (int i = 0; i < image.Count(); ++i) {
    const MemoryStream& data = *image.Frames(i)->Item()->ImageData;
    rasters.emplace_back(reinterpret_cast<const char*>(data.Memory()), data.Length());
  }
  Bytes saved = Save(image);
  for (const std::string& raster : rasters) EXPECT_TRUE(Contains(saved, Bytes(raster.begin(), raster.end())));
  std::vector<test::GiflibFrame> before = test::GiflibDecode(original);
  std::vector<test::GiflibFrame> after = test::GiflibDecode(saved);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].indices, after[i].indices) << i;
    EXPECT_EQ(before[i].interlaced, after[i].interlaced) << i;
  }
}

#endif  // LORVANE_HAVE_GIFLIB

}  // namespace
}  // namespace lorvane
