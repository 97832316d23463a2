// Clipboard: what the core needs of a system clipboard. It holds named
// formats, each a block of bytes, plus one bitmap, all in the order they
// were placed. The editor plugs in the system clipboard; MemoryClipboard
// serves the command line and the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lorvane {

class Bitmap;
class Graphic;

// The name under which the bitmap appears in Formats().
inline constexpr const char* kBitmapClipboardFormat = "Bitmap";

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Empties the clipboard.
  virtual void Clear() = 0;
  // Format names in the order they were placed; the bitmap appears as
  // kBitmapClipboardFormat.
  virtual std::vector<std::string> Formats() = 0;
  bool HasFormat(const std::string& format);

  // The block placed under a named format, or nothing. A system clipboard
  // may hand back a block larger than the one placed; readers ignore the
  // surplus.
  virtual std::optional<std::vector<uint8_t>> GetData(const std::string& format) = 0;
  // Places a block under a named format, replacing one of that name.
  virtual void SetData(const std::string& format, std::vector<uint8_t> data) = 0;

  // Loads the clipboard's bitmap into dest; false (dest untouched) when there
  // is none. A picture with transparent parts comes as a transparent bitmap
  // (Transparent set, its TransparentColor in those parts), where the
  // clipboard carries transparency. A bitmap that cannot be read raises the
  // bitmap's error.
  virtual bool GetBitmap(Bitmap& dest) = 0;
  // Places a copy of the bitmap, replacing a bitmap placed before; an empty
  // bitmap places nothing and removes the one placed before. A transparent
  // bitmap goes without its TransparentColor where the clipboard carries
  // transparency.
  virtual void SetBitmap(Bitmap& source) = 0;
};

// Puts a graphic on the clipboard the way the platform's clipboard
// assignment does: the clipboard is emptied, then a bitmap places itself
// and any other graphic is asked for its clipboard forms
// (Graphic::SaveToClipboardFormat).
void CopyToClipboard(Clipboard& clipboard, Graphic& graphic);

// A clipboard in memory. The bitmap is kept in its BMP file form, which
// carries no transparency.
class MemoryClipboard : public Clipboard {
 public:
  void Clear() override;
  std::vector<std::string> Formats() override;
  std::optional<std::vector<uint8_t>> GetData(const std::string& format) override;
  void SetData(const std::string& format, std::vector<uint8_t> data) override;
  bool GetBitmap(Bitmap& dest) override;
  void SetBitmap(Bitmap& source) override;

 private:
  // Every format in placing order; the bitmap's bytes are its BMP image.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> entries_;
};

}  // namespace lorvane
