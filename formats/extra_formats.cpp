#include "formats/extra_formats.h"

#include <memory>
#include <span>
#include <string_view>

#include "formats/metafile.h"
#include "formats/raster_image.h"
#include "formats/svg_image.h"
#include "platform/little_endian.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

using Head = std::span<const uint8_t>;
using namespace std::string_view_literals;  // signatures with NUL bytes in them

bool IsPng(Head head) { return HeadHas(head, 0, "\x89PNG\r\n\x1A\n"); }

bool IsJpeg(Head head) { return HeadHas(head, 0, "\xFF\xD8\xFF"); }

bool IsWebP(Head head) { return HeadHas(head, 0, "RIFF") && HeadHas(head, 8, "WEBP"); }

// Byte order mark, then 42 (classic) or 43 (BigTIFF).
bool IsTiff(Head head) {
  return HeadHas(head, 0, "II*\0"sv) || HeadHas(head, 0, "MM\0*"sv) || HeadHas(head, 0, "II+\0"sv) ||
         HeadHas(head, 0, "MM\0+"sv);
}

// Markup whose root, after any XML declaration, comments and DOCTYPE, is an
// svg element: text starting with '<' (after a UTF-8 byte order mark and
// blanks) with "<svg" somewhere in the head.
bool IsSvg(Head head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  at = text.find_first_not_of(" \t\r\n", at);
  return at != std::string_view::npos && text[at] == '<' && text.find("<svg", at) != std::string_view::npos;
}

// Placeable key, or the plain header: type 1 or 2, 9 header words, version
// 0x0100 or 0x0300.
bool IsWmf(Head head) {
  if (HeadHas(head, 0, "\xD7\xCD\xC6\x9A")) return true;
  if (head.size() < 6) return false;
  const uint16_t type = GetU16(&head[0]);
  const uint16_t version = GetU16(&head[4]);
  return (type == 1 || type == 2) && GetU16(&head[2]) == 9 && (version == 0x0100 || version == 0x0300);
}

// A header record (type 1) with " EMF" at 40.
bool IsEmf(Head head) { return head.size() >= 44 && GetU32(&head[0]) == 1 && HeadHas(head, 40, " EMF"); }

struct RasterFormat {
  const char* extension;
  const char* description;
  const char* qtFormat;
  const char* className;
  bool (*signature)(Head head);
};

constexpr RasterFormat kRasterFormats[] = {
    {"png", "Portable Network Graphics", "png", "TPngImage", IsPng},
    {"jpg", "JPEG Image File", "jpeg", "TJPEGImage", IsJpeg},
    {"jpeg", "JPEG Image File", "jpeg", "TJPEGImage", IsJpeg},
    {"webp", "WebP Image", "webp", "TWebPImage", IsWebP},
    {"tif", "TIFF Image", "tiff", "TTiffImage", IsTiff},
    {"tiff", "TIFF Image", "tiff", "TTiffImage", IsTiff},
};

}  // namespace

void RegisterExtraFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  for (const RasterFormat& format : kRasterFormats) {
    const std::string qtFormat = format.qtFormat;
    const std::string className = format.className;
    registry.RegisterFileFormat(
        format.extension, format.description, className,
        [qtFormat, className] { return std::make_unique<RasterImage>(qtFormat, className); }, format.signature);
  }
  registry.RegisterFileFormat(
      "svg", "Scalable Vector Graphics", "TSvgImage", [] { return std::make_unique<SvgImage>(); }, IsSvg);
  auto metafile = [] { return std::make_unique<Metafile>(); };
  registry.RegisterFileFormat("wmf", "Metafiles", "TMetafile", metafile, IsWmf);
  registry.RegisterFileFormat("emf", "Enhanced Metafiles", "TMetafile", metafile, IsEmf);
}

void UnregisterExtraFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  for (const RasterFormat& format : kRasterFormats) registry.UnregisterGraphicClass(format.className);
  registry.UnregisterGraphicClass("TSvgImage");
  registry.UnregisterGraphicClass("TMetafile");
}

}  // namespace lorvane
