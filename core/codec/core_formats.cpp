#include "codec/core_formats.h"

#include <memory>

#include "ani/ani_image.h"
#include "codec/gif_clipboard.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/icon.h"
#include "platform/picture_registry.h"

namespace lorvane {

void RegisterCoreFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  auto bitmap = [] { return std::make_unique<Bitmap>(); };
  auto icon = [] { return std::make_unique<Icon>(); };
  auto gif = [] { return std::make_unique<GIFImage>(); };
  registry.RegisterFileFormat("gif", "CompuServe GIF Image", "TGIFImage", gif);
  registry.RegisterClipboardFormat(kGIFClipboardFormat, "TGIFImage", gif);
  registry.RegisterFileFormat("bmp", "Bitmaps", "TBitmap", bitmap);
  registry.RegisterFileFormat("ico", "Icons", "TIcon", icon);
  registry.RegisterFileFormat("cur", "Cursors", "TIcon", icon);
  registry.RegisterFileFormat("ani", "ANI Image", "TAniImage", [] { return std::make_unique<AniImage>(); });
}

void UnregisterCoreFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  for (const char* className : {"TGIFImage", "TBitmap", "TIcon", "TAniImage"})
    registry.UnregisterGraphicClass(className);
}

}  // namespace lorvane
