/*
 * Writes the command fuzzer's fixture files into a temporary folder named after the process id,
 * and removes the folder when the fixtures are destroyed. The constructor builds each file in
 * memory (GIFs through GifBuilder, BMPs by saving a Bitmap) and writes them in the order of the
 * CommandFixture values. OpenedPath and SavedPath name further files in the same folder.
 * CopyForOpening overwrites the one opened file with a fixture's copy, so a command that writes to
 * the opened file leaves the fixture itself unchanged.
 */
#include "command_fixtures.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "optimize/gif_optimizer.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane::fuzz {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::GifBuilder;
using test::Rgb;

const std::vector<Rgb> kPalette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

Bytes Animation() {
  GifBuilder gif;
  gif.Header().Screen(5, 4, kPalette4, 2).Looping(3).Comment({"two frames"});
  // Twenty indices fill a 5 x 4 frame at the origin; the second frame's six fill 3 x 2 at (1, 1);
  // each frame also carries a four-colour palette of its own.
  gif.GraphicControl(10, 1, 0).SimpleImage(0, 0, 5, 4, {0, 1, 1, 1, 0, 1, 2, 2, 1, 0, 1, 2, 3, 1, 0, 0, 1, 1, 1, 0}, 2,
                                           {{9, 9, 9}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}});
  gif.Comment({"second"}).GraphicControl(25, 2, 3);
  gif.SimpleImage(1, 1, 3, 2, {3, 0, 3, 1, 3, 2}, 2, {{250, 250, 0}, {0, 250, 250}, {250, 0, 250}, {1, 2, 3}});
  return gif.Trailer().bytes();
}

// Three 8 x 6 frames, each a moving square, optimised: frames after the
// first keep only the rectangle that changes, over transparent pixels.
Bytes Optimized() {
  GifBuilder gif;
  gif.Header().Screen(8, 6, kPalette4).Looping(0);
  for (int f = 0; f < 3; ++f) {
    // Each frame is a full 8 x 6 raster of index 0 with a 3 x 3 square of index 1 + f over rows 1
    // to 3 and columns 2f to 2f + 2; frame 2 covers columns 4 to 6.
    std::vector<uint8_t> pixels(48, 0);
    for (int y = 1; y < 4; ++y)
      for (int x = f * 2; x < f * 2 + 3; ++x) pixels[size_t(y * 8 + x)] = uint8_t(1 + f);
    gif.GraphicControl(8, 1).SimpleImage(0, 0, 8, 6, pixels);
  }
  const Bytes full = gif.Trailer().bytes();
  OptimizeResult optimized = OptimizeGIF(full.data(), full.size());
  return optimized.Bytes;
}

Bytes Cut() {
  GifBuilder gif;
  gif.Header().Screen(6, 4, kPalette4);
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> pixels(24);
    // Adding f shifts the pattern by one each frame: pixel 0 is 0, 1 and 2 in frames 0, 1 and 2.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i + size_t(f)) % 4);
    gif.GraphicControl(5 * (f + 1), f % 3).SimpleImage(0, 0, 6, 4, pixels);
  }
  Bytes bytes = gif.Trailer().bytes();
  // Into the middle of the second frame's raster.
  bytes.resize(bytes.size() - bytes.size() * 2 / 5);
  return bytes;
}

Bytes SavedBitmap(Bitmap& bitmap) {
  MemoryStream stream;
  bitmap.SaveToStream(stream);
  // The bytes are copied out before the stream goes away.
  return Bytes(stream.Memory(), stream.Memory() + stream.Length());
}

Bytes TrueColourBmp() {
  Bitmap bitmap;
  bitmap.NewDib(5, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // A 24-bit DIB has 3 bytes a pixel, so pixel x starts at 3 * x; pixel (4, 2) gets 240, 200,
      // 240.
      uint8_t* p = bitmap.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x * 60);
      p[1] = uint8_t(y * 100);
      p[2] = uint8_t((x + y) * 40);
    }
  return SavedBitmap(bitmap);
}

Bytes IndexedBmp() {
  std::vector<RGBQuad> table;
  // Sixteen entries for a 4-bit DIB; i * 16 runs 0 to 240 and 255 - i * 16 runs 255 to 15.
  for (int i = 0; i < 16; ++i) table.push_back(RGBQuad{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5), 0});
  Bitmap bitmap;
  bitmap.NewDib(4, 4, 4, table);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; x += 2) bitmap.ScanLine(y)[x / 2] = uint8_t(((x + y) % 16) << 4 | ((x + y + 5) % 16));
  return SavedBitmap(bitmap);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

CommandFixtures::CommandFixtures() {
  // The process id keeps fuzzing processes that run at once from sharing files.
  folder_ = (fs::temp_directory_path() / ("lorvane-command-fuzz-" + std::to_string(::getpid()))).string();
  fs::create_directories(folder_);
  const std::pair<const char*, Bytes> files[] = {
      {"animation.gif", Animation()},  {"optimized.gif", Optimized()}, {"cut.gif", Cut()},
      {"picture.bmp", TrueColourBmp()}, {"indexed.bmp", IndexedBmp()}, {"single.gif", test::SingleFrameGif("87a")},
      {"not_gif.gif", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'G', 'I', 'F'}},
  };
  // paths_ gets one entry per file in array order, so index i is fixture i.
  for (const auto& [name, bytes] : files) {
    paths_.push_back((fs::path(folder_) / name).string());
    WriteFile(paths_.back(), bytes);
  }
}

CommandFixtures::~CommandFixtures() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(folder_, ignored);
}

std::string CommandFixtures::OpenedPath() const { return (fs::path(folder_) / "opened.gif").string(); }

std::string CommandFixtures::SavedPath(int index) const {
  std::string name = "saved-";
  name += std::to_string(index);
  name += ".gif";
  return (fs::path(folder_) / name).string();
}

std::string CommandFixtures::CopyForOpening(int index) const {
  // Each opening replaces the previous copy, hence overwrite_existing.
  fs::copy_file(Path(index), OpenedPath(), fs::copy_options::overwrite_existing);
  return OpenedPath();
}

}  // namespace lorvane::fuzz
