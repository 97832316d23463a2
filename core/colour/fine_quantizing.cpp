#include "colour/fine_quantizing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "colour/nearest_colour.h"
#include "colour/pixel_format.h"
#include "platform/large_block.h"

namespace lorvane {
namespace {

// Channel weights (red, green, blue) of every error here: those of the
// nearest-colour search, so the palette is cut the way pixels are later
// matched to it.
constexpr double kWeight[3] = {kRedWeight, kGreenWeight, kBlueWeight};

// Colours as 0xRRGGBB.
inline uint32_t KeyOf(const uint8_t* bgr) { return uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]; }
// Channel 0 (red), 1 (green) or 2 (blue) of a key.
inline int ChannelOf(uint32_t key, int channel) { return static_cast<int>((key >> (16 - 8 * channel)) & 255); }

struct Colour {
  uint32_t key;
  uint32_t count;
  uint32_t id;  // place in ascending order of keys
};

struct Sums {
  double w = 0, r = 0, g = 0, b = 0;
  double q = 0;  // weighted sum of squares

  void Add(const Colour& c) {
    const double n = c.count;
    const double r0 = ChannelOf(c.key, 0), g0 = ChannelOf(c.key, 1), b0 = ChannelOf(c.key, 2);
    w += n, r += n * r0, g += n * g0, b += n * b0;
    q += n * (kWeight[0] * r0 * r0 + kWeight[1] * g0 * g0 + kWeight[2] * b0 * b0);
  }
  Sums& operator+=(const Sums& o) {
    w += o.w, r += o.r, g += o.g, b += o.b, q += o.q;
    return *this;
  }
  Sums operator-(const Sums& o) const { return {w - o.w, r - o.r, g - o.g, b - o.b, q - o.q}; }
  // How much less than q the squared error about the mean is; cutting a box
  // where the halves' spreads add up to the most leaves the least error.
  double Spread() const { return w > 0 ? (kWeight[0] * r * r + kWeight[1] * g * g + kWeight[2] * b * b) / w : 0; }
  double Error() const { return q - Spread(); }
};

// The picture's distinct colours in ascending order, with their pixel
// counts, and for every pixel (in memory order) the place of its colour:
// the pixels sorted by colour in two passes of 12 bits.
std::vector<Colour> DistinctColours(int width, int height, const uint8_t* source, BlockArray<uint32_t>& idOfPixel) {
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  // Colour key in the high half, pixel number in the low.
  const size_t count = size_t(width) * size_t(height);
  BlockArray<uint64_t> pixels = NewBlockArray<uint64_t>(count), sorted = NewBlockArray<uint64_t>(count);
  size_t k = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = source + size_t(y) * sourceRow;
    for (int x = 0; x < width; ++x, in += 3, ++k) pixels[k] = uint64_t(KeyOf(in)) << 32 | k;
  }
  for (int shift = 32; shift < 56; shift += 12) {
    std::vector<size_t> start(4097, 0);
    for (size_t i = 0; i < count; ++i) ++start[((pixels[i] >> shift) & 4095) + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (size_t i = 0; i < count; ++i) sorted[start[(pixels[i] >> shift) & 4095]++] = pixels[i];
    pixels.swap(sorted);
  }
  sorted.reset();
  idOfPixel = NewBlockArray<uint32_t>(count);
  std::vector<Colour> colours;
  for (size_t i = 0; i < count;) {
    const uint32_t key = static_cast<uint32_t>(pixels[i] >> 32);
    const auto id = static_cast<uint32_t>(colours.size());
    size_t j = i;
    for (; j < count && static_cast<uint32_t>(pixels[j] >> 32) == key; ++j)
      idOfPixel[static_cast<uint32_t>(pixels[j])] = id;
    colours.push_back({key, static_cast<uint32_t>(j - i), id});
    i = j;
  }
  return colours;
}

// A run of the colour list and what its pixels add up to.
struct Box {
  size_t begin, end;
  Sums sums;
};

// Cuts the box at the plane, on any axis, that leaves the two halves the
// least error, reordering its colours so that each half is a run; false
// when the box holds one colour.
bool Cut(std::vector<Colour>& colours, Box& box, Box& second) {
  static thread_local Sums histogram[3][256];
  // Only the span of values the box's colours take is cleared and looked at.
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (size_t i = box.begin; i < box.end; ++i)
    for (int axis = 0; axis < 3; ++axis) {
      const int value = ChannelOf(colours[i].key, axis);
      low[axis] = std::min(low[axis], value);
      high[axis] = std::max(high[axis], value);
    }
  for (int axis = 0; axis < 3; ++axis)
    std::fill(histogram[axis] + low[axis], histogram[axis] + high[axis] + 1, Sums{});
  for (size_t i = box.begin; i < box.end; ++i) {
    Sums one;
    one.Add(colours[i]);
    for (int axis = 0; axis < 3; ++axis) histogram[axis][ChannelOf(colours[i].key, axis)] += one;
  }
  double best = -1;
  int bestAxis = -1, bestValue = 0;
  Sums bestLower;
  for (int axis = 0; axis < 3; ++axis) {
    Sums lower;
    for (int value = low[axis]; value < high[axis]; ++value) {
      lower += histogram[axis][value];
      if (lower.w <= 0) continue;
      const Sums upper = box.sums - lower;
      if (upper.w <= 0.5) break;
      const double score = lower.Spread() + upper.Spread();
      if (score > best) best = score, bestAxis = axis, bestValue = value, bestLower = lower;
    }
  }
  if (bestAxis < 0) return false;
  const auto middle = std::partition(colours.begin() + box.begin, colours.begin() + box.end,
                                     [&](const Colour& c) { return ChannelOf(c.key, bestAxis) <= bestValue; });
  second = {static_cast<size_t>(middle - colours.begin()), box.end, box.sums - bestLower};
  box.end = second.begin;
  box.sums = bestLower;
  return true;
}

// The centres as points to search for the nearest.
NearestPoint<double> Searchable(const std::vector<std::array<double, 3>>& centres) {
  NearestPoint<double> points;
  for (const auto& c : centres) points.Add(c[0], c[1], c[2]);
  points.Sort();
  return points;
}

// What the entries are refined on: the colours themselves, or for a picture
// of very many colours, the colours gathered into cells of 6 bits a channel,
// which stand for them closely at a fraction of the searches.
struct Points {
  std::vector<Sums> sums;
  std::vector<uint8_t> entry;  // each point's nearest entry, kept up to date
  std::vector<uint32_t> of;    // the point of each colour
};

Points MakePoints(const std::vector<Colour>& colours, const std::vector<uint8_t>& boxOf) {
  constexpr size_t kMostColours = 65536;
  Points points;
  points.of.resize(colours.size());
  if (colours.size() <= kMostColours) {
    points.sums.resize(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) points.sums[i].Add(colours[i]), points.of[i] = uint32_t(i);
    points.entry = boxOf;
    return points;
  }
  std::vector<int32_t> pointOfCell(size_t(1) << 18, -1);
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t key = colours[i].key;
    const size_t cell = (key >> 6 & 0x3F000) | (key >> 4 & 0xFC0) | (key >> 2 & 0x3F);
    if (pointOfCell[cell] < 0) {
      pointOfCell[cell] = static_cast<int32_t>(points.sums.size());
      points.sums.emplace_back();
      points.entry.push_back(boxOf[i]);
    }
    points.of[i] = static_cast<uint32_t>(pointOfCell[cell]);
    points.sums[points.of[i]].Add(colours[i]);
  }
  return points;
}

// Moves every entry to the mean of the points nearest to it, a few times.
// The last rounds weigh each point by the inverse of its distance to its
// entry, which moves the entry towards the median of its points: what is
// judged is the mean error of the pixels, not the mean of its square, and a
// few far colours then pull an entry away from the many near ones less.
void Refine(Points& points, std::vector<std::array<double, 3>>& centres) {
  // The error still falls after a handful of rounds; each costs one search
  // per point, little beside the cut.
  constexpr int kRounds = 10, kMedianRounds = 3;
  std::vector<Sums> sums(centres.size());
  for (int round = 0; round < kRounds; ++round) {
    std::fill(sums.begin(), sums.end(), Sums{});
    const NearestPoint<double> nearest = Searchable(centres);
    const bool median = round >= kRounds - kMedianRounds;
    for (size_t i = 0; i < points.sums.size(); ++i) {
      const Sums& p = points.sums[i];
      const double r = p.r / p.w, g = p.g / p.w, b = p.b / p.w;
      const int entry = nearest.Find(r, g, b, points.entry[i]);
      points.entry[i] = static_cast<uint8_t>(entry);
      Sums& to = sums[size_t(entry)];
      if (median) {
        // Never nearer than 1, so that a point on its entry does not
        // outweigh all others.
        const auto& c = centres[size_t(entry)];
        const double f = 1 / std::sqrt(std::max(1.0, WeightedDistance<double>(r - c[0], g - c[1], b - c[2])));
        to.w += f * p.w, to.r += f * p.r, to.g += f * p.g, to.b += f * p.b;
      } else {
        to += p;
      }
    }
    for (size_t i = 0; i < centres.size(); ++i)
      if (sums[i].w > 0) centres[i] = {sums[i].r / sums[i].w, sums[i].g / sums[i].w, sums[i].b / sums[i].w};
  }
}

// The picture's colours when there are at most `limit` of them, in the order
// first met, with every pixel mapped; false (table entries written, no
// pixels) otherwise. Without dest the pixels are not mapped.
bool ExactColours(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256], int limit,
                  int& count) {
  constexpr size_t kSlots = 1024;  // more than four times the most colours kept
  uint32_t keys[kSlots];
  uint8_t indices[kSlots];
  std::fill(keys, keys + kSlots, UINT32_MAX);
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  count = 0;
  // Every colour is looked up before anything is written, since the
  // destination may be the source.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = source + size_t(y) * sourceRow;
      uint8_t* out = dest ? dest + size_t(y) * destRow : nullptr;
      for (int x = 0; x < width; ++x, in += 3) {
        const uint32_t key = KeyOf(in);
        size_t slot = (key * 2654435761u) >> 22;
        while (keys[slot] != key && keys[slot] != UINT32_MAX) slot = (slot + 1) & (kSlots - 1);
        if (keys[slot] == UINT32_MAX) {
          if (count == limit) return false;
          keys[slot] = key;
          indices[slot] = static_cast<uint8_t>(count);
          table[count] = {in[0], in[1], in[2], 0};
          ++count;
        }
        if (pass == 1 && dest) out[x] = indices[slot];
      }
    }
  }
  return true;
}

// The fine method; without dest only the palette is chosen.
void Quantize(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256], int& colorCount) {
  const int limit = std::clamp(colorCount, 1, 256);
  std::memset(static_cast<void*>(table), 0, sizeof(RGBQuad) * 256);
  if (ExactColours(width, height, source, dest, table, limit, colorCount)) return;
  std::memset(static_cast<void*>(table), 0, sizeof(RGBQuad) * 256);

  BlockArray<uint32_t> idOfPixel;
  std::vector<Colour> colours = DistinctColours(width, height, source, idOfPixel);
  std::vector<Box> boxes{{0, colours.size(), {}}};
  for (const Colour& c : colours) boxes[0].sums.Add(c);
  std::vector<double> errors{boxes[0].sums.Error()};
  while (static_cast<int>(boxes.size()) < limit) {
    const size_t worst = static_cast<size_t>(std::max_element(errors.begin(), errors.end()) - errors.begin());
    if (errors[worst] <= 0) break;
    Box second;
    if (!Cut(colours, boxes[worst], second)) {
      errors[worst] = 0;  // one colour: nothing left to cut
      continue;
    }
    boxes.push_back(second);
    errors[worst] = boxes[worst].sums.Error();
    errors.push_back(second.sums.Error());
  }

  std::vector<std::array<double, 3>> centres;
  std::vector<uint8_t> boxOf(colours.size());
  for (const Box& box : boxes) {
    std::fill(boxOf.begin() + box.begin, boxOf.begin() + box.end, static_cast<uint8_t>(centres.size()));
    centres.push_back({box.sums.r / box.sums.w, box.sums.g / box.sums.w, box.sums.b / box.sums.w});
  }
  Points points = MakePoints(colours, boxOf);
  boxOf = {};
  Refine(points, centres);

  // The entries as the table holds them, and each colour's nearest of those.
  const int count = static_cast<int>(centres.size());
  for (auto& centre : centres)
    for (double& channel : centre) channel = std::clamp(std::round(channel), 0.0, 255.0);
  for (int i = 0; i < count; ++i) {
    const auto& c = centres[size_t(i)];
    table[i] = {static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[0]), 0};
  }
  colorCount = count;
  if (!dest) return;
  const NearestPoint<double> nearest = Searchable(centres);
  std::vector<uint8_t> entryOfId(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t key = colours[i].key;
    entryOfId[colours[i].id] = static_cast<uint8_t>(
        nearest.Find(ChannelOf(key, 0), ChannelOf(key, 1), ChannelOf(key, 2), points.entry[points.of[i]]));
  }

  // The source is not read again, so the destination may be the source.
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));
  size_t k = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = dest + size_t(y) * destRow;
    for (int x = 0; x < width; ++x) out[x] = entryOfId[idOfPixel[k++]];
  }
}

}  // namespace

void FineQuantizeReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256],
                        int& colorCount) {
  Quantize(width, height, source, dest, table, colorCount);
}

void FineQuantizePalette(int width, int height, const uint8_t* source, RGBQuad table[256], int& colorCount) {
  Quantize(width, height, source, nullptr, table, colorCount);
}

}  // namespace lorvane
