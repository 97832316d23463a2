// The pixel layouts a bitmap can report.
#pragma once

#include <cstdint>

namespace lorvane {

enum PixelDepth : uint8_t {
  pdDevice,  // the display's own form
  pd1Bit,
  pd4Bit,
  pd8Bit,
  pd15Bit,
  pd16Bit,
  pd24Bit,
  pd32Bit,
  pdCustom,
};

}  // namespace lorvane
