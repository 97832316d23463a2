/*
 * Keeps the process-wide limits in one function-local static, built with the defaults on first
 * use, which the getter and the setter share.
 */
#include "platform/picture_limits.h"

#include "platform/exceptions.h"

namespace lorvane {
namespace {

PictureLimits& Limits() {
  static PictureLimits limits;
  return limits;
}

}  // namespace

const PictureLimits& CurrentPictureLimits() { return Limits(); }

void SetPictureLimits(const PictureLimits& limits) { Limits() = limits; }

std::string DescribePictureLimits(const PictureLimits& limits) {
  // The cast makes the argument match %lld whatever type int64_t is.
  return Format("at most %d x %d and %lld pixels", limits.MaxWidth, limits.MaxHeight,
                static_cast<long long>(limits.MaxPixels));
}

}  // namespace lorvane
