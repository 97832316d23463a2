// Records of what a document is at one moment, for undo: FrameState for one
// frame, DocumentValues for the animation-wide values. A record never
// changes once made, so the records of unchanged frames are shared between
// the moments that have them.
//
// Encoded rasters (GIFItem) and the animation-wide data (GIFData) are held
// by reference, never copied: a record keeps them alive, and the document's
// writers give themselves a copy before they change data that is shared
// (GIFImage::UniqueData, GIFFrame::UniqueItem). Decoded bitmaps are a cache
// and are not recorded: a frame made from a record decodes its raster again
// on first use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/extension.h"
#include "model/gif_types.h"
#include "model/shared_data.h"
#include "platform/geometry.h"

namespace lorvane {

class Bitmap;
class GIFFrame;
class GIFImage;
struct DamageItem;
enum class RasterDamage : uint8_t;

class FrameState {
 public:
  explicit FrameState(const GIFFrame& frame);
  ~FrameState();
  FrameState(const FrameState&) = delete;
  FrameState& operator=(const FrameState&) = delete;

  // The frame's record: previous when it still describes the frame, else a
  // new one.
  static std::shared_ptr<const FrameState> Of(const GIFFrame& frame, const std::shared_ptr<const FrameState>& previous);
  // Whether the frame is what this record says: the same raster (the very
  // item), properties and extension blocks. What decoding alone finds out
  // (whether the raster was checked) does not count. A frame whose picture
  // is only its bitmap (its encoding failed) is never described: its
  // record holds a copy of the picture, made anew each time.
  bool Describes(const GIFFrame& frame) const;
  // A new frame of owner, as recorded; its bitmap is decoded on first use.
  std::unique_ptr<GIFFrame> MakeFrame(GIFImage& owner) const;

  const GIFItem* Item() const { return item_; }
  // The memory the record itself holds: its fields, its copies of the
  // extension blocks and of a picture without a raster; not the raster.
  size_t Bytes() const;

 private:
  GIFItem* item_;  // referenced
  std::shared_ptr<Bitmap> picture_;  // only for a frame without a raster
  std::unique_ptr<ExtensionList> extensions_;
  Point origin_;
  std::string damageNote_;
  uint32_t delay_;
  Color transparentColor_;
  RasterDamage decodedDamage_;
  uint8_t disposal_;
  bool interlace_;
  bool damaged_;
  bool rasterChecked_;
  bool keepsFileScreen_;
  bool grayscale_;
  bool hasLocalColorTable_;
};

// A document's animation-wide values: its shared data (by reference), the
// version, the screen, background, looping, what reading found, and the
// current frame.
class DocumentValues {
 public:
  // The values of image; the notes of what reading found are shared with
  // previous when they are the same.
  explicit DocumentValues(const GIFImage& image, const DocumentValues* previous = nullptr);
  DocumentValues(const DocumentValues& other);
  DocumentValues& operator=(const DocumentValues& other);
  ~DocumentValues();

  // The same values, the current frame aside: shared data counts as the
  // same when it is the same object or holds the same contents.
  bool SameAs(const DocumentValues& other) const;
  // Gives image these values, the current frame included (kept within its
  // frames), without notifying. Its frames are left as they are.
  void ApplyTo(GIFImage& image) const;

  int FrameIndex() const { return frameIndex_; }
  void SetFrameIndex(int index) { frameIndex_ = index; }
  const GIFData* Data() const { return data_; }
  // The memory the values hold beyond the shared data.
  size_t Bytes() const;

 private:
  GIFData* data_ = nullptr;  // referenced
  std::shared_ptr<const std::vector<DamageItem>> readNotes_;
  Extent fileScreen_;
  int frameIndex_ = -1;
  Color background_ = clNone;
  uint16_t logicalWidth_ = 0;
  uint16_t logicalHeight_ = 0;
  uint16_t repeats_ = 1;
  GIFVersion formatVersion_ = gvNone;
  bool loopBlockRead_ = false;
  bool loopEnabled_ = false;
  bool damaged_ = false;
};

// Whether two extension lists hold the same blocks (an absent list is an
// empty one).
bool SameExtensions(const ExtensionList* a, const ExtensionList* b);

}  // namespace lorvane
