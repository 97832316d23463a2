// Optimisation on save: for a table of small animations built with the
// document API, every frame of the optimised file must show what the same
// moment of the plain file shows, composed by an independent reading
// (giflib plus the GIF89a rules, alpha 0 for nothing drawn) and by our own
// FrameCompositor; without the option the bytes are today's.
#include <gtest/gtest.h>

#ifdef LORVANE_HAVE_GIFLIB

#include <string>
#include <vector>

#include "optimize/frame_planner.h"
#include "optimize/gif_layout.h"
#include "optimize/gif_optimizer.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/stream.h"
#include "player/compositor.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/giflib_util.h"

namespace lorvane {
namespace {

using test::Bytes;

// Palettes of 256 distinct colours; entry i of palette p. Blue is the index,
// so that no two entries of one palette are alike, and palettes differ in
// red and green.
RGBQuad Entry(int palette, int i) {
  return RGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>((i * 11 + 40 * palette) & 255),
                 static_cast<uint8_t>((i * 37 + 91 * palette) & 255), 0};
}

Color EntryColorOf(int palette, int i) {
  const RGBQuad q = Entry(palette, i);
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

struct FrameSpec {
  int left = 0, top = 0;
  std::string picture;  // rows separated by '/', one digit (palette index) per pixel
  int palette = 0;      // frames after the first get a local table of it
  int disposal = 1;
  int transparent = -1;  // palette index left out, -1 for none
  uint32_t delay = 100;  // milliseconds
};

void Append(GIFImage& image, const FrameSpec& spec) {
  std::vector<std::string> rows;
  for (size_t at = 0;;) {
    const size_t slash = spec.picture.find('/', at);
    rows.push_back(spec.picture.substr(at, slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::vector<RGBQuad> table;
  for (int i = 0; i < 256; ++i) table.push_back(Entry(spec.palette, i));
  Bitmap bitmap;
  bitmap.NewDib(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 8, table);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      bitmap.ScanLine(static_cast<int>(y))[x] = static_cast<uint8_t>(rows[y][x] - '0');
  GIFFrame& frame = *image.Frames(image.AppendFrame(&bitmap));
  frame.SetOrigin(Point{spec.left, spec.top});
  frame.SetDisposal(static_cast<uint8_t>(spec.disposal));
  frame.SetDelay(spec.delay);
  if (spec.transparent >= 0) frame.SetTransparentColor(EntryColorOf(spec.palette, spec.transparent));
}

Bytes Save(GIFImage& image, const SaveOptions* options = nullptr) {
  MemoryStream out;
  if (options)
    image.SaveToStream(out, *options);
  else
    image.SaveToStream(out);
  return Bytes(out.Memory(), out.Memory() + out.Length());
}

std::vector<test::GiflibPicture> Compose(const Bytes& gif, int& width, int& height) {
  std::vector<test::GiflibPicture> pictures;
  test::GiflibCompose(gif, width, height, [&](const test::GiflibPicture& p) { pictures.push_back(p); });
  return pictures;
}

std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "at " + std::to_string(i % width) + "," + std::to_string(i / width) + ": " + std::to_string(a[i]) +
             " became " + std::to_string(b[i]);
  return "in size";
}

// Walks both timelines: each frame of the original must be on the screen,
// unchanged, for exactly as long in the optimised file. Returns which
// optimised frame shows each original frame.
std::vector<int> ExpectSamePlayback(const Bytes& original, const Bytes& optimized) {
  int width = 0, height = 0, optimizedWidth = 0, optimizedHeight = 0;
  const auto before = Compose(original, width, height);
  const auto after = Compose(optimized, optimizedWidth, optimizedHeight);
  EXPECT_EQ(optimizedWidth, width);
  EXPECT_EQ(optimizedHeight, height);
  std::vector<int> shownBy;
  size_t j = 0;
  int remaining = after.empty() ? 0 : after[0].delayMs;
  for (size_t i = 0; i < before.size(); ++i) {
    if (j >= after.size()) {
      ADD_FAILURE() << "the optimised file ends before frame " << i;
      break;
    }
    EXPECT_TRUE(before[i].pixels == after[j].pixels)
        << "frame " << i << " differs " << FirstDifference(before[i].pixels, after[j].pixels, width);
    shownBy.push_back(static_cast<int>(j));
    remaining -= before[i].delayMs;
    EXPECT_GE(remaining, 0) << "frame " << i << " is shown for less time";
    if (remaining <= 0 && ++j < after.size()) remaining = after[j].delayMs;
  }
  EXPECT_EQ(j, after.size()) << "the optimised file shows more";
  return shownBy;
}

// Our player's picture of each original frame, from both files.
void ExpectSameInOurPlayer(const Bytes& original, const Bytes& optimized, const std::vector<int>& shownBy) {
  GIFImage a, b;
  test::LoadGif(a, original);
  test::LoadGif(b, optimized);
  FrameCompositor ours, theirs;
  for (size_t i = 0; i < shownBy.size(); ++i) {
    Color ta = clNone, tb = clNone;
    Bitmap* pa = ours.ComposeFrame(a, static_cast<int>(i), true, ta);
    Bitmap* pb = theirs.ComposeFrame(b, shownBy[i], true, tb);
    ASSERT_EQ(pa->Width(), pb->Width());
    ASSERT_EQ(pa->Height(), pb->Height());
    EXPECT_EQ(ta, tb) << "frame " << i;
    std::vector<uint32_t> ra(static_cast<size_t>(pa->Width())), rb(ra.size());
    for (int y = 0; y < pa->Height(); ++y) {
      pa->ReadRow32(y, ra.data());
      pb->ReadRow32(y, rb.data());
      EXPECT_TRUE(ra == rb) << "frame " << i << ", row " << y;
    }
  }
}

// Both checks above: browsers and our player show the same, moment for moment.
void ExpectShownAlike(const Bytes& original, const Bytes& optimized) {
  ExpectSameInOurPlayer(original, optimized, ExpectSamePlayback(original, optimized));
}

struct Animation {
  const char* name;
  std::vector<FrameSpec> frames;
  std::vector<int> optimizedDelays;  // hundredths; empty: not checked
};

// A 8 x 6 background and shapes to move over it.
const char* const kBackground = "11112222/11112222/33334444/33334444/55556666/55556666";
const char* const kSprite = "77/78";
const char* const kHoled = "909/000/909";  // 9 is transparent in the rows that say so

std::vector<Animation> Animations() {
  return {
      {"sprite left behind (leave)", {{0, 0, kBackground}, {1, 1, kSprite}, {3, 2, kSprite}, {5, 3, kSprite}}, {}},
      {"sprite left behind (unspecified)",
       {{0, 0, kBackground, 0, 0}, {1, 1, kSprite, 0, 0}, {3, 2, kSprite, 0, 0}, {6, 4, kSprite, 0, 0}},
       {}},
      {"sprite restored to background",
       {{0, 0, kBackground}, {1, 1, kSprite, 0, 2}, {4, 2, kSprite, 0, 2}, {2, 3, kSprite, 0, 2}},
       {}},
      {"sprite restored to previous",
       {{0, 0, kBackground},
        {1, 1, kSprite, 0, 3},
        {2, 1, kSprite, 0, 3},
        {2, 2, kSprite, 0, 1},
        {5, 4, kSprite, 0, 3}},
       {}},
      {"background frame restored, then drawn over",
       {{0, 0, kBackground, 0, 2}, {2, 2, kSprite}, {0, 0, kBackground, 0, 1}, {1, 1, kSprite, 0, 2}},
       {}},
      {"transparent sprites",
       {{0, 0, kBackground},
        {1, 1, kHoled, 0, 1, 9},
        {2, 2, kHoled, 0, 2, 9},
        {4, 1, kHoled, 0, 3, 9},
        {5, 3, kHoled, 0, 1, 9}},
       {}},
      {"transparent first frame",
       {{0, 0, "99991111/99991111/22229999/22229999/33333333/99999999", 0, 1, 9},
        {1, 1, kHoled, 0, 1, 9},
        {3, 3, kSprite, 0, 2},
        {0, 0, "44449999", 0, 1, 9}},
       {}},
      {"first frame smaller than the screen",
       {{0, 0, "1122/1122/3344"},
        {4, 3, "5566/5566/7788"},
        {0, 0, "5122/1122/3345"},
        {2, 2, kSprite},
        {6, 0, kSprite, 0, 2}},
       {}},
      {"local tables",
       {{0, 0, kBackground},
        {0, 0, kBackground, 1},
        {2, 1, kSprite, 0},
        {3, 3, "1234/5678", 2, 3},
        {0, 4, kSprite, 3},
        {1, 1, kHoled, 4, 2, 9}},
       {}},
      {"restore previous reveals older tables",
       {{0, 0, kBackground},
        {0, 0, "12345678/23456781/34567812/45678123", 1},
        {2, 1, "1234/5678/8765", 2, 3},
        {3, 2, "11/22", 3, 3},
        {1, 0, "999/191/999", 4, 2, 9},
        {0, 3, "55555555", 5}},
       {}},
      {"duplicate frames merged where they play alike",
       {{0, 0, kBackground, 0, 1, -1, 100},
        {0, 0, kBackground, 0, 1, -1, 200},
        {2, 2, "33/33", 0, 1, -1, 300},
        {3, 3, kSprite, 0, 1, -1, 100},
        {3, 3, kSprite, 0, 1, -1, 0},
        {0, 0, "9", 0, 1, 9, 0},
        {1, 1, kSprite, 0, 1, -1, 8000},
        {1, 1, kSprite, 0, 1, -1, 8000}},
       {60, 10, 0, 0, 800, 800}},
      {"single frame", {{0, 0, kBackground, 0, 0, -1, 0}}, {}},
  };
}

TEST(OptimizeOnSave, EveryFrameShowsTheSameAtTheSameMoment) {
  for (const Animation& animation : Animations()) {
    SCOPED_TRACE(animation.name);
    GIFImage image;
    for (const FrameSpec& frame : animation.frames) Append(image, frame);
    image.SetLoopEnabled(animation.frames.size() > 1);
    image.SetRepeats(0);
    const Bytes plain = Save(image);
    const SaveOptions optimize{true};
    const Bytes optimized = Save(image, &optimize);
    // The document is as the plain save left it.
    EXPECT_EQ(Save(image), plain);

    const OptimizeResult result = OptimizeGIF(plain.data(), plain.size());
    EXPECT_EQ(result.Bytes, optimized);
    EXPECT_TRUE(result.Optimized) << result.Reason;
    EXPECT_LT(optimized.size(), plain.size());

    ExpectShownAlike(plain, optimized);
    if (!animation.optimizedDelays.empty()) {
      std::vector<int> delays;
      for (const test::GiflibFrame& frame : test::GiflibDecode(optimized)) delays.push_back(frame.delay);
      EXPECT_EQ(delays, animation.optimizedDelays);
    }
  }
}

TEST(OptimizeOnSave, WithoutTheOptionTheBytesAreTodays) {
  for (const Animation& animation : Animations()) {
    SCOPED_TRACE(animation.name);
    GIFImage image;
    for (const FrameSpec& frame : animation.frames) Append(image, frame);
    const SaveOptions off;
    const Bytes withOptions = Save(image, &off);
    EXPECT_EQ(withOptions, Save(image));
  }
}

// A screen recording in small: a window of text lines that grow, and a
// cursor that moves. Only the line being typed and the cursor change.
TEST(OptimizeOnSave, TypicalAnimationGetsMuchSmaller) {
  GIFImage image;
  std::string screen;
  for (int y = 0; y < 40; ++y) screen += std::string(64, y < 6 ? '2' : '1') + (y < 39 ? "/" : "");
  for (int step = 0; step < 12; ++step) {
    const size_t line = static_cast<size_t>(8 + 4 * (step / 4)) * 65;
    for (int x = 0; x < 5 + 5 * (step % 4); ++x)
      if ((x * 7 + step) % 3 != 0) screen[line + static_cast<size_t>(4 + x)] = '3';
    std::string frame = screen;
    frame[static_cast<size_t>(20 + step) * 65 + static_cast<size_t>(30 + 2 * step)] = '4';
    Append(image, FrameSpec{0, 0, frame});
  }
  const Bytes plain = Save(image);
  const SaveOptions optimize{true};
  const Bytes optimized = Save(image, &optimize);
  EXPECT_LT(optimized.size() * 3, plain.size()) << optimized.size() << " of " << plain.size() << " bytes";
  ExpectSamePlayback(plain, optimized);
}

// Merging two frames must not change how long the picture shows anywhere:
// browsers play 10 ms or less as 100 ms, our player clamps to 50..10000 ms.
TEST(OptimizeOnSave, DelaysAddOnlyWhereThatPlaysAlike) {
  const struct {
    uint32_t first, second;
    bool merged;
  } rows[] = {
      {100, 200, true}, {50, 50, true},  {5000, 5000, true},  {0, 0, false},       {10, 100, false},
      {100, 0, false},  {20, 40, false}, {5000, 5010, false}, {9000, 9000, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PlaysAsOne(row.first, row.second), row.merged) << row.first << " + " << row.second;
}

// Tables shrink to the colours drawn, also where frame 0's transparent entry
// must keep its colour (our player fills with it) and where that colour is
// the background's too.
TEST(OptimizeOnSave, TablesHoldOnlyTheColoursDrawn) {
  std::vector<test::Rgb> table;
  for (int i = 0; i < 256; ++i)
    table.push_back(test::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  auto picture = [](int width, int height, int colors, int shift) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<uint8_t>((i * 5 + i / width + shift) % colors));
    return indices;
  };
  auto still = [&](bool global) {
    test::GifSpec spec{12, 12, global ? table : std::vector<test::Rgb>{}, 0, -1, "", {}};
    test::GifFrameSpec frame{0, 0, 12, 12, picture(12, 12, 10, 0), global ? std::vector<test::Rgb>{} : table};
    frame.delay = 0;
    frame.transparentIndex = 0;
    spec.frames.push_back(frame);
    return spec;
  };
  auto dots = [&](bool global, int transparent) {
    test::GifSpec spec{1, 1, global ? table : std::vector<test::Rgb>{}, 0, 0, "", {}};
    for (int i = 0; i < 5; ++i) {
      test::GifFrameSpec frame{0, 0, 1, 1, {static_cast<uint8_t>(i + 1)}, global ? std::vector<test::Rgb>{} : table};
      frame.delay = 10;
      frame.transparentIndex = i == 0 ? transparent : -1;
      spec.frames.push_back(frame);
    }
    return spec;
  };
  const struct {
    const char* name;
    test::GifSpec spec;
    size_t entries;  // the most any table may have
  } rows[] = {
      {"12 x 12, global table, transparent entry the background", still(true), 16},
      {"12 x 12, a table of its own", still(false), 16},
      {"1 x 1 frames, global table", dots(true, -1), 8},
      {"1 x 1 frames, global table, frame 0 transparent", dots(true, 9), 8},
      {"1 x 1 frames, tables of their own, frame 0 transparent", dots(false, 0), 8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes original = test::GiflibEncode(row.spec);
    const OptimizeResult result = OptimizeGIF(original.data(), original.size());
    EXPECT_TRUE(result.Optimized) << result.Reason;
    ExpectShownAlike(original, result.Bytes);
    for (const test::GiflibFrame& frame : test::GiflibDecode(result.Bytes)) EXPECT_LE(frame.colors.size(), row.entries);
  }
}

// A frame that changes a few pixels in a few colours, spread over a picture
// of many: the pixels it leaves alone need not be named, so the global table
// serves it with short codes, and no table of its own is paid for.
TEST(OptimizeOnSave, FewNewColoursOverManyTakeShortCodes) {
  std::vector<test::Rgb> table;
  for (int i = 0; i < 256; ++i)
    table.push_back(test::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)});
  test::GifSpec spec{16, 16, table, 0, 0, "", {}};
  std::vector<uint8_t> picture(256);
  for (int i = 0; i < 256; ++i) picture[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7) % 256);
  test::GifFrameSpec first{0, 0, 16, 16, picture, {}};
  first.delay = 10;
  spec.frames.push_back(first);
  // Corners and a diagonal in colours 0 to 3, often enough that they are the
  // most used: the rectangle is the whole screen.
  for (int i = 0; i < 16; ++i) {
    picture[static_cast<size_t>(i * 17)] = static_cast<uint8_t>(i % 4);
    picture[static_cast<size_t>(i * 15 + 15)] = static_cast<uint8_t>((i + 1) % 4);
  }
  test::GifFrameSpec second{0, 0, 16, 16, picture, {}};
  second.delay = 10;
  spec.frames.push_back(second);
  const Bytes original = test::GiflibEncode(spec);
  const OptimizeResult result = OptimizeGIF(original.data(), original.size());
  ASSERT_TRUE(result.Optimized) << result.Reason;
  ExpectShownAlike(original, result.Bytes);
  const GIFLayout layout = ParseGIFLayout(result.Bytes.data(), result.Bytes.size());
  ASSERT_EQ(layout.Frames.size(), 2u);
  EXPECT_FALSE(layout.Frames[1].LocalTable);
  EXPECT_LE(result.Bytes[layout.Frames[1].Raster.Begin], 4) << "minimum code size";
}

// The reader keeps the screen a file declares: frame 0 stays as small as
// what it draws, though no frame reaches the screen's right and bottom.
TEST(OptimizeOnSave, FirstFrameDoesNotGrowToTheScreen) {
  const std::vector<test::Rgb> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  test::GifSpec spec{8, 6, table, 0, 0, "", {}};
  // The last two frames show the same and merge.
  for (int i : {0, 1, 1, 1}) {
    test::GifFrameSpec frame{i, i, 2, 2, {1, 2, 2, static_cast<uint8_t>(i == 0 ? 0 : 1)}, {}};
    frame.delay = 10;
    frame.transparentIndex = i == 0 ? 0 : -1;
    spec.frames.push_back(frame);
  }
  const Bytes original = test::GiflibEncode(spec);
  const OptimizeResult result = OptimizeGIF(original.data(), original.size());
  ASSERT_TRUE(result.Optimized) << result.Reason;
  ExpectShownAlike(original, result.Bytes);
  const std::vector<test::GiflibFrame> frames = test::GiflibDecode(result.Bytes);
  EXPECT_EQ(frames[0].width * frames[0].height, 4);
}

// Interlaced order can repeat better: here every row of the first three
// passes is blank and the last pass's rows are alike, so the frame, drawn
// interlaced, stays so.
TEST(OptimizeOnSave, InterlacedFrameStaysInterlacedWhereThatIsSmaller) {
  const std::vector<test::Rgb> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  constexpr int kSide = 64;
  std::vector<uint8_t> picture(kSide * kSide, 0);
  for (int y = 1; y < kSide; y += 2)
    for (int x = 0; x < kSide; ++x) picture[static_cast<size_t>(y * kSide + x)] = static_cast<uint8_t>(1 + (x * 7 + x / 5) % 3);
  test::GifSpec spec{kSide, kSide, table, 0, -1, "", {}};
  test::GifFrameSpec frame{0, 0, kSide, kSide, picture, {}};
  frame.interlaced = true;
  frame.delay = 10;
  spec.frames.push_back(frame);
  frame.interlaced = false;
  spec.frames.push_back(frame);  // the same picture again: merged into frame 0
  const Bytes original = test::GiflibEncode(spec);
  const OptimizeResult result = OptimizeGIF(original.data(), original.size());
  ASSERT_TRUE(result.Optimized) << result.Reason;
  ExpectShownAlike(original, result.Bytes);
  const GIFLayout layout = ParseGIFLayout(result.Bytes.data(), result.Bytes.size());
  ASSERT_EQ(layout.Frames.size(), 1u);
  EXPECT_TRUE(layout.Frames[0].Interlaced);
}

// What viewers read in different ways is written as it was.
TEST(OptimizeOnSave, UnclearFilesAreKeptAsTheyAre) {
  const std::vector<test::Rgb> table = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const std::vector<uint8_t> pixels = {1, 1, 2, 2, 3, 3, 1, 1};
  struct Row {
    const char* name;
    Bytes gif;
  };
  auto twoFrames = [&](int disposal, int firstIndex, bool twoControls) {
    test::GifBuilder gif;
    gif.Header().Screen(4, 2, table).GraphicControl(10, disposal);
    if (twoControls) gif.GraphicControl(20, 1);
    std::vector<uint8_t> first = pixels;
    first[0] = static_cast<uint8_t>(firstIndex);
    gif.SimpleImage(0, 0, 4, 2, first, 3).GraphicControl(10).SimpleImage(1, 0, 2, 1, {2, 2}).Trailer();
    return gif.bytes();
  };
  const Row rows[] = {
      {"disposal 4", twoFrames(4, 1, false)},
      {"disposal 7", twoFrames(7, 1, false)},
      {"pixel past the colour table", twoFrames(1, 6, false)},
      {"two graphic control blocks", twoFrames(1, 1, true)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const OptimizeResult result = OptimizeGIF(row.gif.data(), row.gif.size());
    EXPECT_FALSE(result.Optimized);
    EXPECT_FALSE(result.Reason.empty());
    EXPECT_EQ(result.Bytes, row.gif);
  }
}

}  // namespace
}  // namespace lorvane

#endif  // LORVANE_HAVE_GIFLIB
