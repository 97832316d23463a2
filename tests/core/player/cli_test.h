// A test of lorvane-cli: a work folder of its own, files written there, and
// the tool run with its output kept. Skipped when the tool is not built.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/player/player_fixtures.h"

namespace lorvane::test {

class CliTest : public ::testing::Test {
 protected:
  // The work folder is named after prefix and the process.
  explicit CliTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    if (!std::filesystem::exists(CliPath())) GTEST_SKIP() << "lorvane-cli not built at " << CliPath();
    work_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    if (!work_.empty()) std::filesystem::remove_all(work_);
  }

  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path p = work_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // Runs lorvane-cli; the exit status, standard output in out_, standard
  // error in err_.
  int Run(const std::vector<std::string>& args) { return RunCli(args, work_, out_, err_); }

  std::filesystem::path work_;
  std::string out_, err_;

 private:
  std::string prefix_;
};

}  // namespace lorvane::test
