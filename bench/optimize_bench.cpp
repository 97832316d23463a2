// Optimisation on save against the usual tools, on generated animations
// written by our plain save: a screen recording, sprites on a still
// background, a photo-like animation and frames with tables of their own.
// Sizes and times side by side: ours without and with --optimize (the
// optimiser in this process, on the plain file's bytes), gifsicle -O3 and
// ImageMagick's -layers Optimize (each a process, file to file). Every
// output is also composed frame by frame through giflib and compared with
// the original at every moment ("exact"); ours must be. The last columns
// compare ours with the smaller of the two tools' files, and with the
// smaller of those that are exact (ImageMagick's may change colours).
//
//   optimize_bench [--dir DIR] [--quick] [--only NAME] [--runs N] [--files GIF-or-DIR...]
//
// The files stay in DIR (default optimize_bench_files in the working
// directory). --quick makes the animations smaller; --only runs one input.
// --files compares on existing GIFs instead (ours as `lorvane-cli resave
// --optimize` writes them: read, saved plain, optimised); see
// bench/optimize_corpus.py and bench/peer_corpus.py for some. Ours and
// gifsicle take the best of N runs (default 3). Exit status 1 when ours is
// not exact or larger than an exact tool's file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "optimize/gif_optimizer.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "support/giflib_util.h"

using namespace lorvane;
using test::Bytes;
namespace fs = std::filesystem;

namespace {

const char* const kConvert = "/usr/bin/convert";

// Frames as palette indices, top row first, and the palette each uses.
struct Scene {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<RGBQuad>> palettes;  // one per frame
  uint32_t delayMs = 100;
};

std::vector<RGBQuad> Palette(const std::vector<test::Rgb>& colors) {
  std::vector<RGBQuad> table;
  for (const test::Rgb& c : colors) table.push_back(RGBQuad{c.b, c.g, c.r, 0});
  table.resize(256);
  return table;
}

// Text: glyph-like patterns of 6 x 9, a few pixels of each row set.
void DrawText(std::vector<uint8_t>& pixels, int width, int x0, int y0, int chars, uint8_t ink, uint32_t seed) {
  for (int c = 0; c < chars; ++c) {
    uint32_t h = (seed + static_cast<uint32_t>(c)) * 2654435761u;
    if (h % 7 == 0) continue;  // a space
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 5; ++x) {
        h = h * 1103515245u + 12345u;
        if ((h >> 16) % 3 == 0) pixels[static_cast<size_t>(y0 + y) * width + x0 + c * 7 + x] = ink;
      }
  }
}

void FillRect(std::vector<uint8_t>& pixels, int width, int x0, int y0, int w, int h, uint8_t color) {
  for (int y = y0; y < y0 + h; ++y) std::fill_n(&pixels[static_cast<size_t>(y) * width + x0], w, color);
}

// A desktop with three windows; one types a line every few frames, one
// scrolls its text up by 3 pixels a frame, and the mouse cursor wanders.
Scene ScreenRecording(int width, int height, int count) {
  Scene scene;
  scene.width = width;
  scene.height = height;
  const std::vector<test::Rgb> colors = {{58, 110, 165},  {255, 255, 255}, {30, 30, 30},    {0, 120, 215},
                                         {240, 240, 240}, {200, 200, 200}, {0, 0, 0},       {220, 50, 47},
                                         {38, 139, 210},  {133, 153, 0},   {250, 250, 210}, {100, 100, 100}};
  std::vector<uint8_t> base(static_cast<size_t>(width) * height, 0);
  const int w1 = width * 45 / 100, h1 = height * 70 / 100;
  FillRect(base, width, 40, 40, w1, h1, 1);
  FillRect(base, width, 40, 40, w1, 24, 3);
  const int x2 = width / 2 + 20, w2 = width / 2 - 60, h2 = height / 2 - 40;
  FillRect(base, width, x2, 60, w2, h2, 4);
  FillRect(base, width, x2, 60, w2, 24, 11);
  FillRect(base, width, x2, 80 + h2, w2, height - 120 - h2, 10);
  FillRect(base, width, 0, height - 30, width, 30, 2);
  const int scrollTop = 60 + 30, scrollHeight = h2 - 40, columns = (w2 - 20) / 7;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f = base;
    // Typing: one more character every frame, a new line every 60.
    const int typed = i + 20;
    for (int line = 0; line * 60 <= typed && 70 + line * 14 < 40 + h1 - 12; ++line)
      DrawText(f, width, 50, 70 + line * 14, std::min(60, typed - line * 60), 2, 1000u + static_cast<uint32_t>(line));
    // The scrolling log: lines of 12 pixels moving up.
    for (int line = 0; line < scrollHeight / 12 + 2; ++line) {
      const int y = scrollTop + line * 12 - (i * 3) % 12;
      const int n = i * 3 / 12 + line;
      if (y < scrollTop || y + 9 > scrollTop + scrollHeight) continue;
      DrawText(f, width, x2 + 10, y, columns - (n * 5) % 17, static_cast<uint8_t>(7 + n % 3), static_cast<uint32_t>(n));
    }
    // The clock in the task bar changes every 10 frames.
    DrawText(f, width, width - 60, height - 20, 5, 1, 5000u + static_cast<uint32_t>(i / 10));
    // The cursor: an arrow of 12 x 19.
    const int cx = static_cast<int>(width / 2 + width / 3 * std::sin(i * 0.07)),
              cy = static_cast<int>(height / 2 + height / 3 * std::cos(i * 0.05));
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x <= std::min(y, 11); ++x)
        if (cx + x < width && cy + y < height)
          f[static_cast<size_t>(cy + y) * width + cx + x] = (x == 0 || x == y) ? 6 : 1;
    scene.frames.push_back(std::move(f));
    scene.palettes.push_back(Palette(colors));
  }
  return scene;
}

// Four balls moving over a photo-like picture, each frame the full picture.
Scene Sprites(int width, int height, int count) {
  Scene scene;
  scene.width = width;
  scene.height = height;
  scene.delayMs = 50;
  const std::vector<uint8_t> background = test::PhotoLikeIndices(width, height, 200, 11);
  std::vector<test::Rgb> colors = test::SpreadPalette(200, 3);
  for (int i = 0; i < 56; ++i)
    colors.push_back(test::Rgb{255, static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i * 4)});
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f = background;
    for (int s = 0; s < 4; ++s) {
      const double t = i * 0.05 + s * 1.7;
      const int bx = static_cast<int>(width / 2 + (width / 2 - 30) * std::sin(t * (1 + s * 0.3)));
      const int by = static_cast<int>(height / 2 + (height / 2 - 30) * std::cos(t * (1.3 - s * 0.2)));
      for (int y = -20; y <= 20; ++y)
        for (int x = -20; x <= 20; ++x)
          if (x * x + y * y <= 400 && bx + x >= 0 && bx + x < width && by + y >= 0 && by + y < height)
            f[static_cast<size_t>(by + y) * width + bx + x] = static_cast<uint8_t>(200 + s * 14 + (x * x + y * y) / 40);
    }
    scene.frames.push_back(std::move(f));
    scene.palettes.push_back(Palette(colors));
  }
  return scene;
}

// A smooth, noisy picture over which a bright cloud drifts: the pixels
// under the cloud change a little every frame, the others stay.
Scene PhotoLike(int width, int height, int count) {
  Scene scene;
  scene.width = width;
  scene.height = height;
  scene.delayMs = 80;
  std::vector<test::Rgb> colors(256);
  for (int i = 0; i < 256; ++i)
    colors[static_cast<size_t>(i)] =
        test::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(40 + i * 3 / 4), static_cast<uint8_t>(90 + i / 3)};
  const std::vector<uint8_t> base = test::PhotoLikeIndices(width, height, 220, 21);
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f = base;
    const double cx = width * (0.2 + 0.6 * i / count), cy = height * (0.4 + 0.2 * std::sin(i * 0.2));
    const double r = std::min(width, height) * 0.25;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double d = std::hypot(x - cx, y - cy) / r;
        if (d >= 1) continue;
        const double lift = 30 * (1 - d * d) * (0.8 + 0.2 * std::sin(x * 0.05 + y * 0.07 + i * 0.4));
        f[static_cast<size_t>(y) * width + x] =
            static_cast<uint8_t>(std::min(255.0, base[static_cast<size_t>(y) * width + x] + lift));
      }
    scene.frames.push_back(std::move(f));
    scene.palettes.push_back(Palette(colors));
  }
  return scene;
}

// Every frame with a table of its own, as exporters that quantise each
// frame write them: the same picture colours in another order, plus the
// colours of a moving sprite that only this frame has.
Scene LocalTables(int width, int height, int count) {
  Scene scene;
  scene.width = width;
  scene.height = height;
  const std::vector<test::Rgb> colors = test::SpreadPalette(192, 31);
  const std::vector<uint8_t> base = test::PhotoLikeIndices(width, height, 192, 32);
  for (int i = 0; i < count; ++i) {
    // Picture colour c sits at index (c * 5 + i) % 192 of this frame's table.
    std::vector<test::Rgb> table(256);
    for (int c = 0; c < 192; ++c) table[static_cast<size_t>((c * 5 + i) % 192)] = colors[static_cast<size_t>(c)];
    for (int k = 0; k < 64; ++k)
      table[static_cast<size_t>(192 + k)] =
          test::Rgb{static_cast<uint8_t>(i * 8), static_cast<uint8_t>(255 - k * 3), static_cast<uint8_t>(k * 4)};
    std::vector<uint8_t> f(base.size());
    for (size_t p = 0; p < base.size(); ++p) f[p] = static_cast<uint8_t>((base[p] * 5 + i) % 192);
    const int side = std::min(64, height / 2), sx = (i * 9) % (width - side), sy = height / 3;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        f[static_cast<size_t>(sy + y) * width + sx + x] = static_cast<uint8_t>(192 + (x + y) % 64);
    scene.frames.push_back(std::move(f));
    scene.palettes.push_back(Palette(table));
  }
  return scene;
}

// Our plain save of the scene, one frame per picture as `make` builds it.
Bytes PlainGIF(const Scene& scene) {
  GIFImage image;
  for (size_t i = 0; i < scene.frames.size(); ++i) {
    Bitmap bitmap;
    bitmap.NewDib(scene.width, scene.height, 8, scene.palettes[i]);
    for (int y = 0; y < scene.height; ++y)
      std::copy_n(&scene.frames[i][static_cast<size_t>(y) * scene.width], scene.width, bitmap.ScanLine(y));
    image.Frames(image.AppendFrame(&bitmap))->SetDelay(scene.delayMs);
    image.EncodeAllFrames(false);
  }
  image.SetLoopEnabled(true);
  image.SetRepeats(0);
  MemoryStream out;
  image.SaveToStream(out);
  return Bytes(out.Memory(), out.Memory() + out.Length());
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each frame's picture as a hash, with how long it shows.
struct Shown {
  uint64_t hash;
  int delayMs;
};

std::vector<Shown> Timeline(const Bytes& gif) {
  std::vector<Shown> shown;
  int width = 0, height = 0;
  test::GiflibCompose(gif, width, height, [&](const test::GiflibPicture& picture) {
    uint64_t h = 1469598103934665603ull ^ (uint64_t(width) << 32 | uint64_t(height));
    for (uint32_t p : picture.pixels) h = (h ^ p) * 1099511628211ull;
    shown.push_back(Shown{h, picture.delayMs});
  });
  return shown;
}

// Whether every frame of the original is shown, unchanged, for as long.
bool SamePlayback(const std::vector<Shown>& original, const Bytes& gif) {
  std::vector<Shown> other;
  try {
    other = Timeline(gif);
  } catch (const std::exception&) {
    return false;
  }
  size_t j = 0;
  int remaining = other.empty() ? 0 : other[0].delayMs;
  for (const Shown& frame : original) {
    if (j >= other.size() || other[j].hash != frame.hash) return false;
    remaining -= frame.delayMs;
    if (remaining < 0) return false;
    if (remaining == 0 && ++j < other.size()) remaining = other[j].delayMs;
  }
  return j == other.size();
}

bool Available(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

struct Peer {
  const char* name;
  std::string command;  // IN and OUT stand for the paths
  bool available;
  bool timed;  // run as often as ours, for the best time
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The best of runs, in seconds: the machine may be busy with other work.
double BestSeconds(int runs, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(run));
  return best;
}

// One row of the table: the original, ours and each peer's file.
bool CompareRow(const std::string& name, const fs::path& dir, const fs::path& originalPath,
                const Bytes& original, const std::function<Bytes()>& optimize, const std::vector<Peer>& peers,
                int runs) {
  std::vector<Shown> timeline;
  try {
    timeline = Timeline(original);
  } catch (const std::exception& e) {
    std::printf("%-26s giflib cannot compose it (%s)\n", name.c_str(), e.what());
    return true;
  }
  Bytes ours;
  const double oursSeconds = BestSeconds(runs, [&] { ours = optimize(); });
  WriteFile(dir / (name + "-ours.gif"), ours);
  const bool oursExact = SamePlayback(timeline, ours);
  std::printf("%-26s %6zu %10zu | %10zu %8.1f %5s", name.c_str(), timeline.size(), original.size(), ours.size(),
              oursSeconds * 1e3, oursExact ? "yes" : "NO");
  bool ok = oursExact;
  size_t smallest = SIZE_MAX, smallestExact = SIZE_MAX;
  for (const Peer& peer : peers) {
    if (!peer.available) {
      std::printf(" | %10s %8s %5s", "n/a", "", "");
      continue;
    }
    const fs::path out = dir / (name + "-" + std::string(peer.name).substr(0, 2) + ".gif");
    const std::string command = Replace(Replace(peer.command, "IN", originalPath.string()), "OUT", out.string());
    int status = 0;
    const double seconds =
        BestSeconds(peer.timed ? runs : 1, [&] { status = std::system((command + " 2>/dev/null").c_str()); });
    if (status != 0) {
      std::printf(" | %10s %8s %5s", "failed", "", "");
      continue;
    }
    const Bytes theirs = ReadFile(out);
    const bool exact = SamePlayback(timeline, theirs);
    smallest = std::min(smallest, theirs.size());
    if (exact) smallestExact = std::min(smallestExact, theirs.size());
    std::printf(" | %10zu %8.1f %5s", theirs.size(), seconds * 1e3, exact ? "yes" : "no");
  }
  auto ratio = [&](size_t theirs) {
    if (theirs == SIZE_MAX) return std::string("-");
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", double(ours.size()) / double(theirs));
    return std::string(text);
  };
  std::printf(" | %s, %s", ratio(smallest).c_str(), ratio(smallestExact).c_str());
  if (smallestExact != SIZE_MAX && ours.size() > smallestExact) {
    std::printf("  LARGER");
    ok = false;
  }
  std::printf("\n");
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = "optimize_bench_files";
  bool quick = false;
  int runs = 3;
  std::string only;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--quick") {
      quick = true;
    } else if (arg == "--files") {
      for (++i; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
          for (const auto& entry : fs::directory_iterator(argv[i]))
            if (entry.path().extension() == ".gif") files.push_back(entry.path());
        } else {
          files.push_back(argv[i]);
        }
      }
    } else {
      std::fprintf(stderr, "usage: optimize_bench [--dir DIR] [--quick] [--only NAME] [--runs N] [--files GIF-or-DIR...]\n");
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  fs::create_directories(dir);
  const int q = quick ? 4 : 1;
  struct Input {
    const char* name;
    std::function<Scene()> make;
  };
  const Input inputs[] = {
      {"screen", [&] { return ScreenRecording(1280 / q, 720 / q, 120 / q); }},
      {"sprites", [&] { return Sprites(480 / q, 360 / q, 60 / q); }},
      {"photo", [&] { return PhotoLike(400 / q, 300 / q, 40 / q); }},
      {"local-tables", [&] { return LocalTables(320 / q, 240 / q, 30 / q); }},
  };
  const std::vector<Peer> peers = {
      {"gifsicle -O3", "gifsicle -O3 'IN' -o 'OUT'", Available("gifsicle --version"), true},
      {"IM Optimize", std::string(kConvert) + " 'IN' -layers Optimize 'OUT'",
       Available(std::string(kConvert) + " -version | grep -q ImageMagick"), false},
  };

  std::printf("%-26s %6s %10s | %10s %8s %5s", "input", "frames", "original", "ours -O", "ms", "exact");
  for (const Peer& peer : peers) std::printf(" | %10s %8s %5s", std::string(peer.name).substr(0, 10).c_str(), "ms", "exact");
  std::printf(" | %s\n", "ours / smaller, smaller exact");
  bool ok = true;
  if (files.empty()) {
    for (const Input& input : inputs) {
      if (!only.empty() && only != input.name) continue;
      const Scene scene = input.make();
      const Bytes plain = PlainGIF(scene);
      const fs::path plainPath = dir / (std::string(input.name) + ".gif");
      WriteFile(plainPath, plain);
      // The optimiser alone, on the bytes of our plain save.
      auto optimize = [&] {
        OptimizeResult result = OptimizeGIF(plain.data(), plain.size());
        if (!result.Optimized) std::fprintf(stderr, "%s: not optimised: %s\n", input.name, result.Reason.c_str());
        return result.Bytes;
      };
      ok = CompareRow(input.name, dir, plainPath, plain, optimize, peers, runs) && ok;
    }
  }
  for (const fs::path& file : files) {
    const Bytes original = ReadFile(file);
    // What `lorvane-cli resave --optimize` does: read the file, save it plain
    // and optimise that.
    std::string reason;
    auto optimize = [&] {
      GIFImage image;
      MemoryStream in;
      in.WriteBuffer(original.data(), original.size());
      in.SetPosition(0);
      image.LoadFromStream(in);
      MemoryStream plain;
      image.SaveToStream(plain);
      OptimizeResult result = OptimizeGIF(plain.Memory(), plain.Length());
      if (!result.Optimized) reason = result.Reason;
      return result.Bytes;
    };
    try {
      ok = CompareRow(file.stem().string(), dir, file, original, optimize, peers, runs) && ok;
      if (!reason.empty()) std::fprintf(stderr, "%s: not optimised: %s\n", file.stem().string().c_str(), reason.c_str());
    } catch (const std::exception& e) {
      std::printf("%-26s failed: %s\n", file.stem().string().c_str(), e.what());
      ok = false;
    }
  }
  std::printf("files in %s; times are the best of %d runs (ours in this process, the tools as processes)\n",
              dir.string().c_str(), runs);
  return ok ? 0 : 1;
}
