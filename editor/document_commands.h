// DocumentCommands: the editor's command layer. It owns the one document and
// the editor's state (file name, unsaved changes, loading, the thumbnail
// strip's first box) and runs every command of the toolbar on them: New,
// Open, Save, Save As, Insert, Cut, Copy, Paste, Delete, Move Up, Move Down,
// Grayscale and Preview, with the unsaved-changes question, Esc during a
// load, progress and status, the busy cursor and the enabled states.
//
// It reaches the window only through EditorView, the dialogs through
// EditorDialogs and the clipboard through the core's Clipboard, and is free
// of Qt. Every change to the document is made here, one place per command.
//
// Busy: while a file loads or saves, or frames encode, the layer lets the
// window repaint and take Esc (the coding passes process pending input);
// everything else a user does then is ignored: commands, thumbnail clicks,
// scrolling and page edits do nothing, closing is refused, Paste stays off,
// and thumbnails paint only frames already decoded. Files dropped then are
// not lost: they are inserted once the layer is free.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_view.h"
#include "model/gif_image.h"
#include "platform/geometry.h"

namespace lorvane {

class Clipboard;
class GIFFrame;

// The status texts.
inline constexpr const char* kStatusReady = "Готово";
inline constexpr const char* kStatusLoading = "Нажмите <Esc> для выхода";
// The unsaved-changes question.
inline constexpr const char* kSaveChangesQuestion = "Сохранить измения текущей анимации?";
inline constexpr const char* kApplicationTitle = "Lorvane";

// What a thumbnail box shows.
struct ThumbnailPicture {
  GIFFrame* frame = nullptr;  // nothing is painted when null
  bool outlined = false;      // the current frame: outlined in the box's rectangle
  Rect target;                // where the frame is drawn, stretched, in box coordinates
};

class DocumentCommands {
 public:
  // Runs the start-up sequence: caption, an empty document, pages, enabled
  // states, dialogs, status "Готово". The view, dialogs and clipboard must
  // outlive the layer.
  DocumentCommands(EditorView& view, EditorDialogs& dialogs, Clipboard& clipboard);
  ~DocumentCommands();
  DocumentCommands(const DocumentCommands&) = delete;
  DocumentCommands& operator=(const DocumentCommands&) = delete;

  GIFImage& Document() { return *document_; }
  const std::string& FileName() const { return fileName_; }
  bool DocumentModified() const { return modified_; }
  // The page edits (property pages) set this when they write to the
  // document.
  void SetDocumentModified(bool value) {
    modified_ = value;
    if (value) documentIsNew_ = false;
  }
  bool Loading() const { return loading_; }
  // A load, save or encoding is running.
  bool Busy() const { return busy_ > 0; }
  int FirstThumbnail() const { return firstThumbnail_; }
  const FileDialogState& OpenDialog() const { return openDialog_; }
  const FileDialogState& SaveDialog() const { return saveDialog_; }

  // Runs a toolbar command and reports its failure to the user
  // (EditorDialogs::ShowError; the silent cancel EAbort is never shown).
  // Ignored while busy, and for commands that are disabled.
  void Execute(Command command);
  bool Enabled(Command command) const;

  // Opens the file as Open does after its dialog (a file named on the
  // command line), and reports its failure as Execute does.
  void OpenFile(const std::string& path);
  // Inserts picture files as Insert does after its dialog, one frame each,
  // in order (files dropped on the window); a file that cannot be taken is
  // reported and the others still come. Files that arrive while a command
  // runs (a load, a save, an encoding, or a dialog) wait, and are inserted
  // as soon as it is over.
  void InsertFiles(const std::vector<std::string>& paths);

  // The commands themselves, raising their errors (Execute reports them).
  void NewDocument();
  void Open();
  void Save();
  void SaveAs();
  void Insert();
  void Cut();
  void Copy();
  void Paste();
  void Delete();
  void MoveUp();
  void MoveDown();
  void Grayscale();
  void Preview();
  void About();

  // Window events.
  // Closing: the unsaved-changes question; false keeps the window open
  // (Cancel, a save that did not happen, busy, or files dropped while the
  // changes were saved, which are inserted instead).
  bool CloseQuery();
  // A key the window saw first, whichever control has focus; true when it
  // was consumed (Esc during a load).
  bool KeyPress(char key);
  // The application became active, or the window was shown: Paste's state.
  void Activated();
  // Errors raised while painting or playing: reported like command errors,
  // once, until the same source paints without error again (ClearError).
  void ReportError(const std::string& source, const std::string& message);
  void ClearError(const std::string& source);

  // Thumbnail strip.
  void SelectFrame(int index, bool force);
  void ScrollChanged(int position);
  void ThumbnailClicked(int box);
  // What box 0..3 shows now.
  ThumbnailPicture Thumbnail(int box);
  // The option "Thumbnails Reflect Image Position" changed.
  void ThumbnailsOptionChanged();

  // Options: the reduction method for frames encoded from now on.
  void SetReductionMethod(int method);

  // Document events (connected to the document's OnChange and OnProgress).
  void DocumentChanged();
  void DocumentProgress(ProgressStage stage, uint8_t percentDone, const std::string& message);

  // The enabled state of every command, from the document and the state.
  void UpdateButtons();
  void UpdateCaption();
  bool ClipboardHasPicture();

 private:
  class BusyScope;
  class RunningScope;

  // Runs work the user asked for, reporting its failure; files dropped
  // meanwhile are inserted once it is over.
  void RunReported(const std::function<void()>& work);
  void InsertWaitingFiles();
  // Inserts the file, reporting its failure; false when the user cancelled.
  bool InsertFileReported(const std::string& path);
  void ConfirmSave();
  void LoadFile(const std::string& path);
  void SaveTo(const std::string& path);
  void InsertFile(const std::string& path);
  void AppendAndEncode(Graphic& graphic);
  void BeginBusy();
  void EndBusy();
  bool HasFrame();
  void RefreshAfterCoding();
  void SetPasteEnabled();

  EditorView& view_;
  EditorDialogs& dialogs_;
  Clipboard& clipboard_;
  std::unique_ptr<GIFImage> document_;
  std::string fileName_;
  bool modified_ = false;
  // Nothing has come into the document since it was made or last made new:
  // New has nothing to throw away.
  bool documentIsNew_ = true;
  bool loading_ = false;
  bool cancelRequested_ = false;
  int lastProgress_ = 0;
  int firstThumbnail_ = -1;
  int busy_ = 0;         // loads, saves and encodings running
  int running_ = 0;      // commands running, their dialogs included
  std::vector<std::string> waitingFiles_;  // dropped while a command ran
  bool scrollEnabled_ = false;
  int busyCursor_ = 0;   // nesting of the busy cursor
  FileDialogState openDialog_;
  FileDialogState saveDialog_;
  std::vector<std::pair<std::string, std::string>> reportedErrors_;  // source, message
  bool enabled_[static_cast<int>(Command::About) + 1] = {};
};

}  // namespace lorvane
