#include "editor/document_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "codec/gif_clipboard.h"
#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "editor/animation_frames.h"
#include "editor/frame_export.h"
#include "editor/frame_look.h"
#include "editor/save_size.h"
#include "editor/thumbnail_layout.h"
#include "model/gif_frame.h"
#include "platform/atomic_file.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

constexpr const char* kGIFClass = "TGIFImage";

// The names of the steps, as the Undo and Redo hints show them.
constexpr const char* kStepInsert = "Добавить кадр";
constexpr const char* kStepInsertSeveral = "Добавить кадры";
constexpr const char* kStepPaste = "Вставить кадр";
constexpr const char* kStepCut = "Вырезать кадр";
constexpr const char* kStepDelete = "Удалить кадр";
constexpr const char* kStepMoveUp = "Переместить кадр вверх";
constexpr const char* kStepMoveDown = "Переместить кадр вниз";
constexpr const char* kStepGrayscale = "Оттенки серого";

const char* const kAboutText =
    "Lorvane — редактор анимированных GIF-изображений.\n"
    "Открывает, собирает и сохраняет анимацию кадр за кадром.\n\n"
    "Версия 0.1";

// Runs its function when the scope is left, however it is left.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

// The file's folder with its trailing separator.
std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Save As writes the frames as pictures for a name ending in ".png".
bool IsPngName(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png";
}

// An error about a file names it, as the picture registry's do: "PATH:
// message", unless the message holds the path already. The silent cancel
// stays silent.
void NameTheFile(Exception& error, const std::string& path) {
  if (!dynamic_cast<EAbort*>(&error) && error.Message().find(path) == std::string::npos)
    error.PrefixMessage(path + ": ");
}

// What the user is told once a file is open that was damaged or held no
// image; empty for a sound file. Frames are numbered as the strip numbers
// them.
std::string OpenedFileMessage(const GIFImage& document, const std::string& name) {
  const std::vector<DamageItem> damage = document.DamageReport();
  if (damage.empty())
    return document.Count() == 0 ? Format("В файле «%s» нет ни одного кадра.", name.c_str()) : std::string();
  std::string text = Format(
      "Файл «%s» повреждён. Открыто то, что удалось прочитать (кадров: %d); при сохранении повреждённые кадры "
      "будут записаны заново.\n",
      name.c_str(), document.Count());
  for (const DamageItem& item : damage) {
    text += '\n';
    text += item.Text(1);
  }
  return text;
}

// The "data" folder beside the program, where sample animations live when
// the program is installed with them; empty (the desktop's default) when
// there is none.
std::string ProgramDataFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const std::filesystem::path data = exe.parent_path() / "data";
  if (!std::filesystem::is_directory(data, error)) return "";
  return data.string() + "/";
}

}  // namespace

// Marks a load, save or encoding as running.
class DocumentCommands::BusyScope {
 public:
  // Paste is off while anything is busy, and back when nothing is.
  explicit BusyScope(DocumentCommands& commands) : commands_(commands) {
    if (commands_.busy_++ == 0) commands_.SetPasteEnabled();
  }
  ~BusyScope() {
    if (--commands_.busy_ > 0) return;
    commands_.SetPasteEnabled();
    // A command that changed the document while busy left its size to count.
    if (commands_.saveSize_) commands_.saveSize_->Resume();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  DocumentCommands& commands_;
};

// Marks a command as running, from its first dialog to its end.
class DocumentCommands::RunningScope {
 public:
  explicit RunningScope(DocumentCommands& commands) : commands_(commands) { ++commands_.running_; }
  ~RunningScope() { --commands_.running_; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  DocumentCommands& commands_;
};

DocumentCommands::DocumentCommands(EditorView& view, EditorDialogs& dialogs, Clipboard& clipboard)
    : view_(view), dialogs_(dialogs), clipboard_(clipboard) {
  UpdateCaption();
  firstThumbnail_ = -1;
  document_ = std::make_unique<GIFImage>();
  history_ = std::make_unique<UndoHistory>(*document_);
  view_.UpdateTabs(true);
  for (Command always : {Command::New, Command::Open, Command::Insert, Command::About}) {
    enabled_[static_cast<int>(always)] = true;
    view_.SetCommandEnabled(always, true);
  }
  UpdateButtons();

  const PictureRegistry& registry = PictureRegistry::Instance();
  openDialog_.filter = registry.GraphicFilter();
  openDialog_.defaultExtension = registry.GraphicExtension(kGIFClass);
  openDialog_.initialFolder = ProgramDataFolder();
  saveDialog_.filter = registry.GraphicFilter(kGIFClass);
  saveDialog_.filter += '|';
  saveDialog_.filter += kFramesAsPngFilter;
  saveDialog_.defaultExtension = openDialog_.defaultExtension;

  document_->OnProgress = [this](Object*, ProgressStage stage, uint8_t percent, bool, const Rect&,
                                 const std::string& message) { DocumentProgress(stage, percent, message); };
  document_->OnChange = [this](Object*) { DocumentChanged(); };
  view_.SetStatus(kStatusReady);
  markedModified_ = false;
}

DocumentCommands::~DocumentCommands() {
  saveSize_.reset();
  document_->OnChange = nullptr;
  document_->OnProgress = nullptr;
}

// --- Running commands ------------------------------------------------------

bool DocumentCommands::Enabled(Command command) const { return enabled_[static_cast<int>(command)]; }

void DocumentCommands::Execute(Command command) {
  // Input that arrives while a file loads or saves, or frames encode, must
  // not act on the document.
  if (Busy() || !Enabled(command)) return;
  // Whatever it is, the step being typed is over.
  CloseStep();
  RunReported([&] {
    switch (command) {
      case Command::New: NewDocument(); break;
      case Command::Open: Open(); break;
      case Command::Save: Save(); break;
      case Command::SaveAs: SaveAs(); break;
      case Command::Insert: Insert(); break;
      case Command::Cut: Cut(); break;
      case Command::Copy: Copy(); break;
      case Command::Paste: Paste(); break;
      case Command::Delete: Delete(); break;
      case Command::MoveUp: MoveUp(); break;
      case Command::MoveDown: MoveDown(); break;
      case Command::Grayscale: Grayscale(); break;
      case Command::Preview: Preview(); break;
      case Command::About: About(); break;
      case Command::Undo: Undo(); break;
      case Command::Redo: Redo(); break;
    }
  });
}

void DocumentCommands::RunReported(const std::function<void()>& work) {
  {
    RunningScope running(*this);
    try {
      work();
    } catch (const EAbort&) {
      // The user cancelled: nothing to report.
    } catch (const std::exception& e) {
      dialogs_.ShowError(e.what());
    }
  }
  InsertWaitingFiles();
}

void DocumentCommands::ConfirmSave() {
  // A document without frames cannot be written: Yes would only end in an
  // error, and the asking command with it.
  if (!DocumentModified() || document_->GetEmpty()) return;
  const Answer answer = dialogs_.AskYesNoCancel(kSaveChangesQuestion);
  if (answer == Answer::Cancel) throw EAbort();
  if (answer == Answer::Yes) {
    Save();
    // Save As cancelled: going on would throw the work away.
    if (DocumentModified() && !document_->GetEmpty()) throw EAbort();
  }
}

void DocumentCommands::NewDocument() {
  ConfirmSave();
  // Frames all deleted still leave the old animation's comment, loop,
  // background and colour table behind.
  if (!documentIsNew_ || document_->Count() > 0) document_->Clear();
  documentIsNew_ = true;
  fileName_.clear();
  saveDialog_.fileName.clear();
  UpdateCaption();
  view_.SetStatus(kStatusReady);
  markedModified_ = false;
  ResetHistory();
}

void DocumentCommands::Open() {
  ConfirmSave();
  const PictureRegistry& registry = PictureRegistry::Instance();
  std::optional<std::string> chosen;
  {
    ScopeExit restore([&] { openDialog_.filter = registry.GraphicFilter(); });
    openDialog_.filter = registry.GraphicFilter(kGIFClass);
    chosen = dialogs_.RunOpenDialog(openDialog_);
  }
  if (chosen) LoadFile(*chosen);
}

void DocumentCommands::OpenFile(const std::string& path) {
  RunReported([&] {
    ConfirmSave();
    LoadFile(path);
  });
}

void DocumentCommands::LoadFile(const std::string& path) {
  {
    BeginBusy();
    loading_ = true;
    ScopeExit cleanUp([&] {
      loading_ = false;
      cancelRequested_ = false;
      markedModified_ = false;
      // Whatever was loaded, or nothing after a failure, starts a history.
      ResetHistory();
      EndBusy();
      view_.SetStatus(kStatusReady);
      // What was skipped while loading (pages, buttons, the strip's range
      // after frames were dropped) is brought up to date now.
      try {
        DocumentChanged();
      } catch (const std::exception&) {
        // The error that ended the load, if any, is the one to report.
      }
      view_.RepaintThumbnails();
      UpdateCaption();
      UpdateButtons();
    });
    BusyScope busy(*this);  // ends before the clean-up above
    openDialog_.initialFolder = FolderOf(path);
    // Another animation: its Save As proposes no name of the last one's.
    saveDialog_.fileName.clear();
    view_.SetStatus(kStatusLoading);
    view_.ProcessPendingInput();
    try {
      document_->LoadFromFile(path);
      document_->DecodeAllFrames();
    } catch (Exception& error) {
      document_->Clear();
      fileName_.clear();
      NameTheFile(error, path);
      throw;
    } catch (...) {
      document_->Clear();
      fileName_.clear();
      throw;
    }
    // A load cut short by Esc keeps the frames read so far, but not the file:
    // saving them over it would lose the rest, so Save asks for a name.
    fileName_ = document_->Damaged() ? std::string() : path;
  }
  // Told once the window shows what was opened.
  const std::string opened = OpenedFileMessage(*document_, NameOf(path));
  if (!opened.empty()) dialogs_.ShowInformation(opened);
}

void DocumentCommands::Save() {
  if (fileName_.empty()) {
    SaveAs();
    return;
  }
  ScopeExit refresh([&] { RefreshAfterCoding(); });
  SaveTo(fileName_);
}

void DocumentCommands::SaveTo(const std::string& path) {
  BeginBusy();
  ScopeExit cleanUp([&] {
    EndBusy();
    view_.SetStatus(kStatusReady);
  });
  BusyScope busy(*this);
  // In memory first, as a plain save is: a failed save leaves the file
  // alone. The size shown counts this very call (save_size.h).
  MemoryStream data;
  document_->SaveToStream(data, SaveOptions{optimizeOnSave_});
  SaveFileAtomically(path, [&](Stream& file) { file.WriteBuffer(data.Memory(), data.Length()); });
  // Saving brings the frames' blocks up to date: the state saved is the
  // document as saving left it.
  markedModified_ = false;
  history_->MarkSaved();
}

void DocumentCommands::ExportFrames(const std::string& path) {
  BeginBusy();
  ScopeExit cleanUp([&] {
    EndBusy();
    view_.SetStatus(kStatusReady);
  });
  BusyScope busy(*this);
  WriteFramesAsPng(*document_, path);
}

void DocumentCommands::SaveAs() {
  if (!fileName_.empty()) {
    saveDialog_.fileName = fileName_;
    saveDialog_.initialFolder = FolderOf(fileName_);
  }
  if (document_->GetEmpty()) return;
  const std::optional<std::string> chosen = dialogs_.RunSaveDialog(saveDialog_);
  if (!chosen) return;
  {
    ScopeExit refresh([&] { RefreshAfterCoding(); });
    // Busy first: input queued while the dialog was up (a Delete, a Copy)
    // must not run between the dialog and the save.
    BusyScope busy(*this);
    view_.ProcessPendingInput();
    saveDialog_.initialFolder = FolderOf(*chosen);
    saveDialog_.fileName = *chosen;
    if (IsPngName(*chosen)) {
      // Pictures of the frames: the animation is not saved by them, so
      // its file and its unsaved changes stay as they were.
      ExportFrames(*chosen);
      return;
    }
    SaveTo(*chosen);
    fileName_ = *chosen;
    UpdateCaption();
  }
}

void DocumentCommands::Insert() {
  const std::vector<std::string> chosen = dialogs_.RunOpenFilesDialog(openDialog_);
  if (chosen.empty()) return;
  // Busy first: input queued while the dialog was up (a Delete, a Copy)
  // must not run between the dialog and the insert.
  BusyScope busy(*this);
  view_.ProcessPendingInput();
  // One step, however many files; named for the frames that came.
  std::string label = kStepInsert;
  const int before = document_->Count();
  Edit(label, [&] {
    ScopeExit name([&] {
      if (document_->Count() - before > 1) label = kStepInsertSeveral;
    });
    for (const std::string& path : chosen)
      if (!InsertFileReported(path)) return;
  });
}

void DocumentCommands::InsertFiles(const std::vector<std::string>& paths) {
  waitingFiles_.insert(waitingFiles_.end(), paths.begin(), paths.end());
  InsertWaitingFiles();
}

void DocumentCommands::InsertWaitingFiles() {
  // Whatever runs now inserts them when it is over.
  if (running_ > 0 || Busy()) return;
  RunningScope running(*this);
  BusyScope busy(*this);
  if (waitingFiles_.empty()) return;
  std::string label = kStepInsert;
  const int before = document_->Count();
  Edit(label, [&] {
    ScopeExit name([&] {
      if (document_->Count() - before > 1) label = kStepInsertSeveral;
    });
    // Files dropped while one is reported join the end of the line.
    while (!waitingFiles_.empty()) {
      const std::string path = waitingFiles_.front();
      waitingFiles_.erase(waitingFiles_.begin());
      if (!InsertFileReported(path)) waitingFiles_.clear();
    }
  });
}

bool DocumentCommands::InsertFileReported(const std::string& path) {
  try {
    InsertFile(path);
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    // Each file that cannot be taken is reported; the others still come.
    dialogs_.ShowError(e.what());
    return true;
  }
}

void DocumentCommands::InsertFile(const std::string& path) {
  BeginBusy();
  ScopeExit cleanUp([&] {
    EndBusy();
    view_.SetStatus(kStatusReady);
  });
  openDialog_.initialFolder = FolderOf(path);
  try {
    const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadPicture(path);
    // An animated GIF, cursor or WebP brings all its frames; anything else,
    // a still picture, one frame at the end.
    if (IsAnimation(*picture)) {
      InsertAnimation(path);
      return;
    }
    if (!picture->Empty()) AppendAndEncode(*picture);
  } catch (Exception& error) {
    // Loaded, but no frame could be made of it: still the file's error.
    NameTheFile(error, path);
    throw;
  }
}

void DocumentCommands::InsertAnimation(const std::string& path) {
  // Every frame as it is, after the current one; the last of them becomes
  // current, so that the next file dropped with it follows it.
  const int before = document_->Count();
  const int at = before == 0 ? 0 : std::clamp(document_->FrameIndex() + 1, 0, before);
  ScopeExit refresh([&] { RefreshAfterCoding(); });
  InsertPictures(*this, {path}, at);
  document_->SetFrameIndex(at + document_->Count() - before - 1);
}

void DocumentCommands::Paste() {
  ScopeExit status([&] { view_.SetStatus(kStatusReady); });
  if (!ClipboardHasPicture()) return;
  const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadFromClipboard(clipboard_);
  if (!picture->Empty()) Edit(kStepPaste, [&] { AppendAndEncode(*picture); });
}

void DocumentCommands::AppendAndEncode(Graphic& graphic) {
  // A picture the frame cannot take leaves no frame behind (AppendFrame).
  document_->AppendFrame(&graphic);
  DocumentChanged();
  ScopeExit refresh([&] { RefreshAfterCoding(); });
  BeginBusy();
  ScopeExit endBusy([&] { EndBusy(); });
  BusyScope busy(*this);
  document_->EncodeAllFrames(true);
}

void DocumentCommands::Copy() {
  if (document_->GetEmpty() || document_->FrameIndex() < 0) return;
  const int index = document_->FrameIndex();
  GIFImage copy;
  copy.Assign(document_->Frames(index));
  if (keepFramesLook_) {
    // The frame's whole picture as playback shows it, not the part an
    // optimised animation stores of it: pasted anywhere, it looks the same.
    // Its delay, disposal and blocks go along.
    if (const std::unique_ptr<Bitmap> picture = ComposedPicture(*document_, index)) {
      GIFFrame& frame = *copy.Frames(0);
      const uint32_t delay = frame.Delay();
      const uint8_t disposal = frame.Disposal();
      frame.Assign(picture.get());
      frame.SetDelay(delay);
      frame.SetDisposal(disposal);
      // The GIF block goes on the clipboard only with every raster encoded.
      copy.EncodeAllFrames(false);
    }
  }
  CopyToClipboard(clipboard_, copy);
  SetPasteEnabled();
}

void DocumentCommands::Cut() {
  Edit(kStepCut, [&] {
    Copy();
    Delete();
  });
}

void DocumentCommands::Delete() {
  const int index = document_->FrameIndex();
  if (index < 0) return;
  Edit(kStepDelete, [&] { RemoveFrame(index); });
}

void DocumentCommands::MoveUp() {
  const int index = document_->FrameIndex();
  if (index <= 0) return;
  Edit(kStepMoveUp, [&] { MoveFrame(index, index - 1); });
}

void DocumentCommands::MoveDown() {
  const int index = document_->FrameIndex();
  if (index < 0 || index >= document_->Count() - 1) return;
  Edit(kStepMoveDown, [&] { MoveFrame(index, index + 1); });
}

void DocumentCommands::Grayscale() {
  if (document_->GetEmpty()) return;
  Edit(kStepGrayscale, [&] {
    BeginBusy();
    ScopeExit cleanUp([&] { EndBusy(); });
    ScopeExit refresh([&] { RefreshAfterCoding(); });
    BusyScope busy(*this);
    document_->ConvertToGrayscale(true);
  });
}

void DocumentCommands::Preview() { view_.ShowPreview(*document_); }

void DocumentCommands::About() { dialogs_.ShowInformation(kAboutText); }

// --- Undo and redo -----------------------------------------------------------

void DocumentCommands::Edit(const std::string& label, const std::function<void()>& change,
                            const std::string& mergeKey) {
  if (editing_ > 0) {
    change();
    return;
  }
  // What changed since the last step without being one (the current frame,
  // what a save brought up to date) belongs to the state before this one.
  history_->Refresh();
  ++editing_;
  auto record = [&] {
    --editing_;
    if (history_->Record(label, mergeKey)) documentIsNew_ = false;
    UpdateUndoCommands();
    UpdateSaveSize();
  };
  try {
    change();
  } catch (...) {
    record();
    throw;
  }
  record();
}

void DocumentCommands::CloseStep() { history_->CloseStep(); }

void DocumentCommands::Undo() {
  if (!history_->CanUndo()) return;
  history_->Undo();
  document_->Changed();
  UpdateUndoCommands();
}

void DocumentCommands::Redo() {
  if (!history_->CanRedo()) return;
  history_->Redo();
  document_->Changed();
  UpdateUndoCommands();
}

void DocumentCommands::SetDocumentModified(bool value) {
  if (value) {
    markedModified_ = true;
    documentIsNew_ = false;
    return;
  }
  markedModified_ = false;
  history_->MarkSaved();
}

void DocumentCommands::SetUndoBudget(size_t bytes) {
  history_->SetBudget(bytes);
  UpdateUndoCommands();
}

void DocumentCommands::ResetHistory() {
  history_->Clear();
  UpdateUndoCommands();
}

std::string DocumentCommands::UndoHint() const {
  const std::string step = history_->UndoLabel();
  return step.empty() ? std::string(kUndoHint) : std::string(kUndoHint) + ": " + step;
}

std::string DocumentCommands::RedoHint() const {
  const std::string step = history_->RedoLabel();
  return step.empty() ? std::string(kRedoHint) : std::string(kRedoHint) + ": " + step;
}

void DocumentCommands::UpdateUndoCommands() {
  enabled_[static_cast<int>(Command::Undo)] = history_->CanUndo();
  enabled_[static_cast<int>(Command::Redo)] = history_->CanRedo();
  view_.SetCommandEnabled(Command::Undo, history_->CanUndo());
  view_.SetCommandEnabled(Command::Redo, history_->CanRedo());
  view_.SetCommandHint(Command::Undo, UndoHint());
  view_.SetCommandHint(Command::Redo, RedoHint());
}

// --- Frames taken out and moved ----------------------------------------------

void DocumentCommands::RemoveFrame(int index) {
  if (!keepFramesLook_) {
    document_->RemoveFrame(index);
    return;
  }
  KeepLookAfterRemoving(*document_, index, [&] { document_->RemoveFrame(index); });
  // The frames rewritten after it are shown anew.
  document_->Changed();
}

void DocumentCommands::MoveFrame(int from, int to) {
  if (!keepFramesLook_) {
    document_->MoveFrame(from, to);
    return;
  }
  KeepLookAfterMoving(*document_, from, to);
  // The moved frame stays current, as a plain move leaves it, and the
  // frames rewritten round it are shown anew.
  document_->SetFrameIndex(to);
  document_->Changed();
}

// Encoding and saving change what the view shows without a notification
// (encoded pictures, the version, the logical screen), and the document's
// own notifications during them found the layer busy: the view is brought
// up to date once they are over, also when they failed.
void DocumentCommands::RefreshAfterCoding() {
  try {
    DocumentChanged();
  } catch (const std::exception&) {
    // The coding's own error is the one to report.
  }
}

// --- Window events ---------------------------------------------------------

bool DocumentCommands::CloseQuery() {
  // Closing while a file loads or saves would throw away or half-write it.
  if (Busy() || running_ > 0) return false;
  bool close = false;
  {
    RunningScope running(*this);
    try {
      ConfirmSave();
      close = true;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      dialogs_.ShowError(e.what());
    }
  }
  if (waitingFiles_.empty()) return close;
  // Files dropped while the changes were saved: the user wants them in, so
  // the window stays open with them.
  InsertWaitingFiles();
  return false;
}

bool DocumentCommands::KeyPress(char key) {
  if (key != 27 || !loading_) return false;
  cancelRequested_ = true;
  return true;
}

void DocumentCommands::Activated() { SetPasteEnabled(); }

void DocumentCommands::ReportError(const std::string& source, const std::string& message) {
  for (const auto& reported : reportedErrors_)
    if (reported.first == source && reported.second == message) return;
  reportedErrors_.emplace_back(source, message);
  dialogs_.ShowError(message);
}

void DocumentCommands::ClearError(const std::string& source) {
  std::erase_if(reportedErrors_, [&](const auto& reported) { return reported.first == source; });
}

// --- Thumbnail strip -------------------------------------------------------

void DocumentCommands::SelectFrame(int index, bool force) {
  const int count = document_->Count();
  // Typing into another frame's boxes is another step.
  if (index != document_->FrameIndex()) CloseStep();
  if (force || index != document_->FrameIndex()) {
    firstThumbnail_ = ScrollToShow(firstThumbnail_, index, count);
    document_->SetFrameIndex(index);
    // Kept inside its range, never -1.
    const int position = std::clamp(document_->FrameIndex(), 0, std::max(0, count - 1));
    if (view_.ScrollPosition() != position) view_.SetScrollPosition(position);
    if (!loading_) view_.RepaintThumbnails();
  }
  for (int box = 0; box < kThumbnailBoxes; ++box)
    view_.SetThumbnailLabels(box, count > 0 && firstThumbnail_ + box < count, firstThumbnail_ + box + 1);
}

void DocumentCommands::ScrollChanged(int position) {
  if (Busy()) return;
  SelectFrame(position, false);
}

void DocumentCommands::ThumbnailClicked(int box) {
  if (Busy() || document_->Count() == 0) return;
  if (scrollEnabled_) view_.FocusScrollBar();
  const int index = box + firstThumbnail_;
  if (index >= 0 && index < document_->Count()) SelectFrame(index, true);
}

ThumbnailPicture DocumentCommands::Thumbnail(int box) {
  ThumbnailPicture picture;
  const int index = box + firstThumbnail_;
  if (index < 0 || index >= document_->Count()) return picture;
  GIFFrame* frame = document_->Frames(index);
  // While coding runs, a frame not decoded yet is not decoded for a paint.
  if (Busy() && (!frame->Bitmap() || frame->Bitmap()->Empty())) return picture;
  picture.frame = frame;
  picture.outlined = index == document_->FrameIndex();
  const bool reflect = view_.ThumbnailsReflectPosition();
  picture.target = ThumbnailRect(frame->Width(), frame->Height(), frame->Origin(),
                                 reflect ? document_->LogicalWidth() : 0, reflect ? document_->LogicalHeight() : 0,
                                 reflect);
  return picture;
}

void DocumentCommands::ThumbnailsOptionChanged() {
  if (!loading_) view_.RepaintThumbnails();
}

void DocumentCommands::SetReductionMethod(int method) {
  if ((method >= rmFrequencyOfUse && method <= rmTripel) || method == rmFineQuantizing)
    DefaultReductionMethod = static_cast<ReductionMethod>(method);
}

void DocumentCommands::SetDither(int dither) {
  if (dither >= dmNone && dither <= dmOrdered) DefaultDither = static_cast<DitherMethod>(dither);
}

void DocumentCommands::SetOptimizeOnSave(bool on) {
  if (on == optimizeOnSave_) return;
  optimizeOnSave_ = on;
  UpdateSaveSize();
}

void DocumentCommands::ShowSaveSize(BackgroundRunner& runner, std::function<void(const std::string&)> show) {
  saveSize_ = std::make_unique<SaveSizeCounter>(
      runner,
      [this]() -> std::unique_ptr<GIFImage> {
        // Not while a command has the document half changed: it counts
        // again once the command is over.
        if (Busy() || loading_ || editing_ > 0) return nullptr;
        return document_->DetachedCopy();
      },
      std::move(show));
  UpdateSaveSize();
}

void DocumentCommands::UpdateSaveSize() {
  if (saveSize_) saveSize_->Update(optimizeOnSave_);
}

// --- Document events -------------------------------------------------------

void DocumentCommands::DocumentChanged() {
  documentIsNew_ = false;
  // A range made shorter moves the scroll bar, which selects the frame it
  // comes to: the frame the change made current is the one to show (Undo
  // of a Paste gives back the frame before the pasted one).
  const int current = document_->FrameIndex();
  const int maximum = std::max(0, document_->Count() - 1);
  view_.SetScrollRange(maximum);
  const bool enable = maximum > 0 && !document_->GetEmpty();
  if (!enable && scrollEnabled_) view_.FocusPages();
  scrollEnabled_ = enable;
  view_.SetScrollEnabled(enable);
  SelectFrame(std::max(0, current), true);
  view_.UpdateTabs(document_->GetEmpty());
  if (loading_) return;
  view_.RealizePalette();
  view_.FillPages();
  UpdateButtons();
  UpdateSaveSize();
}

void DocumentCommands::DocumentProgress(ProgressStage stage, uint8_t percentDone, const std::string& message) {
  // Progress is shown, and input let in, only while a load, save or encoding
  // holds everything else off. A frame decoded for a paint or for the pages
  // is quick, and the window must not repaint, or decode the same frame
  // again, while it is half done.
  if (!Busy()) return;
  if (stage != psRunning) {
    lastProgress_ = 0;
    view_.SetProgress(0);
    view_.ProcessPendingInput();
  } else if (percentDone >= lastProgress_ + 10) {
    view_.SetProgress(percentDone);
    lastProgress_ = percentDone;
  }
  if (!message.empty()) view_.SetStatus(message);
  if (loading_ && cancelRequested_) {
    cancelRequested_ = false;
    throw EAbort();
  }
}

// --- State shown in the window ---------------------------------------------

bool DocumentCommands::HasFrame() { return !document_->GetEmpty() && document_->FrameIndex() >= 0; }

void DocumentCommands::UpdateButtons() {
  const bool hasFrame = HasFrame();
  const int index = document_->FrameIndex();
  auto set = [&](Command command, bool enabled) {
    enabled_[static_cast<int>(command)] = enabled;
    view_.SetCommandEnabled(command, enabled);
  };
  set(Command::Save, hasFrame && !fileName_.empty());
  for (Command command : {Command::SaveAs, Command::Cut, Command::Copy, Command::Delete, Command::Preview})
    set(command, hasFrame);
  set(Command::Grayscale, !document_->GetEmpty());
  set(Command::MoveUp, hasFrame && index > 0);
  set(Command::MoveDown, hasFrame && index < document_->Count() - 1);
  SetPasteEnabled();
  UpdateUndoCommands();
}

void DocumentCommands::SetPasteEnabled() {
  const bool enabled = !Busy() && ClipboardHasPicture();
  enabled_[static_cast<int>(Command::Paste)] = enabled;
  view_.SetCommandEnabled(Command::Paste, enabled);
}

void DocumentCommands::UpdateCaption() {
  view_.SetCaption(fileName_.empty() ? std::string(kApplicationTitle)
                                     : std::string(kApplicationTitle) + " - " + NameOf(fileName_));
}

bool DocumentCommands::ClipboardHasPicture() {
  return clipboard_.HasFormat(kGIFClipboardFormat) || clipboard_.HasFormat(kBitmapClipboardFormat);
}

void DocumentCommands::BeginBusy() {
  if (busyCursor_ == 0) view_.SetBusyCursor(true);
  ++busyCursor_;
}

void DocumentCommands::EndBusy() {
  if (busyCursor_ <= 0) return;
  if (--busyCursor_ == 0) view_.SetBusyCursor(false);
}

}  // namespace lorvane
