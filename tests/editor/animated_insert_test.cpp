// Insert and drop of animations that are not GIFs: an animated cursor's
// steps and the frames of an animation read frame by frame (an animated
// WebP, here a stand-in registered by the test), each as a frame of its
// own after the current one, undone in one step. Still pictures stay one
// frame at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/core_formats.h"
#include "editor/animation_frames.h"
#include "editor/document_commands.h"
#include "editor/commands_fixture.h"
#include "editor/editor_fakes.h"
#include "formats/animated_picture.h"
#include "model/gif_frame.h"
#include "platform/argb_picture.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/picture_registry.h"
#include "support/gif_fixtures.h"
#include "support/scoped_limits.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Words(std::initializer_list<uint32_t> words, int bytesEach = 4) {
  Bytes bytes;
  for (uint32_t word : words)
    for (int i = 0; i < bytesEach; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
  return bytes;
}

Bytes& operator+=(Bytes& a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// RIFF chunk: id, size, data, a pad byte when odd.
Bytes Chunk(const char* id, const Bytes& data) {
  Bytes chunk(id, id + 4);
  chunk += Words({uint32_t(data.size())});
  chunk += data;
  if (data.size() % 2) chunk.push_back(0);
  return chunk;
}

// A 2 x 2 24-bit icon of one colour (0xRRGGBB) whose top-left pixel is
// masked out.
Bytes Icon2x2(uint32_t rgb) {
  Bytes icon = Words({0, 1, 1}, 2);
  icon += {2, 2, 0, 0};
  icon += Words({1, 24}, 2);
  icon += Words({40 + 16 + 8, 22});
  icon += Words({40, 2, 4});  // the height counts the mask too
  icon += Words({1, 24}, 2);
  icon += Words({0, 0, 0, 0, 0, 0});
  const uint8_t b = uint8_t(rgb), g = uint8_t(rgb >> 8), r = uint8_t(rgb >> 16);
  for (int row = 0; row < 2; ++row) icon += {b, g, r, b, g, r, 0, 0};
  icon += {0, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row first: the top row's first pixel
  return icon;
}

// A cursor of the icons, the steps showing them in sequence (none: icon i
// at step i), the rates in 1/60 s (none: displayRate for every step).
Bytes Cursor(const std::vector<uint32_t>& icons, const std::vector<uint32_t>& sequence,
             const std::vector<uint32_t>& rates, uint32_t displayRate = 6) {
  const uint32_t steps = uint32_t(sequence.empty() ? icons.size() : sequence.size());
  Bytes form = {'A', 'C', 'O', 'N'};
  form += Chunk("anih", Words({36, uint32_t(icons.size()), steps, 0, 0, 0, 0, displayRate,
                               sequence.empty() ? 1u : 3u}));
  Bytes words;
  for (uint32_t entry : sequence) words += Words({entry});
  if (!sequence.empty()) form += Chunk("seq ", words);
  words.clear();
  for (uint32_t rate : rates) words += Words({rate});
  if (!rates.empty()) form += Chunk("rate", words);
  Bytes list = {'f', 'r', 'a', 'm'};
  for (uint32_t rgb : icons) list += Chunk("icon", Icon2x2(rgb));
  form += Chunk("LIST", list);
  return Chunk("RIFF", form);
}

// A stand-in for an animated WebP: its file is text, one word a frame,
// "R100" a red frame of 100 ms (R, G or B), "X" a frame that cannot be
// decoded. Frames are 2 x 2 and opaque.
class TextAnimation : public ArgbPicture, public AnimatedPicture {
 public:
  const char* ClassName() const override { return "TTextAnimation"; }
  int FrameCount() override { return static_cast<int>(words_.size()); }
  void ReadFrames(const std::function<void(Graphic& frame, uint32_t delayMs)>& take) override {
    for (const std::string& word : words_) {
      if (word == "X") throw EInvalidGraphic("Frame cannot be decoded");
      Bitmap frame;
      frame.NewDib(2, 2, 24);
      frame.GetCanvas().SetBrushColor(ColorOf(word[0]));
      frame.GetCanvas().FillRect(Bounds(0, 0, 2, 2));
      take(frame, static_cast<uint32_t>(std::stoul(word.substr(1))));
    }
  }
  static Color ColorOf(char letter) { return letter == 'R' ? clRed : letter == 'G' ? clLime : clBlue; }

 protected:
  ArgbImage Decode(const std::vector<uint8_t>& data) override {
    std::istringstream text(std::string(data.begin(), data.end()));
    words_.clear();
    for (std::string word; text >> word;) words_.push_back(word);
    if (words_.empty()) throw EInvalidGraphic("No frames");
    ArgbImage first;
    first.width = first.height = 2;
    first.pixels.assign(4, 0xFF000000);
    return first;
  }

 private:
  std::vector<std::string> words_;
};

class AnimatedInsertTest : public test::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    PictureRegistry::Instance().RegisterFileFormat("frames", "Test animation", "TTextAnimation",
                                                   [] { return std::make_unique<TextAnimation>(); });
  }
  void TearDown() override {
    CommandsTest::TearDown();
    PictureRegistry::Instance().UnregisterGraphicClass("TTextAnimation");
  }
  std::string WriteText(const std::string& name, const std::string& text) {
    return Write(name, Bytes(text.begin(), text.end()));
  }
  // A three-frame animation (delays 10, 20, 30 hundredths), frame 0 current.
  void OpenThreeFrames() {
    dialogs_.openAnswers.push_back(Write("three.gif", test::ThreeFrameGif()));
    commands_->Execute(Command::Open);
    ASSERT_EQ(Doc().Count(), 3);
    ASSERT_EQ(Doc().FrameIndex(), 0);
  }
  void Insert(const std::string& path) {
    dialogs_.openAnswers.push_back(path);
    commands_->Execute(Command::Insert);
  }
  std::vector<uint32_t> Delays() {
    std::vector<uint32_t> delays;
    for (int i = 0; i < Doc().Count(); ++i) delays.push_back(Doc().Frames(i)->Delay());
    return delays;
  }

  // Frame index as a viewer sees it: every pixel its colour, or clNone
  // where it is transparent.
  std::vector<Color> Look(int index) {
    GIFFrame& frame = *Doc().Frames(index);
    Bitmap& bitmap = *frame.DecodedBitmap();
    std::vector<Color> look;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const Color c = bitmap.Pixel(x, y) & 0xFFFFFF;
        look.push_back(c == frame.TransparentColor() ? clNone : c);
      }
    return look;
  }

};

TEST_F(AnimatedInsertTest, ACursorBringsEveryStepInItsSequenceWithItsRate) {
  OpenThreeFrames();
  // Icons red, green, blue; steps show 0, 2, 1, 2 for 6, 10, 1 and 0 jiffies.
  Insert(Write("busy.ani", Cursor({0xFF0000, 0x00FF00, 0x0000FF}, {0, 2, 1, 2}, {6, 10, 1, 0})));
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  ASSERT_EQ(Doc().Count(), 7);
  // After the current frame; the frames after it follow them.
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 100, 170, 20, 0, 200, 300}));
  const Color steps[] = {clRed, clBlue, clLime, clBlue};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GIFFrame& frame = *Doc().Frames(1 + i);
    EXPECT_EQ(Look(1 + i), (std::vector<Color>{clNone, steps[i], steps[i], steps[i]}));
    EXPECT_EQ(frame.Disposal(), gdRestoreBackground);
    EXPECT_EQ(frame.Origin().x, 0);
    EXPECT_EQ(frame.Origin().y, 0);
    EXPECT_NE(frame.Item()->ImageData, nullptr);  // encoded as Insert encodes
  }
  EXPECT_EQ(Doc().FrameIndex(), 4);
  EXPECT_TRUE(commands_->DocumentModified());

  // One step takes them all back, and brings them again.
  EXPECT_EQ(view_.hints[Command::Undo], "Отменить: Добавить кадры");
  commands_->Execute(Command::Undo);
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_FALSE(commands_->DocumentModified());
  commands_->Execute(Command::Redo);
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 100, 170, 20, 0, 200, 300}));
}

TEST_F(AnimatedInsertTest, ACursorWithoutRatesShowsEveryStepForItsDisplayRate) {
  // No "seq ": the icons in their order; 5 jiffies are 8.33 hundredths.
  Insert(Write("plain.ani", Cursor({0xFF0000, 0x00FF00}, {}, {}, 5)));
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  ASSERT_EQ(Doc().Count(), 2);
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{80, 80}));
  EXPECT_EQ(Look(0)[1], clRed);
  EXPECT_EQ(Look(1)[1], clLime);
}

TEST_F(AnimatedInsertTest, AnAnimationReadFrameByFrameBringsEveryFrameWithItsTime) {
  OpenThreeFrames();
  // 125 ms are 12.5 hundredths, rounded up; 4 ms are at least 1.
  Insert(WriteText("four.frames", "R100 G250 B125 R4"));
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  ASSERT_EQ(Doc().Count(), 7);
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 100, 250, 130, 10, 200, 300}));
  const Color colours[] = {clRed, clLime, clBlue, clRed};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Look(1 + i), std::vector<Color>(4, colours[i])) << i;
    EXPECT_EQ(Doc().Frames(1 + i)->Disposal(), gdRestoreBackground) << i;
  }
  commands_->Execute(Command::Undo);
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 200, 300}));
}

TEST_F(AnimatedInsertTest, StillPicturesComeAsOneFrameAtTheEnd) {
  const struct {
    const char* name;
    Bytes bytes;
  } rows[] = {
      {"still.gif", test::SingleFrameGif("89a")},
      {"one.frames", Bytes{'G', '5', '0'}},
      {"one-step.ani", Cursor({0x0000FF}, {}, {})},
  };
  OpenThreeFrames();
  int count = Doc().Count();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Doc().SetFrameIndex(0);
    Insert(Write(row.name, row.bytes));
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
    ASSERT_EQ(Doc().Count(), ++count);
    EXPECT_EQ(Doc().Frames(1)->Delay(), 200u);  // nothing came after frame 0
    EXPECT_EQ(Doc().FrameIndex(), count - 1);
  }
}

TEST_F(AnimatedInsertTest, AnAnimationThatFailsMidwayLeavesNoFrameOfIt) {
  OpenThreeFrames();
  // The third frame cannot be decoded; a cursor whose last step names no icon.
  const struct {
    std::string path;
    std::string error;
  } rows[] = {
      {WriteText("broken.frames", "R100 G100 X"), "Frame cannot be decoded"},
      {Write("missing.ani", Cursor({0xFF0000, 0x00FF00}, {0, 1, 7}, {})), "List index out of bounds (7)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    dialogs_.errors.clear();
    Insert(row.path);
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], row.path + ": " + row.error);
    EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 200, 300}));
    EXPECT_FALSE(commands_->DocumentModified());
  }

  // Steps that together take more pixels than one picture may: a few bytes
  // of sequence must not make millions of frames.
  PictureLimits limits;
  limits.MaxPixels = 15;
  test::ScopedPictureLimits scoped(limits);
  dialogs_.errors.clear();
  Insert(Write("long.ani", Cursor({0xFF0000}, {0, 0, 0, 0}, {})));  // four steps of 4 pixels
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_NE(dialogs_.errors[0].find("Animated cursor is too large (4 steps"), std::string::npos) << dialogs_.errors[0];
  EXPECT_EQ(Doc().Count(), 3);
}

TEST_F(AnimatedInsertTest, InsertPicturesPutsAnimationsAnywhere) {
  OpenThreeFrames();
  InsertPictures(*commands_, {WriteText("two.frames", "R30 G40"), Write("two.ani", Cursor({0xFF0000, 0x0000FF}, {}, {12}))},
                 3);
  EXPECT_EQ(Delays(), (std::vector<uint32_t>{100, 200, 300, 30, 40, 200, 100}));
  commands_->Execute(Command::Undo);
  EXPECT_EQ(Doc().Count(), 3);
}

}  // namespace
}  // namespace lorvane
