// Turning pictures into encoded frames: a frame's bitmap to an 8-bit BMP
// image (reducing colours where needed), the BMP image to an LZW raster with
// the colour-table decision, the encoding pass over a document, and the
// grayscale conversion.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <utility>

#include "codec/lzw_encoder.h"
#include "colour/pixel_format.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// Pixel x of a BMP row of 1, 4 or 8 bits per pixel (high bits first).
uint8_t PixelIndex(const uint8_t* row, int bits, int x) {
  if (bits == 8) return row[x];
  if (bits == 4) return static_cast<uint8_t>((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
  return static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
}

void SetPixelIndex(uint8_t* row, int bits, int x, uint8_t index) {
  if (bits == 8) {
    row[x] = index;
  } else if (bits == 4) {
    const int shift = x % 2 ? 0 : 4;
    row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
  } else {
    const int shift = 7 - x % 8;
    row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(1 << shift)) | ((index & 1) << shift));
  }
}

// Every pixel of the transparent colour is shown transparent, but a file
// marks one index. When several entries of a new table have that colour,
// the pixels of the others move to the first (in the copy of the rows
// returned; empty when no entry shares it) and those entries, now unused,
// get colours of their own.
std::vector<uint8_t> OneTransparentEntry(GIFColors& table, Color transparent, const uint8_t* rows, size_t rowBytes,
                                         int width, int height, int bits) {
  if (transparent == clNone) return {};
  const Color key = ColorToRGB(transparent);
  std::array<bool, 256> others{};
  int first = -1;
  for (int i = 0; i < table.Count; ++i) {
    if (EntryColor(table.Entries[static_cast<size_t>(i)]) != key) continue;
    if (first < 0)
      first = i;
    else
      others[static_cast<size_t>(i)] = true;
  }
  if (std::find(others.begin(), others.end(), true) == others.end()) return {};
  std::vector<uint8_t> moved(rows, rows + rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = moved.data() + rowBytes * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x)
      if (others[PixelIndex(row, bits, x)]) SetPixelIndex(row, bits, x, static_cast<uint8_t>(first));
  }
  for (int i = 0; i < table.Count; ++i)
    if (others[static_cast<size_t>(i)]) MakeEntryUnique(table, i);
  return moved;
}

// A picture turned gray gives its transparent pixels the gray of every other
// pixel of the same brightness. They get an entry of their own: an unused
// one, given a colour no other entry has; in a picture that uses every gray,
// their own gray, whose other pixels move to the next gray. So the same
// pixels stay transparent. gray is the 8-bit image made of source; returns
// the transparent colour in it.
Color KeepTransparentPixels(const Bitmap& source, Color transparent, MemoryStream& gray) {
  uint8_t* data = gray.Memory();
  const int width = static_cast<int32_t>(GetU32(data + 18));
  const int32_t rawHeight = static_cast<int32_t>(GetU32(data + 22));
  const int height = rawHeight < 0 ? -rawHeight : rawHeight;
  uint8_t* palette = data + 54;
  uint8_t* pixels = data + GetU32(data + 10);
  const size_t rowBytes = (static_cast<size_t>(width) + 3) & ~size_t(3);
  auto row = [&](int y) { return pixels + rowBytes * static_cast<size_t>(rawHeight > 0 ? height - 1 - y : y); };

  const Color key = ColorToRGB(transparent);
  std::vector<bool> clear(static_cast<size_t>(width) * static_cast<size_t>(height));
  std::array<bool, 256> opaque{};
  int shared = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t index = row(y)[x];
      if (source.Pixel(x, y) == key) {
        clear[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = true;
        shared = index;
      } else {
        opaque[index] = true;
      }
    }
  if (shared < 0) return GrayColor(transparent);

  int own = shared;
  if (opaque[static_cast<size_t>(shared)]) {
    const auto unused = std::find(opaque.begin(), opaque.end(), false);
    const bool moveOthers = unused == opaque.end();
    own = moveOthers ? shared : static_cast<int>(unused - opaque.begin());
    const uint8_t next = static_cast<uint8_t>(shared > 0 ? shared - 1 : shared + 1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool isClear = clear[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        if (moveOthers && !isClear && row(y)[x] == shared) row(y)[x] = next;
        if (!moveOthers && isClear) row(y)[x] = static_cast<uint8_t>(own);
      }
    std::memcpy(palette + own * 4, palette + shared * 4, 4);
  }
  GIFColors table;
  table.Count = 256;
  for (int i = 0; i < 256; ++i)
    table.Entries.Set(static_cast<size_t>(i), GIFColorEntry{palette[i * 4 + 2], palette[i * 4 + 1], palette[i * 4]});
  MakeEntryUnique(table, own);
  palette[own * 4] = table.Entries[static_cast<size_t>(own)].Blue;
  return EntryColor(table.Entries[static_cast<size_t>(own)]);
}

}  // namespace

void GIFFrame::EncodeBitmap() {
  if (!bitmap_ || bitmap_->Empty()) RaiseGIFError("No GIF Data to write");
  std::unique_ptr<MemoryStream> stream;
  PixelDepth depth = bitmap_->PixelFormat();
  bool reducedToGray = false;
  if (depth == pd1Bit || depth == pd4Bit || depth == pd8Bit) {
    // Palette pictures keep their own colours and rows.
    stream = std::make_unique<MemoryStream>();
    bitmap_->SaveToStream(*stream);
  } else {
    ReductionMethod method = grayscale_ ? rmGrayscale : DefaultReductionMethod;
    stream = BitmapToMemoryStream(*bitmap_, pd8Bit, method, method == rmGrayscale ? dmNone : DefaultDither);
    reducedToGray = method == rmGrayscale;
  }
  EncodeBitmapStream(*stream);
  if (reducedToGray) grayscale_ = true;
}

void GIFFrame::EncodeBitmapStream(MemoryStream& stream) {
  stream.SetPosition(0);
  const uint8_t* data = std::as_const(stream).Memory();
  const size_t size = stream.Length();
  if (size < 54) throw EReadError();
  const uint32_t pixelOffset = GetU32(data + 10);
  const int32_t width = static_cast<int32_t>(GetU32(data + 18));
  const int32_t height = static_cast<int32_t>(GetU32(data + 22));
  const int bits = GetU16(data + 28);
  int colors = 0;
  if (bits == 1) colors = 2;
  if (bits == 4) colors = 16;
  if (bits == 8) colors = 256;
  if (colors == 0 || width < 0 || height < 0) RaiseGIFError("GIF image encoding error");
  const uint64_t rowBytes = (uint64_t(bits) * uint64_t(width) + 31) / 32 * 4;
  if (54 + uint64_t(colors) * 4 > size || pixelOffset > size || rowBytes * uint64_t(height) > size - pixelOffset)
    throw EReadError();

  // The raster is built aside and taken over only once it is whole: a
  // failure or a cancel leaves the frame, the raster it may share with
  // another frame, the global table and the screen as they were.
  auto* item = new GIFItem();
  item->Reference();
  try {
    item->ColorTable.Count = std::min(256, colors);
    for (int i = 0; i < item->ColorTable.Count; ++i) {
      const uint8_t* quad = data + 54 + i * 4;
      item->ColorTable.Entries.Set(static_cast<size_t>(i), GIFColorEntry{quad[2], quad[1], quad[0]});
    }
    const std::vector<uint8_t> moved = OneTransparentEntry(item->ColorTable, transparentColor_, data + pixelOffset,
                                                           static_cast<size_t>(rowBytes), width, height, bits);
    uint8_t itemBits = 1;
    while ((1 << itemBits) < item->ColorTable.Count) ++itemBits;
    item->BitsPerPixel = itemBits;
    item->Size = Extent{width, height};
    item->ImageData = std::make_unique<MemoryStream>();
    EncodeRaster(*item->ImageData, width, height, bits, false, owner_->ProgressRoutine(),
                 moved.empty() ? data + pixelOffset : moved.data());
    // The table given below is written into data of the document's own:
    // other documents, or the editor's undo history, may share its data.
    if (owner_->Data()->ColorTable.Count == 0) owner_->UniqueData();
  } catch (...) {
    SharedImage::Release(item);
    throw;
  }

  SharedImage::Release(item_);
  item_ = item;
  interlace_ = false;
  if (owner_->Data()->ColorTable.Count == 0) {
    // The first frame encoded into a document without a global table gives
    // it one.
    GIFData& global = *owner_->Data();
    global.ColorTable = item_->ColorTable;
    global.BitsPerPixel = item_->BitsPerPixel;
    hasLocalColorTable_ = false;
    // A file with a global table always names a background colour (entry
    // 0 when none was chosen): the document shows the one it will have.
    if (owner_->background_ == clNone) owner_->background_ = EntryColor(global.ColorTable.Entries[0]);
  } else {
    hasLocalColorTable_ = true;
  }
  // Our own encoding is sound, and a frame read with the file's screen
  // stays within the screen the file declared.
  damaged_ = false;
  damageNote_.clear();
  rasterChecked_ = true;
  if (!keepsFileScreen_) owner_->GrowLogicalSize(int64_t(width) + origin_.x, int64_t(height) + origin_.y);
}

void GIFFrame::MakeGrayscale(bool encodeNow) {
  if (grayscale_ || (!bitmap_ && !item_->ImageData)) return;
  if (item_->ImageData && item_->ColorTable.Count > 0) {
    // The raster stays; only its colours turn gray (in a raster of its own
    // when another frame shares it).
    bitmap_.reset();
    UniqueItem();
    int32_t index = IndexOfColor(item_->ColorTable, transparentColor_);
    GrayColorTable(item_->ColorTable);
    // Other entries may turn the same gray: the transparent one gets a gray
    // of its own, so that its pixels alone stay transparent.
    if (index >= 0) MakeEntryUnique(item_->ColorTable, index);
    transparentColor_ = index >= 0 ? EntryColor(item_->ColorTable.Entries[static_cast<size_t>(index)]) : clNone;
    grayscale_ = true;
    try {
      DecodedBitmap();
    } catch (const EAbort&) {
      // Decoded again on next use.
    }
    return;
  }
  lorvane::Bitmap& source = *DecodedBitmap();
  std::unique_ptr<MemoryStream> gray = BitmapToMemoryStream(source, pd8Bit, rmGrayscale);
  const Color transparent =
      transparentColor_ == clNone ? clNone : KeepTransparentPixels(source, transparentColor_, *gray);
  if (encodeNow) {
    // Replaces the raster only once the gray one is whole.
    EncodeBitmapStream(*gray);
  } else {
    // The old raster no longer matches the picture.
    SharedImage::Release(item_);
    item_ = nullptr;
    auto* item = new GIFItem();
    item->Reference();
    item_ = item;
  }
  grayscale_ = true;
  transparentColor_ = transparent;
  gray->SetPosition(0);
  bitmap_->LoadFromStream(*gray);
}

void GIFFrame::RepairRaster() {
  if (!damaged_ || !item_->HasImageData() || item_->Size.cx == 0 || item_->Size.cy == 0) return;
  // The decoded picture as indices and the colours they stand for; encoded
  // as it is, without any reduction.
  MemoryStream decoded;
  DecodeToBitmapStream(decoded);
  EncodeBitmapStream(decoded);
}

void GIFImage::EncodeAllFrames(bool refreshBitmaps) {
  const int n = Count();
  for (int i = 0; i < n && i < Count(); ++i) {
    GIFFrame& frame = *frames_[static_cast<size_t>(i)];
    if (!frame.item_->HasImageData()) {
      frame.EncodeBitmap();
      if (refreshBitmaps && frame.bitmap_ && frame.bitmap_->GetPalette().empty()) {
        // Show the reduced picture, not the true-colour original.
        frame.bitmap_.reset();
        try {
          frame.DecodedBitmap();
        } catch (const EAbort&) {
          // The frame decodes on next use.
        }
      }
    }
    frame.SyncExtensions();
  }
}

void GIFImage::ConvertToGrayscale(bool encodeNow) {
  if (Count() == 0) RaiseGIFError("No GIF Data to write");
  for (int i = 0; i < Count(); ++i) frames_[static_cast<size_t>(i)]->MakeGrayscale(encodeNow);
  int32_t index = IndexOfColor(data_->ColorTable, background_);
  if (data_->ColorTable.Count > 0) {
    // Turned gray in data of our own: other documents, or the editor's undo
    // history, may share the colours it has now.
    UniqueData();
    GrayColorTable(data_->ColorTable);
  }
  const GIFColors& global = data_->ColorTable;
  if (background_ != clNone)
    background_ = index >= 0 ? EntryColor(global.Entries[static_cast<size_t>(index)]) : GrayColor(background_);
  SetPaletteModified(true);
  Changed();
}

}  // namespace lorvane
