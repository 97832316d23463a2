/*
 * Decodes a GIF LZW raster into bottom-up DIB rows of 1, 4 or 8 bits, as a check on the decoder
 * under test. CodeReader pulls variable-width codes out of the length-prefixed sub-blocks, Run
 * rebuilds each code's string from the prefix and suffix tables on a stack, and RowCursor lays the
 * pixels down row by row, in pass order when interlaced. ReferenceDecodeRaster checks the depth,
 * brackets the run with starting and ending progress reports, and rethrows any error after an
 * ending report that carries its message. In tolerant mode a fault sets damaged and stops decoding
 * instead of throwing.
 */
#include "core/codec/lzw_reference.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane::lzw_test {
namespace {

// Kept separate from the decoder's own so that a fault there shows here.
int InterlacedSuccessor(int row, int height, int& pass) {
  // Passes step by 8, 8, 4 and 2 rows. A pass that runs past the height moves on to the first row
  // of the next pass that exists. For height 3 the rows go 0, then 2 (pass 1 has no row 4), then
  // 1.
  if (pass == 0 || pass == 1)
    row += 8;
  else if (pass == 2)
    row += 4;
  else
    row += 2;
  if (row < height) return row;
  if (pass == 0) {
    pass = 1;
    if (height > 4) return 4;
  }
  if (pass == 1) {
    pass = 2;
    if (height > 2) return 2;
  }
  if (pass == 2) {
    pass = 3;
    return 1;
  }
  // After the last pass the row is at or past the height, which ends the cursor.
  return row;
}

class CodeReader {
 public:
  explicit CodeReader(MemoryStream& raster) : raster_(raster) {}

  void SetWidth(int width) {
    width_ = width;
    mask_ = (1 << width) - 1;
  }
  int Width() const { return width_; }

  // False when the raster has run out of codes.
  bool Read(int& code) {
    // Refills while the next code is not wholly held. The unread bits, fewer than one code's
    // width, are moved to the front, and the next sub-block is appended after them. A zero-length
    // block adds nothing, and the loop goes on while the stream has bytes.
    while (bitIndex_ + width_ > bitsHeld_ && raster_.Position() < raster_.Size()) {
      const int skip = bitIndex_ / 8;
      std::memmove(buffer_, buffer_ + skip, 3);
      bitIndex_ %= 8;
      bitsHeld_ -= 8 * skip;
      uint8_t n = 0;
      raster_.ReadBuffer(&n, 1);
      if (n > 0) raster_.ReadBuffer(buffer_ + bitsHeld_ / 8, n);
      bitsHeld_ += 8 * n;
    }
    // The stream ran out before a whole code was held.
    if (bitIndex_ + width_ > bitsHeld_) return false;
    const int at = bitIndex_ / 8;
    uint32_t value = buffer_[at] | uint32_t(buffer_[at + 1]) << 8;
    // A code wider than 8 bits starting at bit 7 of a byte spans 19 bits, so it needs a third
    // byte.
    if (width_ > 8) value |= uint32_t(buffer_[at + 2]) << 16;
    code = static_cast<int>((value >> (bitIndex_ % 8)) & uint32_t(mask_));
    bitIndex_ += width_;
    return true;
  }

 private:
  MemoryStream& raster_;
  // At most 2 carried bytes plus a 255-byte block, with room for the third byte read past them.
  uint8_t buffer_[260] = {};
  int bitIndex_ = 0;
  int bitsHeld_ = 0;
  int width_ = 0;
  int mask_ = 0;
};

class RowCursor {
 public:
  RowCursor(int width, int height, int bits, bool interlaced, uint8_t* pixels)
      : width_(width), height_(height), bits_(bits), interlaced_(interlaced), pixels_(pixels) {
    // Rows are padded to 32 bits. A negative width gives a zero stride.
    stride_ = (size_t(bits) * size_t(width > 0 ? width : 0) + 31) / 32 * 4;
  }

  bool Done() const { return y_ >= height_; }

  void Put(int pixel) {
    // Pixels past the last row, or into a zero-width image, are dropped.
    if (y_ >= height_ || width_ <= 0) return;
    uint8_t* row = pixels_ + size_t(height_ - 1 - y_) * stride_;
    pixel &= (1 << bits_) - 1;
    if (bits_ == 8) {
      row[x_] = static_cast<uint8_t>(pixel);
    } else if (bits_ == 4) {
      // The first pixel of each byte assigns the whole byte, so stale padding bits are cleared.
      if (x_ % 2 == 0)
        row[x_ / 2] = static_cast<uint8_t>(pixel << 4);
      else
        row[x_ / 2] |= static_cast<uint8_t>(pixel);
    } else {
      if (x_ % 8 == 0)
        row[x_ / 8] = static_cast<uint8_t>(pixel << 7);
      else
        row[x_ / 8] |= static_cast<uint8_t>(pixel << (7 - x_ % 8));
    }
    if (++x_ == width_) {
      x_ = 0;
      y_ = interlaced_ ? InterlacedSuccessor(y_, height_, pass_) : y_ + 1;
    }
  }

 private:
  int width_, height_, bits_;
  bool interlaced_;
  uint8_t* pixels_;
  size_t stride_;
  int x_ = 0, y_ = 0, pass_ = 0;
};

void Run(MemoryStream& raster, int width, int height, int bits, bool interlaced, const ProgressProc& progress,
         bool& damaged, uint8_t* pixels, bool tolerant) {
  std::vector<uint16_t> prefix(4096, 0), suffix(4096, 0), stack(4097, 0);

  uint8_t size = 0;
  raster.ReadBuffer(&size, 1);
  int cs = size;
  // Sizes 2 to 9 are accepted. Tolerant mode clamps any other size and marks the raster damaged.
  if (cs < 2 || cs > 9) {
    if (!tolerant) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
    damaged = true;
    cs = cs < 2 ? 2 : 9;
  }
  const int clearCode = 1 << cs, endCode = clearCode + 1, firstFree = clearCode + 2;
  CodeReader reader(raster);
  reader.SetWidth(cs + 1);
  int maxCode = 1 << (cs + 1);
  int nextFree = firstFree;
  bool tableFull = false;
  bool havePrevious = false;  // false at the start and after a clear code
  int previous = 0, firstPixel = 0;
  RowCursor cursor(width, height, bits, interlaced, pixels);

  // The first code with nothing before it: only a root stands for anything.
  auto start = [&](int code) {
    if (code >= clearCode) {
      if (!tolerant) throw EInvalidGraphicOperation("GIF encoded data is corrupt");
      damaged = true;
      return false;
    }
    previous = code;
    // With code size 9 a root can exceed 255, so only its low byte is kept as the pixel.
    firstPixel = code & 255;
    cursor.Put(firstPixel);
    havePrevious = true;
    return true;
  };

  int code = 0;
  bool exhausted = !reader.Read(code);
  while (!exhausted && code != endCode && !cursor.Done()) {
    if (code == clearCode) {
      // Each clear code in a row resets the table again. Reading stops if the stream ends among
      // them.
      while (code == clearCode) {
        reader.SetWidth(cs + 1);
        maxCode = 1 << (cs + 1);
        nextFree = firstFree;
        tableFull = false;
        havePrevious = false;
        if (!reader.Read(code)) {
          exhausted = true;
          break;
        }
      }
      if (exhausted || code == endCode) break;
      if (!start(code)) break;
    } else if (!havePrevious) {
      // Once damaged, for instance by a clamped code size, a raster that does not open with a
      // clear code stops here.
      if (damaged || !start(code)) break;
    } else {
      int current = code;
      const int incoming = code;
      int count = 0;
      // The code is not in the table yet. Its string is the previous string plus that string's
      // first pixel. If previous 258 stands for AB, the new code 259 gives ABA.
      if (current >= nextFree) {
        stack[count++] = static_cast<uint16_t>(firstPixel);
        current = previous;
      }
      while (current >= firstFree) {
        // Longer than any string the table can build, so the chain must loop.
        if (count > 4096) {
          if (!tolerant) throw EInvalidGraphicOperation("GIF encoded data is corrupt");
          damaged = true;
          break;
        }
        stack[count++] = suffix[current];
        current = prefix[current];
      }
      if (damaged) break;
      firstPixel = current & 255;
      stack[count++] = static_cast<uint16_t>(firstPixel);
      while (count > 0) cursor.Put(stack[--count]);
      // Each code after the first defines previous plus its own first pixel. With code size 8,
      // defining entry 511 makes nextFree 512, so reads go to 10 bits. At 4096 entries the width
      // stays 12 and nothing more is defined until a clear code.
      if (!tableFull) {
        prefix[nextFree] = static_cast<uint16_t>(previous);
        suffix[nextFree] = static_cast<uint16_t>(firstPixel);
        if (++nextFree == maxCode) {
          if (reader.Width() < 12) {
            reader.SetWidth(reader.Width() + 1);
            maxCode *= 2;
          } else {
            tableFull = true;
          }
        }
      }
      previous = incoming;
    }
    if (!reader.Read(code)) {
      exhausted = true;
      break;
    }
    if (progress && raster.Size() > 0)
      progress(psRunning, static_cast<uint8_t>(raster.Position() * 100 / raster.Size()), "");
  }
  // The codes ran out before every row was filled.
  if (exhausted && !cursor.Done()) {
    if (!tolerant) throw EReadError();
    damaged = true;
  }
}

}  // namespace

void ReferenceDecodeRaster(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                           const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant) {
  // Checked before damaged is reset or any report is made, so this error gets no ending report.
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8)
    throw std::invalid_argument("bits per pixel must be 1, 4 or 8");
  damaged = false;
  try {
    if (progress) progress(psStarting, 0, "");
    Run(raster, width, height, bitsPerPixel, interlaced, progress, damaged, pixels, tolerant);
  } catch (const std::exception& e) {
    if (progress) progress(psEnding, 0, e.what());
    throw;
  }
  if (progress) progress(psEnding, 100, "");
}

}  // namespace lorvane::lzw_test
