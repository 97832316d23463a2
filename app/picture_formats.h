// The picture formats the editor opens and inserts: the core's own, and the
// others (PNG, JPEG, WebP, TIFF, SVG, WMF, EMF) when they were built.
#pragma once

namespace lorvane {

// Called once at start; calling it again changes nothing.
void RegisterEditorPictureFormats();

}  // namespace lorvane
