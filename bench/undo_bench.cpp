// Undo and redo on a long animation: 300 frames of 800 x 600, opened in the
// command layer as the editor opens a file. Times Undo and Redo of a Delete,
// a Move and a page edit (the layer's work, then decoding the frames the
// strip shows, as a repaint would), and the memory the history holds after
// 1,000 steps of those kinds. The targets: under 50 ms a step, under 50 MiB
// for the history.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "editor/property_pages.h"
#include "model/gif_frame.h"
#include "platform/clipboard.h"
#include "support/giflib_util.h"

using namespace lorvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFrames = 300;
constexpr int kSteps = 1000;
constexpr int kTimed = 20;  // of each kind

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

test::Bytes MakeAnimation() { return test::FullFramesAnimation(kWidth, kHeight, kFrames); }

class PickNothing : public ColorPicker {
 public:
  PaletteChoice Pick(const Palette&, Color current) override { return {current, -1}; }
  void Beep() override {}
};

struct Figures {
  std::vector<double> undo, redo;
};

void Report(const char* kind, Figures& f) {
  for (auto* times : {&f.undo, &f.redo}) std::sort(times->begin(), times->end());
  std::printf("  %-10s undo median %6.2f ms, max %6.2f ms;  redo median %6.2f ms, max %6.2f ms\n", kind,
              f.undo[f.undo.size() / 2], f.undo.back(), f.redo[f.redo.size() / 2], f.redo.back());
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("lorvane-undo-bench-" + std::to_string(::getpid()) + ".gif");
  {
    const test::Bytes gif = MakeAnimation();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
  }
  test::FakeView view;
  test::FakeDialogs dialogs;
  MemoryClipboard clipboard;
  PickNothing picker;
  DocumentCommands commands(view, dialogs, clipboard);
  view.commands = &commands;
  PropertyPages pages(commands, picker);
  const auto opened = Clock::now();
  commands.OpenFile(path.string());
  fs::remove(path);
  if (!dialogs.errors.empty()) {
    std::fprintf(stderr, "undo_bench: %s\n", dialogs.errors.front().c_str());
    return 1;
  }
  GIFImage& document = commands.Document();
  size_t rasters = 0;
  for (int i = 0; i < document.Count(); ++i) rasters += document.Frames(i)->Item()->ImageData->Length();
  std::printf("%d frames of %d x %d opened and decoded in %.0f ms; rasters %.1f MiB (%.0f KiB a frame)\n",
              document.Count(), kWidth, kHeight, Ms(Clock::now() - opened), rasters / 1048576.0,
              rasters / 1024.0 / document.Count());

  // What a repaint after the step decodes: the frames the strip shows.
  const auto paint = [&] {
    for (int box = 0; box < 4; ++box)
      if (GIFFrame* frame = commands.Thumbnail(box).frame) frame->DecodedBitmap();
  };
  const auto timeUndoRedo = [&](Figures& figures) {
    auto start = Clock::now();
    commands.Execute(Command::Undo);
    paint();
    figures.undo.push_back(Ms(Clock::now() - start));
    start = Clock::now();
    commands.Execute(Command::Redo);
    paint();
    figures.redo.push_back(Ms(Clock::now() - start));
  };

  std::printf("Undo and Redo, with the frames' look kept (the default), %d of each:\n", kTimed);
  Figures deletes, moves, edits;
  for (int i = 0; i < kTimed; ++i) {
    commands.SelectFrame(20 + i * 11, false);
    commands.Execute(Command::Delete);
    timeUndoRedo(deletes);
    commands.Execute(i % 2 ? Command::MoveUp : Command::MoveDown);
    timeUndoRedo(moves);
    commands.CloseStep();
    pages.SetDelay(7 + i);
    timeUndoRedo(edits);
  }
  Report("Delete", deletes);
  Report("Move", moves);
  Report("page edit", edits);

  // 1,000 steps: mostly page edits and moves, every tenth a Delete, spread
  // over the animation.
  dialogs.questionAnswers.push_back(Answer::No);
  {
    const test::Bytes gif = MakeAnimation();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
  }
  commands.OpenFile(path.string());
  fs::remove(path);
  const auto stepsStart = Clock::now();
  for (int step = 0; step < kSteps; ++step) {
    commands.SelectFrame((step * 37) % document.Count(), false);
    switch (step % 10) {
      case 0: commands.Execute(Command::Delete); break;
      case 1: case 4: case 7: commands.Execute(Command::MoveDown); break;
      case 2: case 5: commands.Execute(Command::MoveUp); break;
      case 3: case 8: commands.CloseStep(); pages.SetDelay(step % 500 + 1); break;
      default: pages.SetDisposal(step % 3 + 1); break;
    }
  }
  const UndoHistory& history = commands.History();
  std::printf("%d steps made in %.1f s: %d can be undone; the history holds %.1f MiB (budget %.0f MiB)\n", kSteps,
              Ms(Clock::now() - stepsStart) / 1000, history.UndoSteps(), history.Bytes() / 1048576.0,
              history.Budget() / 1048576.0);
  const auto undoAll = Clock::now();
  while (history.CanUndo()) commands.Execute(Command::Undo);
  std::printf("all of them undone in %.0f ms: %d frames again\n", Ms(Clock::now() - undoAll), document.Count());
  return 0;
}
