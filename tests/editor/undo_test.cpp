// Undo and redo over the command layer: every kind of step, the save point,
// keystrokes merged into one step, the memory budget, and what clears or
// holds off the history.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "codec/core_formats.h"
#include "codec/gif_clipboard.h"
#include "editor/document_commands.h"
#include "editor/commands_fixture.h"
#include "editor/editor_fakes.h"
#include "editor/frame_look.h"
#include "editor/property_pages.h"
#include "model/gif_frame.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::GifBuilder;

const std::vector<test::Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Four frames, each with something of its own: frame 1 a local table and a
// comment, frame 2 a transparent colour, frame 3 a place off the corner;
// the animation loops three times and has a comment.
Bytes FourFrames() {
  GifBuilder gif;
  gif.Header().Screen(6, 4, kPalette4, /*background=*/2).Looping(3);
  gif.GraphicControl(10, 1).SimpleImage(0, 0, 6, 4, std::vector<uint8_t>(24, 1));
  gif.Comment({"second"}).GraphicControl(20, 1);
  gif.SimpleImage(0, 0, 6, 4, std::vector<uint8_t>(24, 2), 2, {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}});
  gif.GraphicControl(30, 1, 0).SimpleImage(0, 0, 6, 4, {0, 3, 3, 3, 3, 0, 0, 3, 3, 3, 3, 0, 0, 3, 3, 3, 3, 0, 0, 3, 3, 3, 3, 0});
  gif.GraphicControl(40, 2).SimpleImage(2, 1, 4, 2, std::vector<uint8_t>(8, 3));
  return gif.Comment({"the animation"}).Trailer().bytes();
}

// Everything a user can see or save of the document, as text: a step undone
// must give back exactly this.
std::string Fingerprint(GIFImage& doc) {
  std::ostringstream out;
  out << "frames " << doc.Count() << " current " << doc.FrameIndex() << " screen " << doc.LogicalWidth() << "x"
      << doc.LogicalHeight() << " version " << int(doc.FormatVersion()) << " background " << doc.Background()
      << " loop " << doc.LoopEnabled() << " repeats " << doc.Repeats() << "\ncomment";
  for (const std::string& line : doc.Comment()) out << " [" << line << "]";
  out << "\nglobal";
  for (int i = 0; i < doc.Data()->ColorTable.Count; ++i) out << " " << EntryColor(doc.Data()->ColorTable.Entries[size_t(i)]);
  for (int f = 0; f < doc.Count(); ++f) {
    GIFFrame& frame = *doc.Frames(f);
    out << "\n" << f << ": at " << frame.Origin().x << "," << frame.Origin().y << " delay " << frame.Delay()
        << " disposal " << int(frame.Disposal()) << " transparent " << frame.TransparentColor() << " local "
        << frame.HasLocalColorTable() << " comment";
    if (const StringList* comment = frame.LocateComment(false))
      for (const std::string& line : *comment) out << " [" << line << "]";
    out << " table";
    for (int i = 0; i < frame.Item()->ColorTable.Count; ++i)
      out << " " << EntryColor(frame.Item()->ColorTable.Entries[size_t(i)]);
    Bitmap& bitmap = *frame.DecodedBitmap();
    out << " pixels";
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) out << " " << bitmap.Pixel(x, y);
  }
  return out.str();
}

class FakePicker : public ColorPicker {
 public:
  PaletteChoice answer{clNone, -1};  // clNone: closed without OK
  PaletteChoice Pick(const Palette&, Color current) override {
    return answer.color == clNone ? PaletteChoice{current, -1} : answer;
  }
  void Beep() override {}
};

// Public: the table of steps drives the fixture from lambdas.
class UndoTest : public test::CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    pages_ = std::make_unique<PropertyPages>(*commands_, picker_);
  }
  void TearDown() override {
    pages_.reset();
    CommandsTest::TearDown();
  }

  void Open(const Bytes& bytes) {
    dialogs_.questionAnswers.push_back(Answer::No);
    dialogs_.openAnswers.push_back(Write("open.gif", bytes));
    commands_->Execute(Command::Open);
    dialogs_.questionAnswers.clear();
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  }
  void Run(Command command) { commands_->Execute(command); }
  const UndoHistory& History() { return commands_->History(); }

  FakePicker picker_;
  std::unique_ptr<PropertyPages> pages_;
};

// Every kind of step: done, it changes the document; undone, the document
// is exactly what it was, with the frame that was current; redone, exactly
// what the step made. The hints name the step.
TEST_F(UndoTest, EveryKindOfStepIsUndoneAndRedone) {
  struct Row {
    const char* label;
    int current;  // the frame selected before the step
    std::function<void(UndoTest&)> step;
    std::function<bool(GIFImage&)> changed;  // what the step must have done
  };
  const std::string picture = Write("picture.gif", test::SingleFrameGif("89a"));
  const Row rows[] = {
      {"Добавить кадр", 1,
       [&](UndoTest& t) {
         t.dialogs_.openAnswers.push_back(picture);
         t.Run(Command::Insert);
       },
       [](GIFImage& d) { return d.Count() == 5 && d.FrameIndex() == 4; }},
      {"Добавить кадры", 1,
       [&](UndoTest& t) {
         t.dialogs_.openFilesAnswers.push_back({picture, picture});
         t.Run(Command::Insert);
       },
       [](GIFImage& d) { return d.Count() == 6; }},
      {"Вставить кадр", 2,
       [](UndoTest& t) {
         Bitmap bitmap;
         bitmap.NewDib(3, 3, 24);
         t.clipboard_.SetBitmap(bitmap);
         t.commands_->Activated();
         t.Run(Command::Paste);
       },
       [](GIFImage& d) { return d.Count() == 5 && d.Frames(4)->Width() == 3; }},
      {"Вырезать кадр", 1, [](UndoTest& t) { t.Run(Command::Cut); },
       [](GIFImage& d) { return d.Count() == 3 && d.Frames(1)->Delay() == 300; }},
      {"Удалить кадр", 3, [](UndoTest& t) { t.Run(Command::Delete); },
       [](GIFImage& d) { return d.Count() == 3 && d.FrameIndex() == 2; }},
      {"Переместить кадр вверх", 2, [](UndoTest& t) { t.Run(Command::MoveUp); },
       [](GIFImage& d) { return d.Frames(1)->Delay() == 300 && d.FrameIndex() == 1; }},
      {"Переместить кадр вниз", 0, [](UndoTest& t) { t.Run(Command::MoveDown); },
       [](GIFImage& d) { return d.Frames(1)->Delay() == 100 && d.FrameIndex() == 1; }},
      {"Оттенки серого", 1, [](UndoTest& t) { t.Run(Command::Grayscale); },
       [](GIFImage& d) { return d.Frames(0)->DecodedBitmap()->Pixel(0, 0) == RGB(76, 76, 76); }},
      {"Задержка", 2, [](UndoTest& t) { t.pages_->SetDelay(55); },
       [](GIFImage& d) { return d.Frames(2)->Delay() == 550; }},
      {"Метод стирания", 0, [](UndoTest& t) { t.pages_->SetDisposal(3); },
       [](GIFImage& d) { return d.Frames(0)->Disposal() == 3; }},
      {"Левый край", 3, [](UndoTest& t) { t.pages_->SetOrigin(9, std::nullopt); },
       [](GIFImage& d) { return d.Frames(3)->Origin().x == 9 && d.LogicalWidth() == 13; }},
      {"Верхний край", 0, [](UndoTest& t) { t.pages_->SetOrigin(std::nullopt, 5); },
       [](GIFImage& d) { return d.Frames(0)->Origin().y == 5 && d.LogicalHeight() == 9; }},
      {"Прозрачность", 2, [](UndoTest& t) { t.pages_->SetTransparency(false); },
       [](GIFImage& d) { return d.Frames(2)->TransparentColor() == clNone; }},
      {"Прозрачный цвет", 0,
       [](UndoTest& t) {
         t.picker_.answer = {RGB(255, 0, 0), 1};
         t.pages_->ChooseTransparentColor();
       },
       [](GIFImage& d) { return d.Frames(0)->TransparentColor() == RGB(255, 0, 0); }},
      {"Комментарий кадра", 1, [](UndoTest& t) { t.pages_->SetFrameComment({"second", "edited"}); },
       [](GIFImage& d) { return d.Frames(1)->LocateComment(false)->size() == 2; }},
      {"Комментарий", 0, [](UndoTest& t) { t.pages_->SetComment({"changed"}); },
       [](GIFImage& d) { return d.Comment() == StringList{"changed"}; }},
      {"Повтор", 0, [](UndoTest& t) { t.pages_->SetRepeats(true, true, std::nullopt); },
       [](GIFImage& d) { return d.Repeats() == 0; }},
      {"Цвет фона", 0,
       [](UndoTest& t) {
         t.picker_.answer = {RGB(0, 0, 255), 3};
         t.pages_->ChooseBackground();
       },
       [](GIFImage& d) { return d.Background() == RGB(0, 0, 255); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Open(FourFrames());
    commands_->SelectFrame(row.current, false);
    const std::string before = Fingerprint(Doc());
    row.step(*this);
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
    ASSERT_TRUE(row.changed(Doc()));
    const std::string after = Fingerprint(Doc());
    EXPECT_TRUE(view_.enabled[Command::Undo]);
    EXPECT_FALSE(view_.enabled[Command::Redo]);
    EXPECT_EQ(view_.hints[Command::Undo], std::string("Отменить: ") + row.label);
    EXPECT_EQ(view_.hints[Command::Redo], "Повторить");

    Run(Command::Undo);
    EXPECT_EQ(Fingerprint(Doc()), before);
    EXPECT_EQ(Doc().FrameIndex(), row.current);
    EXPECT_FALSE(commands_->DocumentModified());
    EXPECT_FALSE(view_.enabled[Command::Undo]);
    EXPECT_TRUE(view_.enabled[Command::Redo]);
    EXPECT_EQ(view_.hints[Command::Undo], "Отменить");
    EXPECT_EQ(view_.hints[Command::Redo], std::string("Повторить: ") + row.label);

    Run(Command::Redo);
    EXPECT_EQ(Fingerprint(Doc()), after);
    EXPECT_TRUE(commands_->DocumentModified());
    Run(Command::Undo);
    EXPECT_EQ(Fingerprint(Doc()), before);
  }
}

// Frames that stay in the document through undo and redo keep their decoded
// pictures; a frame given back is made from its raster, shared, not copied.
TEST_F(UndoTest, UnchangedFramesAreKeptAndRastersShared) {
  Open(FourFrames());
  GIFFrame* first = Doc().Frames(0);
  Bitmap* picture = first->DecodedBitmap();
  const GIFItem* removed = Doc().Frames(2)->Item();
  commands_->SelectFrame(2, false);
  Run(Command::Delete);
  Run(Command::Undo);
  EXPECT_EQ(Doc().Frames(0), first);
  EXPECT_EQ(Doc().Frames(0)->Bitmap(), picture);
  EXPECT_EQ(Doc().Frames(2)->Item(), removed);
}

// An undone Grayscale gives back the exact colours of every table, though
// the rasters and the global data were shared with the history when it ran.
TEST_F(UndoTest, GrayscaleUndoneGivesBackTheExactColours) {
  Open(FourFrames());
  const GIFColors global = Doc().Data()->ColorTable;
  const GIFColors local = Doc().Frames(1)->Item()->ColorTable;
  const Color transparent = Doc().Frames(2)->TransparentColor();
  Run(Command::Grayscale);
  ASSERT_NE(Doc().Data()->ColorTable, global);
  Run(Command::Undo);
  EXPECT_EQ(Doc().Data()->ColorTable, global);
  EXPECT_EQ(Doc().Frames(1)->Item()->ColorTable, local);
  EXPECT_EQ(Doc().Frames(2)->TransparentColor(), transparent);
  EXPECT_EQ(Doc().Background(), RGB(0, 255, 0));
}

// DocumentModified follows the state last opened or saved; the question
// before New and closing follows it.
TEST_F(UndoTest, TheSavePoint) {
  const std::string path = Write("four.gif", FourFrames());
  dialogs_.openAnswers.push_back(path);
  Run(Command::Open);
  Run(Command::Delete);
  EXPECT_TRUE(commands_->DocumentModified());
  Run(Command::Undo);
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_TRUE(commands_->CloseQuery());  // nothing to ask
  EXPECT_TRUE(dialogs_.questions.empty());
  Run(Command::Redo);
  EXPECT_TRUE(commands_->DocumentModified());

  // Saved: that is the save point now; undoing past it is a change again.
  Run(Command::Save);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_FALSE(commands_->DocumentModified());
  Run(Command::Undo);
  EXPECT_EQ(Doc().Count(), 4);
  EXPECT_TRUE(commands_->DocumentModified());
  dialogs_.questionAnswers = {Answer::Cancel};
  EXPECT_FALSE(commands_->CloseQuery());
  EXPECT_EQ(dialogs_.questions.size(), 1u);
  Run(Command::Redo);
  EXPECT_FALSE(commands_->DocumentModified());

  // A new step after undoing past the save point leaves it out of reach.
  Run(Command::Undo);
  Run(Command::MoveDown);
  EXPECT_TRUE(commands_->DocumentModified());
  Run(Command::Undo);
  EXPECT_TRUE(commands_->DocumentModified());  // the opened state, not the saved one
  Run(Command::Redo);
  EXPECT_TRUE(commands_->DocumentModified());

  // A new document is at its save point until something comes in.
  dialogs_.questionAnswers = {Answer::No};
  Run(Command::New);
  dialogs_.openAnswers.push_back(path);
  Run(Command::Insert);
  EXPECT_TRUE(commands_->DocumentModified());
  Run(Command::Undo);
  EXPECT_EQ(Doc().Count(), 0);
  EXPECT_FALSE(commands_->DocumentModified());
}

// Keystrokes in one box are one step until the focus leaves it, another
// control is edited, another frame is chosen or a command runs; typing back
// to what it was leaves no step.
TEST_F(UndoTest, KeystrokesOfOneControlAreOneStep) {
  Open(FourFrames());
  commands_->SelectFrame(1, false);
  for (long long typed : {5, 55, 553}) pages_->SetDelay(typed);
  EXPECT_EQ(History().UndoSteps(), 1);
  pages_->SetOrigin(1, std::nullopt);
  pages_->SetOrigin(2, std::nullopt);
  EXPECT_EQ(History().UndoSteps(), 2);
  pages_->SetDelay(7);  // the delay box again, after another control
  EXPECT_EQ(History().UndoSteps(), 3);
  commands_->CloseStep();  // the focus moved
  pages_->SetDelay(8);
  EXPECT_EQ(History().UndoSteps(), 4);
  Run(Command::Copy);
  pages_->SetDelay(9);
  EXPECT_EQ(History().UndoSteps(), 5);
  commands_->SelectFrame(2, false);
  commands_->SelectFrame(1, false);
  pages_->SetDelay(10);
  EXPECT_EQ(History().UndoSteps(), 6);

  for (int step = 0; step < 4; ++step) Run(Command::Undo);
  EXPECT_EQ(Doc().Frames(1)->Delay(), 5530u);
  EXPECT_EQ(Doc().Frames(1)->Origin().x, 2);
  Run(Command::Undo);
  EXPECT_EQ(Doc().Frames(1)->Origin().x, 0);
  Run(Command::Undo);
  EXPECT_EQ(Doc().Frames(1)->Delay(), 200u);
  EXPECT_FALSE(commands_->DocumentModified());

  // A comment typed and then rubbed out again.
  commands_->CloseStep();
  pages_->SetComment({"the animation!"});
  pages_->SetComment({"the animation!!"});
  EXPECT_EQ(History().UndoSteps(), 1);
  pages_->SetComment({"the animation!"});
  pages_->SetComment({"the animation"});
  EXPECT_EQ(History().UndoSteps(), 0);
  EXPECT_FALSE(commands_->DocumentModified());
  // Typing the repeat count merges; clicking the boxes does not.
  pages_->SetRepeats(true, false, 1, true);
  pages_->SetRepeats(true, false, 12, true);
  pages_->SetRepeats(false, false, 12);
  EXPECT_EQ(History().UndoSteps(), 2);
}

// Frames that a step did not change cost the history a pointer each; a
// budget too small for every step drops the oldest first, and never the
// present state.
TEST_F(UndoTest, TheMemoryBudget) {
  EXPECT_EQ(History().Budget(), size_t(256) << 20);
  GifBuilder gif;
  gif.Header().Screen(128, 128, kPalette4);
  uint32_t seed = 1;
  for (int f = 0; f < 40; ++f) {
    std::vector<uint8_t> noise(128 * 128);
    for (uint8_t& pixel : noise) pixel = uint8_t((seed = seed * 1103515245 + 12345) >> 29) % 4;
    gif.GraphicControl(10).SimpleImage(0, 0, 128, 128, noise);
  }
  const Bytes animation = gif.Trailer().bytes();
  Open(animation);
  const size_t start = History().Bytes();
  for (int i = 0; i < 20; ++i) pages_->SetDisposal(i % 2 + 1);
  const size_t perStep = (History().Bytes() - start) / 20;
  EXPECT_LT(perStep, 40 * 16 + 1024) << "a page edit costs more than a pointer per frame and its own record";

  // Deleted frames are held by the history alone: their rasters count.
  Open(animation);
  const size_t raster = Doc().Frames(0)->Item()->ImageData->Length();
  ASSERT_GT(raster, 1000u);
  commands_->SetUndoBudget(History().Bytes() + 2 * raster + 2 * raster / 3);
  for (int i = 0; i < 5; ++i) Run(Command::Delete);
  EXPECT_LE(History().Bytes(), History().Budget());
  EXPECT_EQ(History().UndoSteps(), 2);
  while (History().CanUndo()) Run(Command::Undo);
  EXPECT_EQ(Doc().Count(), 37);  // the three oldest deletes are gone for good
  // Lowered below the present state: nothing to undo, the document stays.
  Run(Command::Redo);
  commands_->SetUndoBudget(1);
  EXPECT_FALSE(History().CanUndo());
  EXPECT_FALSE(view_.enabled[Command::Undo]);
  EXPECT_EQ(Doc().Count(), 36);
}

TEST_F(UndoTest, NewAndOpenClearTheHistory) {
  Open(FourFrames());
  Run(Command::Delete);
  Run(Command::Delete);
  Run(Command::Undo);
  ASSERT_TRUE(History().CanUndo() && History().CanRedo());
  dialogs_.questionAnswers = {Answer::No};
  Run(Command::New);
  EXPECT_FALSE(History().CanUndo());
  EXPECT_FALSE(History().CanRedo());
  EXPECT_FALSE(view_.enabled[Command::Undo]);
  EXPECT_FALSE(view_.enabled[Command::Redo]);

  Open(FourFrames());
  Run(Command::Delete);
  Open(FourFrames());
  EXPECT_FALSE(History().CanUndo());
  EXPECT_EQ(view_.hints[Command::Undo], "Отменить");
  // A failed Open too: the document it leaves is empty and has no past.
  Run(Command::Delete);
  dialogs_.questionAnswers = {Answer::No};
  dialogs_.openAnswers.push_back(Write("bad.gif", Bytes{'n', 'o'}));
  Run(Command::Open);
  EXPECT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_FALSE(History().CanUndo());
  // An Open whose dialog is cancelled changes nothing.
  dialogs_.errors.clear();
  Open(FourFrames());
  Run(Command::Delete);
  dialogs_.questionAnswers = {Answer::No};
  Run(Command::Open);
  EXPECT_EQ(dialogs_.openRuns.size(), 6u);
  EXPECT_TRUE(History().CanUndo());
}

// An optimised animation: frame 0 paints the screen red, frame 1 only a
// green square on it, frame 2 only a blue pixel. Each frame's look depends
// on the frames before it.
Bytes Optimised() {
  GifBuilder gif;
  gif.Header().Screen(6, 4, kPalette4);
  gif.GraphicControl(10, 1).SimpleImage(0, 0, 6, 4, std::vector<uint8_t>(24, 1));
  gif.GraphicControl(20, 1).SimpleImage(1, 1, 2, 2, std::vector<uint8_t>(4, 2));
  gif.GraphicControl(30, 1).SimpleImage(4, 2, 1, 1, {3});
  return gif.Trailer().bytes();
}

// Every frame's full picture as playback shows it; undrawn pixels are clNone.
std::vector<std::vector<Color>> Looks(GIFImage& doc) {
  std::vector<std::vector<Color>> looks;
  for (int f = 0; f < doc.Count(); ++f) {
    const std::unique_ptr<Bitmap> picture = ComposedPicture(doc, f);
    std::vector<Color>& look = looks.emplace_back();
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x) {
        const Color pixel = picture->Pixel(x, y);
        look.push_back(picture->Transparent() && pixel == picture->TransparentColor() ? clNone : pixel);
      }
  }
  return looks;
}

// With "Сохранять вид кадров" on, Delete, Cut and the moves leave every
// frame looking as it did; off, frames go as they are, rasters untouched.
// Either way, undo gives back the frames exactly.
TEST_F(UndoTest, KeepingTheFramesLook) {
  struct Row {
    const char* name;
    Command command;
    int current;
    std::vector<int> order;  // which frames remain, in which order
  };
  const Row rows[] = {
      {"delete the first", Command::Delete, 0, {1, 2}},
      {"cut the middle", Command::Cut, 1, {0, 2}},
      {"move up", Command::MoveUp, 2, {0, 2, 1}},
      {"move down", Command::MoveDown, 0, {1, 0, 2}},
  };
  for (const bool keep : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (keep ? ", look kept" : ", frames as they are"));
      commands_->SetKeepFramesLook(keep);
      Open(Optimised());
      commands_->SelectFrame(row.current, false);
      const std::string before = Fingerprint(Doc());
      const std::vector<std::vector<Color>> looks = Looks(Doc());
      std::vector<const GIFItem*> items;
      for (int f = 0; f < Doc().Count(); ++f) items.push_back(Doc().Frames(f)->Item());
      Run(row.command);
      ASSERT_EQ(Doc().Count(), int(row.order.size()));
      std::vector<std::vector<Color>> expected;
      bool raw = true;
      for (size_t i = 0; i < row.order.size(); ++i) {
        expected.push_back(looks[size_t(row.order[i])]);
        raw = raw && Doc().Frames(int(i))->Item() == items[size_t(row.order[i])];
      }
      if (keep) {
        EXPECT_EQ(Looks(Doc()), expected);
      } else {
        EXPECT_TRUE(raw);
        EXPECT_NE(Looks(Doc()), expected);  // what keeping the look is for
      }
      Run(Command::Undo);
      EXPECT_EQ(Fingerprint(Doc()), before);
      for (int f = 0; f < Doc().Count(); ++f) EXPECT_EQ(Doc().Frames(f)->Item(), items[size_t(f)]) << f;
    }
  }
}

// Copy puts the frame's full picture on the clipboard with the look kept,
// and the frame's own rectangle without; delay and comment go along.
TEST_F(UndoTest, CopyTakesTheFullPictureWithTheLookKept) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "look kept" : "frames as they are");
    commands_->SetKeepFramesLook(keep);
    Open(Optimised());
    const std::vector<Color> look = Looks(Doc())[1];
    commands_->SelectFrame(1, false);
    pages_->SetFrameComment({"square"});
    Run(Command::Copy);
    Run(Command::Paste);
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
    ASSERT_EQ(Doc().Count(), 4);
    GIFFrame& pasted = *Doc().Frames(3);
    EXPECT_EQ(pasted.Delay(), 200u);
    EXPECT_EQ(*pasted.LocateComment(false), StringList{"square"});
    if (keep) {
      EXPECT_EQ(pasted.Width(), 6);
      EXPECT_EQ(pasted.Height(), 4);
      EXPECT_EQ(Looks(Doc())[3], look);
    } else {
      EXPECT_EQ(pasted.Width(), 2);
      EXPECT_EQ(pasted.Origin(), (Point{1, 1}));
    }
  }
}

// While a picture encodes, Undo and Redo, as every command, do nothing.
TEST_F(UndoTest, UndoAndRedoWaitWhileBusy) {
  Open(FourFrames());
  Run(Command::Delete);
  Run(Command::Delete);
  Run(Command::Undo);
  Bitmap bitmap;
  bitmap.NewDib(3, 3, 24);
  clipboard_.SetBitmap(bitmap);
  commands_->Activated();
  int tries = 0;
  view_.onPendingInput = [&] {
    if (!commands_->Busy()) return;
    ++tries;
    Run(Command::Undo);
    Run(Command::Redo);
  };
  Run(Command::Paste);
  view_.onPendingInput = nullptr;
  ASSERT_GT(tries, 0);
  EXPECT_EQ(Doc().Count(), 4);
  EXPECT_EQ(view_.hints[Command::Undo], "Отменить: Вставить кадр");
  EXPECT_FALSE(History().CanRedo());  // the paste replaced the step undone
  Run(Command::Undo);
  Run(Command::Undo);
  EXPECT_EQ(Doc().Count(), 4);
}

}  // namespace
}  // namespace lorvane
