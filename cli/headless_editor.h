// The editor's command layer without a window, for lorvane-cli edit: a view
// that shows nothing, dialogs that answer as the command line asked, and a
// palette picker that picks the entry of a given colour. Errors the layer
// reports to the user (EditorDialogs::ShowError) are kept, so that the
// command line can report them with the file and the operation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/document_commands.h"
#include "editor/editor_view.h"
#include "editor/property_pages.h"
#include "platform/clipboard.h"
#include "platform/color.h"

namespace lorvane::cli {

class HeadlessView : public EditorView {
 public:
  void SetStatus(const std::string&) override {}
  void SetProgress(int) override {}
  void SetCaption(const std::string&) override {}
  void SetCommandEnabled(Command, bool) override {}
  void SetCommandHint(Command, const std::string&) override {}
  void SetScrollRange(int) override {}
  void SetScrollEnabled(bool) override {}
  int ScrollPosition() override { return scrollPosition_; }
  void SetScrollPosition(int position) override { scrollPosition_ = position; }
  void FocusScrollBar() override {}
  void FocusPages() override {}
  void SetThumbnailLabels(int, bool, int) override {}
  void RepaintThumbnails() override {}
  bool ThumbnailsReflectPosition() override { return false; }
  void FillPages() override {}
  void UpdateTabs(bool) override {}
  void RealizePalette() override {}
  void ShowPreview(GIFImage&) override {}
  void ProcessPendingInput() override {}
  void SetBusyCursor(bool) override {}

 private:
  int scrollPosition_ = 0;
};

class CommandLineDialogs : public EditorDialogs {
 public:
  // What Save As is answered with.
  std::string savePath;
  // What the layer reported, in order.
  std::vector<std::string> errors;

  std::optional<std::string> RunOpenDialog(const FileDialogState&) override { return std::nullopt; }
  std::optional<std::string> RunSaveDialog(const FileDialogState&) override {
    if (savePath.empty()) return std::nullopt;
    return savePath;
  }
  // Nothing is thrown away without the command line saying so.
  Answer AskYesNoCancel(const std::string&) override { return Answer::Cancel; }
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string& message) override { errors.push_back(message); }
};

// Picks the first entry of the palette whose colour is the one wanted, or
// gives clNone when none is wanted. Remembers when it found no such entry,
// or was not even asked (the layer only beeped: nothing to pick from).
class ColorByValuePicker : public ColorPicker {
 public:
  void Want(Color color) {
    wanted_ = color;
    asked_ = false;
    found_ = false;
  }
  bool Asked() const { return asked_; }
  bool Found() const { return found_; }

  PaletteChoice Pick(const Palette& palette, Color current) override;
  void Beep() override {}

 private:
  Color wanted_ = clNone;
  bool asked_ = false;
  bool found_ = false;
};

// The layer, its pages and their window for one document.
struct HeadlessEditor {
  HeadlessEditor();

  HeadlessView view;
  CommandLineDialogs dialogs;
  MemoryClipboard clipboard;
  ColorByValuePicker picker;
  DocumentCommands commands;
  PropertyPages pages;
};

// #RRGGBB, or one of the sixteen basic colour names (black, maroon, green,
// olive, navy, purple, teal, gray or grey, silver, red, lime, yellow, blue,
// fuchsia or magenta, aqua or cyan, white), any case; nothing otherwise.
std::optional<Color> ParseColor(const std::string& text);
// #RRGGBB.
std::string ColorName(Color color);

}  // namespace lorvane::cli
