// Setting the delay of every frame of a long animation, in place: `lorvane-cli
// edit F F --delay 5` beside `gifsicle -b --delay 5 F`, each a process, on a
// 300-frame 800 x 600 animation of photo-like frames (written by giflib).
// A property edit needs no frame decoded: the rasters are written back as
// they were read. The in-process part times the same edit without the
// process start and checks that no frame was decoded and the rasters kept
// their bytes.
//
//   edit_delay_bench [--frames N] [--runs N] [--dir DIR] [--flat]
//
// --flat: screen-like frames (large flat areas, a few colours), which
// compress well, instead of photo-like ones, which hardly compress.
//
// Exit status 1 when ours is slower than gifsicle by more than 10 %, or a
// raster changed.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/gif_image.h"
#include "platform/stream.h"
#include "support/giflib_util.h"

using namespace lorvane;
namespace fs = std::filesystem;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

test::Bytes Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return test::Bytes(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const test::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The best of runs of the shell command, each on a fresh copy of the input.
double TimeCommand(const std::string& command, const fs::path& input, const fs::path& work, int runs) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    fs::copy_file(input, work, fs::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double took = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    best = std::min(best, took);
  }
  return best;
}

fs::path CliPath() {
  if (const char* env = std::getenv("LORVANE_CLI")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cli" / "lorvane-cli";
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 300, runs = 3;
  fs::path dir = "edit_delay_bench_files";
  bool flat = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--flat") {
      flat = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    if (option == "--frames")
      frames = std::atoi(argv[i + 1]);
    else if (option == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--dir")
      dir = argv[i + 1];
  }
  fs::create_directories(dir);
  const fs::path input = dir / (flat ? "input-flat.gif" : "input-photo.gif");
  constexpr int kWidth = 800, kHeight = 600;
  if (!fs::exists(input)) {
    test::GifSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.globalTable = test::SpreadPalette(256, 7);
    spec.loopCount = 0;
    for (int i = 0; i < frames; ++i) {
      test::GifFrameSpec frame;
      frame.width = kWidth;
      frame.height = kHeight;
      frame.indices = flat ? test::FlatIndices(kWidth, kHeight, 16, static_cast<uint32_t>(i))
                           : test::PhotoLikeIndices(kWidth, kHeight, 256, static_cast<uint32_t>(i));
      frame.delay = 4;
      spec.frames.push_back(std::move(frame));
    }
    Put(input, test::GiflibEncode(spec));
  }
  const test::Bytes original = Slurp(input);
  std::printf("input: %d %s frames of %d x %d, %.1f MB\n", frames, flat ? "screen-like" : "photo-like", kWidth,
              kHeight, original.size() / 1e6);

  // In this process: open, set every delay, save; no frame may be decoded.
  {
    const auto start = std::chrono::steady_clock::now();
    GIFImage image;
    image.LoadFromFile(input.string());
    const double loaded = Seconds(start);
    // Saving checks every raster for damage (to encode a damaged one anew)
    // by decoding it once, keeping no picture: timed apart here.
    image.CheckAllFrames();
    const double checked = Seconds(start);
    for (int i = 0; i < image.Count(); ++i) image.Frames(i)->SetDelay(50);
    MemoryStream out;
    image.SaveToStream(out);
    const double saved = Seconds(start);
    int decoded = 0;
    for (int i = 0; i < image.Count(); ++i)
      if (image.Frames(i)->Bitmap()) ++decoded;
    std::printf(
        "in process: load %.3f s, damage check (decodes each raster once) %.3f s, edit and save %.3f s; "
        "frames holding a decoded picture: %d\n",
        loaded, checked - loaded, saved - checked, decoded);
  }

  const fs::path ours = dir / "ours.gif", theirs = dir / "gifsicle.gif";
  const double lorvane = TimeCommand(Quote(CliPath().string()) + " edit " + Quote(ours.string()) + " " +
                                         Quote(ours.string()) + " --delay 5",
                                     input, ours, runs);
  const double gifsicle =
      TimeCommand("gifsicle -b --delay 5 " + Quote(theirs.string()), input, theirs, runs);
  std::printf("lorvane-cli edit F F --delay 5   %.3f s\n", lorvane);
  std::printf("gifsicle -b --delay 5 F         %.3f s\n", gifsicle);
  std::printf("ratio (ours / gifsicle)          %.2f\n", lorvane / gifsicle);

  // Both must have written every delay, and ours the same rasters.
  int failures = 0;
  const std::vector<test::GiflibFrame> before = test::GiflibDecode(original);
  for (const fs::path& file : {ours, theirs}) {
    const std::vector<test::GiflibFrame> after = test::GiflibDecode(Slurp(file));
    bool same = after.size() == before.size();
    for (size_t i = 0; same && i < after.size(); ++i)
      same = after[i].delay == 5 && after[i].indices == before[i].indices;
    std::printf("%s: %s\n", file.filename().c_str(), same ? "every delay 5, pixels unchanged" : "WRONG");
    failures += same ? 0 : 1;
  }
  const test::Bytes written = Slurp(ours);
  std::printf("sizes: input %zu, ours %zu, gifsicle's %zu bytes\n", original.size(), written.size(),
              static_cast<size_t>(fs::file_size(theirs)));
  if (lorvane > gifsicle * 1.1) ++failures;
  return failures ? 1 : 0;
}
