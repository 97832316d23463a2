#include "platform/clipboard.h"

#include <algorithm>
#include <utility>

#include "platform/bitmap.h"
#include "platform/stream.h"

namespace lorvane {

bool Clipboard::HasFormat(const std::string& format) {
  const std::vector<std::string> formats = Formats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

void CopyToClipboard(Clipboard& clipboard, Graphic& graphic) {
  clipboard.Clear();
  if (auto* bitmap = dynamic_cast<Bitmap*>(&graphic))
    clipboard.SetBitmap(*bitmap);
  else
    graphic.SaveToClipboardFormat(clipboard);
}

void MemoryClipboard::Clear() { entries_.clear(); }

std::vector<std::string> MemoryClipboard::Formats() {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

std::optional<std::vector<uint8_t>> MemoryClipboard::GetData(const std::string& format) {
  if (format == kBitmapClipboardFormat) return std::nullopt;
  for (const auto& entry : entries_)
    if (entry.first == format) return entry.second;
  return std::nullopt;
}

void MemoryClipboard::SetData(const std::string& format, std::vector<uint8_t> data) {
  for (auto& entry : entries_)
    if (entry.first == format) {
      entry.second = std::move(data);
      return;
    }
  entries_.emplace_back(format, std::move(data));
}

bool MemoryClipboard::GetBitmap(Bitmap& dest) {
  for (auto& entry : entries_)
    if (entry.first == kBitmapClipboardFormat) {
      // The stream borrows the bytes and hands them back: a large bitmap is
      // not copied just to be read.
      MemoryStream stream;
      stream.Adopt(std::move(entry.second));
      try {
        dest.LoadFromStream(stream);
      } catch (...) {
        entry.second = stream.TakeBytes();
        throw;
      }
      entry.second = stream.TakeBytes();
      return true;
    }
  return false;
}

void MemoryClipboard::SetBitmap(Bitmap& source) {
  MemoryStream stream;
  source.SaveToStream(stream);
  std::vector<uint8_t> data = stream.TakeBytes();
  auto placed = std::find_if(entries_.begin(), entries_.end(),
                             [](const auto& entry) { return entry.first == kBitmapClipboardFormat; });
  // An empty bitmap has no BMP form, and an entry of no bytes could not be
  // read back: nothing is placed (and an earlier bitmap is gone).
  if (data.empty()) {
    if (placed != entries_.end()) entries_.erase(placed);
    return;
  }
  if (placed != entries_.end())
    placed->second = std::move(data);
  else
    entries_.emplace_back(kBitmapClipboardFormat, std::move(data));
}

}  // namespace lorvane
