// Picture limits set for one test and put back afterwards.
#pragma once

#include "platform/picture_limits.h"

namespace lorvane::test {

class ScopedPictureLimits {
 public:
  explicit ScopedPictureLimits(const PictureLimits& limits) : saved_(CurrentPictureLimits()) {
    SetPictureLimits(limits);
  }
  ~ScopedPictureLimits() { SetPictureLimits(saved_); }
  ScopedPictureLimits(const ScopedPictureLimits&) = delete;
  ScopedPictureLimits& operator=(const ScopedPictureLimits&) = delete;

 private:
  PictureLimits saved_;
};

}  // namespace lorvane::test
