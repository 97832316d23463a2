/*
 * Holds the shared behaviour of Graphic. Flag setters notify through Changed, the one path that
 * sets Modified and calls OnChange. Equality compares the saved forms. File and component-stream
 * loading and saving run through LoadFromStream and SaveToStream, and the clipboard methods fail
 * unless a subclass overrides them.
 */
#include "platform/graphic.h"

#include <cstring>
#include <typeinfo>

#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {

void Graphic::SetTransparent(bool value) {
  // Only a real change notifies, so setting the same value leaves Modified and OnChange untouched.
  if (value != transparent_) {
    transparent_ = value;
    Changed(this);
  }
}

bool Graphic::Equals(Graphic* other) {
  if (!other) return false;
  if (other == this) return true;
  // Compares dynamic types, so a subclass never equals its base even when their saved bytes match.
  if (typeid(*other) != typeid(*this)) return false;
  if (GetEmpty() != other->GetEmpty()) return false;
  // Two empty graphics of one class are equal without saving either.
  if (GetEmpty()) return true;
  MemoryStream mine;
  MemoryStream theirs;
  SaveToStream(mine);
  other->SaveToStream(theirs);
  return mine.Length() == theirs.Length() &&
         (mine.Length() == 0 || std::memcmp(mine.Memory(), theirs.Memory(), mine.Length()) == 0);
}

void Graphic::ReadData(Stream& stream) { LoadFromStream(stream); }

void Graphic::WriteData(Stream& stream) { SaveToStream(stream); }

void Graphic::LoadFromFile(const std::string& path) {
  FileStream file(path, FileMode::OpenRead);
  LoadFromStream(file);
}

void Graphic::SaveToFile(const std::string& path) {
  // Built in memory first: a picture that fails to save never touches the
  // disk.
  MemoryStream data;
  SaveToStream(data);
  SaveFileAtomically(path, [&](Stream& file) { file.WriteBuffer(data.Memory(), data.Length()); });
}

void Graphic::SaveToClipboardFormat(Clipboard&) {
  throw EInvalidGraphic(Format("Clipboard does not support %s", ClassName()));
}

void Graphic::LoadFromClipboardFormat(Clipboard&, const std::string&) {
  throw EInvalidGraphic(Format("Clipboard does not support %s", ClassName()));
}

// Clearing the flag does not call OnChange; only setting it does.
void Graphic::SetModified(bool value) {
  if (value)
    Changed(this);
  else
    modified_ = false;
}

void Graphic::Changed(Object* /*sender*/) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void Graphic::Progress(Object* sender, ProgressStage stage, uint8_t percentDone, bool redrawNow,
                       const Rect& rect, const std::string& message) {
  if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}

}  // namespace lorvane
