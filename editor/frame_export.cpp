/*
 * Writes each frame as its own PNG: FramePictureNames builds the file names, then RgbaPlayback
 * composes the frames in order, and each composed picture is encoded and saved atomically under
 * the next name.
 */
#include "editor/frame_export.h"

#include <cctype>
#include <cstdio>

#include "codec/png_writer.h"
#include "model/gif_image.h"
#include "model/gif_types.h"
#include "platform/atomic_file.h"
#include "player/rgba_playback.h"

namespace lorvane {

std::vector<std::string> FramePictureNames(const std::string& path, int count) {
  std::string base = path;
  // Only a name longer than four characters loses a case-insensitive ".png", so "Anim.PNG" gives
  // "Anim-000.png" while ".png" alone stays as the base.
  if (base.size() > 4) {
    std::string extension = base.substr(base.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") base.resize(base.size() - 4);
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char number[16];
    // Numbers are zero-padded to three digits and grow past 999, so frame 1000 gives "-1000.png".
    std::snprintf(number, sizeof number, "-%03d.png", i);
    names.push_back(base + number);
  }
  return names;
}

void WriteFramesAsPng(GIFImage& document, const std::string& path) {
  if (document.Count() == 0) RaiseGIFError("No GIF Data to write");
  // A picture of no pixels would make a broken PNG.
  if (document.LogicalWidth() == 0 || document.LogicalHeight() == 0)
    RaiseGIFError("The animation has no picture to write");
  const std::vector<std::string> names = FramePictureNames(path, document.Count());
  RgbaPlayback playback(document);
  for (const std::string& name : names) {
    // Stops once playback has no frame left, so no file is written past the last frame it shows.
    if (!playback.Step()) break;
    const std::vector<uint8_t> png = EncodeRgbaPng(playback.Width(), playback.Height(), playback.Pixels());
    SaveFileAtomically(name, [&](Stream& file) { file.WriteBuffer(png.data(), png.size()); });
  }
}

}  // namespace lorvane
