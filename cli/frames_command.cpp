/*
 * Decodes every frame of a GIF and writes each one as a BMP named frame-000.bmp, frame-001.bmp and
 * so on into dir, creating the folder if needed. It then prints the count and returns 0.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "model/gif_image.h"
#include "platform/stream.h"

namespace lorvane::cli {

int Frames(const std::string& path, const std::string& dir) {
  GIFImage image;
  image.LoadFromFile(path);
  image.DecodeAllFrames();
  std::filesystem::create_directories(dir);
  for (int i = 0; i < image.Count(); ++i) {
    MemoryStream bmp;
    image.Frames(i)->DecodeToBitmapStream(bmp);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.bmp", i);
    bmp.SaveToFile((std::filesystem::path(dir) / name).string());
  }
  std::printf("%d frames written to %s\n", image.Count(), dir.c_str());
  return 0;
}

}  // namespace lorvane::cli
