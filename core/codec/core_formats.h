// The picture formats the core loads by itself, registered with the picture
// registry at start-up: bitmaps "bmp", icons "ico", cursors "cur", GIF
// documents "gif" (also from the "GIF Image" clipboard format) and animated
// cursors "ani".
#pragma once

namespace lorvane {

// Registers the formats; calling it again changes nothing.
void RegisterCoreFormats();
// Removes the classes again (at shut-down).
void UnregisterCoreFormats();

}  // namespace lorvane
