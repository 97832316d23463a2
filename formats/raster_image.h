// RasterImage: PNG, JPEG, WebP and TIFF files, decoded by Qt's image
// plugins. The picture itself is the file's first image; an animation the
// plugins can read (an animated WebP) also gives all its frames, composed
// (AnimatedPicture). Other multi-image files (multi-page TIFF) give their
// first image only.
#pragma once

#include <string>

#include "formats/animated_picture.h"
#include "platform/argb_picture.h"

namespace lorvane {

class RasterImage : public ArgbPicture, public AnimatedPicture {
 public:
  // qtFormat: the plugin tried first ("png", "jpeg", "webp", "tiff"); the
  // file's content decides when that plugin does not recognise it.
  // className: the name the class answers with, e.g. "TPngImage".
  RasterImage(std::string qtFormat, std::string className)
      : qtFormat_(std::move(qtFormat)), className_(std::move(className)) {}

  const char* ClassName() const override { return className_.c_str(); }

  // The frames of an animation the plugin reads as one (Qt's
  // supportsAnimation); 1 for any other picture, 0 for an empty one.
  int FrameCount() override;
  // Each frame as the plugin composes it, at the picture's full size, with
  // its delay in milliseconds as the file gives it. A still picture gives
  // itself once. Raises EInvalidGraphic "<FORMAT> image is not valid:
  // <reason>" for a frame that cannot be decoded, or a frame larger than
  // the picture limits allow.
  void ReadFrames(const std::function<void(Graphic& frame, uint32_t delayMs)>& take) override;

 protected:
  // Raises EInvalidGraphic "<FORMAT> image is not valid: <reason>".
  ArgbImage Decode(const std::vector<uint8_t>& data) override;

 private:
  // "PNG", "WEBP", ...: how messages name the format.
  std::string FormatName() const;

  std::string qtFormat_;
  std::string className_;
};

}  // namespace lorvane
