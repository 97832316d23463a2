// lorvane-cli edit as scripts run it: each operation on small animations,
// checked by giflib's reading of the result; frame edits that keep the
// frames' look, checked by composing every frame before and after; bad
// input, which must say what is wrong and write nothing; in place, batch
// and info --json.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/player/cli_test.h"
#include "core/player/player_fixtures.h"
#include "model/gif_image.h"
#include "player/rgba_playback.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/giflib_util.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::FrameRecipe;
using test::GiflibFrame;

// Reads the whole file as bytes; a file that cannot be opened gives an empty result, which the
// callers compare against or treat as "nothing written".
Bytes Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every picture playback shows, frame by frame, as RGBA.
std::vector<std::vector<uint8_t>> Pictures(const Bytes& gif) {
  // Loads the GIF with the project's own reader, then steps playback until it ends and keeps each
  // composed RGBA picture. Comparing these lists compares what a viewer sees, not how the frames
  // are encoded, so an optimised frame that only draws changes still counts as its full picture.
  GIFImage image;
  test::LoadGif(image, gif);
  RgbaPlayback playback(image);
  std::vector<std::vector<uint8_t>> pictures;
  while (playback.Step()) pictures.push_back(playback.Pixels());
  return pictures;
}

// Three frames on a 4 x 2 screen, each a different size and place, the
// delays 10, 20 and 30.
const std::vector<FrameRecipe> kThree = {
    {0, 0, "RRGG/GGRR", 1, 0, 10},
    {1, 0, "BB", 1, 0, 20},
    {2, 1, "YW", 1, 0, 30},
};

// An optimised animation: after the first, each frame draws only what
// changes, over what the frames before left (two clear their area
// afterwards, one of them drawn with transparent pixels).
const std::vector<FrameRecipe> kOptimised = {
    {0, 0, "RRRR/RRRR", 1, 0, 10},
    {1, 0, "BTB", 2, 'T', 10},
    {0, 1, "GG", 2, 0, 10},
    {2, 0, "YY/YY", 1, 0, 10},
    {3, 1, "W", 1, 0, 10},
};

// The tests below use the base fixture's Write, Run, work_, err_ and out_; Run's status and the
// captured output streams are what every case checks.
class EditCommandTest : public test::CliTest {
 protected:
  EditCommandTest() : CliTest("lorvane-edit-") {}

  // edit IN OUT args...: the status; the output's bytes in result_.
  int Edit(const Bytes& input, const std::vector<std::string>& operations) {
    // in.gif is rewritten on every call, so each case starts from the same input even when an
    // earlier case wrote a different result.
    const fs::path in = Write("in.gif", input), out = work_ / "out.gif";
    // Removing the old output first means a failed run leaves result_ empty instead of holding the
    // bytes a previous case wrote.
    fs::remove(out);
    // The command line is edit IN OUT followed by the operations in the order given, and several
    // cases depend on that order.
    std::vector<std::string> args = {"edit", in.string(), out.string()};
    args.insert(args.end(), operations.begin(), operations.end());
    const int status = Run(args);
    result_ = fs::exists(out) ? Slurp(out) : Bytes();
    return status;
  }

  // The bytes of the last Edit's output file, or empty when that run wrote none.
  Bytes result_;
};

#ifdef LORVANE_HAVE_GIFLIB

// Each frame's delay, in frame order, as giflib read it.
std::vector<int> Delays(const std::vector<GiflibFrame>& frames) {
  std::vector<int> delays;
  for (const GiflibFrame& f : frames) delays.push_back(f.delay);
  return delays;
}

// Each frame's disposal code, in frame order, as giflib read it.
std::vector<int> Disposals(const std::vector<GiflibFrame>& frames) {
  std::vector<int> disposals;
  for (const GiflibFrame& f : frames) disposals.push_back(f.disposal);
  return disposals;
}

// The frames' pixels as colours, to compare frames whatever table they use.
std::vector<uint32_t> Colours(const GiflibFrame& frame) {
  // Each pixel index is looked up in the frame's colour list and packed as 0xRRGGBB, so red (255,
  // 0, 0) becomes 0xFF0000. at() throws on an index past the list instead of reading beyond it.
  std::vector<uint32_t> colours;
  for (uint8_t i : frame.indices) {
    const test::Rgb& c = frame.colors.at(i);
    colours.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  }
  return colours;
}

// Only the colours the pixels actually use are checked, so an unused non-grey table entry does not
// matter; a frame with no pixels counts as grey.
bool IsGray(const GiflibFrame& frame) {
  for (uint8_t i : frame.indices)
    if (frame.colors[i].r != frame.colors[i].g || frame.colors[i].g != frame.colors[i].b) return false;
  return true;
}

// Each operation on the three-frame animation, its result read by giflib
// (and for the animation-wide values, by our own reader).
TEST_F(EditCommandTest, EachOperationDoesWhatItSays) {
  // The three-frame animation, plus giflib's reading of it, which the cases compare against when
  // an operation should leave a frame's pixels alone.
  const Bytes input = test::AnimationGif(4, 2, kThree);
  const std::vector<GiflibFrame> before = test::GiflibDecode(input);
  // A two-frame 2 x 2 picture with delays 40 and 50, written to disk so that --insert can name it.
  const Bytes picture = test::AnimationGif(2, 2, {{0, 0, "CC/CC", 1, 0, 40}, {0, 0, "KC/CK", 1, 0, 50}});
  const std::string inserted = Write("insert.gif", picture).string();
  // Each case pairs a name for the trace, the operations to run, and a check that receives both
  // giflib's frames and our own reader's document of the result.
  struct Case {
    const char* name;
    std::vector<std::string> operations;
    std::function<void(const std::vector<GiflibFrame>& after, GIFImage& image)> check;
  };
  const Case cases[] = {
      {"delay of all", {"--delay", "7"},
       [&](auto& after, auto&) {
         // Only the delays change, and every frame's pixel indices stay exactly as they were.
         EXPECT_EQ(Delays(after), (std::vector<int>{7, 7, 7}));
         // A selector such as #1 applies to the operation just before it. Operations run left to
         // right, so in the "slower" case --speed 0.5 first makes 10, 20, 30 into 20, 40, 60, and
         // then --delay 1 #-1 sets the last frame to 1.
         for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i].indices, before[i].indices);
       }},
      {"delay of one", {"--delay", "25", "#1"},
       [](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{10, 25, 30})); }},
      {"speed", {"--speed", "2"}, [](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{5, 10, 15})); }},
      {"slower, the last frame by #-1", {"--speed", "0.5", "--delay", "1", "#-1"},
       [](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{20, 40, 1})); }},
      {"disposal", {"--disposal", "previous", "#0,2"},
       [](auto& after, auto&) { EXPECT_EQ(Disposals(after), (std::vector<int>{3, 1, 3})); }},
      {"position", {"--position", "1,1", "#1"},
       [](auto& after, GIFImage& image) {
         // Frame 1 is "BB", one row of two pixels; at (1, 1) it ends at x = 3 and y = 2, inside
         // the 4 x 2 screen, so the screen width must stay 4.
         EXPECT_EQ(after[1].left, 1);
         EXPECT_EQ(after[1].top, 1);
         EXPECT_EQ(image.LogicalWidth(), 4);
       }},
      {"transparent colour", {"--transparent", "#FF0000", "#0", "--transparent", "blue", "#1"},
       [](auto& after, auto&) {
         EXPECT_EQ(after[0].transparentIndex, 1);  // red in the table
         EXPECT_EQ(after[1].transparentIndex, 3);  // blue
         EXPECT_EQ(after[2].transparentIndex, -1);
       }},
      {"transparency off", {"--transparent", "#FF0000", "--transparent", "none", "#0-1"},
       [](auto& after, auto&) {
         // --transparent #FF0000 without a selector sets all three frames, and the later none for
         // #0-1 clears only frames 0 and 1, so frame 2 keeps index 1.
         EXPECT_EQ(after[0].transparentIndex, -1);
         EXPECT_EQ(after[1].transparentIndex, -1);
         EXPECT_EQ(after[2].transparentIndex, 1);
       }},
      {"comments", {"--comment", "all\nof it", "--comment", "second", "#1"},
       [](auto&, GIFImage& image) {
         // Without a selector a comment goes to the whole animation, split at the newline into two
         // lines; with #1 it goes to frame 1 only.
         EXPECT_EQ(image.Comment(), (StringList{"all", "of it"}));
         ASSERT_NE(image.Frames(1)->LocateComment(false), nullptr);
         EXPECT_EQ(*image.Frames(1)->LocateComment(false), (StringList{"second"}));
         EXPECT_EQ(image.Frames(0)->LocateComment(false), nullptr);
       }},
      {"no comments", {"--comment", "x", "--comment", "y", "#0", "--no-comments"},
       [](auto&, GIFImage& image) {
         // --no-comments comes after both comments and removes the animation's and frame 0's.
         EXPECT_TRUE(image.Comment().empty());
         EXPECT_EQ(image.Frames(0)->LocateComment(false), nullptr);
       }},
      {"loop forever", {"--loop", "forever"},
       [](auto&, GIFImage& image) {
         EXPECT_TRUE(image.LoopEnabled());
         // A repeat count of 0 with looping enabled is what "forever" is stored as.
         EXPECT_EQ(image.Repeats(), 0);
       }},
      {"loop count", {"--loop", "3"},
       [](auto&, GIFImage& image) {
         EXPECT_TRUE(image.LoopEnabled());
         EXPECT_EQ(image.Repeats(), 3);
       }},
      {"no loop", {"--loop", "4", "--loop", "none"}, [](auto&, GIFImage& image) { EXPECT_FALSE(image.LoopEnabled()); }},
      {"background", {"--background", "#00FF00"},
       [](auto&, GIFImage& image) { EXPECT_EQ(image.Background(), RGB(0, 255, 0)); }},
      {"grayscale of one frame", {"--grayscale", "#1"},
       [&](auto& after, auto&) {
         // Only frame 1 is turned grey, and frame 0 keeps exactly its former colours.
         EXPECT_FALSE(IsGray(after[0]));
         EXPECT_TRUE(IsGray(after[1]));
         EXPECT_FALSE(IsGray(after[2]));
         EXPECT_EQ(Colours(after[0]), Colours(before[0]));
       }},
      {"grayscale", {"--grayscale"},
       [](auto& after, auto&) {
         for (const GiflibFrame& f : after) EXPECT_TRUE(IsGray(f));
       }},
      {"duplicate", {"--duplicate", "#1"},
       [&](auto& after, auto&) {
         // The copy is inserted right after frame 1 and keeps its delay, so the delays go from 10,
         // 20, 30 to 10, 20, 20, 30.
         ASSERT_EQ(after.size(), 4u);
         EXPECT_EQ(Colours(after[2]), Colours(before[1]));
         EXPECT_EQ(Delays(after), (std::vector<int>{10, 20, 20, 30}));
       }},
      {"reverse", {"--raw", "--reverse"},
       [&](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{30, 20, 10})); }},
      {"delete", {"--raw", "--delete", "#1"},
       [&](auto& after, auto&) {
         // With frame 1 gone, the old frame 2 becomes frame 1 with the same colours.
         ASSERT_EQ(after.size(), 2u);
         EXPECT_EQ(Colours(after[1]), Colours(before[2]));
       }},
      {"move", {"--raw", "--move", "#2", "0"},
       [&](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{30, 10, 20})); }},
      {"move two to the end", {"--raw", "--move", "#0-1", "-1"},
       [&](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{30, 10, 20})); }},
      {"insert an animation", {"--insert", inserted, "--at", "1"},
       [&](auto& after, GIFImage& image) {
         // Both frames of the picture go in at place 1 with their own delays, so the old frames 1
         // and 2 move to places 3 and 4. The screen stays 4 wide because the inserted frames are
         // only 2 wide.
         ASSERT_EQ(after.size(), 5u);
         EXPECT_EQ(Delays(after), (std::vector<int>{10, 40, 50, 20, 30}));
         const std::vector<GiflibFrame> source = test::GiflibDecode(picture);
         EXPECT_EQ(Colours(after[2]), Colours(source[1]));
         EXPECT_EQ(image.LogicalWidth(), 4);
       }},
      {"insert at the end", {"--insert", inserted},
       [&](auto& after, auto&) { EXPECT_EQ(Delays(after), (std::vector<int>{10, 20, 30, 40, 50})); }},
  };
  // Every case edits the same fresh input. ASSERT_EQ inside the loop ends the whole test at the
  // first case whose command fails, and SCOPED_TRACE names that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Edit(input, c.operations), 0) << err_;
    EXPECT_EQ(err_, "");
    const std::vector<GiflibFrame> after = test::GiflibDecode(result_);
    GIFImage image;
    test::LoadGif(image, result_);
    c.check(after, image);
  }
}

// Property edits write the rasters back as they were read: only the
// blocks that hold the properties change.
TEST_F(EditCommandTest, PropertyEditsKeepTheRastersByteForByte) {
  // Delay 99 on all frames and disposal "background" on frame 1 only.
  const Bytes input = test::AnimationGif(4, 2, kThree);
  ASSERT_EQ(Edit(input, {"--delay", "99", "--disposal", "background", "#1"}), 0) << err_;
  // The length stays the same, so the encoded image data was written back without being
  // re-encoded.
  ASSERT_EQ(result_.size(), input.size());
  size_t differing = 0;
  // The delay is a two-byte little-endian value. Going from 10, 20 or 30 to 99 changes only the
  // low byte, which makes three bytes, and frame 1's disposal change from 1 to 2 changes its
  // packed byte, which makes four.
  for (size_t i = 0; i < input.size(); ++i) differing += input[i] != result_[i];
  EXPECT_EQ(differing, 4u);  // three delays and one packed byte
}

#endif  // LORVANE_HAVE_GIFLIB

// Frame edits keep every frame's picture by default, composed before and
// after; --raw moves frames as they are, which here changes what shows.
TEST_F(EditCommandTest, FrameEditsKeepTheLook) {
  // kOptimised frames draw only changes over what earlier frames left, so a frame moved as it is
  // would show something else. The editor has to re-encode frames to keep each picture.
  const Bytes input = test::AnimationGif(4, 2, kOptimised);
  const auto before = Pictures(input);
  using Order = std::vector<size_t>;
  struct Case {
    std::vector<std::string> operations;
    Order shows;  // which picture of before each frame shows
  };
  // For example, moving #3 to place 1 gives the order 0, 3, 1, 2, 4, and each frame must still
  // show its original composed picture. Reversing twice must give back the original order.
  const Case cases[] = {
      {{"--delete", "#1"}, {0, 2, 3, 4}},
      {{"--delete", "#0,2"}, {1, 3, 4}},
      {{"--move", "#3", "1"}, {0, 3, 1, 2, 4}},
      {{"--move", "#1-2", "-1"}, {0, 3, 4, 1, 2}},
      {{"--duplicate", "#1,4"}, {0, 1, 1, 2, 3, 4, 4}},
      {{"--reverse"}, {4, 3, 2, 1, 0}},
      {{"--reverse", "--reverse"}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& op : c.operations) name += op + " ";
    SCOPED_TRACE(name);
    ASSERT_EQ(Edit(input, c.operations), 0) << err_;
    const auto after = Pictures(result_);
    // The counts are checked first so that the loop below indexes within both lists.
    ASSERT_EQ(after.size(), c.shows.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[c.shows[i]]) << "frame " << i;
  }
  // With --raw, deleting frame 1 also drops its clearing of its area afterwards (disposal 2). The
  // old frame 2 then draws over what frame 0 left, so the picture no longer matches before[2].
  ASSERT_EQ(Edit(input, {"--raw", "--delete", "#1"}), 0) << err_;
  EXPECT_NE(Pictures(result_)[1], before[2]);
}

// Wrong arguments exit 2 before any file is read; a failing operation
// exits 1 naming the file and the operation. Either way nothing is
// written: not OUT, and not IN when editing in place.
TEST_F(EditCommandTest, BadInputSaysWhatIsWrongAndWritesNothing) {
  // The input is written once, and its bytes are kept to prove no case alters it, including the
  // in-place runs.
  const fs::path in = Write("a.gif", test::AnimationGif(4, 2, kThree));
  const Bytes original = Slurp(in);
  const std::string a = in.string();
  const std::string missing = (work_ / "missing.gif").string();
  struct Case {
    std::vector<std::string> operations;
    int status;
    std::string message;  // the first line of standard error, after "lorvane-cli: "
  };
  // Status 2 marks arguments rejected before any file is read, and status 1 marks an operation
  // that failed on the file. For example, "3" without # is a syntax error (2), while #9 on 3
  // frames is an operation failure (1). In the --delay 5 #1 case, only the failing --delete is
  // named.
  const Case cases[] = {
      {{"--frobnicate"}, 2, "unknown operation: --frobnicate (lorvane-cli help edit lists them)"},
      {{"--delete", "#9"}, 1, a + ": --delete #9: no frame 9 (the animation has 3)"},
      {{"--delay", "5", "#1", "--delete", "#-4"}, 1, a + ": --delete #-4: no frame -4 (the animation has 3)"},
      {{"--delete", "#0-2"}, 1, a + ": --delete #0-2: no frame would be left"},
      {{"--delete", "3"}, 2,
       "bad frame selection 3: frames are written #3, #2-5, #-1 (the last) or #0,4,7"},
      {{"--move", "#0", "3"}, 1, a + ": --move #0 3: no place 3 for 1 frame (places go from 0 to 2)"},
      {{"--background", "#12345"}, 2,
       "--background: bad colour #12345 (give #RRGGBB, a basic colour name such as red, or none)"},
      {{"--transparent", "chartreuse"}, 2,
       "--transparent: bad colour chartreuse (give #RRGGBB, a basic colour name such as red, or none)"},
      {{"--background", "#123456"}, 1, a + ": --background #123456: #123456 is not in the global colour table"},
      {{"--transparent", "#808080", "#2"}, 1,
       a + ": --transparent #808080 #2: frame 2 has no colour #808080 in its colour table"},
      {{"--delay", "70000"}, 2, "--delay (hundredths of a second) needs a number from 0 to 65535"},
      {{"--speed", "0"}, 2, "--speed needs a factor above 0, such as 2 (twice as fast) or 0.5, not 0"},
      {{"--loop", "sometimes"}, 2, "--loop (forever, none or a count) needs a number from 0 to 30000"},
      {{"--insert", missing}, 1, a + ": --insert " + missing + ": Cannot open file \"" + missing + "\". "},
      {{"--at", "1"}, 2, "--at belongs right after --insert PICTURE..."},
  };
  for (const Case& c : cases) {
    // Each case runs twice: once with a separate output, and once with the output being the input
    // itself.
    for (const bool inPlace : {false, true}) {
      std::string name;
      for (const std::string& op : c.operations) name += op + " ";
      SCOPED_TRACE(name + (inPlace ? "(in place)" : ""));
      const fs::path out = inPlace ? in : work_ / "out.gif";
      std::vector<std::string> args = {"edit", a, out.string()};
      args.insert(args.end(), c.operations.begin(), c.operations.end());
      EXPECT_EQ(Run(args), c.status);
      // The first line of standard error; when there is no newline, find gives npos and substr
      // keeps the whole string.
      const std::string first = err_.substr(0, err_.find('\n'));
      // 13 is the length of "lorvane-cli: ". Only the message's own length is compared after it,
      // so text that follows, such as the rest of the "Cannot open file" reason, is allowed.
      EXPECT_EQ(first.substr(0, 13), "lorvane-cli: ");
      EXPECT_EQ(first.substr(13, c.message.size()), c.message) << err_;
      EXPECT_EQ(Slurp(in), original);
      if (!inPlace) {
        EXPECT_FALSE(fs::exists(out));
      }
    }
  }
  // A missing input, and one that is no GIF.
  EXPECT_EQ(Run({"edit", missing, (work_ / "out.gif").string(), "--delay", "5"}), 1);
  EXPECT_EQ(err_.rfind("lorvane-cli: " + missing + ": Cannot open file", 0), 0u) << err_;
  // Three bytes of text are not a GIF; here the whole of standard error is compared, newline
  // included.
  const std::string text = Write("text.gif", {'h', 'i', '\n'}).string();
  EXPECT_EQ(Run({"edit", text, (work_ / "out.gif").string(), "--delay", "5"}), 1);
  EXPECT_EQ(err_, "lorvane-cli: " + text + ": Unknown GIF version\n");
  EXPECT_FALSE(fs::exists(work_ / "out.gif"));
  // Nothing but the files written by the test is left in the folder.
  std::vector<std::string> left;
  // Listing the folder shows that failed runs, in place or not, left no temporary or partial
  // files. Sorting is needed because directory order is unspecified.
  for (const auto& entry : fs::directory_iterator(work_)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.gif", "text.gif"}));
}

TEST_F(EditCommandTest, InPlaceReplacesTheFileWhenAllSucceeded) {
  const fs::path in = Write("a.gif", test::AnimationGif(4, 2, kThree));
  // Owner read/write plus group read, to check below that replacing the file in place keeps its
  // permissions.
  fs::permissions(in, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Run({"edit", in.string(), in.string(), "--delay", "3", "--loop", "forever"}), 0) << err_;
  // A successful single edit prints nothing to standard output.
  EXPECT_EQ(out_, "");
  GIFImage image;
  test::LoadGif(image, Slurp(in));
  // Delay() reports ten times the value given to --delay; the batch test's 8 reads as 80 in the
  // same way.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(image.Frames(i)->Delay(), 30u);
  EXPECT_TRUE(image.LoopEnabled());
  // Masking with perms::all drops the non-permission bits before comparing.
  EXPECT_EQ(fs::status(in).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Every file gets the operations; one that fails is reported with its
// operation, is not written, and makes the whole run fail.
TEST_F(EditCommandTest, BatchEditsEveryFileAndSumsUpFailures) {
  // In batch mode the output folder comes first, then the input files, then the operations.
  std::vector<std::string> args = {"edit", "--batch", (work_ / "out").string()};
  auto name = [](int i) {
    std::string text = "f";
    text += std::to_string(i);
    text += ".gif";
    return text;
  };
  for (int i = 0; i < 5; ++i) {
    // File 3 gets only the first frame, so --delete #2 fails for it, while the others keep 2 of
    // their 3 frames.
    std::vector<FrameRecipe> frames(kThree.begin(), kThree.begin() + (i == 3 ? 1 : 3));
    args.push_back(Write(name(i), test::AnimationGif(4, 2, frames)).string());
  }
  args.insert(args.end(), {"--delete", "#2", "--delay", "8"});
  // A single failing file makes the whole run exit with 1, yet the other four are still written.
  EXPECT_EQ(Run(args), 1);
  for (int i = 0; i < 5; ++i) {
    const fs::path out = work_ / "out" / name(i);
    SCOPED_TRACE(out.string());
    if (i == 3) {
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_TRUE(fs::exists(out));
    GIFImage image;
    test::LoadGif(image, Slurp(out));
    EXPECT_EQ(image.Count(), 2);
    // After deleting #2, frame 1 is the original frame 1, now with the new delay.
    EXPECT_EQ(image.Frames(1)->Delay(), 80u);
    EXPECT_NE(out_.find(out.string() + ": 2 frames\n"), std::string::npos) << out_;
  }
  const std::string f3 = (work_ / "f3.gif").string();
  std::string expected = "lorvane-cli: ";
  expected += f3;
  // Standard error holds the failure with its operation, then a summary that counts the failures
  // and lists the files left unwritten.
  expected += ": --delete #2: no frame 2 (the animation has 1)\nlorvane-cli: 1 of 5 files failed, nothing written "
              "for them: ";
  expected += f3;
  expected += "\n";
  EXPECT_EQ(err_, expected);

  // All well: status 0 and a line for each.
  args.erase(args.begin() + 3 + 3);  // f3
  EXPECT_EQ(Run(args), 0) << err_;
  EXPECT_NE(out_.find("4 of 4 files written to "), std::string::npos) << out_;
}

TEST_F(EditCommandTest, InfoJsonDescribesTheDocument) {
  // A 2 x 1 screen with a black and white table, background index 1, looping, a two-line comment
  // with quotes, and a frame with delay 7, disposal 2 and transparent index 1. It is followed by a
  // second frame whose LZW data the expected output reports as corrupt.
  Bytes bytes = test::GifBuilder()
                    .Header()
                    .Screen(2, 1, {{0, 0, 0}, {255, 255, 255}}, 1)
                    .Looping(0)
                    .Comment({"say \"hi\"", "two"})
                    .GraphicControl(7, 2, 1)
                    .SimpleImage(0, 0, 2, 1, {0, 1})
                    .Image(0, 0, 2, 1, test::PackCodes(2, {{4, 3}, {6, 3}, {5, 3}}))
                    .Trailer()
                    .bytes();
  ASSERT_EQ(Run({"info", "--json", Write("a.gif", bytes).string()}), 0) << err_;
  // Each part is searched for on its own, so only the text within each part is fixed. The parts
  // check the escaped quotes in the comment and the damage reported both per frame and for the
  // whole document.
  for (const char* part :
       {"\"version\": \"89a\", \"screen\": {\"width\": 2, \"height\": 1}, \"background\": \"#FFFFFF\", "
        "\"loop\": \"forever\", \"globalColorTable\": 2",
        "{\"index\": 0, \"left\": 0, \"top\": 0, \"width\": 2, \"height\": 1, \"delay\": 7, "
        "\"disposal\": \"background\", \"disposalCode\": 2, \"transparent\": \"#FFFFFF\", \"localColorTable\": 0, "
        "\"interlaced\": false, \"comment\": [\"say \\\"hi\\\"\", \"two\"], \"damaged\": false, \"damage\": null}",
        "\"index\": 1,", "\"damaged\": true, \"damage\": \"its LZW data is corrupt\"}",
        "\"damage\": [\"frame 1: its LZW data is corrupt\"]}\n"})
    EXPECT_NE(out_.find(part), std::string::npos) << part << "\nnot in:\n" << out_;
}

TEST_F(EditCommandTest, HelpListsEveryOperation) {
  // Each listed operation must appear somewhere in the text that help edit prints.
  ASSERT_EQ(Run({"help", "edit"}), 0);
  for (const char* op : {"--delete", "--move", "--duplicate", "--reverse", "--insert", "--at", "--delay", "--speed",
                         "--disposal", "--position", "--transparent", "--comment", "--no-comments", "--loop",
                         "--background", "--grayscale", "--method", "--dither", "--optimize", "--raw", "--batch"})
    EXPECT_NE(out_.find(op), std::string::npos) << op;
}

}  // namespace
}  // namespace lorvane
