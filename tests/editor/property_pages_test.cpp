// The Animation and Image pages' values and edits, without widgets.
#include "editor/property_pages.h"

#include <gtest/gtest.h>

#include "codec/core_formats.h"
#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "model/gif_frame.h"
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
  int beeps = 0;
  Color Pick(const Palette& palette, Color current) override {
    shown = palette;
    return answer == clNone ? current : answer;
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
// edited is the frame's own, and typed values are cut to 16 bits.
TEST_F(PropertyPagesTest, OriginsAbove32767) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kGlobal).SimpleImage(40000, 3, 4, 2, std::vector<uint8_t>(8, 1));
  Load(gif.Trailer().bytes());
  EXPECT_EQ(pages_->Image().left, 40000);
  pages_->SetOrigin(std::nullopt, 7);
  EXPECT_EQ(Frame().Origin(), (Point{40000, 7}));
  pages_->SetOrigin(70000, std::nullopt);
  EXPECT_EQ(Frame().Origin(), (Point{65535, 7}));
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

TEST_F(PropertyPagesTest, EditsAreIgnoredWhileThePagesFill) {
  Load(test::ThreeFrameGif());
  pages_->BeginFill();
  pages_->SetRepeats(false, false, 5);
  pages_->SetDelay(99);
  pages_->EndFill();
  EXPECT_TRUE(Doc().LoopEnabled());
  EXPECT_FALSE(commands_->DocumentModified());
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

TEST_F(PropertyPagesTest, PickingWithoutAPaletteOnlyBeeps) {
  pages_->ChooseBackground();
  pages_->ChooseTransparentColor();
  EXPECT_EQ(picker_.beeps, 2);
  EXPECT_FALSE(commands_->DocumentModified());
}

}  // namespace
}  // namespace lorvane
