// What the command layer needs of the window it drives, and of the desktop
// around it. The Qt window implements these; the tests answer them with
// recording fakes. None of them changes the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lorvane {

class GIFImage;

// The toolbar commands whose enabled state the layer decides.
enum class Command {
  New, Open, Save, SaveAs, Insert, Cut, Copy, Paste, Delete, MoveUp, MoveDown, Preview, Grayscale, About,
  Undo, Redo
};
inline constexpr int kCommandCount = static_cast<int>(Command::Redo) + 1;

// The window: status line, progress bar, caption, toolbar, the thumbnail
// strip's controls and the property pages.
class EditorView {
 public:
  virtual ~EditorView() = default;

  // The status line's text, repainted at once.
  virtual void SetStatus(const std::string& text) = 0;
  // The progress bar's position, 0..100.
  virtual void SetProgress(int percent) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetCommandEnabled(Command command, bool enabled) = 0;
  // The hint of a command whose hint follows the document: Undo and Redo
  // name the step they would take back or do again ("Отменить: Удалить
  // кадр"), or are their bare names when there is none.
  virtual void SetCommandHint(Command command, const std::string& hint) = 0;

  // The thumbnail strip's scroll bar: its range is 0..maximum and its
  // position a frame index. Setting the position of a scroll bar reports
  // the change back (EditorCommands::ScrollChanged) as a user's move would.
  virtual void SetScrollRange(int maximum) = 0;
  virtual void SetScrollEnabled(bool enabled) = 0;
  virtual int ScrollPosition() = 0;
  virtual void SetScrollPosition(int position) = 0;
  // The keyboard focus goes to the scroll bar (before a click selects) or to
  // the property pages (before the scroll bar is disabled).
  virtual void FocusScrollBar() = 0;
  virtual void FocusPages() = 0;
  // Box 0..3: its "Слой #" and number labels, shown or hidden, and the
  // number shown.
  virtual void SetThumbnailLabels(int box, bool visible, int number) = 0;
  // Repaints the four thumbnail boxes (painting asks EditorCommands).
  virtual void RepaintThumbnails() = 0;
  // Whether the option "Thumbnails Reflect Image Position" is on.
  virtual bool ThumbnailsReflectPosition() = 0;

  // The property pages: show the document's values; show or hide the
  // Animation and Image pages (hidden, with the Options page shown, when
  // the document is empty).
  virtual void FillPages() = 0;
  virtual void UpdateTabs(bool documentEmpty) = 0;
  // The current frame's colours become the window's own again, when it is
  // the active window.
  virtual void RealizePalette() = 0;
  // The modal preview window, over its own copy of the document.
  virtual void ShowPreview(GIFImage& document) = 0;

  // Handles the input that is waiting (repaints, Esc), then returns.
  virtual void ProcessPendingInput() = 0;
  // The mouse cursor: the busy one, or back to the one before.
  virtual void SetBusyCursor(bool busy) = 0;
};

// A file dialog's settings, kept by the layer between runs, as the
// platform's dialog objects keep theirs.
struct FileDialogState {
  std::string filter;            // "Description (*.ext)|*.ext|..." as the registry builds it
  std::string defaultExtension;  // without the dot, added to a name without one
  std::string initialFolder;     // with its trailing separator; empty for the platform's default
  std::string fileName;          // shown in the name field
};

enum class Answer { Yes, No, Cancel };

// Dialogs and message boxes; the tests answer them.
class EditorDialogs {
 public:
  virtual ~EditorDialogs() = default;
  // The chosen file, or nothing when the user cancels. The open dialog only
  // returns files that exist; the save dialog has already asked before
  // overwriting one and added the default extension.
  virtual std::optional<std::string> RunOpenDialog(const FileDialogState& state) = 0;
  virtual std::optional<std::string> RunSaveDialog(const FileDialogState& state) = 0;
  // The open dialog taking several files at once (Insert): the chosen
  // files in order, none when the user cancels. Dialogs that take one file
  // at a time answer with RunOpenDialog's.
  virtual std::vector<std::string> RunOpenFilesDialog(const FileDialogState& state) {
    std::optional<std::string> file = RunOpenDialog(state);
    if (!file) return {};
    return {*file};
  }
  // A warning with Yes, No and Cancel; closing it is Cancel.
  virtual Answer AskYesNoCancel(const std::string& text) = 0;
  // An information message with an OK button.
  virtual void ShowInformation(const std::string& text) = 0;
  // The application's error report: a message box titled "Lorvane".
  virtual void ShowError(const std::string& message) = 0;
};

}  // namespace lorvane
