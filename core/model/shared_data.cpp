/*
 * Drops references to shared images; with a count of 1 or less, the image is freed after
 * FreeHandle.
 */
#include "model/shared_data.h"

namespace lorvane {

void SharedImage::Release(SharedImage* image) {
  if (!image) return;
  if (image->refCount_ > 1) {
    --image->refCount_;
    return;
  }
  image->refCount_ = 0;
  image->FreeHandle();
  delete image;
}

}  // namespace lorvane
