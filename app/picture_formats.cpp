#include "picture_formats.h"

#include "codec/core_formats.h"
#ifdef LORVANE_HAVE_FORMATS
#include "formats/extra_formats.h"
#endif

namespace lorvane {

// Registers the core formats, and also the extra ones when built with LORVANE_HAVE_FORMATS.
void RegisterEditorPictureFormats() {
  RegisterCoreFormats();
#ifdef LORVANE_HAVE_FORMATS
  RegisterExtraFormats();
#endif
}

}  // namespace lorvane
