// The command layer over fake view, dialogs and clipboard, with a folder of
// the test's own for the files it writes: what the layer's test fixtures
// share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/core_formats.h"
#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "platform/clipboard.h"

namespace lorvane::test {

class CommandsTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterCoreFormats();
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "lorvane-editor-";
    name += std::to_string(::getpid());
    name += '-';
    name += test.test_suite_name();
    name += '-';
    name += test.name();
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised suites
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
    commands_ = std::make_unique<DocumentCommands>(view_, dialogs_, clipboard_);
    view_.commands = commands_.get();
  }
  void TearDown() override {
    view_.commands = nullptr;
    commands_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Writes bytes to name in the test's folder; its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  GIFImage& Doc() { return commands_->Document(); }

  std::filesystem::path dir_;
  FakeView view_;
  FakeDialogs dialogs_;
  MemoryClipboard clipboard_;
  std::unique_ptr<DocumentCommands> commands_;
};

}  // namespace lorvane::test
