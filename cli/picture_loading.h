// Loading any picture file the command line accepts.
#pragma once

#include <memory>
#include <string>

#include "platform/graphic.h"

namespace lorvane::cli {

// Registers every picture format this program was built with; called once
// at start.
void RegisterPictureFormats();

// Loads the picture, the picture registry choosing its class by the file's
// extension.
std::unique_ptr<Graphic> LoadPicture(const std::string& path);

}  // namespace lorvane::cli
