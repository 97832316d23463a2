// LZW encoding, Lorvane against giflib, on the same 8-bit indexed pictures.
// Lorvane: EncodeRaster from a bottom-up DIB into a memory stream.
// giflib: EGifOpen to memory, screen and image descriptors, EGifPutLine per
// row, EGifCloseFile. Sizes compare the rasters alone (code size byte,
// sub-blocks, terminator); giflib's header, colour table, descriptor and
// trailer are left out. Two tables: every output in fresh memory, and the
// output buffers reused from round to round.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codec/lzw_encoder.h"
#include "platform/stream.h"
#include "support/giflib_util.h"

using namespace lorvane;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Input {
  std::string name;
  std::vector<uint8_t> indices;  // top row first
  std::vector<uint8_t> dib;      // the same, bottom-up (rows of 1920 bytes need no padding)
};

Input MakeInput(std::string name, std::vector<uint8_t> indices) {
  Input input{std::move(name), std::move(indices), {}};
  input.dib.resize(input.indices.size());
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(input.indices.begin() + static_cast<long>(y) * kWidth, kWidth,
                input.dib.begin() + static_cast<long>(kHeight - 1 - y) * kWidth);
  return input;
}

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t OursEncode(const Input& input, MemoryStream& raster) {
  raster.Clear();
  EncodeRaster(raster, kWidth, kHeight, 8, false, {}, input.dib.data());
  return raster.Length();
}

int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

size_t GiflibEncode(const Input& input, const std::vector<GifColorType>& palette, std::vector<uint8_t>& out) {
  out.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  ColorMapObject* map = GifMakeMapObject(256, palette.data());
  bool ok = gif && map && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) != GIF_ERROR;
  const size_t beforeImage = out.size();
  ok = ok && EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) != GIF_ERROR;
  for (int y = 0; ok && y < kHeight; ++y)
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(input.indices.data() + static_cast<size_t>(y) * kWidth),
                     kWidth) != GIF_ERROR;
  if (gif && EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  GifFreeMapObject(map);
  if (!ok) {
    std::fprintf(stderr, "giflib failed\n");
    std::exit(1);
  }
  return out.size() - beforeImage - 10 - 1;  // image descriptor, trailer
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<Input> inputs;
  inputs.push_back(MakeInput("photo 1920x1080", test::PhotoLikeIndices(kWidth, kHeight, 256, 1)));
  inputs.push_back(MakeInput("flat 1920x1080", test::FlatIndices(kWidth, kHeight, 16, 3)));
  inputs.push_back(MakeInput("noise 1920x1080", test::NoiseIndices(kWidth, kHeight, 256, 4)));
  std::vector<GifColorType> palette;
  for (const test::Rgb& c : test::SpreadPalette(256, 1)) palette.push_back(GifColorType{c.r, c.g, c.b});

  const double megapixels = kWidth * kHeight / 1e6;
  // Fresh: each encode writes into new memory, as saving a document does;
  // what that memory costs (page faults, growing the buffer) is part of the
  // time, and it depends on what the allocator has at hand. Reused: the
  // output buffers keep their memory from one round to the next, which
  // leaves the encoders alone.
  for (const bool reuse : {false, true}) {
    std::printf("%s\n", reuse ? "output buffers reused (the encoders alone):"
                               : "output written to fresh memory (as a save does):");
    std::printf("%-18s %9s %9s %9s %9s %7s %11s %11s %7s\n", "input", "ours ms", "gifl ms", "ours MP/s",
                "gifl MP/s", "speedup", "ours bytes", "gifl bytes", "size");
    double slowest = 1e9, largest = 0;
    for (const Input& input : inputs) {
      // Best of several interleaved rounds, so both see the same machine state.
      double ours = 1e9, theirs = 1e9;
      size_t ourSize = 0, theirSize = 0;
      MemoryStream ourOutput;
      std::vector<uint8_t> theirOutput;
      for (int r = 0; r < rounds; ++r) {
        if (!reuse) ourOutput = MemoryStream(), theirOutput = std::vector<uint8_t>();
        ours = std::min(ours, Seconds([&] { ourSize = OursEncode(input, ourOutput); }));
        theirs = std::min(theirs, Seconds([&] { theirSize = GiflibEncode(input, palette, theirOutput); }));
      }
      const double speedup = theirs / ours;
      const double sizeRatio = double(ourSize) / double(theirSize);
      slowest = std::min(slowest, speedup);
      largest = std::max(largest, sizeRatio);
      std::printf("%-18s %9.2f %9.2f %9.1f %9.1f %7.2f %11zu %11zu %7.4f\n", input.name.c_str(), ours * 1e3,
                  theirs * 1e3, megapixels / ours, megapixels / theirs, speedup, ourSize, theirSize, sizeRatio);
    }
    std::printf("lowest speedup (giflib time / ours): %.2f; largest size ratio (ours / giflib): %.4f\n\n", slowest,
                largest);
  }
  return 0;
}
