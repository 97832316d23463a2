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

#include "commands.h"
#include "model/gif_image.h"
#include "player/rgba_playback.h"

namespace lorvane::cli {
namespace {

// A minimal PNG writer: 8-bit RGB or RGBA, no filtering, zlib stream of
// uncompressed ("stored") deflate blocks. Enough for pictures meant to be
// compared, not kept.
class PngWriter {
 public:
  static std::vector<uint8_t> Encode(int width, int height, bool alpha, const std::vector<uint8_t>& rows) {
    PngWriter png;
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.out_.assign(std::begin(signature), std::end(signature));

    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.push_back(8);                     // bits per channel
    header.push_back(alpha ? 6 : 2);         // truecolour with or without alpha
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
    png.Chunk("IHDR", header);
    png.Chunk("IDAT", ZlibStored(rows));
    png.Chunk("IEND", {});
    return std::move(png.out_);
  }

 private:
  static void Put32(std::vector<uint8_t>& v, uint32_t x) {
    v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
  }

  static uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
      std::array<uint32_t, 256> t{};
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
      }
      return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
  }

  static std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
      const size_t len = std::min<size_t>(data.size() - pos, 65535);
      const bool last = pos + len == data.size();
      z.push_back(last ? 1 : 0);
      z.insert(z.end(), {uint8_t(len), uint8_t(len >> 8), uint8_t(~len), uint8_t(~len >> 8)});
      z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + len));
      pos += len;
    } while (pos < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
  }

  void Chunk(const char* type, const std::vector<uint8_t>& data) {
    Put32(out_, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out_.size();
    out_.insert(out_.end(), type, type + 4);
    out_.insert(out_.end(), data.begin(), data.end());
    Put32(out_, Crc32(out_.data() + typeAt, 4 + data.size(), 0));
  }

  std::vector<uint8_t> out_;
};

// The picture as PNG rows, each led by its filter byte (0, none).
std::vector<uint8_t> PngFromRgba(int width, int height, const std::vector<uint8_t>& pixels) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(height) * (1 + rowBytes));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    rows.insert(rows.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  return PngWriter::Encode(width, height, true, rows);
}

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
              PngFromRgba(playback.Width(), playback.Height(), playback.Pixels()));
  }
  std::printf("%d frames written to %s\n", last - first + 1, files[1].c_str());
  return 0;
}

}  // namespace lorvane::cli
