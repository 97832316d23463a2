// Reference-counted data shared between documents assigned from one another:
// the animation-wide GIFData and the per-frame encoded raster GIFItem.
// Counting is not atomic: documents live on one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "model/extension.h"
#include "model/gif_types.h"
#include "platform/geometry.h"
#include "platform/stream.h"

namespace lorvane {

class SharedImage {
 public:
  virtual ~SharedImage() = default;
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  void Reference() { ++refCount_; }
  // Drops one reference; the last one frees the data (after FreeHandle). No
  // effect on no object.
  static void Release(SharedImage* image);
  int32_t RefCount() const { return refCount_; }

 protected:
  SharedImage() = default;
  virtual void FreeHandle() = 0;

 private:
  int32_t refCount_ = 0;
};

// Animation-wide data of a document.
class GIFData : public SharedImage {
 public:
  StringList Comment;        // document comment, one sub-block per line
  uint8_t AspectRatio = 0;   // screen descriptor byte, kept as read
  // The screen descriptor's colour resolution and sort bits (0x78 of its
  // packed byte) and its background index as a file had them; -1 for a
  // document not read from a file. Metadata readers show them, so a save
  // writes them back while they still say what the document holds.
  int16_t ReadScreenFlags = -1;
  int16_t ReadBackgroundIndex = -1;
  uint8_t BitsPerPixel = 0;  // size exponent of the global table (1..8)
  GIFColors ColorTable;      // the global colour table
  // Blocks after the last image that the document does not interpret
  // (application, plain text and unknown extensions), in file order; written
  // back after the last frame, before the document comment.
  ExtensionList Trailing;

 protected:
  void FreeHandle() override {
    Comment.clear();
    Trailing.clear();
  }
};

// The encoded raster of one frame.
class GIFItem : public SharedImage {
 public:
  // Code size byte, data sub-blocks and terminator, exactly as they follow
  // the image descriptor and local table in a file; may be absent.
  std::unique_ptr<MemoryStream> ImageData;
  Extent Size;               // pixels of the encoded raster
  uint8_t BitsPerPixel = 0;  // colour depth of the raster (1..8)
  GIFColors ColorTable;      // the table the raster's indices refer to

  // True when ImageData holds bytes.
  bool HasImageData() const { return ImageData && ImageData->Length() > 0; }

 protected:
  void FreeHandle() override {
    if (ImageData) ImageData->Clear();
  }
};

}  // namespace lorvane
