// `lorvane-cli render` against ImageMagick's `convert FILE -coalesce` on GIFs
// written by other encoders (giflib, ImageMagick): every pixel of every frame
// must agree, transparent in both (nothing drawn there, or cleared by a
// disposal) or opaque in both with the same colour. The files keep to what
// both show alike by design: disposal methods 0 to 3 (ImageMagick leaves
// a frame of 4..7 in place, we restore what lay under it) and colour tables
// without repeated colours (ImageMagick leaves out the transparent index, we
// leave out its colour).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/gif_image.h"
#include "support/code_size_fixtures.h"
#include "core/player/cli_test.h"
#include "core/player/player_fixtures.h"
#include "support/gif_builder.h"
#ifdef LORVANE_HAVE_GIFLIB
#include "support/giflib_util.h"
#endif

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::CliPath;
using test::Quote;
using test::Bytes;
using test::Rgb;

// ImageMagick 6 by the name Debian gives it: a plain `convert` may be another
// program on the machine. Empty when it is not on PATH.
std::string FindConvert() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "convert-im6.q16";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

const std::string& Convert() {
  static const std::string convert = FindConvert();
  return convert;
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
  long opaque = 0;       // opaque in both frames, with the same colour
  long transparent = 0;  // transparent in both
  long mismatched = 0;   // any other pixel
  std::vector<std::string> notes;
};

int CountFrames(const fs::path& gif) {
  GIFImage image;
  image.LoadFromFile(gif.string());
  return image.Count();
}

// Renders gif both ways and compares frame by frame; with first > 0 we
// render only the frames from first on (--frames), which must still show
// what the frames before them left.
Outcome Compare(const fs::path& gif, const fs::path& work, int first = 0) {
  Outcome o;
  const fs::path ours = work / "ours";
  const fs::path theirs = work / "theirs";
  fs::remove_all(ours);
  fs::remove_all(theirs);
  fs::create_directories(theirs);
  std::string render = Quote(CliPath()) + " render " + Quote(gif) + " " + Quote(ours);
  if (first > 0) render += " --frames " + std::to_string(first) + "-" + std::to_string(CountFrames(gif) - 1);
  Shell(render);
  // Left to itself ImageMagick starts a GIF whose first frame has no
  // transparent colour on an opaque canvas of the background colour; with an
  // alpha channel set it starts on a transparent one, as we do.
  Shell(Convert() + " " + Quote(gif) + " -alpha set -coalesce -depth 8 +adjoin " + Quote(theirs / "im-%03d.pam"));
  // Our PNGs go through ImageMagick's PNG reader too: it checks the files.
  Shell(Convert() + " " + Quote(ours / "frame-*.png") + " -depth 8 -scene " + std::to_string(first) + " +adjoin " +
        Quote(ours / "our-%03d.pam"));
  if (first > 0) {
    EXPECT_FALSE(fs::exists(ours / "frame-000.png")) << "--frames " << first << "-: frame 0 written";
  }
  for (int n = first;; ++n) {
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
        // A transparent pixel's colour means nothing.
        if (p[3] == 0 && q[3] == 0) {
          ++o.transparent;
        } else if (p[3] == 255 && q[3] == 255 && p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
          ++o.opaque;
        } else if (o.mismatched++ < 5) {
          char note[160];
          std::snprintf(note, sizeof note, "frame %d (%d,%d): ImageMagick %d,%d,%d alpha %d, ours %d,%d,%d alpha %d", n,
                        x, y, p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]);
          o.notes.push_back(note);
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
  Shell(Convert() + " " + Quote(gif) + " -coalesce -depth 8 +adjoin " + Quote(dir / "im-%03d.pam"));
  std::vector<Rgba> frames;
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "im-%03d.pam", n);
    if (!fs::exists(dir / name)) break;
    frames.push_back(ReadPam(dir / name));
  }
  return frames;
}

class CoalesceTest : public test::CliTest {
 protected:
  CoalesceTest() : CliTest("lorvane-coalesce-") {}

  void SetUp() override {
    if (Convert().empty()) GTEST_SKIP() << "ImageMagick (convert-im6.q16) is not installed";
    CliTest::SetUp();
  }

  Outcome ExpectSame(const fs::path& gif, const std::string& name, int first = 0) {
    const Outcome o = Compare(gif, work_ / (name + "-out"), first);
    std::printf("  %-34s %2d frames: %5ld pixels opaque, %4ld transparent, %ld differ\n", name.c_str(), o.frames,
                o.opaque, o.transparent, o.mismatched);
    EXPECT_GT(o.frames, 0) << name;
    EXPECT_GT(o.opaque, 0) << name;
    EXPECT_EQ(o.mismatched, 0) << name;
    for (const std::string& n : o.notes) ADD_FAILURE() << name << ": " << n;
    return o;
  }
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
      Rect(3, 3, 14, 10, 0, -1, 2, 15),  // opaque, with the others' transparent colour
  };
  // Restoring the background leaves the area transparent.
  EXPECT_GT(ExpectSame(Write("disposals.gif", test::GiflibEncode(spec)), "giflib, every disposal").transparent, 0);

  // The same with a transparent first frame that leaves most of the screen
  // undrawn, transparent until later frames cover it.
  spec.frames[0] = Rect(5, 5, 6, 4, 1, 15, 0, 15);
  const fs::path sparse = Write("sparse.gif", test::GiflibEncode(spec));
  EXPECT_GT(ExpectSame(sparse, "giflib, sparse first frame").transparent, 0);
  // From the middle on: composed from frame 0 all the same.
  ExpectSame(sparse, "giflib, sparse, from frame 4", 4);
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
  ExpectSame(Write("previous.gif", test::GiflibEncode(spec)), "giflib, full-screen restore previous");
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
  Shell(Convert() + " -delay 10 -dispose None -size 18x14 xc:red" +
        " -dispose Background -page +2+2 -size 8x6 xc:blue" + " -dispose Previous -page +8+4 -size 7x7 xc:lime" +
        " -dispose None -page +4+6 '(' -size 9x6 pattern:checkerboard -transparent white ')'" +
        " -dispose Background -page +0+0 '(' -size 10x10 pattern:checkerboard -transparent '#999999' ')'" +
        " -dispose None -page +11+1 -size 6x12 xc:yellow -loop 0 " + Quote(gif));
  ExpectSame(gif, "ImageMagick");
}

}  // namespace
}  // namespace lorvane
