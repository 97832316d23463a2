/*
 * Helpers for the LZW decoder tests: CodeStream packs codes LSB-first while tracking code width
 * and table growth the way a GIF decoder does, and EncodeLzw drives it to encode real pixels.
 * Blocks and Raster wrap the packed bits in a code size byte, sub-blocks and a terminator.
 * RunDecoder feeds such a raster to any decoder with the same signature and records the buffer,
 * damage flag, error text, progress calls and end position in an Outcome. Indices, Describe and
 * FirstDifference turn Outcomes into readable test messages.
 */
#include "core/codec/lzw_test_support.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane::lzw_test {

CodeStream::CodeStream(int codeSize, int sizeByte)
    : codeSize_(codeSize),
      sizeByte_(sizeByte < 0 ? codeSize : sizeByte),
      width_(codeSize + 1),
      nextFree_((1 << codeSize) + 2) {}

CodeStream& CodeStream::AddRaw(int code, int width) {
  for (int i = 0; i < width; ++i) bits_.push_back((code >> i) & 1);
  return *this;
}

// The code is written at the width in force before it, and only then does the tracking move on.
// With codeSize 2 (clear 4, end 5, width 3), the first code after a clear defines nothing, the
// next makes nextFree 7 and the one after makes it 8, so every later code is written at 4 bits.
CodeStream& CodeStream::Add(int code) {
  AddRaw(code, width_);
  if (code == Clear()) {
    width_ = codeSize_ + 1;
    nextFree_ = Clear() + 2;
    afterClear_ = true;
    full_ = false;
  } else if (code == End()) {
  } else if (afterClear_) {
    // The first code of the stream or after a clear code defines nothing.
    afterClear_ = false;
  } else if (!full_) {
    // At width 12, reaching 4096 sets full_ instead of widening, and after that no code changes
    // the tracking until a clear.
    if (++nextFree_ == 1 << width_) {
      if (width_ < 12)
        ++width_;
      else
        full_ = true;
    }
  }
  return *this;
}

CodeStream& CodeStream::Add(std::initializer_list<int> codes) {
  for (int code : codes) Add(code);
  return *this;
}

Bytes CodeStream::Data() const {
  // Bit i goes to byte i / 8 at bit position i % 8, so the first code sits in the low bits of byte
  // 0.
  Bytes data((bits_.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits_.size(); ++i)
    if (bits_[i]) data[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
  return data;
}

Bytes CodeStream::Raster(int blockSize, bool terminate) const {
  return Blocks(static_cast<uint8_t>(sizeByte_), Data(), {blockSize}, terminate);
}

Bytes Blocks(uint8_t sizeByte, const Bytes& data, const std::vector<int>& sizes, bool terminate) {
  Bytes raster{sizeByte};
  size_t at = 0;
  // Once the sizes run out, the last size is reused for every remaining sub-block, and the final
  // sub-block is cut short to whatever data is left.
  for (size_t i = 0; at < data.size(); ++i) {
    const size_t n =
        std::min<size_t>(static_cast<size_t>(sizes[std::min(i, sizes.size() - 1)]), data.size() - at);
    raster.push_back(static_cast<uint8_t>(n));
    raster.insert(raster.end(), data.begin() + static_cast<ptrdiff_t>(at),
                  data.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  }
  if (terminate) raster.push_back(0);
  return raster;
}

CodeStream EncodeLzw(const std::vector<uint8_t>& pixels, int codeSize, const EncodeOptions& options,
                     std::mt19937* rng) {
  CodeStream out(codeSize);
  const int firstFree = out.Clear() + 2;
  std::unordered_map<uint32_t, int> table;
  int next = firstFree;
  out.Add(out.Clear());
  if (!pixels.empty()) {
    int w = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
      // The key is the current string's code followed by the next pixel; codes stay below 4096, so
      // the shift cannot overflow.
      const uint32_t key = uint32_t(w) << 8 | pixels[i];
      auto found = table.find(key);
      if (found != table.end()) {
        w = found->second;
        continue;
      }
      out.Add(w);
      const bool chance = rng && options.clearChance > 0 &&
                          std::uniform_real_distribution<double>(0, 1)(*rng) < options.clearChance;
      // A random clear also stops the new entry from being added, so the table starts empty again
      // just as CodeStream expects after a clear.
      if (next < 4096 && !chance) {
        table[key] = next++;
      } else if (chance || options.clearWhenFull) {
        out.Add(out.Clear());
        table.clear();
        next = firstFree;
      }
      // The unmatched pixel starts the next string, and after a clear it becomes the first code,
      // which defines nothing.
      w = pixels[i];
    }
    out.Add(w);
  }
  if (options.endCode) out.Add(out.End());
  return out;
}

// Rows are padded to whole 32-bit words; for example, width 5 at 4 bits is 20 bits, which gives
// (20 + 31) / 32 * 4 = 4 bytes.
size_t Stride(int width, int bits) { return (size_t(bits) * size_t(std::max(width, 0)) + 31) / 32 * 4; }

Outcome RunDecoder(const DecodeFunction& decode, const Bytes& raster, const Frame& frame,
                   const RunOptions& options) {
  constexpr size_t kGuard = 16;
  Outcome outcome;
  const size_t size = Stride(frame.width, frame.bits) * size_t(std::max(frame.height, 0));
  // The guard bytes past the image keep the fill value unless the decoder writes beyond its rows,
  // and the buffer comparison then catches that.
  outcome.buffer.assign(size + kGuard, options.fill);
  MemoryStream stream;
  stream.WriteBuffer(options.before.data(), options.before.size());
  stream.WriteBuffer(raster.data(), raster.size());
  stream.SetPosition(static_cast<int64_t>(options.before.size()));

  int calls = 0;
  ProgressProc progress;
  if (options.progress) {
    progress = [&](ProgressStage stage, uint8_t percent, const std::string& message) {
      const char tag = stage == psStarting ? 's' : stage == psRunning ? 'r' : 'e';
      std::string entry(1, tag);
      entry += std::to_string(percent);
      entry += ' ';
      entry += message;
      outcome.progress.push_back(entry);
      // Calls are counted from 0, so abortAtCall 0 aborts at the first call; the default of -1 is
      // never reached.
      if (calls++ == options.abortAtCall) throw EAbort();
    };
  }
  try {
    // Each exception is stored as its class tag plus its message, so two decoders' Outcomes
    // compare equal with == only when they fail the same way.
    decode(stream, frame.width, frame.height, frame.bits, frame.interlaced, progress, outcome.damaged,
           outcome.buffer.data(), frame.tolerant);
  } catch (const EReadError& e) {
    outcome.error = std::string("EReadError: ") + e.what();
  } catch (const EInvalidGraphicOperation& e) {
    outcome.error = std::string("EInvalidGraphicOperation: ") + e.what();
  } catch (const EAbort& e) {
    outcome.error = std::string("EAbort: ") + e.what();
  } catch (const std::exception& e) {
    outcome.error = std::string("other: ") + e.what();
  }
  outcome.endPosition = stream.Position() - static_cast<int64_t>(options.before.size());
  return outcome;
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "{damaged " << outcome.damaged << ", error '" << outcome.error << "', end position "
      << outcome.endPosition << ", " << outcome.progress.size() << " progress calls, "
      << outcome.buffer.size() << " bytes}";
}

std::vector<int> Indices(const Outcome& outcome, const Frame& frame) {
  std::vector<int> indices;
  const size_t stride = Stride(frame.width, frame.bits);
  for (int y = 0; y < frame.height; ++y) {
    // The buffer holds its rows bottom-up, so image row y is read from buffer row height - 1 - y.
    const uint8_t* row = outcome.buffer.data() + size_t(frame.height - 1 - y) * stride;
    for (int x = 0; x < frame.width; ++x) {
      // At 4 bits the even pixel is the high nibble; every other depth is read as 1 bit, most
      // significant bit first.
      if (frame.bits == 8)
        indices.push_back(row[x]);
      else if (frame.bits == 4)
        indices.push_back(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
      else
        indices.push_back(row[x / 8] >> (7 - x % 8) & 1);
    }
  }
  return indices;
}

std::string Describe(const Outcome& outcome, const Frame& frame) {
  std::ostringstream s;
  s << "damaged " << outcome.damaged << ", error '" << outcome.error << "', end position "
    << outcome.endPosition << ", " << outcome.progress.size() << " progress calls";
  // Indices are listed only for pictures of at most 64 pixels, which keeps messages short.
  if (size_t(frame.width) * size_t(std::max(frame.height, 0)) <= 64) {
    s << ", indices";
    for (int v : Indices(outcome, frame)) s << ' ' << v;
  }
  return s.str();
}

std::string FirstDifference(const Outcome& a, const Outcome& b) {
  std::ostringstream s;
  const size_t bytes = std::min(a.buffer.size(), b.buffer.size());
  for (size_t i = 0; i < bytes; ++i) {
    if (a.buffer[i] != b.buffer[i]) {
      s << "buffer byte " << i << ": " << int(a.buffer[i]) << " vs " << int(b.buffer[i]) << "; ";
      break;
    }
  }
  // Only the common length is checked, so a difference in the number of progress calls alone
  // leaves this part empty.
  const size_t calls = std::min(a.progress.size(), b.progress.size());
  for (size_t i = 0; i < calls; ++i) {
    if (a.progress[i] != b.progress[i]) {
      s << "progress call " << i << ": '" << a.progress[i] << "' vs '" << b.progress[i] << "'";
      break;
    }
  }
  return s.str();
}

}  // namespace lorvane::lzw_test
