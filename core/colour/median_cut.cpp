#include "colour/median_cut.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "colour/pixel_format.h"

namespace lorvane {
namespace {

constexpr int kCellCount = 4096;

// Cell number of a pixel: red4 * 256 + green4 * 16 + blue4.
inline int CellOf(const uint8_t* pixel) { return ((pixel[2] & 0xF0) << 4) | (pixel[1] & 0xF0) | (pixel[0] >> 4); }

// A cell's value (0..15) on channel 0 (red), 1 (green) or 2 (blue).
inline int CellValue(int cell, int channel) { return (cell >> (8 - 4 * channel)) & 15; }

// A box owns a contiguous run of the cell order: cutting a box splits its
// run in two, so the order inside each box is the order its list would have.
struct ColorBox {
  uint8_t low[3] = {0, 0, 0};           // lower bound per channel (red, green, blue), 0..255 scale
  uint8_t extent[3] = {255, 255, 255};  // upper bound minus lower bound per channel
  int cellCount = 0;                    // occupied cells in the box
  int pixelTotal = 0;                   // pixels in those cells
  int first = 0;                        // position of the box's first cell in the cell order
};

// Sorts cells by their value on one channel, ascending. Which of several
// equal cells lands where decides the cuts, so this is exactly the
// insertion sort below 8 cells and the partition above, not a library sort.
void SortCells(uint16_t* cells, int n, int channel) {
  if (n < 8) {
    for (int i = 1; i < n; ++i) {
      const uint16_t moving = cells[i];
      const int value = CellValue(moving, channel);
      int j = i;
      // Moves past equal values too, so a cell ends before the equal cells
      // that preceded it.
      while (j > 0 && CellValue(cells[j - 1], channel) >= value) {
        cells[j] = cells[j - 1];
        --j;
      }
      cells[j] = moving;
    }
    return;
  }
  const int pivot = CellValue(cells[n / 2], channel);
  int left = -1;
  int right = n;
  for (;;) {
    do ++left;
    while (CellValue(cells[left], channel) < pivot);
    do --right;
    while (CellValue(cells[right], channel) > pivot);
    if (right <= left) break;
    std::swap(cells[left], cells[right]);
  }
  SortCells(cells, left, channel);
  SortCells(cells + left, n - left, channel);
}

}  // namespace

void MedianCutReduce(int width, int height, const uint8_t* source, uint8_t* dest, RGBQuad table[256], int& colorCount) {
  const int allowed = colorCount < 1 ? 1 : colorCount > 256 ? 256 : colorCount;
  const size_t sourceRow = static_cast<size_t>(ScanLineBytes(width, 24, 32));
  const size_t destRow = static_cast<size_t>(ScanLineBytes(width, 8, 32));

  // Counting: the whole image is read before anything is written. Runs of
  // one cell are common, so neighbouring pixels go to separate tallies that
  // do not wait on each other's increments.
  std::vector<int32_t> tallies(4 * kCellCount, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    int x = 0;
    for (; x + 4 <= width; x += 4, s += 12) {
      ++tallies[CellOf(s)];
      ++tallies[kCellCount + CellOf(s + 3)];
      ++tallies[2 * kCellCount + CellOf(s + 6)];
      ++tallies[3 * kCellCount + CellOf(s + 9)];
    }
    for (; x < width; ++x, s += 3) ++tallies[CellOf(s)];
  }
  std::vector<int32_t> pixelCount(kCellCount);
  for (int cell = 0; cell < kCellCount; ++cell)
    pixelCount[cell] =
        tallies[cell] + tallies[kCellCount + cell] + tallies[2 * kCellCount + cell] + tallies[3 * kCellCount + cell];

  // The first box holds every occupied cell in increasing cell number.
  std::vector<uint16_t> order;
  order.reserve(kCellCount);
  for (int cell = 0; cell < kCellCount; ++cell)
    if (pixelCount[cell] > 0) order.push_back(static_cast<uint16_t>(cell));
  std::vector<ColorBox> boxes(static_cast<size_t>(allowed));
  boxes[0].cellCount = static_cast<int>(order.size());
  boxes[0].pixelTotal = width * height;
  int boxCount = 1;

  while (boxCount < allowed) {
    // The widest bound of any box that can be cut; ties go to the lower box,
    // then to red before green before blue.
    int chosen = -1;
    int channel = 0;
    int widest = -1;
    for (int b = 0; b < boxCount; ++b) {
      if (boxes[b].cellCount <= 1) continue;
      for (int c = 0; c < 3; ++c) {
        if (boxes[b].extent[c] > widest) {
          widest = boxes[b].extent[c];
          chosen = b;
          channel = c;
        }
      }
    }
    if (chosen < 0) break;

    ColorBox& box = boxes[chosen];
    uint16_t* cells = order.data() + box.first;
    const int n = box.cellCount;
    SortCells(cells, n, channel);

    // The lower part ends at the last cell before the running sum would pass
    // half the pixels, keeping at least one cell on each side.
    const int half = box.pixelTotal / 2;
    int lowerCells = 1;
    int lowerPixels = pixelCount[cells[0]];
    while (lowerCells < n - 1 && lowerPixels + pixelCount[cells[lowerCells]] <= half) {
      lowerPixels += pixelCount[cells[lowerCells]];
      ++lowerCells;
    }

    ColorBox& upper = boxes[boxCount];
    upper.first = box.first + lowerCells;
    upper.cellCount = n - lowerCells;
    upper.pixelTotal = box.pixelTotal - lowerPixels;
    std::memcpy(upper.low, box.low, sizeof box.low);
    std::memcpy(upper.extent, box.extent, sizeof box.extent);
    box.cellCount = lowerCells;
    box.pixelTotal = lowerPixels;

    const int last = CellValue(cells[lowerCells - 1], channel);
    const int next = CellValue(cells[lowerCells], channel);
    const int top = box.low[channel] + box.extent[channel];
    upper.low[channel] = static_cast<uint8_t>(next * 16);
    upper.extent[channel] = static_cast<uint8_t>(top - next * 16);
    box.extent[channel] = static_cast<uint8_t>(last * 16 - box.low[channel]);
    ++boxCount;
  }

  // Palette: the mean of the box's cells, each cell counted once.
  for (int k = boxCount; k < allowed; ++k) table[k] = RGBQuad{0, 0, 0, 0};
  std::array<uint8_t, kCellCount> boxOf{};
  for (int k = 0; k < boxCount; ++k) {
    const ColorBox& box = boxes[k];
    int sum[3] = {0, 0, 0};
    for (int i = 0; i < box.cellCount; ++i) {
      const int cell = order[box.first + i];
      boxOf[cell] = static_cast<uint8_t>(k);
      for (int c = 0; c < 3; ++c) sum[c] += CellValue(cell, c);
    }
    int value[3];
    for (int c = 0; c < 3; ++c) value[c] = (16 * sum[c] + 15) / box.cellCount;
    if (value[0] <= 16 && value[1] <= 16 && value[2] <= 16) value[0] = value[1] = value[2] = 0;
    table[k] =
        RGBQuad{static_cast<uint8_t>(value[2]), static_cast<uint8_t>(value[1]), static_cast<uint8_t>(value[0]), 0};
  }

  // Mapping. The cell of each pixel is taken again from the source right
  // before its index is written over it; a row's padding is zeroed only once
  // its pixels are read, and it lies before the next source row.
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * sourceRow;
    uint8_t* d = dest + y * destRow;
    int x = 0;
    // Four pixels (12 source bytes) are read before their four indices are
    // written, which lets the reads run ahead of the writes.
    for (; x + 4 <= width; x += 4, s += 12) {
      const uint8_t a = boxOf[CellOf(s)];
      const uint8_t b = boxOf[CellOf(s + 3)];
      const uint8_t c = boxOf[CellOf(s + 6)];
      const uint8_t e = boxOf[CellOf(s + 9)];
      d[x] = a;
      d[x + 1] = b;
      d[x + 2] = c;
      d[x + 3] = e;
    }
    for (; x < width; ++x, s += 3) d[x] = boxOf[CellOf(s)];
    for (size_t x = static_cast<size_t>(width); x < destRow; ++x) d[x] = 0;
  }
  colorCount = boxCount;
}

}  // namespace lorvane
