// How the decoder is fast and still exact.
//
// The plain way to decode GIF LZW walks every code's prefix chain onto a
// stack and pops it pixel by pixel. Here each table entry also records the
// length and first pixel of its string and where in the output that string
// was last written, so most codes are one short copy from earlier output.
//
// The record is trusted only where the plain walk provably gives the same
// pixels. Invariant: an entry below the next free code with a length (len >
// 0) walks to exactly len pixels starting with first, equal to the window at
// pos when pos is set, and this holds until the next clear code. It holds for
// the roots (every code below the clear code), which never change; and an
// entry defined from a trusted previous code gets a length, since entries
// below the next free code are not rewritten before the next clear code.
// Everything else has no length and is decoded by SlowStep, the plain
// algorithm with its chain-length check: codes beyond the next free code,
// stale entries from an earlier generation (a clear code does not empty the
// tables), chains that may loop, clear and end codes, the first code after a
// clear code, and everything after a damaged code size.
//
// Pixels are decoded in the order they arrive into a contiguous 8-bit window
// (normally big enough for the whole frame) and handed to the row cursor,
// which places rows (interlaced or not) and packs 1- and 4-bit pixels, when
// the window fills and on every way out, errors included. When the window's
// pixels already are the rows (8 bits, not interlaced, no padding), a window
// of the frame's size is made for the one decode and handed over as the
// picture instead (DecodeRasterToOwnRows).
//
// The code stream is gathered from its sub-blocks into one buffer, a piece
// at a time (kGatherBytes). The sub-block boundaries are remembered, because the stream position that
// progress reports and read errors depend on moves a whole sub-block at a
// time, exactly when a code needs bits the blocks read so far do not hold.
#include "codec/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/thread_scratch.h"
#include "platform/exceptions.h"
#include "platform/large_block.h"
#include "platform/pixel_buffer.h"
#include "platform/stream.h"

namespace lorvane {

int NextInterlacedRow(int row, int height, int& pass) {
  row += pass <= 1 ? 8 : pass == 2 ? 4 : 2;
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
  return row;
}

namespace {

constexpr uint32_t kTableSize = 4096;
constexpr uint32_t kNoPos = std::numeric_limits<uint32_t>::max();
// A code never yields more pixels than the stack of the plain algorithm
// holds: 4096 chain entries plus the first pixel.
constexpr uint32_t kStackSize = 4097;
// Short copies move 16-byte chunks and may run this far past a string's end.
constexpr uint32_t kCopySlack = 32;
// Window layout: one byte per root value (so that a root is copied like any
// string), then the decoded pixels.
constexpr uint32_t kPixelsOffset = kTableSize;
// Code stream bytes gathered at a time, and the zeros after them that let
// a code be read with one 4-byte load.
constexpr size_t kGatherBytes = 32 * 1024;
constexpr size_t kLoadSlack = 8;
// Pixels to a byte of code stream above which a frame's strings count as
// long (CopyString).
constexpr uint64_t kLongStringPixelsPerByte = 4;
// Window used when nothing can be stored (no columns).
constexpr size_t kDiscardWindow = 64 * 1024;
// A window of this many pixels covers frames up to 8192 x 8192 in one go;
// larger ones are decoded window by window.
constexpr size_t kWindowPixels = size_t(64) << 20;
// Frames from this many pixels on are decoded into windows of their own when
// they can be: below it, the copy saved costs less than the window's
// ends, which the picture would carry.
constexpr uint64_t kOwnRowsMinPixels = 64 * 1024;

// What is known of an entry's string. Entries at or above the next free code
// are never trusted, whatever they hold from an earlier generation.
struct Entry {
  uint32_t pos;   // window offset of the string's last copy, or kNoPos
  uint16_t len;   // pixels in the string; 0 when it is not consistent (pos is then kNoPos)
  uint8_t first;  // the string's first pixel
  // The pixel the entry adds to its prefix's string (its suffix), kept
  // beside the rest so that one load brings a short string whole; entries
  // of earlier generations keep theirs (zero at the start of a decode) for
  // the chains of corrupt streams.
  uint8_t last;
};

inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t chunk[16];
  std::memcpy(chunk, src, 16);
  std::memcpy(dst, chunk, 16);
}

// Copies len bytes from an earlier position (src + len <= dst); may write up
// to 31 bytes past dst + len. Where strings run long (kLong), a string of up
// to 32 pixels is copied as two pieces without asking which: a branch on
// lengths spread on both sides of 16 is mispredicted often. Where they are
// short, the second piece would read output written moments ago, and wait
// for it.
template <bool kLong>
inline void CopyString(uint8_t* dst, const uint8_t* src, uint32_t len) {
  if (len <= 32) {
    Copy16(dst, src);
    if (kLong || len > 16) Copy16(dst + 16, src + 16);
  } else {
    std::memcpy(dst, src, len);
  }
}

// One sub-block as the code reader meets it.
struct Block {
  uint64_t bitsAfter;  // code stream bits held once it is read
  int64_t posAfter;    // stream position once it is read
};

// The working memory of a decode, kept from one decode to the next on the
// same thread (ScratchLease): allocating, zeroing and faulting in fresh
// memory costs more than decoding a small frame does.
struct Scratch {
  std::vector<uint8_t> data;
  std::vector<Block> blocks;
  std::unique_ptr<Entry[]> table{new Entry[kTableSize]};
  std::unique_ptr<uint16_t[]> prefix{new uint16_t[kTableSize]};
  BlockArray<uint8_t> window;
  size_t windowBytes = 0;
  bool inUse = false;
  // The leading table entries that hold roots, and the prefixes and suffixes
  // entries a decode may have written (from the first free code up to
  // here), so that the next decode sets up only what changed.
  uint32_t rootsReady = 0;
  uint32_t dirtyEnd = kTableSize;

  void Lent() {}
  // Windows of frames of more than 16 M pixels are not kept.
  void Returned() {
    if (windowBytes > (size_t(16) << 20)) {
      window.reset();
      windowBytes = 0;
    }
  }

  // A window of at least bytes, its first kTableSize bytes holding the root
  // values (never written over by decoding).
  uint8_t* Window(size_t bytes) {
    if (windowBytes < bytes) {
      window.reset();
      windowBytes = 0;
      window.reset(static_cast<uint8_t*>(AllocateBlock(bytes, true)));
      if (!window) throw std::bad_alloc();
      windowBytes = bytes;
      for (uint32_t k = 0; k < kTableSize; ++k) window[k] = static_cast<uint8_t>(k);
    }
    return window.get();
  }
};

class RasterDecoder {
 public:
  RasterDecoder(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                const ProgressProc& progress, uint8_t* pixels, bool ownRows, bool tolerant, size_t windowPixels,
                size_t gatherBytes, Scratch& scratch)
      : data_(scratch.data),
        blocks_(scratch.blocks),
        scratch_(scratch),
        raster_(raster),
        width_(width),
        height_(height),
        bits_(bitsPerPixel),
        interlaced_(interlaced),
        progress_(progress),
        pixels_(pixels),
        ownRows_(ownRows),
        tolerant_(tolerant),
        windowPixels_(std::clamp<size_t>(windowPixels, 1, size_t(1) << 30)),
        gatherBytes_(std::max<size_t>(gatherBytes, 1)) {
    stride_ = (static_cast<size_t>(bits_) * static_cast<size_t>(std::max(width_, 0)) + 31) / 32 * 4;
    if (height_ <= 0)
      total_ = 0;
    else if (width_ <= 0)
      total_ = std::numeric_limits<uint64_t>::max();  // the last row is never reached
    else
      total_ = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  }

  // What this decode wrote into the shared tables, for the next one.
  ~RasterDecoder() { scratch_.dirtyEnd = std::max({scratch_.dirtyEnd, highestFree_, nextFree_}); }

  // Why the raster counts as damaged, irregularities included;
  // RasterDamage::None when it does not.
  RasterDamage Damage() const { return why_; }

  // The picture of a decode into a window of its own, once Run is done.
  PixelBuffer TakeRows() {
    return PixelBuffer::Adopt(own_.release(), kPixelsOffset, static_cast<size_t>(total_));
  }

  void Run(bool& damaged) {
    try {
      if (progress_) progress_(psStarting, 0, emptyMessage_);
      Setup();
      ReadCode();
      if (progress_)
        MainLoop<true>();
      else
        MainLoop<false>();
      Finish();
    } catch (const std::exception& e) {
      Abandon();
      damaged = damaged_;
      if (progress_) progress_(psEnding, 0, e.what());
      throw;
    } catch (...) {
      Abandon();
      damaged = damaged_;
      if (progress_) progress_(psEnding, 0, emptyMessage_);
      throw;
    }
    damaged = damaged_;
    if (progress_) progress_(psEnding, 100, emptyMessage_);
  }

 private:
  // Reads the code size byte, gathers the sub-blocks and prepares the tables
  // and the window.
  void Setup() {
    rasterSize_ = raster_.Size();
    const uint8_t* mem = std::as_const(raster_).Memory();
    const size_t length = raster_.Length();
    size_t p = static_cast<size_t>(raster_.Position());
    if (p >= length) throw EReadError();
    int cs = mem[p++];
    raster_.SetPosition(static_cast<int64_t>(p));
    started_ = true;

    // The code stream as the reader will meet it, up to the first sub-block
    // whose length byte promises more than the raster holds, a piece at a
    // time.
    rasterMemory_ = mem;
    rasterLength_ = length;
    rasterNext_ = p;
    longStrings_ = StringsRunLong(mem, length, p);
    data_.clear();
    blocks_.clear();
    blocks_.reserve((length - p) / 200 + 2);
    blocks_.push_back({0, static_cast<int64_t>(p)});
    Refill();

    if (cs < 2 || cs > 9) {
      if (!tolerant_) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
      damaged_ = true;
      Note(RasterDamage::CodeSize);
      cs = std::clamp(cs, 2, 9);
    }
    cs_ = cs;
    clear_ = 1u << cs;
    end_ = clear_ + 1;
    firstFree_ = clear_ + 2;
    codeWidth_ = cs + 1;
    maxCode_ = 1u << codeWidth_;
    codeMask_ = maxCode_ - 1;
    nextFree_ = firstFree_;

    // Entries from the first free code on are written before they are
    // trusted (below the next free code), so only the roots and the clear
    // and end codes, which must leave the fast loop, are set here. Stale
    // chains of a corrupt stream walk the prefixes and suffixes, which start
    // at zero on every decode.
    table_ = scratch_.table.get();
    prefix_ = scratch_.prefix.get();
    for (uint32_t k = scratch_.rootsReady; k < clear_; ++k)
      table_[k] = {k, 1, static_cast<uint8_t>(k), static_cast<uint8_t>(k)};
    table_[clear_] = table_[end_] = {kNoPos, 0, 0, 0};
    // Entries from here on are written by this decode.
    scratch_.rootsReady = clear_;
    // A smaller code size than last time makes former roots table entries:
    // they start at zero too.
    if (scratch_.dirtyEnd > clear_) {
      std::memset(prefix_ + clear_, 0, (scratch_.dirtyEnd - clear_) * sizeof(uint16_t));
      for (uint32_t k = clear_; k < scratch_.dirtyEnd; ++k) table_[k].last = 0;
    }
    scratch_.dirtyEnd = clear_;

    const size_t window = total_ == std::numeric_limits<uint64_t>::max()
                              ? kDiscardWindow
                              : static_cast<size_t>(std::min<uint64_t>(total_, windowPixels_));
    if (ownRows_) {
      // Not zeroed: every pixel is written or, past where decoding stops,
      // zeroed at the end (SealOwnRows).
      own_.reset(static_cast<uint8_t*>(AllocateBlock(kPixelsOffset + window + kStackSize + kCopySlack, false)));
      if (!own_) throw std::bad_alloc();
      for (uint32_t k = 0; k < kTableSize; ++k) own_[k] = static_cast<uint8_t>(k);
      window_ = own_.get();
    } else {
      window_ = scratch_.Window(kPixelsOffset + window + kStackSize + kCopySlack);
    }
    flushLimit_ = static_cast<uint32_t>(kPixelsOffset + window);
    out_ = kPixelsOffset;
  }

  // Pixels decoded so far, the window's share included.
  uint64_t Decoded() const { return base_ + (out_ - kPixelsOffset); }

  // Whether the frame's code stream, from p on, is small for its pixels: at
  // more than four pixels to a byte its strings run long (a flat picture's
  // run to twenty pixels a code, a photograph's or noise's to one or two).
  // Only the sub-block lengths are read, and no further than that bound.
  bool StringsRunLong(const uint8_t* mem, size_t length, size_t p) const {
    if (total_ == std::numeric_limits<uint64_t>::max()) return false;
    uint64_t bytes = 0;
    while (p < length && mem[p] != 0) {
      bytes += mem[p];
      if (bytes * kLongStringPixelsPerByte >= total_) return false;
      p += size_t(mem[p]) + 1;
    }
    return true;
  }

  // Moves the bytes not yet read to the front of the code stream and
  // gathers sub-blocks after them, gatherBytes_ more or up to the end of the
  // raster (or a sub-block cut short): a piece that stays in the cache, where
  // gathering a large raster whole would stream it through memory twice.
  void Refill() {
    const size_t have = data_.empty() ? 0 : data_.size() - kLoadSlack;
    const size_t drop = std::min<size_t>(bitPos_ >> 3, have);
    if (drop > 0 && have > drop) std::memmove(data_.data(), data_.data() + drop, have - drop);
    data_.resize(have - drop);
    bitBase_ += uint64_t(drop) * 8;
    bitPos_ -= uint64_t(drop) * 8;
    const uint8_t* const mem = rasterMemory_;
    const size_t length = rasterLength_;
    size_t p = rasterNext_;
    const size_t target = data_.size() + gatherBytes_;
    while (p < length && data_.size() < target) {
      const size_t n = mem[p++];
      if (n > length - p) {
        badBlock_ = true;
        p = length;
        break;
      }
      data_.insert(data_.end(), mem + p, mem + p + n);
      p += n;
      blocks_.push_back({bitBase_ + static_cast<uint64_t>(data_.size()) * 8, static_cast<int64_t>(p)});
    }
    rasterNext_ = p;
    bitLimit_ = static_cast<uint64_t>(data_.size()) * 8;
    data_.resize(data_.size() + kLoadSlack, 0);  // room for 4-byte loads at the end
  }

  // Reads the next code into code_; past the last sub-block either raises the
  // read error of a sub-block cut short or marks the raster exhausted.
  void ReadCode() {
    uint64_t need = bitPos_ + codeWidth_;
    if (need > bitLimit_ && rasterNext_ < rasterLength_) {
      Refill();
      need = bitPos_ + codeWidth_;
    }
    if (need > bitLimit_) {
      if (badBlock_) {
        readFailed_ = true;
        throw EReadError();
      }
      exhausted_ = true;
      return;
    }
    code_ = (Load32LE(&data_[bitPos_ >> 3]) >> (bitPos_ & 7)) & codeMask_;
    bitPos_ = need;
  }

  // The stream position the reader has reached: the end of the first
  // sub-block that completes the bits consumed so far.
  int64_t PositionFor(uint64_t bits) {
    while (blocks_[block_].bitsAfter < bits) ++block_;
    return blocks_[block_].posAfter;
  }

  void ReportRunning() {
    if (rasterSize_ <= 0) return;
    const int64_t pos = PositionFor(bitBase_ + bitPos_);
    progress_(psRunning, static_cast<uint8_t>(pos * 100 / rasterSize_), emptyMessage_);
  }

  template <bool kProgress>
  void MainLoop() {
    for (;;) {
      if (exhausted_ || code_ == end_ || Decoded() >= total_) return;
      if (out_ >= flushLimit_) Flush();
      if (!damaged_ && havePrev_ && (longStrings_ ? FastRun<kProgress, true>() : FastRun<kProgress, false>()))
        continue;
      if (!SlowStep()) return;
      ReadCode();
      if (exhausted_) return;
      if constexpr (kProgress) ReportRunning();
    }
  }

  // Decodes codes while every one of them has a consistent string (or is the
  // code being defined right after a consistent one). Returns whether it
  // handled any; stops at the first code it cannot handle, leaving it in
  // code_, and after the code that fills the window or the frame.
  template <bool kProgress, bool kLong>
  bool FastRun() {
    // Kept below the next free code throughout, so that the previous code's
    // entry can be trusted without asking.
    if (prev_ >= nextFree_) return false;
    Entry* const table = table_;
    uint16_t* const prefix = prefix_;
    uint8_t* const win = window_;
    const uint8_t* const data = data_.data();
    const uint64_t bitLimit = bitLimit_;
    const uint32_t firstFree = firstFree_;
    uint64_t bitPos = bitPos_;
    uint32_t codeWidth = codeWidth_, codeMask = codeMask_, maxCode = maxCode_, nextFree = nextFree_;
    uint32_t code = code_, prev = prev_, prevPos = prevPos_, out = out_;
    uint8_t firstPixel = firstPixel_;
    // The previous code's string length (0: not consistent), carried along
    // rather than looked up again for each new entry; its first pixel is
    // firstPixel.
    uint32_t prevLen = table[prev].len;
    const uint32_t start = out;
    const uint64_t left = total_ - Decoded();
    const uint32_t limit = left < flushLimit_ - out ? static_cast<uint32_t>(out + left) : flushLimit_;

    auto sync = [&] {
      bitPos_ = bitPos;
      codeWidth_ = codeWidth;
      codeMask_ = codeMask;
      maxCode_ = maxCode;
      nextFree_ = nextFree;
      code_ = code;
      prev_ = prev;
      prevPos_ = prevPos;
      out_ = out;
      firstPixel_ = firstPixel;
    };
    // Writes the string of code k at dst: copied from its last place, or
    // walked from the back and remembered there. False for an entry that is
    // not consistent (no length, and so no place either).
    auto write = [&](uint8_t* dst, uint32_t k, const Entry& e) {
      // A string of one or two pixels is its first pixel and the code's
      // suffix: no load from output written moments ago, which would wait
      // for the stores that wrote it. (For one pixel the second byte is
      // scratch past the string, as a short copy writes too.)
      if (e.len - 1u < 2u) {
        dst[0] = e.first;
        dst[1] = e.last;
        return true;
      }
      if (e.pos != kNoPos) [[likely]] {
        CopyString<kLong>(dst, win + e.pos, e.len);
        return true;
      }
      if (e.len == 0) return false;
      uint8_t* p = dst + e.len - 1;
      for (uint32_t j = k; j >= firstFree; j = prefix[j]) *p-- = table[j].last;
      *p = e.first;
      table[k].pos = out;
      return true;
    };

    for (;;) {
      uint8_t* const dst = win + out;
      uint32_t len, newPos, codePos;
      uint8_t first;
      if (code < nextFree) [[likely]] {
        const Entry e = table[code];
        if (!write(dst, code, e)) break;
        len = e.len;
        first = e.first;
        // The new string is the previous one plus this one's first pixel,
        // which sit side by side when the previous output was its string.
        newPos = prevPos;
        codePos = out;
      } else {
        // The code being defined: the previous string plus the previous
        // first pixel. (Beyond it, the previous code would leave the table.)
        if (code != nextFree) break;
        const Entry e = table[prev];
        if (!write(dst, prev, e)) break;
        dst[e.len] = firstPixel;
        len = e.len + 1u;
        first = e.first;
        const bool selfCopy = firstPixel == first;
        newPos = prevPos != kNoPos ? prevPos : selfCopy ? out : kNoPos;
        codePos = selfCopy ? out : kNoPos;
      }
      if (nextFree < kTableSize) {  // else the table is full
        table[nextFree] = prevLen != 0 ? Entry{newPos, static_cast<uint16_t>(prevLen + 1), firstPixel, first}
                                       : Entry{kNoPos, 0, firstPixel, first};
        prefix[nextFree] = static_cast<uint16_t>(prev);
        if (++nextFree == maxCode && codeWidth < 12) {
          ++codeWidth;
          maxCode <<= 1;
          codeMask = maxCode - 1;
        }
      }
      // The code's entry holds the string just written (for the code just
      // defined too).
      prevLen = len;
      prev = code;
      prevPos = codePos;
      firstPixel = first;
      out += len;

      const uint64_t need = bitPos + codeWidth;
      if (need > bitLimit) [[unlikely]] {
        sync();
        ReadCode();  // gathers more, or raises, or marks the raster exhausted
        if constexpr (kProgress) {
          if (!exhausted_) ReportRunning();
        }
        return true;
      }
      code = (Load32LE(data + (bitPos >> 3)) >> (bitPos & 7)) & codeMask;
      bitPos = need;
      if constexpr (kProgress) {
        sync();
        ReportRunning();
      }
      if (out >= limit) break;
    }
    sync();
    return out != start;
  }

  // One code by the plain algorithm: a prefix walk onto a stack with the
  // chain-length check, then the table update. Returns false when decoding
  // stops here.
  bool SlowStep() {
    if (code_ == clear_) {
      // The code after a clear code is read here; more clear codes only
      // clear again.
      highestFree_ = std::max(highestFree_, nextFree_);
      do {
        codeWidth_ = cs_ + 1;
        maxCode_ = 1u << codeWidth_;
        codeMask_ = maxCode_ - 1;
        nextFree_ = firstFree_;
        havePrev_ = false;
        ReadCode();
        if (exhausted_ || code_ == end_) return false;
      } while (code_ == clear_);
      return StartString();
    }
    // After a damaged code size only the code after a clear code is taken.
    if (!havePrev_) return !damaged_ && StartString();

    uint8_t* const win = window_;
    uint8_t stack[kStackSize];
    uint32_t count = 0;
    const uint32_t incoming = code_;
    uint32_t current = code_;
    const bool beyond = current >= nextFree_;
    // Only the code being defined may lie at or past the next free code;
    // one further on is decoded like it, but other decoders refuse it or
    // read it otherwise.
    if (incoming > nextFree_ && nextFree_ < kTableSize) Note(RasterDamage::CodeBeyondTable);
    if (beyond) {
      stack[count++] = firstPixel_;
      current = prev_;
    }
    while (current >= firstFree_) {
      if (count > 4096) {
        if (!tolerant_) throw EInvalidGraphicOperation("GIF encoded data is corrupt");
        damaged_ = true;
        Note(RasterDamage::CorruptCode);
        break;
      }
      stack[count++] = table_[current].last;
      current = prefix_[current];
    }
    if (damaged_) return false;
    const uint8_t first = static_cast<uint8_t>(current);
    stack[count++] = first;
    uint8_t* dst = win + out_;
    for (uint32_t i = 0; i < count; ++i) dst[i] = stack[count - 1 - i];

    // The output is the incoming code's string unless it came from beyond
    // the table: then only when it is the code just defined, as exactly this.
    const bool isString =
        !beyond || (incoming == nextFree_ && nextFree_ < kTableSize && firstPixel_ == first);
    if (nextFree_ < kTableSize) {  // else the table is full
      const Entry p = table_[prev_];
      const bool known = prev_ < nextFree_ && p.len != 0;
      table_[nextFree_] = {known ? prevPos_ : kNoPos, static_cast<uint16_t>(known ? p.len + 1 : 0), p.first, first};
      prefix_[nextFree_] = static_cast<uint16_t>(prev_);
      if (++nextFree_ == maxCode_ && codeWidth_ < 12) {
        ++codeWidth_;
        maxCode_ <<= 1;
        codeMask_ = maxCode_ - 1;
      }
    }
    prev_ = incoming;
    prevPos_ = isString ? out_ : kNoPos;
    firstPixel_ = first;
    out_ += count;
    return true;
  }

  // A code with no previous string to extend (the first of the stream or
  // after a clear code): a root is its own pixel and defines nothing; a
  // table code has nothing to stand for.
  bool StartString() {
    if (code_ >= clear_) {
      if (!tolerant_) throw EInvalidGraphicOperation("GIF encoded data is corrupt");
      damaged_ = true;
      Note(RasterDamage::CorruptCode);
      return false;
    }
    prev_ = code_;
    firstPixel_ = static_cast<uint8_t>(code_);
    window_[out_] = firstPixel_;
    prevPos_ = out_;
    out_ += 1;
    havePrev_ = true;
    return true;
  }

  // Hands the window's pixels to the rows.
  void EmitWindow() {
    if (ownRows_) {
      SealOwnRows();
      return;
    }
    Emit(window_ + kPixelsOffset, out_ - kPixelsOffset);
    base_ += out_ - kPixelsOffset;
    out_ = kPixelsOffset;
  }

  // A window of its own holds the whole frame, so it never fills before the
  // frame is done (MainLoop stops first) and is never flushed: what is past
  // the last pixel decoded, short copies' overrun included, is zeroed.
  void SealOwnRows() {
    const uint64_t end = kPixelsOffset + total_;
    if (out_ < end) std::memset(window_ + out_, 0, static_cast<size_t>(end - out_));
  }

  // Hands the window's pixels to the rows and starts it afresh for more;
  // strings remembered in it are forgotten.
  void Flush() {
    EmitWindow();
    for (uint32_t k = firstFree_; k < kTableSize; ++k) table_[k].pos = kNoPos;
    prevPos_ = kNoPos;
  }

  void Finish() {
    EmitWindow();
    raster_.SetPosition(exhausted_ ? rasterSize_ : PositionFor(bitBase_ + bitPos_));
    if (exhausted_ && Decoded() < total_) {
      if (!tolerant_) throw EReadError();
      damaged_ = true;
      Note(RasterDamage::DataEnds);
    }
    // An end code before the last pixel leaves the rest undecoded, which
    // other decoders show in other ways (or refuse). A frame of no columns
    // never completes a row and is not short.
    if (width_ > 0 && Decoded() < total_) Note(RasterDamage::TooFewPixels);
  }

  // The first reason found is the one reported.
  void Note(RasterDamage why) {
    if (why_ == RasterDamage::None) why_ = why;
  }

  // On an error: keep what was decoded and leave the stream where the reader
  // left it.
  void Abandon() {
    if (!started_ || !window_) return;
    if (out_ > kPixelsOffset) EmitWindow();
    raster_.SetPosition(readFailed_ || exhausted_ ? rasterSize_ : PositionFor(bitBase_ + bitPos_));
  }

  // The row cursor: stores n pixels in decode order from the current column.
  void Emit(const uint8_t* p, size_t n) {
    if (width_ <= 0) return;
    const size_t width = static_cast<size_t>(width_);
    while (n > 0 && y_ < height_) {
      const size_t k = std::min(n, width - x_);
      uint8_t* row = pixels_ + static_cast<size_t>(height_ - 1 - y_) * stride_;
      StoreRun(row, x_, p, k);
      x_ += k;
      p += k;
      n -= k;
      if (x_ == width) {
        x_ = 0;
        y_ = interlaced_ ? NextInterlacedRow(y_, height_, pass_) : y_ + 1;
      }
    }
  }

  // 4-bit rows put the left pixel of a pair in the high nibble, 1-bit rows
  // the leftmost of eight in bit 7; the first pixel of a byte replaces it and
  // the others are ored in.
  void StoreRun(uint8_t* row, size_t x, const uint8_t* p, size_t k) {
    if (bits_ == 8) {
      std::memcpy(row + x, p, k);
      return;
    }
    // Values too wide for the depth keep their low bits.
    size_t i = 0;
    if (bits_ == 4) {
      if (x & 1) {
        row[x >> 1] |= p[i++] & 15;
        ++x;
      }
      for (; i + 2 <= k; i += 2, x += 2) row[x >> 1] = static_cast<uint8_t>(p[i] << 4 | (p[i + 1] & 15));
      if (i < k) row[x >> 1] = static_cast<uint8_t>(p[i] << 4);
      return;
    }
    for (; i < k && (x & 7); ++i, ++x) row[x >> 3] |= static_cast<uint8_t>((p[i] & 1) << (7 - (x & 7)));
    for (; i + 8 <= k; i += 8, x += 8) {
      row[x >> 3] = static_cast<uint8_t>((p[i] & 1) << 7 | (p[i + 1] & 1) << 6 | (p[i + 2] & 1) << 5 |
                                         (p[i + 3] & 1) << 4 | (p[i + 4] & 1) << 3 | (p[i + 5] & 1) << 2 |
                                         (p[i + 6] & 1) << 1 | (p[i + 7] & 1));
    }
    if (i < k) {
      row[x >> 3] = static_cast<uint8_t>(p[i++] << 7);
      for (++x; i < k; ++i, ++x) row[x >> 3] |= static_cast<uint8_t>((p[i] & 1) << (7 - (x & 7)));
    }
  }

  // Inputs.
  std::vector<uint8_t>& data_;
  std::vector<Block>& blocks_;
  Scratch& scratch_;
  MemoryStream& raster_;
  const int width_;
  const int height_;
  const int bits_;
  const bool interlaced_;
  const ProgressProc& progress_;
  uint8_t* const pixels_;
  const bool ownRows_;  // decoding into a window that becomes the picture
  const bool tolerant_;
  const size_t windowPixels_;
  const size_t gatherBytes_;
  const std::string emptyMessage_;
  size_t stride_ = 0;
  uint64_t total_ = 0;  // pixels of the frame

  // Raster.
  int64_t rasterSize_ = 0;
  bool longStrings_ = false;  // StringsRunLong
  bool started_ = false;
  size_t block_ = 0;
  const uint8_t* rasterMemory_ = nullptr;
  size_t rasterLength_ = 0;
  size_t rasterNext_ = 0;  // the next sub-block's length byte
  uint64_t bitBase_ = 0;   // code stream bits before data_'s first byte
  uint64_t bitLimit_ = 0;  // bits in data_
  uint64_t bitPos_ = 0;    // in data_
  bool badBlock_ = false;
  bool readFailed_ = false;
  bool exhausted_ = false;

  // LZW state.
  int cs_ = 2;
  uint32_t clear_ = 4, end_ = 5, firstFree_ = 6;
  uint32_t codeWidth_ = 3, codeMask_ = 7, maxCode_ = 8, nextFree_ = 6;
  uint32_t highestFree_ = 0;  // the highest next free code before a clear code
  uint32_t code_ = 0;
  uint32_t prev_ = 0;
  bool havePrev_ = false;  // prev_ holds a code whose string a new entry extends
  uint8_t firstPixel_ = 0;
  uint32_t prevPos_ = kNoPos;  // where the window holds prev_'s string, if it does
  // Set by damage that stops the decoding (the fast path is never taken
  // after it); why_ also records what is only irregular.
  bool damaged_ = false;
  RasterDamage why_ = RasterDamage::None;
  Entry* table_ = nullptr;
  uint16_t* prefix_ = nullptr;

  // Output.
  uint8_t* window_ = nullptr;
  BlockArray<uint8_t> own_;  // the window, when it is the picture's
  uint32_t out_ = 0;
  uint32_t flushLimit_ = 0;
  uint64_t base_ = 0;  // pixels handed to the rows before the window's first
  size_t x_ = 0;
  int y_ = 0;
  int pass_ = 0;
};

// Decodes into pixels, or into rows of the decoder's own when ownRows is set.
void Decode(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
            const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant, size_t windowPixels,
            size_t gatherBytes = kGatherBytes, RasterDamage* why = nullptr, PixelBuffer* ownRows = nullptr) {
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8)
    throw std::invalid_argument("DecodeRaster: bits per pixel must be 1, 4 or 8");
  damaged = false;
  if (why) *why = RasterDamage::None;
  ScratchLease<Scratch> scratch;
  RasterDecoder decoder(raster, width, height, bitsPerPixel, interlaced, progress, pixels, ownRows != nullptr,
                        tolerant, windowPixels, gatherBytes, *scratch);
  try {
    decoder.Run(damaged);
  } catch (...) {
    if (why) *why = decoder.Damage();
    throw;
  }
  if (why) *why = decoder.Damage();
  if (ownRows) *ownRows = decoder.TakeRows();
}

}  // namespace

void DecodeRaster(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                  const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant) {
  Decode(raster, width, height, bitsPerPixel, interlaced, progress, damaged, pixels, tolerant, kWindowPixels);
}

void DecodeRasterWithDamage(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                            const ProgressProc& progress, RasterDamage& damage, uint8_t* pixels, bool tolerant) {
  bool damaged = false;
  Decode(raster, width, height, bitsPerPixel, interlaced, progress, damaged, pixels, tolerant, kWindowPixels,
         kGatherBytes, &damage);
}

bool DecodesToOwnRows(int width, int height, int bitsPerPixel, bool interlaced) {
  if (bitsPerPixel != 8 || interlaced || width <= 0 || height <= 0 || width % 4 != 0) return false;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  return pixels >= kOwnRowsMinPixels && pixels <= kWindowPixels;
}

PixelBuffer DecodeRasterToOwnRows(MemoryStream& raster, int width, int height, const ProgressProc& progress,
                                  RasterDamage& damage, bool tolerant) {
  if (!DecodesToOwnRows(width, height, 8, false))
    throw std::invalid_argument("DecodeRasterToOwnRows: the raster cannot be decoded into rows of its own");
  bool damaged = false;
  PixelBuffer rows;
  Decode(raster, width, height, 8, false, progress, damaged, nullptr, tolerant, kWindowPixels, kGatherBytes,
         &damage, &rows);
  return rows;
}

const char* DescribeRasterDamage(RasterDamage damage) {
  switch (damage) {
    case RasterDamage::None: return "";
    case RasterDamage::CodeSize: return "its LZW code size is out of range";
    case RasterDamage::CorruptCode: return "its LZW data is corrupt";
    case RasterDamage::CodeBeyondTable: return "its LZW data holds codes past the string table";
    case RasterDamage::DataEnds: return "its pixel data is cut short";
    case RasterDamage::TooFewPixels: return "its pixel data ends before the last pixel";
    case RasterDamage::IndexPastTable: return "its pixels use colours past its colour table";
  }
  return "";
}

int RasterCodeSize(const MemoryStream& raster) {
  if (raster.Length() == 0) return 0;
  return std::clamp<int>(raster.Memory()[0], 2, 9);
}

namespace lzw_internal {

void DecodeRasterWithWindow(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                            const ProgressProc& progress, bool& damaged, uint8_t* pixels, bool tolerant,
                            size_t windowPixels, size_t gatherBytes) {
  Decode(raster, width, height, bitsPerPixel, interlaced, progress, damaged, pixels, tolerant, windowPixels,
         gatherBytes);
}

}  // namespace lzw_internal
}  // namespace lorvane
