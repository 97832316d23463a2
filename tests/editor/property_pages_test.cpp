// The Animation and Image pages' values and edits, without widgets.
#include "editor/property_pages.h"

#include <gtest/gtest.h>

#include "codec/core_formats.h"
#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "model/gif_frame.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;

const std::vector<test::Rgb> kGlobal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::vector<test::Rgb> kLocal = {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}};

class FakePicker : public ColorPicker {
 public:
  Palette shown;
  Color answer = clNone;  // clNone: the window was closed without OK
  int entry = -1;         // the entry picked, when one was
  int picks = 0;
  int beeps = 0;
  PaletteChoice Pick(const Palette& palette, Color current) override {
    shown = palette;
    ++picks;
    return answer == clNone ? PaletteChoice{current, -1} : PaletteChoice{answer, entry};
  }
  void Beep() override { ++beeps; }
};

class PropertyPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreFormats();
    commands_ = std::make_unique<DocumentCommands>(view_, dialogs_, clipboard_);
    view_.commands = commands_.get();
    pages_ = std::make_unique<PropertyPages>(*commands_, picker_);
  }
  void TearDown() override { view_.commands = nullptr; }

  void Load(const Bytes& gif) {
    test::LoadGif(commands_->Document(), gif);
    commands_->SetDocumentModified(false);
  }
  GIFImage& Doc() { return commands_->Document(); }
  GIFFrame& Frame() { return *Doc().Frames(Doc().FrameIndex()); }

  test::FakeView view_;
  test::FakeDialogs dialogs_;
  MemoryClipboard clipboard_;
  FakePicker picker_;
  std::unique_ptr<DocumentCommands> commands_;
  std::unique_ptr<PropertyPages> pages_;
};

TEST_F(PropertyPagesTest, ALoopingAnimationThatLoopsForever) {
  Load(test::ThreeFrameGif());
  const AnimationPageValues v = pages_->Animation();
  EXPECT_TRUE(v.loop);
  EXPECT_TRUE(v.repeatForever);
  EXPECT_EQ(v.repeats, 0);
  EXPECT_EQ(v.imageCount, 3);
  EXPECT_EQ(v.version, "89a");
  EXPECT_EQ(v.screenWidth, 4);
  const RepeatControls states = RepeatControlStates(v.loop, v.repeatForever);
  EXPECT_TRUE(states.foreverEnabled);
  EXPECT_FALSE(states.countEnabled);

  // Unchecking the loop: "forever" stays checked but disabled, so the count
  // written is 0, and the document no longer loops.
  pages_->SetRepeats(false, true, 0);
  EXPECT_FALSE(Doc().LoopEnabled());
  EXPECT_EQ(Doc().Repeats(), 0);
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_FALSE(RepeatControlStates(false, true).foreverEnabled);
  EXPECT_FALSE(RepeatControlStates(false, false).countEnabled);
}

// Typed keystroke by keystroke; an empty or broken text keeps the count,
// and a count beyond what the file holds is cut to it, never wrapped.
TEST_F(PropertyPagesTest, RepeatCountsAsTheyAreTyped) {
  Load(test::ThreeFrameGif());
  struct Step {
    std::optional<long long> typed;
    int repeats;
  } steps[] = {{std::nullopt, 0}, {1, 1}, {12, 12}, {std::nullopt, 12}, {40000, 30000}, {65536, 30000},
               {1000, 1000},      {-5, 0}};
  for (const Step& s : steps) {
    pages_->SetRepeats(true, false, s.typed);
    EXPECT_EQ(Doc().Repeats(), s.repeats) << (s.typed ? *s.typed : -1);
    EXPECT_TRUE(Doc().LoopEnabled());
  }
}

// A file's count above what a user may type is shown as it is and stays
// while the other repeat boxes change.
TEST_F(PropertyPagesTest, AFilesLargeRepeatCountStays) {
  Load(GifBuilder().Header().Screen(4, 2, kGlobal).Looping(65535).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1)).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 2)).Trailer().bytes());
  EXPECT_EQ(pages_->Animation().repeats, 65535);
  pages_->SetRepeats(false, false, 65535);
  pages_->SetRepeats(true, false, 65535);
  EXPECT_EQ(Doc().Repeats(), 65535);
  pages_->SetRepeats(true, false, 65534);
  EXPECT_EQ(Doc().Repeats(), 30000);
}

TEST_F(PropertyPagesTest, DelaysInHundredths) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kGlobal).GraphicControl(0).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1));
  Load(gif.Trailer().bytes());
  Frame().SetDelay(105);
  EXPECT_EQ(pages_->Image().delay, 10);
  pages_->SetDelay(25);
  EXPECT_EQ(Frame().Delay(), 250u);
  pages_->SetDelay(std::nullopt);  // an empty edit writes nothing
  EXPECT_EQ(Frame().Delay(), 250u);
  pages_->SetDelay(65535);
  EXPECT_EQ(pages_->Image().delay, 65535);
  pages_->SetDelay(70000);
  EXPECT_EQ(Frame().Delay(), 655350u);
}

TEST_F(PropertyPagesTest, DisposalFiveShowsUndefinedAndIsKept) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kGlobal).GraphicControl(0, 5).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1));
  Load(gif.Trailer().bytes());
  EXPECT_EQ(Frame().Disposal(), 5);
  EXPECT_EQ(pages_->Image().disposalItem, 0);
  EXPECT_FALSE(commands_->DocumentModified());
  pages_->SetDisposal(2);
  EXPECT_EQ(Frame().Disposal(), 2);
}

TEST_F(PropertyPagesTest, TransparencyOffAndOn) {
  Load(test::ThreeFrameGif());
  commands_->SelectFrame(2, false);
  const Color colour = Frame().TransparentColor();
  ASSERT_NE(colour, clNone);
  EXPECT_TRUE(pages_->Image().transparent);
  pages_->SetTransparency(true);  // checking writes nothing
  EXPECT_EQ(Frame().TransparentColor(), colour);
  EXPECT_FALSE(commands_->DocumentModified());
  pages_->SetTransparency(false);
  EXPECT_EQ(Frame().TransparentColor(), clNone);
  EXPECT_FALSE(pages_->Image().transparent);
  EXPECT_TRUE(commands_->DocumentModified());
}

// Origins are shown as the file holds them, unsigned; the coordinate not
// edited is the frame's own, and typed values are cut to what keeps the
// frame on the 16-bit screen.
TEST_F(PropertyPagesTest, OriginsAbove32767) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kGlobal).SimpleImage(40000, 3, 4, 2, std::vector<uint8_t>(8, 1));
  Load(gif.Trailer().bytes());
  EXPECT_EQ(pages_->Image().left, 40000);
  pages_->SetOrigin(std::nullopt, 7);
  EXPECT_EQ(Frame().Origin(), (Point{40000, 7}));
  pages_->SetOrigin(70000, std::nullopt);
  EXPECT_EQ(Frame().Origin(), (Point{65531, 7}));
}

// 65535 typed as the left edge of a 120 x 90 frame: the frame goes as far as
// it can, the screen ends at 65535, and the file saved holds both.
TEST_F(PropertyPagesTest, AnOriginKeepsTheFrameWithin65535) {
  GifBuilder gif;
  gif.Header().Screen(120, 90, kGlobal).SimpleImage(0, 0, 120, 90, std::vector<uint8_t>(120 * 90, 1));
  Load(gif.Trailer().bytes());
  pages_->SetOrigin(65535, std::nullopt);
  pages_->SetOrigin(std::nullopt, 65535);
  EXPECT_EQ(Frame().Origin(), (Point{65535 - 120, 65535 - 90}));
  EXPECT_EQ(pages_->Image().left, 65415);
  EXPECT_EQ(pages_->Animation().screenWidth, 65535);
  EXPECT_EQ(pages_->Animation().screenHeight, 65535);

  MemoryStream saved;
  Doc().SaveToStream(saved);
  const uint8_t* file = saved.Memory();
  auto u16 = [&](size_t at) { return file[at] | (file[at + 1] << 8); };
  EXPECT_EQ(u16(6), 65535);         // screen width
  const size_t image = 13 + 3 * 4;  // after the global table
  ASSERT_EQ(file[image], 0x2C);
  EXPECT_EQ(u16(image + 1) + u16(image + 5), 65535);  // left + width
  EXPECT_EQ(u16(image + 3) + u16(image + 7), 65535);  // top + height
}

TEST_F(PropertyPagesTest, CommentsWithAndWithoutACurrentFrame) {
  Load(test::ThreeFrameGif());
  pages_->SetComment({"made", "by hand"});
  EXPECT_EQ(Doc().Comment(), (StringList{"made", "by hand"}));
  pages_->SetFrameComment({"frame note"});
  EXPECT_EQ(*Frame().LocateComment(false), StringList{"frame note"});
  EXPECT_EQ(pages_->Image().comment, StringList{"frame note"});

  GIFImage& doc = Doc();
  doc.Clear();
  commands_->SetDocumentModified(false);
  pages_->SetFrameComment({"nowhere"});
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_FALSE(pages_->Image().hasFrame);
}

// Comment lines that are no UTF-8 text, a Latin-1 "©" and a character split
// between two sub-blocks, show as U+FFFD and keep their bytes through edits
// of the other lines; a line the user edits becomes UTF-8 text.
TEST_F(PropertyPagesTest, CommentBytesTheMemoCannotShowAreKept) {
  const StringList bytes = {"\xA9 1997", "split \xE2\x82", "\xAC here"};
  GifBuilder gif;
  gif.Header().Screen(4, 2, kGlobal).Comment(bytes).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1));
  Load(gif.Comment(bytes).Trailer().bytes());
  const StringList shown = {"\xEF\xBF\xBD 1997", "split \xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD here"};
  ASSERT_EQ(pages_->Animation().comment, shown);
  ASSERT_EQ(pages_->Image().comment, shown);

  // A line typed after them, keystroke by keystroke.
  StringList typed = shown;
  typed.push_back("");
  pages_->SetComment(typed);
  typed.back() = "\xC3\xA9";  // é
  pages_->SetComment(typed);
  pages_->SetFrameComment(typed);
  const StringList kept = {bytes[0], bytes[1], bytes[2], "\xC3\xA9"};
  EXPECT_EQ(Doc().Comment(), kept);
  EXPECT_EQ(*Frame().LocateComment(false), kept);
  EXPECT_TRUE(commands_->DocumentModified());

  // The line edited is text now; the others keep their bytes.
  typed = pages_->Animation().comment;
  typed[1] = "split";
  pages_->SetComment(typed);
  EXPECT_EQ(Doc().Comment(), (StringList{bytes[0], "split", bytes[2], "\xC3\xA9"}));
}

TEST_F(PropertyPagesTest, EditsAreIgnoredWhileThePagesFill) {
  Load(test::ThreeFrameGif());
  pages_->BeginFill();
  pages_->SetRepeats(false, false, 5);
  pages_->SetDelay(99);
  pages_->EndFill();
  EXPECT_TRUE(Doc().LoopEnabled());
  EXPECT_FALSE(commands_->DocumentModified());
}

// While a load, save or encoding runs, edits and the colour buttons do
// nothing: here while Grayscale decodes.
TEST_F(PropertyPagesTest, EditsAndPicksAreIgnoredWhileBusy) {
  Load(test::ThreeFrameGif());
  commands_->SelectFrame(2, false);  // transparent
  picker_.answer = RGB(255, 0, 0);
  bool ran = false;
  view_.onPendingInput = [&] {
    if (!commands_->Busy()) return;
    ran = true;
    pages_->SetRepeats(false, false, 5);
    pages_->SetComment({"busy"});
    pages_->SetFrameComment({"busy"});
    pages_->SetOrigin(1, 1);
    pages_->SetDelay(99);
    pages_->SetDisposal(3);
    pages_->SetTransparency(false);
    pages_->ChooseBackground();
    pages_->ChooseTransparentColor();
  };
  commands_->Execute(Command::Grayscale);
  view_.onPendingInput = nullptr;
  ASSERT_TRUE(ran);
  ASSERT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(picker_.picks, 0);
  EXPECT_EQ(picker_.beeps, 0);
  EXPECT_TRUE(Doc().LoopEnabled());
  EXPECT_EQ(Doc().Repeats(), 0);
  EXPECT_TRUE(Doc().Comment().empty());
  EXPECT_EQ(Frame().LocateComment(false), nullptr);
  EXPECT_EQ(Frame().Origin(), (Point{0, 0}));
  EXPECT_EQ(Frame().Delay(), 300u);
  EXPECT_EQ(Frame().Disposal(), 1);
  EXPECT_EQ(Frame().TransparentColor(), RGB(0, 0, 0));  // black's gray
  EXPECT_EQ(Doc().Background(), RGB(0, 0, 0));
}

// The file stores the background as an index into the global table, so it is
// picked from that table, even on a frame with a table of its own.
TEST_F(PropertyPagesTest, TheBackgroundIsPickedFromTheGlobalTable) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kGlobal).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1), 2, kLocal);
  Load(gif.Trailer().bytes());
  picker_.answer = RGB(0, 255, 0);
  pages_->ChooseBackground();
  ASSERT_EQ(picker_.shown.size(), 4u);
  EXPECT_EQ(picker_.shown[1].rgbRed, 255);
  EXPECT_EQ(Doc().Background(), RGB(0, 255, 0));
  EXPECT_TRUE(commands_->DocumentModified());
  // Saved and read again, it is the same colour.
  MemoryStream saved;
  Doc().SaveToStream(saved);
  GIFImage reread;
  test::LoadGif(reread, Bytes(saved.Memory(), saved.Memory() + saved.Length()));
  EXPECT_EQ(reread.Background(), RGB(0, 255, 0));

  // The transparent colour comes from the frame's own palette.
  picker_.answer = RGB(30, 30, 30);
  pages_->ChooseTransparentColor();
  EXPECT_EQ(picker_.shown[1].rgbRed, 20);
  EXPECT_EQ(Frame().TransparentColor(), RGB(30, 30, 30));
}

// A document without a global table: the background is picked from the
// current frame's table, which the document takes as its global table, so
// that the file holds the colour.
TEST_F(PropertyPagesTest, ABackgroundWithoutAGlobalTableIsSaved) {
  GifBuilder gif;
  gif.Header().Screen(4, 2).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1), 2, kLocal);
  Load(gif.SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1), 2, {{1, 2, 3}, {4, 5, 6}}).Trailer().bytes());
  EXPECT_EQ(Doc().Background(), clNone);
  picker_.answer = RGB(30, 30, 30);
  pages_->ChooseBackground();
  ASSERT_EQ(picker_.shown.size(), 4u);
  EXPECT_EQ(picker_.shown[2].rgbRed, 30);
  EXPECT_EQ(pages_->Animation().background, RGB(30, 30, 30));
  MemoryStream saved;
  Doc().SaveToStream(saved);
  GIFImage reread;
  test::LoadGif(reread, Bytes(saved.Memory(), saved.Memory() + saved.Length()));
  EXPECT_EQ(reread.Background(), RGB(30, 30, 30));
  // The frames keep their own tables.
  EXPECT_EQ(reread.Frames(1)->Item()->ColorTable.Count, 2);
  EXPECT_EQ(EntryColor(reread.Frames(1)->Item()->ColorTable.Entries[1]), RGB(4, 5, 6));

  // A frame drawn with the global table the file would then get: nothing
  // to pick from.
  GifBuilder bare;
  bare.Header().Screen(4, 2).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1), 2, kLocal);
  Load(bare.SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 0)).Trailer().bytes());
  picker_.shown.clear();
  pages_->ChooseBackground();
  EXPECT_EQ(picker_.beeps, 1);
  EXPECT_TRUE(picker_.shown.empty());
  EXPECT_EQ(Doc().Background(), clNone);
  EXPECT_FALSE(commands_->DocumentModified());
}

// A new document's frame gives it its global table, and with it the
// background a file of that table names: entry 0 unless one is picked.
TEST_F(PropertyPagesTest, ANewDocumentShowsTheBackgroundItsFileWillHave) {
  Bitmap picture;
  picture.NewDib(4, 2, 8, std::vector<RGBQuad>(256, RGBQuad{9, 8, 7, 0}));
  clipboard_.SetBitmap(picture);
  commands_->Activated();
  commands_->Execute(Command::Paste);
  ASSERT_EQ(Doc().Count(), 1);
  EXPECT_EQ(pages_->Animation().background, RGB(7, 8, 9));
  MemoryStream saved;
  Doc().SaveToStream(saved);
  GIFImage reread;
  test::LoadGif(reread, Bytes(saved.Memory(), saved.Memory() + saved.Length()));
  EXPECT_EQ(reread.Background(), RGB(7, 8, 9));
}

TEST_F(PropertyPagesTest, PickingWithoutAPaletteOnlyBeeps) {
  pages_->ChooseBackground();
  pages_->ChooseTransparentColor();
  EXPECT_EQ(picker_.beeps, 2);
  EXPECT_FALSE(commands_->DocumentModified());
}

}  // namespace
}  // namespace lorvane
