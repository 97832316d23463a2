// The LZW encoder: exact bytes for small images, the code widths and table
// resets read back from the code stream, progress, byte-for-byte agreement
// with a plain encoder, and round trips through our decoder and giflib's;
// the same round trips for the encoder that looks one string ahead.
#include "codec/lzw_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/lzw_lookahead.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#ifdef LORVANE_HAVE_GIFLIB
#include "support/giflib_util.h"
#endif

namespace lorvane::lzw_encoder_test {
namespace {

using test::Bytes;

size_t Stride(int width, int bits) { return (size_t(bits) * size_t(width) + 31) / 32 * 4; }

// Packs top-first indices into bottom-up DIB rows. The padding bits are set,
// so that an encoder reading them would be caught.
std::vector<uint8_t> PackDib(const std::vector<uint8_t>& indices, int width, int height, int bits) {
  const size_t stride = Stride(width, bits);
  std::vector<uint8_t> dib(stride * size_t(height), 0xFF);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.data() + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const uint8_t p = indices[size_t(y) * size_t(width) + size_t(x)];
      if (bits == 8) {
        row[x] = p;
      } else if (bits == 4) {
        const int shift = x % 2 == 0 ? 4 : 0;
        row[x / 2] = uint8_t((row[x / 2] & ~(0x0F << shift)) | (p << shift));
      } else {
        const int shift = 7 - x % 8;
        row[x / 8] = uint8_t((row[x / 8] & ~(1 << shift)) | (p << shift));
      }
    }
  }
  return dib;
}

// Top-first indices out of bottom-up DIB rows.
std::vector<uint8_t> UnpackDib(const std::vector<uint8_t>& dib, int width, int height, int bits) {
  const size_t stride = Stride(width, bits);
  std::vector<uint8_t> indices;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = dib.data() + size_t(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      if (bits == 8)
        indices.push_back(row[x]);
      else if (bits == 4)
        indices.push_back(uint8_t(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F));
      else
        indices.push_back(uint8_t((row[x / 8] >> (7 - x % 8)) & 1));
    }
  }
  return indices;
}

Bytes Encode(const std::vector<uint8_t>& indices, int width, int height, int bits, bool interlaced = false,
             const ProgressProc& progress = {}, FullTable fullTable = {}) {
  const std::vector<uint8_t> dib = PackDib(indices, width, height, bits);
  MemoryStream raster;
  EncodeRaster(raster, width, height, bits, interlaced, progress, dib.data(), 0, fullTable);
  return Bytes(raster.Memory(), raster.Memory() + raster.Length());
}

struct ReadCode {
  int code;
  int width;  // bits it was read with
};

// Reads a raster back as codes, at the widths a GIF decoder reads them: the
// width restarts at a clear code, the code after a clear defines nothing and
// every other code defines one entry; the width grows when the next entry
// number reaches 2^width. Also checks the sub-block framing: only full
// 255-byte blocks before the last one, then the terminator and nothing else.
std::vector<ReadCode> ReadCodes(const Bytes& raster) {
  std::vector<ReadCode> codes;
  if (raster.empty()) {
    ADD_FAILURE() << "empty raster";
    return codes;
  }
  const int codeSize = raster[0];
  Bytes stream;
  size_t at = 1;
  bool shortBlockSeen = false;
  while (at < raster.size() && raster[at] != 0) {
    const size_t n = raster[at];
    EXPECT_FALSE(shortBlockSeen) << "a sub-block follows one shorter than 255 bytes";
    shortBlockSeen = n < 255;
    EXPECT_LE(at + 1 + n, raster.size()) << "sub-block runs past the raster";
    stream.insert(stream.end(), raster.begin() + long(at + 1), raster.begin() + long(std::min(raster.size(), at + 1 + n)));
    at += 1 + n;
  }
  EXPECT_EQ(at + 1, raster.size()) << "the terminator must be the last byte";

  const int clear = 1 << codeSize;
  int width = codeSize + 1;
  int nextEntry = clear + 2;
  bool afterClear = true;
  size_t bit = 0;
  while (bit + size_t(width) <= stream.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((stream[bit / 8] >> (bit % 8)) & 1) << i;
    codes.push_back({code, width});
    if (code == clear) {
      width = codeSize + 1;
      nextEntry = clear + 2;
      afterClear = true;
      continue;
    }
    if (code == clear + 1) break;
    if (!afterClear && nextEntry < 4096 && ++nextEntry == (1 << width) && width < 12) ++width;
    afterClear = false;
  }
  EXPECT_LT(stream.size() * 8 - bit, 8u) << "whole bytes left after the end code";
  return codes;
}

std::vector<uint8_t> NoiseIndices(int width, int height, int bits, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  for (uint8_t& p : indices) p = uint8_t(random() & ((1u << bits) - 1));
  return indices;
}

// Noise broken by runs, so that strings of every length turn up.
std::vector<uint8_t> PatchyIndices(int width, int height, int bits, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  const uint32_t mask = (1u << bits) - 1;
  uint8_t run = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (random() % 16 == 0) run = uint8_t(random() & mask);
    indices[i] = random() % 4 == 0 ? uint8_t(random() & mask) : run;
  }
  return indices;
}

// Flat areas of one colour in rows of varied length, now and then a stray
// pixel: long one-colour runs of several colours, across row ends too.
std::vector<uint8_t> BlockIndices(int width, int height, int bits, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  const uint32_t mask = (1u << bits) - 1;
  size_t i = 0;
  while (i < indices.size()) {
    const uint8_t colour = uint8_t(random() & mask);
    const size_t length = std::min<size_t>(1 + random() % 3000, indices.size() - i);
    for (size_t k = 0; k < length; ++k) indices[i + k] = random() % 97 == 0 ? uint8_t(random() & mask) : colour;
    i += length;
  }
  return indices;
}

// The encoder in its plainest form, on top-first indices: a hash table of
// 17777 slots probed one slot up at a time and emptied at every reset, the
// running hash and length, and a 260-byte sub-block buffer. The real one
// takes shortcuts (remembered extensions, hashes stored per code, a wide bit
// accumulator) that must not change a single byte.
Bytes PlainEncode(const std::vector<uint8_t>& indices, int width, int height, int bits, bool interlaced) {
  constexpr int kSlots = 17777;
  struct Entry {
    int prefix = 0, code = 0, pixel = 0;
  };
  std::vector<Entry> pool(4096);
  std::vector<int> slots(kSlots, -1);  // pool index, -1 for empty

  const int initialWidth = bits == 1 ? 3 : bits + 1;
  const int clear = 1 << (initialWidth - 1);
  const int end = clear + 1;
  Bytes raster{uint8_t(initialWidth - 1)};
  uint8_t buffer[260] = {};
  int bitIndex = 0;
  int codeWidth = initialWidth;
  auto write = [&](int code) {
    const uint32_t shifted = uint32_t(code) << (bitIndex % 8);
    buffer[bitIndex / 8] |= uint8_t(shifted);
    buffer[bitIndex / 8 + 1] |= uint8_t(shifted >> 8);
    buffer[bitIndex / 8 + 2] |= uint8_t(shifted >> 16);
    bitIndex += codeWidth;
    if (bitIndex >= 2040) {
      raster.push_back(255);
      raster.insert(raster.end(), buffer, buffer + 255);
      buffer[0] = buffer[255];
      buffer[1] = buffer[256];
      std::fill(buffer + 2, buffer + 257, uint8_t(0));
      bitIndex -= 2040;
    }
  };

  int lastCode = end, maxCode = 1 << initialWidth, length = 0, prefix = 0;
  uint32_t hash = 0;
  write(clear);
  int pass = 0;
  for (int row = 0; row < height; row = interlaced ? NextInterlacedRow(row, height, pass) : row + 1) {
    for (int x = 0; x < width; ++x) {
      const int p = indices[size_t(row) * size_t(width) + size_t(x)];
      ++length;
      if (length == 1) {
        prefix = p;
        hash = uint32_t(p + 3) * 301;
        continue;
      }
      hash = (uint32_t(p + length + 4) * hash) % kSlots;
      int slot = int(hash);
      bool found = false;
      while (slots[size_t(slot)] >= 0) {
        const Entry& e = pool[size_t(slots[size_t(slot)])];
        if (e.prefix == prefix && e.pixel == p) {
          found = true;
          break;
        }
        slot = slot == kSlots - 1 ? 0 : slot + 1;
      }
      if (found) {
        prefix = pool[size_t(slots[size_t(slot)])].code;
        continue;
      }
      write(prefix);
      ++lastCode;
      pool[size_t(lastCode)] = Entry{prefix, lastCode, p};
      slots[size_t(slot)] = lastCode;
      prefix = p;
      hash = uint32_t(p + 3) * 301;
      length = 1;
      if (lastCode >= maxCode) {
        maxCode *= 2;
        ++codeWidth;
      } else if (lastCode >= 4094) {
        write(prefix);
        write(clear);
        length = 0;
        lastCode = end;
        codeWidth = initialWidth;
        maxCode = 1 << initialWidth;
        std::fill(slots.begin(), slots.end(), -1);
      }
    }
  }
  write(prefix);
  write(end);
  const int n = (bitIndex + 7) / 8;
  if (n > 0) {
    raster.push_back(uint8_t(n));
    raster.insert(raster.end(), buffer, buffer + n);
  }
  raster.push_back(0);
  return raster;
}

TEST(EncodeRaster, WritesTheExactBytesOfSmallImages) {
  // 1x1, pixel 5, 8 bits: the 9-bit codes 256, 5, 257 in one 4-byte block.
  EXPECT_EQ(Encode({5}, 1, 1, 8), (Bytes{0x08, 0x04, 0x00, 0x0B, 0x04, 0x04, 0x00}));
  // 2x1, both 1, 1 bit: the 3-bit codes 4, 1, 1, 5.
  EXPECT_EQ(Encode({1, 1}, 2, 1, 1), (Bytes{0x02, 0x02, 0x4C, 0x0A, 0x00}));
}

TEST(EncodeRaster, AnEmptyImageIsClearZeroEnd) {
  const struct {
    int width, height, bits;
  } cases[] = {{0, 0, 8}, {0, 5, 8}, {7, 0, 8}, {0, 3, 4}, {3, 0, 1}};
  for (const auto& c : cases) {
    const int codeSize = c.bits == 1 ? 2 : c.bits;
    const int clear = 1 << codeSize;
    const std::vector<std::pair<int, int>> expected = {{clear, codeSize + 1}, {0, codeSize + 1}, {clear + 1, codeSize + 1}};
    EXPECT_EQ(Encode({}, c.width, c.height, c.bits), test::PackCodes(codeSize, expected))
        << c.width << "x" << c.height << " at " << c.bits << " bits";
  }
}

TEST(EncodeRaster, WidensRightAfterAssigningCode512) {
  // A run of 1 + 2 + ... + 300 pixels of colour 0 is written as strings of
  // length 1 to 300: code 0, then codes 258..556, each string one longer.
  // Writing 511 assigns 512, so 511 is the last 9-bit code.
  const int length = 300;
  const int pixels = length * (length + 1) / 2;  // 45150 = 150 x 301
  std::vector<std::pair<int, int>> expected = {{256, 9}, {0, 9}};
  for (int code = 258; code <= 256 + length; ++code) expected.push_back({code, code <= 511 ? 9 : 10});
  expected.push_back({257, 10});
  const Bytes raster = Encode(std::vector<uint8_t>(size_t(pixels), 0), 150, 301, 8);
  EXPECT_EQ(raster, test::PackCodes(8, expected));
  ReadCodes(raster);  // framing
}

TEST(EncodeRaster, StartsOverAfterAssigningCode4094Or4095AndKeepingTheTableAsAsked) {
  const struct {
    int width, height, bits;
  } cases[] = {{200, 100, 8}, {301, 101, 4}, {999, 97, 1}};
  for (const auto& c : cases)
    for (const FullTable fullTable : {FullTable{}, FullTable{0, false}, FullTable{500, false}, FullTable{1, true}}) {
      const int last = fullTable.Early ? 4094 : 4095;
      SCOPED_TRACE(std::to_string(c.bits) + " bits, last code " + std::to_string(last) + ", kept for " +
                   std::to_string(fullTable.KeepFor));
      const int clear = c.bits == 1 ? 4 : 1 << c.bits;
      const int initialWidth = c.bits == 1 ? 3 : c.bits + 1;
      const int height = fullTable.KeepFor > 100 ? c.height * 2 : c.height;
      const std::vector<ReadCode> codes = ReadCodes(
          Encode(NoiseIndices(c.width, height, c.bits, 7), c.width, height, c.bits, false, {}, fullTable));
      std::vector<size_t> clears;
      for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i].code == clear) clears.push_back(i);
      ASSERT_GE(clears.size(), 3u);
      EXPECT_EQ(clears[0], 0u);
      for (size_t k = 1; k < clears.size(); ++k) {
        const size_t at = clears[k];
        // The codes that assigned an entry (the first new code up to the
        // last), those written with the full table, then the pixel that
        // began the next string.
        EXPECT_EQ(at - clears[k - 1] - 1, size_t(last - (clear + 2) + 1) + fullTable.KeepFor + 1);
        EXPECT_LT(codes[at - 1].code, clear) << "a single pixel precedes the clear code";
        EXPECT_EQ(codes[at - 1].width, 12);
        EXPECT_EQ(codes[at].width, 12);
        EXPECT_EQ(codes[at + 1].width, initialWidth);
      }
      EXPECT_EQ(codes.back().code, clear + 1);
    }
}

TEST(EncodeRaster, AFullTableThatIsKeptGoesOnAtTwelveBitsWithoutAClearCode) {
  for (const int bits : {8, 4, 1}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    const int clear = bits == 1 ? 4 : 1 << bits;
    const int height = bits == 1 ? 600 : 150;  // two-colour strings are long
    const std::vector<uint8_t> indices = NoiseIndices(400, height, bits, 3);
    const std::vector<ReadCode> codes = ReadCodes(Encode(indices, 400, height, bits, false, {}, FullTable{FullTable::kForever, false}));
    size_t twelve = 0;
    for (size_t i = 1; i < codes.size(); ++i) {
      ASSERT_NE(codes[i].code, clear) << "code " << i;
      if (codes[i].width == 12) ++twelve;
    }
    // Only about 2048 codes are read at 12 bits while the table fills.
    EXPECT_GT(twelve, 4096u);
    EXPECT_EQ(codes[codes.size() - 2].width, 12);
  }
}

// The report lets a caller skip ways that cannot differ: a way keeping the
// full table longer than one that never started over writes its bytes.
TEST(EncodeRaster, ReportsWhetherTheTableFilledAndStartedOver) {
  const struct {
    const char* name;
    int width, height;
    FullTable fullTable;
    bool filled, startedOver;
  } cases[] = {
      {"too small to fill it", 40, 20, FullTable{}, false, false},
      {"kept to the end", 200, 100, FullTable{FullTable::kForever, false}, true, false},
      {"started over at once", 200, 100, FullTable{0, false}, true, true},
      {"kept a while, then started over", 200, 100, FullTable{500, false}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> dib = PackDib(NoiseIndices(c.width, c.height, 8, 5), c.width, c.height, 8);
    MemoryStream raster;
    EncodeReport report{true, true};
    EncodeRaster(raster, c.width, c.height, 8, false, {}, dib.data(), 0, c.fullTable, &report);
    EXPECT_EQ(report.Filled, c.filled);
    EXPECT_EQ(report.StartedOver, c.startedOver);
    if (c.filled && !c.startedOver) {
      MemoryStream longer;
      EncodeRaster(longer, c.width, c.height, 8, false, {}, dib.data(), 0, FullTable{1u << 20, false});
      EXPECT_TRUE(Bytes(raster.Memory(), raster.Memory() + raster.Length()) ==
                  Bytes(longer.Memory(), longer.Memory() + longer.Length()));
    }
  }
}

TEST(EncodeRaster, AnImageEndingRightAfterAResetRepeatsItsLastPixel) {
  // Find how many pixels of a noise row lead up to the first reset: the sum
  // of the string lengths of the codes before the second clear code.
  const std::vector<uint8_t> noise = NoiseIndices(20000, 1, 8, 5);
  const std::vector<ReadCode> codes = ReadCodes(Encode(noise, 20000, 1, 8));
  std::vector<int> lengths(4096, 1);
  int nextEntry = 258;
  int previous = -1;
  int pixels = 0;
  for (size_t i = 1; i < codes.size() && codes[i].code != 256; ++i) {
    if (previous >= 0) lengths[size_t(nextEntry++)] = lengths[size_t(previous)] + 1;
    pixels += codes[i].code < 256 ? 1 : lengths[size_t(codes[i].code)];
    previous = codes[i].code;
  }
  ASSERT_LT(pixels, 20000);

  // The string the reset emptied goes out as that last pixel, at 9 bits.
  const std::vector<uint8_t> head(noise.begin(), noise.begin() + pixels);
  const Bytes raster = Encode(head, pixels, 1, 8);
  const std::vector<ReadCode> tail = ReadCodes(raster);
  ASSERT_GE(tail.size(), 4u);
  const int last = head.back();
  EXPECT_EQ(tail[tail.size() - 4].code, last);
  EXPECT_EQ(tail[tail.size() - 4].width, 12);
  EXPECT_EQ(tail[tail.size() - 3].code, 256);
  EXPECT_EQ(tail[tail.size() - 3].width, 12);
  EXPECT_EQ(tail[tail.size() - 2].code, last);
  EXPECT_EQ(tail[tail.size() - 2].width, 9);
  EXPECT_EQ(tail.back().code, 257);
  EXPECT_TRUE(raster == PlainEncode(head, pixels, 1, 8, false));
}

TEST(EncodeRaster, RejectsOtherPixelDepths) {
  const uint8_t pixels[4] = {};
  for (int bits : {0, 2, 3, 16, 24}) {
    MemoryStream raster;
    int calls = 0;
    try {
      EncodeRaster(raster, 1, 1, bits, false, [&](ProgressStage, uint8_t, const std::string&) { ++calls; }, pixels);
      ADD_FAILURE() << bits << " bits accepted";
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_STREQ(e.what(), "GIF image encoding error");
    }
    EXPECT_EQ(raster.Length(), 0u);
    EXPECT_EQ(calls, 0);
  }
}

// Any code size the pixels fit: from 8-bit rows at every size from 2 to 8,
// and from 4-bit rows below and above their own size.
TEST(EncodeRaster, WritesTheCodeSizeAskedFor) {
  const int width = 45, height = 31;
  for (auto [bits, codeSize] : std::vector<std::pair<int, int>>{
           {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 6}, {8, 7}, {8, 8}, {4, 2}, {4, 3}, {4, 5}, {1, 3}}) {
    SCOPED_TRACE(std::to_string(bits) + " bits at code size " + std::to_string(codeSize));
    const std::vector<uint8_t> indices = PatchyIndices(width, height, std::min(bits, codeSize), uint32_t(codeSize));
    const std::vector<uint8_t> dib = PackDib(indices, width, height, bits);
    MemoryStream stream;
    EncodeRaster(stream, width, height, bits, false, {}, dib.data(), codeSize);
    ASSERT_GT(stream.Length(), 0u);
    EXPECT_EQ(stream.Memory()[0], codeSize);
    stream.SetPosition(0);
    std::vector<uint8_t> decoded(Stride(width, 8) * height, 0);
    bool damaged = true;
    DecodeRaster(stream, width, height, 8, false, {}, damaged, decoded.data(), false);
    EXPECT_FALSE(damaged);
    EXPECT_TRUE(UnpackDib(decoded, width, height, 8) == indices);
  }

  // A pixel the code size has no root for, and sizes outside 2..8.
  std::vector<uint8_t> indices(size_t(width) * height, 3);
  indices.back() = 8;
  const std::vector<uint8_t> dib = PackDib(indices, width, height, 8);
  for (int codeSize : {3, 1, 9}) {
    MemoryStream stream;
    EXPECT_THROW(EncodeRaster(stream, width, height, 8, false, {}, dib.data(), codeSize), EInvalidGraphicOperation);
    EXPECT_EQ(stream.Length(), 0u);
  }
}

struct Report {
  ProgressStage stage;
  int percent;
  std::string message;
  bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "{" << int(r.stage) << ", " << r.percent << ", \"" << r.message << "\"}";
}

TEST(EncodeRaster, ReportsTheNextRowToEncode) {
  // With interlacing the next row jumps back at each pass, and after the last
  // odd row of an even height it is one past the height.
  const struct {
    int height;
    bool interlaced;
    std::vector<int> running;
  } cases[] = {
      {3, false, {33, 66, 100}},
      {9, true, {88, 44, 22, 66, 11, 33, 55, 77, 100}},
      {2, true, {50, 150}},
      {1, true, {100}},
  };
  for (const auto& c : cases) {
    std::vector<Report> reports;
    Encode(NoiseIndices(5, c.height, 8, 1), 5, c.height, 8, c.interlaced,
           [&](ProgressStage stage, uint8_t percent, const std::string& message) {
             reports.push_back({stage, percent, message});
           });
    std::vector<Report> expected = {{psStarting, 0, ""}};
    for (int percent : c.running) expected.push_back({psRunning, percent, ""});
    expected.push_back({psEnding, 100, ""});
    EXPECT_EQ(reports, expected) << "height " << c.height << (c.interlaced ? " interlaced" : "");
  }
}

TEST(EncodeRaster, TakesInterlacedRowsInPassOrder) {
  // Row y holds the colour y; decoding without interlacing gives the rows in
  // the order they were encoded.
  const int width = 7, height = 11;
  std::vector<uint8_t> indices;
  for (int y = 0; y < height; ++y) indices.insert(indices.end(), width, uint8_t(y));
  const Bytes raster = Encode(indices, width, height, 8, true);

  MemoryStream stream;
  stream.WriteBuffer(raster.data(), raster.size());
  stream.SetPosition(0);
  std::vector<uint8_t> dib(Stride(width, 8) * height, 0);
  bool damaged = false;
  DecodeRaster(stream, width, height, 8, false, {}, damaged, dib.data(), true);
  const std::vector<uint8_t> rows = UnpackDib(dib, width, height, 8);
  std::vector<int> order;
  for (int y = 0; y < height; ++y) order.push_back(rows[size_t(y) * width]);
  EXPECT_EQ(order, (std::vector<int>{0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}));
}

TEST(EncodeRaster, AnAbortFromTheProgressRoutineEndsAndPropagates) {
  const int width = 400, height = 20;
  const std::vector<uint8_t> indices = NoiseIndices(width, height, 8, 3);
  const Bytes complete = Encode(indices, width, height, 8);
  // Abort at the starting stage, and at the fifth running stage.
  for (int abortAt : {0, 5}) {
    SCOPED_TRACE("abort at report " + std::to_string(abortAt));
    const std::vector<uint8_t> dib = PackDib(indices, width, height, 8);
    MemoryStream raster;
    std::vector<Report> reports;
    auto progress = [&](ProgressStage stage, uint8_t percent, const std::string& message) {
      reports.push_back({stage, percent, message});
      if (int(reports.size()) - 1 == abortAt) throw EAbort();
    };
    EXPECT_THROW(EncodeRaster(raster, width, height, 8, false, progress, dib.data()), EAbort);
    ASSERT_EQ(reports.size(), size_t(abortAt) + 2);
    EXPECT_EQ(reports.back(), (Report{psEnding, 0, EAbort().Message()}));
    // What was written by then is the start of the full raster, in whole
    // sub-blocks.
    EXPECT_EQ(raster.Length() % 256, 1u);
    EXPECT_TRUE(std::equal(raster.Memory(), raster.Memory() + raster.Length(), complete.begin()));
    if (abortAt == 5) {
      EXPECT_GT(raster.Length(), 1000u);
    }
  }
  // An encode stopped half way leaves nothing behind for the next ones.
  EXPECT_TRUE(Encode(indices, width, height, 8) == complete);
  const std::vector<uint8_t> small = PatchyIndices(37, 11, 4, 5);
  EXPECT_TRUE(Encode(small, 37, 11, 4) == PlainEncode(small, 37, 11, 4, false));
}

struct RoundTrip {
  const char* name;
  int width, height, bits;
  bool interlaced;
  std::vector<uint8_t> (*make)(int, int, int, uint32_t);
};

std::vector<uint8_t> OneColour(int width, int height, int, uint32_t) {
  return std::vector<uint8_t>(size_t(width) * size_t(height), 1);
}

const RoundTrip kRoundTrips[] = {
    {"1-bit noise, odd width, resets", 333, 301, 1, false, NoiseIndices},
    {"1-bit patches", 17, 9, 1, false, PatchyIndices},
    {"4-bit noise, odd width, resets", 301, 101, 4, false, NoiseIndices},
    {"4-bit patches, interlaced", 45, 37, 4, true, PatchyIndices},
    {"8-bit noise, resets", 640, 120, 8, false, NoiseIndices},
    {"8-bit patches, odd width", 257, 255, 8, false, PatchyIndices},
    {"8-bit patches, interlaced", 99, 70, 8, true, PatchyIndices},
    {"8-bit long run, resets", 1000, 9000, 8, false, OneColour},
    {"8-bit blocks, resets", 640, 480, 8, false, BlockIndices},
    {"4-bit blocks, interlaced", 333, 200, 4, true, BlockIndices},
    {"1-bit blocks", 301, 100, 1, false, BlockIndices},
    {"1x1", 1, 1, 8, false, NoiseIndices},
    {"one column", 1, 50, 4, false, PatchyIndices},
};

// Where giflib is at hand: it reads the raster, in a one-frame GIF with a
// table of 2^tableBits entries, as indices.
void ExpectGiflibReads(const Bytes& raster, int width, int height, int tableBits, bool interlaced,
                       const std::vector<uint8_t>& indices) {
#ifdef LORVANE_HAVE_GIFLIB
  const std::vector<test::Rgb> table(size_t(1) << tableBits);
  const Bytes gif = test::GifBuilder()
                        .Header()
                        .Screen(width, height, table)
                        .Image(0, 0, width, height, raster, {}, interlaced)
                        .Trailer()
                        .bytes();
  const std::vector<test::GiflibFrame> frames = test::GiflibDecode(gif);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].indices == indices) << "giflib reads other indices";
#else
  (void)raster, (void)width, (void)height, (void)tableBits, (void)interlaced, (void)indices;
#endif
}

TEST(EncodeRaster, DecodesToTheSamePixels) {
  for (const RoundTrip& c : kRoundTrips)
    for (const FullTable fullTable : {FullTable{}, FullTable{0, false}, FullTable{700, false}, FullTable{FullTable::kForever, false}}) {
      SCOPED_TRACE(std::string(c.name) + ", full table kept for " + std::to_string(fullTable.KeepFor) +
                   (fullTable.Early ? " codes, early" : " codes"));
      const std::vector<uint8_t> indices = c.make(c.width, c.height, c.bits, 11);
      const Bytes raster = Encode(indices, c.width, c.height, c.bits, c.interlaced, {}, fullTable);
      ReadCodes(raster);  // framing

      MemoryStream stream;
      stream.WriteBuffer(raster.data(), raster.size());
      stream.SetPosition(0);
      std::vector<uint8_t> dib(Stride(c.width, c.bits) * size_t(c.height), 0);
      bool damaged = true;
      DecodeRaster(stream, c.width, c.height, c.bits, c.interlaced, {}, damaged, dib.data(), false);
      EXPECT_FALSE(damaged);
      EXPECT_TRUE(UnpackDib(dib, c.width, c.height, c.bits) == indices);

      ExpectGiflibReads(raster, c.width, c.height, c.bits, c.interlaced, indices);
    }
}

std::vector<uint8_t> Stripes(int width, int height, int bits, uint32_t seed) {
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  const uint32_t mask = (1u << bits) - 1;
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(((i / (seed % 5 + 1)) * 7 + i % 3) & mask);
  return indices;
}

TEST(EncodeRaster, MatchesThePlainEncoderByteForByte) {
  std::vector<RoundTrip> cases;
  for (const RoundTrip& c : kRoundTrips)
    if (size_t(c.width) * size_t(c.height) <= 1000000) cases.push_back(c);
  // Strings longer than 608 pixels, whose hash is 0.
  cases.push_back({"8-bit run of 700000", 1000, 700, 8, false, OneColour});
  cases.push_back({"4-bit run, interlaced", 999, 301, 4, true, OneColour});
  cases.push_back({"1-bit stripes", 640, 200, 1, false, Stripes});
  cases.push_back({"4-bit stripes", 333, 100, 4, false, Stripes});
  cases.push_back({"8-bit stripes", 1001, 100, 8, false, Stripes});
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const int bits = seed % 3 == 0 ? 1 : seed % 3 == 1 ? 4 : 8;
    const int width = int(seed * 37 % 300) + 1;
    const int height = int(seed * 53 % 200) + 1;
    cases.push_back({"patches", width, height, bits, seed % 4 == 0, PatchyIndices});
  }
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<uint8_t> indices = c.make(c.width, c.height, c.bits, uint32_t(c.width + c.height));
    EXPECT_TRUE(Encode(indices, c.width, c.height, c.bits, c.interlaced) ==
                PlainEncode(indices, c.width, c.height, c.bits, c.interlaced));
  }
}

// Looking ahead writes shorter strings where the next one then runs on
// further; what it writes must read back as the pixels, with every code in
// the table and the widths a decoder expects, in our decoder and in giflib.
TEST(EncodeRasterLookahead, DecodesToTheSamePixels) {
  for (const RoundTrip& c : kRoundTrips)
    for (const Lookahead how : {Lookahead{16, 0}, Lookahead{8, 1}, Lookahead{1, 0}, Lookahead{100, 3}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(how.Candidates) + " candidates, margin " +
                   std::to_string(how.Margin));
      const std::vector<uint8_t> indices = c.make(c.width, c.height, c.bits, 11);
      const std::vector<uint8_t> rows = PackDib(indices, c.width, c.height, 8);
      const int codeSize = std::max(2, c.bits);
      const Bytes raster = EncodeRasterLookahead(c.width, c.height, rows.data(), codeSize, c.interlaced, how, SIZE_MAX);
      ASSERT_FALSE(raster.empty());
      ReadCodes(raster);  // framing

      MemoryStream stream;
      stream.WriteBuffer(raster.data(), raster.size());
      stream.SetPosition(0);
      std::vector<uint8_t> dib(Stride(c.width, 8) * size_t(c.height), 0);
      RasterDamage damage = RasterDamage::CorruptCode;
      DecodeRasterWithDamage(stream, c.width, c.height, 8, c.interlaced, {}, damage, dib.data(), false);
      EXPECT_EQ(damage, RasterDamage::None);
      EXPECT_TRUE(UnpackDib(dib, c.width, c.height, 8) == indices);
      ExpectGiflibReads(raster, c.width, c.height, codeSize, c.interlaced, indices);
      // Not smaller on every picture (noise, say), but on flat blocks.
      if (std::string(c.name).find("blocks") != std::string::npos && how.Candidates == 16) {
        const Bytes plain = Encode(indices, c.width, c.height, c.bits, c.interlaced, {}, FullTable{0, false});
        EXPECT_LT(raster.size(), plain.size());
      }
    }
}

TEST(EncodeRasterLookahead, GivesUpAtTheLimitAndOnPixelsPastTheCodeSize) {
  const std::vector<uint8_t> indices = PatchyIndices(99, 70, 8, 3);
  const std::vector<uint8_t> rows = PackDib(indices, 99, 70, 8);
  const Bytes whole = EncodeRasterLookahead(99, 70, rows.data(), 8, false, {}, SIZE_MAX);
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(EncodeRasterLookahead(99, 70, rows.data(), 8, false, {}, whole.size()).empty());
  EXPECT_TRUE(EncodeRasterLookahead(99, 70, rows.data(), 8, false, {}, whole.size() + 1) == whole);
  EXPECT_TRUE(EncodeRasterLookahead(99, 70, rows.data(), 7, false, {}, SIZE_MAX).empty());  // indices up to 255
  EXPECT_TRUE(EncodeRasterLookahead(0, 70, rows.data(), 8, false, {}, SIZE_MAX).empty());
}

}  // namespace
}  // namespace lorvane::lzw_encoder_test
