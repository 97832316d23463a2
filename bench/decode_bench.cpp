// Open-and-decode, Lorvane against giflib, on the same GIF bytes in one run.
// Lorvane: LoadFromStream plus DecodeAllFrames (every frame to a bitmap).
// giflib: DGifSlurp (every frame to indices).
// The built-in inputs are written by giflib's encoder from generated
// pictures; GIF files named on the command line are timed after them.
//
//   decode_bench [--rounds N] [--only NAME] [FILE.gif...]
// --only NAME times just the built-in inputs whose names contain NAME.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "model/gif_image.h"
#include "platform/stream.h"
#include "support/giflib_util.h"

using namespace lorvane;
using test::Bytes;
using test::GifFrameSpec;
using test::GifSpec;

namespace {

struct Input {
  std::string name;
  Bytes gif;
  double megapixels;
};

GifSpec OneFrame(int width, int height, std::vector<uint8_t> indices, bool interlaced = false) {
  GifSpec spec;
  spec.width = width;
  spec.height = height;
  spec.globalTable = test::SpreadPalette(256, 1);
  GifFrameSpec frame;
  frame.width = width;
  frame.height = height;
  frame.indices = std::move(indices);
  frame.interlaced = interlaced;
  spec.frames.push_back(std::move(frame));
  return spec;
}

// The built-in inputs whose names contain only (all when it is empty); the
// others are not even made, which keeps a run on one input short.
std::vector<Input> MakeInputs(const std::string& only) {
  std::vector<Input> inputs;
  auto add = [&](const std::string& name, double megapixels, const std::function<GifSpec()>& spec) {
    if (name.find(only) != std::string::npos) inputs.push_back({name, test::GiflibEncode(spec()), megapixels});
  };
  add("photo 1920x1080", 1920 * 1080 / 1e6,
      [] { return OneFrame(1920, 1080, test::PhotoLikeIndices(1920, 1080, 256, 1)); });
  add("anim 500x500x100", 500 * 500 * 100 / 1e6, [] {
    GifSpec spec;
    spec.width = 500;
    spec.height = 500;
    spec.globalTable = test::SpreadPalette(256, 2);
    spec.loopCount = 0;
    for (int i = 0; i < 100; ++i) {
      GifFrameSpec frame;
      frame.width = 500;
      frame.height = 500;
      frame.delay = 4;
      frame.indices = test::PhotoLikeIndices(500, 500, 256, static_cast<uint32_t>(100 + i));
      spec.frames.push_back(std::move(frame));
    }
    return spec;
  });
  add("flat 1920x1080", 1920 * 1080 / 1e6,
      [] { return OneFrame(1920, 1080, test::FlatIndices(1920, 1080, 16, 3)); });
  add("noise 1000x1000", 1.0, [] { return OneFrame(1000, 1000, test::NoiseIndices(1000, 1000, 256, 4)); });
  add("interlaced 1920x1080", 1920 * 1080 / 1e6,
      [] { return OneFrame(1920, 1080, test::PhotoLikeIndices(1920, 1080, 256, 5), true); });
  return inputs;
}

double Seconds(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file's bytes are in memory for both decoders before timing starts.
void LorvaneDecode(MemoryStream& stream) {
  stream.SetPosition(0);
  GIFImage image;
  image.LoadFromStream(stream);
  image.DecodeAllFrames();
}

struct ReadState {
  const Bytes* data;
  size_t pos;
};

int ReadFromBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* state = static_cast<ReadState*>(gif->UserData);
  size_t n = std::min<size_t>(static_cast<size_t>(length), state->data->size() - state->pos);
  std::memcpy(buffer, state->data->data() + state->pos, n);
  state->pos += n;
  return static_cast<int>(n);
}

void GiflibDecode(const Bytes& gif) {
  ReadState state{&gif, 0};
  int error = 0;
  GifFileType* file = DGifOpen(&state, ReadFromBytes, &error);
  if (!file || DGifSlurp(file) == GIF_ERROR) std::fprintf(stderr, "giflib failed\n");
  if (file) DGifCloseFile(file, &error);
}

// One of the user's files as an input; false, with a message, when it cannot
// be read or either decoder refuses it (there would be nothing to compare).
bool LoadFileInput(const std::string& path, std::vector<Input>& inputs) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "decode_bench: %s: cannot open the file\n", path.c_str());
    return false;
  }
  Bytes gif((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  double pixels = 0;
  try {
    for (const test::GiflibFrame& frame : test::GiflibDecode(gif)) pixels += double(frame.width) * frame.height;
    MemoryStream stream;
    stream.WriteBuffer(gif.data(), gif.size());
    LorvaneDecode(stream);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "decode_bench: %s: %s\n", path.c_str(), e.what());
    return false;
  }
  inputs.push_back({std::filesystem::path(path).filename().string(), std::move(gif), pixels / 1e6});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::string only;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: decode_bench [--rounds N] [--only NAME] [FILE.gif...]\n");
      return 2;
    } else {
      files.push_back(arg);
    }
  }

  std::vector<Input> inputs = MakeInputs(only);
  bool allFilesTimed = true;
  for (const std::string& path : files) allFilesTimed = LoadFileInput(path, inputs) && allFilesTimed;

  int nameWidth = 22;
  for (const Input& input : inputs) nameWidth = std::max(nameWidth, static_cast<int>(input.name.size()));
  std::printf("%-*s %10s %10s %10s %10s %8s\n", nameWidth, "input", "ours ms", "giflib ms", "ours MP/s", "gifl MP/s",
              "ratio");
  double worst = 0;
  double logSum = 0;
  for (const Input& input : inputs) {
    // Best of several interleaved rounds, so both see the same machine state.
    double ours = 1e9, theirs = 1e9;
    MemoryStream stream;
    stream.WriteBuffer(input.gif.data(), input.gif.size());
    for (int r = 0; r < rounds; ++r) {
      ours = std::min(ours, Seconds([&] { LorvaneDecode(stream); }));
      theirs = std::min(theirs, Seconds([&] { GiflibDecode(input.gif); }));
    }
    double ratio = ours / theirs;
    worst = std::max(worst, ratio);
    logSum += std::log(ratio);
    std::printf("%-*s %10.2f %10.2f %10.0f %10.0f %8.2f\n", nameWidth, input.name.c_str(), ours * 1e3,
                theirs * 1e3, input.megapixels / ours, input.megapixels / theirs, ratio);
  }
  std::printf("worst ratio ours/giflib: %.2f\n", worst);
  // Every row counts alike, however long its input takes.
  std::printf("geometric mean ratio ours/giflib over %zu inputs: %.2f\n", inputs.size(),
              std::exp(logSum / static_cast<double>(inputs.size())));
  return allFilesTimed ? 0 : 1;
}
