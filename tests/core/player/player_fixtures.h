// Small animations for the player tests, written as pictures: every
// character is one pixel, rows separated by '/'.
//
//   K black  R red  G green  B blue  W white  Y yellow  T magenta  C cyan
//
// T is the colour tests use as a frame's transparent colour. In composites,
// '.' is the window colour, which the fixture sets to gray so that it cannot
// be mistaken for a frame's pixel.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/color.h"
#include "support/gif_builder.h"

namespace lorvane {
class Bitmap;
class GIFImage;
}  // namespace lorvane

namespace lorvane::test {

// lorvane-cli of the same build: beside the tests' directory, or named by
// LORVANE_CLI.
std::filesystem::path CliPath();
// The path in single quotes, for a shell command.
std::string Quote(const std::filesystem::path& path);
// Runs lorvane-cli with the arguments; returns the exit status, with its
// standard output in out and standard error in err (passed through files in
// work, removed afterwards).
int RunCli(const std::vector<std::string>& args, const std::filesystem::path& work, std::string& out,
           std::string& err);

struct FrameRecipe {
  int left = 0;
  int top = 0;
  std::string picture;   // "RRG/GBB": 3 x 2
  int disposal = 1;      // 0 undefined, 1 leave, 2 restore background, 3 restore previous
  char transparent = 0;  // the character that is transparent, 0 for none
  int delay = 10;        // hundredths of a second
};

// A GIF89a of the given screen size with the eight-colour global table
// above, the screen's background colour given as a character.
Bytes AnimationGif(int width, int height, const std::vector<FrameRecipe>& frames, char background = 'K');

// Loads the recipe into image.
void LoadAnimation(GIFImage& image, int width, int height, const std::vector<FrameRecipe>& frames,
                   char background = 'K');

// The bitmap as a picture string; colours outside the table are '?'.
std::string Picture(Bitmap& bitmap);

// The colour a character stands for ('.' is the test's window colour).
Color ColorOf(char c);

inline constexpr Color kTestWindowColor = RGB(128, 128, 128);

// Sets the window colour to kTestWindowColor for the guard's lifetime.
class WindowColorGuard {
 public:
  WindowColorGuard();
  ~WindowColorGuard();

 private:
  Color saved_;
};

}  // namespace lorvane::test
