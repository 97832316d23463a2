// Building LZW code streams for the decoder tests, and running a decoder on
// one with everything it does recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/lzw_decoder.h"

namespace lorvane::lzw_test {

using Bytes = std::vector<uint8_t>;

// Codes packed LSB-first at the widths the decoder reads them with: it
// follows the decoder's table growth (a clear code resets the width, the
// first code of the stream and the first after a clear define nothing, every
// other code defines one entry until the table is full).
class CodeStream {
 public:
  // codeSize: the minimum code size the decoder works with; sizeByte: the
  // byte written in front (codeSize when negative).
  explicit CodeStream(int codeSize, int sizeByte = -1);

  int Clear() const { return 1 << codeSize_; }
  int End() const { return Clear() + 1; }
  int Width() const { return width_; }
  int NextFree() const { return nextFree_; }

  CodeStream& Add(int code);
  CodeStream& Add(std::initializer_list<int> codes);
  // A code at a width of the test's choosing; the width tracking is not
  // changed.
  CodeStream& AddRaw(int code, int width);

  // The packed code stream alone.
  Bytes Data() const;
  // Code size byte, sub-blocks of blockSize bytes (the last may be shorter)
  // and, when terminate is set, the 0 terminator.
  Bytes Raster(int blockSize = 255, bool terminate = true) const;

 private:
  int codeSize_;
  int sizeByte_;
  int width_;
  int nextFree_;
  bool afterClear_ = true;
  bool full_ = false;
  std::vector<bool> bits_;
};

// Code size byte followed by the data cut into sub-blocks of the given sizes
// (0 makes an empty sub-block; sizes are repeated from the last one when the
// data is longer), then the terminator when terminate is set.
Bytes Blocks(uint8_t sizeByte, const Bytes& data, const std::vector<int>& sizes, bool terminate = true);

struct EncodeOptions {
  bool clearWhenFull = true;  // else keep going with a full table
  double clearChance = 0;     // a clear code after a code, at random
  bool endCode = true;
};

// A plain GIF LZW encoder: clear code first, end code last.
CodeStream EncodeLzw(const std::vector<uint8_t>& pixels, int codeSize, const EncodeOptions& options = {},
                     std::mt19937* rng = nullptr);

using DecodeFunction =
    std::function<void(MemoryStream&, int, int, int, bool, const ProgressProc&, bool&, uint8_t*, bool)>;

struct Frame {
  int width = 1;
  int height = 1;
  int bits = 8;  // bits per output pixel
  int colorBits = 8;  // the colour depth the test's pictures use
  bool interlaced = false;
  bool tolerant = true;
};

struct RunOptions {
  bool progress = false;
  int abortAtCall = -1;  // the progress call (0 = starting stage) that raises EAbort
  uint8_t fill = 0;      // the buffer's bytes before decoding
  Bytes before;          // bytes in the stream in front of the raster
};

struct Outcome {
  Bytes buffer;  // the rows, bottom-up, plus a guard area
  bool damaged = false;
  std::string error;                  // "<class>: <message>", empty when none was raised
  std::vector<std::string> progress;  // "s0 ", "r37 ", "e0 Stream read error", ...
  int64_t endPosition = 0;

  bool operator==(const Outcome&) const = default;
};

// For GoogleTest's messages.
void PrintTo(const Outcome& outcome, std::ostream* os);

size_t Stride(int width, int bits);

Outcome RunDecoder(const DecodeFunction& decode, const Bytes& raster, const Frame& frame,
                   const RunOptions& options = {});

// The pixel indices of a decoded buffer in image order (top row first).
std::vector<int> Indices(const Outcome& outcome, const Frame& frame);

std::string Describe(const Outcome& outcome, const Frame& frame);

// Where two outcomes first differ, for failure messages.
std::string FirstDifference(const Outcome& a, const Outcome& b);

}  // namespace lorvane::lzw_test
