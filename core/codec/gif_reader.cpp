#include "codec/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/lzw_decoder.h"
#include "model/gif_image.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;  // '!'
constexpr uint8_t kImageIntroducer = 0x2C;      // ','
constexpr uint8_t kTrailer = 0x3B;              // ';'

// A read position in the file's bytes. Reads past the end give nothing; the
// callers decide whether that is an error.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ >= size_; }
  size_t Remaining() const { return size_ - pos_; }
  size_t Size() const { return size_; }
  size_t Position() const { return pos_; }
  void SkipToEnd() { pos_ = size_; }
  void Seek(size_t pos) { pos_ = std::min(pos, size_); }
  const uint8_t* Here() const { return data_ + pos_; }
  void Skip(size_t n) { pos_ += std::min(n, Remaining()); }

  // Next byte, or 0 at the end.
  uint8_t Byte() { return AtEnd() ? 0 : data_[pos_++]; }
  // Copies up to n bytes, zero-filling what the data does not hold; returns
  // how many were there.
  size_t Read(void* out, size_t n) {
    size_t have = std::min(n, Remaining());
    if (have) std::memcpy(out, data_ + pos_, have);
    if (have < n) std::memset(static_cast<uint8_t*>(out) + have, 0, n - have);
    pos_ += have;
    return have;
  }
  // As Read, but a short read raises "Stream read error".
  void ReadStrict(void* out, size_t n) {
    if (Remaining() < n) throw EReadError();
    Read(out, n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Optimisers give frames a transparent index just past their table, for
// the pixels that do not change (with a code size that has room for it).
// The frame's table grows to the next power of two that holds the index, so
// that the index has a colour of its own and stays transparent when saved;
// the new entries take the mid gray that decoded images show past a table.
void ExtendTable(GIFItem& item, int index) {
  GIFColors& table = item.ColorTable;
  int count = table.Count;
  while (count <= index) count *= 2;
  for (int i = table.Count; i < count; ++i) table.Entries.Set(static_cast<size_t>(i), GIFColorEntry{128, 128, 128});
  table.Count = count;
  item.BitsPerPixel = std::max(item.BitsPerPixel, BitsForColorCount(count));
}

// Reads count entries of (red, green, blue) into the table; entries the data
// does not hold stay 0.
void ReadColorTable(ByteCursor& in, GIFColors& table, int count, bool strict) {
  uint8_t bytes[256 * 3];
  size_t n = static_cast<size_t>(count) * 3;
  if (strict)
    in.ReadStrict(bytes, n);
  else
    in.Read(bytes, n);
  table = GIFColors{};
  table.Count = count;
  for (int i = 0; i < count; ++i)
    table.Entries.Set(static_cast<size_t>(i), GIFColorEntry{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]});
}

}  // namespace

class GIFReaderImpl {
 public:
  // in reads source's bytes from base on; frames' rasters share them.
  GIFReaderImpl(GIFImage& image, ByteCursor& in, const MemoryStream& source, size_t base)
      : image_(image),
        in_(in),
        source_(source),
        base_(base),
        limits_(CurrentPictureLimits()),
        pixelBudget_(limits_.MaxPixels + limits_.MaxDocumentPixelsPerByte * int64_t(in.Remaining())) {}

  void Read();

 private:
  enum class FrameRead { Complete, Partial, Lost };

  std::unique_ptr<StringList> ReadSubBlocks();
  // The extension after an introducer, added to pending (a looping block
  // sets the document's looping instead). False when the data ends before
  // its label.
  bool ReadExtension(ExtensionList& pending);
  FrameRead ReadFrame(GIFFrame& frame);
  void ReadFrameProperties(GIFFrame& frame);
  void CheckFrameSize(const GIFFrame& frame);
  void MakeEntryUnique(GIFColors& table, int index);
  // Whether the bytes at the position look like the block the byte before
  // them introduces; used to find the way back into the blocks after bytes
  // that start none.
  bool LooksLikeExtension() const;
  void Note(const std::string& what, int frame = -1) { image_.readNotes_.push_back(DamageItem{frame, what}); }
  void EndPending(std::unique_ptr<ExtensionList> pending);
  void SettleScreen();

  GIFImage& image_;
  ByteCursor& in_;
  const MemoryStream& source_;
  const size_t base_;
  const PictureLimits limits_;
  // Pixels of the frames read so far, and how many the data may claim.
  int64_t documentPixels_ = 0;
  const int64_t pixelBudget_;
};

std::unique_ptr<StringList> GIFReaderImpl::ReadSubBlocks() {
  auto lines = std::make_unique<StringList>();
  for (;;) {
    if (in_.AtEnd()) break;
    uint8_t n = in_.Byte();
    if (n == 0) break;
    // A sub-block cut off by the end of the data keeps the bytes that are there.
    size_t have = std::min<size_t>(n, in_.Remaining());
    lines->emplace_back(reinterpret_cast<const char*>(in_.Here()), have);
    in_.Skip(have);
    if (in_.AtEnd()) break;
  }
  return lines;
}

bool GIFReaderImpl::ReadExtension(ExtensionList& pending) {
  if (in_.AtEnd()) return false;
  const uint8_t label = in_.Byte();
  auto extension = std::make_unique<Extension>();
  // Every extension is sub-blocks after its label. One whose first block
  // does not have the layout its label calls for is kept as read, without
  // meaning: read with that layout, it would swallow the blocks after it.
  const uint8_t first = in_.AtEnd() ? 0 : in_.Here()[0];
  auto keepAsRead = [&] {
    extension->Kind = ekOther;
    extension->Label = label;
    extension->SubBlocks = ReadSubBlocks();
  };
  switch (label) {
    case 0xF9:
      if (in_.Remaining() >= 6 && first == 4 && in_.Here()[5] == 0) {
        extension->Kind = ekGraphicControl;
        in_.Read(extension->FixedBlock.data(), 6);
      } else {
        keepAsRead();
      }
      break;
    case 0xFE:
      extension->Kind = ekComment;
      extension->SubBlocks = ReadSubBlocks();
      // A lone line break stands for an empty line of the comment.
      for (std::string& line : *extension->SubBlocks)
        if (line == kCommentBlankLine) line.clear();
      break;
    case 0x01:
    case 0xFF:
      // The fixed block (12 bytes of text grid, or 11 of application
      // identifier) as the file's first sub-block holds it.
      if (first >= 1 && first <= 12 && in_.Remaining() > first) {
        extension->Kind = label == 0x01 ? ekPlainText : ekApplication;
        in_.Read(extension->FixedBlock.data(), size_t(1) + first);
        extension->SubBlocks = ReadSubBlocks();
      } else {
        keepAsRead();
      }
      break;
    default:
      // Not ours to understand: kept as read, like other programs' metadata.
      keepAsRead();
      break;
  }
  if (IsLoopingBlock(*extension)) {
    image_.loopEnabled_ = true;
    image_.repeats_ = LoopingBlockRepeats(*extension);
    image_.loopBlockRead_ = true;
    return true;
  }
  if (extension->Kind == ekPlainText) {
    // The blocks before a plain text block are its own (its graphic control
    // block governs the text, not the next image): they travel with it.
    if (!pending.empty()) {
      extension->Leading = std::make_unique<ExtensionList>(std::move(pending));
      pending.clear();
    }
  }
  pending.push_back(std::move(extension));
  return true;
}

namespace {
uint64_t entriesExamined = 0;
}  // namespace

uint64_t gif_reader_internal::EntriesExamined() { return entriesExamined; }

void GIFReaderImpl::MakeEntryUnique(GIFColors& table, int index) {
  // One look at every entry, and at most one at every blue value.
  entriesExamined += static_cast<uint64_t>(table.Count) + 256;
  lorvane::MakeEntryUnique(table, index);
}

void GIFReaderImpl::CheckFrameSize(const GIFFrame& frame) {
  const int32_t width = frame.item_->Size.cx, height = frame.item_->Size.cy;
  // Refused here rather than when decoded, so that a document that opens
  // can also be shown and saved.
  if (!limits_.Allows(width, height))
    RaiseGIFError(Format("GIF image too large to decode (%d x %d pixels; %s)", width, height,
                         DescribePictureLimits(limits_).c_str()));
  if (documentPixels_ + int64_t(width) * height > pixelBudget_)
    RaiseGIFError(Format("GIF image too large to decode (more than %lld pixels in all frames from %lld bytes)",
                         static_cast<long long>(pixelBudget_), static_cast<long long>(in_.Size())));
  documentPixels_ += int64_t(width) * height;
}

GIFReaderImpl::FrameRead GIFReaderImpl::ReadFrame(GIFFrame& frame) {
  GIFItem& item = *frame.Item();
  // Position and size: without them there is nothing to show.
  uint8_t descriptor[9];
  if (in_.Read(descriptor, 9) < 8) return FrameRead::Lost;
  frame.origin_ = Point{GetU16(descriptor), GetU16(descriptor + 2)};
  // A frame of no pixels stays one: it draws nothing but keeps its time.
  item.Size = Extent{GetU16(descriptor + 4), GetU16(descriptor + 6)};
  CheckFrameSize(frame);
  const uint8_t packed = descriptor[8];
  frame.interlace_ = (packed & 0x40) != 0;
  bool cut = false;
  if (packed & 0x80) {
    item.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
    frame.hasLocalColorTable_ = true;
    const int count = 1 << item.BitsPerPixel;
    if (in_.Remaining() < size_t(count) * 3) {
      frame.MarkDamaged("the file ends inside its local colour table");
      cut = true;
    }
    ReadColorTable(in_, item.ColorTable, count, false);
  } else {
    frame.hasLocalColorTable_ = false;
    item.ColorTable = image_.data_->ColorTable;
  }

  if (!cut && in_.AtEnd()) {
    frame.MarkDamaged("the file ends before its pixel data");
    cut = true;
  }
  if (cut) {
    // The part that was read is kept; its pixels decode as far as there are
    // any, which is none: a code size byte alone.
    item.ImageData = std::make_unique<MemoryStream>();
    const uint8_t codeSize = static_cast<uint8_t>(std::max<int>(2, item.BitsPerPixel));
    item.ImageData->WriteBuffer(&codeSize, 1);
    item.ImageData->SetPosition(0);
  } else {
    // The code size byte and the sub-blocks as they are, shared with the
    // file's bytes; a block cut off by the end of the data is left out and
    // marks the frame damaged.
    const size_t start = in_.Position();
    in_.Skip(1);  // the code size byte
    size_t complete = in_.Position();
    while (!in_.AtEnd()) {
      uint8_t n = in_.Byte();
      if (n > in_.Remaining()) {
        frame.MarkDamaged("the file ends inside its pixel data");
        in_.SkipToEnd();
        break;
      }
      in_.Skip(n);
      complete = in_.Position();
      if (n == 0 || in_.AtEnd()) break;
    }
    item.ImageData = std::make_unique<MemoryStream>(source_, base_ + start, complete - start);
  }
  if (frame.damaged_ && !AcceptDamagedData) throw EReadError();
  ReadFrameProperties(frame);
  return cut || frame.damaged_ ? FrameRead::Partial : FrameRead::Complete;
}

void GIFReaderImpl::ReadFrameProperties(GIFFrame& frame) {
  GIFItem& item = *frame.Item();
  frame.delay_ = 0;
  // With several graphic control blocks before one image, the last one
  // counts, whole, as browsers and other tools read it.
  const Extension* control = LastExtensionOfKind(frame.Extensions(), ekGraphicControl);
  if (!control) return;
  const auto& block = control->FixedBlock;
  const uint8_t flags = block[1];
  if (flags & 0x01) {
    int index = block[4];
    if (index >= item.ColorTable.Count && item.ColorTable.Count > 0) ExtendTable(item, index);
    if (index < item.ColorTable.Count) {
      MakeEntryUnique(item.ColorTable, index);
      frame.transparentColor_ = EntryColor(item.ColorTable.Entries[static_cast<size_t>(index)]);
    }
  }
  frame.delay_ = 10u * GetU16(&block[2]);
  frame.disposal_ = static_cast<uint8_t>((flags >> 2) & 7);
}

bool GIFReaderImpl::LooksLikeExtension() const {
  if (in_.AtEnd()) return false;
  const uint8_t* p = in_.Here();
  const size_t have = in_.Remaining();
  switch (p[0]) {
    case 0xF9: return have >= 7 && p[1] == 4 && p[6] == 0;
    case 0xFF: return have >= 2 && p[1] == 11;
    case 0x01: return have >= 2 && p[1] == 12;
    case 0xFE: return true;
    default: return false;
  }
}

void GIFReaderImpl::EndPending(std::unique_ptr<ExtensionList> pending) {
  if (!pending) return;
  // Blocks after the last image: its comments are the document's, the
  // blocks of other programs stay for the file, a graphic control block
  // without an image means nothing.
  GIFData& data = *image_.data_;
  for (auto& extension : *pending) {
    if (extension->Kind == ekComment) {
      if (!extension->SubBlocks) continue;
      if (!data.Comment.empty()) data.Comment.push_back("\r\n\r\n");
      data.Comment.insert(data.Comment.end(), extension->SubBlocks->begin(), extension->SubBlocks->end());
    } else if (extension->Kind != ekGraphicControl) {
      data.Trailing.push_back(std::move(extension));
    }
  }
}

void GIFReaderImpl::SettleScreen() {
  // A screen of no width or height: browsers use the frames' extent, and
  // so does the document.
  if (image_.logicalWidth_ == 0 || image_.logicalHeight_ == 0) {
    int64_t right = 0, bottom = 0;
    for (const auto& frame : image_.frames_) {
      right = std::max<int64_t>(right, int64_t(frame->origin_.x) + frame->item_->Size.cx);
      bottom = std::max<int64_t>(bottom, int64_t(frame->origin_.y) + frame->item_->Size.cy);
    }
    if (image_.logicalWidth_ == 0) image_.logicalWidth_ = static_cast<uint16_t>(std::min<int64_t>(right, 65535));
    if (image_.logicalHeight_ == 0)
      image_.logicalHeight_ = static_cast<uint16_t>(std::min<int64_t>(bottom, 65535));
  }
  image_.fileScreen_ = Extent{image_.logicalWidth_, image_.logicalHeight_};
  for (auto& frame : image_.frames_) frame->keepsFileScreen_ = true;
}

void GIFReaderImpl::Read() {
  // Header.
  char signature[6];
  size_t have = in_.Read(signature, 6);
  if (have < 6 || std::memcmp(signature, "GIF", 3) != 0) RaiseGIFError("Unknown GIF version");
  if (std::memcmp(signature + 3, "87a", 3) == 0)
    image_.formatVersion_ = gv87a;
  else if (std::memcmp(signature + 3, "89a", 3) == 0)
    image_.formatVersion_ = gv89a;
  else
    RaiseGIFError("Unknown GIF version");

  // Logical screen descriptor; bytes the data does not hold count as 0.
  uint8_t screen[7];
  if (in_.Read(screen, 7) < 7) Note("the file ends inside its logical screen descriptor");
  // The logical screen is only a size until something of that size is drawn,
  // which checks it then.
  image_.logicalWidth_ = GetU16(screen);
  image_.logicalHeight_ = GetU16(screen + 2);
  uint8_t packed = screen[4];
  GIFData& data = *image_.data_;
  data.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
  data.AspectRatio = screen[6];
  data.ReadScreenFlags = packed & 0x78;
  data.ReadBackgroundIndex = screen[5];
  if (packed & 0x80) {
    const int count = 1 << data.BitsPerPixel;
    if (in_.Remaining() < size_t(count) * 3) Note("the file ends inside its global colour table");
    ReadColorTable(in_, data.ColorTable, count, false);
    if (screen[5] < data.ColorTable.Count) image_.background_ = EntryColor(data.ColorTable.Entries[screen[5]]);
  }

  // Blocks, until the trailer or the end of the data. Bytes that start no
  // block are stepped over, as most tools do, and reading goes on at the
  // next block that is well formed; every complete frame is kept.
  auto pending = std::make_unique<ExtensionList>();
  // Stray bytes seen since the last block: from strayStart on.
  bool straying = false;
  size_t strayStart = 0;
  auto noteStray = [&](size_t end) {
    if (!straying) return;
    const size_t count = end - strayStart;
    Note(Format("%zu byte%s at offset %zu started no block and %s skipped", count, count == 1 ? "" : "s", strayStart,
                count == 1 ? "was" : "were"));
    straying = false;
  };
  while (!in_.AtEnd()) {
    const size_t at = in_.Position();
    const uint8_t introducer = in_.Byte();
    if (introducer == 0) continue;  // stray zeros are common and harmless
    // The trailer ends the data, as it does for other tools, also after
    // stray bytes; what follows it is never read.
    if (introducer == kTrailer) {
      noteStray(at);
      break;
    }
    const bool resync = straying;
    if (introducer == kExtensionIntroducer && (!resync || LooksLikeExtension())) {
      noteStray(at);
      if (!ReadExtension(*pending)) break;
      continue;
    }
    if (introducer == kImageIntroducer) {
      const int number = image_.Count();
      auto frame = image_.NewFrame();
      if (data.ColorTable.Count > 0) frame->Item()->BitsPerPixel = BitsForColorCount(data.ColorTable.Count);
      if (!pending->empty()) frame->extensions_ = std::move(pending);
      pending = std::make_unique<ExtensionList>();
      FrameRead read = FrameRead::Lost;
      bool sound = true;
      try {
        read = ReadFrame(*frame);
        if (resync && read != FrameRead::Lost) {
          // After bytes that start no block, an image is believed only
          // when its pixels decode without a fault, whole or up to where
          // the file ends: stray bytes that happen to look like an image
          // descriptor must not become a frame.
          frame->CheckRaster();
          const RasterDamage damage = frame->decodedDamage_;
          sound = damage == RasterDamage::None ||
                  (read == FrameRead::Partial && (damage == RasterDamage::DataEnds || damage == RasterDamage::TooFewPixels));
        }
      } catch (const EAbort&) {
        throw;
      } catch (const Exception& e) {
        if (!resync) {
          // A frame beyond the limits: what came before is kept.
          if (image_.Count() == 0) throw;
          Note(Format("not read: %s", e.what()), number);
          break;
        }
        sound = false;
      }
      if (resync && (read == FrameRead::Lost || !sound)) {
        // Its pixels stay counted: what stray bytes can make us decode is
        // bounded by the data's size as real frames are.
        if (frame->extensions_) pending = std::move(frame->extensions_);
        in_.Seek(at + 1);
        continue;
      }
      if (read == FrameRead::Lost) {
        Note("the file ends inside its image descriptor; nothing of it is kept", number);
        break;
      }
      noteStray(at);
      image_.frames_.push_back(std::move(frame));
      continue;
    }
    if (!straying) strayStart = at;
    straying = true;
  }
  noteStray(in_.Position());
  EndPending(std::move(pending));
  SettleScreen();
}

void GIFReader::ReadGIF(GIFImage& image, int64_t size, Stream& stream, bool decodeFirstFrame) {
  image.ResetDocument();
  if (size > 0) {
    // Never allocate more than the stream can deliver.
    if (size > stream.Size() - stream.Position()) throw EReadError();
    if (auto* memory = dynamic_cast<MemoryStream*>(&stream)) {
      // Already in memory: parse it where it is.
      const size_t base = memory->Pos();
      const uint8_t* data = std::as_const(*memory).Memory() + base;
      memory->Seek(size, SeekOrigin::Current);
      ByteCursor in(data, static_cast<size_t>(size));
      GIFReaderImpl(image, in, *memory, base).Read();
    } else {
      MemoryStream copy;
      copy.Reserve(static_cast<size_t>(size));
      copy.CopyFrom(stream, size);
      ByteCursor in(std::as_const(copy).Memory(), copy.Length());
      GIFReaderImpl(image, in, copy, 0).Read();
    }
  }
  if (image.Count() > 0) {
    image.frameIndex_ = 0;
    if (decodeFirstFrame) {
      try {
        image.CurrentBitmap();
      } catch (...) {
        image.frames_.erase(image.frames_.begin());
        throw;
      }
    }
  }
  image.SetPaletteModified(true);
  image.Changed();
}

void GIFImage::ReadGIF(int64_t size, Stream& stream, bool decodeFirstFrame) {
  GIFReader::ReadGIF(*this, size, stream, decodeFirstFrame);
}

}  // namespace lorvane
