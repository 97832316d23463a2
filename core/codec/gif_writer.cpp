#include "codec/gif_writer.h"

#include <algorithm>
#include <utility>

#include "model/gif_image.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

void PutByte(MemoryStream& out, uint8_t b) { out.WriteBuffer(&b, 1); }

void Put16(MemoryStream& out, uint32_t v) {
  uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  out.WriteBuffer(bytes, 2);
}

// count entries as (red, green, blue); entries past the table's Count are
// written as zero so the block always matches the size the packed byte states.
void PutColorTable(MemoryStream& out, const GIFColors& table, int count) {
  uint8_t bytes[256 * 3] = {};
  for (int i = 0; i < count && i < 256; ++i) {
    const GIFColorEntry& e = table.Entries[static_cast<size_t>(i)];
    bytes[i * 3] = e.Red;
    bytes[i * 3 + 1] = e.Green;
    bytes[i * 3 + 2] = e.Blue;
  }
  out.WriteBuffer(bytes, static_cast<size_t>(count) * 3);
}

// The raster up to and including its terminator; one read without its
// terminator gets it here. A raster without a code size byte, or whose
// sub-blocks run past its end, is refused: written as it is, its frame would
// take the blocks after it along.
void PutRaster(MemoryStream& out, const GIFItem& item) {
  const size_t size = item.ImageData ? static_cast<size_t>(item.ImageData->Length()) : 0;
  const uint8_t* data = size ? std::as_const(*item.ImageData).Memory() : nullptr;
  size_t terminator = 1;
  while (terminator < size && data[terminator] != 0) terminator += size_t(1) + data[terminator];
  if (size == 0 || terminator > size) RaiseGIFError("GIF image data is incomplete");
  if (terminator == size) {
    out.WriteBuffer(data, size);
    PutByte(out, 0);
  } else {
    out.WriteBuffer(data, terminator + 1);
  }
}

size_t FixedBlockLength(GIFExtensionKind kind) {
  switch (kind) {
    case ekGraphicControl: return 6;
    case ekPlainText: return 13;
    case ekApplication: return 12;
    case ekComment:
    case ekOther: return 0;
  }
  return 0;
}

void PutExtension(MemoryStream& out, const Extension& extension) {
  // A plain text block's own graphic control and comment blocks go first.
  if (extension.Leading)
    for (const auto& leading : *extension.Leading) PutExtension(out, *leading);
  PutByte(out, 0x21);
  PutByte(out, extension.LabelByte());
  // A plain text or application block's fixed block is its first sub-block,
  // as long as its size byte says (12 and 11 in well-formed files).
  const bool sized = extension.Kind == ekPlainText || extension.Kind == ekApplication;
  const size_t fixed = sized ? std::min<size_t>(size_t(1) + extension.FixedBlock[0], extension.FixedBlock.size())
                             : FixedBlockLength(extension.Kind);
  out.WriteBuffer(extension.FixedBlock.data(), fixed);
  if (extension.Kind != ekGraphicControl)
    GIFWriter::WriteSubBlocks(out, extension.SubBlocks ? *extension.SubBlocks : StringList{},
                              extension.Kind == ekComment);
}

// A frame of no pixels is written as a single transparent pixel that
// leaves the picture as it is: the same nothing to every viewer, where a
// frame of no pixels makes some of them fail. Its extensions and its time
// stay; its own graphic control block gives way to one that says so.
void PutEmptyFrame(MemoryStream& out, GIFFrame& frame, bool hasGlobalTable) {
  Extension* control = LastExtensionOfKind(frame.Extensions(), ekGraphicControl);
  if (ExtensionList* extensions = frame.Extensions())
    for (const auto& extension : *extensions)
      if (extension.get() != control) PutExtension(out, *extension);
  const uint16_t hundredths = static_cast<uint16_t>(std::min(frame.Delay(), kMaxDelayMs) / 10);
  const uint8_t keptFlags = control ? static_cast<uint8_t>(control->FixedBlock[1] & 0xE2) : 0;
  const uint8_t gce[8] = {0x21, 0xF9, 4, static_cast<uint8_t>(keptFlags | (gdLeave << 2) | 1),
                          static_cast<uint8_t>(hundredths), static_cast<uint8_t>(hundredths >> 8), 0, 0};
  out.WriteBuffer(gce, sizeof gce);
  // One pixel of index 0 at the screen's corner, index 0 transparent; a
  // table of its own when the file has none.
  const uint8_t descriptor[10] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, static_cast<uint8_t>(hasGlobalTable ? 0 : 0x80)};
  out.WriteBuffer(descriptor, sizeof descriptor);
  if (!hasGlobalTable) {
    const uint8_t table[6] = {};
    out.WriteBuffer(table, sizeof table);
  }
  // Code size 2: clear code, pixel 0, end code, at 3 bits each.
  const uint8_t raster[5] = {2, 2, 0x44, 0x01, 0};
  out.WriteBuffer(raster, sizeof raster);
}

}  // namespace

void GIFWriter::WriteSubBlocks(Stream& stream, const StringList& lines, bool comment) {
  auto put = [&](const char* data, size_t n) {
    const uint8_t length = static_cast<uint8_t>(n);
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(data, n);
  };
  for (const std::string& line : lines) {
    if (line.empty()) {
      if (comment) put(kCommentBlankLine, 2);
      continue;
    }
    for (size_t at = 0; at < line.size();) {
      size_t n = std::min<size_t>(line.size() - at, 255);
      // Back off to the start of a UTF-8 character, unless the whole piece
      // is continuation bytes (then it is not UTF-8 text anyway).
      if (at + n < line.size()) {
        size_t cut = n;
        while (cut > 0 && (static_cast<uint8_t>(line[at + cut]) & 0xC0) == 0x80) --cut;
        if (cut > 0) n = cut;
      }
      put(line.data() + at, n);
      at += n;
    }
  }
  uint8_t terminator = 0;
  stream.WriteBuffer(&terminator, 1);
}

void GIFWriter::WriteGIF(GIFImage& image, Stream& stream, bool withLength) {
  if (image.Count() == 0) RaiseGIFError("No GIF Data to write");
  // A damaged raster is not copied: it is encoded anew from what was decoded
  // of it, so that the file opens everywhere and shows what we showed.
  for (int i = 0; i < image.Count(); ++i) {
    GIFFrame& frame = *image.Frames(i);
    frame.CheckRaster();
    if (frame.Damaged()) frame.RepairRaster();
  }
  image.EncodeAllFrames(false);
  GIFData& data = *image.Data();
  if (!data.Comment.empty()) image.RaiseVersion(gv89a);
  bool emptyFrames = false;
  for (int i = 0; i < image.Count(); ++i) {
    const Extent size = image.Frames(i)->Item()->Size;
    emptyFrames = emptyFrames || size.cx == 0 || size.cy == 0;
  }
  if (emptyFrames || !data.Trailing.empty()) image.RaiseVersion(gv89a);

  MemoryStream out;
  out.WriteBuffer("GIF", 3);
  // A document with frames always has a version; 87a is the safe reading of
  // none.
  out.WriteBuffer(VersionSignature(image.FormatVersion() == gvNone ? gv87a : image.FormatVersion()), 3);

  // Logical screen descriptor.
  image.RecomputeLogicalSize();
  Put16(out, image.logicalWidth_);
  Put16(out, image.logicalHeight_);
  const GIFColors& global = data.ColorTable;
  uint8_t packed = 0;
  if (global.Count > 0) {
    uint8_t sizeBits = BitsForColorCount(global.Count);
    packed = static_cast<uint8_t>(0x80 + (sizeBits - 1) * 16 + ((data.BitsPerPixel - 1) & 7));
  }
  if (data.ReadScreenFlags >= 0) packed = static_cast<uint8_t>((packed & ~0x78) | (data.ReadScreenFlags & 0x78));
  PutByte(out, packed);
  // The index read is written back while it names what the document says:
  // the same colour (of entries alike, the very one), or no colour at all
  // (an index past the table).
  const int readIndex = data.ReadBackgroundIndex;
  uint8_t backgroundIndex = 0;
  if (image.Background() != clNone && global.Count > 0) {
    int32_t index = IndexOfColor(global, image.Background());
    if (readIndex >= 0 && readIndex < global.Count && EntryColor(global.Entries[size_t(readIndex)]) == image.Background())
      index = readIndex;
    if (index >= 0) backgroundIndex = static_cast<uint8_t>(index);
  } else if (image.Background() == clNone && readIndex >= global.Count) {
    backgroundIndex = static_cast<uint8_t>(readIndex);
  }
  PutByte(out, backgroundIndex);
  PutByte(out, data.AspectRatio);
  if (global.Count > 0) PutColorTable(out, global, global.Count);

  // Looping block; kept for a single frame when the file had one.
  if (image.LoopEnabled() && (image.Count() > 1 || image.loopBlockRead_)) {
    const uint8_t leader[3] = {0x21, 0xFF, 0x0B};
    out.WriteBuffer(leader, 3);
    out.WriteBuffer("NETSCAPE2.0", 11);
    const uint8_t block[5] = {0x03, 0x01, static_cast<uint8_t>(image.Repeats()),
                              static_cast<uint8_t>(image.Repeats() >> 8), 0x00};
    out.WriteBuffer(block, 5);
  }

  for (int i = 0; i < image.Count(); ++i) {
    GIFFrame& frame = *image.Frames(i);
    GIFItem& item = *frame.Item();
    if (item.Size.cx == 0 || item.Size.cy == 0) {
      PutEmptyFrame(out, frame, global.Count > 0);
      continue;
    }
    if (ExtensionList* extensions = frame.Extensions())
      for (const auto& extension : *extensions) PutExtension(out, *extension);
    PutByte(out, 0x2C);
    Put16(out, static_cast<uint32_t>(frame.Origin().x));
    Put16(out, static_cast<uint32_t>(frame.Origin().y));
    Put16(out, static_cast<uint32_t>(item.Size.cx));
    Put16(out, static_cast<uint32_t>(item.Size.cy));
    uint8_t imagePacked = 0;
    int localEntries = 0;
    if (frame.HasLocalColorTable()) {
      uint8_t bits = 1;
      while (bits < 8 && (1 << bits) < item.ColorTable.Count) ++bits;
      item.BitsPerPixel = bits;
      imagePacked = static_cast<uint8_t>(0x80 + (bits - 1));
      localEntries = 1 << bits;
    }
    if (frame.InterlaceFlag()) imagePacked |= 0x40;
    PutByte(out, imagePacked);
    if (localEntries) PutColorTable(out, item.ColorTable, localEntries);
    PutRaster(out, item);
  }

  for (const auto& extension : data.Trailing) PutExtension(out, *extension);
  if (!data.Comment.empty()) {
    const uint8_t leader[2] = {0x21, 0xFE};
    out.WriteBuffer(leader, 2);
    WriteSubBlocks(out, data.Comment, true);
  }
  PutByte(out, 0x3B);

  if (withLength) {
    uint32_t size = static_cast<uint32_t>(out.Length());
    const uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    stream.WriteBuffer(bytes, 4);
  }
  stream.WriteBuffer(out.Memory(), out.Length());
}

void GIFImage::SaveToStream(Stream& stream) { GIFWriter::WriteGIF(*this, stream, false); }

void GIFImage::WriteData(Stream& stream) { GIFWriter::WriteGIF(*this, stream, true); }

}  // namespace lorvane
