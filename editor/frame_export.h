// Frames written as pictures: each frame as a viewer shows it while the
// animation plays (lorvane-cli render's pictures), one PNG file each.
#pragma once

#include <string>
#include <vector>

namespace lorvane {

class GIFImage;

// Save As's entry for them, after the GIF one.
inline constexpr const char* kFramesAsPngFilter = "PNG: кадры по отдельности (*.png)|*.png";

// The files WriteFramesAsPng writes for path NAME.png (or NAME):
// NAME-000.png, NAME-001.png, ..., one for each of count frames, numbered
// with at least three digits.
std::vector<std::string> FramePictureNames(const std::string& path, int count);

// Writes every frame of the document, composed from the first frame on as
// playback composes it, RGBA and transparent where nothing is drawn, to the
// files FramePictureNames gives. Each file is replaced only once it is
// whole. Raises a GIF error for a document without frames or without a
// screen, and the file's error when one cannot be written (the files before
// it stay written).
void WriteFramesAsPng(GIFImage& document, const std::string& path);

}  // namespace lorvane
