// RasterImage: PNG, JPEG, WebP and TIFF files, decoded by Qt's image
// plugins. Multi-image files (animated WebP, multi-page TIFF) give their
// first image.
#pragma once

#include <string>

#include "platform/argb_picture.h"

namespace lorvane {

class RasterImage : public ArgbPicture {
 public:
  // qtFormat: the plugin tried first ("png", "jpeg", "webp", "tiff"); the
  // file's content decides when that plugin does not recognise it.
  // className: the name the class answers with, e.g. "TPngImage".
  RasterImage(std::string qtFormat, std::string className)
      : qtFormat_(std::move(qtFormat)), className_(std::move(className)) {}

  const char* ClassName() const override { return className_.c_str(); }

 protected:
  // Raises EInvalidGraphic "<FORMAT> image is not valid: <reason>".
  ArgbImage Decode(const std::vector<uint8_t>& data) override;

 private:
  std::string qtFormat_;
  std::string className_;
};

}  // namespace lorvane
