#include "formats/extra_formats.h"

#include <memory>

#include "formats/metafile.h"
#include "formats/raster_image.h"
#include "formats/svg_image.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

struct RasterFormat {
  const char* extension;
  const char* description;
  const char* qtFormat;
  const char* className;
};

constexpr RasterFormat kRasterFormats[] = {
    {"png", "Portable Network Graphics", "png", "TPngImage"},
    {"jpg", "JPEG Image File", "jpeg", "TJPEGImage"},
    {"jpeg", "JPEG Image File", "jpeg", "TJPEGImage"},
    {"webp", "WebP Image", "webp", "TWebPImage"},
    {"tif", "TIFF Image", "tiff", "TTiffImage"},
    {"tiff", "TIFF Image", "tiff", "TTiffImage"},
};

}  // namespace

void RegisterExtraFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  for (const RasterFormat& format : kRasterFormats) {
    const std::string qtFormat = format.qtFormat;
    const std::string className = format.className;
    registry.RegisterFileFormat(format.extension, format.description, className,
                                [qtFormat, className] { return std::make_unique<RasterImage>(qtFormat, className); });
  }
  registry.RegisterFileFormat("svg", "Scalable Vector Graphics", "TSvgImage",
                              [] { return std::make_unique<SvgImage>(); });
  auto metafile = [] { return std::make_unique<Metafile>(); };
  registry.RegisterFileFormat("wmf", "Metafiles", "TMetafile", metafile);
  registry.RegisterFileFormat("emf", "Enhanced Metafiles", "TMetafile", metafile);
}

void UnregisterExtraFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  for (const RasterFormat& format : kRasterFormats) registry.UnregisterGraphicClass(format.className);
  registry.UnregisterGraphicClass("TSvgImage");
  registry.UnregisterGraphicClass("TMetafile");
}

}  // namespace lorvane
