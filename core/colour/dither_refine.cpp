#include "colour/dither_refine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "colour/colour_perception.h"
#include "colour/nearest_entry.h"
#include "colour/parallel.h"
#include "colour/pixel_format.h"
#include "platform/large_block.h"

namespace lorvane {

namespace {

// How much a pixel's own difference from its colour weighs against the
// error seen from afar. Lower speckles flat areas and fine detail; higher
// brings back the bands that dithering is there to hide. The difference
// counts once while the blurred error counts squared, so with a coarse
// palette, whose steps are large, the look from afar has the upper hand,
// and with a fine one each pixel's own colour.
constexpr float kOwnWeight = 1.0f;

// A pixel takes no entry farther from its colour than kFar times its
// nearest entry's difference plus kFarNear, unless it is already farther:
// pairs of far-off colours that average out (a dark blue beside a pale pink
// for a purple) lower the cost and show as specks.
constexpr float kFar = 3.0f, kFarNear = 5.0f;

// What taking the entry of the pixel to the left is worth: runs of one
// index shorten the LZW codes that GIF stores, by a twelfth on photographs,
// for little more error. Pixels whose nearest entry is nearer than
// kRunFullApart get less in proportion: where the palette matches closely
// (a smooth gradient with a palette of its own) a run costs more than it
// is worth.
constexpr float kRunWorth = 0.5f, kRunFullApart = 0.5f;

// Passes over the picture: the first makes most of the changes, a second
// about half as many again, a third little more.
constexpr int kPasses = 2;

// The blur of one pixel (a Gaussian of sigma 1), twice over: the change of
// the cost when a pixel changes reads the picture's error blurred by it.
constexpr int kRadius = 4;
struct Kernel {
  Kernel() {
    float gauss[2 * kRadius + 1];
    double sum = 0;
    for (int i = -kRadius; i <= kRadius; ++i) sum += gauss[i + kRadius] = float(std::exp(-0.5 * i * i));
    for (float& g : gauss) g = float(g / sum);
    for (int i = -kRadius; i <= kRadius; ++i) {
      double k = 0;
      for (int j = -kRadius; j <= kRadius; ++j)
        if (std::abs(i - j) <= kRadius) k += double(gauss[j + kRadius]) * gauss[i - j + kRadius];
      at[i + kRadius] = float(k);
    }
    centre = at[kRadius] * at[kRadius];
  }
  float at[2 * kRadius + 1];  // one dimension, cut at kRadius
  float centre;               // the middle of the two-dimensional kernel
};

// Rows are refined in strips, those of even number side by side and then
// those of odd number: a pixel's change reaches kRadius rows, so strips
// working together never touch the same rows, and the result does not
// depend on the number of threads.
constexpr int kStripRows = 32;
static_assert(kStripRows >= 2 * kRadius);

// A pixel's CIELAB is found from the look of its cell of the colour cube,
// a step from the cell's middle, without cube roots.
constexpr int kCellBits = 5, kCellShift = 8 - kCellBits, kCells = 1 << (3 * kCellBits);
constexpr int kCellMiddle = 1 << (kCellShift - 1);

// An entry as the cost sees it.
struct Entry {
  float rgb[3];
  float lab[3];
  float chroma;
};

// Scratch of one thread.
struct Worker {
  Worker(const RGBQuad* table, int count) : nearest(table, count), looks(new ColourPerception::Look[kCells]),
                                             built(kCells, 0) {}

  const ColourPerception::Look& LookOf(const ColourPerception& perception, int r, int g, int b) {
    const size_t cell = size_t((r >> kCellShift) << (2 * kCellBits) | (g >> kCellShift) << kCellBits |
                               (b >> kCellShift));
    if (!built[cell]) {
      perception.LookAt((r >> kCellShift << kCellShift) + kCellMiddle, (g >> kCellShift << kCellShift) + kCellMiddle,
                        (b >> kCellShift << kCellShift) + kCellMiddle, looks[cell]);
      built[cell] = 1;
    }
    return looks[cell];
  }

  // The entry nearest to the middle of a cell, built on first use: near
  // enough for a candidate, which the cost then weighs, at one load.
  uint8_t NearCell(int r, int g, int b) {
    const size_t cell = size_t((r >> kCellShift) << (2 * kCellBits) | (g >> kCellShift) << kCellBits |
                               (b >> kCellShift));
    if (nearCell[cell] < 0) {
      auto middle = [](int v) { return (v >> kCellShift << kCellShift) + kCellMiddle; };
      nearCell[cell] = nearest(middle(r), middle(g), middle(b));
    }
    return uint8_t(nearCell[cell]);
  }

  NearestEntry nearest;
  std::vector<int16_t> nearCell = std::vector<int16_t>(kCells, -1);
  std::unique_ptr<ColourPerception::Look[]> looks;  // built on first use
  std::vector<uint8_t> built;
  uint32_t stamp[256] = {};  // the visit that last took each entry as a candidate
  uint32_t visit = 0;
  std::vector<float> rows, error, blurred, zeros;  // a strip's error blurred: rows across, then down as well
};

}  // namespace

void RefineDithered(int width, int height, const uint8_t* source, uint8_t* dest, const RGBQuad* table, int count) {
  if (width <= 0 || height <= 0) return;
  count = std::clamp(count, 1, 256);
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  const size_t w = size_t(width), h = size_t(height);
  const ColourPerception perception;
  const Kernel kernel;
  const float centre = kernel.centre;

  Entry entries[256] = {};
  for (int i = 0; i < count; ++i) {
    Entry& e = entries[i];
    e.rgb[0] = table[i].rgbRed, e.rgb[1] = table[i].rgbGreen, e.rgb[2] = table[i].rgbBlue;
    perception.Lab(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, e.lab);
    e.chroma = std::sqrt(e.lab[1] * e.lab[1] + e.lab[2] * e.lab[2]);
  }

  const int strips = std::max(1, height / kStripRows);
  auto stripStart = [&](int strip) { return size_t(int64_t(height) * strip / strips); };
  std::vector<std::unique_ptr<Worker>> workers(size_t(TaskWorkers(strips)));
  auto workerOf = [&](int i) -> Worker& {
    std::unique_ptr<Worker>& worker = workers[size_t(i)];
    if (!worker) {
      worker = std::make_unique<Worker>(table, count);
      // The error row's ends and the row past the picture's edges stay zero.
      worker->error.assign(w * 3 + 6 * kRadius, 0.0f);
      worker->zeros.assign(w * 3, 0.0f);
    }
    return *worker;
  };

  // The error (entry less colour) of a strip's rows blurred, into the
  // worker's window: rows across first, then down. It is found again from
  // the indices for every pass, so that a picture of any size needs a strip
  // of it at a time, not 12 bytes for each of its pixels. A row of it has
  // room for kRadius pixels past either end, which a change spreads into.
  const size_t blurredRow = (w + 2 * kRadius) * 3;
  auto blurStrip = [&](size_t first, size_t last, Worker& worker) {
    const size_t from = first >= kRadius ? first - kRadius : 0, to = std::min(h, last + kRadius);
    const size_t span = w * 3;
    // Each tap's sum is kept in registers and stored once; the error row
    // has kRadius pixels of no error at either end, and rows past the
    // picture's edges are a row of no error, so every pixel sums all taps.
    worker.rows.resize((to - from) * span);
    float* const error = worker.error.data() + 3 * kRadius;
    const float* const at = kernel.at;
    for (size_t y = from; y < to; ++y) {
      const uint8_t* in = source + y * sourceRow;
      const uint8_t* out = dest + y * destRow;
      for (size_t x = 0; x < w; ++x) {
        const Entry& e = entries[out[x]];
        error[3 * x] = e.rgb[0] - in[3 * x + 2], error[3 * x + 1] = e.rgb[1] - in[3 * x + 1];
        error[3 * x + 2] = e.rgb[2] - in[3 * x];
      }
      float* const row = &worker.rows[(y - from) * span];
      const float* const e = error - 3 * kRadius;
      for (size_t i = 0; i < span; ++i)
        row[i] = at[0] * e[i] + at[1] * e[i + 3] + at[2] * e[i + 6] + at[3] * e[i + 9] + at[4] * e[i + 12] +
                 at[5] * e[i + 15] + at[6] * e[i + 18] + at[7] * e[i + 21] + at[8] * e[i + 24];
    }
    static_assert(kRadius == 4, "the sums above and below take nine taps");
    worker.blurred.resize((last - first) * blurredRow);
    for (size_t y = first; y < last; ++y) {
      const float* r[2 * kRadius + 1];
      for (int k = -kRadius; k <= kRadius; ++k) {
        const ptrdiff_t q = ptrdiff_t(y) + k;
        r[k + kRadius] = q < 0 || q >= ptrdiff_t(h) ? worker.zeros.data() : &worker.rows[(size_t(q) - from) * span];
      }
      float* const down = &worker.blurred[(y - first) * blurredRow + 3 * kRadius];
      for (size_t i = 0; i < span; ++i)
        down[i] = at[0] * r[0][i] + at[1] * r[1][i] + at[2] * r[2][i] + at[3] * r[3][i] + at[4] * r[4][i] +
                  at[5] * r[5][i] + at[6] * r[6][i] + at[7] * r[7][i] + at[8] * r[8][i];
    }
  };

  // Each pixel's nearest entry, found in the first pass and kept for the
  // others.
  const BlockArray<uint8_t> nearestOfPicture = NewBlockArray<uint8_t>(w * h);

  // Every pixel of a strip in turn takes, of a few likely entries, the one
  // that lowers the cost most: the blurred error's squared seen size, plus
  // kOwnWeight times the seen difference of each pixel from its colour, less
  // kRunWorth for each pixel that takes the entry of the one to its left.
  auto refineStrip = [&](int strip, Worker& worker, bool firstPass) {
    const size_t first = stripStart(strip), last = stripStart(strip + 1);
    blurStrip(first, last, worker);
    for (size_t y = first; y < last; ++y) {
      const uint8_t* in = source + y * sourceRow;
      uint8_t* const nearestOf = &nearestOfPicture[y * w];
      if (firstPass)
        for (size_t x = 0; x < w; ++x) nearestOf[x] = worker.nearest(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
      uint8_t* out = dest + y * destRow;
      const uint8_t* above = y > 0 ? out - destRow : out;
      const uint8_t* below = y + 1 < h ? out + destRow : out;
      for (size_t x = 0; x < w; ++x) {
        const int r = in[3 * x + 2], g = in[3 * x + 1], b = in[3 * x];
        const ColourPerception::Look& look = worker.LookOf(perception, r, g, b);
        constexpr int kMask = (1 << kCellShift) - 1;
        const float step[3] = {float((r & kMask) - kCellMiddle), float((g & kMask) - kCellMiddle),
                               float((b & kMask) - kCellMiddle)};
        float lab[3];
        for (int i = 0; i < 3; ++i)
          lab[i] = look.lab[i] + look.jacobian[3 * i] * step[0] + look.jacobian[3 * i + 1] * step[1] +
                   look.jacobian[3 * i + 2] * step[2];
        const float chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
        auto seen = [&](const float v[3], float s[3]) {
          for (int i = 0; i < 3; ++i)
            s[i] = look.seen[3 * i] * v[0] + look.seen[3 * i + 1] * v[1] + look.seen[3 * i + 2] * v[2];
        };
        const uint8_t current = out[x];
        const Entry& now = entries[current];
        const float* error = &worker.blurred[(y - first) * blurredRow + 3 * (x + kRadius)];
        float seenError[3];
        seen(error, seenError);

        // The candidates: the neighbours' entries, the pixel's nearest entry,
        // and the entry nearest to what would cancel the blurred error here.
        uint8_t candidates[10];
        int n = 0;
        const uint32_t visit = ++worker.visit;
        worker.stamp[current] = visit;
        // Without a branch: neighbours repeat entries too irregularly for one
        // to be predicted.
        auto add = [&](uint8_t k) {
          candidates[n] = k;
          n += worker.stamp[k] != visit;
          worker.stamp[k] = visit;
        };
        const size_t left = x > 0 ? x - 1 : x, right = x + 1 < w ? x + 1 : x;
        add(above[left]), add(above[x]), add(above[right]);
        add(out[left]), add(out[right]);
        add(below[left]), add(below[x]), add(below[right]);
        add(nearestOf[x]);
        auto level = [](float v) { return std::clamp(int(v + 0.5f), 0, 255); };
        add(worker.NearCell(level(now.rgb[0] - error[0] / centre), level(now.rgb[1] - error[1] / centre),
                            level(now.rgb[2] - error[2] / centre)));

        const float here = ColourPerception::Difference(look, lab, chroma, now.lab, now.chroma);
        const Entry& closest = entries[nearestOf[x]];
        const float nearestApart = ColourPerception::Difference(look, lab, chroma, closest.lab, closest.chroma);
        const int leftIndex = x > 0 ? out[x - 1] : -1;
        const float runWorth = kRunWorth * std::min(1.0f, nearestApart / kRunFullApart);
        const float leaveRun = current == leftIndex ? runWorth : 0.0f;
        const float limit = std::max(here, kFar * nearestApart + kFarNear);
        float best = -1e-4f;  // a change must gain more than rounding
        int choice = -1;
        for (int i = 0; i < n; ++i) {
          const Entry& e = entries[candidates[i]];
          const float change[3] = {e.rgb[0] - now.rgb[0], e.rgb[1] - now.rgb[1], e.rgb[2] - now.rgb[2]};
          float s[3];
          seen(change, s);
          const float blur = 2 * (s[0] * seenError[0] + s[1] * seenError[1] + s[2] * seenError[2]) +
                             centre * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
          const float apart = ColourPerception::Difference(look, lab, chroma, e.lab, e.chroma);
          const float joinRun = candidates[i] == leftIndex ? runWorth : 0.0f;
          const float cost = blur + kOwnWeight * (apart - here) + leaveRun - joinRun;
          // Chosen by selects rather than branches, which go either way.
          const bool better = cost < best && apart <= limit;
          best = better ? cost : best;
          choice = better ? candidates[i] : choice;
        }
        if (choice < 0) continue;

        const Entry& e = entries[choice];
        const float change[3] = {e.rgb[0] - now.rgb[0], e.rgb[1] - now.rgb[1], e.rgb[2] - now.rgb[2]};
        out[x] = uint8_t(choice);
        // Rows past the strip are blurred again when their own strip's turn comes.
        const size_t ylo = std::max(first, y >= kRadius ? y - kRadius : 0), yhi = std::min(last - 1, y + kRadius);
        // The change spread along a row, channel by channel, for rows to take
        // their share of in one run; rows have room for it past either edge.
        constexpr int kAlong = 3 * (2 * kRadius + 1);
        float along[kAlong];
        for (int j = 0; j <= 2 * kRadius; ++j)
          for (int c = 0; c < 3; ++c) along[3 * j + c] = kernel.at[j] * change[c];
        for (size_t qy = ylo; qy <= yhi; ++qy) {
          const float down = kernel.at[qy + kRadius - y];
          float* row = &worker.blurred[(qy - first) * blurredRow + 3 * x];
          for (int i = 0; i < kAlong; ++i) row[i] += down * along[i];
        }
      }
    }
  };
  for (int pass = 0; pass < kPasses; ++pass)
    for (int parity = 0; parity < 2; ++parity)
      ForEachTask((strips + 1 - parity) / 2,
                  [&](int task, int index) { refineStrip(2 * task + parity, workerOf(index), pass == 0); });
}

}  // namespace lorvane
