#include "formats/metafile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QByteArray>
#include <QRectF>
#include <QSize>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

#include "formats/qt_image.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"

namespace lorvane {
namespace {

// Windows metafile layout:
//   optional placeable header (22 bytes): key 0x9AC6CDD7, handle, bounding
//     box left, top, right, bottom (16-bit), units per inch, reserved,
//     checksum;
//   header (18 bytes): type 1 or 2, header size 9 (words), version 0x0100
//     or 0x0300, file size (words, 32 bits), object count, largest record
//     (words, 32 bits), unused;
//   records: size in words (32 bits, header included), function (16 bits),
//     parameters; function 0 is the end-of-file record.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kWmfHeaderSize = 18;

// Enhanced metafile layout: records of type (32 bits), size in bytes (32
// bits, a multiple of 4, header included), data. The first is the header
// (type 1): bounds in device units (inclusive left, top, right, bottom at
// 8), frame in 0.01 mm (24), signature " EMF" (40), version, file size (48),
// record count (52), handle count (56, 16 bits), reserved, description
// length and offset (60, 64), palette entries (68), reference device size
// (72), its size in millimetres (80); a longer header adds a pixel format
// (size 88, offset 92). Type 14 is the end-of-file record.
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr size_t kEmfHeaderMin = 88;
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;

bool IsEnhanced(const std::vector<uint8_t>& data) {
  return data.size() >= kEmfHeaderMin && GetU32(&data[0]) == kEmrHeader && GetU32(&data[40]) == kEmfSignature;
}

[[noreturn]] void InvalidWmf(const char* reason) {
  throw EInvalidGraphic(Format("Metafile is not valid: %s", reason));
}

[[noreturn]] void InvalidEmf(const char* reason) {
  throw EInvalidGraphic(Format("Enhanced metafile is not valid: %s", reason));
}

// Checks the record chain and brings the header's counts in line with it,
// in the copy handed to libwmf. Returns whether there is a placeable header.
bool CheckWmf(std::vector<uint8_t>& data) {
  size_t start = 0;
  bool placeable = false;
  if (data.size() >= 4 && GetU32(&data[0]) == kPlaceableKey) {
    if (data.size() < kPlaceableSize) InvalidWmf("the file is truncated");
    const int16_t left = static_cast<int16_t>(GetU16(&data[6]));
    const int16_t top = static_cast<int16_t>(GetU16(&data[8]));
    const int16_t right = static_cast<int16_t>(GetU16(&data[10]));
    const int16_t bottom = static_cast<int16_t>(GetU16(&data[12]));
    if (right <= left || bottom <= top) InvalidWmf("it has no size");
    if (GetU16(&data[14]) == 0) InvalidWmf("it has no size");
    placeable = true;
    start = kPlaceableSize;
  }
  if (data.size() < start + kWmfHeaderSize) InvalidWmf("the file is truncated");
  uint8_t* header = &data[start];
  const uint16_t type = GetU16(header);
  const uint16_t version = GetU16(header + 4);
  if ((type != 1 && type != 2) || GetU16(header + 2) != 9 || (version != 0x0100 && version != 0x0300))
    InvalidWmf(placeable ? "unknown header" : "neither a Windows metafile nor an enhanced metafile");

  size_t pos = start + kWmfHeaderSize;
  uint32_t largest = 3;
  uint32_t records = 0;
  for (;;) {
    if (data.size() - pos < 6) InvalidWmf("the file is truncated");
    const uint64_t bytes = uint64_t(GetU32(&data[pos])) * 2;
    if (bytes < 6) InvalidWmf("a record is too short");
    if (bytes > data.size() - pos) InvalidWmf("the file is truncated");
    const uint16_t function = GetU16(&data[pos + 4]);
    largest = std::max(largest, static_cast<uint32_t>(bytes / 2));
    ++records;
    pos += static_cast<size_t>(bytes);
    if (function == 0) break;
  }
  data.resize(pos);
  PutU32(header + 6, static_cast<uint32_t>((pos - start) / 2));
  // Object slots: no file can create more objects than it has records.
  PutU16(header + 10, static_cast<uint16_t>(std::min<uint32_t>(65535, std::max<uint32_t>(GetU16(header + 10), records))));
  PutU32(header + 12, largest);
  return placeable;
}

QByteArray WmfToSvg(std::vector<uint8_t>& data, QSize& size) {
  const bool placeable = CheckWmf(data);
  wmfAPI* api = nullptr;
  wmfAPI_Options options{};
  options.function = wmf_svg_function;
  const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  const wmf_error_t created = wmf_api_create(&api, flags, &options);
  std::unique_ptr<wmfAPI, void (*)(wmfAPI*)> guard(api, [](wmfAPI* a) {
    if (a) wmf_api_destroy(a);
  });
  if (created != wmf_E_None || !api) InvalidWmf("the metafile library cannot start");
  if (wmf_mem_open(api, data.data(), static_cast<long>(data.size())) != wmf_E_None) InvalidWmf("unreadable");
  wmfD_Rect bbox{};
  if (wmf_scan(api, 0, &bbox) != wmf_E_None) InvalidWmf("unreadable records");
  unsigned int width = 0;
  unsigned int height = 0;
  if (wmf_display_size(api, &width, &height, 96, 96) != wmf_E_None) InvalidWmf("it has no size");
  if (width == 0 || height == 0) InvalidWmf("it has no size");
  if (!CurrentPictureLimits().Allows(width, height)) InvalidWmf("it is too large");
  if (placeable) {
    // The whole frame the placeable header names, not only what is drawn;
    // libwmf's device space is in points.
    bbox.TL.x = 0;
    bbox.TL.y = 0;
    bbox.BR.x = static_cast<float>(width * 72.0 / 96.0);
    bbox.BR.y = static_cast<float>(height * 72.0 / 96.0);
  }
  wmf_svg_t* device = WMF_SVG_GetData(api);
  device->bbox = bbox;
  device->width = width;
  device->height = height;
  device->flags |= WMF_SVG_INLINE_IMAGES;
  device->out = wmf_stream_create(api, nullptr);
  if (!device->out) InvalidWmf("out of memory");
  const wmf_error_t played = wmf_play(api, 0, &bbox);
  char* text = nullptr;
  unsigned long length = 0;
  wmf_stream_destroy(api, device->out, &text, &length);
  device->out = nullptr;
  if (played != wmf_E_None || !text || length == 0) InvalidWmf("unreadable records");
  QByteArray svg(text, static_cast<qsizetype>(length));
  size = QSize(static_cast<int>(width), static_cast<int>(height));
  return svg;
}

struct EmfBounds {
  int width = 0;
  int height = 0;
};

// Checks the record chain and brings the header in line with it, in the copy
// handed to libemf2svg.
EmfBounds CheckEmf(std::vector<uint8_t>& data) {
  const uint32_t headerSize = GetU32(&data[4]);
  if (headerSize < kEmfHeaderMin || headerSize % 4 != 0 || headerSize > data.size())
    InvalidEmf("unknown header");
  const int64_t width = int64_t(GetI32(&data[16])) - GetI32(&data[8]) + 1;
  const int64_t height = int64_t(GetI32(&data[20])) - GetI32(&data[12]) + 1;
  if (width <= 0 || height <= 0) InvalidEmf("it has no size");
  if (!CurrentPictureLimits().Allows(width, height)) InvalidEmf("it is too large");

  size_t pos = 0;
  uint32_t records = 0;
  for (;;) {
    if (data.size() - pos < 8) InvalidEmf("the file is truncated");
    const uint32_t type = GetU32(&data[pos]);
    const uint32_t bytes = GetU32(&data[pos + 4]);
    if (bytes < 8 || bytes % 4 != 0) InvalidEmf("a record has a wrong size");
    if (bytes > data.size() - pos) InvalidEmf("the file is truncated");
    if (pos > 0 && type == kEmrHeader) InvalidEmf("a second header");
    ++records;
    pos += bytes;
    if (type == kEmrEof) break;
  }
  data.resize(pos);
  PutU32(&data[48], static_cast<uint32_t>(pos));
  PutU32(&data[52], records);
  PutU16(&data[56], static_cast<uint16_t>(std::min<uint32_t>(65535, std::max<uint32_t>(GetU16(&data[56]), records + 1))));
  // A description or pixel format outside the header is dropped.
  const uint64_t descriptionEnd = uint64_t(GetU32(&data[64])) + 2 * uint64_t(GetU32(&data[60]));
  if (GetU32(&data[60]) != 0 && (GetU32(&data[64]) < kEmfHeaderMin || descriptionEnd > headerSize)) {
    PutU32(&data[60], 0);
    PutU32(&data[64], 0);
  }
  if (headerSize >= 100) {
    const uint64_t formatEnd = uint64_t(GetU32(&data[92])) + GetU32(&data[88]);
    if (GetU32(&data[88]) != 0 && (GetU32(&data[92]) < kEmfHeaderMin || formatEnd > headerSize)) {
      PutU32(&data[88], 0);
      PutU32(&data[92], 0);
    }
  }
  return EmfBounds{static_cast<int>(width), static_cast<int>(height)};
}

QByteArray EmfToSvg(std::vector<uint8_t>& data, QSize& size) {
  const EmfBounds bounds = CheckEmf(data);
  char nameSpace[] = "";
  generatorOptions options{};
  options.nameSpace = nameSpace;
  options.verbose = false;
  options.emfplus = false;  // dual files carry plain records too
  options.svgDelimiter = true;
  char* text = nullptr;
  size_t length = 0;
  emf2svg(reinterpret_cast<char*>(data.data()), data.size(), &text, &length, &options);
  std::unique_ptr<char, void (*)(void*)> guard(text, std::free);
  if (!text || length == 0) InvalidEmf("unreadable records");
  size = QSize(bounds.width, bounds.height);
  return QByteArray(text, static_cast<qsizetype>(length));
}

}  // namespace

ArgbImage Metafile::Decode(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> copy = data;
  QSize size;
  if (IsEnhanced(copy)) {
    const QByteArray svg = EmfToSvg(copy, size);
    // The SVG is shifted so that the bounds start at 0; bounds are
    // inclusive, so the picture is one pixel wider than the SVG says.
    return formats::RenderSvg(svg, "Enhanced metafile", size, QRectF(0, 0, size.width(), size.height()));
  }
  if (copy.empty()) InvalidWmf("the file is empty");
  const QByteArray svg = WmfToSvg(copy, size);
  return formats::RenderSvg(svg, "Metafile", size);
}

}  // namespace lorvane
