// Icon: a Windows icon ("ico") or cursor ("cur") file with every image of
// its directory decoded into pixels with alpha.
//
// Images come as device-independent bitmaps of 1, 4, 8, 16, 24 or 32 bits
// per pixel followed by an AND mask (a set mask bit is transparent; 32-bit
// images with alpha use their alpha instead), or as PNG files, which are
// decoded through the picture registry's "png" loader when one is
// registered and skipped otherwise. The largest image, the deepest among
// equally large ones, is the one shown.
//
// Like the platform's icon, it always reports itself transparent and a
// bitmap cannot take it over: a GIF frame draws it onto its own background
// colour instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/argb_image.h"
#include "platform/geometry.h"
#include "platform/graphic.h"

namespace lorvane {

// One decoded directory entry.
struct IconImage {
  int bitCount = 0;  // bits per pixel of the stored image; 32 for PNG images
  Point hotspot;     // cursors only; (0, 0) for icons
  ArgbImage image;
};

class Icon : public Graphic {
 public:
  const char* ClassName() const override { return "TIcon"; }

  // Takes a copy of another icon; no source empties.
  void Assign(Persistent* source) override;

  // Draws the shown image scaled into rect through its mask.
  void Draw(Canvas& canvas, const Rect& rect) override;
  bool GetEmpty() override { return images_.empty(); }
  int GetWidth() override;
  int GetHeight() override;
  // "Cannot change the size of an icon".
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool GetTransparent() override { return true; }
  void SetTransparent(bool) override {}

  // Reads an ICO or CUR file image from the stream's position to its end.
  // A file that is not one, or in which no image can be decoded, raises
  // EInvalidGraphic "Icon image is not valid" and leaves the icon as it was.
  // Entries whose data lie outside the file, or overlap the data of an
  // earlier entry, are skipped.
  void LoadFromStream(Stream& stream) override;
  // Writes the file image as loaded; an empty icon writes nothing.
  void SaveToStream(Stream& stream) override;

  // "Clipboard does not support Icons".
  void LoadFromClipboardFormat(Clipboard& clipboard, const std::string& format) override;
  void SaveToClipboardFormat(Clipboard& clipboard) override;

  // True for a cursor file (directory type 2).
  bool IsCursor() const { return cursor_; }
  // Decoded images in directory order (entries that could not be decoded
  // are left out).
  const std::vector<IconImage>& Images() const { return images_; }
  // Index into Images of the image shown; -1 when empty.
  int ShownIndex() const { return shown_; }
  // The image shown; only for a non-empty icon.
  const IconImage& Shown() const { return images_[static_cast<size_t>(shown_)]; }

 private:
  std::vector<IconImage> images_;
  int shown_ = -1;
  bool cursor_ = false;
  std::vector<uint8_t> source_;  // the file image as loaded
};

}  // namespace lorvane
