// The Qt application object that rendering needs. Decoding raster files works
// without one, but drawing text (in SVG and metafiles) needs a
// QGuiApplication. The editor has its own; for programs without one (the
// command line, the tests) one is created on first use with the "offscreen"
// platform, so no display is needed, and kept for the rest of the process.
#pragma once

namespace lorvane::formats {

// Makes sure a QGuiApplication exists. Raises EInvalidGraphic when the
// process already has a non-graphical QCoreApplication, which cannot draw
// text.
void EnsureGuiApplication();

}  // namespace lorvane::formats
