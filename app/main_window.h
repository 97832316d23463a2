// MainWindow: the editor's one window. A toolbar of commands, the thumbnail
// strip on the left, the property pages on the right, a status line and a
// progress bar. Every command, and all editor state, belongs to the command
// layer (DocumentCommands); the window shows what the layer tells it
// (EditorView), runs its dialogs (EditorDialogs) and hands it the user's
// clicks, keys, drops and the application's activation. The Animation and
// Image pages show and edit the document through PropertyPages.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "editor/document_commands.h"
#include "editor/editor_view.h"
#include "editor/property_pages.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QTabWidget;
class QToolButton;

namespace lorvane {

class AnimationPage;
class Clipboard;
class QtBackgroundRunner;
class ImagePage;
class ThumbnailStrip;

class MainWindow : public QMainWindow, public EditorView, public EditorDialogs {
  Q_OBJECT

 public:
  // The client area. The window was laid out as 408 x 457 with its frame
  // and caption; the desktop adds its own frame around this.
  static constexpr int kClientWidth = 400;
  static constexpr int kClientHeight = 430;

  // dialogs answers the layer's dialogs and message boxes instead of the
  // window's Qt ones, clipboard stands in for the desktop's, picker for the
  // palette window (tests). settings, when given, keeps the Options page's
  // choices between runs: read at start, written at every change; it must
  // outlive the window.
  explicit MainWindow(EditorDialogs* dialogs = nullptr, Clipboard* clipboard = nullptr,
                      ColorPicker* picker = nullptr, QSettings* settings = nullptr);
  ~MainWindow() override;

  DocumentCommands& Commands() { return *commands_; }

  // Opens a file as Open does after its dialog (a file named on the command
  // line); its errors are reported.
  void OpenFile(const QString& path);
  // Inserts picture files as Insert does, in order (files dropped on the
  // window).
  void InsertFiles(const QStringList& paths);

  // EditorView.
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetCaption(const std::string& caption) override;
  void SetCommandEnabled(Command command, bool enabled) override;
  void SetCommandHint(Command command, const std::string& hint) override;
  void SetScrollRange(int maximum) override;
  void SetScrollEnabled(bool enabled) override;
  int ScrollPosition() override;
  void SetScrollPosition(int position) override;
  void FocusScrollBar() override;
  void FocusPages() override;
  void SetThumbnailLabels(int box, bool visible, int number) override;
  void RepaintThumbnails() override;
  bool ThumbnailsReflectPosition() override;
  void FillPages() override;
  void UpdateTabs(bool documentEmpty) override;
  void RealizePalette() override;
  void ShowPreview(GIFImage& document) override;
  void ProcessPendingInput() override;
  void SetBusyCursor(bool busy) override;

  // EditorDialogs, on Qt's dialogs and message boxes.
  std::optional<std::string> RunOpenDialog(const FileDialogState& state) override;
  std::vector<std::string> RunOpenFilesDialog(const FileDialogState& state) override;
  std::optional<std::string> RunSaveDialog(const FileDialogState& state) override;
  Answer AskYesNoCancel(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowError(const std::string& message) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildToolBar(QWidget* client);
  void BuildOptionsPage(QWidget* page);
  void SetStaysOnTop(bool on);
  void SetFlatButtons(bool flat);
  // The Options page's choices from settings_, and back into it.
  void RestoreOptions();
  void StoreOptions();
  // Runs work for the user, reporting its error as a command's would be.
  void RunReported(const std::function<void()>& work);
  EditorDialogs& Dialogs() { return dialogs_ ? *dialogs_ : *this; }

  EditorDialogs* dialogs_;
  std::unique_ptr<Clipboard> ownClipboard_;
  std::unique_ptr<ColorPicker> ownPicker_;
  std::array<QToolButton*, kCommandCount> buttons_{};
  ThumbnailStrip* strip_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* optionsPage_ = nullptr;
  AnimationPage* animationPage_ = nullptr;
  ImagePage* imagePage_ = nullptr;
  QCheckBox* thumbnailsBox_ = nullptr;
  QCheckBox* flatButtons_ = nullptr;
  QCheckBox* alwaysOnTop_ = nullptr;
  QCheckBox* keepLook_ = nullptr;  // "Сохранять вид кадров"

  QComboBox* colorDepth_ = nullptr;
  QComboBox* dithering_ = nullptr;
  QCheckBox* optimizeOnSave_ = nullptr;  // "Оптимизировать при сохранении"
  QSettings* settings_ = nullptr;
  bool restoring_ = false;  // the options are being read: nothing to write back
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  // The size the file will have when saved: in the progress bar's place,
  // which shows only while a file loads or saves or frames encode.
  QLabel* saveSize_ = nullptr;
  std::unique_ptr<QtBackgroundRunner> runner_;
  // A key no widget takes travels on to the parents and passes the filter
  // again: the layer sees it once.
  const QKeyEvent* lastKey_ = nullptr;
  QPointer<QWidget> lastKeyReceiver_;
  std::unique_ptr<DocumentCommands> commands_;
  // Made after the layer, whose start-up fills no pages.
  std::unique_ptr<PropertyPages> propertyPages_;
};

}  // namespace lorvane
