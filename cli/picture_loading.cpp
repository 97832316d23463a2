/*
 * Registers the built-in picture formats, plus the extra ones when LORVANE_HAVE_FORMATS is
 * defined, and loads files through the shared picture registry.
 */
#include "picture_loading.h"

#include "codec/core_formats.h"
#include "platform/picture_registry.h"
#ifdef LORVANE_HAVE_FORMATS
#include "formats/extra_formats.h"
#endif

namespace lorvane::cli {

void RegisterPictureFormats() {
  RegisterCoreFormats();
#ifdef LORVANE_HAVE_FORMATS
  RegisterExtraFormats();
#endif
}

std::unique_ptr<Graphic> LoadPicture(const std::string& path) {
  return PictureRegistry::Instance().LoadPicture(path);
}

}  // namespace lorvane::cli
