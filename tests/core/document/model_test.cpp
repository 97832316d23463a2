// The document and frame model: defaults, setters, notification, version
// rules, frame list, comments, extensions and shared data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model/document_state.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::GifBuilder;

// Counts change notifications.
struct ChangeCounter {
  int count = 0;
  // Assigning replaces any handler the image already had. The lambda holds this, so the counter
  // must stay alive for as long as the image can still notify.
  explicit ChangeCounter(GIFImage& image) {
    image.OnChange = [this](Object*) { ++count; };
  }
};

TEST(Document, NewDocumentDefaults) {
  GIFImage image;
  EXPECT_EQ(image.Count(), 0);
  // -1 is the index of no frame; it is what an empty frame list always reports.
  EXPECT_EQ(image.FrameIndex(), -1);
  EXPECT_TRUE(image.GetEmpty());
  EXPECT_EQ(image.LogicalWidth(), 0);
  EXPECT_EQ(image.Background(), clNone);
  EXPECT_EQ(image.Repeats(), 1);
  EXPECT_FALSE(image.LoopEnabled());
  EXPECT_EQ(image.FormatVersion(), gvNone);
  EXPECT_FALSE(image.Damaged());
  // The flag is on, but no frame has a transparent colour yet.
  EXPECT_FALSE(image.GetTransparent());
}

TEST(Document, FrameIndexClampsAndNotifiesOnlyOnChange) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  ChangeCounter changes(image);
  // With three frames the highest index is 2, so 5 is clamped to 2. That is a change, so it
  // notifies once and marks the palette modified.
  image.SetFrameIndex(5);
  EXPECT_EQ(image.FrameIndex(), 2);
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(image.PaletteModified());
  // The index is already 2, so nothing changes and nothing is notified.
  image.SetFrameIndex(2);
  EXPECT_EQ(changes.count, 1);
  // Negative requests clamp to -1. That moves the index from 2, so this is the second
  // notification.
  image.SetFrameIndex(-7);
  EXPECT_EQ(image.FrameIndex(), -1);
  EXPECT_EQ(changes.count, 2);

  GIFImage empty;
  // With no frames the upper bound is also -1, so any request ends at -1.
  empty.SetFrameIndex(3);
  EXPECT_EQ(empty.FrameIndex(), -1);
}

TEST(Document, AppendFrameSetsVersionAndIndexWithoutNotifying) {
  GIFImage image;
  ChangeCounter changes(image);
  Bitmap picture;
  picture.NewDib(4, 3, 24);
  // AppendFrame returns the new frame's index and makes it current.
  EXPECT_EQ(image.AppendFrame(&picture), 0);
  EXPECT_EQ(image.FrameIndex(), 0);
  // One frame leaves the version at 87a; the second append raises it to 89a.
  EXPECT_EQ(image.FormatVersion(), gv87a);
  EXPECT_EQ(image.AppendFrame(&picture), 1);
  EXPECT_EQ(image.FrameIndex(), 1);
  EXPECT_EQ(image.FormatVersion(), gv89a);
  // Neither append notifies, unlike SetFrameIndex.
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(image.Frames(1)->Width(), 4);
  // The logical screen takes its 4 x 3 size from the appended bitmap.
  EXPECT_EQ(image.LogicalWidth(), 4);
  EXPECT_EQ(image.LogicalHeight(), 3);
}

TEST(Document, RemoveFrameKeepsIndexValid) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  image.SetFrameIndex(2);
  ChangeCounter changes(image);
  // The current index was 2. Removing frame 0 shifts it to 1, so it still names the same frame,
  // and this counts as one notification.
  image.RemoveFrame(0);
  EXPECT_EQ(image.Count(), 2);
  EXPECT_EQ(image.FrameIndex(), 1);
  EXPECT_EQ(changes.count, 1);
  image.RemoveFrame(1);
  image.RemoveFrame(0);
  EXPECT_EQ(image.FrameIndex(), -1);
  EXPECT_TRUE(image.GetEmpty());
}

TEST(Document, ListIndexErrorsChangeNothing) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  ChangeCounter changes(image);
  try {
    // Frames checks its index before touching the list, and the message carries the index that was
    // asked for.
    image.Frames(3);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(image.RemoveFrame(-1), EListError);
  EXPECT_THROW(image.MoveFrame(0, 3), EListError);
  // None of the failed calls changed the list or notified.
  EXPECT_EQ(image.Count(), 3);
  EXPECT_EQ(changes.count, 0);
}

TEST(Document, MoveFrameMovesAndSelects) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  GIFFrame* first = image.Frames(0);
  image.MoveFrame(0, 1);
  EXPECT_EQ(image.Frames(1), first);
  // MoveFrame also makes the destination index current.
  EXPECT_EQ(image.FrameIndex(), 1);
}

// Frames taken out live on and go back in where asked; the current frame
// stays valid and nothing is notified.
TEST(Document, TakeFrameAndInsertFrame) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  image.SetFrameIndex(2);
  ChangeCounter changes(image);
  GIFFrame* last = image.Frames(2);
  // TakeFrame hands ownership to the caller, and the frame object is the same one the list held.
  std::unique_ptr<GIFFrame> taken = image.TakeFrame(2);
  EXPECT_EQ(taken.get(), last);
  EXPECT_EQ(image.Count(), 2);
  // The taken frame was the last one and was current, so the index falls to 1, the new last.
  EXPECT_EQ(image.FrameIndex(), 1);
  image.InsertFrame(0, std::move(taken));
  EXPECT_EQ(image.Frames(0), last);
  EXPECT_EQ(image.Frames(0)->Delay(), 300u);
  // Insertion does not shift the index. It stays 1, which now names the frame that was at 0.
  EXPECT_EQ(image.FrameIndex(), 1);
  EXPECT_EQ(changes.count, 0);

  // With three frames, 3 is out of range for TakeFrame.
  EXPECT_THROW(image.TakeFrame(3), EListError);
  // InsertFrame accepts positions 0 to Count, so 4 is refused while 3 is accepted further down.
  EXPECT_THROW(image.InsertFrame(4, std::make_unique<GIFFrame>(&image)), EListError);
  GIFImage other;
  // A frame built for another document is refused, and the list keeps its three frames.
  EXPECT_THROW(image.InsertFrame(0, std::make_unique<GIFFrame>(&other)), EInvalidGraphicOperation);
  EXPECT_EQ(image.Count(), 3);
  image.InsertFrame(3, std::make_unique<GIFFrame>(&image));
  EXPECT_EQ(image.Count(), 4);
}

// A frame made from its record is the frame as it was: the same raster, its
// properties and blocks; a record describes the frame until any of them
// changes, and is then replaced, not changed.
TEST(State, AFrameRecordMakesTheFrameAgain) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  GIFFrame& frame = *image.Frames(2);
  frame.SetComment({"note"});
  frame.SetOrigin(Point{3, 1});
  // The record is a snapshot of the frame after the comment and origin edits above.
  const auto record = std::make_shared<const FrameState>(frame);
  EXPECT_TRUE(record->Describes(frame));
  // Of hands back the given record while it still describes the frame, and otherwise makes a new
  // one.
  EXPECT_EQ(FrameState::Of(frame, record), record);

  // MakeFrame builds a frame owned by the given document. It shares the record's raster data and
  // leaves the bitmap to be decoded on first use.
  const std::unique_ptr<GIFFrame> again = record->MakeFrame(image);
  EXPECT_EQ(again->Owner(), &image);
  EXPECT_EQ(again->Item(), frame.Item());
  EXPECT_EQ(again->Bitmap(), nullptr);  // decoded on first use
  EXPECT_EQ(again->Origin(), (Point{3, 1}));
  EXPECT_EQ(again->Delay(), 300u);
  EXPECT_EQ(again->TransparentColor(), frame.TransparentColor());
  EXPECT_EQ(again->HasLocalColorTable(), frame.HasLocalColorTable());
  EXPECT_EQ(*again->LocateComment(false), StringList{"note"});
  EXPECT_TRUE(record->Describes(*again));
  EXPECT_EQ(again->DecodedBitmap()->Pixel(0, 0), frame.DecodedBitmap()->Pixel(0, 0));

  // Any changed property makes the record stale.
  frame.SetDelay(50);
  EXPECT_FALSE(record->Describes(frame));
  EXPECT_NE(FrameState::Of(frame, record), record);
  frame.SetDelay(300);
  // Editing the comment list in place also stales the record. The rebuilt frame keeps "note"
  // alone, so it does not share that list with the original.
  frame.Comment().push_back("more");
  EXPECT_FALSE(record->Describes(frame));
  EXPECT_EQ(*again->LocateComment(false), StringList{"note"});
}

// The animation-wide values go back as they were, sharing the data they
// recorded; the current frame stays within the frames there are.
TEST(State, DocumentValuesGoBack) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  image.SetFrameIndex(2);
  // The record holds the document's data: 2 references, the image's and the record's.
  const DocumentValues before(image);
  GIFData* data = image.Data();
  EXPECT_EQ(data->RefCount(), 2);
  image.SetComment({"changed"});
  image.SetBackground(RGB(1, 2, 3));
  image.SetLoopEnabled(false);
  image.SetRepeats(7);
  // The first setter gives the image data of its own, so the record's copy stays untouched.
  EXPECT_NE(image.Data(), data);  // made its own: the record keeps the old
  EXPECT_FALSE(DocumentValues(image).SameAs(before));
  // Two frames remain, so the recorded index of 2 can no longer stand.
  image.RemoveFrame(2);
  ChangeCounter changes(image);
  // ApplyTo puts the recorded data back without notifying and clamps the index to 1, the last
  // frame there is.
  before.ApplyTo(image);
  EXPECT_EQ(image.Data(), data);
  EXPECT_TRUE(image.Comment().empty());
  EXPECT_EQ(image.Background(), RGB(0, 0, 0));
  EXPECT_TRUE(image.LoopEnabled());
  EXPECT_EQ(image.Repeats(), 0);
  EXPECT_EQ(image.FrameIndex(), 1);
  EXPECT_EQ(changes.count, 0);
  EXPECT_TRUE(DocumentValues(image).SameAs(before));
}

// Data and rasters another holder shares are never written in place: a
// record taken before grayscale, or before the first frame of a new
// document gives it its global table, keeps its colours exactly.
TEST(State, SharedDataIsNotWrittenInPlace) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  const DocumentValues values(image);
  std::vector<std::shared_ptr<const FrameState>> records;
  std::vector<GIFColors> tables;
  for (int i = 0; i < image.Count(); ++i) {
    // Each record is taken, and its table copied, before anything changes colours.
    records.push_back(std::make_shared<const FrameState>(*image.Frames(i)));
    tables.push_back(image.Frames(i)->Item()->ColorTable);
  }
  const GIFColors global = image.Data()->ColorTable;
  // Grayscale changes the document's colours, but every table still shared with a record must come
  // out unchanged.
  image.ConvertToGrayscale(true);
  EXPECT_EQ(image.Data()->ColorTable.Entries[1], (GIFColorEntry{76, 76, 76}));
  EXPECT_EQ(values.Data()->ColorTable, global);
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]->Item()->ColorTable, tables[i]) << i;

  GIFImage fresh;
  const DocumentValues empty(fresh);
  Bitmap picture;
  // This 8-bit bitmap has a 256-entry palette, all of the same colour.
  picture.NewDib(2, 2, 8, std::vector<RGBQuad>(256, RGBQuad{9, 8, 7, 0}));
  fresh.AppendFrame(&picture);
  // Encoding the first frame gives the new document its 256-entry global table, while the record
  // taken before encoding still sees 0 entries.
  fresh.EncodeAllFrames(true);
  EXPECT_EQ(fresh.Data()->ColorTable.Count, 256);
  EXPECT_EQ(empty.Data()->ColorTable.Count, 0);
}

TEST(Document, RepeatsClampAt30000) {
  GIFImage image;
  ChangeCounter changes(image);
  // 40000 is clamped to 30000 and notifies once. Setting 30000 again changes nothing, so there is
  // no notification.
  image.SetRepeats(40000);
  EXPECT_EQ(image.Repeats(), 30000);
  image.SetRepeats(30000);
  EXPECT_EQ(changes.count, 1);
  // static_cast<uint16_t>(-1) is 65535, which also clamps to 30000. That equals the current value,
  // so the count stays at 1.
  image.SetRepeats(static_cast<uint16_t>(-1));
  EXPECT_EQ(image.Repeats(), 30000);
  EXPECT_EQ(changes.count, 1);
}

TEST(Document, SizeCannotBeSet) {
  GIFImage image;
  try {
    image.SetWidth(10);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot change the Size of a GIF image");
  }
  EXPECT_THROW(image.SetHeight(10), EInvalidGraphicOperation);
}

TEST(Frame, DelaySetterRulesAndSync) {
  GIFImage image;
  test::LoadGif(image, test::SingleFrameGif("87a"));
  ASSERT_EQ(image.FormatVersion(), gv87a);
  GIFFrame* frame = image.Frames(0);
  ChangeCounter changes(image);
  // This fixture's delay is already 0, so there is no change, no notification, and the version
  // stays 87a.
  frame->SetDelay(0);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(image.FormatVersion(), gv87a);

  // A nonzero delay needs a graphic control block, which makes the document 89a.
  frame->SetDelay(105);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(image.FormatVersion(), gv89a);
  frame->SyncExtensions();
  Extension* control = LastExtensionOfKind(frame->Extensions(), ekGraphicControl);
  ASSERT_NE(control, nullptr);
  // Byte 0 is the block size 4, and the delay is stored low byte then high byte. 105 becomes 105 /
  // 10 = 10 hundredths.
  EXPECT_EQ(control->FixedBlock[0], 4);
  EXPECT_EQ(control->FixedBlock[2], 10);  // hundredths, truncated
  EXPECT_EQ(control->FixedBlock[3], 0);

  // Back to 0 keeps the version and the extension.
  frame->SetDelay(0);
  frame->SyncExtensions();
  EXPECT_EQ(image.FormatVersion(), gv89a);
  EXPECT_NE(LastExtensionOfKind(frame->Extensions(), ekGraphicControl), nullptr);
}

TEST(Frame, SyncWritesDisposalAndTransparency) {
  GIFImage image;
  test::LoadGif(image, test::SingleFrameGif("89a"));
  GIFFrame* frame = image.Frames(0);
  frame->SetTransparentColor(RGB(255, 0, 0));  // entry 1 of the fixture's table
  frame->SetDisposal(gdRestoreBackground);
  frame->SyncExtensions();
  Extension* control = LastExtensionOfKind(frame->Extensions(), ekGraphicControl);
  ASSERT_NE(control, nullptr);
  // The packed byte is disposal 2 shifted left by 2, which gives 0x08, plus the transparent flag
  // 0x01, giving 0x09. Byte 4 holds the index.
  EXPECT_EQ(control->FixedBlock[1], 0x09);  // disposal 2 << 2, transparent bit
  EXPECT_EQ(control->FixedBlock[4], 1);

  // A colour that is not in the table clears the flag but keeps the index
  // byte and the extension.
  frame->SetTransparentColor(RGB(1, 2, 3));
  frame->SyncExtensions();
  EXPECT_EQ(control->FixedBlock[1], 0x08);
  EXPECT_EQ(control->FixedBlock[4], 1);
}

TEST(Frame, ReadingCommentCreatesAnExtensionThatSyncRemoves) {
  GIFImage image;
  test::LoadGif(image, test::SingleFrameGif("87a"));
  GIFFrame* frame = image.Frames(0);
  EXPECT_EQ(frame->LocateComment(false), nullptr);
  // Reading the comment through Comment creates an empty comment extension, which is the one entry
  // counted below.
  EXPECT_TRUE(frame->Comment().empty());
  ASSERT_NE(frame->Extensions(), nullptr);
  EXPECT_EQ(frame->Extensions()->size(), 1u);
  // Sync drops the empty comment, and the version stays 87a.
  frame->SyncExtensions();
  EXPECT_TRUE(frame->Extensions()->empty());
  EXPECT_EQ(image.FormatVersion(), gv87a);

  // A non-empty comment needs 89a.
  frame->SetComment({"hello"});
  frame->SyncExtensions();
  EXPECT_EQ(image.FormatVersion(), gv89a);
  EXPECT_EQ(*frame->LocateComment(false), StringList{"hello"});
}

TEST(Frame, OriginGrowsLogicalScreenFromEncodedSize) {
  GIFImage image;
  test::LoadGif(image, test::SingleFrameGif("89a"));  // 4 x 2 on a 4 x 2 screen
  ChangeCounter changes(image);
  // The 4 x 2 frame at (10, 1) reaches 10 + 4 = 14 across and 1 + 2 = 3 down.
  image.Frames(0)->SetOrigin(Point{10, 1});
  EXPECT_EQ(image.LogicalWidth(), 14);
  EXPECT_EQ(image.LogicalHeight(), 3);
  EXPECT_EQ(changes.count, 1);
  // Moving the frame back does not shrink the screen; only RecomputeLogicalSize recomputes it from
  // the frames.
  image.Frames(0)->SetOrigin(Point{0, 0});  // never shrinks here
  EXPECT_EQ(image.LogicalWidth(), 14);
  image.RecomputeLogicalSize();
  EXPECT_EQ(image.LogicalWidth(), 4);
  EXPECT_EQ(image.LogicalHeight(), 2);
}

// A file holds positions and the screen in 16 bits: a frame is kept where
// all of it fits.
TEST(Frame, OriginKeepsTheFrameWithin65535) {
  const struct {
    Point asked, held;
  } rows[] = {{{65535, 65535}, {65531, 65533}}, {{-5, 70000}, {0, 65533}}, {{100, 7}, {100, 7}}};
  for (const auto& row : rows) {
    GIFImage image;
    test::LoadGif(image, test::SingleFrameGif("89a"));  // 4 x 2
    image.Frames(0)->SetOrigin(row.asked);
    EXPECT_EQ(image.Frames(0)->Origin(), row.held) << row.asked.x << ", " << row.asked.y;
    EXPECT_EQ(image.LogicalWidth(), std::max(4, row.held.x + 4));
    EXPECT_EQ(image.LogicalHeight(), std::max(2, row.held.y + 2));
  }
}

// The transparent colour names one entry of the frame's table: a colour
// other entries share goes to the first alone, the entry given to that one,
// in a raster of the frame's own when another document shares it.
TEST(Frame, TheTransparentColourNamesOneEntry) {
  GIFImage image;
  // Entries 0 and 1 are both red, and entry 3 differs from red only by blue 1.
  test::LoadGif(image, GifBuilder()
                           .Header()
                           .Screen(4, 1, {{255, 0, 0}, {255, 0, 0}, {0, 0, 0}, {255, 0, 1}})
                           .SimpleImage(0, 0, 4, 1, {0, 1, 2, 3})
                           .Trailer()
                           .bytes());
  // The copy shares the original frame's raster, so the edits below must give the image's frame a
  // raster of its own.
  GIFImage copy;
  copy.Assign(&image);
  GIFFrame* frame = image.Frames(0);
  auto transparent = [&] {
    std::string mask;
    for (int x = 0; x < 4; ++x) mask += frame->DecodedBitmap()->Pixel(x, 0) == frame->TransparentColor() ? 'T' : '.';
    // Sync is needed before reading byte 4, the transparent index, from the control block.
    frame->SyncExtensions();
    const Extension* control = LastExtensionOfKind(frame->Extensions(), ekGraphicControl);
    return mask + " " + std::to_string(control->FixedBlock[4]);
  };
  // Red is first found at entry 0, which red is shared with entry 1. Entry 0 therefore gets the
  // first free blue: blue 1 is used by entry 3, so it becomes 255, 0, 2.
  frame->SetTransparentColor(RGB(255, 0, 0));
  EXPECT_EQ(frame->TransparentColor(), RGB(255, 0, 2));  // blue 1 belongs to entry 3
  EXPECT_EQ(transparent(), "T... 0");
  // Entry 1 is now the only red, so naming it makes pure red the transparent colour, and only
  // pixel 1 matches.
  frame->SetTransparentEntry(1);
  EXPECT_EQ(frame->TransparentColor(), RGB(255, 0, 0));
  EXPECT_EQ(transparent(), ".T.. 1");
  EXPECT_NE(frame->Item(), copy.Frames(0)->Item());
  // The copy's shared raster keeps its original red entry 0.
  EXPECT_EQ(copy.Frames(0)->Item()->ColorTable.Entries[0], (GIFColorEntry{255, 0, 0}));
}

TEST(Document, AssignSharesDataUntilCommentChanges) {
  GIFImage a;
  test::LoadGif(a, test::ThreeFrameGif());
  a.SetComment({"original"});
  GIFImage b;
  ChangeCounter changes(b);
  b.Assign(&a);
  // Assign notifies once.
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(b.Equals(&a));
  EXPECT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Frames(1)->Item(), a.Frames(1)->Item());  // rasters shared
  // After Assign both documents hold the same data and the same frame rasters.
  EXPECT_EQ(b.Data()->RefCount(), 2);
  // Changing the comment gives b data of its own, so a's data drops back to a single holder.
  b.SetComment({"changed"});
  EXPECT_FALSE(b.Equals(&a));
  EXPECT_EQ(a.Comment(), StringList{"original"});
  EXPECT_EQ(b.Comment(), StringList{"changed"});
  EXPECT_EQ(a.Data()->RefCount(), 1);
}

TEST(Document, AssignFromFrameOfAnotherDocument) {
  GIFImage source;
  test::LoadGif(source, test::ThreeFrameGif());
  GIFImage copy;
  copy.Assign(source.Frames(1));
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.FrameIndex(), 0);
  // The one-frame copy shares the source frame's raster. The copy's global table equals the
  // source's, and the frame reports a local table.
  EXPECT_TRUE(copy.Frames(0)->HasLocalColorTable());
  EXPECT_EQ(copy.Frames(0)->Item(), source.Frames(1)->Item());
  EXPECT_EQ(copy.Data()->ColorTable, source.Data()->ColorTable);
  EXPECT_EQ(copy.Frames(0)->Delay(), source.Frames(1)->Delay());
  EXPECT_EQ(copy.FormatVersion(), gv87a);
}

TEST(Document, UnsupportedSourceLeavesDocumentUnchanged) {
  GIFImage image;
  test::LoadGif(image, test::ThreeFrameGif());
  Extension extension;
  try {
    // An unsupported source throws before anything is replaced, so the three frames stay.
    image.Assign(&extension);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TExtension to a TGIFImage");
  }
  EXPECT_EQ(image.Count(), 3);
}

TEST(Document, EmptinessLooksAtTheCurrentFrame) {
  GIFImage image;
  // The first frame is left undecoded, so emptiness must come from the frame's encoded data.
  test::LoadGif(image, test::SingleFrameGif("89a"), /*decodeFirstFrame=*/false);
  EXPECT_FALSE(image.GetEmpty());
  // With that data cleared and no bitmap object, the current frame counts as empty.
  image.Frames(0)->Item()->ImageData->Clear();
  EXPECT_TRUE(image.GetEmpty());
  image.Frames(0)->MakeEmptyBitmap();  // an empty bitmap object counts
  EXPECT_FALSE(image.GetEmpty());
}

TEST(Routines, ColourHelpers) {
  GIFColors table;
  table.Count = 3;
  table.Entries.Set(0, {0, 0, 0});
  table.Entries.Set(1, {255, 0, 0});
  table.Entries.Set(2, {255, 0, 0});
  // Entries 1 and 2 are both red, and the first match wins. clNone and absent colours give -1.
  EXPECT_EQ(IndexOfColor(table, RGB(255, 0, 0)), 1);
  EXPECT_EQ(IndexOfColor(table, clNone), -1);
  EXPECT_EQ(IndexOfColor(table, RGB(1, 1, 1)), -1);
  EXPECT_EQ(GrayColor(RGB(255, 255, 255)), RGB(255, 255, 255));
  // Red 100 weighted by 77 gives 77 * 100 >> 8 = 30, while white stays white.
  EXPECT_EQ(GrayColor(RGB(100, 0, 0)), RGB(30, 30, 30));  // 77*100 >> 8
  GrayColorTable(table);
  EXPECT_EQ(table.Entries[1], (GIFColorEntry{76, 76, 76}));

  // Only counts from 2 to 256 that are powers of 2 are accepted, and each returns its exponent.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(BitsForColorCount(1 << n), n);
  // 1 is refused as well, even though it is 2 to the power 0.
  for (int bad : {0, 1, 3, 255, 512}) {
    try {
      BitsForColorCount(bad);
      FAIL() << bad;
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_STREQ(e.what(), "Wrong number of colors; must be a power of 2");
    }
  }
}

TEST(Routines, LoopingBlockRecognition) {
  struct Case {
    const char* id;
    std::string block;
    bool looping;
  };
  const Case cases[] = {
      {"NETSCAPE2.0", std::string("\x01\x05\x00", 3), true},
      {"ANIMEXTS1.0", std::string("\x01\x00\x00", 3), true},
      {"NETSCAPE2.0", std::string("\x01\x05", 2), false},  // sub-block too short
      {"NETSCAPE2.0", std::string("\x02\x05\x00", 3), false},
      {"XMP DataXMP", std::string("\x01\x05\x00", 3), false},
  };
  for (const Case& c : cases) {
    Extension e;
    e.Kind = ekApplication;
    // Byte 0 is the identifier length of 11, and memcpy copies the 11 characters without the
    // terminating NUL.
    e.FixedBlock[0] = 11;
    std::memcpy(&e.FixedBlock[1], c.id, 11);
    e.SubBlocks = std::make_unique<StringList>(StringList{c.block});
    // The identifier must be NETSCAPE2.0 or ANIMEXTS1.0, and the sub-block must hold at least 3
    // bytes beginning with 1.
    EXPECT_EQ(IsLoopingBlock(e), c.looping) << c.id;
  }
}

}  // namespace
}  // namespace lorvane
