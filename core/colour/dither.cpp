#include "colour/dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "colour/dither_refine.h"
#include "colour/nearest_entry.h"
#include "colour/parallel.h"
#include "colour/pixel_format.h"

namespace lorvane {

DitherMethod DefaultDither = dmNone;

namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Thresholds of the 8 x 8 Bayer matrix, 0..63.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// How far the pattern moves a channel: the distance between neighbouring
// levels of a palette of `count` entries spread evenly over the cube.
int OrderedSpread(int count) {
  int levels = 2;
  while ((levels + 1) * (levels + 1) * (levels + 1) <= count) ++levels;
  return 255 / (levels - 1);
}

// What a dithering asked of each entry: the sum of the colours (before the
// choice) mapped to it, and their number.
struct Asked {
  double r = 0, g = 0, b = 0, n = 0;
};

// Floyd–Steinberg over rows first..last-1 (memory order) of the picture:
// errors for this row and the next, with a pixel of margin at either end;
// the scan turns at each row. Without dest nothing is written, and with
// asked the colours asked are summed.
void FloydSteinbergBand(int width, int first, int last, const uint8_t* source, uint8_t* dest, const RGBQuad* table,
                        NearestEntry& nearest, Asked* asked) {
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  std::vector<float> current(size_t(width + 2) * 3, 0), next(size_t(width + 2) * 3, 0);
  std::vector<uint8_t> scratch(dest ? 0 : size_t(width));
  for (int r = first; r < last; ++r) {
    const uint8_t* in = source + size_t(r) * sourceRow;
    uint8_t* out = dest ? dest + size_t(r) * destRow : scratch.data();
    const bool forward = (r & 1) == 0;
    const int step = forward ? 1 : -1;
    std::fill(next.begin(), next.end(), 0.0f);
    for (int i = 0, x = forward ? 0 : width - 1; i < width; ++i, x += step) {
      const float* e = &current[size_t(x + 1) * 3];
      const float wanted[3] = {std::clamp(in[3 * x + 2] + e[0], 0.0f, 255.0f),
                               std::clamp(in[3 * x + 1] + e[1], 0.0f, 255.0f),
                               std::clamp(in[3 * x] + e[2], 0.0f, 255.0f)};
      const uint8_t index = nearest(int(wanted[0] + 0.5f), int(wanted[1] + 0.5f), int(wanted[2] + 0.5f));
      out[x] = index;
      if (asked) {
        Asked& a = asked[index];
        a.r += wanted[0], a.g += wanted[1], a.b += wanted[2], a.n += 1;
      }
      const RGBQuad& c = table[index];
      const float errors[3] = {wanted[0] - c.rgbRed, wanted[1] - c.rgbGreen, wanted[2] - c.rgbBlue};
      float* ahead = &current[size_t(x + 1 + step) * 3];
      float* below = &next[size_t(x + 1) * 3];
      float* belowAhead = &next[size_t(x + 1 + step) * 3];
      float* belowBehind = &next[size_t(x + 1 - step) * 3];
      for (int k = 0; k < 3; ++k) {
        ahead[k] += errors[k] * (7.0f / 16);
        belowBehind[k] += errors[k] * (3.0f / 16);
        below[k] += errors[k] * (5.0f / 16);
        belowAhead[k] += errors[k] * (1.0f / 16);
      }
    }
    std::swap(current, next);
  }
}

// Pictures are dithered in bands of whole rows, each starting free of error,
// so that bands can go to separate threads. The bands depend on the height
// alone, never on the number of threads, so the result is the same on every
// machine; a band is tall enough that its top row is rarely noticed.
constexpr int kBandRows = 256;

int BandCount(int height) { return std::max(1, height / kBandRows); }

// Runs work(band, nearest) for every band, on the machine's cores, each
// thread with its own search.
void ForEachBand(int bands, const RGBQuad* table, int count,
                 const std::function<void(int, NearestEntry&)>& work) {
  std::vector<std::optional<NearestEntry>> searches(size_t(TaskWorkers(bands)));
  ForEachTask(bands, [&](int band, int worker) {
    std::optional<NearestEntry>& nearest = searches[size_t(worker)];
    if (!nearest) nearest.emplace(table, count);
    work(band, *nearest);
  });
}

// Floyd–Steinberg over the whole picture. Without dest nothing is written,
// and with asked the colours asked of each entry are summed, band by band in
// order so that the sums do not depend on the threads.
void FloydSteinberg(int width, int height, const uint8_t* source, uint8_t* dest, const RGBQuad* table, int count,
                    Asked* asked) {
  const int bands = BandCount(height);
  std::vector<std::array<Asked, 256>> askedOfBand(asked ? size_t(bands) : 0);
  ForEachBand(bands, table, count, [&](int band, NearestEntry& nearest) {
    FloydSteinbergBand(width, int(int64_t(height) * band / bands), int(int64_t(height) * (band + 1) / bands), source,
                       dest, table, nearest, asked ? askedOfBand[size_t(band)].data() : nullptr);
  });
  for (const auto& sums : askedOfBand)
    for (int i = 0; i < 256; ++i) {
      asked[i].r += sums[size_t(i)].r, asked[i].g += sums[size_t(i)].g, asked[i].b += sums[size_t(i)].b;
      asked[i].n += sums[size_t(i)].n;
    }
}

}  // namespace

void RefineForDithering(int width, int height, const uint8_t* source, RGBQuad* table, int count) {
  count = std::clamp(count, 1, 256);
  // A small step: the colours asked depend on the palette, and a whole step
  // overshoots (entries pushed outwards ask for still more), raising the
  // error of each pixel more than it lowers the error seen from afar.
  constexpr double kBlend = 0.05;
  Asked asked[256];
  FloydSteinberg(width, height, source, nullptr, table, count, asked);
  for (int i = 0; i < count; ++i) {
    const Asked& a = asked[i];
    if (a.n <= 0) continue;
    auto step = [&](uint8_t& channel, double sum) {
      channel = static_cast<uint8_t>(std::clamp(std::lround(channel + kBlend * (sum / a.n - channel)), 0L, 255L));
    };
    step(table[i].rgbRed, a.r);
    step(table[i].rgbGreen, a.g);
    step(table[i].rgbBlue, a.b);
  }
}

void DitherToPalette(DitherMethod method, int width, int height, const uint8_t* source, uint8_t* dest,
                     const RGBQuad* table, int count) {
  count = std::clamp(count, 1, 256);
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  // Rows are taken in memory order (bottom row first), which also lets the
  // destination overwrite the source: an 8-bit row never reaches past the
  // 24-bit rows already read.
  if (method == dmOrdered) {
    NearestEntry nearest(table, count);
    const int spread = OrderedSpread(count);
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = source + size_t(r) * sourceRow;
      uint8_t* out = dest + size_t(r) * destRow;
      const int y = height - 1 - r;  // picture row, so the pattern is anchored at the top left
      for (int x = 0; x < width; ++x) {
        const int t = (kBayer[y & 7][x & 7] * 2 - 63) * spread / 128;
        out[x] = nearest(Clamp255(in[3 * x + 2] + t), Clamp255(in[3 * x + 1] + t), Clamp255(in[3 * x] + t));
      }
    }
    return;
  }
  if (method == dmNone) {
    NearestEntry nearest(table, count);
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = source + size_t(r) * sourceRow;
      uint8_t* out = dest + size_t(r) * destRow;
      for (int x = 0; x < width; ++x) out[x] = nearest(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
    }
    return;
  }
  // Bands run side by side, and a band's 8-bit rows may cover the 24-bit rows
  // of the band below it; the refinement reads every colour again: in place,
  // both read a copy.
  std::vector<uint8_t> kept;
  if (source == dest) {
    kept.assign(source, source + sourceRow * size_t(height));
    source = kept.data();
  }
  FloydSteinberg(width, height, source, dest, table, count, nullptr);
  RefineDithered(width, height, source, dest, table, count);
}

}  // namespace lorvane
