/*
 * Keeps the registered file and clipboard formats in two vectors searched front to back, so each
 * lookup returns the earliest match and filters list formats in registration order. LoadPicture
 * tries the extension's loader first, then the loaders whose signatures accept the file's first
 * bytes, and otherwise rethrows the first error it kept, with the path put in front. Clipboard
 * loading follows the clipboard's own format order, reading the bitmap format itself and any
 * registered name through its factory.
 */
#include "platform/picture_registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

std::string NormalExtension(const std::string& extension) {
  std::string result = extension;
  // Only one leading dot goes: ".GIF" becomes "gif", "..x" becomes ".x".
  if (!result.empty() && result[0] == '.') result.erase(0, 1);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool Matches(const std::string& className, const std::string& wanted) {
  // An empty name or kAllGraphicClasses selects every class.
  return wanted.empty() || wanted == kAllGraphicClasses || className == wanted;
}

std::vector<uint8_t> ReadHead(const std::string& path) {
  FileStream file(path, FileMode::OpenRead);
  std::vector<uint8_t> head(kPictureHeadSize);
  // Read rather than ReadBuffer, so a file shorter than kPictureHeadSize gives a shorter head
  // instead of an error.
  head.resize(file.Read(head.data(), head.size()));
  return head;
}

std::unique_ptr<Graphic> LoadAs(const PictureFormat& format, const std::string& path) {
  std::unique_ptr<Graphic> graphic = format.factory();
  graphic->LoadFromFile(path);
  return graphic;
}

}  // namespace

bool HeadHas(std::span<const uint8_t> head, size_t offset, std::string_view bytes) {
  // The size is checked against offset before subtracting, so the unsigned difference cannot wrap:
  // a 3-byte head with offset 8 gives false.
  return head.size() >= offset && head.size() - offset >= bytes.size() &&
         std::memcmp(head.data() + offset, bytes.data(), bytes.size()) == 0;
}

PictureRegistry& PictureRegistry::Instance() {
  static PictureRegistry registry;
  return registry;
}

void PictureRegistry::RegisterFileFormat(const std::string& extension, const std::string& description,
                                         const std::string& className, GraphicFactory factory,
                                         PictureSignature signature) {
  PictureFormat format{NormalExtension(extension), description, className, std::move(factory),
                       std::move(signature)};
  for (PictureFormat& existing : fileFormats_)
    if (existing.extension == format.extension) {
      // Replacing in place keeps the format's place in the filter and signature order.
      existing = std::move(format);
      return;
    }
  fileFormats_.push_back(std::move(format));
}

void PictureRegistry::RegisterClipboardFormat(const std::string& formatName, const std::string& className,
                                              GraphicFactory factory) {
  ClipboardPictureFormat format{formatName, className, std::move(factory)};
  for (ClipboardPictureFormat& existing : clipboardFormats_)
    if (existing.formatName == formatName) {
      existing = std::move(format);
      return;
    }
  clipboardFormats_.push_back(std::move(format));
}

void PictureRegistry::UnregisterGraphicClass(const std::string& className) {
  // Both lists are cleared of the class, so neither a file nor a clipboard entry outlives it.
  std::erase_if(fileFormats_, [&](const PictureFormat& f) { return f.className == className; });
  std::erase_if(clipboardFormats_, [&](const ClipboardPictureFormat& f) { return f.className == className; });
}

const PictureFormat* PictureRegistry::FindByExtension(const std::string& extension) const {
  const std::string wanted = NormalExtension(extension);
  for (const PictureFormat& format : fileFormats_)
    if (format.extension == wanted) return &format;
  return nullptr;
}

const ClipboardPictureFormat* PictureRegistry::FindClipboardFormat(const std::string& formatName) const {
  for (const ClipboardPictureFormat& format : clipboardFormats_)
    if (format.formatName == formatName) return &format;
  return nullptr;
}

std::vector<const PictureFormat*> PictureRegistry::FindBySignature(std::span<const uint8_t> head) const {
  std::vector<const PictureFormat*> found;
  for (const PictureFormat& format : fileFormats_)
    if (format.signature && format.signature(head)) found.push_back(&format);
  return found;
}

std::unique_ptr<Graphic> PictureRegistry::LoadPicture(const std::string& path) const {
  try {
    // The path's extension keeps its dot, which NormalExtension removes: "a.PNG" gives "png"; a
    // name with no extension gives "".
    const std::string extension = NormalExtension(std::filesystem::path(path).extension().string());
    std::exception_ptr firstError;
    std::vector<std::string> triedClasses;
    if (const PictureFormat* format = FindByExtension(extension)) {
      try {
        return LoadAs(*format, path);
      } catch (const EAbort&) {
        throw;
      } catch (const Exception&) {
        // The extension loader's error is kept as the one to raise if no signature loader
        // succeeds.
        firstError = std::current_exception();
        triedClasses.push_back(format->className);
      }
    } else {
      firstError = std::make_exception_ptr(
          EInvalidGraphic(Format("Unknown picture file extension (.%s)", extension.c_str())));
    }

    // The extension may not tell the truth (favicons are often PNG files
    // named .ico); the first bytes get a say. A class is tried once: its
    // loader already knows every variant it reads.
    std::vector<uint8_t> head;
    // If the file cannot even be opened for its head, the error from the extension step is raised,
    // not the open error.
    try {
      head = ReadHead(path);
    } catch (const Exception&) {
      std::rethrow_exception(firstError);
    }
    for (const PictureFormat* format : FindBySignature(head)) {
      // A class already tried through its extension, or through an earlier signature, is skipped.
      if (std::find(triedClasses.begin(), triedClasses.end(), format->className) != triedClasses.end()) continue;
      triedClasses.push_back(format->className);
      try {
        return LoadAs(*format, path);
      } catch (const EAbort&) {
        throw;
      } catch (const Exception&) {
        // The content only looked like this format; the first error says
        // more about what the user asked for.
      }
    }
    // The exception is caught by reference below, so PrefixMessage changes the object that the
    // bare throw sends on, keeping its class.
    std::rethrow_exception(firstError);
  } catch (Exception& error) {
    // Name the file, unless the message does already; EAbort is never shown.
    if (!dynamic_cast<EAbort*>(&error) && error.Message().find(path) == std::string::npos)
      error.PrefixMessage(path + ": ");
    throw;
  }
}

std::unique_ptr<Graphic> PictureRegistry::LoadFromClipboard(Clipboard& clipboard) const {
  for (const std::string& name : clipboard.Formats()) {
    // The bitmap format is read directly; if GetBitmap fails, later formats still get their turn.
    if (name == kBitmapClipboardFormat) {
      auto bitmap = std::make_unique<Bitmap>();
      if (clipboard.GetBitmap(*bitmap)) return bitmap;
      continue;
    }
    if (const ClipboardPictureFormat* format = FindClipboardFormat(name)) {
      std::unique_ptr<Graphic> graphic = format->factory();
      graphic->LoadFromClipboardFormat(clipboard, name);
      return graphic;
    }
  }
  // Also reached for a clipboard with no formats.
  throw EInvalidGraphic("Unsupported clipboard format");
}

bool PictureRegistry::CanLoadFromClipboard(Clipboard& clipboard) const {
  for (const std::string& name : clipboard.Formats())
    if (name == kBitmapClipboardFormat || FindClipboardFormat(name)) return true;
  return false;
}

std::string PictureRegistry::GraphicFilter(const std::string& className) const {
  std::vector<const PictureFormat*> formats;
  for (const PictureFormat& format : fileFormats_)
    if (Matches(format.className, className)) formats.push_back(&format);

  std::string filter;
  // With formats gif and bmp the string starts "All (*.gif;*.bmp)|*.gif;*.bmp"; with a single
  // format no "All" entry is made.
  if (formats.size() > 1) {
    std::string patterns;
    for (const PictureFormat* format : formats) {
      if (!patterns.empty()) patterns += ';';
      patterns += "*." + format->extension;
    }
    filter = "All (" + patterns + ")|" + patterns;
  }
  for (const PictureFormat* format : formats) {
    // Entries are separated by '|', as are the description and the pattern inside each entry.
    if (!filter.empty()) filter += '|';
    filter += format->description + " (*." + format->extension + ")|*." + format->extension;
  }
  return filter;
}

std::string PictureRegistry::GraphicExtension(const std::string& className) const {
  for (const PictureFormat& format : fileFormats_)
    if (Matches(format.className, className)) return format.extension;
  return "";
}

}  // namespace lorvane
