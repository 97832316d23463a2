/*
 * Registers the core picture formats with the shared picture registry: each file format pairs an
 * extension, description, class name and factory with a test on the file's first bytes, and GIF
 * also gets a clipboard format. Unregistering goes by class name, so one name removes every format
 * registered under it.
 */
#include "codec/core_formats.h"

#include <memory>
#include <span>

#include "ani/ani_image.h"
#include "codec/gif_clipboard.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/icon.h"
#include "platform/little_endian.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

using Head = std::span<const uint8_t>;

bool IsGif(Head head) { return HeadHas(head, 0, "GIF87a") || HeadHas(head, 0, "GIF89a"); }

// "BM" alone starts many text files; the info header's size after the
// 14-byte file header must be one a bitmap can have (12 to 124 bytes).
bool IsBmp(Head head) {
  // Requiring 18 bytes keeps the four-byte read at offset 14 inside the head.
  if (!HeadHas(head, 0, "BM") || head.size() < 18) return false;
  const uint32_t infoSize = GetU32(&head[14]);
  return infoSize >= 12 && infoSize <= 124;
}

// Icon directory: reserved 0, type (1 icon, 2 cursor), at least one image.
bool IsIconDirectory(Head head, uint8_t type) {
  // The size test runs first, so the three 16-bit reads stay within the head.
  return head.size() >= 6 && GetU16(&head[0]) == 0 && GetU16(&head[2]) == type && GetU16(&head[4]) > 0;
}
bool IsIco(Head head) { return IsIconDirectory(head, 1); }
bool IsCur(Head head) { return IsIconDirectory(head, 2); }

// Offset 8 skips "RIFF" and its 4-byte size field to reach the form type.
bool IsAni(Head head) { return HeadHas(head, 0, "RIFF") && HeadHas(head, 8, "ACON"); }

}  // namespace

void RegisterCoreFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  auto bitmap = [] { return std::make_unique<Bitmap>(); };
  auto icon = [] { return std::make_unique<Icon>(); };
  auto gif = [] { return std::make_unique<GIFImage>(); };
  registry.RegisterFileFormat("gif", "CompuServe GIF Image", "TGIFImage", gif, IsGif);
  registry.RegisterClipboardFormat(kGIFClipboardFormat, "TGIFImage", gif);
  registry.RegisterFileFormat("bmp", "Bitmaps", "TBitmap", bitmap, IsBmp);
  registry.RegisterFileFormat("ico", "Icons", "TIcon", icon, IsIco);
  // Cursors share the icon class and factory; only the header test tells them apart.
  registry.RegisterFileFormat("cur", "Cursors", "TIcon", icon, IsCur);
  registry.RegisterFileFormat(
      "ani", "ANI Image", "TAniImage", [] { return std::make_unique<AniImage>(); }, IsAni);
}

void UnregisterCoreFormats() {
  PictureRegistry& registry = PictureRegistry::Instance();
  for (const char* className : {"TGIFImage", "TBitmap", "TIcon", "TAniImage"})
    registry.UnregisterGraphicClass(className);
}

}  // namespace lorvane
