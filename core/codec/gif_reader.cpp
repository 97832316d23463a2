#include "codec/gif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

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
  uint8_t NextIntroducer();
  std::unique_ptr<StringList> ReadSubBlocks();
  std::unique_ptr<Extension> ParseExtension();
  std::unique_ptr<ExtensionList> ReadExtensionRun(uint8_t& introducer);
  void ReadFrame(GIFFrame& frame);
  void MakeEntryUnique(GIFColors& table, int index);

  GIFImage& image_;
  ByteCursor& in_;
  const MemoryStream& source_;
  const size_t base_;
  const PictureLimits limits_;
  // Pixels of the frames read so far, and how many the data may claim.
  int64_t documentPixels_ = 0;
  const int64_t pixelBudget_;
};

uint8_t GIFReaderImpl::NextIntroducer() {
  // Zero bytes where an introducer is expected are skipped.
  uint8_t b = 0;
  while (!in_.AtEnd() && b == 0) b = in_.Byte();
  return b;
}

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

std::unique_ptr<Extension> GIFReaderImpl::ParseExtension() {
  uint8_t label = in_.Byte();
  auto extension = std::make_unique<Extension>();
  switch (label) {
    case 0xF9:
      extension->Kind = ekGraphicControl;
      in_.Read(extension->FixedBlock.data(), 6);
      break;
    case 0xFE:
      extension->Kind = ekComment;
      extension->SubBlocks = ReadSubBlocks();
      // A lone line break stands for an empty line of the comment.
      for (std::string& line : *extension->SubBlocks)
        if (line == kCommentBlankLine) line.clear();
      break;
    case 0x01:
      extension->Kind = ekPlainText;
      in_.Read(extension->FixedBlock.data(), 13);
      extension->SubBlocks = ReadSubBlocks();
      break;
    case 0xFF:
      extension->Kind = ekApplication;
      in_.Read(extension->FixedBlock.data(), 12);
      extension->SubBlocks = ReadSubBlocks();
      break;
    default:
      RaiseGIFError(Format("Unrecognized extension block: %.2X", label));
  }
  return extension;
}

std::unique_ptr<ExtensionList> GIFReaderImpl::ReadExtensionRun(uint8_t& introducer) {
  auto list = std::make_unique<ExtensionList>();
  while (introducer == kExtensionIntroducer) {
    if (in_.AtEnd()) {
      // The data ends where the label should be: nothing more to read.
      introducer = kTrailer;
      break;
    }
    std::unique_ptr<Extension> extension = ParseExtension();
    // A plain text block takes the extensions before it along, so they do
    // not reach the next image.
    if (extension->Kind == ekPlainText) list->clear();
    if (extension->Kind == ekPlainText || extension->Kind == ekApplication) {
      if (IsLoopingBlock(*extension)) {
        image_.loopEnabled_ = true;
        image_.repeats_ = LoopingBlockRepeats(*extension);
      }
    } else {
      list->push_back(std::move(extension));
    }
    introducer = in_.AtEnd() ? kTrailer : NextIntroducer();
  }
  if (list->empty()) return nullptr;
  return list;
}

namespace {
uint64_t entriesExamined = 0;
}  // namespace

uint64_t gif_reader_internal::EntriesExamined() { return entriesExamined; }

void GIFReaderImpl::MakeEntryUnique(GIFColors& table, int index) {
  const GIFColorEntry entry = table.Entries[static_cast<size_t>(index)];
  // Blue values taken by the other entries of the same red and green.
  std::array<bool, 256> taken{};
  entriesExamined += static_cast<uint64_t>(table.Count);
  for (int i = 0; i < table.Count; ++i) {
    const GIFColorEntry& other = table.Entries[static_cast<size_t>(i)];
    if (i != index && other.Red == entry.Red && other.Green == entry.Green) taken[other.Blue] = true;
  }
  // Blue walks down, turns at 0 and walks up past where it started; with at
  // most 255 other entries some value is free. One look per value, so that a
  // file of many transparent indices into one colour cannot make this slow.
  if (!taken[entry.Blue]) return;
  entriesExamined += 256;  // at most, for the walk below
  for (int blue = entry.Blue - 1; blue >= 0; --blue)
    if (!taken[static_cast<size_t>(blue)]) {
      table.Entries.Mutable(static_cast<size_t>(index)).Blue = static_cast<uint8_t>(blue);
      return;
    }
  for (int blue = entry.Blue + 1; blue <= 255; ++blue)
    if (!taken[static_cast<size_t>(blue)]) {
      table.Entries.Mutable(static_cast<size_t>(index)).Blue = static_cast<uint8_t>(blue);
      return;
    }
}

void GIFReaderImpl::ReadFrame(GIFFrame& frame) {
  GIFItem& item = *frame.Item();
  item.ImageData = std::make_unique<MemoryStream>();
  try {
    uint8_t descriptor[9];
    in_.ReadStrict(descriptor, 9);
    uint8_t packed = descriptor[8];
    frame.interlace_ = (packed & 0x40) != 0;
    if (packed & 0x80) {
      item.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
      frame.hasLocalColorTable_ = true;
      ReadColorTable(in_, item.ColorTable, 1 << item.BitsPerPixel, true);
    } else {
      frame.hasLocalColorTable_ = false;
      item.ColorTable = GIFColors{};
    }
    // The code size byte and the sub-blocks as they are, shared with the
    // file's bytes; a block cut off by the end of the data is left out and
    // marks the frame damaged.
    const size_t start = in_.Position();
    uint8_t codeSize;
    in_.ReadStrict(&codeSize, 1);
    size_t complete = in_.Position();
    while (!in_.AtEnd()) {
      uint8_t n = in_.Byte();
      if (n > in_.Remaining()) {
        frame.damaged_ = true;
        in_.SkipToEnd();
        break;
      }
      in_.Skip(n);
      complete = in_.Position();
      if (n == 0 || in_.AtEnd()) break;
    }
    *item.ImageData = MemoryStream(source_, base_ + start, complete - start);
    if (frame.damaged_ && !AcceptDamagedData) throw EReadError();

    uint16_t width = GetU16(descriptor + 4);
    uint16_t height = GetU16(descriptor + 6);
    if (width == 0) width = image_.logicalWidth_;
    if (height == 0) height = image_.logicalHeight_;
    frame.origin_ = Point{GetU16(descriptor), GetU16(descriptor + 2)};
    item.Size = Extent{width, height};
    // Refused here rather than when decoded, so that a document that opens
    // can also be shown and saved.
    if (!limits_.Allows(width, height))
      RaiseGIFError(Format("GIF image too large to decode (%d x %d pixels; %s)", width, height,
                           DescribePictureLimits(limits_).c_str()));
    documentPixels_ += int64_t(width) * height;
    if (documentPixels_ > pixelBudget_)
      RaiseGIFError(Format("GIF image too large to decode (more than %lld pixels in all frames from %lld bytes)",
                           static_cast<long long>(pixelBudget_), static_cast<long long>(in_.Size())));
    if (!frame.hasLocalColorTable_) item.ColorTable = image_.data_->ColorTable;

    frame.delay_ = 0;
    if (ExtensionList* list = frame.Extensions()) {
      for (const auto& extension : *list) {
        if (extension->Kind != ekGraphicControl) continue;
        const auto& block = extension->FixedBlock;
        uint8_t flags = block[1];
        if (flags & 0x01) {
          int index = block[4];
          if (index >= item.ColorTable.Count && item.ColorTable.Count > 0) ExtendTable(item, index);
          if (index < item.ColorTable.Count) {
            MakeEntryUnique(item.ColorTable, index);
            frame.transparentColor_ = EntryColor(item.ColorTable.Entries[static_cast<size_t>(index)]);
          }
        } else {
          frame.transparentColor_ = clNone;
        }
        frame.delay_ = std::max<uint32_t>(frame.delay_, 10u * GetU16(&block[2]));
        frame.disposal_ = static_cast<uint8_t>((flags >> 2) & 7);
      }
    }
  } catch (...) {
    item.ImageData.reset();
    throw;
  }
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
  in_.Read(screen, 7);
  // The logical screen is only a size until something of that size is drawn,
  // which checks it then.
  image_.logicalWidth_ = GetU16(screen);
  image_.logicalHeight_ = GetU16(screen + 2);
  uint8_t packed = screen[4];
  GIFData& data = *image_.data_;
  data.BitsPerPixel = static_cast<uint8_t>((packed & 7) + 1);
  data.AspectRatio = screen[6];
  if (packed & 0x80) {
    ReadColorTable(in_, data.ColorTable, 1 << data.BitsPerPixel, false);
    if (screen[5] < data.ColorTable.Count) image_.background_ = EntryColor(data.ColorTable.Entries[screen[5]]);
  }

  uint8_t introducer = NextIntroducer();
  while (introducer != 0 && introducer != kTrailer && !in_.AtEnd()) {
    std::unique_ptr<ExtensionList> list = ReadExtensionRun(introducer);
    if (introducer == kImageIntroducer) {
      auto frame = image_.NewFrame();
      if (data.ColorTable.Count > 0) frame->Item()->BitsPerPixel = BitsForColorCount(data.ColorTable.Count);
      frame->extensions_ = std::move(list);
      ReadFrame(*frame);
      image_.frames_.push_back(std::move(frame));
      introducer = in_.AtEnd() ? kTrailer : NextIntroducer();
      if (introducer != kExtensionIntroducer && introducer != kImageIntroducer && introducer != kTrailer)
        introducer = 0;  // no introducer after an image: reading ends here
    } else if (data.Comment.empty() && list) {
      // Extensions after the last image: their comments are the document's.
      for (const auto& extension : *list) {
        if (extension->Kind != ekComment || !extension->SubBlocks) continue;
        if (!data.Comment.empty()) data.Comment.push_back("\r\n\r\n");
        data.Comment.insert(data.Comment.end(), extension->SubBlocks->begin(), extension->SubBlocks->end());
      }
    } else {
      if (introducer != 0 && introducer != kTrailer) throw EReadError();
    }
  }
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
