// `lorvane-cli render` against ImageMagick's `convert FILE -coalesce` on GIFs
// written by other encoders (giflib, ImageMagick): wherever ImageMagick's
// frame is opaque, our composite must show the same colour. Our picture
// differs by design where the GIF leaves the background showing (we paint a
// background brush, ImageMagick leaves it transparent; those pixels are not
// compared) and where a frame's transparent colour is left out of the whole
// composite (checked to be exactly that colour).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/code_size_fixtures.h"
#include "support/gif_builder.h"
#ifdef LORVANE_HAVE_GIFLIB
#include "support/giflib_util.h"
#endif

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Rgb;

const char* const kConvert = "/usr/bin/convert";

// lorvane-cli of the same build: beside the tests' directory, or named by
// LORVANE_CLI.
fs::path CliPath() {
  if (const char* env = std::getenv("LORVANE_CLI")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "cli" / "lorvane-cli";
}

std::string Quote(const fs::path& p) {
  std::string quoted = "'";
  quoted += p.string();
  quoted += "'";
  return quoted;
}

void Shell(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // r, g, b, a
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A PAM file (P7) of depth 1 to 4 at 8 bits, as RGBA.
Rgba ReadPam(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, key;
  int depth = 0, maxval = 0;
  Rgba img;
  std::getline(in, line);
  if (line != "P7") throw std::runtime_error("not a PAM file: " + path.string());
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream fields(line);
    fields >> key;
    if (key == "WIDTH") fields >> img.width;
    if (key == "HEIGHT") fields >> img.height;
    if (key == "DEPTH") fields >> depth;
    if (key == "MAXVAL") fields >> maxval;
  }
  if (maxval != 255 || depth < 1 || depth > 4) throw std::runtime_error("unexpected PAM " + path.string());
  std::vector<uint8_t> raw(static_cast<size_t>(img.width) * img.height * depth);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  for (size_t i = 0; i < raw.size(); i += depth) {
    const uint8_t* p = &raw[i];
    const bool gray = depth <= 2;
    img.pixels.insert(img.pixels.end(), {p[0], gray ? p[0] : p[1], gray ? p[0] : p[2],
                                         depth == 2   ? p[1]
                                         : depth == 4 ? p[3]
                                                      : uint8_t(255)});
  }
  return img;
}

struct Outcome {
  int frames = 0;
  long background = 0;     // not opaque in ImageMagick's frame: not compared
  long compared = 0;       // opaque in ImageMagick's frame and in ours
  long mismatched = 0;     // of those, a different colour
  long leftOut = 0;        // opaque there, transparent in ours
  long leftOutNotKey = 0;  // ... where ImageMagick shows another colour than our transparent one
  std::vector<std::string> notes;
};

// Renders gif both ways and compares frame by frame.
Outcome Compare(const fs::path& gif, const fs::path& work) {
  Outcome o;
  const fs::path ours = work / "ours";
  const fs::path theirs = work / "theirs";
  fs::remove_all(ours);
  fs::remove_all(theirs);
  fs::create_directories(theirs);
  Shell(Quote(CliPath()) + " render " + Quote(gif) + " " + Quote(ours));
  Shell(std::string(kConvert) + " " + Quote(gif) + " -coalesce -depth 8 +adjoin " + Quote(theirs / "im-%03d.pam"));
  // Our PNGs go through ImageMagick's PNG reader too: it checks the files.
  Shell(std::string(kConvert) + " " + Quote(ours / "frame-*.png") + " -depth 8 +adjoin " +
        Quote(ours / "our-%03d.pam"));
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "im-%03d.pam", n);
    const fs::path im = theirs / name;
    if (!fs::exists(im)) break;
    const Rgba a = ReadPam(im);
    std::snprintf(name, sizeof name, "our-%03d.pam", n);
    const Rgba b = ReadPam(ours / name);
    ++o.frames;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height) continue;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const uint8_t* p = a.At(x, y);
        const uint8_t* q = b.At(x, y);
        if (p[3] != 255) {
          ++o.background;
          continue;
        }
        if (q[3] == 0) {
          // Left out pixels keep their colour in our file: the transparent
          // colour, which must be what ImageMagick shows there.
          ++o.leftOut;
          if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++o.leftOutNotKey;
          continue;
        }
        ++o.compared;
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
          if (o.mismatched++ < 5) {
            char note[128];
            std::snprintf(note, sizeof note, "frame %d (%d,%d): ImageMagick %d,%d,%d ours %d,%d,%d", n, x, y, p[0],
                          p[1], p[2], q[0], q[1], q[2]);
            o.notes.push_back(note);
          }
        }
      }
    }
  }
  return o;
}

// ImageMagick's coalesced frames of a file, as RGBA.
std::vector<Rgba> ImageMagickFrames(const fs::path& gif, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  Shell(std::string(kConvert) + " " + Quote(gif) + " -coalesce -depth 8 +adjoin " + Quote(dir / "im-%03d.pam"));
  std::vector<Rgba> frames;
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "im-%03d.pam", n);
    if (!fs::exists(dir / name)) break;
    frames.push_back(ReadPam(dir / name));
  }
  return frames;
}

class CoalesceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
    if (!fs::exists(CliPath())) GTEST_SKIP() << "lorvane-cli not built at " << CliPath();
    work_ = fs::temp_directory_path() / ("lorvane-coalesce-" + std::to_string(::getpid()));
    fs::create_directories(work_);
  }
  void TearDown() override {
    if (!work_.empty()) fs::remove_all(work_);
  }

  fs::path Write(const std::string& name, const Bytes& bytes) {
    const fs::path p = work_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  void ExpectSame(const fs::path& gif, const std::string& name) {
    const Outcome o = Compare(gif, work_ / (name + "-out"));
    std::printf("  %-28s %2d frames, %5ld pixels compared, %ld differ; %4ld background, %2ld left out\n", name.c_str(),
                o.frames, o.compared, o.mismatched, o.background, o.leftOut);
    EXPECT_GT(o.frames, 0) << name;
    EXPECT_GT(o.compared, 0) << name;
    EXPECT_EQ(o.mismatched, 0) << name;
    EXPECT_EQ(o.leftOutNotKey, 0) << name;
    for (const std::string& n : o.notes) ADD_FAILURE() << name << ": " << n;
  }

  fs::path work_;
};

// Sixteen distinct colours, so that no table holds a colour twice.
std::vector<Rgb> DistinctTable() {
  std::vector<Rgb> t;
  for (int i = 0; i < 16; ++i) t.push_back({uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 101) % 256)});
  return t;
}

#ifdef LORVANE_HAVE_GIFLIB

test::GifFrameSpec Rect(int left, int top, int w, int h, int disposal, int transparent, uint8_t fill,
                        uint8_t hole = 255) {
  test::GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.delay = 5;
  f.disposal = disposal;
  f.transparentIndex = transparent;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.indices.push_back(hole != 255 && (x + y) % 3 == 0 ? hole : uint8_t(fill + (x / 3) % 2));
  return f;
}

TEST_F(CoalesceTest, EveryDisposalMethodFromGiflib) {
  test::GifSpec spec;
  spec.width = 20;
  spec.height = 16;
  spec.globalTable = DistinctTable();
  spec.background = 9;
  spec.loopCount = 0;
  spec.frames = {
      Rect(0, 0, 20, 16, 1, -1, 0),      // opaque full screen, left
      Rect(2, 2, 8, 6, 0, -1, 2),        // undefined
      Rect(6, 4, 8, 8, 2, -1, 4),        // restore background
      Rect(1, 9, 10, 5, 3, -1, 6),       // restore previous
      Rect(4, 1, 12, 10, 1, 15, 8, 15),  // transparent holes, left
      Rect(10, 6, 9, 9, 2, 15, 10, 15),  // transparent, restore background
      Rect(0, 0, 7, 7, 3, 15, 12, 15),   // transparent, restore previous
      Rect(3, 3, 14, 10, 0, -1, 2),
  };
  ExpectSame(Write("disposals.gif", test::GiflibEncode(spec)), "giflib, every disposal");

  // The same with a transparent first frame that leaves most of the screen
  // empty: the composite's background is then transparent as well.
  spec.frames[0] = Rect(5, 5, 6, 4, 1, 15, 0, 15);
  ExpectSame(Write("sparse.gif", test::GiflibEncode(spec)), "giflib, sparse first frame");
}

// Random animations: random rectangles, pixels, disposals and transparency.
TEST_F(CoalesceTest, RandomAnimationsFromGiflib) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    test::GifSpec spec;
    spec.width = 24;
    spec.height = 18;
    spec.globalTable = DistinctTable();
    spec.background = pick(0, 15);
    for (int i = 0; i < 14; ++i) {
      test::GifFrameSpec f;
      const bool full = pick(0, 4) == 0;
      f.width = full ? spec.width : pick(1, spec.width);
      f.height = full ? spec.height : pick(1, spec.height);
      f.left = pick(0, spec.width - f.width);
      f.top = pick(0, spec.height - f.height);
      f.delay = pick(0, 20);
      f.transparentIndex = pick(0, 2) == 0 ? pick(0, 15) : -1;
      f.disposal = pick(0, 3);
      const int flat = pick(0, 15);
      for (int p = 0; p < f.width * f.height; ++p) f.indices.push_back(uint8_t(pick(0, 2) == 0 ? pick(0, 15) : flat));
      spec.frames.push_back(f);
    }
    ExpectSame(Write("random.gif", test::GiflibEncode(spec)), "giflib, random seed " + std::to_string(seed));
  }
}

// An opaque full-screen frame that restores the previous picture hides
// nothing once it is gone: the frames after it show what lay under it.
TEST_F(CoalesceTest, FullScreenRestorePreviousKeepsThePictureUnderIt) {
  test::GifSpec spec;
  spec.width = 6;
  spec.height = 4;
  spec.globalTable = DistinctTable();
  spec.frames = {Rect(0, 0, 6, 4, 1, -1, 2), Rect(0, 0, 6, 4, 3, -1, 4), Rect(0, 0, 2, 2, 1, -1, 6)};
  const Outcome o = Compare(Write("previous.gif", test::GiflibEncode(spec)), work_ / "previous-out");
  EXPECT_EQ(o.mismatched, 0);
  EXPECT_GT(o.compared, 0);
}

#endif  // LORVANE_HAVE_GIFLIB

// Frames encoded at a code size below their colour depth, and at one above
// it with a transparent index past the table (as optimisers write them):
// shown as ImageMagick shows them, and shown the same once saved again.
TEST_F(CoalesceTest, CodeSizesOtherThanTheColourDepth) {
  for (int k = 2; k <= 7; ++k)
    ExpectSame(Write("narrow.gif", test::NarrowCodeSizeGif(k)), "code size " + std::to_string(k));
  for (int k = 1; k <= 7; ++k) {
    const std::string name = "transparent index " + std::to_string(1 << k);
    const fs::path gif = Write("past.gif", test::TransparentPastTableGif(k));
    ExpectSame(gif, name);
    const fs::path resaved = work_ / "resaved.gif";
    Shell(Quote(CliPath()) + " resave " + Quote(gif) + " " + Quote(resaved));
    ExpectSame(resaved, name + ", saved again");
    const std::vector<Rgba> before = ImageMagickFrames(gif, work_ / "before");
    const std::vector<Rgba> after = ImageMagickFrames(resaved, work_ / "after");
    ASSERT_EQ(before.size(), after.size()) << name;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i].pixels == after[i].pixels) << name << ", frame " << i;
  }
}

TEST_F(CoalesceTest, AnimationMadeByImageMagick) {
  const fs::path gif = work_ / "magick.gif";
  Shell(std::string(kConvert) + " -delay 10 -dispose None -size 18x14 xc:red" +
        " -dispose Background -page +2+2 -size 8x6 xc:blue" + " -dispose Previous -page +8+4 -size 7x7 xc:lime" +
        " -dispose None -page +4+6 '(' -size 9x6 pattern:checkerboard -transparent white ')'" +
        " -dispose Background -page +0+0 '(' -size 10x10 pattern:checkerboard -transparent '#999999' ')'" +
        " -dispose None -page +11+1 -size 6x12 xc:yellow -loop 0 " + Quote(gif));
  ExpectSame(gif, "ImageMagick");
}

}  // namespace
}  // namespace lorvane
