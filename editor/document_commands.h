// DocumentCommands: the editor's command layer. It owns the one document and
// the editor's state (file name, unsaved changes, loading, the thumbnail
// strip's first box, the undo history) and runs every command of the
// toolbar on them: New, Open, Save, Save As, Insert, Cut, Copy, Paste,
// Delete, Move Up, Move Down, Grayscale, Preview, Undo and Redo, with the
// unsaved-changes question, Esc during a load, progress and status, the busy
// cursor and the enabled states.
//
// It reaches the window only through EditorView, the dialogs through
// EditorDialogs and the clipboard through the core's Clipboard, and is free
// of Qt. Every change to the document goes through Edit, which makes it a
// step of the undo history; the document is modified exactly when it is
// not at the state last opened or saved.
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
#include "editor/undo_history.h"
#include "model/gif_image.h"
#include "platform/geometry.h"

namespace lorvane {

class BackgroundRunner;
class Clipboard;
class GIFFrame;
class SaveSizeCounter;

// The status texts.
inline constexpr const char* kStatusReady = "Готово";
inline constexpr const char* kStatusLoading = "Нажмите <Esc> для выхода";
// The unsaved-changes question.
inline constexpr const char* kSaveChangesQuestion = "Сохранить измения текущей анимации?";
inline constexpr const char* kApplicationTitle = "Lorvane";
// The hints of Undo and Redo, followed by ": " and the step's name when
// there is one.
inline constexpr const char* kUndoHint = "Отменить";
inline constexpr const char* kRedoHint = "Повторить";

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
  // The document is not the one last opened or saved: it is not at the
  // history's save point, or it was marked modified.
  bool DocumentModified() const { return markedModified_ || !history_->AtSavePoint(); }
  // True marks the document modified until it is saved, opened or made new
  // (an edit with nothing to write to); false takes the document as it is
  // now for the one saved.
  void SetDocumentModified(bool value);
  bool Loading() const { return loading_; }
  // A load, save or encoding is running.
  bool Busy() const { return busy_ > 0; }
  int FirstThumbnail() const { return firstThumbnail_; }
  const FileDialogState& OpenDialog() const { return openDialog_; }
  const FileDialogState& SaveDialog() const { return saveDialog_; }

  // Runs change, which changes the document, as one step of the undo
  // history named label (the Undo and Redo hints show it). Edits with the
  // same non-empty merge key (a control being typed into) join the open
  // step; any other step, command, Undo, Redo, a save, another current
  // frame or CloseStep closes it. A change that leaves the document as it
  // was makes no step. The step is recorded also when change fails midway,
  // so that what it did can be undone. Edits inside an edit belong to the
  // outer one's step.
  void Edit(const std::string& label, const std::function<void()>& change, const std::string& mergeKey = {});
  // The open step takes no more edits (the keyboard focus moved).
  void CloseStep();
  const UndoHistory& History() const { return *history_; }
  // The memory the undo history may hold (UndoHistory::kDefaultBudget at
  // start).
  void SetUndoBudget(size_t bytes);
  // The Undo and Redo hints: "Отменить: Удалить кадр", or "Отменить".
  std::string UndoHint() const;
  std::string RedoHint() const;

  // Option "Сохранять вид кадров" (on at start): Delete, Cut and the moves
  // rewrite the frames after the one taken out or moved so that every
  // frame shows as it did, and Copy and Cut put the frame's picture as
  // playback shows it on the clipboard. Off: frames move as they are.
  bool KeepFramesLook() const { return keepFramesLook_; }
  void SetKeepFramesLook(bool on) { keepFramesLook_ = on; }

  // Runs a toolbar command and reports its failure to the user
  // (EditorDialogs::ShowError; the silent cancel EAbort is never shown).
  // Ignored while busy, and for commands that are disabled.
  void Execute(Command command);
  bool Enabled(Command command) const;

  // Opens the file as Open does after its dialog (a file named on the
  // command line), and reports its failure as Execute does.
  void OpenFile(const std::string& path);
  // Inserts picture files as Insert does after its dialog, in order (files
  // dropped on the window): a still picture as one frame at the end, an
  // animation (GIF, cursor, WebP) with all its frames after the current
  // one; a file that cannot be taken is reported and the others still come.
  // Files that arrive while a command runs (a load, a save, an encoding, or
  // a dialog) wait, and are inserted as soon as it is over.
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
  void Undo();
  void Redo();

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

  // Options: the reduction method (ReductionMethod: rmFrequencyOfUse to
  // rmTripel, or rmFineQuantizing) and the dithering (DitherMethod) for
  // frames encoded from now on; other values change nothing.
  void SetReductionMethod(int method);
  void SetDither(int dither);
  // Option "Оптимизировать при сохранении" (off at start): Save and Save As
  // write the same animation in fewer bytes (SaveOptions::Optimize). The
  // document itself stays as it is.
  bool OptimizeOnSave() const { return optimizeOnSave_; }
  void SetOptimizeOnSave(bool on);

  // The size the file will have when saved now with the current options,
  // counted on runner's threads after every change and passed to show as
  // the status line says it ("≈ 1,2 МБ (оптимизировано: 640 КБ)"; empty
  // for a document that cannot be saved). Nothing is counted until this is
  // called. The runner must outlive the layer.
  void ShowSaveSize(BackgroundRunner& runner, std::function<void(const std::string&)> show);
  // The counter, once ShowSaveSize was called; nullptr before.
  const SaveSizeCounter* SaveSize() const { return saveSize_.get(); }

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
  // Every frame as playback shows it, NAME-000.png, NAME-001.png, ... for
  // the chosen NAME.png.
  void ExportFrames(const std::string& path);
  // The size shown is counted again.
  void UpdateSaveSize();
  void InsertFile(const std::string& path);
  // An animation (GIF, cursor, WebP): all its frames, after the current
  // frame.
  void InsertAnimation(const std::string& path);
  void AppendAndEncode(Graphic& graphic);
  void BeginBusy();
  void EndBusy();
  bool HasFrame();
  void RefreshAfterCoding();
  void SetPasteEnabled();
  void UpdateUndoCommands();
  // A new history: the document as it is now is the saved one.
  void ResetHistory();
  void RemoveFrame(int index);
  void MoveFrame(int from, int to);

  EditorView& view_;
  EditorDialogs& dialogs_;
  Clipboard& clipboard_;
  std::unique_ptr<GIFImage> document_;
  std::unique_ptr<UndoHistory> history_;
  int editing_ = 0;  // nesting of Edit
  std::string fileName_;
  bool markedModified_ = false;
  bool keepFramesLook_ = true;
  bool optimizeOnSave_ = false;
  std::unique_ptr<SaveSizeCounter> saveSize_;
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
  bool enabled_[kCommandCount] = {};
};

}  // namespace lorvane
