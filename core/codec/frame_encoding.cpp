// Turning pictures into encoded frames: a frame's bitmap to an 8-bit BMP
// image (reducing colours where needed), the BMP image to an LZW raster with
// the colour-table decision, the encoding pass over a document, and the
// grayscale conversion.
#include <algorithm>
#include <cstring>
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
    uint8_t itemBits = 1;
    while ((1 << itemBits) < item->ColorTable.Count) ++itemBits;
    item->BitsPerPixel = itemBits;
    item->Size = Extent{width, height};
    item->ImageData = std::make_unique<MemoryStream>();
    EncodeRaster(*item->ImageData, width, height, bits, false, owner_->ProgressRoutine(), data + pixelOffset);
  } catch (...) {
    SharedImage::Release(item);
    throw;
  }

  SharedImage::Release(item_);
  item_ = item;
  interlace_ = false;
  GIFData& global = *owner_->Data();
  if (global.ColorTable.Count == 0) {
    // The first frame encoded into a document without a global table gives
    // it one.
    global.ColorTable = item_->ColorTable;
    global.BitsPerPixel = item_->BitsPerPixel;
    hasLocalColorTable_ = false;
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
    // The raster stays; only its colours turn gray.
    bitmap_.reset();
    int32_t index = IndexOfColor(item_->ColorTable, transparentColor_);
    GrayColorTable(item_->ColorTable);
    transparentColor_ = index >= 0 ? EntryColor(item_->ColorTable.Entries[static_cast<size_t>(index)]) : clNone;
    grayscale_ = true;
    try {
      DecodedBitmap();
    } catch (const EAbort&) {
      // Decoded again on next use.
    }
    return;
  }
  std::unique_ptr<MemoryStream> gray = BitmapToMemoryStream(*DecodedBitmap(), pd8Bit, rmGrayscale);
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
  if (transparentColor_ != clNone) transparentColor_ = GrayColor(transparentColor_);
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
  GIFColors& global = data_->ColorTable;
  int32_t index = IndexOfColor(global, background_);
  if (global.Count > 0) GrayColorTable(global);
  if (background_ != clNone)
    background_ = index >= 0 ? EntryColor(global.Entries[static_cast<size_t>(index)]) : GrayColor(background_);
  SetPaletteModified(true);
  Changed();
}

}  // namespace lorvane
