// GIFImage::DetachedCopy: a document another thread may save. Reference
// counts of GIFItem and GIFData are not atomic, so the copy takes objects of
// its own; the raster bytes inside them are shared through MemoryStream's
// copy on write, whose count is atomic.
#include <memory>

#include "model/gif_image.h"

namespace lorvane {
namespace {

GIFItem* CopyItem(const GIFItem& item) {
  auto copy = std::make_unique<GIFItem>();
  if (item.ImageData) copy->ImageData = std::make_unique<MemoryStream>(*item.ImageData);
  copy->Size = item.Size;
  copy->BitsPerPixel = item.BitsPerPixel;
  copy->ColorTable = item.ColorTable;
  copy->Reference();
  return copy.release();
}

}  // namespace

std::unique_ptr<GIFImage> GIFImage::DetachedCopy() const {
  auto copy = std::make_unique<GIFImage>();
  auto data = std::make_unique<GIFData>();
  if (data_) {
    data->Comment = data_->Comment;
    if (auto trailing = CopyExtensionList(&data_->Trailing)) data->Trailing = std::move(*trailing);
    data->AspectRatio = data_->AspectRatio;
    data->ReadScreenFlags = data_->ReadScreenFlags;
    data->ReadBackgroundIndex = data_->ReadBackgroundIndex;
    data->BitsPerPixel = data_->BitsPerPixel;
    data->ColorTable = data_->ColorTable;
  }
  data->Reference();
  SharedImage::Release(copy->data_);
  copy->data_ = data.release();

  copy->formatVersion_ = formatVersion_;
  copy->fileScreen_ = fileScreen_;
  copy->loopBlockRead_ = loopBlockRead_;
  copy->readNotes_ = readNotes_;
  copy->frameIndex_ = frameIndex_;
  copy->logicalWidth_ = logicalWidth_;
  copy->logicalHeight_ = logicalHeight_;
  copy->background_ = background_;
  copy->loopEnabled_ = loopEnabled_;
  copy->damaged_ = damaged_;
  copy->repeats_ = repeats_;

  copy->frames_.reserve(frames_.size());
  for (const auto& from : frames_) {
    std::unique_ptr<GIFFrame> frame = copy->NewFrame();
    GIFItem* item = CopyItem(*from->item_);
    SharedImage::Release(frame->item_);
    frame->item_ = item;
    // Decoded pictures are a cache the writer does not need; a frame
    // without a raster has nothing else.
    if (!from->item_->HasImageData() && from->bitmap_) {
      frame->bitmap_ = std::make_unique<lorvane::Bitmap>();
      frame->bitmap_->Assign(from->bitmap_.get());
    }
    frame->extensions_ = CopyExtensionList(from->extensions_.get());
    frame->origin_ = from->origin_;
    frame->interlace_ = from->interlace_;
    frame->damaged_ = from->damaged_;
    frame->damageNote_ = from->damageNote_;
    frame->rasterChecked_ = from->rasterChecked_;
    frame->decodedDamage_ = from->decodedDamage_;
    frame->keepsFileScreen_ = from->keepsFileScreen_;
    frame->grayscale_ = from->grayscale_;
    frame->hasLocalColorTable_ = from->hasLocalColorTable_;
    frame->transparentColor_ = from->transparentColor_;
    frame->delay_ = from->delay_;
    frame->disposal_ = from->disposal_;
    copy->frames_.push_back(std::move(frame));
  }
  return copy;
}

}  // namespace lorvane
