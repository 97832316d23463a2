// Registers the picture formats of this library with the picture registry:
// "png", "jpg"/"jpeg", "webp", "tif"/"tiff", "svg", "wmf" and "emf".
#pragma once

namespace lorvane {

// Registers the formats; calling it again changes nothing.
void RegisterExtraFormats();
// Removes the classes again (at shut-down).
void UnregisterExtraFormats();

}  // namespace lorvane
