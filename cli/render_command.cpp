// render: the picture of each frame as a viewer sees it during playback,
// composed forward from the first frame, written as RGBA PNG files that are
// transparent where nothing is drawn.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/png_writer.h"
#include "commands.h"
#include "model/gif_image.h"
#include "player/rgba_playback.h"

namespace lorvane::cli {
namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  int error = errno;
  // Closing flushes what is buffered, which may fail too (a full disk).
  if (out && std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
}

}  // namespace

int Render(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string range;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--frames") {
      if (i + 1 == args.size()) throw UsageError("--frames needs a range A-B");
      range = args[++i];
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) throw UsageError("render needs FILE and DIR");

  GIFImage image;
  image.LoadFromFile(files[0]);
  if (image.Count() == 0) throw std::runtime_error(files[0] + ": no frames");
  int first = 0;
  int last = image.Count() - 1;
  if (!range.empty()) {
    const size_t dash = range.find('-');
    if (dash == std::string::npos) throw UsageError("--frames needs a range A-B");
    first = static_cast<int>(ParseNumber(range.substr(0, dash), 0, image.Count() - 1, "--frames"));
    last = static_cast<int>(ParseNumber(range.substr(dash + 1), first, image.Count() - 1, "--frames"));
  }

  // A picture of no pixels would make a broken PNG.
  if (image.LogicalWidth() == 0 || image.LogicalHeight() == 0)
    throw std::runtime_error(files[0] + " has no picture: logical screen " + std::to_string(image.LogicalWidth()) +
                             " x " + std::to_string(image.LogicalHeight()));

  // What a frame shows depends on every frame before it: compose from frame
  // 0 even when the range starts later.
  RgbaPlayback playback(image);
  std::filesystem::create_directories(files[1]);
  while (playback.FrameIndex() < last && playback.Step()) {
    const int n = playback.FrameIndex();
    if (n < first) continue;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.png", n);
    WriteFile(std::filesystem::path(files[1]) / name,
              EncodeRgbaPng(playback.Width(), playback.Height(), playback.Pixels()));
  }
  std::printf("%d frames written to %s\n", last - first + 1, files[1].c_str());
  return 0;
}

}  // namespace lorvane::cli
