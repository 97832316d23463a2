/*
 * Walks GIF data once, from front to back, and records byte spans and graphic control fields
 * instead of decoding pixels. Parse reads the header and the optional global table, then acts on
 * each introducer byte. Extensions gather into a pending frame, an image descriptor completes that
 * frame and starts a new one, and the trailer ends the walk. Every read goes through Byte, Need or
 * Table, which raise through RaiseGIFError when a block would run past the end. U16 and direct
 * indexing therefore only touch bytes that were already checked.
 */
#include "optimize/gif_layout.h"

#include <cstring>

#include "model/gif_types.h"

namespace lorvane {
namespace {

class LayoutParser {
 public:
  LayoutParser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  GIFLayout Parse();

 private:
  [[noreturn]] static void Broken() { RaiseGIFError("GIF data is not complete"); }
  uint8_t Byte() {
    if (pos_ >= size_) Broken();
    return data_[pos_++];
  }
  void Need(size_t n) const {
    // The check compares n with the bytes left rather than adding n to pos_. Since pos_ never
    // exceeds size_, a huge n cannot wrap around and pass.
    if (n > size_ - pos_) Broken();
  }
  uint32_t U16(size_t at) const { return uint32_t(data_[at]) | (uint32_t(data_[at + 1]) << 8); }
  std::vector<uint32_t> Table(int count) {
    // A table of count entries takes three bytes each, so all of them are checked at once and the
    // loop below reads them unchecked.
    Need(size_t(count) * 3);
    std::vector<uint32_t> table(static_cast<size_t>(count));
    for (auto& entry : table) {
      entry = (uint32_t(data_[pos_]) << 16) | (uint32_t(data_[pos_ + 1]) << 8) | data_[pos_ + 2];
      pos_ += 3;
    }
    return table;
  }
  void SkipSubBlocks() {
    for (uint8_t n = Byte(); n != 0; n = Byte()) {
      Need(n);
      pos_ += n;
    }
  }
  void Extension(GIFLayoutFrame& pending);
  void Image(GIFLayoutFrame& frame, const GIFLayout& layout);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void LayoutParser::Extension(GIFLayoutFrame& pending) {
  // The span starts at the 0x21 introducer that Parse already consumed, so copying the span
  // reproduces the whole block.
  const size_t begin = pos_ - 1;
  const uint8_t label = Byte();
  if (label != 0xF9) {
    SkipSubBlocks();
    pending.OtherExtensions.push_back(ByteSpan{begin, pos_});
    return;
  }
  // Graphic control: one sub-block of 4 bytes. Any other length is read by
  // decoders in different ways, so it counts as a second block (which makes
  // the frame's meaning unclear to the caller too).
  const size_t fields = pos_;
  SkipSubBlocks();
  ++pending.GraphicControls;
  // A single 4-byte sub-block spans exactly 6 bytes: its size byte, four fields and the zero
  // terminator.
  if (data_[fields] != 4 || pos_ - fields != 6) {
    ++pending.GraphicControls;
    return;
  }
  const uint8_t flags = data_[fields + 1];
  pending.Disposal = static_cast<uint8_t>((flags >> 2) & 7);
  pending.UserInput = (flags & 2) != 0;
  pending.DelayMs = 10 * U16(fields + 2);
  pending.TransparentIndex = (flags & 1) ? data_[fields + 4] : -1;
}

void LayoutParser::Image(GIFLayoutFrame& frame, const GIFLayout& layout) {
  Need(9);
  frame.Left = static_cast<int>(U16(pos_));
  frame.Top = static_cast<int>(U16(pos_ + 2));
  frame.Width = static_cast<int>(U16(pos_ + 4));
  frame.Height = static_cast<int>(U16(pos_ + 6));
  const uint8_t packed = data_[pos_ + 8];
  pos_ += 9;
  frame.Interlaced = (packed & 0x40) != 0;
  frame.LocalTable = (packed & 0x80) != 0;
  // A size field of n gives 2 << n entries, so n = 3 yields 16 colours, or 48 bytes.
  frame.Colors = frame.LocalTable ? Table(2 << (packed & 7)) : layout.GlobalColors;
  frame.Raster.Begin = pos_;
  Byte();  // minimum code size
  SkipSubBlocks();
  frame.Raster.End = pos_;
}

GIFLayout LayoutParser::Parse() {
  GIFLayout layout;
  Need(13);
  if (std::memcmp(data_, "GIF", 3) != 0) RaiseGIFError("Unknown GIF version");
  layout.Version89a = std::memcmp(data_ + 3, "89a", 3) == 0;
  layout.Width = static_cast<int>(U16(6));
  layout.Height = static_cast<int>(U16(8));
  const uint8_t packed = data_[10];
  pos_ = 13;
  if (packed & 0x80) layout.GlobalColors = Table(2 << (packed & 7));
  layout.Screen = ByteSpan{0, pos_};

  GIFLayoutFrame pending;
  for (;;) {
    const size_t begin = pos_;
    const uint8_t introducer = Byte();
    if (introducer == 0x21) {
      Extension(pending);
    } else if (introducer == 0x2C) {
      Image(pending, layout);
      layout.Frames.push_back(std::move(pending));
      // A fresh pending frame keeps the next image from inheriting this one's extensions and
      // fields.
      pending = GIFLayoutFrame{};
    } else if (introducer == 0x3B) {
      // Extensions after the last image belong to the tail with the trailer.
      layout.Tail = ByteSpan{pending.OtherExtensions.empty() ? begin : pending.OtherExtensions.front().Begin, pos_};
      // A graphic control with no image after it leaves the data incomplete.
      if (pending.GraphicControls > 0) Broken();
      return layout;
    } else {
      Broken();
    }
  }
}

}  // namespace

GIFLayout ParseGIFLayout(const uint8_t* data, size_t size) { return LayoutParser(data, size).Parse(); }

}  // namespace lorvane
