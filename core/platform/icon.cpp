#include "platform/icon.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include "platform/argb_picture.h"
#include "platform/bmp_format.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/little_endian.h"
#include "platform/picture_registry.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic("Icon image is not valid"); }

bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// A channel of a 16- or 32-bit pixel selected by a bit mask, scaled to 8 bits.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & (1u << shift))) ++shift;
  const uint32_t max = mask >> shift;
  return static_cast<uint8_t>(uint64_t((pixel & mask) >> shift) * 255 / max);
}

// A PNG image inside an icon, decoded by whatever "png" loader the registry
// has; false when there is none or it cannot decode the data.
bool DecodePngEntry(const uint8_t* data, size_t size, IconImage& out) {
  const PictureFormat* format = PictureRegistry::Instance().FindByExtension("png");
  if (!format) return false;
  try {
    std::unique_ptr<Graphic> graphic = format->factory();
    MemoryStream stream;
    stream.WriteBuffer(data, size);
    stream.SetPosition(0);
    graphic->LoadFromStream(stream);
    auto* picture = dynamic_cast<ArgbPicture*>(graphic.get());
    if (!picture || picture->Image().Empty()) return false;
    out.image = picture->Image();
    out.bitCount = 32;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// A device-independent bitmap followed by its AND mask: info header (40
// bytes or a later, longer version), colour table or bit-field masks, XOR
// rows, AND rows; both row sets bottom-up and padded to 4 bytes. The header's
// height counts both row sets.
bool DecodeDibEntry(const uint8_t* data, size_t size, IconImage& out) {
  if (size < 40) return false;
  const uint32_t headerSize = GetU32(data);
  if (headerSize < 40 || headerSize > size) return false;
  const int32_t width = static_cast<int32_t>(GetU32(data + 4));
  const int32_t doubleHeight = static_cast<int32_t>(GetU32(data + 8));
  const int bitCount = GetU16(data + 14);
  const uint32_t compression = GetU32(data + 16);
  const uint32_t colorsUsed = GetU32(data + 32);
  const int32_t height = doubleHeight / 2;
  if (width <= 0 || height <= 0 || !CurrentPictureLimits().Allows(width, height)) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return false;
  const bool bitFields = compression == 3;
  if (compression != 0 && !(bitFields && (bitCount == 16 || bitCount == 32))) return false;

  size_t offset = headerSize;
  uint32_t lut[256] = {};
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 16 bits without bit fields: 5-5-5
  if (bitCount == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  if (bitCount <= 8) {
    const uint32_t full = 1u << bitCount;
    const uint32_t entries = colorsUsed > 0 && colorsUsed < full ? colorsUsed : full;
    if (offset + 4 * size_t(entries) > size) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* q = data + offset + 4 * i;
      lut[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    offset += 4 * size_t(entries);
  } else if (bitFields) {
    // Longer headers carry the masks inside; the 40-byte one has them after.
    const size_t at = headerSize == 40 ? offset : 40;
    if (at + 12 > size) return false;
    for (int i = 0; i < 3; ++i) masks[i] = GetU32(data + at + 4 * i);
    if (headerSize == 40) offset += 12;
  }

  const size_t xorRow = static_cast<size_t>(DibRowBytes(width, bitCount));
  const size_t andRow = static_cast<size_t>(DibRowBytes(width, 1));
  const size_t xorBytes = xorRow * static_cast<size_t>(height);
  if (offset + xorBytes > size) return false;
  const uint8_t* xorRows = data + offset;
  const bool hasMask = offset + xorBytes + andRow * static_cast<size_t>(height) <= size;
  const uint8_t* andRows = xorRows + xorBytes;

  out.bitCount = bitCount;
  out.image.width = width;
  out.image.height = height;
  out.image.pixels.assign(static_cast<size_t>(width) * height, 0);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = xorRows + static_cast<size_t>(height - 1 - y) * xorRow;
    uint32_t* dest = out.image.pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = 0;
      uint8_t alpha = 0;
      switch (bitCount) {
        case 1: rgb = lut[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: rgb = lut[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
        case 8: rgb = lut[row[x]]; break;
        case 16: {
          const uint32_t value = GetU16(row + 2 * x);
          rgb = (uint32_t(MaskedChannel(value, masks[0])) << 16) | (uint32_t(MaskedChannel(value, masks[1])) << 8) |
                MaskedChannel(value, masks[2]);
          break;
        }
        case 24: rgb = (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x]; break;
        case 32: {
          const uint32_t value = GetU32(row + 4 * x);
          rgb = (uint32_t(MaskedChannel(value, masks[0])) << 16) | (uint32_t(MaskedChannel(value, masks[1])) << 8) |
                MaskedChannel(value, masks[2]);
          alpha = static_cast<uint8_t>(value >> 24);
          if (alpha) anyAlpha = true;
          break;
        }
      }
      dest[x] = (uint32_t(alpha) << 24) | rgb;
    }
  }
  const bool useAlpha = bitCount == 32 && anyAlpha;
  if (useAlpha) return true;
  // Without alpha the AND mask decides; an image without its mask cannot
  // tell what is transparent.
  if (!hasMask) return false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = andRows + static_cast<size_t>(height - 1 - y) * andRow;
    uint32_t* dest = out.image.pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const bool transparent = (row[x >> 3] >> (7 - (x & 7))) & 1;
      dest[x] = (dest[x] & 0x00FFFFFF) | (transparent ? 0u : 0xFF000000u);
    }
  }
  return true;
}

}  // namespace

void Icon::Assign(Persistent* source) {
  if (!source) {
    images_.clear();
    shown_ = -1;
    cursor_ = false;
    source_.clear();
    Changed(this);
    return;
  }
  if (auto* icon = dynamic_cast<Icon*>(source)) {
    if (icon == this) return;
    images_ = icon->images_;
    shown_ = icon->shown_;
    cursor_ = icon->cursor_;
    source_ = icon->source_;
    Changed(this);
    return;
  }
  Graphic::Assign(source);
}

void Icon::Draw(Canvas& canvas, const Rect& rect) {
  if (!images_.empty()) DrawArgbImage(canvas, rect, Shown().image);
}

int Icon::GetWidth() { return images_.empty() ? 0 : Shown().image.width; }

int Icon::GetHeight() { return images_.empty() ? 0 : Shown().image.height; }

void Icon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void Icon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void Icon::LoadFromStream(Stream& stream) {
  const int64_t remaining = stream.Size() - stream.Position();
  std::vector<uint8_t> data(static_cast<size_t>(remaining > 0 ? remaining : 0));
  if (!data.empty()) stream.ReadBuffer(data.data(), data.size());

  // Directory header: reserved 0, type (1 icon, 2 cursor), image count;
  // then 16-byte entries: width, height, colours, reserved, planes or hotspot
  // x, bit count or hotspot y, image size, image offset.
  if (data.size() < kDirectoryHeaderSize || GetU16(&data[0]) != 0) InvalidIcon();
  const uint16_t type = GetU16(&data[2]);
  if (type != 1 && type != 2) InvalidIcon();
  const size_t count = GetU16(&data[4]);
  std::vector<IconImage> images;
  // Start and end of the bytes of every entry tried so far. Each image of a
  // real file has bytes of its own; entries that overlap earlier ones are
  // skipped, or a directory of thousands of entries on the same bytes would
  // decode them thousands of times.
  std::map<uint64_t, uint64_t> tried;
  auto overlapsTried = [&tried](uint64_t begin, uint64_t end) {
    auto next = tried.lower_bound(begin);
    if (next != tried.end() && next->first < end) return true;
    return next != tried.begin() && std::prev(next)->second > begin;
  };
  for (size_t k = 0; k < count; ++k) {
    const size_t entry = kDirectoryHeaderSize + kDirectoryEntrySize * k;
    if (entry + kDirectoryEntrySize > data.size()) break;
    const uint64_t imageSize = GetU32(&data[entry + 8]);
    const uint64_t imageOffset = GetU32(&data[entry + 12]);
    if (imageSize == 0 || imageOffset >= data.size() || imageOffset + imageSize > data.size()) continue;
    if (overlapsTried(imageOffset, imageOffset + imageSize)) continue;
    tried.emplace(imageOffset, imageOffset + imageSize);
    const uint8_t* image = data.data() + imageOffset;
    IconImage decoded;
    const bool ok = IsPng(image, imageSize) ? DecodePngEntry(image, imageSize, decoded)
                                            : DecodeDibEntry(image, imageSize, decoded);
    if (!ok) continue;
    if (type == 2) decoded.hotspot = Point{GetU16(&data[entry + 4]), GetU16(&data[entry + 6])};
    images.push_back(std::move(decoded));
  }
  if (images.empty()) InvalidIcon();

  int shown = 0;
  for (size_t i = 1; i < images.size(); ++i) {
    const IconImage& a = images[i];
    const IconImage& b = images[static_cast<size_t>(shown)];
    const int64_t areaA = int64_t(a.image.width) * a.image.height;
    const int64_t areaB = int64_t(b.image.width) * b.image.height;
    if (areaA > areaB || (areaA == areaB && a.bitCount > b.bitCount)) shown = static_cast<int>(i);
  }
  images_ = std::move(images);
  shown_ = shown;
  cursor_ = type == 2;
  source_ = std::move(data);
  Changed(this);
}

void Icon::SaveToStream(Stream& stream) {
  if (!source_.empty()) stream.WriteBuffer(source_.data(), source_.size());
}

void Icon::LoadFromClipboardFormat(Clipboard&, const std::string&) {
  throw EInvalidGraphic("Clipboard does not support Icons");
}

void Icon::SaveToClipboardFormat(Clipboard&) { throw EInvalidGraphic("Clipboard does not support Icons"); }

}  // namespace lorvane
