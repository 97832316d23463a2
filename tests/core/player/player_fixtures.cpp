/*
 * Implements the player-test helpers: finding lorvane-cli and running it through the shell with
 * its output captured in files, building GIF89a animations from picture strings over a fixed
 * eight-colour table, reading bitmaps back into such strings, and setting the window system colour
 * to a test gray while a guard lives. A letter's position in kChars is its index into kTable, so
 * the two must stay in the same order.
 */
#include "core/player/player_fixtures.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "support/gif_fixtures.h"

namespace lorvane::test {

// LORVANE_CLI wins when set; otherwise the path comes from the running test binary, two
// directories up and then cli/lorvane-cli, which needs /proc as on Linux.
std::filesystem::path CliPath() {
  if (const char* env = std::getenv("LORVANE_CLI")) return env;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "cli" / "lorvane-cli";
}

std::string Quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += "'";
  return quoted;
}

int RunCli(const std::vector<std::string>& args, const std::filesystem::path& work, std::string& out,
           std::string& err) {
  const std::filesystem::path outFile = work / "stdout.txt", errFile = work / "stderr.txt";
  std::string command = Quote(CliPath());
  for (const std::string& arg : args) {
    command += ' ';
    command += Quote(arg);
  }
  command += " >";
  command += Quote(outFile);
  command += " 2>";
  command += Quote(errFile);
  // std::system returns a wait status rather than the exit code, so it is decoded at the end.
  const int status = std::system(command.c_str());
  // Reads the whole file; a file that cannot be opened yields an empty string.
  auto text = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  out = text(outFile);
  err = text(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  // A tool killed by a signal reports -1 instead of an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// For example 'T' is index 6, which is (255, 0, 255) in kTable.
const std::string kChars = "KRGBWYTC";
const std::vector<Rgb> kTable = {{0, 0, 0},       {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                 {255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

int IndexOf(char c) {
  const size_t i = kChars.find(c);
  if (i == std::string::npos) throw std::invalid_argument(std::string("no colour for '") + c + "'");
  return static_cast<int>(i);
}

struct Grid {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
};

Grid ParsePicture(const std::string& picture) {
  Grid g;
  size_t start = 0;
  // The <= lets an empty picture still make one row, so "" gives width 0 and height 1, while a
  // trailing '/' adds an empty row that throws as ragged.
  while (start <= picture.size()) {
    size_t end = picture.find('/', start);
    if (end == std::string::npos) end = picture.size();
    const std::string row = picture.substr(start, end - start);
    if (g.height == 0) g.width = static_cast<int>(row.size());
    if (static_cast<int>(row.size()) != g.width) throw std::invalid_argument("ragged picture " + picture);
    for (char c : row) g.indices.push_back(static_cast<uint8_t>(IndexOf(c)));
    ++g.height;
    start = end + 1;
  }
  return g;
}

}  // namespace

Bytes AnimationGif(int width, int height, const std::vector<FrameRecipe>& frames, char background) {
  GifBuilder gif;
  gif.Header("89a").Screen(width, height, kTable, IndexOf(background));
  for (const FrameRecipe& f : frames) {
    const Grid g = ParsePicture(f.picture);
    // A transparent character of 0 means none and is passed on as -1.
    gif.GraphicControl(f.delay, f.disposal, f.transparent ? IndexOf(f.transparent) : -1);
    gif.SimpleImage(f.left, f.top, g.width, g.height, g.indices, 3);
  }
  return gif.Trailer().bytes();
}

void LoadAnimation(GIFImage& image, int width, int height, const std::vector<FrameRecipe>& frames, char background) {
  LoadGif(image, AnimationGif(width, height, frames, background));
}

Color ColorOf(char c) {
  // '.' bypasses the table, since the test gray is not among its colours.
  if (c == '.') return kTestWindowColor;
  const Rgb& rgb = kTable[static_cast<size_t>(IndexOf(c))];
  return RGB(rgb.r, rgb.g, rgb.b);
}

std::string Picture(Bitmap& bitmap) {
  std::string out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    if (y > 0) out += '/';
    for (int x = 0; x < bitmap.Width(); ++x) {
      const Color c = bitmap.Pixel(x, y);
      char ch = '?';
      if (c == kTestWindowColor) ch = '.';
      // The table colours all differ, so at most one letter matches; a pixel matching neither the
      // table nor the gray stays '?'.
      for (char k : kChars)
        if (ColorOf(k) == c) ch = k;
      out += ch;
    }
  }
  return out;
}

// The old entry is saved before it is replaced, and the destructor puts it back so later tests see
// the original colour.
WindowColorGuard::WindowColorGuard() : saved_(SystemColors()[clWindow & 0xFF]) {
  SystemColorTable table = SystemColors();
  table[clWindow & 0xFF] = kTestWindowColor;
  SetSystemColors(table);
}

WindowColorGuard::~WindowColorGuard() {
  SystemColorTable table = SystemColors();
  table[clWindow & 0xFF] = saved_;
  SetSystemColors(table);
}

}  // namespace lorvane::test
