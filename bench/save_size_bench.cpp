// What the size on the status line costs the window's thread: after every
// change the command layer takes a copy of the document (DetachedCopy) and
// hands it to a worker; the result comes back to the window's thread. On
// 300 frames of 800 x 600, opened as the editor opens a file, this times
// the window's part of an update (the copy and the counter's bookkeeping),
// with optimisation off (one count) and on (two), the handing back of a
// result, and the worker's count for comparison. The target: an update
// keeps the window's thread under 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "editor/save_size.h"
#include "model/gif_frame.h"
#include "platform/clipboard.h"
#include "support/giflib_util.h"

using namespace lorvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFrames = 300;
constexpr int kTimed = 20;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

test::Bytes MakeAnimation() { return test::FullFramesAnimation(kWidth, kHeight, kFrames); }

// Holds the work it is given until Finish: then runs it (or only lets it
// go, for counts too slow to wait for) on a thread of its own, as the
// window's pool would, and the results' handing back here.
class HeldRunner : public BackgroundRunner {
 public:
  void Run(std::function<void()> work, std::function<void()> done) override {
    pending_.emplace_back(std::move(work), std::move(done));
  }
  // Returns the worker's time and the window's time for the results.
  std::pair<double, double> Finish(bool runWork) {
    double worker = 0, window = 0;
    while (!pending_.empty()) {
      auto batch = std::move(pending_);
      pending_.clear();
      std::vector<std::function<void()>> works;
      for (auto& item : batch) works.push_back(std::move(item.first));
      const auto start = Clock::now();
      std::thread([&works, runWork] {
        if (runWork)
          for (auto& work : works) work();
        works.clear();  // the copies go on the worker, as they do in the editor
      }).join();
      worker += Ms(Clock::now() - start);
      const auto back = Clock::now();
      for (auto& item : batch) item.second();
      window += Ms(Clock::now() - back);
    }
    return {worker, window};
  }

 private:
  std::vector<std::pair<std::function<void()>, std::function<void()>>> pending_;
};

struct Times {
  std::vector<double> values;
  void Add(double ms) { values.push_back(ms); }
  void Report(const char* what) {
    std::sort(values.begin(), values.end());
    std::printf("  %-44s median %7.2f ms, max %7.2f ms\n", what, values[values.size() / 2], values.back());
  }
};

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("lorvane-size-bench-" + std::to_string(::getpid()) + ".gif");
  {
    const test::Bytes gif = MakeAnimation();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
  }
  test::FakeView view;
  test::FakeDialogs dialogs;
  MemoryClipboard clipboard;
  DocumentCommands commands(view, dialogs, clipboard);
  view.commands = &commands;
  commands.OpenFile(path.string());
  fs::remove(path);
  if (!dialogs.errors.empty()) {
    std::fprintf(stderr, "save_size_bench: %s\n", dialogs.errors.front().c_str());
    return 1;
  }
  GIFImage& document = commands.Document();
  std::printf("%d frames of %d x %d opened\n", document.Count(), kWidth, kHeight);

  HeldRunner runner;
  std::string shown;
  commands.ShowSaveSize(runner, [&](const std::string& text) { shown = text; });
  runner.Finish(true);
  std::printf("size shown: %s\n", shown.c_str());

  Times copies, plainUpdates, optimizedUpdates, results, counts;
  for (int i = 0; i < kTimed; ++i) {
    auto start = Clock::now();
    std::unique_ptr<GIFImage> copy = document.DetachedCopy();
    copies.Add(Ms(Clock::now() - start));
    std::thread([&copy] { copy.reset(); }).join();

    // An update with optimisation on: the plain and the optimised count
    // each take a copy. The optimising itself is not waited for.
    start = Clock::now();
    commands.SetOptimizeOnSave(true);
    optimizedUpdates.Add(Ms(Clock::now() - start));
    runner.Finish(false);

    // And off: the plain count alone, run to its end.
    start = Clock::now();
    commands.SetOptimizeOnSave(false);
    plainUpdates.Add(Ms(Clock::now() - start));
    const auto [worker, window] = runner.Finish(true);
    counts.Add(worker);
    results.Add(window);
  }
  std::printf("On the window's thread, %d of each:\n", kTimed);
  copies.Report("DetachedCopy alone");
  plainUpdates.Report("update, plain size (copy + bookkeeping)");
  optimizedUpdates.Report("update, plain and optimised (two copies)");
  results.Report("result handed back and shown");
  std::printf("On the worker:\n");
  counts.Report("plain count (save into a counting stream)");
  std::printf("size shown: %s\n", shown.c_str());
  return 0;
}
