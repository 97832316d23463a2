/*
 * Writes GIF streams by appending to one byte vector. Each GifBuilder method emits one block in
 * little-endian order and returns the builder, so calls chain in file order. The caller must
 * supply a valid sequence: Header, Screen, extensions and images, then Trailer. Raster data is
 * either passed in ready-made or produced by SimpleRaster, which turns indices into uncompressed
 * LZW codes and hands them to PackCodes for bit packing and sub-block framing.
 */
#include "support/gif_builder.h"

#include <algorithm>

namespace lorvane::test {

int TableSizeBits(size_t count) {
  int n = 0;
  while ((size_t(2) << n) < count) ++n;
  return n;
}

Bytes PackCodes(int codeSize, const std::vector<std::pair<int, int>>& codes, bool terminate) {
  Bytes stream;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    // Codes are packed LSB-first; acc never holds more than 7 leftover bits plus one code width.
    acc |= uint32_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      stream.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  // A final partial byte is flushed with its high bits left as zero.
  if (bits > 0) stream.push_back(static_cast<uint8_t>(acc));
  // The first byte is the code size; the packed data follows in length-prefixed sub-blocks of at
  // most 255 bytes.
  Bytes raster{static_cast<uint8_t>(codeSize)};
  for (size_t i = 0; i < stream.size(); i += 255) {
    size_t n = std::min<size_t>(255, stream.size() - i);
    raster.push_back(static_cast<uint8_t>(n));
    raster.insert(raster.end(), stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i + n));
  }
  if (terminate) raster.push_back(0);
  return raster;
}

Bytes SimpleRaster(const std::vector<uint8_t>& indices, int codeSize) {
  const int clear = 1 << codeSize;
  const int width = codeSize + 1;
  // Each code after the first following a clear adds a table entry; clear
  // again before the next free code reaches 2^width.
  const int perRun = (1 << width) - (clear + 2);
  std::vector<std::pair<int, int>> codes;
  int run = 0;
  codes.push_back({clear, width});
  for (uint8_t index : indices) {
    if (run == perRun) {
      codes.push_back({clear, width});
      run = 0;
    }
    codes.push_back({index, width});
    ++run;
  }
  // The stream ends with the EOI code, clear + 1, at the same width.
  codes.push_back({clear + 1, width});
  return PackCodes(codeSize, codes);
}

void GifBuilder::Put16(int v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void GifBuilder::PutTable(const std::vector<Rgb>& table) {
  // The table is padded with black entries up to a power of two, so 3 colours are written as 4.
  size_t size = size_t(2) << TableSizeBits(table.size());
  for (size_t i = 0; i < size; ++i) {
    Rgb c = i < table.size() ? table[i] : Rgb{};
    bytes_.insert(bytes_.end(), {c.r, c.g, c.b});
  }
}

void GifBuilder::PutSubBlocks(const std::vector<std::string>& blocks) {
  for (const std::string& block : blocks) {
    bytes_.push_back(static_cast<uint8_t>(block.size()));
    bytes_.insert(bytes_.end(), block.begin(), block.end());
  }
  bytes_.push_back(0);
}

GifBuilder& GifBuilder::Header(const char* version) {
  bytes_.insert(bytes_.end(), {'G', 'I', 'F'});
  bytes_.insert(bytes_.end(), version, version + 3);
  return *this;
}

GifBuilder& GifBuilder::Screen(int width, int height, const std::vector<Rgb>& globalTable, int background,
                               int aspect) {
  Put16(width);
  Put16(height);
  uint8_t packed = 0;
  if (!globalTable.empty()) {
    int bits = TableSizeBits(globalTable.size());
    // 0x80 flags a global table, and the same size exponent fills both the colour resolution field
    // (bits 4 to 6) and the size field (bits 0 to 2).
    packed = static_cast<uint8_t>(0x80 | (bits << 4) | bits);
  }
  bytes_.push_back(packed);
  bytes_.push_back(static_cast<uint8_t>(background));
  bytes_.push_back(static_cast<uint8_t>(aspect));
  if (!globalTable.empty()) PutTable(globalTable);
  return *this;
}

GifBuilder& GifBuilder::GraphicControl(int delay, int disposal, int transparentIndex, bool userInput) {
  bytes_.insert(bytes_.end(), {0x21, 0xF9, 4});
  // Disposal occupies bits 2 to 4, user input bit 1 and the transparency flag bit 0; a negative
  // transparentIndex means none and writes index 0.
  uint8_t packed = static_cast<uint8_t>(((disposal & 7) << 2) | (userInput ? 2 : 0) | (transparentIndex >= 0 ? 1 : 0));
  bytes_.push_back(packed);
  Put16(delay);
  bytes_.push_back(static_cast<uint8_t>(transparentIndex >= 0 ? transparentIndex : 0));
  bytes_.push_back(0);
  return *this;
}

GifBuilder& GifBuilder::Comment(const std::vector<std::string>& lines) {
  bytes_.insert(bytes_.end(), {0x21, 0xFE});
  PutSubBlocks(lines);
  return *this;
}

GifBuilder& GifBuilder::Application(const std::string& idAndAuth, const std::vector<std::string>& blocks) {
  bytes_.insert(bytes_.end(), {0x21, 0xFF, 11});
  // The identifier is padded with zeros, or cut, to exactly 11 bytes.
  for (size_t i = 0; i < 11; ++i) bytes_.push_back(i < idAndAuth.size() ? static_cast<uint8_t>(idAndAuth[i]) : 0);
  PutSubBlocks(blocks);
  return *this;
}

GifBuilder& GifBuilder::Looping(int repeats) {
  std::string block{'\x01', static_cast<char>(repeats & 0xFF), static_cast<char>((repeats >> 8) & 0xFF)};
  return Application("NETSCAPE2.0", {block});
}

GifBuilder& GifBuilder::PlainText(const std::vector<std::string>& blocks) {
  bytes_.insert(bytes_.end(), {0x21, 0x01, 12});
  // The 12-byte plain-text header is written as all zeros.
  for (int i = 0; i < 12; ++i) bytes_.push_back(0);
  PutSubBlocks(blocks);
  return *this;
}

GifBuilder& GifBuilder::Image(int left, int top, int width, int height, const Bytes& raster,
                              const std::vector<Rgb>& localTable, bool interlaced) {
  bytes_.push_back(0x2C);
  Put16(left);
  Put16(top);
  Put16(width);
  Put16(height);
  uint8_t packed = interlaced ? 0x40 : 0;
  // Interlace is 0x40; a local table adds 0x80 and its size exponent in the low bits.
  if (!localTable.empty()) packed |= static_cast<uint8_t>(0x80 | TableSizeBits(localTable.size()));
  bytes_.push_back(packed);
  if (!localTable.empty()) PutTable(localTable);
  // The raster bytes are copied unchanged, so malformed data can be written deliberately.
  bytes_.insert(bytes_.end(), raster.begin(), raster.end());
  return *this;
}

GifBuilder& GifBuilder::SimpleImage(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                                    int codeSize, const std::vector<Rgb>& localTable, bool interlaced) {
  return Image(left, top, width, height, SimpleRaster(indices, codeSize), localTable, interlaced);
}

GifBuilder& GifBuilder::Raw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBuilder& GifBuilder::Trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

}  // namespace lorvane::test
