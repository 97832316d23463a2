/*
 * Gives decoded pictures their shared behaviour. Loading reads the rest of the stream and decodes
 * it through the subclass's Decode. It checks the result's pixel count and the current picture
 * limits, and only then replaces the image, the alpha flag and the kept source bytes together.
 * Saving writes those source bytes back unchanged, so nothing is re-encoded. Copying needs the
 * same dynamic type and class name, and a picture without transparency converts to a bitmap
 * through 24-bit pixels.
 */
#include "platform/argb_picture.h"

#include <cstring>
#include <typeinfo>

#include "platform/bitmap.h"
#include "platform/bmp_format.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {

void ArgbPicture::Assign(Persistent* source) {
  if (!source) {
    image_ = {};
    hasAlpha_ = false;
    source_.clear();
    Changed(this);
    return;
  }
  auto* picture = dynamic_cast<ArgbPicture*>(source);
  // Both the dynamic type and the class name must match; anything else goes to the Graphic base.
  if (picture && typeid(*picture) == typeid(*this) && std::strcmp(picture->ClassName(), ClassName()) == 0) {
    // Assigning a picture to itself returns without signalling a change.
    if (picture == this) return;
    image_ = picture->image_;
    hasAlpha_ = picture->hasAlpha_;
    source_ = picture->source_;
    Changed(this);
    return;
  }
  Graphic::Assign(source);
}

void ArgbPicture::AssignTo(Persistent* dest) {
  auto* bitmap = dynamic_cast<Bitmap*>(dest);
  // The Graphic base handles a destination that is not a bitmap, and any picture with
  // transparency.
  if (!bitmap || hasAlpha_) {
    Graphic::AssignTo(dest);
    return;
  }
  if (image_.Empty()) {
    bitmap->Assign(nullptr);
    return;
  }
  Bitmap copy;
  copy.NewDib(image_.width, image_.height, 24);
  for (int y = 0; y < image_.height; ++y) {
    uint8_t* row = copy.ScanLine(y);
    for (int x = 0; x < image_.width; ++x) {
      const uint32_t pixel = image_.At(x, y);
      // Each 0xAARRGGBB value is stored as blue, green and red bytes. Dropping alpha loses nothing
      // here, because hasAlpha_ is false only when every pixel is fully opaque.
      row[3 * x] = static_cast<uint8_t>(pixel);
      row[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(pixel >> 16);
    }
  }
  bitmap->Assign(&copy);
}

void ArgbPicture::Draw(Canvas& canvas, const Rect& rect) { DrawArgbImage(canvas, rect, image_); }

void ArgbPicture::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a picture"); }

void ArgbPicture::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a picture"); }

void ArgbPicture::LoadFromStream(Stream& stream) {
  const int64_t remaining = stream.Size() - stream.Position();
  std::vector<uint8_t> data(static_cast<size_t>(remaining > 0 ? remaining : 0));
  if (!data.empty()) stream.ReadBuffer(data.data(), data.size());
  ArgbImage image = Decode(data);
  // All checks happen before any member is assigned, so a failed load leaves the picture as it
  // was.
  if (image.Empty() || image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    throw EInvalidGraphic("Picture image is not valid");
  const PictureLimits& limits = CurrentPictureLimits();
  if (!limits.Allows(image.width, image.height))
    throw EInvalidGraphic(Format("Picture image is too large (%d x %d pixels; %s)", image.width, image.height,
                                 DescribePictureLimits(limits).c_str()));
  // Alpha is scanned once at load; GetTransparent and AssignTo read this flag instead.
  hasAlpha_ = image.HasAlpha();
  image_ = std::move(image);
  source_ = std::move(data);
  Changed(this);
}

void ArgbPicture::SaveToStream(Stream& stream) {
  if (!source_.empty()) stream.WriteBuffer(source_.data(), source_.size());
}

}  // namespace lorvane
