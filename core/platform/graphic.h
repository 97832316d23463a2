// Graphic: the abstract picture every picture class derives from. It carries
// the change and progress events and the Modified, Transparent and
// PaletteModified flags, and loads and saves itself through streams.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/persistent.h"

namespace lorvane {

class Canvas;
class Clipboard;
class Stream;

// One colour-table entry in the device-independent bitmap layout.
struct RGBQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
  friend bool operator==(const RGBQuad&, const RGBQuad&) = default;
};

// A logical palette; empty means "no palette".
using Palette = std::vector<RGBQuad>;

enum ProgressStage : uint8_t { psStarting, psRunning, psEnding };

using NotifyEvent = std::function<void(Object* sender)>;
using ProgressEvent = std::function<void(Object* sender, ProgressStage stage, uint8_t percentDone,
                                         bool redrawNow, const Rect& rect, const std::string& message)>;

class Graphic : public Persistent {
 public:
  const char* ClassName() const override { return "TGraphic"; }

  virtual void Draw(Canvas& canvas, const Rect& rect) = 0;
  virtual bool GetEmpty() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual Palette GetPalette() { return {}; }
  virtual bool GetTransparent() { return transparent_; }
  virtual void SetTransparent(bool value);

  // The default compares class and saved form.
  virtual bool Equals(Graphic* other);

  virtual void LoadFromStream(Stream& stream) = 0;
  virtual void SaveToStream(Stream& stream) = 0;
  // Component-stream form; the base delegates to LoadFromStream/SaveToStream.
  virtual void ReadData(Stream& stream);
  virtual void WriteData(Stream& stream);

  // Opens the file and loads it with LoadFromStream.
  virtual void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

  // Clipboard exchange. SaveToClipboardFormat places this graphic's forms on
  // a clipboard the caller has emptied (see CopyToClipboard);
  // LoadFromClipboardFormat loads from the clipboard, format naming the
  // clipboard format that led to this class. The base fails with
  // EInvalidGraphic "Clipboard does not support <class name>".
  virtual void SaveToClipboardFormat(Clipboard& clipboard);
  virtual void LoadFromClipboardFormat(Clipboard& clipboard, const std::string& format);

  bool Empty() { return GetEmpty(); }
  int Width() { return GetWidth(); }
  int Height() { return GetHeight(); }
  bool Transparent() { return GetTransparent(); }

  bool Modified() const { return modified_; }
  // Setting true notifies like Changed; false only clears the flag.
  void SetModified(bool value);
  bool PaletteModified() const { return paletteModified_; }
  void SetPaletteModified(bool value) { paletteModified_ = value; }

  NotifyEvent OnChange;
  ProgressEvent OnProgress;

 protected:
  // Sets Modified and calls OnChange with this graphic as sender.
  virtual void Changed(Object* sender);
  // Calls OnProgress when it is set.
  virtual void Progress(Object* sender, ProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const Rect& rect, const std::string& message);

  bool transparent_ = false;

 private:
  bool modified_ = false;
  bool paletteModified_ = false;
};

}  // namespace lorvane
