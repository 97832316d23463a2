// Reading a GIF for the commands that report on it (info, info --json).
#pragma once

#include <string>
#include <vector>

namespace lorvane {
class GIFImage;
}

namespace lorvane::cli {

// Reads the GIF at path into image (an error names the file) and decodes
// every frame once, so that damage anywhere is found: returns, per frame,
// why it cannot be decoded, empty where it can.
std::vector<std::string> LoadAndCheck(GIFImage& image, const std::string& path);

}  // namespace lorvane::cli
