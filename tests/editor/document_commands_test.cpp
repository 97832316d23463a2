// The command layer driven without a screen: a recording window, dialogs
// the test answers, the memory clipboard, and real files in a scratch
// folder.
#include "editor/document_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec/core_formats.h"
#include "codec/gif_clipboard.h"
#include "editor/commands_fixture.h"
#include "editor/editor_fakes.h"
#include "model/gif_frame.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::GifBuilder;

const std::vector<test::Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// An animation of `frames` 4 x 2 frames, frame i filled with colour i % 4.
Bytes Animation(int frames) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kPalette4).Looping(0);
  for (int i = 0; i < frames; ++i)
    gif.GraphicControl(10).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, uint8_t(i % 4)));
  return gif.Trailer().bytes();
}

// Little-endian bytes of a RIFF chunk: id, size, data, a pad byte when odd.
Bytes Chunk(const char* id, const Bytes& data) {
  Bytes chunk(id, id + 4);
  const uint32_t size = uint32_t(data.size());
  for (int shift = 0; shift < 32; shift += 8) chunk.push_back(uint8_t(size >> shift));
  chunk.insert(chunk.end(), data.begin(), data.end());
  if (data.size() % 2) chunk.push_back(0);
  return chunk;
}

Bytes Words(std::initializer_list<uint32_t> words, int bytesEach = 4) {
  Bytes bytes;
  for (uint32_t word : words)
    for (int i = 0; i < bytesEach; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
  return bytes;
}

// An animated cursor that loads, but whose second step names icon 5 of the
// one it holds: no frame can be made of it.
Bytes AniNamingAMissingIcon() {
  // A 1 x 1 24-bit icon: directory, its one entry, then the DIB (twice the
  // height, for the mask), one pixel row and one mask row.
  Bytes icon = Words({0, 1, 1}, 2);
  for (uint8_t b : {1, 1, 0, 0}) icon.push_back(b);
  for (uint8_t b : Words({1, 24}, 2)) icon.push_back(b);
  for (uint8_t b : Words({40 + 4 + 4, 22})) icon.push_back(b);
  for (uint8_t b : Words({40, 1, 2})) icon.push_back(b);
  for (uint8_t b : Words({1, 24}, 2)) icon.push_back(b);
  for (uint8_t b : Words({0, 0, 0, 0, 0, 0})) icon.push_back(b);
  for (uint8_t b : {0, 0, 255, 0, 0, 0, 0, 0}) icon.push_back(b);

  Bytes form = {'A', 'C', 'O', 'N'};
  for (const Bytes& chunk : {Chunk("anih", Words({36, 1, 2, 0, 0, 0, 0, 6, 3})), Chunk("seq ", Words({0, 5})),
                             Chunk("LIST", [&] {
                               Bytes list = {'f', 'r', 'a', 'm'};
                               const Bytes iconChunk = Chunk("icon", icon);
                               list.insert(list.end(), iconChunk.begin(), iconChunk.end());
                               return list;
                             }())})
    form.insert(form.end(), chunk.begin(), chunk.end());
  return Chunk("RIFF", form);
}

class DocumentCommandsTest : public test::CommandsTest {
 protected:
  // Open with the dialog answering path.
  void OpenPath(const std::string& path) {
    dialogs_.openAnswers.push_back(path);
    commands_->Execute(Command::Open);
  }
  void InsertPath(const std::string& path) {
    dialogs_.openAnswers.push_back(path);
    commands_->Execute(Command::Insert);
  }
  bool On(Command c) { return view_.enabled[c]; }

};

TEST_F(DocumentCommandsTest, ANewWindow) {
  EXPECT_EQ(view_.caption, "Lorvane");
  EXPECT_EQ(view_.Status(), "Готово");
  EXPECT_FALSE(view_.pagesShown);
  for (Command c : {Command::Save, Command::SaveAs, Command::Cut, Command::Copy, Command::Delete, Command::MoveUp,
                    Command::MoveDown, Command::Preview, Command::Paste, Command::Grayscale})
    EXPECT_FALSE(On(c)) << static_cast<int>(c);
  for (Command c : {Command::New, Command::Open, Command::Insert, Command::About}) EXPECT_TRUE(On(c));
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_EQ(commands_->OpenDialog().defaultExtension, "gif");
  // The animation, or its frames as pictures.
  EXPECT_EQ(commands_->SaveDialog().filter, "CompuServe GIF Image (*.gif)|*.gif|PNG: кадры по отдельности (*.png)|*.png");

  // Paste is on when the clipboard holds a picture as the window appears.
  Bitmap bitmap;
  bitmap.NewDib(2, 2, 24);
  clipboard_.SetBitmap(bitmap);
  commands_->Activated();
  EXPECT_TRUE(On(Command::Paste));
}

TEST_F(DocumentCommandsTest, InsertIntoAnEmptyDocument) {
  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(Doc().Count(), 1);
  EXPECT_EQ(Doc().FrameIndex(), 0);
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_FALSE(On(Command::Save));
  EXPECT_TRUE(On(Command::SaveAs));
  EXPECT_TRUE(view_.pagesShown);
  EXPECT_TRUE(view_.labels[0].visible);
  EXPECT_FALSE(view_.labels[1].visible);
  EXPECT_FALSE(view_.scrollEnabled);
  EXPECT_EQ(view_.Status(), "Готово");
  EXPECT_FALSE(view_.busyCursor);
  EXPECT_EQ(commands_->OpenDialog().initialFolder, dir_.string() + "/");

  // Now New asks; Cancel changes nothing.
  commands_->Execute(Command::New);
  EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"Сохранить измения текущей анимации?"});
  EXPECT_EQ(Doc().Count(), 1);
}

// Yes on a document never saved runs Save As; when that is cancelled the
// asking command stops rather than throw the work away.
TEST_F(DocumentCommandsTest, YesThenCancelledSaveAsKeepsTheWork) {
  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  dialogs_.questionAnswers = {Answer::Yes};
  dialogs_.saveAnswers = {std::nullopt};
  commands_->Execute(Command::New);
  EXPECT_EQ(dialogs_.saveRuns.size(), 1u);
  EXPECT_EQ(Doc().Count(), 1);
  EXPECT_TRUE(commands_->DocumentModified());
  // Closing the same way keeps the window open.
  dialogs_.questionAnswers = {Answer::Yes};
  dialogs_.saveAnswers = {std::nullopt};
  EXPECT_FALSE(commands_->CloseQuery());
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  EXPECT_EQ(dialogs_.saveRuns.size(), 2u);

  // Yes, then a name: saved, and New goes on.
  const std::string saved = (dir_ / "saved.gif").string();
  dialogs_.questionAnswers = {Answer::Yes};
  dialogs_.saveAnswers = {saved};
  commands_->Execute(Command::New);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(Doc().Count(), 0);
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_EQ(view_.caption, "Lorvane");
}

TEST_F(DocumentCommandsTest, CancelBeforeOpenShowsNoDialog) {
  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  dialogs_.questionAnswers = {Answer::Cancel};
  const size_t runs = dialogs_.openRuns.size();
  commands_->Execute(Command::Open);
  EXPECT_EQ(dialogs_.openRuns.size(), runs);
  EXPECT_EQ(Doc().Count(), 1);
  EXPECT_TRUE(commands_->DocumentModified());
}

TEST_F(DocumentCommandsTest, OpenLoadsAndBindsTheFile) {
  const std::string path = Write("three.gif", Animation(3));
  OpenPath(path);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(Doc().Count(), 3);
  EXPECT_EQ(commands_->FileName(), path);
  EXPECT_EQ(view_.caption, "Lorvane - three.gif");
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_TRUE(On(Command::Save));
  EXPECT_TRUE(view_.scrollEnabled);
  EXPECT_EQ(view_.scrollMaximum, 2);
  // The dialog showed GIF files only, and has all formats again.
  ASSERT_EQ(dialogs_.openRuns.size(), 1u);
  EXPECT_EQ(dialogs_.openRuns[0].filter, "CompuServe GIF Image (*.gif)|*.gif");
  EXPECT_NE(commands_->OpenDialog().filter.find("All ("), std::string::npos);
  EXPECT_TRUE(std::find(view_.statuses.begin(), view_.statuses.end(), "Нажмите <Esc> для выхода") !=
              view_.statuses.end());
  EXPECT_EQ(view_.Status(), "Готово");
  // A file named on the command line opens the same way.
  commands_->OpenFile(Write("two.gif", Animation(2)));
  EXPECT_EQ(Doc().Count(), 2);
  EXPECT_EQ(view_.caption, "Lorvane - two.gif");
}

TEST_F(DocumentCommandsTest, OpeningAFileThatIsNotAGif) {
  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  dialogs_.questionAnswers = {Answer::No};
  const std::string notes = Write("notes.gif", Bytes{'h', 'e', 'l', 'l', 'o'});
  OpenPath(notes);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0], notes + ": Unknown GIF version");
  EXPECT_EQ(Doc().Count(), 0);
  EXPECT_EQ(commands_->FileName(), "");
  EXPECT_EQ(view_.caption, "Lorvane");
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_FALSE(view_.pagesShown);
  EXPECT_FALSE(view_.busyCursor);
}

// Opening a damaged file shows what is left of it and tells the user what
// was wrong, naming the file; Save then writes a sound file. A file of no
// bytes, or one with no image, says so.
TEST_F(DocumentCommandsTest, OpeningADamagedFileSaysWhatWasKept) {
  GifBuilder gif;
  gif.Header().Screen(4, 2, kPalette4);
  for (int i = 0; i < 3; ++i) gif.GraphicControl(10).SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, uint8_t(i)));
  Bytes bytes = gif.bytes();
  bytes.resize(bytes.size() - 4);  // inside the last frame's pixels
  const std::string path = Write("cut.gif", bytes);
  OpenPath(path);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(Doc().Count(), 3);
  ASSERT_EQ(dialogs_.informations.size(), 1u);
  EXPECT_EQ(dialogs_.informations[0],
            "Файл «cut.gif» повреждён. Открыто то, что удалось прочитать (кадров: 3); при сохранении повреждённые "
            "кадры будут записаны заново.\n\nframe 3: the file ends inside its pixel data");
  EXPECT_EQ(commands_->FileName(), path);
  commands_->Execute(Command::Save);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  GIFImage reread;
  test::LoadGif(reread, Read(path));
  reread.CheckAllFrames();
  EXPECT_EQ(reread.Count(), 3);
  EXPECT_TRUE(reread.DamageReport().empty());

  // A sound file says nothing.
  OpenPath(Write("three.gif", Animation(3)));
  EXPECT_EQ(dialogs_.informations.size(), 1u);

  OpenPath(Write("screen.gif", GifBuilder().Header().Screen(4, 2, kPalette4).Trailer().bytes()));
  ASSERT_EQ(dialogs_.informations.size(), 2u);
  EXPECT_EQ(dialogs_.informations[1], "В файле «screen.gif» нет ни одного кадра.");

  const std::string empty = Write("empty.gif", {});
  OpenPath(empty);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0], "The file \"" + empty + "\" is empty (0 bytes): it holds no GIF image");
  EXPECT_EQ(dialogs_.informations.size(), 2u);
}

// Esc while the frames after the first are decoded keeps those decoded so
// far; the file is no longer bound, so Save asks for a name instead of
// writing the remains over it.
TEST_F(DocumentCommandsTest, EscWhileAFileDecodes) {
  const std::string path = Write("many.gif", Animation(12));
  int passes = 0;
  view_.onPendingInput = [&] {
    // Input is processed at the start and end of every frame's decoding:
    // Esc arrives during the fourth frame.
    if (commands_->Loading() && ++passes == 7) commands_->KeyPress(27);
  };
  OpenPath(path);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_GT(Doc().Count(), 0);
  EXPECT_LT(Doc().Count(), 12);
  EXPECT_TRUE(Doc().Damaged());
  EXPECT_LT(Doc().FrameIndex(), Doc().Count());
  EXPECT_EQ(view_.scrollMaximum, Doc().Count() - 1);
  EXPECT_EQ(commands_->FileName(), "");
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_FALSE(On(Command::Save));
  EXPECT_FALSE(commands_->Loading());

  // Esc while the first frame decodes: nothing is loaded, nothing reported.
  view_.onPendingInput = [&] {
    if (commands_->Loading()) commands_->KeyPress(27);
  };
  OpenPath(path);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(Doc().Count(), 0);
  // Esc when nothing loads is not taken.
  EXPECT_FALSE(commands_->KeyPress(27));
}

TEST_F(DocumentCommandsTest, WhileBusyNothingElseActsOnTheDocument) {
  test::LoadGif(Doc(), Animation(3));  // frames 1 and 2 are not decoded yet
  // Were a command let in, the question would be answered No and it would
  // go on: New would empty the document, closing would be allowed.
  dialogs_.questionAnswers = {Answer::No, Answer::No, Answer::No, Answer::No};
  int inputs = 0;
  bool triedClose = true, inside = false;
  view_.onPendingInput = [&] {
    // A user clicking about while the pasted frame encodes.
    ASSERT_TRUE(commands_->Busy());
    ASSERT_FALSE(inside) << "input let in again while it was handled";
    inside = true;
    ++inputs;
    commands_->Execute(Command::Delete);
    commands_->Execute(Command::New);
    commands_->ThumbnailClicked(0);
    commands_->ScrollChanged(0);
    triedClose = commands_->CloseQuery();
    EXPECT_FALSE(view_.enabled[Command::Paste]);
    // A frame not decoded yet is not decoded for a paint now; one decoded
    // paints.
    EXPECT_EQ(commands_->Thumbnail(1).frame, nullptr);
    EXPECT_NE(commands_->Thumbnail(0).frame, nullptr);
    inside = false;
  };
  Bitmap bitmap;
  bitmap.NewDib(3, 3, 24);
  bitmap.ScanLine(0)[0] = 200;
  clipboard_.SetBitmap(bitmap);
  commands_->Activated();
  commands_->Execute(Command::Paste);
  view_.onPendingInput = nullptr;
  EXPECT_GT(inputs, 0);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_FALSE(triedClose);
  EXPECT_EQ(Doc().Count(), 4);
  EXPECT_EQ(Doc().FrameIndex(), 3);
  EXPECT_TRUE(On(Command::Paste));  // back on once the encoding is over

  // Free again: closing asks.
  dialogs_.questionAnswers = {Answer::Cancel};
  EXPECT_FALSE(commands_->CloseQuery());
  EXPECT_EQ(dialogs_.questions.size(), 1u);
}

// Input that waited behind the Save As or Insert dialog is let in only once
// the command is busy: a queued Delete must not run in between.
TEST_F(DocumentCommandsTest, InputQueuedBehindADialogFindsTheCommandBusy) {
  OpenPath(Write("three.gif", Animation(3)));
  view_.onPendingInput = [&] { commands_->Execute(Command::Delete); };
  const std::string saved = (dir_ / "saved.gif").string();
  dialogs_.saveAnswers = {saved};
  commands_->Execute(Command::SaveAs);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(Doc().Count(), 3);
  GIFImage reread;
  test::LoadGif(reread, Read(saved));
  EXPECT_EQ(reread.Count(), 3);

  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(Doc().Count(), 4);
}

// A frame decoded for a paint (or for the pages) takes no input while it
// decodes: a repaint then would paint, or decode, the same frame half done.
TEST_F(DocumentCommandsTest, DecodingForAPaintTakesNoInput) {
  test::LoadGif(Doc(), Animation(3));  // only frame 0 is decoded
  int pending = 0;
  view_.onPendingInput = [&] { ++pending; };
  ASSERT_NE(commands_->Thumbnail(2).frame, nullptr);
  EXPECT_EQ(Doc().Frames(2)->Width(), 4);
  EXPECT_EQ(pending, 0);
}

TEST_F(DocumentCommandsTest, SaveAsOnAnEmptyDocumentDoesNothing) {
  commands_->SaveAs();
  EXPECT_TRUE(dialogs_.saveRuns.empty());
}

TEST_F(DocumentCommandsTest, SavingWritesTheFileAndAFailedSaveLeavesItAlone) {
  const std::string path = Write("three.gif", Animation(3));
  OpenPath(path);
  commands_->Execute(Command::Delete);
  EXPECT_TRUE(commands_->DocumentModified());
  commands_->Execute(Command::Save);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_FALSE(commands_->DocumentModified());
  GIFImage reread;
  test::LoadGif(reread, Read(path));
  EXPECT_EQ(reread.Count(), 2);

  // A frame whose raster is cut short cannot be written: the error is
  // shown, the file keeps its bytes, the changes stay unsaved.
  const Bytes before = Read(path);
  commands_->Execute(Command::MoveDown);
  MemoryStream& raster = *Doc().Frames(0)->Item()->ImageData;
  raster.SetSize(raster.Size() - 3);
  commands_->Execute(Command::Save);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0], "GIF image data is incomplete");
  EXPECT_EQ(Read(path), before);
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_FALSE(view_.busyCursor);
  EXPECT_EQ(view_.Status(), "Готово");
}

TEST_F(DocumentCommandsTest, CopyPasteCutAndDelete) {
  OpenPath(Write("three.gif", Animation(3)));
  commands_->SelectFrame(1, false);
  commands_->Execute(Command::Copy);
  EXPECT_EQ(clipboard_.Formats(), (std::vector<std::string>{kGIFClipboardFormat, kBitmapClipboardFormat}));
  EXPECT_TRUE(On(Command::Paste));
  EXPECT_FALSE(commands_->DocumentModified());
  commands_->Execute(Command::Paste);
  ASSERT_EQ(Doc().Count(), 4);
  EXPECT_EQ(Doc().FrameIndex(), 3);
  EXPECT_EQ(Doc().Frames(3)->Delay(), Doc().Frames(1)->Delay());
  EXPECT_TRUE(commands_->DocumentModified());

  // Cut of the only frame leaves an empty document and the frame on the
  // clipboard. (Cancel to the question stops the open.)
  commands_->OpenFile(Write("one.gif", test::SingleFrameGif("89a")));
  EXPECT_EQ(Doc().Count(), 4);
  EXPECT_TRUE(dialogs_.errors.empty());
  dialogs_.questionAnswers = {Answer::No};
  commands_->OpenFile(Write("one.gif", test::SingleFrameGif("89a")));
  clipboard_.Clear();
  commands_->Execute(Command::Cut);
  EXPECT_EQ(Doc().Count(), 0);
  EXPECT_TRUE(clipboard_.HasFormat(kGIFClipboardFormat));
  EXPECT_FALSE(view_.pagesShown);
  EXPECT_FALSE(On(Command::Cut));
  EXPECT_TRUE(On(Command::Paste));
}

TEST_F(DocumentCommandsTest, MovingFramesAndTheEnds) {
  OpenPath(Write("three.gif", Animation(3)));
  commands_->SelectFrame(0, false);
  EXPECT_FALSE(On(Command::MoveUp));
  commands_->MoveUp();
  EXPECT_FALSE(commands_->DocumentModified());
  commands_->Execute(Command::MoveDown);
  EXPECT_EQ(Doc().FrameIndex(), 1);
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_TRUE(On(Command::MoveUp));
  EXPECT_TRUE(On(Command::MoveDown));

  OpenPath(Write("three.gif", Animation(3)));  // the fake answers Cancel to the question
  dialogs_.questionAnswers = {Answer::No};
  OpenPath(Write("three.gif", Animation(3)));
  commands_->SelectFrame(2, false);
  EXPECT_FALSE(On(Command::MoveDown));
  commands_->MoveDown();
  EXPECT_FALSE(commands_->DocumentModified());
}

// Six frames: the strip scrolls as little as needed, and the number labels
// follow the first box.
TEST_F(DocumentCommandsTest, ThumbnailScrollingWithSixFrames) {
  OpenPath(Write("six.gif", Animation(6)));
  view_.SetScrollPosition(5);
  EXPECT_EQ(Doc().FrameIndex(), 5);
  EXPECT_EQ(commands_->FirstThumbnail(), 2);
  for (int box = 0; box < 4; ++box) {
    EXPECT_TRUE(view_.labels[box].visible);
    EXPECT_EQ(view_.labels[box].number, box + 3);
  }
  commands_->ThumbnailClicked(1);  // frame 3
  EXPECT_EQ(Doc().FrameIndex(), 3);
  EXPECT_EQ(commands_->FirstThumbnail(), 2);
  EXPECT_EQ(view_.scrollPosition, 3);
  EXPECT_TRUE(commands_->Thumbnail(1).outlined);
  EXPECT_FALSE(commands_->Thumbnail(0).outlined);
  view_.SetScrollPosition(0);
  EXPECT_EQ(commands_->FirstThumbnail(), 0);

  // The last frame deleted with frames 2..5 showing: box 3 stays empty.
  view_.SetScrollPosition(5);
  commands_->Execute(Command::Delete);
  EXPECT_EQ(Doc().Count(), 5);
  EXPECT_EQ(Doc().FrameIndex(), 4);
  EXPECT_EQ(commands_->FirstThumbnail(), 2);
  EXPECT_EQ(commands_->Thumbnail(3).frame, nullptr);
  EXPECT_FALSE(view_.labels[3].visible);
  EXPECT_EQ(view_.scrollMaximum, 4);
  // A click on the empty box changes nothing.
  commands_->ThumbnailClicked(3);
  EXPECT_EQ(Doc().FrameIndex(), 4);
}

TEST_F(DocumentCommandsTest, ThumbnailsDrawWhereTheFrameSits) {
  GifBuilder gif;
  gif.Header().Screen(400, 300, kPalette4).SimpleImage(0, 0, 400, 300, std::vector<uint8_t>(120000, 1));
  gif.SimpleImage(200, 100, 100, 100, std::vector<uint8_t>(10000, 2));
  OpenPath(Write("placed.gif", gif.Trailer().bytes()));
  const ThumbnailPicture placed = commands_->Thumbnail(1);
  EXPECT_EQ(placed.target.Left, 44);
  EXPECT_EQ(placed.target.Top, 23);
  EXPECT_EQ(placed.target.Right, 64);
  EXPECT_EQ(placed.target.Bottom, 43);
  view_.reflectPosition = false;
  const ThumbnailPicture alone = commands_->Thumbnail(1);
  EXPECT_EQ(alone.target.Right, 3 + 61);
  EXPECT_EQ(alone.target.Bottom, 3 + 61);
}

// Files dropped on the window, or chosen together in the Insert dialog,
// come in order; one that cannot be taken is reported and the others still
// come.
TEST_F(DocumentCommandsTest, SeveralFilesComeInOrderAndABadOneIsReported) {
  const std::vector<std::string> files = {Write("a.gif", Animation(1)), Write("broken.bmp", Bytes{'B', 'M', 1, 2}),
                                          Write("b.gif", GifBuilder()
                                                             .Header()
                                                             .Screen(2, 2, kPalette4)
                                                             .SimpleImage(0, 0, 2, 2, {3, 3, 3, 3})
                                                             .Trailer()
                                                             .bytes())};
  commands_->InsertFiles(files);
  dialogs_.openFilesAnswers = {files};
  commands_->Execute(Command::Insert);
  ASSERT_EQ(dialogs_.openRuns.size(), 1u);
  ASSERT_EQ(dialogs_.errors.size(), 2u);
  for (const std::string& error : dialogs_.errors) EXPECT_EQ(error.find(files[1]), 0u) << error;
  ASSERT_EQ(Doc().Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Doc().Frames(i)->Width(), i % 2 == 0 ? 4 : 2) << i;
  EXPECT_EQ(Doc().FrameIndex(), 3);
  EXPECT_FALSE(commands_->Busy());
}

// Files dropped while a file loads, or while the changes are saved on
// closing, are not lost: they come in once the layer is free (and the
// window stays open to show them).
TEST_F(DocumentCommandsTest, FilesDroppedWhileBusyComeInWhenItIsOver) {
  const std::string red = Write("red.gif", Animation(2));  // frames of colours 0 and 1
  const std::string two = Write("two.gif", GifBuilder()
                                               .Header()
                                               .Screen(2, 2, kPalette4)
                                               .SimpleImage(0, 0, 2, 2, {3, 3, 3, 3})
                                               .Trailer()
                                               .bytes());
  bool dropped = false;
  view_.onPendingInput = [&] {
    if (commands_->Loading() && !dropped) {
      dropped = true;
      commands_->InsertFiles({two, red});
    }
  };
  OpenPath(Write("three.gif", Animation(3)));
  view_.onPendingInput = nullptr;
  ASSERT_TRUE(dropped);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  // The animation dropped brings both its frames.
  ASSERT_EQ(Doc().Count(), 6);
  EXPECT_EQ(Doc().Frames(3)->Width(), 2);
  EXPECT_EQ(Doc().Frames(4)->Width(), 4);
  EXPECT_EQ(Doc().Frames(5)->Width(), 4);
  EXPECT_EQ(Doc().FrameIndex(), 5);
  EXPECT_EQ(commands_->FileName(), (dir_ / "three.gif").string());
  EXPECT_TRUE(commands_->DocumentModified());

  dropped = false;
  view_.onPendingInput = [&] {
    if (commands_->Busy() && !dropped) {
      dropped = true;
      commands_->InsertFiles({two});
    }
  };
  // Saving re-encodes a frame whose raster is gone, so input is let in.
  Doc().Frames(0)->Item()->ImageData->SetSize(0);
  dialogs_.questionAnswers = {Answer::Yes};
  EXPECT_FALSE(commands_->CloseQuery());
  view_.onPendingInput = nullptr;
  ASSERT_TRUE(dropped);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(Doc().Count(), 7);
  EXPECT_TRUE(commands_->DocumentModified());
}

// After every frame is deleted there is nothing that can be saved: New and
// closing go on without asking.
TEST_F(DocumentCommandsTest, AnEmptiedDocumentAsksNothing) {
  OpenPath(Write("three.gif", Animation(3)));
  for (int i = 0; i < 3; ++i) commands_->Execute(Command::Delete);
  ASSERT_EQ(Doc().Count(), 0);
  EXPECT_TRUE(commands_->DocumentModified());
  dialogs_.questionAnswers = {Answer::Yes, Answer::Yes};
  EXPECT_TRUE(commands_->CloseQuery());
  commands_->Execute(Command::New);
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_FALSE(commands_->DocumentModified());
  EXPECT_EQ(commands_->FileName(), "");
  EXPECT_EQ(view_.caption, "Lorvane");
  // Open goes on too.
  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  commands_->Execute(Command::Delete);
  OpenPath(Write("two.gif", Animation(2)));
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_EQ(Doc().Count(), 2);
}

// New after every frame was deleted starts an empty document: nothing of
// the old animation carries into the next Save As.
TEST_F(DocumentCommandsTest, NewForgetsTheOldAnimationWhenItsFramesAreGone) {
  const std::vector<test::Rgb> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  GifBuilder gif;
  gif.Header().Screen(4, 2, palette, /*background=*/2).Looping(5);
  gif.SimpleImage(0, 0, 4, 2, std::vector<uint8_t>(8, 1)).Comment({"old comment"});
  OpenPath(Write("old.gif", gif.Trailer().bytes()));
  ASSERT_EQ(Doc().Comment(), StringList{"old comment"});
  ASSERT_TRUE(Doc().LoopEnabled());
  commands_->Execute(Command::Delete);
  dialogs_.questionAnswers = {Answer::No};
  commands_->Execute(Command::New);
  EXPECT_TRUE(Doc().Comment().empty());
  EXPECT_FALSE(Doc().LoopEnabled());
  EXPECT_EQ(Doc().Background(), clNone);
  EXPECT_EQ(Doc().Data()->ColorTable.Count, 0);

  InsertPath(Write("new.gif", test::SingleFrameGif("89a")));
  const std::string saved = (dir_ / "new-saved.gif").string();
  dialogs_.saveAnswers = {saved};
  commands_->Execute(Command::SaveAs);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  GIFImage reread;
  test::LoadGif(reread, Read(saved));
  EXPECT_TRUE(reread.Comment().empty());
  EXPECT_FALSE(reread.LoopEnabled());
  EXPECT_EQ(reread.Background(), clNone);
  for (int i = 0; i < reread.Data()->ColorTable.Count; ++i)
    EXPECT_NE(reread.Data()->ColorTable.Entries[size_t(i)], (GIFColorEntry{70, 80, 90})) << i;
}

// Save As proposes the document's own name, never one of the animation
// before it.
TEST_F(DocumentCommandsTest, SaveAsProposesOnlyTheDocumentsOwnName) {
  const std::string first = Write("first.gif", Animation(2));
  OpenPath(first);
  commands_->Execute(Command::SaveAs);  // the fake cancels
  ASSERT_EQ(dialogs_.saveRuns.size(), 1u);
  EXPECT_EQ(dialogs_.saveRuns[0].fileName, first);
  EXPECT_EQ(dialogs_.saveRuns[0].initialFolder, dir_.string() + "/");

  // A new animation.
  dialogs_.questionAnswers = {Answer::No};
  commands_->Execute(Command::New);
  InsertPath(Write("one.gif", test::SingleFrameGif("89a")));
  commands_->Execute(Command::SaveAs);
  ASSERT_EQ(dialogs_.saveRuns.size(), 2u);
  EXPECT_EQ(dialogs_.saveRuns[1].fileName, "");
  EXPECT_EQ(dialogs_.saveRuns[1].initialFolder, dir_.string() + "/");

  // Another file, opened but not bound (Esc cut its load short).
  dialogs_.saveAnswers = {(dir_ / "named.gif").string()};
  commands_->Execute(Command::SaveAs);
  int passes = 0;
  view_.onPendingInput = [&] {
    if (commands_->Loading() && ++passes == 7) commands_->KeyPress(27);
  };
  dialogs_.questionAnswers = {Answer::No};
  OpenPath(Write("many.gif", Animation(12)));
  view_.onPendingInput = nullptr;
  ASSERT_GT(Doc().Count(), 0);
  ASSERT_EQ(commands_->FileName(), "");
  commands_->Execute(Command::SaveAs);
  ASSERT_EQ(dialogs_.saveRuns.size(), 4u);
  EXPECT_EQ(dialogs_.saveRuns[3].fileName, "");
}

// Encoding and saving change what the pages show (the encoded picture, the
// version, the file name) without a notification the view acts on: the view
// is refreshed once they are over.
TEST_F(DocumentCommandsTest, TheViewIsRefreshedAfterEncodingAndSaving) {
  int fillsWhileBusy = -1;
  view_.onPendingInput = [&] {
    if (commands_->Busy()) fillsWhileBusy = view_.fills;
  };
  Bitmap bitmap;
  bitmap.NewDib(3, 3, 24);
  clipboard_.SetBitmap(bitmap);
  commands_->Activated();
  commands_->Execute(Command::Paste);
  ASSERT_GE(fillsWhileBusy, 0);
  EXPECT_GT(view_.fills, fillsWhileBusy);

  const std::string saved = (dir_ / "saved.gif").string();
  dialogs_.saveAnswers = {saved};
  fillsWhileBusy = -1;
  commands_->Execute(Command::SaveAs);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  ASSERT_GE(fillsWhileBusy, 0);
  EXPECT_GT(view_.fills, fillsWhileBusy);
  EXPECT_TRUE(On(Command::Save));  // the file now bound

  const int fills = view_.fills;
  commands_->Execute(Command::Save);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_GT(view_.fills, fills);
}

// A picture that cannot be loaded, and one that loads but of which no frame
// can be made, leave the document as it was.
TEST_F(DocumentCommandsTest, AFailedInsertLeavesTheDocumentAsItWas) {
  OpenPath(Write("three.gif", Animation(3)));
  struct Row {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  const Row rows[] = {
      {"picture.xyz", Bytes{1, 2, 3}, "Unknown picture file extension (.xyz)"},
      {"missing-icon.ani", AniNamingAMissingIcon(), "List index out of bounds (5)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialogs_.errors.clear();
    const std::string path = Write(row.name, row.bytes);
    InsertPath(path);
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0], path + ": " + row.error);
    EXPECT_EQ(Doc().Count(), 3);
    EXPECT_EQ(Doc().FrameIndex(), 0);
    EXPECT_FALSE(commands_->DocumentModified());
    EXPECT_FALSE(view_.busyCursor);
  }
}

// While a file loads, the bar moves in steps of at least 10 percent and
// starts again at 0 with each frame's pass; outside a load, save or
// encoding nothing is shown.
TEST_F(DocumentCommandsTest, ProgressMovesInStepsOfTenPercent) {
  GifBuilder gif;
  gif.Header().Screen(64, 64, kPalette4);
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> pixels(64 * 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + f) % 4);
    gif.SimpleImage(0, 0, 64, 64, pixels);
  }
  OpenPath(Write("noise.gif", gif.Trailer().bytes()));
  ASSERT_TRUE(dialogs_.errors.empty());
  int last = 0, shown = 0;
  for (int p : view_.progress) {
    if (p != 0) {
      EXPECT_GE(p, last + 10);
      ++shown;
    }
    last = p;
  }
  EXPECT_GT(shown, 3);

  view_.progress.clear();
  commands_->DocumentProgress(psRunning, 50, "");
  commands_->DocumentProgress(psEnding, 0, "GIF encoded data is corrupt");
  EXPECT_TRUE(view_.progress.empty());
  EXPECT_EQ(view_.Status(), "Готово");
}

TEST_F(DocumentCommandsTest, PaintingErrorsAreReportedOncePerFailure) {
  commands_->ReportError("thumbnail 0", "Wrong number of colors; must be a power of 2");
  commands_->ReportError("thumbnail 0", "Wrong number of colors; must be a power of 2");
  EXPECT_EQ(dialogs_.errors.size(), 1u);
  commands_->ClearError("thumbnail 0");
  commands_->ReportError("thumbnail 0", "Wrong number of colors; must be a power of 2");
  EXPECT_EQ(dialogs_.errors.size(), 2u);
}

TEST_F(DocumentCommandsTest, GrayscaleAndPreview) {
  OpenPath(Write("three.gif", Animation(3)));
  commands_->Execute(Command::Preview);
  EXPECT_EQ(view_.previews, 1);
  EXPECT_FALSE(commands_->DocumentModified());
  commands_->Execute(Command::Grayscale);
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_TRUE(Doc().Frames(1)->Grayscale());
  EXPECT_FALSE(view_.busyCursor);
}

}  // namespace
}  // namespace lorvane
