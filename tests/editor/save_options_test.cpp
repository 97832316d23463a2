// The editor's save options (optimise on save, dithering, the fine median
// cut), the size a save will write as the status line shows it, and Save As
// writing the frames as PNG pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "codec/core_formats.h"
#include "codec/png_writer.h"
#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "editor/document_commands.h"
#include "editor/commands_fixture.h"
#include "editor/editor_fakes.h"
#include "editor/frame_export.h"
#include "editor/save_size.h"
#include "model/gif_frame.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "player/rgba_playback.h"
#include "support/gif_builder.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::GifBuilder;

// Runs the work at once, on the calling thread.
class InlineRunner : public BackgroundRunner {
 public:
  void Run(std::function<void()> work, std::function<void()> done) override {
    work();
    done();
  }
};

// Runs each work on a thread of its own once the gate is open; what is done
// afterwards waits for the test's thread to take it (Deliver), as the
// window's event loop would.
class GatedRunner : public BackgroundRunner {
 public:
  ~GatedRunner() override {
    Open();
    for (std::thread& t : threads_) t.join();
  }
  void Run(std::function<void()> work, std::function<void()> done) override {
    ++started;
    threads_.emplace_back([this, work = std::move(work), done = std::move(done)] {
      {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
      }
      work();
      std::lock_guard lock(mutex_);
      finished_.push_back(done);
      delivered_.notify_all();
    });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // Runs what finished, on this thread, until no work is left running.
  void Deliver() {
    while (true) {
      std::function<void()> done;
      {
        std::unique_lock lock(mutex_);
        if (taken_ == started) return;
        delivered_.wait(lock, [this] { return !finished_.empty(); });
        done = finished_.front();
        finished_.erase(finished_.begin());
        ++taken_;
      }
      done();
    }
  }
  int started = 0;

 private:
  std::mutex mutex_;
  std::condition_variable opened_, delivered_;
  bool open_ = false;
  std::vector<std::function<void()>> finished_;
  int taken_ = 0;
  std::vector<std::thread> threads_;
};

const std::vector<test::Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// 24 x 24 frames that each show the one before with one more 3 x 3 square
// drawn: every frame stored whole, which optimising crops to the square.
Bytes GrowingSquares(int frames) {
  GifBuilder gif;
  gif.Header().Screen(24, 24, kPalette4).Looping(0);
  std::vector<uint8_t> pixels(24 * 24, 0);
  for (int i = 0; i < frames; ++i) {
    const int x0 = (i * 3) % 24, y0 = (i * 3 / 24 * 3) % 24;
    for (int y = y0; y < y0 + 3; ++y)
      for (int x = x0; x < x0 + 3; ++x) pixels[size_t(y * 24 + x)] = uint8_t(1 + i % 3);
    gif.GraphicControl(10, 1).SimpleImage(0, 0, 24, 24, pixels);
  }
  return gif.Trailer().bytes();
}

class SaveOptionsTest : public test::CommandsTest {
 protected:
  void TearDown() override {
    CommandsTest::TearDown();
    DefaultReductionMethod = rmFrequencyOfUse;
    DefaultDither = dmNone;
  }

  // A true-colour picture of more colours than a GIF holds: a smooth
  // gradient, where dithering shows.
  std::string Gradient(const std::string& name, int shift = 0) {
    Bitmap bitmap;
    bitmap.NewDib(40, 30, 24);
    for (int y = 0; y < 30; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < 40; ++x) {
        row[x * 3 + 0] = uint8_t(x * 6 + shift);
        row[x * 3 + 1] = uint8_t(y * 8);
        row[x * 3 + 2] = uint8_t((x + y) * 3);
      }
    }
    const std::string path = (dir_ / name).string();
    bitmap.SaveToFile(path);
    return path;
  }
  void Open(const std::string& path) {
    dialogs_.openAnswers.push_back(path);
    commands_->Execute(Command::Open);
  }
  void Insert(const std::string& path) {
    dialogs_.openAnswers.push_back(path);
    commands_->Execute(Command::Insert);
  }
  Bytes SaveAs(const std::string& name) {
    const std::string path = (dir_ / name).string();
    dialogs_.saveAnswers.push_back(path);
    commands_->Execute(Command::SaveAs);
    EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
    return Read(path);
  }
  // Every frame's picture as playback shows it.
  static std::vector<std::vector<uint8_t>> Played(const Bytes& gif) {
    GIFImage image;
    MemoryStream stream;
    stream.Adopt(gif);
    image.LoadFromStream(stream);
    std::vector<std::vector<uint8_t>> pictures;
    RgbaPlayback playback(image);
    while (playback.Step()) pictures.push_back(playback.Pixels());
    return pictures;
  }
  static Bytes Raster(GIFFrame& frame) {
    const MemoryStream& data = *frame.Item()->ImageData;
    return Bytes(data.Memory(), data.Memory() + data.Length());
  }

};

TEST_F(SaveOptionsTest, OptimisedSaveIsSmallerPlaysTheSameAndLeavesTheDocument) {
  Open(Write("squares.gif", GrowingSquares(12)));
  ASSERT_EQ(commands_->Document().Count(), 12);
  EXPECT_FALSE(commands_->OptimizeOnSave());
  const Bytes plain = SaveAs("plain.gif");

  commands_->SetOptimizeOnSave(true);
  std::vector<const GIFItem*> rasters;
  for (int i = 0; i < 12; ++i) rasters.push_back(commands_->Document().Frames(i)->Item());
  const Bytes optimised = SaveAs("optimised.gif");

  EXPECT_LT(optimised.size(), plain.size() * 2 / 3);
  EXPECT_EQ(Played(optimised), Played(plain));
  // What the editor holds, and shows, is the document as it was.
  GIFImage& document = commands_->Document();
  ASSERT_EQ(document.Count(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(document.Frames(i)->Item(), rasters[size_t(i)]) << "frame " << i;
    EXPECT_EQ(document.Frames(i)->Width(), 24);
  }
  EXPECT_FALSE(commands_->DocumentModified());
  // Saved again without the option: the plain file once more.
  commands_->SetOptimizeOnSave(false);
  EXPECT_EQ(SaveAs("again.gif"), plain);
}

TEST_F(SaveOptionsTest, DitheringAndTheFineMedianCutChangeOnlyFramesEncodedAfterwards) {
  const std::string picture = Gradient("gradient.bmp");
  Insert(picture);
  ASSERT_EQ(commands_->Document().Count(), 1);
  const Bytes first = Raster(*commands_->Document().Frames(0));

  commands_->SetDither(dmFloydSteinberg);
  EXPECT_EQ(DefaultDither, dmFloydSteinberg);
  Insert(picture);
  commands_->SetDither(dmOrdered);
  Insert(picture);
  commands_->SetDither(dmNone);
  commands_->SetReductionMethod(rmFineQuantizing);
  EXPECT_EQ(DefaultReductionMethod, rmFineQuantizing);
  Insert(picture);
  GIFImage& document = commands_->Document();
  ASSERT_EQ(document.Count(), 4);

  // The frame encoded before keeps its bytes; each later one is encoded
  // with what was chosen, and differs from the plain one.
  EXPECT_EQ(Raster(*document.Frames(0)), first);
  const Bytes fs = Raster(*document.Frames(1));
  const Bytes ordered = Raster(*document.Frames(2));
  const Bytes fine = Raster(*document.Frames(3));
  EXPECT_NE(fs, first);
  EXPECT_NE(ordered, first);
  EXPECT_NE(ordered, fs);
  EXPECT_NE(fine, first);

  // Values outside the lists change nothing.
  commands_->SetDither(7);
  commands_->SetReductionMethod(rmGrayscale);
  commands_->SetReductionMethod(42);
  EXPECT_EQ(DefaultDither, dmNone);
  EXPECT_EQ(DefaultReductionMethod, rmFineQuantizing);
}

TEST_F(SaveOptionsTest, TheSizeShownIsTheSizeOfTheFileThenSaved) {
  struct Case {
    bool optimize;
    DitherMethod dither;
    ReductionMethod method;
  };
  const Case cases[] = {
      {false, dmNone, rmFrequencyOfUse},       {true, dmNone, rmFrequencyOfUse},
      {false, dmFloydSteinberg, rmQuantizing}, {true, dmFloydSteinberg, rmQuantizing},
      {false, dmOrdered, rmFineQuantizing},    {true, dmOrdered, rmFineQuantizing},
      {true, dmNone, rmTruncate666},
  };
  InlineRunner runner;
  std::vector<std::string> shown;
  commands_->ShowSaveSize(runner, [&](const std::string& text) { shown.push_back(text); });
  // Nothing to save: nothing to show.
  ASSERT_NE(commands_->SaveSize(), nullptr);
  EXPECT_EQ(commands_->SaveSize()->Text(), "");

  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row);
    commands_->NewDocument();
    commands_->SetOptimizeOnSave(c.optimize);
    commands_->SetDither(c.dither);
    commands_->SetReductionMethod(c.method);
    Open(Write("squares.gif", GrowingSquares(6)));
    Insert(Gradient("a.bmp"));
    Insert(Gradient("b.bmp", 40));
    // A page-like edit, which goes through Edit.
    commands_->Edit("delay", [&] { commands_->Document().Frames(2)->SetDelay(70); });

    const SaveSizeCounter& size = *commands_->SaveSize();
    ASSERT_TRUE(size.Plain().has_value());
    EXPECT_EQ(size.Optimized().has_value(), c.optimize);
    const uint64_t plainCount = *size.Plain();
    const std::optional<uint64_t> optimisedCount = size.Optimized();
    const std::string text = size.Text();

    const Bytes saved = SaveAs("saved-" + std::to_string(row) + ".gif");
    EXPECT_EQ(saved.size(), c.optimize ? *optimisedCount : plainCount);
    if (c.optimize) {
      EXPECT_LT(*optimisedCount, plainCount);
      EXPECT_EQ(text, "≈ " + SizeText(plainCount) + " (оптимизировано: " + SizeText(*optimisedCount) + ")");
    } else {
      EXPECT_EQ(text, "≈ " + SizeText(plainCount));
    }
    EXPECT_EQ(shown.back(), text);
    ++row;
  }
}

// Insert and dropped files change the document while it is busy, when no
// copy can be counted: the count must still follow once they are over.
TEST_F(SaveOptionsTest, TheSizeIsCountedAfterAnInsertAndADrop) {
  InlineRunner runner;
  commands_->ShowSaveSize(runner, nullptr);
  commands_->SetOptimizeOnSave(true);
  Open(Write("squares.gif", GrowingSquares(4)));
  const SaveSizeCounter& size = *commands_->SaveSize();
  ASSERT_TRUE(size.Plain().has_value());
  const uint64_t opened = *size.Plain();

  Insert(Gradient("a.bmp"));
  ASSERT_TRUE(size.Plain().has_value());
  ASSERT_TRUE(size.Optimized().has_value());
  EXPECT_GT(*size.Plain(), opened);
  EXPECT_TRUE(size.Idle());
  const uint64_t inserted = *size.Plain();

  commands_->InsertFiles({Gradient("b.bmp", 40)});
  ASSERT_TRUE(size.Plain().has_value());
  EXPECT_GT(*size.Plain(), inserted);
  const uint64_t optimised = *size.Optimized();
  EXPECT_EQ(SaveAs("saved.gif").size(), optimised);
}

TEST_F(SaveOptionsTest, SizeTexts) {
  EXPECT_EQ(SizeText(0), "0 Б");
  EXPECT_EQ(SizeText(1023), "1023 Б");
  EXPECT_EQ(SizeText(1024), "1,0 КБ");
  EXPECT_EQ(SizeText(640 * 1024), "640 КБ");
  EXPECT_EQ(SizeText(1258291), "1,2 МБ");
  EXPECT_EQ(SaveSizeText(1258291, true, 640 * 1024), "≈ 1,2 МБ (оптимизировано: 640 КБ)");
  EXPECT_EQ(SaveSizeText(1258291, true, std::nullopt), "≈ 1,2 МБ (оптимизировано: …)");
  EXPECT_EQ(SaveSizeText(900, false, std::nullopt), "900 Б");
  EXPECT_EQ(SaveSizeText(std::nullopt, true, 5), "");
}

TEST_F(SaveOptionsTest, TheCountWorksOnACopyThatSharesNothingCounted) {
  Open(Write("squares.gif", GrowingSquares(5)));
  Insert(Gradient("a.bmp"));
  GIFImage& document = commands_->Document();
  std::vector<int32_t> counts;
  for (int i = 0; i < document.Count(); ++i) counts.push_back(document.Frames(i)->Item()->RefCount());
  const int32_t dataCount = document.Data()->RefCount();

  std::unique_ptr<GIFImage> copy = document.DetachedCopy();
  ASSERT_EQ(copy->Count(), document.Count());
  EXPECT_NE(copy->Data(), document.Data());
  for (int i = 0; i < document.Count(); ++i) {
    EXPECT_NE(copy->Frames(i)->Item(), document.Frames(i)->Item());
    EXPECT_EQ(copy->Frames(i)->Item()->RefCount(), 1);
    EXPECT_EQ(document.Frames(i)->Item()->RefCount(), counts[size_t(i)]);
  }
  EXPECT_EQ(document.Data()->RefCount(), dataCount);

  // The copy saves to the bytes the document saves to.
  MemoryStream fromCopy, fromDocument;
  copy->SaveToStream(fromCopy);
  copy.reset();
  document.SaveToStream(fromDocument);
  ASSERT_EQ(fromCopy.Length(), fromDocument.Length());
  EXPECT_TRUE(std::equal(fromCopy.Memory(), fromCopy.Memory() + fromCopy.Length(), fromDocument.Memory()));
}

TEST_F(SaveOptionsTest, EditsDuringTheCountNeverWaitForIt) {
  Open(Write("squares.gif", GrowingSquares(24)));
  GatedRunner runner;
  std::vector<std::string> shown;
  commands_->SetOptimizeOnSave(true);
  commands_->ShowSaveSize(runner, [&](const std::string& text) { shown.push_back(text); });
  ASSERT_EQ(runner.started, 2);  // the plain and the optimised count, both held at the gate
  const uint64_t before = CountSavedBytes(*commands_->Document().DetachedCopy(), {});

  // The counts cannot go on: an edit that waited for them would never end.
  // Should one, the gate opens after a while and the time tells.
  std::atomic<bool> edited = false;
  std::thread watchdog([&runner, &edited] {
    for (int i = 0; i < 500 && !edited; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    runner.Open();
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 6; ++i) {
    commands_->Execute(Command::Delete);
    commands_->Execute(Command::MoveUp);
    commands_->Edit("delay", [&] { commands_->Document().Frames(0)->SetDelay(10 * i); });
  }
  commands_->Execute(Command::Undo);
  const auto took = std::chrono::steady_clock::now() - start;
  edited = true;
  EXPECT_LT(took, std::chrono::seconds(2));
  // Nothing counted yet: the optimised size is not known, nothing is shown
  // of the document as it was.
  EXPECT_FALSE(commands_->SaveSize()->Plain().has_value());
  EXPECT_FALSE(commands_->SaveSize()->Optimized().has_value());

  runner.Open();
  runner.Deliver();
  watchdog.join();
  // The counts of the document as it was were dropped; one more of each
  // counted it as it is.
  EXPECT_EQ(runner.started, 4);
  EXPECT_TRUE(commands_->SaveSize()->Idle());
  const uint64_t now = CountSavedBytes(*commands_->Document().DetachedCopy(), {});
  const uint64_t optimisedNow = CountSavedBytes(*commands_->Document().DetachedCopy(), SaveOptions{true});
  ASSERT_NE(now, before);
  EXPECT_EQ(commands_->SaveSize()->Plain(), now);
  EXPECT_EQ(commands_->SaveSize()->Optimized(), optimisedNow);
  // Only sizes of the document as it is were ever shown.
  for (const std::string& text : shown)
    EXPECT_TRUE(text.empty() || text.rfind(SaveSizeText(now, false, std::nullopt), 0) == 0) << text;
  EXPECT_EQ(shown.back(), SaveSizeText(now, true, optimisedNow));
}

TEST_F(SaveOptionsTest, SaveAsPngWritesEveryFrameAsPlaybackShowsIt) {
  Open(Write("squares.gif", GrowingSquares(3)));
  const std::string gif = commands_->FileName();
  commands_->Execute(Command::Delete);  // unsaved changes
  ASSERT_TRUE(commands_->DocumentModified());
  dialogs_.saveAnswers.push_back((dir_ / "frames.PNG").string());
  commands_->Execute(Command::SaveAs);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  // The dialog offered PNG beside GIF.
  EXPECT_NE(dialogs_.saveRuns.back().filter.find("|*.png"), std::string::npos);

  GIFImage& document = commands_->Document();
  ASSERT_EQ(document.Count(), 2);
  RgbaPlayback playback(document);
  for (const char* name : {"frames-000.png", "frames-001.png"}) {
    ASSERT_TRUE(playback.Step());
    EXPECT_EQ(Read((dir_ / name).string()), EncodeRgbaPng(24, 24, playback.Pixels())) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "frames-002.png"));
  // The animation itself was not saved.
  EXPECT_EQ(commands_->FileName(), gif);
  EXPECT_TRUE(commands_->DocumentModified());
  EXPECT_EQ(FramePictureNames("/x/a.png", 2), (std::vector<std::string>{"/x/a-000.png", "/x/a-001.png"}));
  EXPECT_EQ(FramePictureNames("/x/b", 1), (std::vector<std::string>{"/x/b-000.png"}));
}


TEST_F(SaveOptionsTest, InsertingAnAnimatedGifBringsEveryFrameAfterTheCurrentOne) {
  // Three frames, each with its own delay, disposal, position and
  // transparent colour.
  GifBuilder gif;
  gif.Header().Screen(8, 8, kPalette4).Looping(0);
  gif.GraphicControl(5, 1).SimpleImage(0, 0, 8, 8, std::vector<uint8_t>(64, 1));
  gif.GraphicControl(20, 2, 0).SimpleImage(2, 3, 4, 2, {0, 2, 2, 0, 2, 0, 0, 2});
  gif.GraphicControl(70, 3, 3).SimpleImage(5, 1, 2, 2, {3, 1, 1, 3});
  const std::string animation = Write("three.gif", gif.Trailer().bytes());
  Open(Write("squares.gif", GrowingSquares(2)));
  GIFImage& document = commands_->Document();
  GIFFrame* second = document.Frames(1);
  commands_->SelectFrame(0, true);

  Insert(animation);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  ASSERT_EQ(document.Count(), 5);
  EXPECT_EQ(document.Frames(4), second);
  EXPECT_EQ(document.FrameIndex(), 3);
  struct Expected {
    uint32_t delay;
    uint8_t disposal;
    Point origin;
    Color transparent;
    Color firstPixel;  // at the frame's own (0, 0), clNone where transparent
  };
  const Expected expected[] = {
      {50, 1, {0, 0}, clNone, RGB(255, 0, 0)},
      {200, 2, {2, 3}, RGB(0, 0, 0), clNone},
      {700, 3, {5, 1}, RGB(0, 0, 255), clNone},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    GIFFrame& frame = *document.Frames(1 + i);
    EXPECT_EQ(frame.Delay(), expected[i].delay);
    EXPECT_EQ(frame.Disposal(), expected[i].disposal);
    EXPECT_EQ(frame.Origin(), expected[i].origin);
    EXPECT_EQ(frame.TransparentColor(), expected[i].transparent);
    const Color pixel = frame.DecodedBitmap()->Pixel(0, 0);
    EXPECT_EQ(pixel == frame.TransparentColor() ? clNone : pixel, expected[i].firstPixel);
  }
  EXPECT_EQ(commands_->History().UndoLabel(), "Добавить кадры");

  // One step takes it all back.
  commands_->Execute(Command::Undo);
  ASSERT_EQ(document.Count(), 2);
  EXPECT_FALSE(commands_->DocumentModified());

  // A still picture still adds one frame, at the end.
  commands_->SelectFrame(0, true);
  Insert(Gradient("still.bmp"));
  EXPECT_EQ(document.Count(), 3);
  EXPECT_EQ(document.FrameIndex(), 2);
}

}  // namespace
}  // namespace lorvane
