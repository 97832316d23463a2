// How the encoder works, and where its speed comes from.
//
// Strings of two pixels are found by direct index in a table of root
// children ((first << code size) | second gives the code). Longer strings
// are found in an open-addressed table of 17777 slots. A string's hash is
// built pixel by pixel: (p + 3) * 301 for a one-pixel string, then
// ((p + length + 4) * hash) mod 17777 for each pixel p that extends it (the
// length counted with p). The probe starts at that hash and goes to the next
// slot up, wrapping from the last slot (17776) back to slot 0, until it meets
// the entry for (prefix, p) or an empty slot, where the new entry goes. At
// most 3838 entries live in the table at once, so it stays under a quarter
// full. Every (prefix, pixel) pair is in the tables at most once, so where an
// entry lands never changes the codes written: the bytes depend on the
// pixels alone.
//
// The codes written are greedy LZW: the longest string in the table is
// written when the next pixel does not extend it. The code width grows right
// after code 2^width is assigned (the decoder grows one code later, when its
// next free code reaches 2^width, which is the same place in the stream).
// When the table is full (after code 4094 by default, or 4095) the pixel
// that started the next string and a clear code go out at 12 bits and the
// table starts over, at once or after a number of codes written with the
// full table (FullTable).
//
// Speed. Each code remembers its string's hash and length (CodeInfo), so the
// hash of an extension is one multiplication and one modulo by a constant
// away (turned into multiplications by the compiler; all values fit 32 bits:
// the length stays below 4100 and a one-pixel hash below 77658), and the
// chain from one pixel to the next does not run through it. Each code also
// remembers the last two extensions it was seen with, so that runs and
// repeated patterns go from pixel to pixel with one load and no probe; the
// table is asked only when neither matches. The two sit together in a small
// array of their own (32 KiB), compared at once without a branch between
// them, and runs along them are followed in a loop of its own: the common
// step is a pixel load, one load from that array and two compares; an
// extension holds the next code's place in that array, so a run goes from
// load to load. That matters beyond speed:
// once a string is long enough to pass both factors of 17777 (29 and 613)
// its hash is 0, so in a long run of one colour every long string piles up
// at slot 0 and each probe would walk all of them. Pictures of many colours
// write mostly two-pixel strings, which the root children find with one
// load and no hash. A slot is one 32-bit word (prefix, pixel and code; 0
// for empty), so a probe is one load and one compare. A reset empties the
// entries in use, or both tables whole after a long run of codes, which is
// cheaper than visiting each; the tables live from one encode to the next
// on the thread (Scratch), empty between encodes. In pictures with many runs
// of one colour (screens, drawings; a quick look at the rows decides) a
// one-colour string followed by more of its colour goes straight to the
// longest one-colour string the table holds and the pixels allow: each
// colour keeps its one-colour strings by length, and the pixels are
// compared eight at a time. The same greedy match, in one step instead of one per pixel; other
// pictures are spared keeping those lists. Codes are packed without
// branches through a 64-bit accumulator into a staging buffer that is cut
// into 255-byte sub-blocks: the LSB-first bit stream of the GIF89a standard,
// the same bytes as a writer that fills one sub-block buffer at a time.
#include "codec/lzw_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/thread_scratch.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

#if defined(__GNUC__)
#define LORVANE_ALWAYS_INLINE __attribute__((always_inline))
#else
#define LORVANE_ALWAYS_INLINE
#endif

namespace lorvane {
namespace {

constexpr uint32_t kSlots = 17777;
// The last code the table holds.
constexpr uint32_t kLastCode = 4095;
constexpr uint32_t kCodeMask = 0xFFF;
constexpr uint32_t kKeyShift = 12;  // slot word: (prefix << 8 | pixel) << 12 | code
constexpr size_t kBlockBytes = 255;
// Staged code bytes beyond which complete sub-blocks go to the stream.
constexpr size_t kFlushBytes = 32 * 1024;

// The prefix while no string is being matched (at the start and after a
// reset); a code the table never assigns.
constexpr uint32_t kNoString = 4096;

const std::string kNoMessage;

// Strings of two pixels are found by direct index, (first << code size) |
// second, instead of in the slot table: in pictures with many colours most
// strings are that short, and this spares them the hash and the probe.
constexpr uint32_t kRootPairs = 256 * 256;
// A string of two pixels: the growth of its CodeInfo.
constexpr uint32_t kPairGrowth = 2 + 5;
constexpr size_t kKeptBufferBytes = size_t(1) << 20;
// One-colour strings of a colour per table: at most one per code. Kept by
// colour, then length, so that a picture of a few colours in long runs
// touches a few pages of the list; the entry past them all takes the stores
// of strings of more than one colour.
constexpr uint32_t kRunCodes = kLastCode + 2;
constexpr uint32_t kRunScratch = kRunCodes * 256;

// A string one pixel longer than a code's that is in the table: the pixel
// that extends it and its code. Apart, so that following a run loads the
// next code without waiting to cut it out of a word.
struct Child {
  // The code's place in the children array in bytes (code * 8), so that a
  // run goes from one load to the next with no arithmetic in between.
  uint16_t at = 0;
  uint16_t pixel = 0;  // the pixel plus 1; 0 for none known
};

// The last two extensions of a code's string met in the tables. Both are
// compared at once, so that following two-colour patterns (dithering, text)
// does not mispredict a branch at each pixel.
struct Children {
  Child recent;
  Child older;
};

inline Child Link(uint32_t code, uint32_t pixel) {
  return Child{static_cast<uint16_t>(code * sizeof(Children)), static_cast<uint16_t>(pixel + 1)};
}

// What the encoder knows about the string of one code.
struct CodeInfo {
  // The string's hash, as the table placed it.
  uint32_t hash = 0;
  // The string's length plus 5: the length of a one-pixel extension plus 4.
  uint32_t growth = 0;
};

// The working memory of an encode, kept from one encode to the next on the
// same thread: an optimised save encodes many small frames several ways, and
// allocating, zeroing and faulting in these tables each time would cost
// more than encoding them. Between encodes the slot table and the root
// children hold zeros only.
struct Scratch {
  std::unique_ptr<uint32_t[]> table{new uint32_t[kSlots]()};
  std::unique_ptr<uint16_t[]> slotOfCode{new uint16_t[kLastCode + 1]};
  std::unique_ptr<CodeInfo[]> info{new CodeInfo[kNoString + 1]};
  std::unique_ptr<Children[]> children{new Children[kNoString + 1]};
  std::unique_ptr<uint16_t[]> rootChildren{new uint16_t[kRootPairs]()};
  // By colour, the codes of its one-colour strings by length (from 3 to
  // longestRun; those of two pixels are among the root children), so that
  // a run of one colour is matched in one step. Only the entries up to the
  // longest are read: nothing needs emptying.
  std::unique_ptr<uint16_t[]> runCodes{new uint16_t[kRunScratch + 1]};
  // By colour, the length of the longest one-colour string in the table,
  // or 2 when none is longer (the one of two may be missing then); one more
  // entry takes the stores for strings of more than one colour.
  uint32_t longestRun[257] = {};
  // By code: the colour plus 1 when the string is that colour repeated,
  // else 0.
  std::unique_ptr<uint16_t[]> runOf{new uint16_t[kNoString + 1]};
  std::vector<uint8_t> staged;
  std::vector<uint8_t> framed;
  bool inUse = false;
  // An encode stopped by an error may have left entries behind.
  bool dirty = false;

  void Lent() {
    if (!dirty) return;
    std::memset(table.get(), 0, kSlots * sizeof(uint32_t));
    std::memset(rootChildren.get(), 0, kRootPairs * sizeof(uint16_t));
    dirty = false;
  }
  // Buffers for very wide rows are not kept.
  void Returned() {
    if (staged.capacity() > kKeptBufferBytes) {
      staged = std::vector<uint8_t>();
      framed = std::vector<uint8_t>();
    }
  }
};

template <int Bits>
inline uint32_t PixelAt(const uint8_t* row, int x) {
  if constexpr (Bits == 8) {
    return row[x];
  } else if constexpr (Bits == 4) {
    return (row[x >> 1] >> ((~x & 1) << 2)) & 0x0F;
  } else {
    return (row[x >> 3] >> (7 - (x & 7))) & 0x01;
  }
}

// Whether runs of one colour cover a good part of the picture: a quarter of
// the 8-byte words in every fourth row repeat one byte.
template <int Bits>
bool ManyRuns(const uint8_t* pixels, int width, int height, size_t stride) {
  const size_t rowBytes = (static_cast<size_t>(Bits) * static_cast<size_t>(width) + 7) / 8;
  size_t words = 0, alike = 0;
  for (int y = 0; y < height; y += 4) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (size_t i = 0; i + 8 <= rowBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, row + i, 8);
      ++words;
      alike += word == (word & 0xFF) * 0x0101010101010101ull;
    }
  }
  return words > 0 && alike * 4 >= words;
}

// Whether the four pixels from x on equal p.
template <int Bits>
inline bool FourAlike(const uint8_t* row, int x, uint32_t p) {
  if constexpr (Bits == 8) {
    uint32_t word;
    std::memcpy(&word, row + x, 4);
    return word == p * 0x01010101u;
  } else {
    return PixelAt<Bits>(row, x + 1) == p && PixelAt<Bits>(row, x + 2) == p && PixelAt<Bits>(row, x + 3) == p;
  }
}

// How many of the limit pixels from x on equal p.
template <int Bits>
inline uint32_t SameAhead(const uint8_t* row, int x, uint32_t limit, uint32_t p) {
  uint32_t n = 0;
  if constexpr (Bits == 8) {
    const uint64_t all = p * 0x0101010101010101ull;
    const uint8_t* at = row + x;
    for (; n + 8 <= limit; n += 8) {
      uint64_t word;
      std::memcpy(&word, at + n, 8);
      if (const uint64_t differ = word ^ all; differ != 0) {
        if constexpr (std::endian::native == std::endian::little)
          return n + static_cast<uint32_t>(std::countr_zero(differ)) / 8;
        else
          break;
      }
    }
    while (n < limit && at[n] == p) ++n;
  } else {
    while (n < limit && PixelAt<Bits>(row, x + static_cast<int>(n)) == p) ++n;
  }
  return n;
}

// Stores the value's bytes lowest first.
inline void Store64(uint8_t* at, uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, 8);
  } else {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

class Encoder {
 public:
  Encoder(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
          const ProgressProc& progress, const uint8_t* pixels, int codeSize, FullTable fullTable, EncodeReport* report,
          Scratch& scratch)
      : scratch_(scratch),
        report_(report),
        raster_(raster),
        width_(width),
        height_(height),
        bits_(bitsPerPixel),
        interlaced_(interlaced),
        progress_(progress),
        pixels_(pixels),
        stride_((static_cast<size_t>(bitsPerPixel) * static_cast<size_t>(width) + 31) / 32 * 4),
        initWidth_(static_cast<uint32_t>(codeSize) + 1),
        clearCode_(1u << (initWidth_ - 1)),
        endCode_(clearCode_ + 1),
        lastCode_(fullTable.Early ? kLastCode - 1 : kLastCode),
        keepFor_(fullTable.KeepFor) {}

  void Run() {
    try {
      Setup();
      if (progress_) progress_(psStarting, 0, kNoMessage);
      switch (bits_) {
        case 1: Dispatch<1>(); break;
        case 4: Dispatch<4>(); break;
        default: Dispatch<8>(); break;
      }
    } catch (const std::exception& e) {
      scratch_.dirty = true;
      if (progress_) progress_(psEnding, 0, e.what());
      throw;
    } catch (...) {
      scratch_.dirty = true;
      if (progress_) progress_(psEnding, 0, kNoMessage);
      throw;
    }
    if (progress_) progress_(psEnding, 100, kNoMessage);
  }

 private:
  void Setup() {
    // A pixel writes at most three codes (its prefix, then at a reset the
    // pixel and a clear code), 36 bits; the buffer takes a whole row beyond
    // the flush mark, and the accumulator's last word.
    const size_t rowBytes = static_cast<size_t>(width_) * 5 + 64;
    capacity_ = kFlushBytes + rowBytes;
    if (scratch_.staged.size() < capacity_) {
      scratch_.staged.resize(capacity_);
      scratch_.framed.resize(capacity_ / kBlockBytes * (kBlockBytes + 1) + 2);
    }
    const uint8_t codeSize = static_cast<uint8_t>(initWidth_ - 1);
    raster_.WriteBuffer(&codeSize, 1);
  }

  template <int Bits>
  void Dispatch() {
    // Following runs of one colour in one step costs a little on every code,
    // which pictures without such runs (photographs, dithering) would pay
    // for nothing.
    if (ManyRuns<Bits>(pixels_, width_, height_, stride_))
      Dispatch<Bits, true>();
    else
      Dispatch<Bits, false>();
  }

  template <int Bits, bool Runs>
  void Dispatch() {
    if (progress_)
      EncodeRows<Bits, true, Runs>();
    else
      EncodeRows<Bits, false, Runs>();
  }

  // Writes the complete 255-byte sub-blocks among the first pos staged bytes
  // and moves the rest to the front; returns the bytes still staged.
  size_t WriteBlocks(size_t pos) {
    const size_t blocks = pos / kBlockBytes;
    if (blocks == 0) return pos;
    uint8_t* out = scratch_.framed.data();
    const uint8_t* in = scratch_.staged.data();
    for (size_t b = 0; b < blocks; ++b) {
      *out++ = static_cast<uint8_t>(kBlockBytes);
      std::memcpy(out, in, kBlockBytes);
      out += kBlockBytes;
      in += kBlockBytes;
    }
    raster_.WriteBuffer(scratch_.framed.data(), static_cast<size_t>(out - scratch_.framed.data()));
    const size_t rest = pos - blocks * kBlockBytes;
    std::memmove(scratch_.staged.data(), in, rest);
    return rest;
  }

  template <int Bits, bool Report, bool Runs>
  void EncodeRows() {
    uint32_t* const table = scratch_.table.get();
    uint16_t* const slotOfCode = scratch_.slotOfCode.get();
    CodeInfo* const info = scratch_.info.get();
    Children* const children = scratch_.children.get();
    uint16_t* const rootChildren = scratch_.rootChildren.get();
    uint16_t* const runCodes = scratch_.runCodes.get();
    uint32_t* const longestRun = scratch_.longestRun;
    uint16_t* const runOf = scratch_.runOf.get();
    uint8_t* const out = scratch_.staged.data();
    const uint32_t initWidth = initWidth_;
    const uint32_t clearCode = clearCode_;
    const uint32_t endCode = endCode_;
    // In locals: the stores through out below could alias members.
    const uint32_t fullAt = lastCode_;
    const uint32_t keepFor = keepFor_;
    const uint32_t rootShift = initWidth - 1;

    // Roots: one-pixel strings.
    for (uint32_t p = 0; p < clearCode; ++p) {
      info[p] = CodeInfo{(p + 3) * 301, 1 + 5};
      runOf[p] = static_cast<uint16_t>(p + 1);
      children[p] = Children{};
      longestRun[p] = 2;
    }
    info[kNoString] = CodeInfo{};
    children[kNoString] = Children{};
    // A new code that is p repeated length times (0 when it is not one
    // colour): the longest of its colour, since the one a pixel shorter was.
    // Without branches: whether a new string is one colour is as good as
    // random in photographs.
    auto noteRun = [&](uint32_t code, uint32_t p, uint32_t length) LORVANE_ALWAYS_INLINE {
      const bool same = length != 0;
      runCodes[same ? p * kRunCodes + length : kRunScratch] = static_cast<uint16_t>(code);
      longestRun[same ? p : 256] = length;
    };
    // The newest extension of prefix, found or made: code, by pixel p.
    auto remember = [&](uint32_t prefix, uint32_t code, uint32_t p) LORVANE_ALWAYS_INLINE {
      children[prefix].older = children[prefix].recent;
      children[prefix].recent = Link(code, p);
    };

    // The helpers below are inlined by force: a call would keep every local
    // they capture in memory throughout the loop.
    size_t pos = 0;      // staged bytes
    uint64_t acc = 0;    // bits not yet staged, lowest first
    uint32_t nbits = 0;  // bits held in acc, below 8 between codes
    uint32_t codeWidth = initWidth;
    uint32_t maxCode = 1u << initWidth;
    uint32_t lastCode = endCode;
    uint32_t prefix = kNoString;  // code of the string matched so far
    uint32_t lonePixel = 0;       // written for an empty string at the end
    uint32_t codesSinceFull = 0;
    bool startedOver = false;

    // Branch-free: the accumulator's bytes are always stored, and the whole
    // ones among them kept.
    auto put = [&](uint32_t code) LORVANE_ALWAYS_INLINE {
      acc |= static_cast<uint64_t>(code) << nbits;
      nbits += codeWidth;
      Store64(out + pos, acc);
      pos += nbits >> 3;
      acc >>= nbits & ~7u;
      nbits &= 7;
    };
    put(clearCode);
    // The pixel that began the next string and a clear code; the table
    // starts over.
    // Empties the slots and root children the codes assigned so far hold.
    auto forgetEntries = [&]() LORVANE_ALWAYS_INLINE {
      // After a long run of codes it is cheaper to empty both tables whole
      // than to visit each code's entry.
      if (lastCode - endCode > 1024) {
        std::memset(table, 0, kSlots * sizeof(uint32_t));
        std::memset(rootChildren, 0, (size_t(clearCode) << rootShift) * sizeof(uint16_t));
        return;
      }
      for (uint32_t code = endCode + 1; code <= lastCode; ++code) {
        if (info[code].growth == kPairGrowth)
          rootChildren[slotOfCode[code]] = 0;
        else
          table[slotOfCode[code]] = 0;
      }
    };
    auto startOver = [&](uint32_t p) LORVANE_ALWAYS_INLINE {
      put(p);
      put(clearCode);
      forgetEntries();
      for (uint32_t code = 0; code <= lastCode; ++code) children[code] = Children{};
      for (uint32_t c = 0; c < clearCode; ++c) longestRun[c] = 2;
      prefix = kNoString;
      lonePixel = p;
      lastCode = endCode;
      codeWidth = initWidth;
      maxCode = 1u << initWidth;
      codesSinceFull = 0;
      startedOver = true;
    };

    int row = 0;
    int pass = 0;
    while (row < height_) {
      if (pos >= kFlushBytes) pos = WriteBlocks(pos);
      const uint8_t* line = pixels_ + static_cast<size_t>(height_ - 1 - row) * stride_;
      for (int x = 0; x < width_; ++x) {
        uint32_t p = PixelAt<Bits>(line, x);
        // A one-colour string followed by more of its colour: straight to
        // the longest one-colour string the pixels and the table allow. Asked
        // only at four pixels alike, which photographs rarely have, so that
        // the branch is well predicted in them too.
        if (Runs && x + 3 < width_ && FourAlike<Bits>(line, x, p)) {
          // The length of the string so far when it is p repeated, else 0:
          // a root, a two-pixel string among the root children, or a longer
          // one in p's list (which holds every length from 3 to the longest).
          uint32_t length = 0;
          if (prefix == p) {
            length = 1;
          } else if (prefix < kNoString) {
            const uint32_t have = info[prefix].growth - 5;
            if (have == 2 ? rootChildren[(p << rootShift) | p] == prefix
                          : have >= 3 && have <= longestRun[p] && runCodes[p * kRunCodes + have] == prefix)
              length = have;
          }
          const uint32_t longest = longestRun[p];
          if (length != 0 && longest > length) {
            const uint32_t more = SameAhead<Bits>(line, x, std::min<uint32_t>(width_ - x, longest - length), p);
            if (length + more >= 3) {
              prefix = runCodes[p * kRunCodes + length + more];
              x += static_cast<int>(more);
              if (x == width_) break;
              p = PixelAt<Bits>(line, x);
            }
          }
        }
        // Along a run of shortcuts in a loop of its own, which keeps the
        // little it needs in registers.
        {
          const uint8_t* const base = reinterpret_cast<const uint8_t*>(children);
          uint32_t at = prefix * sizeof(Children);
          for (;;) {
            Children known;
            std::memcpy(&known, base + at, sizeof known);
            const bool recent = known.recent.pixel == p + 1;
            if (!recent && known.older.pixel != p + 1) break;
            at = recent ? known.recent.at : known.older.at;
            if (++x == width_) break;
            p = PixelAt<Bits>(line, x);
          }
          prefix = at / sizeof(Children);
        }
        if (x == width_) break;
        if (prefix < clearCode) {
          const uint32_t pair = (prefix << rootShift) | p;
          const uint32_t found = rootChildren[pair];
          if (found != 0) {
            remember(prefix, found, p);
            prefix = found;
            continue;
          }
          // The same steps as at the end of the slot table's path below,
          // written out twice: one helper for both measured 5 to 12 %
          // slower.
          put(prefix);
          if (lastCode == fullAt) {  // a full table, kept a while: nothing new
            prefix = p;
            if (++codesSinceFull >= keepFor) startOver(p);
            continue;
          }
          ++lastCode;
          rootChildren[pair] = static_cast<uint16_t>(lastCode);
          slotOfCode[lastCode] = static_cast<uint16_t>(pair);
          const CodeInfo& root = info[prefix];
          const bool same = Runs && p == prefix;
          info[lastCode] = CodeInfo{((p + root.growth) * root.hash) % kSlots, kPairGrowth};
          if constexpr (Runs) runOf[lastCode] = static_cast<uint16_t>(same ? p + 1 : 0);
          children[lastCode] = Children{};
          remember(prefix, lastCode, p);
          prefix = p;
          if (lastCode >= maxCode) {
            maxCode <<= 1;
            ++codeWidth;
          } else if (lastCode == fullAt && keepFor == 0) {
            startOver(p);
          }
          continue;
        }
        CodeInfo& current = info[prefix];
        const uint32_t hash = ((p + current.growth) * current.hash) % kSlots;
        if (prefix == kNoString) {
          prefix = p;
          continue;
        }
        const uint32_t key = (prefix << 8) | p;
        uint32_t slot = hash;
        uint32_t word;
        while ((word = table[slot]) != 0 && (word >> kKeyShift) != key) slot = slot + 1 == kSlots ? 0 : slot + 1;
        if (word != 0) {
          remember(prefix, word & kCodeMask, p);
          prefix = word & kCodeMask;
          continue;
        }

        put(prefix);
        if (lastCode == fullAt) {  // a full table, kept a while: nothing new
          prefix = p;
          if (++codesSinceFull >= keepFor) startOver(p);
          continue;
        }
        ++lastCode;
        table[slot] = (key << kKeyShift) | lastCode;
        slotOfCode[lastCode] = static_cast<uint16_t>(slot);
        info[lastCode] = CodeInfo{hash, current.growth + 1};
        const bool same = Runs && runOf[prefix] == p + 1;
        if constexpr (Runs) runOf[lastCode] = static_cast<uint16_t>(same ? p + 1 : 0);
        children[lastCode] = Children{};
        if constexpr (Runs) noteRun(lastCode, p, same ? current.growth - 4u : 0);
        remember(prefix, lastCode, p);
        prefix = p;
        if (lastCode >= maxCode) {
          maxCode <<= 1;
          ++codeWidth;
        } else if (lastCode == fullAt && keepFor == 0) {
          startOver(p);
        }
      }

      row = interlaced_ ? NextInterlacedRow(row, height_, pass) : row + 1;
      if (report_) {
        report_->StartedOver = startedOver;
        report_->Filled = report_->Filled || startedOver || lastCode == fullAt;
      }
      if constexpr (Report) {
        // The listener sees every sub-block that is complete so far.
        pos = WriteBlocks(pos);
        progress_(psRunning, static_cast<uint8_t>(static_cast<int64_t>(row) * 100 / height_), kNoMessage);
      }
    }

    // A string emptied by a reset still goes out as the pixel that came
    // before it (0 for an image without pixels): the decoder reads it after
    // the last row and drops it.
    put(prefix == kNoString ? lonePixel : prefix);
    put(endCode);
    forgetEntries();
    if (nbits > 0) out[pos++] = static_cast<uint8_t>(acc);
    pos = WriteBlocks(pos);
    uint8_t tail[kBlockBytes + 2];
    size_t tailBytes = 0;
    if (pos > 0) {
      tail[tailBytes++] = static_cast<uint8_t>(pos);
      std::memcpy(tail + tailBytes, out, pos);
      tailBytes += pos;
    }
    tail[tailBytes++] = 0;
    raster_.WriteBuffer(tail, tailBytes);
  }

  Scratch& scratch_;
  EncodeReport* const report_;
  MemoryStream& raster_;
  const int width_;
  const int height_;
  const int bits_;
  const bool interlaced_;
  const ProgressProc& progress_;
  const uint8_t* const pixels_;
  const size_t stride_;
  const uint32_t initWidth_;
  const uint32_t clearCode_;
  const uint32_t endCode_;
  const uint32_t lastCode_;  // the last code assigned before the table is full
  const uint32_t keepFor_;   // codes written with a full table before starting over

  size_t capacity_ = 0;
};

// Whether every pixel lies below 2^codeSize.
template <int Bits>
bool PixelsFit(const uint8_t* pixels, int width, int height, int codeSize) {
  const size_t stride = (static_cast<size_t>(Bits) * static_cast<size_t>(width) + 31) / 32 * 4;
  uint32_t all = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) all |= PixelAt<Bits>(row, x);
  }
  return all >> codeSize == 0;
}

}  // namespace

void EncodeRaster(MemoryStream& raster, int width, int height, int bitsPerPixel, bool interlaced,
                  const ProgressProc& progress, const uint8_t* pixels, int codeSize, FullTable fullTable,
                  EncodeReport* report) {
  if ((bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) || width < 0 || height < 0 ||
      (codeSize != 0 && (codeSize < 2 || codeSize > 8)))
    throw EInvalidGraphicOperation("GIF image encoding error");
  const int natural = bitsPerPixel == 1 ? 2 : bitsPerPixel;
  if (codeSize == 0) codeSize = natural;
  if (codeSize < natural) {
    const bool fit = bitsPerPixel == 8 ? PixelsFit<8>(pixels, width, height, codeSize)
                                       : PixelsFit<4>(pixels, width, height, codeSize);
    if (!fit) throw EInvalidGraphicOperation("GIF image encoding error");
  }
  if (report) *report = EncodeReport{};
  ScratchLease<Scratch> scratch;
  Encoder(raster, width, height, bitsPerPixel, interlaced, progress, pixels, codeSize, fullTable, report, *scratch)
      .Run();
}

}  // namespace lorvane
