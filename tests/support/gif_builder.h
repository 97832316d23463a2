// GifBuilder: writes GIF bytes from a short recipe, block by block, so that
// tests can say exactly which bytes a fixture holds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lorvane::test {

using Bytes = std::vector<uint8_t>;

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// Encodes indices as a valid LZW raster (code size byte, sub-blocks,
// terminator) without compression: every pixel is its own code, with clear
// codes often enough that the code width never grows.
Bytes SimpleRaster(const std::vector<uint8_t>& indices, int codeSize);

// Packs codes of the given widths LSB-first into a raster with the code size
// byte, 255-byte sub-blocks and a terminator (terminator optional).
Bytes PackCodes(int codeSize, const std::vector<std::pair<int, int>>& codesAndWidths, bool terminate = true);

class GifBuilder {
 public:
  GifBuilder& Header(const char* version = "89a");
  // Screen descriptor; globalTable (when not empty) is written after it with
  // its size rounded up to a power of two.
  GifBuilder& Screen(int width, int height, const std::vector<Rgb>& globalTable = {}, int background = 0,
                     int aspect = 0);
  GifBuilder& GraphicControl(int delayHundredths, int disposal = 0, int transparentIndex = -1,
                             bool userInput = false);
  GifBuilder& Comment(const std::vector<std::string>& lines);
  GifBuilder& Application(const std::string& idAndAuth, const std::vector<std::string>& blocks);
  GifBuilder& Looping(int repeats);
  GifBuilder& PlainText(const std::vector<std::string>& blocks);
  // Image descriptor, optional local table, raster bytes as given.
  GifBuilder& Image(int left, int top, int width, int height, const Bytes& raster,
                    const std::vector<Rgb>& localTable = {}, bool interlaced = false);
  // Image whose raster is SimpleRaster(indices, codeSize).
  GifBuilder& SimpleImage(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                          int codeSize = 2, const std::vector<Rgb>& localTable = {}, bool interlaced = false);
  GifBuilder& Raw(std::initializer_list<uint8_t> bytes);
  GifBuilder& Raw(const Bytes& bytes);
  GifBuilder& Trailer();

  const Bytes& bytes() const { return bytes_; }

 private:
  void Put16(int v);
  void PutTable(const std::vector<Rgb>& table);
  void PutSubBlocks(const std::vector<std::string>& blocks);

  Bytes bytes_;
};

// Size exponent n with 2^(n+1) >= count (0 for count <= 2).
int TableSizeBits(size_t count);

}  // namespace lorvane::test
