// Blocks the document does not interpret (other programs' application
// blocks such as XMP and ICC profiles, plain text, unknown labels) and the
// looping block: kept on open, written back unchanged and in place, and
// carried with their frame when frames move or are copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/gif_image.h"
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

Bytes Save(GIFImage& image, bool optimize = false) {
  MemoryStream out;
  image.SaveToStream(out, SaveOptions{optimize});
  return Bytes(out.Memory(), out.Memory() + out.Length());
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

size_t Find(const Bytes& haystack, const Bytes& needle) {
  return static_cast<size_t>(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                             haystack.begin());
}

// An XMP packet as XMP writers put it into GIF: the packet's raw bytes
// (read as sub-blocks, they begin with a length of '<') and the "magic
// trailer" 01 FF FE ... 01 00 that brings any such reading to the block end.
Bytes XmpBlock(const std::string& packet) {
  Bytes block = {0x21, 0xFF, 11};
  const std::string id = "XMP DataXMP";
  block.insert(block.end(), id.begin(), id.end());
  block.insert(block.end(), packet.begin(), packet.end());
  block.push_back(0x01);
  for (int v = 0xFF; v >= 0; --v) block.push_back(static_cast<uint8_t>(v));
  block.push_back(0x00);
  return block;
}

// An ICC profile block of some size, in full sub-blocks.
Bytes IccBlock() {
  std::string profile(600, '\0');
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<char>(i * 7 + 3);
  std::vector<std::string> blocks;
  for (size_t at = 0; at < profile.size(); at += 255) blocks.push_back(profile.substr(at, 255));
  return GifBuilder().Application("ICCRGBG1012", blocks).bytes();
}

const Bytes kXmp = XmpBlock(
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<dc:creator>Ann Example</dc:creator><dc:rights>(c) 2026</dc:rights></x:xmpmeta><?xpacket end='w'?>");
const Bytes kIcc = IccBlock();
const Bytes kOther = {0x21, 0x3A, 3, 'a', 'b', 'c', 0};
const Bytes kTrailing = GifBuilder().Application("EXAMPLE1.0\x01", {"trailing data"}).bytes();

std::vector<uint8_t> Pixels(uint8_t first) {
  std::vector<uint8_t> pixels(8 * 6);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((first + i / 5) % 4);
  return pixels;
}

// Written the way the writer lays a file out (looping block first), so that
// a faithful open and save gives back the very same bytes.
Bytes AnimationWithMetadata() {
  GifBuilder gif;
  gif.Header().Screen(8, 6, kPalette4).Looping(65535).Raw(kXmp).Raw(kIcc);
  gif.GraphicControl(10, 1).SimpleImage(0, 0, 8, 6, Pixels(0));
  // Frame 1: an unknown block, a plain text block with a graphic control
  // block of its own, then the frame's graphic control block.
  gif.Raw(kOther).GraphicControl(70, 2, 1, true).PlainText({"caption"}).GraphicControl(10, 1, 3);
  gif.SimpleImage(0, 0, 8, 6, Pixels(1));
  gif.GraphicControl(10, 1).SimpleImage(2, 2, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0});
  gif.Raw(kTrailing).Comment({"made by hand"}).Trailer();
  return gif.bytes();
}

TEST(Metadata, OpenAndSaveGiveBackTheSameBytes) {
  const Bytes original = AnimationWithMetadata();
  GIFImage image;
  LoadGif(image, original);
  ASSERT_EQ(image.Count(), 3);
  EXPECT_EQ(image.Repeats(), 65535);
  EXPECT_EQ(image.Frames(1)->Delay(), 100);  // the text's block is not the frame's
  EXPECT_EQ(Save(image), original);

#ifdef LORVANE_HAVE_GIFLIB
  EXPECT_EQ(test::GiflibDecode(Save(image)).size(), 3u);
#endif
}

// Blocks whose first sub-block is not of the size their label calls for
// (one program writes a 24-byte application identifier) are skipped by
// their sub-blocks and kept as read; the image after them is not lost.
TEST(Metadata, BlocksOfAnOddLayoutAreKeptAsRead) {
  const std::string gamma = "ImageMagickgamma=0.45455";
  Bytes application = {0x21, 0xFF, static_cast<uint8_t>(gamma.size())};
  for (char c : gamma) application.push_back(static_cast<uint8_t>(c));
  application.push_back(0);
  const Bytes shortApplication = {0x21, 0xFF, 8, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', 2, 'x', 'y', 0};
  const Bytes longControl = {0x21, 0xF9, 5, 0, 10, 0, 0, 0, 0};
  const Bytes wideText = {0x21, 0x01, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'h', 'i', 0};
  for (const Bytes* block : std::vector<const Bytes*>{&application, &shortApplication, &longControl, &wideText}) {
    const Bytes original = GifBuilder()
                               .Header()
                               .Screen(8, 6, kPalette4)
                               .Raw(*block)
                               .GraphicControl(10)
                               .SimpleImage(0, 0, 8, 6, Pixels(0))
                               .GraphicControl(10)
                               .SimpleImage(0, 0, 8, 6, Pixels(1))
                               .Trailer()
                               .bytes();
    GIFImage image;
    LoadGif(image, original);
    EXPECT_EQ(image.Count(), 2);
    EXPECT_TRUE(image.DamageReport().empty());
    EXPECT_EQ(image.Frames(0)->Delay(), 100);
    EXPECT_EQ(Save(image), original);
  }
}

// The screen descriptor's colour resolution, sort flag and background index
// are what giflib and metadata readers report: a save keeps them as read
// while the document still means the same.
TEST(Metadata, ScreenDescriptorBytesAreKeptAsRead) {
  const std::vector<Rgb> twoBlacks = {{0, 0, 0}, {255, 0, 0}, {0, 0, 0}, {0, 0, 255}};
  struct Case {
    const char* what;
    uint8_t packed;      // with the 4-entry table's size bits
    uint8_t background;
  } cases[] = {
      {"resolution 8 bits, sorted", 0xF9, 1},
      {"resolution 1 bit", 0x81, 3},
      {"an index past the table: no colour", 0xF1, 200},
      {"the second of two alike entries", 0xA1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes original = GifBuilder()
                         .Header()
                         .Screen(8, 6, twoBlacks)
                         .GraphicControl(10)
                         .SimpleImage(0, 0, 8, 6, Pixels(0))
                         .GraphicControl(10)
                         .SimpleImage(0, 0, 8, 6, Pixels(1))
                         .Trailer()
                         .bytes();
    original[10] = c.packed;
    original[11] = c.background;
    GIFImage image;
    LoadGif(image, original);
    const Bytes saved = Save(image);
    ASSERT_GT(saved.size(), 12u);
    EXPECT_EQ(saved[10], c.packed);
    EXPECT_EQ(saved[11], c.background);
  }

  // A background the user picks is written as its entry's index.
  Bytes original = GifBuilder().Header().Screen(8, 6, twoBlacks).SimpleImage(0, 0, 8, 6, Pixels(0)).Trailer().bytes();
  original[11] = 200;
  GIFImage image;
  LoadGif(image, original);
  image.SetBackground(0x0000FF);  // red, entry 1
  EXPECT_EQ(Save(image)[11], 1);
}

TEST(Metadata, TheLoopingBlockOfASingleFrameIsKept) {
  for (int repeats : {0, 3, 65535}) {
    SCOPED_TRACE(repeats);
    const Bytes original =
        GifBuilder().Header().Screen(8, 6, kPalette4).Looping(repeats).SimpleImage(0, 0, 8, 6, Pixels(0)).Trailer().bytes();
    GIFImage image;
    LoadGif(image, original);
    EXPECT_EQ(Save(image), original);
  }
  // A document made here keeps its rule: no looping block for one frame.
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(8, 6, kPalette4).SimpleImage(0, 0, 8, 6, Pixels(0)).Trailer().bytes());
  image.SetLoopEnabled(true);
  EXPECT_FALSE(Contains(Save(image), GifBuilder().Looping(1).bytes()));
}

TEST(Metadata, BlocksMoveWithTheirFrame) {
  GIFImage image;
  LoadGif(image, AnimationWithMetadata());
  image.MoveFrame(0, 2);  // frame 0, with the XMP and ICC blocks, goes last
  const Bytes saved = Save(image);
  GIFImage reread;
  LoadGif(reread, saved);
  ASSERT_EQ(reread.Count(), 3);
  // The looping block stays at the front; the metadata goes with the image
  // it came before, now the last.
  EXPECT_LT(Find(saved, GifBuilder().Looping(65535).bytes()), Find(saved, kOther));
  EXPECT_LT(Find(saved, kOther), Find(saved, kXmp));
  auto kinds = [&](int frame) {
    std::vector<GIFExtensionKind> list;
    for (const auto& extension : *reread.Frames(frame)->Extensions()) list.push_back(extension->Kind);
    return list;
  };
  // A plain text block holds the blocks before it.
  EXPECT_EQ(kinds(0), (std::vector<GIFExtensionKind>{ekPlainText, ekGraphicControl}));
  EXPECT_EQ(kinds(2), (std::vector<GIFExtensionKind>{ekApplication, ekApplication, ekGraphicControl}));
  EXPECT_TRUE(Contains(saved, kTrailing));
}

// Copy and paste go through a one-frame document on the clipboard: the
// frame's blocks must survive both ways.
TEST(Metadata, BlocksTravelWithACopiedFrame) {
  GIFImage image;
  LoadGif(image, AnimationWithMetadata());
  GIFImage clip;
  clip.Assign(image.Frames(1));
  GIFImage pasted;
  LoadGif(pasted, Save(clip));
  GIFImage target;
  LoadGif(target, GifBuilder().Header().Screen(8, 6, kPalette4).SimpleImage(0, 0, 8, 6, Pixels(2)).Trailer().bytes());
  target.AppendFrame(&pasted);
  const Bytes saved = Save(target);
  EXPECT_TRUE(Contains(saved, kOther));
  EXPECT_TRUE(Contains(saved, GifBuilder().GraphicControl(70, 2, 1, true).PlainText({"caption"}).bytes()));
  GIFImage reread;
  LoadGif(reread, saved);
  EXPECT_EQ(reread.Frames(1)->Delay(), 100);
  EXPECT_EQ(reread.Frames(1)->Disposal(), gdLeave);
}

TEST(Metadata, AnOptimisedSaveKeepsThem) {
  GifBuilder gif;
  gif.Header().Screen(8, 6, kPalette4).Looping(0).Raw(kXmp).Raw(kIcc);
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> pixels = Pixels(0);
    pixels[static_cast<size_t>(i)] = 3;  // each frame changes one pixel
    gif.GraphicControl(10, 1).SimpleImage(0, 0, 8, 6, pixels);
  }
  gif.Raw(kTrailing).Trailer();
  GIFImage image;
  LoadGif(image, gif.bytes());
  const Bytes plain = Save(image);
  const Bytes optimised = Save(image, true);
  EXPECT_LT(optimised.size(), plain.size());
  for (const Bytes* block : {&kXmp, &kIcc, &kTrailing}) EXPECT_TRUE(Contains(optimised, *block));
}

}  // namespace
}  // namespace lorvane
