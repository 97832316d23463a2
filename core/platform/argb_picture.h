// ArgbPicture: the base of picture classes whose files are decoded, once, by
// a library into 32-bit pixels with alpha (PNG, JPEG, SVG, metafiles...).
//
// A picture with transparency behaves like an icon: it reports itself
// transparent, a bitmap cannot take it over (the conversion error), and it
// draws its pixels that are at least half opaque without blending. A picture
// without transparency is an ordinary bitmap: a bitmap takes it over as a
// 24-bit image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/argb_image.h"
#include "platform/graphic.h"

namespace lorvane {

class ArgbPicture : public Graphic {
 public:
  // Takes a copy of another picture of the same class (and class name); no
  // source empties.
  void Assign(Persistent* source) override;
  // A bitmap destination receives the pixels when the picture has no
  // transparency; anything else fails with the conversion error.
  void AssignTo(Persistent* dest) override;

  void Draw(Canvas& canvas, const Rect& rect) override;
  bool GetEmpty() override { return image_.Empty(); }
  int GetWidth() override { return image_.width; }
  int GetHeight() override { return image_.height; }
  // Decoded pictures keep their size: EInvalidGraphicOperation.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool GetTransparent() override { return hasAlpha_; }
  // Transparency is the picture's own; setting it changes nothing.
  void SetTransparent(bool) override {}

  // Reads from the stream's position to its end and decodes. A failure
  // raises (EInvalidGraphic with the decoder's reason, or EReadError) and
  // leaves the picture as it was.
  void LoadFromStream(Stream& stream) override;
  // Writes the bytes the picture was loaded from; an empty picture writes
  // nothing.
  void SaveToStream(Stream& stream) override;

  const ArgbImage& Image() const { return image_; }

 protected:
  // Decodes a whole file image into pixels. Raises on failure; an empty
  // result counts as a failure too.
  virtual ArgbImage Decode(const std::vector<uint8_t>& data) = 0;

 private:
  ArgbImage image_;
  bool hasAlpha_ = false;
  std::vector<uint8_t> source_;  // the file image as loaded
};

}  // namespace lorvane
