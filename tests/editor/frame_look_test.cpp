// Delete, Cut and the moves on optimised animations keep every frame's look:
// what RgbaPlayback shows of each remaining frame after the edit (and after
// saving and opening again) is what it showed before. The animations are
// small recipes, optimised by gifsicle, ImageMagick and our own optimiser
// where those are there, and hand-made ones that store only changes.
#include "editor/frame_look.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/stream.h"
#include "player/rgba_playback.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Rgb;
using Picture = std::vector<uint8_t>;

// The colours a recipe's characters stand for. The global table holds the
// upper-case ones; frames with a table of their own may use any.
const std::map<char, Rgb>& Colours() {
  static const std::map<char, Rgb> colours = {
      {'K', {0, 0, 0}},       {'R', {255, 0, 0}},     {'G', {0, 160, 0}},     {'B', {0, 0, 255}},
      {'W', {255, 255, 255}}, {'Y', {255, 255, 0}},   {'C', {0, 255, 255}},   {'T', {255, 0, 255}},
      {'k', {64, 64, 64}},    {'r', {128, 0, 0}},     {'g', {0, 80, 0}},      {'b', {0, 0, 128}},
      {'w', {192, 192, 192}}, {'y', {128, 128, 0}},   {'c', {0, 128, 128}},   {'t', {128, 0, 128}},
  };
  return colours;
}
const char kGlobal[] = "KRGBWYCT";

// One image of a recipe: its picture as rows of characters ("RRG/GBB").
struct Shot {
  Shot() = default;
  Shot(int left, int top, std::string picture, int disposal = 1, char transparent = 0, bool local = false,
       int delay = 10, std::string comment = {})
      : left(left), top(top), picture(std::move(picture)), disposal(disposal), transparent(transparent),
        local(local), delay(delay), comment(std::move(comment)) {}

  int left = 0;
  int top = 0;
  std::string picture;
  int disposal = 1;
  char transparent = 0;  // the character drawn transparent, 0 for none
  bool local = false;    // a table of its own: the picture's colours, in the order they appear
  int delay = 10;        // hundredths of a second
  std::string comment;
};

std::vector<std::string> Rows(const std::string& picture) {
  std::vector<std::string> rows;
  std::istringstream in(picture);
  for (std::string row; std::getline(in, row, '/');) rows.push_back(row);
  return rows;
}

// Without a global table every frame must have a table of its own.
Bytes Gif(int width, int height, const std::vector<Shot>& shots, bool globalTable = true) {
  std::vector<Rgb> global;
  if (globalTable)
    for (const char* c = kGlobal; *c; ++c) global.push_back(Colours().at(*c));
  test::GifBuilder gif;
  gif.Header("89a").Screen(width, height, global).Looping(0);
  for (const Shot& shot : shots) {
    std::string table = kGlobal;
    if (shot.local) {
      table.clear();
      for (char c : shot.picture + shot.transparent)
        if (c && c != '/' && table.find(c) == std::string::npos) table += c;
    }
    const std::vector<std::string> rows = Rows(shot.picture);
    const int w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    std::vector<uint8_t> indices;
    for (const std::string& row : rows)
      for (char c : row) indices.push_back(static_cast<uint8_t>(table.find(c)));
    std::vector<Rgb> local;
    if (shot.local)
      for (char c : table) local.push_back(Colours().at(c));
    if (!shot.comment.empty()) gif.Comment({shot.comment});
    const int transparent = shot.transparent ? static_cast<int>(table.find(shot.transparent)) : -1;
    gif.GraphicControl(shot.delay, shot.disposal, transparent);
    const int codeSize = std::max(2, test::TableSizeBits(table.size()) + 1);
    gif.SimpleImage(shot.left, shot.top, w, static_cast<int>(rows.size()), indices, codeSize, local);
  }
  return gif.Trailer().bytes();
}

// A full-screen picture from a function of the pixel.
template <typename F>
std::string Paint(int width, int height, F colourAt) {
  std::string picture;
  for (int y = 0; y < height; ++y) {
    if (y > 0) picture += '/';
    for (int x = 0; x < width; ++x) picture += colourAt(x, y);
  }
  return picture;
}

// Source animations, every frame the whole picture it shows, for the
// optimisers to cut down.

// A square moving over stripes, a dot blinking: opaque, frames left.
Bytes MovingSquare() {
  std::vector<Shot> shots;
  for (int i = 0; i < 8; ++i) {
    Shot shot;
    shot.picture = Paint(20, 14, [i](int x, int y) {
      if (x >= 2 * i + 1 && x < 2 * i + 6 && y >= i % 3 + 2 && y < i % 3 + 6) return 'R';
      if (x == 18 && y == 1 && i % 2 == 0) return 'W';
      return "KGB"[(x + y) / 3 % 3];
    });
    shot.delay = 10 + i;
    shots.push_back(shot);
  }
  return Gif(20, 14, shots);
}

// Sprites on nothing: a bar growing and shrinking, a square moving, a block
// blinking, nothing drawn elsewhere; each frame clears itself.
Bytes Sprites() {
  const int bar[] = {6, 10, 14, 8, 3, 12, 16, 5};
  std::vector<Shot> shots;
  for (int i = 0; i < 8; ++i) {
    Shot shot;
    shot.picture = Paint(20, 14, [&, i](int x, int y) {
      if (y == 0 && x < bar[i]) return 'Y';
      const int sx = 2 * i, sy = 4 + i % 4;
      if (x >= sx && x < sx + 4 && y >= sy && y < sy + 4) return x == sx + 1 && y == sy + 1 ? 'C' : 'B';
      if (i % 3 != 1 && x < 3 && y >= 11) return 'G';
      return 'T';
    });
    shot.transparent = 'T';
    shot.disposal = 2;
    shot.delay = 5 + i;
    shots.push_back(shot);
  }
  return Gif(20, 14, shots);
}

// Every frame with a table of its own, in colours the global table lacks.
Bytes LocalTables() {
  const char ground[] = "gbkwyc";
  std::vector<Shot> shots;
  for (int i = 0; i < 6; ++i) {
    Shot shot;
    shot.picture = Paint(16, 12, [&, i](int x, int y) {
      if (x >= 2 * i && x < 2 * i + 4 && y >= 3 && y < 7) return i % 2 ? 'r' : 'R';
      if (y >= 9 && x >= 10) return 't';
      return ground[(i + (x > 7 ? 1 : 0)) % 6];
    });
    shot.local = true;
    shots.push_back(shot);
  }
  return Gif(16, 12, shots);
}

// Hand-made animations that store only changes.

// Every disposal, transparent pixels, tables of the frames' own.
Bytes Disposals() {
  return Gif(8, 6, {
                       {0, 0, "GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG", 0, 0, false, 10, "zero"},
                       {1, 1, "RRR/RRR", 3, 0, false, 11, "one"},
                       {4, 2, "BB/BB/BB", 2, 0, false, 12, "two"},
                       {2, 3, "YTY/TYT", 1, 'T', true, 13, "three"},
                       {0, 0, "WW", 0, 0, false, 14},
                       {5, 0, "rrr/rTr", 3, 'T', true, 15, "five"},
                       {3, 1, "CC/CC", 2, 0, false, 16},
                       {6, 4, "KK/KK", 1, 0, false, 17, "seven"},
                   });
}

// Frames reaching past the screen's right and bottom edges.
Bytes PartlyOutside() {
  return Gif(8, 6, {
                       {0, 0, "BBBBBBBB/BBBBBBBB/BBBBBBBB/BBBBBBBB/BBBBBBBB/BBBBBBBB", 1},
                       {6, 4, "RRRR/RRRR/RRRR", 2},
                       {5, 0, "YYYYY/YTYYY", 1, 'T'},
                       {2, 4, "GGGG/GGGG/GGGG", 3},
                       {7, 5, "WW/WW", 1},
                   });
}

// After frame 2 goes, nothing may be drawn in the top left corner, which
// frame 1 does not cover: frame 1 must clear an area wider than its own.
// Magenta is drawn.
Bytes WiderClear() {
  return Gif(8, 4, {
                       {0, 0, "GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG", 1},
                       {5, 0, "YTY", 1},
                       {0, 0, "TT/TT", 2, 'T'},
                       {7, 3, "W", 1},
                       {3, 1, "R", 1},
                   });
}

// No global table: frames of their own tables only, some transparent.
Bytes NoGlobalTable() {
  return Gif(6, 4,
             {
                 {0, 0, "gggggg/gggggg/gggggg/gggggg", 1, 0, true},
                 {1, 1, "RRT/TRR", 2, 'T', true},
                 {2, 0, "bb/bb", 1, 0, true},
                 {0, 2, "TyyT/yTTy", 1, 'T', true},
             },
             false);
}

// Frames that hide everything before them (2 and 5) between small changes;
// magenta drawn, so that a rewritten frame needs another transparent colour.
Bytes KeyFrames() {
  const std::string all = "GGGGGG/GGGGGG/GGGGGG/GGGGGG";
  const std::string blue = "BBBBBB/BBBBBB/BBBBBB/BBBBBB";
  return Gif(6, 4, {
                       {0, 0, all, 1, 0, false, 10, "a"},
                       {1, 1, "RT", 1, 0, false, 20, "b"},
                       {2, 2, "YY/YT", 1, 'T', false, 30, "c"},
                       {0, 0, blue, 1, 0, false, 40, "d"},
                       {4, 0, "W", 1, 0, false, 50, "e"},
                       {0, 3, "CCC", 1, 0, false, 60, "f"},
                   });
}

// A global table of 256 colours, frame 0 showing every one of them (and
// its first 16 again in the last row); frame 1 shifts them all. Without
// frame 1, frame 2 must draw all 256 colours beside pixels already right,
// leaving no entry for a transparent one.
Bytes FullTable() {
  std::vector<Rgb> table;
  for (int i = 0; i < 256; ++i)
    table.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  std::vector<uint8_t> all, shifted;
  for (int i = 0; i < 16 * 17; ++i) all.push_back(uint8_t(i % 256));
  for (int i = 0; i < 256; ++i) shifted.push_back(uint8_t(i + 1));
  test::GifBuilder gif;
  gif.Header("89a").Screen(16, 17, table);
  gif.GraphicControl(10, 1).SimpleImage(0, 0, 16, 17, all, 8);
  gif.GraphicControl(10, 1).SimpleImage(0, 0, 16, 16, shifted, 8);
  gif.GraphicControl(10, 1).SimpleImage(5, 16, 1, 1, {7}, 8);
  gif.GraphicControl(10, 2, 9).SimpleImage(3, 3, 2, 1, {9, 200}, 8);
  return gif.Trailer().bytes();
}

// Peers, run as black boxes where they are installed.

std::string Find(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("frame_look_" + std::to_string(::getpid()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes SaveBytes(GIFImage& image, bool optimize) {
  MemoryStream stream;
  SaveOptions options;
  options.Optimize = optimize;
  image.SaveToStream(stream, options);
  return Bytes(stream.Memory(), stream.Memory() + stream.Length());
}

// The source optimised by one peer; empty, with why, when it cannot be.
struct Optimised {
  Bytes bytes;
  std::string missing;
};

Optimised Optimise(const std::string& peer, const Bytes& source) {
  if (peer == "lorvane") {
    GIFImage image;
    test::LoadGif(image, source);
    return {SaveBytes(image, true), {}};
  }
  const std::string program = peer == "gifsicle" ? "gifsicle" : "convert-im6.q16";
  const std::string path = Find(program.c_str());
  if (path.empty()) return {{}, program + " is not installed"};
  static int serial = 0;
  TempDir dir;
  const fs::path in = dir.path() / ("in" + std::to_string(serial) + ".gif");
  const fs::path out = dir.path() / ("out" + std::to_string(serial++) + ".gif");
  WriteFile(in, source);
  std::string command = path;
  if (peer == "gifsicle") {
    command += " -O3 '" + in.string() + "' -o '" + out.string() + "'";
  } else {
    command += " '" + in.string() + "' -layers Optimize '" + out.string() + "'";
  }
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {{}, command + " failed"};
  return {ReadFile(out), {}};
}

// Pictures and what they are.

std::vector<Picture> Pictures(GIFImage& image, int width, int height) {
  RgbaPlayback playback(image, width, height);
  std::vector<Picture> pictures;
  while (playback.Step()) pictures.push_back(playback.Pixels());
  return pictures;
}

// The picture in recipe characters: '.' nothing drawn, '?' another colour.
std::string Describe(const Picture& picture, int width) {
  std::string out;
  for (size_t i = 0; i < picture.size() / 4; ++i) {
    if (i > 0 && i % static_cast<size_t>(width) == 0) out += '/';
    const uint8_t* p = &picture[i * 4];
    char c = '?';
    if (p[3] == 0) {
      c = p[0] || p[1] || p[2] ? '!' : '.';
    } else {
      for (const auto& [name, rgb] : Colours())
        if (rgb.r == p[0] && rgb.g == p[1] && rgb.b == p[2]) c = name;
    }
    out += c;
  }
  return out;
}

// The raster a frame had, to see that nothing wrote into it.
struct RasterCopy {
  GIFItem* item = nullptr;  // one reference held, as an undo step holds it
  Bytes data;
  Extent size;
  GIFColors table;
};

RasterCopy CopyOf(GIFItem* item) {
  RasterCopy copy;
  copy.item = item;
  item->Reference();
  if (item->ImageData) copy.data.assign(item->ImageData->Memory(), item->ImageData->Memory() + item->ImageData->Length());
  copy.size = item->Size;
  copy.table = item->ColorTable;
  return copy;
}

bool Unchanged(const RasterCopy& copy) {
  const GIFItem& item = *copy.item;
  const Bytes data = item.ImageData ? Bytes(item.ImageData->Memory(), item.ImageData->Memory() + item.ImageData->Length())
                                    : Bytes();
  if (data != copy.data || item.Size.cx != copy.size.cx || item.Size.cy != copy.size.cy) return false;
  if (item.ColorTable.Count != copy.table.Count) return false;
  for (int i = 0; i < copy.table.Count; ++i) {
    const GIFColorEntry a = item.ColorTable.Entries[static_cast<size_t>(i)];
    const GIFColorEntry b = copy.table.Entries[static_cast<size_t>(i)];
    if (a.Red != b.Red || a.Green != b.Green || a.Blue != b.Blue) return false;
  }
  return true;
}

StringList CommentOf(GIFFrame& frame) {
  const StringList* lines = frame.LocateComment(false);
  return lines ? *lines : StringList();
}

// An edit: frame a deleted (b < 0), or frame a moved to b.
struct Edit {
  int a;
  int b = -1;
  bool Move() const { return b >= 0; }
  std::string Name() const {
    std::string name = Move() ? "move " : "delete ";
    name += std::to_string(a);
    if (Move()) name += " to " + std::to_string(b);
    return name;
  }
};

// Deletes at the first, second, middle and last frame; moves down and up at
// both ends and in the middle. With all, every delete and every move.
std::vector<Edit> EditsFor(int count, bool all) {
  std::vector<Edit> edits;
  if (all) {
    for (int k = 0; k < count; ++k) edits.push_back({k});
    for (int k = 0; k + 1 < count; ++k) {
      edits.push_back({k, k + 1});
      edits.push_back({k + 1, k});
    }
    return edits;
  }
  const int mid = count / 2;
  for (int k : {0, 1, mid, count - 1}) edits.push_back({k});
  for (Edit e : {Edit{0, 1}, Edit{1, 0}, Edit{mid, mid + 1}, Edit{mid, mid - 1}, Edit{count - 1, count - 2},
                 Edit{count - 2, count - 1}})
    edits.push_back(e);
  return edits;
}

void ExpectPictures(const std::vector<Picture>& expected, const std::vector<Picture>& actual, int width,
                    const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t p = 0; p < expected.size(); ++p) {
    if (actual[p] == expected[p]) continue;
    const std::string shown = Describe(actual[p], width), wanted = Describe(expected[p], width);
    EXPECT_EQ(shown, wanted) << what << ", frame " << p;
    if (shown == wanted) ADD_FAILURE() << what << ": frame " << p << " differs in colours outside the recipes'";
  }
}

void Apply(GIFImage& image, const Edit& edit) {
  if (edit.Move()) {
    KeepLookAfterMoving(image, edit.a, edit.b);
  } else {
    KeepLookAfterRemoving(image, edit.a, [&] { image.RemoveFrame(edit.a); });
  }
}

// Does the edit on the animation and checks every frame's look, in the
// document and in the file saved from it, that the rasters it had are
// unchanged, that frames before the edit keep theirs, and that every frame
// keeps its delay and comment.
void CheckEdit(const Bytes& gif, const Edit& edit) {
  SCOPED_TRACE(edit.Name());
  GIFImage image;
  test::LoadGif(image, gif);
  const int count = image.Count();
  const int width = image.LogicalWidth();
  const int height = image.LogicalHeight();
  const std::vector<Picture> before = Pictures(image, width, height);
  const Color background = image.Background();
  std::vector<RasterCopy> rasters;
  std::vector<uint32_t> delays;
  std::vector<StringList> comments;
  for (int i = 0; i < count; ++i) {
    rasters.push_back(CopyOf(image.Frames(i)->Item()));
    delays.push_back(image.Frames(i)->Delay());
    comments.push_back(CommentOf(*image.Frames(i)));
  }
  // Which frame comes where after the edit.
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  order.erase(order.begin() + edit.a);
  if (edit.Move()) order.insert(order.begin() + edit.b, edit.a);
  std::vector<Picture> expected;
  for (int i : order) expected.push_back(before[static_cast<size_t>(i)]);

  Apply(image, edit);

  ASSERT_EQ(image.Count(), static_cast<int>(order.size()));
  EXPECT_EQ(image.LogicalWidth(), width);
  EXPECT_EQ(image.LogicalHeight(), height);
  // The preview paints the background where nothing is drawn.
  EXPECT_EQ(image.Background(), background);
  ExpectPictures(expected, Pictures(image, width, height), width, "edited");
  const int firstChanged = std::max(0, (edit.Move() ? std::min(edit.a, edit.b) : edit.a) - 1);
  for (size_t p = 0; p < order.size(); ++p) {
    GIFFrame& frame = *image.Frames(static_cast<int>(p));
    const size_t was = static_cast<size_t>(order[p]);
    EXPECT_EQ(frame.Delay(), delays[was]) << "frame " << p;
    EXPECT_EQ(CommentOf(frame), comments[was]) << "frame " << p;
    if (static_cast<int>(p) < firstChanged) {
      EXPECT_EQ(frame.Item(), rasters[was].item) << "frame " << p;
    }
  }
  for (size_t i = 0; i < rasters.size(); ++i) {
    EXPECT_TRUE(Unchanged(rasters[i])) << "the raster frame " << i << " had was written into";
    SharedImage::Release(rasters[i].item);
  }

  // Saved and opened again, as it is without the edit.
  GIFImage unedited, reopened;
  test::LoadGif(unedited, gif);
  test::LoadGif(unedited, SaveBytes(unedited, false));
  test::LoadGif(reopened, SaveBytes(image, false));
  EXPECT_EQ(reopened.LogicalWidth(), width);
  EXPECT_EQ(reopened.LogicalHeight(), height);
  EXPECT_EQ(reopened.Background(), unedited.Background());
  ExpectPictures(expected, Pictures(reopened, width, height), width, "saved and opened");
}

struct Source {
  const char* name;
  Bytes (*make)();
};
const Source kSources[] = {{"moving square", MovingSquare}, {"sprites", Sprites}, {"local tables", LocalTables}};

class FrameLookPeerTest : public testing::TestWithParam<const char*> {};

TEST_P(FrameLookPeerTest, DeletesAndMovesKeepEveryFramesLook) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    const Optimised gif = Optimise(GetParam(), source.make());
    if (!gif.missing.empty()) GTEST_SKIP() << gif.missing;
    GIFImage image;
    test::LoadGif(image, gif.bytes);
    ASSERT_GE(image.Count(), 4);
    for (const Edit& edit : EditsFor(image.Count(), false)) CheckEdit(gif.bytes, edit);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, FrameLookPeerTest, testing::Values("gifsicle", "imagemagick", "lorvane"));

TEST(FrameLookTest, EveryDeleteAndMoveKeepsHandMadeAnimationsLook) {
  const Source sources[] = {{"disposals", Disposals},
                            {"partly outside", PartlyOutside},
                            {"wider clear", WiderClear},
                            {"key frames", KeyFrames},
                            {"no global table", NoGlobalTable},
                            {"256 colours", FullTable}};
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const Bytes gif = source.make();
    GIFImage image;
    test::LoadGif(image, gif);
    for (const Edit& edit : EditsFor(image.Count(), true)) CheckEdit(gif, edit);
  }
}

// Random small animations: every disposal, transparency, frames of their
// own tables, partly or wholly outside the screen, sometimes no global
// table; every delete and every move.
TEST(FrameLookTest, RandomAnimationsKeepTheirLook) {
  std::mt19937 random(20240611);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 150; ++round) {
    const int width = 3 + below(6), height = 2 + below(5);
    const bool global = below(5) != 0;
    std::vector<Shot> shots(static_cast<size_t>(3 + below(7)));
    for (Shot& shot : shots) {
      const bool full = below(4) == 0;
      const int w = full ? width : 1 + below(width + 1), h = full ? height : 1 + below(height + 1);
      shot.left = full ? 0 : below(width + 2);
      shot.top = full ? 0 : below(height + 1);
      shot.local = !global || below(3) == 0;
      shot.transparent = below(2) ? 'T' : 0;
      shot.disposal = below(4);
      const std::string colours = shot.local ? "KRGBWYCTkrgbwyc" : kGlobal;
      for (int y = 0; y < h; ++y) {
        if (y > 0) shot.picture += '/';
        for (int x = 0; x < w; ++x)
          shot.picture += shot.transparent && below(3) == 0 ? 'T' : colours[static_cast<size_t>(below(int(colours.size())))];
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const Bytes gif = Gif(width, height, shots, global);
    for (const Edit& edit : EditsFor(static_cast<int>(shots.size()), true)) CheckEdit(gif, edit);
    if (HasFailure()) break;
  }
}

// Frames after one that hides everything before it, and those before the
// edit, keep their rasters; the one rewritten keeps its delay and comment.
TEST(FrameLookTest, OnlyFramesThatNeedItAreRewritten) {
  GIFImage image;
  test::LoadGif(image, KeyFrames());
  std::vector<GIFItem*> items;
  for (int i = 0; i < image.Count(); ++i) items.push_back(image.Frames(i)->Item());

  KeepLookAfterRemoving(image, 1, [&] { image.RemoveFrame(1); });
  ASSERT_EQ(image.Count(), 5);
  EXPECT_EQ(image.Frames(0)->Item(), items[0]);
  EXPECT_NE(image.Frames(1)->Item(), items[2]) << "it showed frame 1's red over frame 0";
  EXPECT_EQ(image.Frames(1)->Delay(), 300u);
  EXPECT_EQ(CommentOf(*image.Frames(1)), StringList{"c"});
  for (int i = 2; i < 5; ++i) EXPECT_EQ(image.Frames(i)->Item(), items[static_cast<size_t>(i) + 1]) << i;

  // Frame 4 moves over frame 5's place and back: frames up to 2 stay.
  KeepLookAfterMoving(image, 3, 4);
  EXPECT_EQ(image.Frames(0)->Item(), items[0]);
  EXPECT_EQ(image.Frames(2)->Item(), items[3]);
}

// ComposedPicture is the frame's full picture: what playback shows, undrawn
// pixels transparent; pasted into a document of its own it shows the same.
TEST(FrameLookTest, ComposedPictureIsWhatPlaybackShows) {
  std::vector<std::pair<std::string, Bytes>> gifs = {
      {"disposals", Disposals()},         {"partly outside", PartlyOutside()}, {"wider clear", WiderClear()},
      {"no global table", NoGlobalTable()},
      {"256 colours", FullTable()}};
  for (const char* peer : {"gifsicle", "imagemagick", "lorvane"}) {
    const Optimised sprites = Optimise(peer, Sprites());
    if (sprites.missing.empty()) gifs.push_back({std::string("sprites by ") + peer, sprites.bytes});
  }
  for (const auto& [name, gif] : gifs) {
    SCOPED_TRACE(name);
    GIFImage image;
    test::LoadGif(image, gif);
    const int width = image.LogicalWidth();
    const int height = image.LogicalHeight();
    const std::vector<Picture> shown = Pictures(image, width, height);
    for (int i = 0; i < image.Count(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      std::unique_ptr<Bitmap> picture = ComposedPicture(image, i);
      ASSERT_TRUE(picture);
      ASSERT_EQ(picture->Width(), width);
      ASSERT_EQ(picture->Height(), height);
      EXPECT_LE(picture->BitCount(), 8);
      Picture drawn(shown[static_cast<size_t>(i)].size());
      const Color key = picture->Transparent() ? picture->TransparentColor() : clNone;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const Color c = picture->Pixel(x, y);
          if (c == key) continue;
          uint8_t* p = &drawn[(static_cast<size_t>(y) * width + x) * 4];
          p[0] = GetRValue(c);
          p[1] = GetGValue(c);
          p[2] = GetBValue(c);
          p[3] = 255;
        }
      EXPECT_EQ(Describe(drawn, width), Describe(shown[static_cast<size_t>(i)], width));
      EXPECT_TRUE(drawn == shown[static_cast<size_t>(i)]);

      GIFImage pasted;
      pasted.AppendFrame(picture.get());
      pasted.EncodeAllFrames(true);
      EXPECT_TRUE(Pictures(pasted, width, height).at(0) == shown[static_cast<size_t>(i)]);
    }
    EXPECT_FALSE(ComposedPicture(image, image.Count()));
    EXPECT_FALSE(ComposedPicture(image, -1));
  }
}

// Times on a 300-frame 800 x 600 animation that stores only changes, as an
// optimiser writes it: run by hand with --gtest_also_run_disabled_tests.
//   sprite: frame 0 the whole picture, then a sprite moving with its trail
//           restored (disposal leave);
//   marked: frame 1 leaves a mark, then sprites drawn over it and restored
//           (disposal restore previous), so without frame 1 every later
//           frame must be rewritten.
Bytes LongAnimation(bool marked) {
  const int width = 800, height = 600, count = 300;
  std::vector<Rgb> table;
  for (int i = 0; i < 256; ++i) table.push_back(Rgb{uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
  const uint8_t clear = 255;
  test::GifBuilder gif;
  gif.Header("89a").Screen(width, height, table).Looping(0);
  std::vector<uint8_t> ground(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ground[static_cast<size_t>(y) * width + x] = uint8_t((x / 4 + y / 4) % 200);
  gif.GraphicControl(4, 1).SimpleImage(0, 0, width, height, ground, 8);
  const int size = 48;
  auto at = [](int i) { return Point{40 + (i * 2) % 700, 30 + (i * 3) % 500}; };
  for (int i = 1; i < count; ++i) {
    const Point p = at(i);
    if (marked) {
      if (i == 1) {
        gif.GraphicControl(4, 1).SimpleImage(700, 20, 32, 32, std::vector<uint8_t>(32 * 32, 210), 8);
      } else {
        gif.GraphicControl(4, 3, clear)
            .SimpleImage(p.x, p.y, size, size, std::vector<uint8_t>(size * size, uint8_t(200 + i % 50)), 8);
      }
      continue;
    }
    // The rectangle holding the sprite's old and new places: the old one
    // shows the ground again, the rest stays.
    const Point q = at(i - 1);
    const int left = std::min(p.x, q.x), top = std::min(p.y, q.y);
    const int w = std::max(p.x, q.x) + size - left, h = std::max(p.y, q.y) + size - top;
    std::vector<uint8_t> pixels;
    for (int y = top; y < top + h; ++y)
      for (int x = left; x < left + w; ++x) {
        const bool now = x >= p.x && x < p.x + size && y >= p.y && y < p.y + size;
        const bool before = x >= q.x && x < q.x + size && y >= q.y && y < q.y + size;
        pixels.push_back(now ? uint8_t(200 + i % 50) : before ? ground[static_cast<size_t>(y) * width + x] : clear);
      }
    gif.GraphicControl(4, 1, clear).SimpleImage(left, top, w, h, pixels, 8);
  }
  return gif.Trailer().bytes();
}

// A digest of every frame's picture, to compare long animations without
// holding their pictures.
std::vector<uint64_t> Digests(GIFImage& image, int width, int height) {
  RgbaPlayback playback(image, width, height);
  std::vector<uint64_t> digests;
  while (playback.Step()) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t byte : playback.Pixels()) h = (h ^ byte) * 1099511628211ull;
    digests.push_back(h);
  }
  return digests;
}

TEST(FrameLookTest, DISABLED_TimesOnA300FrameAnimation) {
  for (bool marked : {false, true}) {
    const Bytes gif = LongAnimation(marked);
    const int mid = 150;
    for (const Edit& edit : {Edit{1}, Edit{mid, mid + 1}, Edit{mid + 1, mid}, Edit{0, 1}}) {
      GIFImage image;
      test::LoadGif(image, gif);
      image.DecodeAllFrames();  // as the editor has them after opening
      const std::vector<uint64_t> before = Digests(image, 800, 600);
      std::vector<GIFItem*> items;
      for (int i = 0; i < image.Count(); ++i) items.push_back(image.Frames(i)->Item());
      const auto start = std::chrono::steady_clock::now();
      Apply(image, edit);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      int rewritten = 0;
      for (int i = 0; i < image.Count(); ++i)
        if (std::find(items.begin(), items.end(), image.Frames(i)->Item()) == items.end()) ++rewritten;
      std::printf("%s, %s: %.1f ms, %d frames rewritten\n", marked ? "marked" : "sprite", edit.Name().c_str(), ms,
                  rewritten);
      std::vector<uint64_t> expected = before;
      expected.erase(expected.begin() + edit.a);
      if (edit.Move()) expected.insert(expected.begin() + edit.b, before[static_cast<size_t>(edit.a)]);
      EXPECT_TRUE(Digests(image, 800, 600) == expected) << edit.Name();
    }
  }
}

}  // namespace
}  // namespace lorvane
