/*
 * Loads the GIF, putting the path in front of any load error's message before rethrowing it, then
 * runs CheckRaster on each frame and keeps one message per frame, left empty for frames that pass.
 */
#include "checked_load.h"

#include "model/gif_image.h"
#include "platform/exceptions.h"

namespace lorvane::cli {

std::vector<std::string> LoadAndCheck(GIFImage& image, const std::string& path) {
  try {
    image.LoadFromFile(path);
  } catch (Exception& e) {
    e.PrefixMessage(path + ": ");
    throw;
  }
  std::vector<std::string> undecodable(static_cast<size_t>(image.Count()));
  for (int i = 0; i < image.Count(); ++i) {
    try {
      image.Frames(i)->CheckRaster();
    } catch (const Exception& e) {
      undecodable[static_cast<size_t>(i)] = e.what();
    }
  }
  return undecodable;
}

}  // namespace lorvane::cli
