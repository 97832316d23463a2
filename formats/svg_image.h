// SvgImage: an SVG drawing rendered by Qt SVG at its natural size onto
// transparency.
#pragma once

#include "platform/argb_picture.h"

namespace lorvane {

class SvgImage : public ArgbPicture {
 public:
  const char* ClassName() const override { return "TSvgImage"; }

 protected:
  // Raises EInvalidGraphic "SVG image is not valid" (or "has no size",
  // "is too large").
  ArgbImage Decode(const std::vector<uint8_t>& data) override;
};

}  // namespace lorvane
