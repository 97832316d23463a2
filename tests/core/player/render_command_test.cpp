// `lorvane-cli render`'s errors, as scripts see them: they say what went
// wrong instead of leaving broken files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/player/player_fixtures.h"
#include "support/gif_builder.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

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

// Whether err is one line "lorvane-cli: " + message.
bool SaysError(const std::string& err, const std::string& message) {
  std::string line = "lorvane-cli: ";
  line += message;
  line += "\n";
  return err == line;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RenderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(CliPath())) GTEST_SKIP() << "lorvane-cli not built at " << CliPath();
    work_ = fs::temp_directory_path() / ("lorvane-render-" + std::to_string(::getpid()));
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

  // Runs lorvane-cli render GIF DIR; returns the exit status, standard error
  // in err_.
  int Render(const fs::path& gif, const fs::path& dir) {
    const fs::path errFile = work_ / "stderr.txt";
    std::string command = Quote(CliPath());
    for (const std::string& part : {std::string("render"), Quote(gif), Quote(dir), std::string(">/dev/null")}) {
      command += ' ';
      command += part;
    }
    command += " 2>";
    command += Quote(errFile);
    const int status = std::system(command.c_str());
    err_ = Slurp(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path work_;
  std::string err_;
};

TEST_F(RenderCommandTest, ScreenWithoutPixelsIsAnErrorNotAnEmptyPng) {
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

TEST_F(RenderCommandTest, WriteFailureNamesItsCause) {
  const fs::path gif = Write("one.gif", test::AnimationGif(2, 1, {{0, 0, "RG", 1}}));
  // A folder where the file should go.
  fs::create_directories(work_ / "out" / "frame-000.png");
  EXPECT_EQ(Render(gif, work_ / "out"), 1);
  const std::string file = (work_ / "out" / "frame-000.png").string();
  EXPECT_TRUE(SaysError(err_, "cannot write " + file + ": Is a directory")) << err_;
}

}  // namespace
}  // namespace lorvane
