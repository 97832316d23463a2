// Turning a frame's encoded raster into its bitmap: the BMP image built
// around the LZW decoder's output, and the cached DecodedBitmap.
#include <algorithm>
#include <cstring>

#include "codec/lzw_decoder.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// Bits per pixel of the BMP image for a raster of the given colour bits.
int ImageBitsFor(int colorBits) {
  if (colorBits == 1) return 1;
  if (colorBits >= 2 && colorBits <= 4) return 4;
  if (colorBits >= 5 && colorBits <= 8) return 8;
  RaiseGIFError("Wrong number of colors; must be a power of 2");
}

// Bits per pixel of a frame's decoded image: room for its colours and for
// every root its code size allows, since encoders write code sizes above the
// colour depth too (with a transparent index past the table, say). A
// 2-colour frame at the smallest code size stays 1-bit: its roots 2 and 3
// would lie outside its table anyway.
int ImageBitsFor(const GIFItem& item) {
  const int bits = ImageBitsFor(item.BitsPerPixel);
  const int codeSize = item.ImageData ? RasterCodeSize(*item.ImageData) : 0;
  return codeSize > 2 ? std::max(bits, ImageBitsFor(std::min(codeSize, 8))) : bits;
}

// The colour table of the decoded image: 2^bits entries; entries the
// frame's table does not fill read as mid gray; a table of count 0 gives all
// black.
std::vector<RGBQuad> ImageColorTable(const GIFColors& colors, int bits) {
  const size_t size = size_t(1) << bits;
  std::vector<RGBQuad> table(size, RGBQuad{128, 128, 128, 128});
  int32_t count = colors.Count;
  if (count <= 0 || count > 256) count = 256;
  for (size_t i = 0; i < std::min<size_t>(static_cast<size_t>(count), size); ++i) {
    const GIFColorEntry& e = colors.Entries[i];
    table[i] = RGBQuad{e.Blue, e.Green, e.Red, 0};
  }
  return table;
}

// The decoded image's colour table, shared by the frames that use the same
// table at the same depth (all frames of an animation with one global
// table), so that each decoded frame does not carry a copy.
SharedPalette DecodedPalette(const GIFColors& colors, int bits) {
  struct Last {
    GIFColors colors;  // holds on to the entries it compares by identity
    int bits = 0;
    SharedPalette palette;
  };
  thread_local Last last;
  if (last.bits == bits && last.colors.Count == colors.Count && last.colors.Entries.SameAs(colors.Entries) &&
      !last.palette.empty())
    return last.palette;
  last.colors = colors;
  last.bits = bits;
  last.palette = ImageColorTable(colors, bits);
  return last.palette;
}

// Whether decoded rows (a DIB's, of 4 or 8 bits) hold an index at or past
// limit other than except.
bool IndexAtOrPast(const uint8_t* rows, int32_t width, int32_t height, int bits, int limit, int except) {
  if (!rows || bits == 1 || limit >= (1 << bits)) return false;
  const size_t stride = (size_t(bits) * size_t(width) + 31) / 32 * 4;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = rows + size_t(y) * stride;
    bool past = false;
    if (bits == 8) {
      for (int32_t x = 0; x < width; ++x) past |= row[x] >= limit && row[x] != except;
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const int v = x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4;
        past |= v >= limit && v != except;
      }
    }
    if (past) return true;
  }
  return false;
}

void CheckDecodableSize(int32_t width, int32_t height) {
  const PictureLimits& limits = CurrentPictureLimits();
  if (!limits.Allows(width, height))
    RaiseGIFError(Format("GIF image too large to decode (%d x %d pixels; %s)", width, height,
                         DescribePictureLimits(limits).c_str()));
}

}  // namespace

void GIFFrame::DecodeToBitmapStream(MemoryStream& stream) {
  stream.Clear();
  const int bits = ImageBitsFor(*item_);
  const int32_t width = item_->Size.cx;
  const int32_t height = item_->Size.cy;
  CheckDecodableSize(width, height);
  const uint32_t rowBytes = static_cast<uint32_t>((bits * int64_t(width) + 31) / 32 * 4);
  const uint32_t imageSize = rowBytes * static_cast<uint32_t>(height);
  const uint32_t tableEntries = 1u << bits;
  const uint32_t offset = 54 + 4 * tableEntries;

  // Headers and colour table.
  std::vector<uint8_t> header(offset, 0);
  header[0] = 'B';
  header[1] = 'M';
  PutU32(&header[2], offset + imageSize);
  PutU32(&header[10], offset);
  PutU32(&header[14], 40);
  PutU32(&header[18], static_cast<uint32_t>(width));
  PutU32(&header[22], static_cast<uint32_t>(height));
  PutU16(&header[26], 1);
  PutU16(&header[28], static_cast<uint32_t>(bits));
  PutU32(&header[34], imageSize);
  std::vector<RGBQuad> table = ImageColorTable(item_->ColorTable, bits);
  std::memcpy(&header[54], table.data(), 4 * tableEntries);
  stream.WriteBuffer(header.data(), header.size());

  // The pixel area is decoded straight into the stream's memory, zero-filled.
  stream.SetSize(int64_t(offset) + imageSize);
  RasterDamage damage = RasterDamage::None;
  try {
    item_->ImageData->SetPosition(0);
    DecodeRasterWithDamage(*item_->ImageData, width, height, bits, interlace_, owner_->ProgressRoutine(), damage,
                           stream.Memory() + offset, AcceptDamagedData);
  } catch (...) {
    stream.SetSize(offset);
    throw;
  }
  NoteDecoded(damage, stream.Memory() + offset, bits);
  stream.SetPosition(0);
}

void GIFFrame::NoteDecoded(RasterDamage damage, const uint8_t* pixels, int bits) {
  // The table the file gives the frame: its own, or the global one (the
  // frame's copy may have grown to hold a transparent index past it).
  const int32_t written = hasLocalColorTable_ ? item_->ColorTable.Count : owner_->Data()->ColorTable.Count;
  if (damage == RasterDamage::None && written > 0 &&
      IndexAtOrPast(pixels, item_->Size.cx, item_->Size.cy, bits, written,
                    IndexOfColor(item_->ColorTable, transparentColor_)))
    damage = RasterDamage::IndexPastTable;
  decodedDamage_ = damage;
  if (damage != RasterDamage::None) MarkDamaged(DescribeRasterDamage(damage));
  rasterChecked_ = true;
}

void GIFFrame::CheckRaster() {
  if (rasterChecked_ || !item_->HasImageData()) return;
  // Decoded as for display; a bitmap made only for the check is not kept,
  // so that checking a long animation does not hold all its pictures.
  const bool hadBitmap = bitmap_ != nullptr;
  DecodedBitmap();
  if (!hadBitmap) bitmap_.reset();
}

lorvane::Bitmap* GIFFrame::DecodedBitmap() {
  if (bitmap_ && !bitmap_->Empty()) return bitmap_.get();
  // An empty bitmap already made is kept: callers may hold the pointer while
  // other frames are measured or drawn, and a raster of no pixels never
  // fills it. A frame without one gets an empty one only when it is not
  // about to get its picture (most frames of a document being opened).
  auto keepEmpty = [this] {
    if (!bitmap_) MakeEmptyBitmap();
    return bitmap_.get();
  };
  if (!item_->HasImageData()) return keepEmpty();
  // The same picture DecodeToBitmapStream describes, decoded straight into
  // the bitmap's rows instead of going through a BMP image.
  std::unique_ptr<lorvane::Bitmap> decoded;
  uint8_t* pixels = nullptr;
  try {
    const int bits = ImageBitsFor(*item_);
    const int32_t width = item_->Size.cx;
    const int32_t height = item_->Size.cy;
    CheckDecodableSize(width, height);
    RasterDamage damage = RasterDamage::None;
    item_->ImageData->SetPosition(0);
    if (DecodesToOwnRows(width, height, bits, interlace_)) {
      // Large frames take over the decoder's memory rather than have it
      // copied into rows of their own.
      PixelBuffer rows = DecodeRasterToOwnRows(*item_->ImageData, width, height, owner_->ProgressRoutine(), damage,
                                               AcceptDamagedData);
      decoded = std::make_unique<lorvane::Bitmap>();
      decoded->NewDibFromTopDownRows(width, height, bits, DecodedPalette(item_->ColorTable, bits), std::move(rows));
      pixels = decoded->Bits();
    } else {
      if (width > 0 && height > 0) {
        decoded = std::make_unique<lorvane::Bitmap>();
        decoded->NewDib(width, height, bits, DecodedPalette(item_->ColorTable, bits));
        pixels = decoded->Bits();
      }
      DecodeRasterWithDamage(*item_->ImageData, width, height, bits, interlace_, owner_->ProgressRoutine(), damage,
                             pixels, AcceptDamagedData);
    }
    NoteDecoded(damage, pixels, bits);
  } catch (...) {
    keepEmpty();
    throw;
  }
  // A raster of no pixels leaves the bitmap empty.
  if (!pixels) return keepEmpty();
  bitmap_ = std::move(decoded);
  if (!bitmap_->Monochrome()) bitmap_->SetHandleType(bmDDB);
  return bitmap_.get();
}

}  // namespace lorvane
