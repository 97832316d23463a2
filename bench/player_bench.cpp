// Playback cost: stepping forward through 100 frames of 500 x 500, as the
// player does on each timer tick (one frame composed on the previous
// composite), against the shortest time a frame stays on screen (50 ms).
// Also the cost of a jump, which composes from the start frame on.
// The inputs are written by giflib's encoder from generated pictures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/gif_image.h"
#include "player/compositor.h"
#include "player/gif_player.h"
#include "player/manual_timer.h"
#include "support/gif_fixtures.h"
#include "support/giflib_util.h"

using namespace lorvane;
using test::GifFrameSpec;
using test::GifSpec;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSide = 500;
constexpr int kFrames = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// kind "full": every frame covers the screen (opaque, left in place);
// kind "mixed": a full first frame, then sprites of 40..250 pixels with
// every disposal method, a third of them with transparent holes, and every
// tenth a full-screen transparent frame restoring the background.
GifSpec MakeAnimation(const std::string& kind) {
  GifSpec spec;
  spec.width = kSide;
  spec.height = kSide;
  spec.globalTable = test::SpreadPalette(256, 7);
  spec.loopCount = 0;
  for (int i = 0; i < kFrames; ++i) {
    GifFrameSpec f;
    f.delay = 2;  // 20 ms in the file, shown for 50 ms
    const bool full = kind == "full" || i == 0 || i % 10 == 5;
    const int side = full ? kSide : 40 + (i * 37) % 211;
    f.width = f.height = side;
    f.left = full ? 0 : (i * 53) % (kSide - side);
    f.top = full ? 0 : (i * 29) % (kSide - side);
    f.indices = test::PhotoLikeIndices(side, side, 256, static_cast<uint32_t>(i + 1));
    if (kind == "full") {
      f.disposal = 1;
    } else if (i % 10 == 5) {
      f.disposal = 2;
      f.transparentIndex = 0;
    } else {
      f.disposal = i == 0 ? 1 : i % 4;
      if (i % 3 == 0 && i > 0) f.transparentIndex = f.indices[0];
    }
    spec.frames.push_back(std::move(f));
  }
  return spec;
}

void Run(const std::string& kind) {
  const test::Bytes gif = test::GiflibEncode(MakeAnimation(kind));
  GIFImage source;
  test::LoadGif(source, gif);
  auto decodeStart = Clock::now();
  source.DecodeAllFrames();
  const double decodeMs = Ms(Clock::now() - decodeStart);

  auto timer = std::make_unique<ManualTimer>();
  ManualTimer* clock = timer.get();
  GIFPlayer player(std::move(timer));
  player.SetImage(&source);
  player.SetAnimate(true);

  std::vector<double> steps;
  int rebuilt = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kFrames; ++i) {
      const auto start = Clock::now();
      Color t = clNone;
      player.ComposeFrame(player.FrameIndex(), t);
      steps.push_back(Ms(Clock::now() - start));
      if (!player.Compositor().LastComposition().Incremental) ++rebuilt;
      clock->Tick();
    }
  }
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double s : steps) sum += s;

  // Jumps: the composition of a frame from scratch, with no cache.
  double jumpWorst = 0;
  double jumpSum = 0;
  int jumps = 0;
  for (int n = 0; n < kFrames; n += 7, ++jumps) {
    FrameCompositor fresh;
    Color t = clNone;
    const auto start = Clock::now();
    fresh.ComposeFrame(player.Image(), n, true, t);
    const double ms = Ms(Clock::now() - start);
    jumpWorst = std::max(jumpWorst, ms);
    jumpSum += ms;
  }

  std::printf("%-6s %d frames %dx%d, decoded once in %.1f ms\n", kind.c_str(), kFrames, kSide, kSide, decodeMs);
  std::printf("       step forward: mean %.3f ms/frame, median %.3f, worst %.3f (%d of %zu steps rebuilt)\n",
              sum / steps.size(), sorted[sorted.size() / 2], sorted.back(), rebuilt, steps.size());
  std::printf("       jump (from scratch): mean %.3f ms, worst %.3f ms; shortest frame delay %u ms\n", jumpSum / jumps,
              jumpWorst, 50u);
}

}  // namespace

int main() {
  Run("full");
  Run("mixed");
  return 0;
}
