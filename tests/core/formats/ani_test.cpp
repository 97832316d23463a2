// Animated cursors: parsing the RIFF "ACON" form, steps and icons, the strip
// a GIF frame gets, and damaged files.
#include <gtest/gtest.h>

#include "ani/ani_image.h"
#include "codec/core_formats.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

using test::AniHeaderChunk;
using test::ByteVector;
using test::IconChunk;
using test::ListChunk;
using test::Riff;
using test::SeqChunk;

// Each icon is a square of this side, and the strip puts the steps side by side, so step i starts
// at x = i * kSide; step 2 starts at x = 8.
constexpr int kSide = 4;
// Frames cycles through these by icon index modulo 3, so five icons come out red, blue, green,
// red, blue.
const uint32_t kColours[3] = {0xFF0000, 0x0000FF, 0x00FF00};

// A cursor image of one colour with its left column masked out.
ByteVector CursorFile(uint32_t rgb, int bits = 8) {
  return test::BuildIconFile(2, {test::SolidIcon(kSide, kSide, rgb, bits)});
}

// Wraps count icon sub-chunks in a "fram" LIST; bits sets the depth of every icon in it.
ByteVector Frames(int count, int bits = 8) {
  std::vector<ByteVector> icons;
  for (int i = 0; i < count; ++i) icons.push_back(IconChunk(CursorFile(kColours[i % 3], bits)));
  return ListChunk("fram", icons);
}

// An empty vector loads from an empty stream, which the empty-file test relies on.
void Load(AniImage& cursor, const ByteVector& bytes) {
  MemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so the stream is rewound before the cursor reads it.
  stream.SetPosition(0);
  cursor.LoadFromStream(stream);
}

// The colour of the strip's pixel in the middle of step i, and in its
// masked left column.
Color StepColour(Bitmap& strip, int step) { return strip.Pixel(step * kSide + 2, 1); }
// Samples x = step * kSide, the masked left column; for step 1 that is x = 4, where the background
// shows instead of the icon colour.
Color StepBackground(Bitmap& strip, int step) { return strip.Pixel(step * kSide, 1); }

// With no "seq " chunk, step i is icon i. Indices past the last icon or below zero give nullptr
// rather than an error.
TEST(AniImage, WithoutSequenceEveryIconIsAStep) {
  AniImage cursor;
  Load(cursor, Riff("ACON", {AniHeaderChunk(3, 3), Frames(3)}));
  EXPECT_EQ(cursor.IconCount(), 3);
  EXPECT_EQ(cursor.StepCount(), 3);
  EXPECT_TRUE(cursor.StepSequence().empty());
  EXPECT_EQ(cursor.StepIndex(), 0);
  EXPECT_EQ(cursor.Width(), kSide);
  EXPECT_EQ(cursor.StepIcon(2), cursor.IconAt(2));
  EXPECT_EQ(cursor.StepIcon(3), nullptr);
  EXPECT_EQ(cursor.IconAt(-1), nullptr);

  // Three steps of 4 pixels make a 12 by 4 strip.
  Bitmap strip;
  strip.Assign(&cursor);
  ASSERT_EQ(strip.Width(), 3 * kSide);
  ASSERT_EQ(strip.Height(), kSide);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Turns each 0xRRGGBB constant into the Color the strip should hold.
    EXPECT_EQ(StepColour(strip, i), kColours[i] == 0xFF0000 ? RGB(0xFF, 0, 0) : kColours[i] == 0x0000FF ? RGB(0, 0, 0xFF) : RGB(0, 0xFF, 0));
    EXPECT_EQ(StepBackground(strip, i), clWhite);
  }
  // Drawing the strip walks every step, yet StepIndex must read 0 afterwards.
  EXPECT_EQ(cursor.StepIndex(), 0) << "the current step is put back";
}

TEST(AniImage, SequenceChoosesTheIconOfEachStep) {
  AniImage cursor;
  // The third header argument is the flags field, as the flag checks further down show; the
  // sequence picks icons 0, 1, 1, 0, 1 for the five steps.
  Load(cursor, Riff("ACON", {AniHeaderChunk(2, 5, 3), SeqChunk({0, 1, 1, 0, 1}), Frames(2)}));
  EXPECT_EQ(cursor.IconCount(), 2);
  EXPECT_EQ(cursor.StepCount(), 5);
  EXPECT_EQ(cursor.StepSequence(), (std::vector<int32_t>{0, 1, 1, 0, 1}));
  EXPECT_EQ(cursor.StepIcon(3), cursor.IconAt(0));

  Bitmap strip;
  // The masked column takes the destination canvas's brush colour, so fuchsia appears there
  // instead of white.
  strip.GetCanvas().SetBrushColor(clFuchsia);  // the destination's brush is the background
  strip.Assign(&cursor);
  ASSERT_EQ(strip.Width(), 5 * kSide);
  const Color red = RGB(0xFF, 0, 0);
  const Color blue = RGB(0, 0, 0xFF);
  const Color expected[5] = {red, blue, blue, red, blue};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(StepColour(strip, i), expected[i]) << i;
    EXPECT_EQ(StepBackground(strip, i), clFuchsia) << i;
  }
}

TEST(AniImage, ChunkSizesAndPadsAreHonoured) {
  // "seq " of 10 bytes: two steps, the other two bytes and the pad skipped.
  test::ByteWriter seq;
  // 4 + 4 + 2 = 10 bytes: only the two whole 32-bit entries become steps, and the trailing 0xBEEF
  // is skipped.
  seq.u32(1).u32(0).u16(0xBEEF);
  // "anih" of 40 bytes: 36 make the header, 4 are skipped.
  // An odd-sized icon sub-chunk (a stray byte after the icon) is padded.
  ByteVector oddIcon = CursorFile(kColours[0]);
  // The stray byte gives the icon sub-chunk an odd size, so a pad byte follows it and the second
  // icon must still be found.
  oddIcon.push_back(0x77);
  const ByteVector bytes =
      Riff("ACON", {AniHeaderChunk(2, 2, 1, 40), test::Chunk("rate", {10, 0, 0, 0, 10, 0, 0, 0}),
                    test::Chunk("seq ", seq.data), ListChunk("INFO", {test::Chunk("INAM", {'x', 0, 'y'})}),
                    ListChunk("fram", {IconChunk(oddIcon), IconChunk(CursorFile(kColours[1]))})});
  AniImage cursor;
  Load(cursor, bytes);
  // The header chunk is declared 40 bytes long, but HeaderSize still reads 36, so the extra 4 are
  // skipped rather than taken into the header.
  EXPECT_EQ(cursor.Header().HeaderSize, 36u);
  EXPECT_EQ(cursor.Header().Frames, 2u);
  EXPECT_EQ(cursor.Header().DisplayRate, 6u);
  EXPECT_EQ(cursor.Header().Flags, 1u);
  EXPECT_EQ(cursor.IconCount(), 2);
  EXPECT_EQ(cursor.StepCount(), 2);
  EXPECT_EQ(cursor.StepSequence(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(cursor.MaxImageColors(), 256);
}

// Each row gives the icon depth, the expected MaxImageColors and the strip depth. In these rows
// the strip is 8 bits for 8-bit icons and 4 bits for every other depth, and 24- and 32-bit icons
// report 0 colours.
TEST(AniImage, StripColoursFollowTheIconDepth) {
  struct Row {
    int bits;
    uint16_t maxColors;
    int stripBits;
  };
  for (const Row& row : {Row{8, 256, 8}, Row{4, 16, 4}, Row{1, 2, 4}, Row{24, 0, 4}, Row{32, 0, 4}}) {
    SCOPED_TRACE(row.bits);
    AniImage cursor;
    Load(cursor, Riff("ACON", {AniHeaderChunk(2, 2), Frames(2, row.bits)}));
    EXPECT_EQ(cursor.MaxImageColors(), row.maxColors);
    Bitmap strip;
    strip.Assign(&cursor);
    EXPECT_EQ(strip.BitCount(), row.stripBits);
  }
}

// Every case must raise EReadError with the same message. The cases are a wrong form type, a RIFX
// header, two truncated files, a clear icon flag, zero frames, a missing icon list, and an icon
// only six bytes long.
TEST(AniImage, NotACursorIsAReadError) {
  const ByteVector icons = Frames(1);
  const ByteVector cases[] = {
      Riff("WAVE", {AniHeaderChunk(1, 1), icons}),
      test::Chunk("RIFX", {'A', 'C', 'O', 'N'}),
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C'},
      {'R', 'I', 'F'},
      Riff("ACON", {AniHeaderChunk(1, 1, 0), icons}),  // icon flag clear
      Riff("ACON", {AniHeaderChunk(0, 1), icons}),     // no frames
      Riff("ACON", {AniHeaderChunk(1, 1)}),            // no icons
      Riff("ACON", {AniHeaderChunk(1, 1), ListChunk("fram", {IconChunk({0, 0, 1, 0, 1, 0})})}),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    AniImage cursor;
    try {
      Load(cursor, cases[i]);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
    }
  }
}

// An empty file neither adds a frame nor throws. An empty cursor assigned onto a 2 by 2 bitmap
// leaves that bitmap empty.
TEST(AniImage, EmptyFileIsAnEmptyPictureThatIsNotInserted) {
  RegisterCoreFormats();
  test::TempFile file("empty.ani", {});
  GIFImage document;
  EXPECT_FALSE(test::InsertPicture(document, file.path()));
  EXPECT_EQ(document.Count(), 0);
  AniImage cursor;
  Load(cursor, {});
  EXPECT_TRUE(cursor.Empty());
  EXPECT_EQ(cursor.Width(), 0);
  Bitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.Assign(&cursor);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(AniImage, DamagedPartsEndTheParseButKeepWhatWasRead) {
  ByteVector badIcon = CursorFile(kColours[2]);
  // Byte 2 of the icon file is set to a type that is neither icon nor cursor.
  badIcon[2] = 7;  // neither icon nor cursor
  struct Row {
    const char* what;
    ByteVector bytes;
    int icons;
  };
  // Column icons is both the icon count and the step count expected after the damage.
  const Row rows[] = {
      // The unreadable icon abandons the list; the icon after it is skipped
      // at top level.
      {"unreadable icon", Riff("ACON", {ListChunk("fram", {IconChunk(CursorFile(kColours[0])), IconChunk(badIcon),
                                                           IconChunk(CursorFile(kColours[1]))})}),
       1},
      // A sub-chunk claiming more than the file has is not followed.
      {"oversized icon", [] {
         // The third argument of Chunk overrides the declared size with far more than the file
         // holds.
         ByteVector b = Riff("ACON", {ListChunk("fram", {IconChunk(CursorFile(kColours[0])),
                                                         test::Chunk("icon", CursorFile(kColours[1]), 0x7FFFFFF0)})});
         return b;
       }(),
       1},
      {"negative chunk size", Riff("ACON", {Frames(1), test::Chunk("junk", {1, 2, 3, 4}, 0xFFFFFFF0)}), 1},
      {"oversized top chunk", Riff("ACON", {Frames(2), test::Chunk("seq ", {1, 0, 0, 0}, 4000)}), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AniImage cursor;
    Load(cursor, row.bytes);
    EXPECT_EQ(cursor.IconCount(), row.icons);
    EXPECT_EQ(cursor.StepCount(), row.icons);
  }
}

// Each prefix length from 0 to the whole file is loaded. A prefix either raises EReadError, or
// loads into something that draws or raises only EListError.
TEST(AniImage, EveryTruncationEitherLoadsOrFailsCleanly) {
  const ByteVector file = Riff("ACON", {AniHeaderChunk(2, 3, 3), SeqChunk({1, 0, 1}), Frames(2)});
  for (size_t length = 0; length <= file.size(); ++length) {
    AniImage cursor;
    try {
      Load(cursor, ByteVector(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    } catch (const EReadError&) {
      continue;
    }
    if (length == 0) continue;
    // Whatever loaded can be drawn, or names a missing icon.
    Bitmap strip;
    try {
      strip.Assign(&cursor);
    } catch (const EListError&) {
    }
  }
}

// Step 2 names icon 5 of 2. Loading still succeeds and counts three steps; only resolving that
// step raises, and the message carries the bad index.
TEST(AniImage, SequenceNamingNoIconFailsTheAppend) {
  AniImage cursor;
  Load(cursor, Riff("ACON", {AniHeaderChunk(2, 3, 3), SeqChunk({0, 1, 5}), Frames(2)}));
  EXPECT_EQ(cursor.StepCount(), 3);
  try {
    cursor.StepIcon(2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  // The frame that could not take the picture is not left behind.
  GIFImage document;
  // FrameIndex stays -1 on the empty document, and stays 0 once one good frame is in: a failed
  // append leaves neither a frame nor a new current index.
  EXPECT_THROW(document.AppendFrame(&cursor), EListError);
  EXPECT_EQ(document.Count(), 0);
  EXPECT_EQ(document.FrameIndex(), -1);
  AniImage sound;
  Load(sound, Riff("ACON", {AniHeaderChunk(1, 1), Frames(1)}));
  document.AppendFrame(&sound);
  EXPECT_THROW(document.AppendFrame(&cursor), EListError);
  EXPECT_EQ(document.Count(), 1);
  EXPECT_EQ(document.FrameIndex(), 0);
}

// Of the four calls only the first changes the index. Repeating 2 is no change, and 3 and -1 lie
// outside the three steps and are ignored, so changes ends at 1.
TEST(AniImage, StepIndexNotifiesOnlyRealChanges) {
  AniImage cursor;
  Load(cursor, Riff("ACON", {AniHeaderChunk(3, 3), Frames(3)}));
  int changes = 0;
  cursor.OnChange = [&](Object*) { ++changes; };
  cursor.SetStepIndex(2);
  cursor.SetStepIndex(2);
  cursor.SetStepIndex(3);
  cursor.SetStepIndex(-1);
  EXPECT_EQ(cursor.StepIndex(), 2);
  EXPECT_EQ(changes, 1);
}

// A cursor reports itself transparent, refuses a new height, and cannot go to the clipboard; each
// refusal has its own message.
TEST(AniImage, KeepsItsSizeAndStaysOffTheClipboard) {
  AniImage cursor;
  Load(cursor, Riff("ACON", {AniHeaderChunk(1, 1), Frames(1)}));
  EXPECT_TRUE(cursor.Transparent());
  try {
    cursor.SetHeight(3);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot change the size of an icon");
  }
  MemoryClipboard clipboard;
  try {
    CopyToClipboard(clipboard, cursor);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Clipboard does not support Icons");
  }
}

TEST(AniImage, BecomesOneFrameShowingTheStripOnWhite) {
  RegisterCoreFormats();
  // The upper-case extension must still be recognised by the registered formats.
  test::TempFile file("busy.ANI", Riff("ACON", {AniHeaderChunk(2, 3, 3), SeqChunk({0, 1, 0}), Frames(2)}));
  GIFImage document;
  ASSERT_TRUE(test::InsertPicture(document, file.path()));
  ASSERT_EQ(document.Count(), 1);
  GIFFrame* frame = document.Frames(0);
  ASSERT_NE(frame->Bitmap(), nullptr);
  EXPECT_EQ(frame->Bitmap()->Width(), 3 * kSide);
  EXPECT_EQ(frame->Bitmap()->Height(), kSide);
  // The sequence 0, 1, 0 puts icon 1, the blue one, at step 1; the white background of its masked
  // column becomes the frame's transparent colour.
  EXPECT_EQ(StepColour(*frame->Bitmap(), 1), RGB(0, 0, 0xFF));
  EXPECT_EQ(StepBackground(*frame->Bitmap(), 1), clWhite);
  EXPECT_EQ(frame->TransparentColor(), clWhite);
}

}  // namespace
}  // namespace lorvane
