// PictureRegistry: the process-wide list of picture formats. A file extension
// or a clipboard format name leads to the graphic class that loads the data;
// the file dialogs' filters and default extensions are built from the same
// list. Each module registers its formats at start-up (RegisterCoreFormats,
// RegisterExtraFormats) and removes its classes at shut-down. A format may
// also say how its first bytes look, so that a file whose extension lies
// about its content (a PNG saved as .ico) still finds its loader.
//
// Used from the user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphic.h"

namespace lorvane {

class Clipboard;

// Creates an empty graphic of a registered class.
using GraphicFactory = std::function<std::unique_ptr<Graphic>()>;

// How many of a file's first bytes a signature sees: enough for the text
// formats too, whose root element may follow an XML declaration, comments
// and a DOCTYPE.
inline constexpr size_t kPictureHeadSize = 1024;

// True when a file's first bytes are of the format. head holds the first
// kPictureHeadSize bytes of the file, or the whole file when it is shorter.
using PictureSignature = std::function<bool(std::span<const uint8_t> head)>;

// True when head holds these bytes at offset: the building block of most
// signatures.
bool HeadHas(std::span<const uint8_t> head, size_t offset, std::string_view bytes);

struct PictureFormat {
  std::string extension;    // lower case, without the dot: "gif"
  std::string description;  // "CompuServe GIF Image"
  std::string className;    // the class's ClassName(): "TGIFImage"
  GraphicFactory factory;
  PictureSignature signature;  // empty: found by its extension only
};

struct ClipboardPictureFormat {
  std::string formatName;  // the clipboard's name for the data: "GIF Image"
  std::string className;
  GraphicFactory factory;
};

// The class name that stands for every registered class in GraphicFilter
// (the platform's base graphic class).
inline constexpr const char* kAllGraphicClasses = "TGraphic";

class PictureRegistry {
 public:
  static PictureRegistry& Instance();

  // Registering an extension again replaces its entry in place.
  void RegisterFileFormat(const std::string& extension, const std::string& description,
                          const std::string& className, GraphicFactory factory,
                          PictureSignature signature = {});
  // Registering a clipboard format again replaces its entry in place.
  void RegisterClipboardFormat(const std::string& formatName, const std::string& className,
                               GraphicFactory factory);
  // Drops every file and clipboard entry of the class.
  void UnregisterGraphicClass(const std::string& className);

  // The entry for an extension, with or without its dot, in any case;
  // nullptr when none is registered.
  const PictureFormat* FindByExtension(const std::string& extension) const;
  const ClipboardPictureFormat* FindClipboardFormat(const std::string& formatName) const;
  // The entries whose signature accepts a file's first bytes, in
  // registration order.
  std::vector<const PictureFormat*> FindBySignature(std::span<const uint8_t> head) const;
  // File formats in registration order.
  const std::vector<PictureFormat>& FileFormats() const { return fileFormats_; }

  // Creates the graphic the file's extension names and loads the file into
  // it. When that loader refuses the file, or nobody registered the
  // extension, the formats the file's first bytes identify (FindBySignature)
  // are tried in turn, each class once; the first that loads it wins. When
  // none does, the first error is raised: the extension's loader's, or
  // EInvalidGraphic "Unknown picture file extension (.%s)".
  // Every error raised here names the file: the message becomes
  // "PATH: message" unless it holds the path already, the exception keeps
  // its class, and EAbort passes untouched.
  std::unique_ptr<Graphic> LoadPicture(const std::string& path) const;

  // Takes the picture on the clipboard: the first of the clipboard's formats,
  // in the clipboard's order, that is the bitmap or a registered clipboard
  // format. Raises EInvalidGraphic "Unsupported clipboard format" when there
  // is none.
  std::unique_ptr<Graphic> LoadFromClipboard(Clipboard& clipboard) const;
  // True when the clipboard holds a format LoadFromClipboard would take.
  bool CanLoadFromClipboard(Clipboard& clipboard) const;

  // The open dialog filter: "Description (*.ext)|*.ext" for every format of
  // the class (of every class for kAllGraphicClasses or an empty name),
  // preceded, when there is more than one, by "All (*.a;*.b)|*.a;*.b".
  std::string GraphicFilter(const std::string& className = kAllGraphicClasses) const;
  // The first extension registered for the class; empty when none.
  std::string GraphicExtension(const std::string& className) const;

 private:
  std::vector<PictureFormat> fileFormats_;
  std::vector<ClipboardPictureFormat> clipboardFormats_;
};

}  // namespace lorvane
