// Runs a fuzz target as an ordinary program: every argument is a file, or a
// directory whose files are fed one by one (in name order) to
// LLVMFuzzerTestOneInput. A path that does not exist is passed over, so a
// target without regression inputs needs no empty directory. An input that
// takes longer than the fuzzers' time limit fails the run.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr double kTimeLimitSeconds = 10.0;

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> inputs;
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  } else if (std::filesystem::is_regular_file(path)) {
    inputs.push_back(path);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  double slowest = 0;
  std::string slowestName;
  for (int i = 1; i < argc; ++i) {
    for (const auto& input : InputsOf(argv[i])) {
      std::ifstream file(input, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const auto start = std::chrono::steady_clock::now();
      // A null pointer for no bytes, as libFuzzer passes them.
      LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > slowest) {
        slowest = seconds;
        slowestName = input.string();
      }
      if (seconds > kTimeLimitSeconds) {
        std::fprintf(stderr, "%s took %.1f s (limit %.0f s)\n", input.c_str(), seconds, kTimeLimitSeconds);
        return 1;
      }
      ++count;
    }
  }
  std::printf("%d inputs replayed; slowest %.3f s%s%s\n", count, slowest, slowestName.empty() ? "" : ": ",
              slowestName.c_str());
  return 0;
}
