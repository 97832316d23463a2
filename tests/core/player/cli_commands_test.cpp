// lorvane-cli as scripts see it: what `info` says of damaged and wrong
// files and its exit status, and `render`'s errors, which say what went
// wrong instead of leaving broken files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/player/cli_test.h"
#include "core/player/player_fixtures.h"
#include "support/gif_builder.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::CliPath;
using test::Quote;
using test::Bytes;

// Whether err is one line "lorvane-cli: " + message.
bool SaysError(const std::string& err, const std::string& message) {
  std::string line = "lorvane-cli: ";
  line += message;
  line += "\n";
  return err == line;
}

class CliCommandTest : public test::CliTest {
 protected:
  CliCommandTest() : CliTest("lorvane-render-") {}

  int Render(const fs::path& gif, const fs::path& dir) { return Run({"render", gif.string(), dir.string()}); }
};

TEST_F(CliCommandTest, ScreenWithoutPixelsIsAnErrorNotAnEmptyPng) {
  // A screen of no width whose only frame has no pixels either: no width
  // however the screen is measured.
  const Bytes bytes = test::GifBuilder()
                          .Header()
                          .Screen(0, 3, {{0, 0, 0}, {255, 255, 255}})
                          .SimpleImage(0, 0, 0, 0, {})
                          .Trailer()
                          .bytes();
  const fs::path gif = Write("empty.gif", bytes);
  EXPECT_EQ(Render(gif, work_ / "out"), 1);
  EXPECT_TRUE(SaysError(err_, gif.string() + " has no picture: logical screen 0 x 3")) << err_;
  EXPECT_FALSE(fs::exists(work_ / "out" / "frame-000.png"));
}

TEST_F(CliCommandTest, WriteFailureNamesItsCause) {
  const fs::path gif = Write("one.gif", test::AnimationGif(2, 1, {{0, 0, "RG", 1}}));
  // A folder where the file should go.
  fs::create_directories(work_ / "out" / "frame-000.png");
  EXPECT_EQ(Render(gif, work_ / "out"), 1);
  const std::string file = (work_ / "out" / "frame-000.png").string();
  EXPECT_TRUE(SaysError(err_, "cannot write " + file + ": Is a directory")) << err_;
}

// info decodes every frame and says what is wrong; a file it can show is
// no failure, damaged or not.
TEST_F(CliCommandTest, InfoReportsDamageFrameByFrame) {
  const std::vector<test::Rgb> palette = {{0, 0, 0}, {255, 255, 255}};
  Bytes bytes = test::GifBuilder()
                    .Header()
                    .Screen(2, 1, palette)
                    .SimpleImage(0, 0, 2, 1, {0, 1})
                    .Image(0, 0, 2, 1, test::PackCodes(2, {{4, 3}, {6, 3}, {5, 3}}))
                    .Raw({0x40})
                    .SimpleImage(0, 0, 2, 1, {1, 0})
                    .bytes();
  bytes.resize(bytes.size() - 3);  // cut inside the last frame's pixels
  EXPECT_EQ(Run({"info", Write("damaged.gif", bytes).string()}), 0) << err_;
  for (const char* line : {"frames: 3\n", "damage: 1 byte at offset 49 started no block and was skipped\n",
                           "damage: frame 1: its LZW data is corrupt\n",
                           "damage: frame 2: the file ends inside its pixel data\n"})
    EXPECT_NE(out_.find(line), std::string::npos) << line << " not in:\n" << out_;
  EXPECT_NE(out_.find("frame 0: origin 0,0 size 2x1"), std::string::npos);
  EXPECT_NE(out_.find("interlaced no damaged no\nframe 1"), std::string::npos) << out_;
  EXPECT_EQ(err_, "");
}

TEST_F(CliCommandTest, InfoFailsForWhatHoldsNoImage) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;  // after "lorvane-cli: PATH: "
  };
  const Case cases[] = {
      {"empty.gif", {}, "The file \"$\" is empty (0 bytes): it holds no GIF image"},
      {"text.gif", {'h', 'e', 'l', 'l', 'o', '\n'}, "Unknown GIF version"},
      {"screen.gif", test::GifBuilder().Header().Screen(4, 4).Trailer().bytes(), "the file holds no image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes).string();
    std::string message = c.message;
    if (const size_t at = message.find('$'); at != std::string::npos) message.replace(at, 1, path);
    EXPECT_EQ(Run({"info", path}), 1);
    EXPECT_TRUE(SaysError(err_, path + ": " + message)) << err_;
  }
}

}  // namespace
}  // namespace lorvane
