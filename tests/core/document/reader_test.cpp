// Reading GIF data into a document: block grammar, tolerance, extensions,
// looping, comments, transparency and the errors of the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "model/gif_image.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::LoadGif;
using test::Rgb;

const std::vector<Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::vector<uint8_t> kPixels8 = {0, 1, 2, 3, 3, 2, 1, 0};

// Expects the load to fail with exactly this message.
void ExpectLoadError(const Bytes& bytes, const char* message) {
  GIFImage image;
  try {
    LoadGif(image, bytes);
    FAIL() << "no error, expected " << message;
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

TEST(Reader, EmptyDataGivesEmptyDocumentAndNotifies) {
  GIFImage image;
  int changes = 0;
  image.OnChange = [&](Object*) { ++changes; };
  LoadGif(image, {});
  EXPECT_EQ(image.Count(), 0);
  EXPECT_EQ(image.FormatVersion(), gvNone);
  EXPECT_EQ(changes, 1);
}

TEST(Reader, HeaderAndScreenOnly) {
  GIFImage image;
  LoadGif(image, GifBuilder().Header("89a").Screen(300, 200).Trailer().bytes());
  EXPECT_EQ(image.Count(), 0);
  EXPECT_EQ(image.FormatVersion(), gv89a);
}

TEST(Reader, HeaderErrors) {
  ExpectLoadError(GifBuilder().Raw({'G', 'I', 'F', '8', '8', 'a'}).Screen(1, 1).bytes(), "Unknown GIF version");
  ExpectLoadError(GifBuilder().Raw({'J', 'I', 'F', '8', '9', 'a'}).Screen(1, 1).bytes(), "Unknown GIF version");
  ExpectLoadError(Bytes{'G', 'I', 'F', '8'}, "Unknown GIF version");
}

TEST(Reader, FramesPropertiesAndExtensions) {
  GIFImage image;
  LoadGif(image, test::ThreeFrameGif());
  ASSERT_EQ(image.Count(), 3);
  EXPECT_EQ(image.FrameIndex(), 0);
  EXPECT_TRUE(image.LoopEnabled());
  EXPECT_EQ(image.Repeats(), 0);
  EXPECT_EQ(image.Frames(0)->Delay(), 100);
  EXPECT_EQ(image.Frames(0)->Disposal(), gdLeave);
  EXPECT_EQ(image.Frames(1)->Delay(), 200);
  EXPECT_EQ(image.Frames(1)->Disposal(), gdRestoreBackground);
  EXPECT_TRUE(image.Frames(1)->HasLocalColorTable());
  EXPECT_EQ(image.Frames(1)->Item()->ColorTable.Entries[1], (GIFColorEntry{20, 20, 20}));
  EXPECT_FALSE(image.Frames(2)->HasLocalColorTable());
  EXPECT_EQ(image.Frames(2)->Item()->ColorTable.Count, 4);
  EXPECT_EQ(image.Frames(2)->Item()->BitsPerPixel, 2);
  // Transparent black is made unique against black elsewhere: no clash here.
  EXPECT_EQ(image.Frames(2)->TransparentColor(), RGB(0, 0, 0));
  EXPECT_EQ(image.Frames(0)->TransparentColor(), clNone);
  ASSERT_NE(image.Frames(0)->Extensions(), nullptr);
  EXPECT_EQ(image.Frames(0)->Extensions()->size(), 1u);
  // Only frame 0 is decoded by the load.
  EXPECT_NE(image.Frames(0)->Bitmap(), nullptr);
  EXPECT_EQ(image.Frames(1)->Bitmap(), nullptr);
}

TEST(Reader, ToleratesZerosMissingTrailerAndTrailingBytes) {
  Bytes bytes = GifBuilder()
                    .Header()
                    .Screen(4, 2, kPalette4)
                    .Raw({0, 0, 0})
                    .SimpleImage(0, 0, 4, 2, kPixels8)
                    .Raw({0, 0})
                    .SimpleImage(0, 0, 4, 2, kPixels8)
                    .bytes();
  GIFImage image;
  LoadGif(image, bytes);
  EXPECT_EQ(image.Count(), 2);

  // Bytes that start no block are stepped over, and the frames after them
  // kept, as most tools do; the skip is reported.
  Bytes stray = GifBuilder().Header().Screen(4, 2, kPalette4).SimpleImage(0, 0, 4, 2, kPixels8).Raw({0x40, 0x41}).SimpleImage(0, 0, 4, 2, kPixels8).bytes();
  LoadGif(image, stray);
  EXPECT_EQ(image.Count(), 2);
  EXPECT_EQ(image.DamageReport(), (std::vector<DamageItem>{{-1, "2 bytes at offset 43 started no block and were skipped"}}));

  // Bytes after the trailer are never read.
  Bytes trailing = GifBuilder().Header().Screen(4, 2, kPalette4).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().Raw({0x21, 0x3A, 0xFF}).bytes();
  LoadGif(image, trailing);
  EXPECT_EQ(image.Count(), 1);
}

// After stray bytes, what looks like a block is believed only when it is
// well formed: an image whose pixels decode whole, an extension of a known
// layout. Anything else is stepped over too.
TEST(Reader, StrayBytesThatLookLikeBlocksAreSkipped) {
  const Bytes frame = GifBuilder().SimpleImage(0, 0, 4, 2, kPixels8).bytes();
  GifBuilder gif;
  gif.Header().Screen(4, 2, kPalette4).Raw({0x40});
  // An image descriptor whose "pixels" are a code size byte and junk.
  gif.Raw({0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0, 2, 3, 0xFF, 0xFF, 0xFF, 0});
  // An "extension" of a known label and a wrong block size.
  gif.Raw({0x21, 0xF9, 9});
  gif.Raw(frame).Trailer();
  GIFImage image;
  LoadGif(image, gif.bytes());
  ASSERT_EQ(image.Count(), 1);
  EXPECT_FALSE(image.Frames(0)->Damaged());
  EXPECT_EQ(image.Frames(0)->Extensions(), nullptr);
  ASSERT_EQ(image.DamageReport().size(), 1u);
  EXPECT_EQ(image.DamageReport()[0].Text(), "20 bytes at offset 25 started no block and were skipped");

  // Stray bytes alone: an empty document, and the trailer still ends it.
  LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).Raw({0x40}).Trailer().Raw(frame).bytes());
  EXPECT_EQ(image.Count(), 0);
}

// An extension of a label we do not know is skipped over by its sub-blocks,
// and kept, as the blocks of other programs are.
TEST(Reader, UnknownExtensionLabelIsKept) {
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).Raw({0x21, 0x3A, 2, 'a', 'b', 0}).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
  ASSERT_EQ(image.Count(), 1);
  ASSERT_NE(image.Frames(0)->Extensions(), nullptr);
  const Extension& other = *image.Frames(0)->Extensions()->front();
  EXPECT_EQ(other.Kind, ekOther);
  EXPECT_EQ(other.LabelByte(), 0x3A);
  EXPECT_EQ(*other.SubBlocks, StringList{"ab"});
  EXPECT_TRUE(image.DamageReport().empty());
}

TEST(Reader, LoopingBlocks) {
  struct Case {
    Bytes block;
    bool loop;
    uint16_t repeats;
  };
  const Case cases[] = {
      {GifBuilder().Looping(0).bytes(), true, 0},
      // A file's count is kept, whatever it is.
      {GifBuilder().Looping(65535).bytes(), true, 65535},
      {GifBuilder().Application("ANIMEXTS1.0", {std::string("\x01\x07\x00", 3)}).bytes(), true, 7},
      {GifBuilder().Application("NETSCAPE2.0", {std::string("\x01\x07", 2)}).bytes(), false, 1},
  };
  for (const Case& c : cases) {
    GIFImage image;
    LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).Raw(c.block).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
    EXPECT_EQ(image.LoopEnabled(), c.loop);
    EXPECT_EQ(image.Repeats(), c.repeats);
    // A looping block becomes the document's looping; any other
    // application block stays with the frame.
    EXPECT_EQ(image.Frames(0)->Extensions() != nullptr, !c.loop);
  }
}

// The blocks before a plain text block are its own: they do not reach the
// next image, but stay with the text for the file.
TEST(Reader, PlainTextTakesTheExtensionsBeforeIt) {
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).GraphicControl(50, 2, 1).PlainText({"hi"}).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
  GIFFrame* frame = image.Frames(0);
  EXPECT_EQ(frame->Delay(), 0);
  EXPECT_EQ(frame->Disposal(), 0);
  EXPECT_EQ(frame->TransparentColor(), clNone);
  ASSERT_NE(frame->Extensions(), nullptr);
  ASSERT_EQ(frame->Extensions()->size(), 1u);
  const Extension& text = *frame->Extensions()->front();
  EXPECT_EQ(text.Kind, ekPlainText);
  ASSERT_NE(text.Leading, nullptr);
  EXPECT_EQ(text.Leading->front()->Kind, ekGraphicControl);
  EXPECT_EQ(LastExtensionOfKind(frame->Extensions(), ekGraphicControl), nullptr);
}

// Of two graphic control blocks before one image the last counts, whole,
// as browsers and other tools read them.
TEST(Reader, TheLastOfSeveralGraphicControlsCounts) {
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).GraphicControl(5, 1, 2).GraphicControl(3, 5).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
  GIFFrame* frame = image.Frames(0);
  EXPECT_EQ(frame->Delay(), 30);
  EXPECT_EQ(frame->Disposal(), 5);  // kept as read
  EXPECT_EQ(frame->TransparentColor(), clNone);
}

TEST(Reader, TransparentIndexPastTheTableGrowsTheFramesTable) {
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).GraphicControl(0, 0, 9).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
  const GIFFrame& frame = *image.Frames(0);
  const GIFColors& colors = frame.Item()->ColorTable;
  EXPECT_EQ(colors.Count, 16);
  EXPECT_EQ(frame.Item()->BitsPerPixel, 4);
  EXPECT_EQ(colors.Entries[4], (GIFColorEntry{128, 128, 128}));
  // Index 9 has a colour no other entry has, and that is the transparent one.
  EXPECT_EQ(IndexOfColor(colors, frame.TransparentColor()), 9);
  // The global table keeps its four colours.
  EXPECT_EQ(image.Data()->ColorTable.Count, 4);
}

TEST(Reader, TransparentEntryIsMadeUnique) {
  const std::vector<Rgb> table = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 0}};
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(4, 2, table).GraphicControl(0, 0, 3).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
  const GIFColors& colors = image.Frames(0)->Item()->ColorTable;
  EXPECT_EQ(colors.Entries[3], (GIFColorEntry{0, 0, 1}));
  EXPECT_EQ(colors.Entries[0], (GIFColorEntry{0, 0, 0}));
  EXPECT_EQ(image.Frames(0)->TransparentColor(), RGB(0, 0, 1));
  // The global table keeps its values.
  EXPECT_EQ(image.Data()->ColorTable.Entries[3], (GIFColorEntry{0, 0, 0}));
}

// A frame of no pixels stays one: it draws nothing, and keeps its time.
TEST(Reader, ZeroSizedImageStaysEmpty) {
  GIFImage image;
  LoadGif(image, GifBuilder().Header().Screen(6, 3, kPalette4).SimpleImage(0, 0, 6, 3, std::vector<uint8_t>(18, 1)).GraphicControl(50).SimpleImage(1, 1, 0, 0, {}).Trailer().bytes());
  ASSERT_EQ(image.Count(), 2);
  EXPECT_EQ(image.Frames(1)->Item()->Size, (Extent{0, 0}));
  EXPECT_EQ(image.Frames(1)->Width(), 0);
  EXPECT_EQ(image.Frames(1)->Delay(), 500);
  EXPECT_FALSE(image.Frames(1)->Damaged());
  EXPECT_EQ(image.LogicalWidth(), 6);
}

TEST(Reader, FirstFrameWithoutAnyTableFailsToDecode) {
  Bytes bytes = GifBuilder().Header().Screen(4, 2).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes();
  ExpectLoadError(bytes, "Wrong number of colors; must be a power of 2");
  GIFImage image;
  EXPECT_ANY_THROW(LoadGif(image, bytes));
  EXPECT_EQ(image.Count(), 0);  // the frame that failed is removed
  LoadGif(image, bytes, false);
  EXPECT_EQ(image.Count(), 1);
  EXPECT_EQ(image.Frames(0)->Item()->BitsPerPixel, 0);
  EXPECT_EQ(image.Frames(0)->Item()->ColorTable.Count, 0);
}

TEST(Reader, CutRasterMarksDamaged) {
  Bytes good = GifBuilder().Header().Screen(4, 2, kPalette4).SimpleImage(0, 0, 4, 2, kPixels8).bytes();
  // Without the terminator: complete, not damaged.
  Bytes noTerminator(good.begin(), good.end() - 1);
  GIFImage image;
  LoadGif(image, noTerminator);
  EXPECT_FALSE(image.Frames(0)->Damaged());
  EXPECT_EQ(image.Frames(0)->Item()->ImageData->Length(), test::SimpleRaster(kPixels8, 2).size() - 1);

  // Cut inside the last sub-block: the partial block is left out.
  Bytes cut(good.begin(), good.end() - 3);
  LoadGif(image, cut, false);
  EXPECT_TRUE(image.Frames(0)->Damaged());
  EXPECT_EQ(image.Frames(0)->Item()->ImageData->Length(), 1u);  // the code size byte only
}

TEST(Reader, CommentsAfterTheLastImageAreTheDocumentComment) {
  GIFImage image;
  LoadGif(image, GifBuilder()
                     .Header()
                     .Screen(4, 2, kPalette4)
                     .Comment({"frame note"})
                     .SimpleImage(0, 0, 4, 2, kPixels8)
                     .Comment({"first", "block"})
                     .Comment({"second"})
                     .Trailer()
                     .bytes());
  EXPECT_EQ(image.Comment(), (StringList{"first", "block", "\r\n\r\n", "second"}));
  EXPECT_EQ(*image.Frames(0)->LocateComment(false), StringList{"frame note"});
}

// Long delays are real: a last frame held for 655.35 s makes a looping
// animation look as if it stopped.
TEST(Reader, EveryDelayFieldSurvivesOpeningAndSaving) {
  for (int field : {0, 1, 6553, 6554, 10000, 65535}) {
    SCOPED_TRACE(field);
    GIFImage image;
    LoadGif(image, GifBuilder().Header().Screen(4, 2, kPalette4).GraphicControl(field).SimpleImage(0, 0, 4, 2, kPixels8).Trailer().bytes());
    EXPECT_EQ(image.Frames(0)->Delay(), 10u * field);
    MemoryStream saved;
    image.SaveToStream(saved);
    // The graphic control block follows the 13-byte header and the 12-byte
    // table of four colours: 21 F9 04 flags delay-low delay-high.
    const uint8_t* gce = saved.Memory() + 13 + 12;
    ASSERT_EQ(gce[1], 0xF9);
    EXPECT_EQ(gce[4] | gce[5] << 8, field);
  }
  GIFImage image;
  LoadGif(image, test::SingleFrameGif("89a"));
  image.Frames(0)->SetDelay(1000000);
  EXPECT_EQ(image.Frames(0)->Delay(), kMaxDelayMs);
}

// Data that ends inside a run of extensions is read as far as it goes: an
// introducer as the very last byte ends reading, and sub-blocks cut off keep
// the bytes that are there.
TEST(Reader, DataEndingInsideExtensions) {
  const Bytes image = GifBuilder().Header().Screen(4, 2, kPalette4).SimpleImage(0, 0, 4, 2, kPixels8).bytes();
  const Bytes noImage = GifBuilder().Header().Screen(4, 2, kPalette4).bytes();
  struct Case {
    const char* name;
    Bytes start;
    Bytes tail;
    int frames;
    StringList comment;
  };
  const Case cases[] = {
      {"introducer after an image", image, {0x21}, 1, {}},
      {"introducer after a comment", image, GifBuilder().Comment({"kept"}).Raw({0x21}).bytes(), 1, {"kept"}},
      {"introducer after a comment, no image", noImage, GifBuilder().Comment({"kept"}).Raw({0x21}).bytes(), 0, {"kept"}},
      {"sub-block cut short", image, {0x21, 0xFE, 6, 'a', 'b', 'c'}, 1, {"abc"}},
      {"second sub-block cut short", image, {0x21, 0xFE, 2, 'a', 'b', 5, 'c'}, 1, {"ab", "c"}},
      {"no terminator", image, {0x21, 0xFE, 2, 'a', 'b'}, 1, {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.start;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    GIFImage image;
    ASSERT_NO_THROW(LoadGif(image, bytes));
    EXPECT_EQ(image.Count(), c.frames);
    EXPECT_EQ(image.Comment(), c.comment);
  }
}

// ... and a failed load sends no change notification.
TEST(Reader, AbsurdFrameIsRefusedBeforeAllocating) {
  Bytes bytes = GifBuilder().Header().Screen(1, 1, kPalette4).SimpleImage(0, 0, 65535, 65535, {0}).Trailer().bytes();
  GIFImage image;
  int changes = 0;
  image.OnChange = [&](Object*) { ++changes; };
  EXPECT_THROW(LoadGif(image, bytes), EInvalidGraphicOperation);
  EXPECT_EQ(changes, 0);
}

TEST(Reader, ComponentStreamFormHasALengthPrefix) {
  Bytes gif = test::SingleFrameGif("89a");
  MemoryStream stream;
  int32_t size = static_cast<int32_t>(gif.size());
  stream.WriteBuffer(&size, 4);
  stream.WriteBuffer(gif.data(), gif.size());
  stream.WriteBuffer("junk", 4);
  stream.SetPosition(0);
  GIFImage image;
  image.ReadData(stream);
  EXPECT_EQ(image.Count(), 1);
  EXPECT_EQ(stream.Position(), int64_t(4 + gif.size()));

  // A length larger than what follows is a read error, without allocating it.
  MemoryStream lying;
  int32_t huge = 0x7FFFFFF0;
  lying.WriteBuffer(&huge, 4);
  lying.WriteBuffer(gif.data(), gif.size());
  lying.SetPosition(0);
  EXPECT_THROW(image.ReadData(lying), EReadError);
}

// Frames keep their rasters as parts of the bytes they were read from, not
// as copies; changing or dropping those bytes later leaves the document as
// it was.
TEST(Reader, FramesShareTheBytesTheyWereReadFrom) {
  const Bytes gif = GifBuilder()
                        .Header()
                        .Screen(4, 2, kPalette4)
                        .SimpleImage(0, 0, 4, 2, kPixels8)
                        .SimpleImage(0, 0, 4, 2, {3, 3, 3, 3, 0, 0, 0, 0})
                        .Trailer()
                        .bytes();
  GIFImage image;
  {
    MemoryStream stream;
    stream.WriteBuffer(gif.data(), gif.size());
    stream.SetPosition(0);
    image.LoadFromStream(stream);
    const uint8_t* file = std::as_const(stream).Memory();
    for (int i = 0; i < 2; ++i) {
      const MemoryStream& raster = *image.Frames(i)->Item()->ImageData;
      EXPECT_GE(raster.Memory(), file);
      EXPECT_LE(raster.Memory() + raster.Length(), file + gif.size());
    }
    // The caller's stream written over and then dropped.
    std::memset(stream.Memory(), 0, stream.Length());
  }
  image.DecodeAllFrames();
  MemoryStream saved;
  image.SaveToStream(saved);
  EXPECT_EQ(Bytes(saved.Memory(), saved.Memory() + saved.Length()), gif);
}

}  // namespace
}  // namespace lorvane
