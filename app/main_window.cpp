#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "background_runner.h"
#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "editor/frame_export.h"
#include "file_dialogs.h"
#include "gif_animator.h"
#include "platform/exceptions.h"
#include "palette_window.h"
#include "preview_window.h"
#include "property_pages_widget.h"
#include "qt_clipboard.h"
#include "thumbnail_strip.h"

// Resources of a static library are linked only when something asks for
// them by name, and Q_INIT_RESOURCE must be called outside any namespace.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace lorvane {
namespace {

// The toolbar, in order of position.
struct ToolItem {
  Command command;
  const char* name;
  const char* hint;
  const char* icon;
  int x;
  bool shown;
  const char* shortcut;
  const char* otherShortcut = nullptr;  // a second key for the same command
};
constexpr ToolItem kToolItems[] = {
    {Command::New, "NewBtn", "Новый", "new", 11, true, "Ctrl+N"},
    {Command::Open, "OpenBtn", "Открыть", "open", 35, true, "Ctrl+O"},
    {Command::Save, "SaveBtn", "Сохранить", "save", 59, true, "Ctrl+S"},
    {Command::SaveAs, "SaveAsBtn", "Сохранить как", "save_as", 83, true, "Ctrl+Shift+S"},
    {Command::Insert, "InsertBtn", "Добавить", "insert", 107, true, "Ctrl+I"},
    {Command::Cut, "CutBtn", "Вырезать", "cut", 139, true, "Ctrl+X"},
    {Command::Copy, "CopyBtn", "Копировать", "copy", 163, true, "Ctrl+C"},
    {Command::Paste, "PasteBtn", "Вставить", "paste", 187, true, "Ctrl+V"},
    {Command::Delete, "DeleteBtn", "Удалить", "delete", 211, true, "Del"},
    {Command::MoveUp, "UpBtn", "Переместить вверх", "move_up", 243, true, "Ctrl+Up"},
    {Command::MoveDown, "DownBtn", "Переместить вниз", "move_down", 267, true, "Ctrl+Down"},
    {Command::Preview, "PreviewBtn", "Предпросмотр", "preview", 299, true, "F5"},
    // Their hints name the step they take back or do again (the layer's).
    {Command::Undo, "UndoBtn", kUndoHint, "undo", 331, true, "Ctrl+Z"},
    {Command::Redo, "RedoBtn", kRedoHint, "redo", 355, true, "Ctrl+Shift+Z", "Ctrl+Y"},
    // Present, kept enabled or not by the layer, but not shown.
    {Command::Grayscale, "GrayscaleBtn", "Grayscale", "grayscale", 323, false, nullptr},
    {Command::About, "AboutBtn", "О программе", "about", 347, false, nullptr},
};
constexpr int kToolBarHeight = 31;
constexpr int kButtonTop = 3;
constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 23;
constexpr QSize kToolImageSize(16, 15);

// The status line and, after a gap, the progress bar, along the bottom.
constexpr int kStatusLeft = 8;
constexpr int kStatusTop = 403;
constexpr int kStatusWidth = 161;
constexpr int kStatusHeight = 13;
constexpr int kStatusGap = 8;
constexpr int kProgressRight = 393;
constexpr int kMinProgressWidth = 100;

// Text the size the layout was drawn for: 8 points at 96 dots per inch.
constexpr int kFontPixels = 11;

// Captions on the Options page may use the page's width: desktop fonts run
// wider than the ones the page was laid out for.
constexpr int kCaptionWidth = 165;

// The colour depth list: its items and the method each stands for.
struct MethodItem {
  const char* caption;
  ReductionMethod method;
};
constexpr MethodItem kReductionMethods[] = {
    {"Frequency of use", rmFrequencyOfUse}, {"Quantizing", rmQuantizing},   {"Truncate 7x8x4", rmTruncate784},
    {"Truncate 6x6x6", rmTruncate666},      {"Tripel ", rmTripel},          {"Fine quantizing", rmFineQuantizing},
};
// The dithering list, in the order of DitherMethod.
const char* const kDitherings[] = {"Нет", "Floyd–Steinberg", "Упорядоченное"};

// Where the Options page's choices are kept between runs.
constexpr const char* kThumbnailsKey = "AnimatorForm/ThumbnailsBox.Checked";
constexpr const char* kFlatButtonsKey = "AnimatorForm/FlatBtns.Checked";
constexpr const char* kAlwaysOnTopKey = "AnimatorForm/AlwaysOnTop.Checked";
constexpr const char* kKeepLookKey = "AnimatorForm/KeepLookBox.Checked";
constexpr const char* kOptimizeKey = "AnimatorForm/OptimizeBox.Checked";
constexpr const char* kMethodKey = "AnimatorForm/ColorDepthCombo.Method";
constexpr const char* kDitherKey = "AnimatorForm/DitherCombo.ItemIndex";

// A label standing for its check box: a left click toggles the box as a
// click on the box would (focus first), once also for a double click.
class CheckBoxLabel : public QLabel {
 public:
  CheckBoxLabel(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
    setBuddy(box);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    if (box_->focusPolicy() & Qt::ClickFocus) box_->setFocus(Qt::MouseFocusReason);
    if (box_->isEnabled()) box_->toggle();
  }
  // The second press of a double click arrives here; it does not count.
  void mouseDoubleClickEvent(QMouseEvent*) override {}

 private:
  QCheckBox* box_;
};

// Tabs as narrow as their captions allow: the three page captions must fit
// the page control's width side by side.
class CompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) return 12;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// The character a key press stands for, 0 for none.
char KeyChar(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) return 27;
  const QString text = key.text();
  if (text.size() == 1 && text[0].unicode() > 0 && text[0].unicode() < 128) return char(text[0].unicode());
  return 0;
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

const ToolItem& ToolItemOf(Command command) {
  return *std::find_if(std::begin(kToolItems), std::end(kToolItems),
                       [command](const ToolItem& item) { return item.command == command; });
}

// The hint, and the shortcut when the command has one: "Открыть (Ctrl+O)".
QString ToolTip(const ToolItem& item, const QString& hint) {
  if (!item.shortcut) return hint;
  return QStringLiteral("%1 (%2)").arg(
      hint, QKeySequence(QString::fromLatin1(item.shortcut)).toString(QKeySequence::NativeText));
}

// Undo's and Redo's keys: taken from the boxes and memos, whose own undo
// would otherwise answer them, so that they always reach the document.
bool IsUndoRedoKey(const QKeyEvent& key) {
  const QKeySequence pressed(key.keyCombination());
  for (const char* sequence : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"})
    if (pressed == QKeySequence(QString::fromLatin1(sequence))) return true;
  return false;
}

}  // namespace

MainWindow::MainWindow(EditorDialogs* dialogs, Clipboard* clipboard, ColorPicker* picker, QSettings* settings)
    : dialogs_(dialogs), settings_(settings) {
  InitIconResources();
  setObjectName(QStringLiteral("Form1"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/lorvane.svg")));
  // Fixed size: no resizing by the borders and no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  QFont small = font();
  small.setPixelSize(kFontPixels);
  setFont(small);
  setAcceptDrops(true);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);

  BuildToolBar(client);

  strip_ = new ThumbnailStrip(client);

  pages_ = new QTabWidget(client);
  pages_->setObjectName(QStringLiteral("Pages"));
  pages_->setGeometry(184, 40, 209, 357);
  auto* tabStyle = new CompactTabStyle;
  tabStyle->setParent(pages_);
  pages_->tabBar()->setStyle(tabStyle);
  optionsPage_ = new QWidget;
  optionsPage_->setObjectName(QStringLiteral("OptionsTab"));
  animationPage_ = new AnimationPage;
  imagePage_ = new ImagePage;
  pages_->addTab(optionsPage_, QStringLiteral("Опции"));
  pages_->addTab(animationPage_, QStringLiteral("Анимация"));
  pages_->addTab(imagePage_, QStringLiteral("Картинка"));
  BuildOptionsPage(optionsPage_);

  status_ = new QLabel(client);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setTextFormat(Qt::PlainText);
  // The status line as laid out, or as wide as the editor's own statuses
  // need in the desktop's font, which may run wider than the layout's; the
  // progress bar beside it gives way.
  int statusWidth = kStatusWidth;
  for (const char* text : {kStatusReady, kStatusLoading}) {
    status_->setText(QString::fromUtf8(text));
    statusWidth = std::max(statusWidth, status_->sizeHint().width());
  }
  statusWidth = std::min(statusWidth, kProgressRight - kMinProgressWidth - kStatusGap - kStatusLeft);
  status_->clear();
  status_->setGeometry(kStatusLeft, kStatusTop, statusWidth, kStatusHeight);
  progress_ = new QProgressBar(client);
  progress_->setObjectName(QStringLiteral("Progress"));
  const int progressLeft = kStatusLeft + statusWidth + kStatusGap;
  progress_->setGeometry(progressLeft, kStatusTop, kProgressRight - progressLeft, kStatusHeight);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->hide();
  saveSize_ = new QLabel(client);
  saveSize_->setObjectName(QStringLiteral("SaveSize"));
  saveSize_->setTextFormat(Qt::PlainText);
  saveSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  saveSize_->setGeometry(progress_->geometry());
  saveSize_->setToolTip(QStringLiteral("Размер файла при сохранении"));

  if (!clipboard) {
    ownClipboard_ = std::make_unique<QtClipboard>();
    clipboard = ownClipboard_.get();
  }
  // The layer's start-up sequence talks to the window: everything it
  // touches exists by now.
  commands_ = std::make_unique<DocumentCommands>(*this, Dialogs(), *clipboard);
  strip_->SetCommands(commands_.get());

  if (!picker) {
    ownPicker_ = std::make_unique<PaletteColorPicker>(this);
    picker = ownPicker_.get();
  }
  propertyPages_ = std::make_unique<PropertyPages>(*commands_, *picker);
  RestoreOptions();
  runner_ = std::make_unique<QtBackgroundRunner>();
  commands_->ShowSaveSize(*runner_, [this](const std::string& text) { saveSize_->setText(ToQString(text)); });
  const EditRunner run = [this](const std::function<void()>& edit) { RunReported(edit); };
  animationPage_->Connect(propertyPages_.get(), run);
  imagePage_->Connect(propertyPages_.get(), run);

  connect(strip_, &ThumbnailStrip::Clicked, this,
          [this](int box) { RunReported([&] { commands_->ThumbnailClicked(box); }); });
  connect(strip_->ScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (commands_) RunReported([&] { commands_->ScrollChanged(value); });
  });
  // A picture copied in another program enables Paste as soon as the
  // program is active again, or the clipboard says it changed.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && commands_) commands_->Activated();
  });
  connect(
      QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
      [this] {
        if (commands_) commands_->Activated();
      },
      Qt::QueuedConnection);
  // Keys reach the layer first, whichever control has the focus (Esc
  // cancels a load).
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
  strip_->SetCommands(nullptr);
  animationPage_->Connect(nullptr, nullptr);
  imagePage_->Connect(nullptr, nullptr);
  propertyPages_.reset();
  commands_.reset();
}

void MainWindow::BuildToolBar(QWidget* client) {
  auto* bar = new QFrame(client);
  bar->setObjectName(QStringLiteral("SpeedBar"));
  bar->setGeometry(0, 0, kClientWidth, kToolBarHeight);
  auto* line = new QFrame(bar);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  line->setGeometry(0, kToolBarHeight - 2, kClientWidth, 2);

  for (const ToolItem& item : kToolItems) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(item.name));
    button->setGeometry(item.x, kButtonTop, kButtonWidth, kButtonHeight);
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(item.icon))));
    button->setIconSize(kToolImageSize);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(ToolTip(item, QString::fromUtf8(item.hint)));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setVisible(item.shown);
    const Command command = item.command;
    connect(button, &QToolButton::clicked, this, [this, command] { commands_->Execute(command); });
    buttons_[static_cast<int>(command)] = button;
    for (const char* keys : {item.shortcut, item.otherShortcut}) {
      if (!keys) continue;
      auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
      // Execute ignores a disabled command, and any command while busy.
      connect(shortcut, &QShortcut::activated, this, [this, command] { commands_->Execute(command); });
    }
  }
}

void MainWindow::BuildOptionsPage(QWidget* page) {
  thumbnailsBox_ = new QCheckBox(page);
  thumbnailsBox_->setObjectName(QStringLiteral("ThumbnailsBox"));
  thumbnailsBox_->setGeometry(13, 31, 17, 17);
  thumbnailsBox_->setChecked(true);
  auto* thumbnailsLabel =
      new CheckBoxLabel(QStringLiteral("Thumbnails Reflect Image\nPosition"), thumbnailsBox_, page);
  thumbnailsLabel->setObjectName(QStringLiteral("ThumbnailsLabel"));
  thumbnailsLabel->setGeometry(30, 27, kCaptionWidth, 26);

  flatButtons_ = new QCheckBox(QStringLiteral("Сплошные кнопки панели "), page);
  flatButtons_->setObjectName(QStringLiteral("FlatBtns"));
  flatButtons_->setGeometry(13, 67, kCaptionWidth + 17, 17);
  flatButtons_->setChecked(true);

  alwaysOnTop_ = new QCheckBox(page);
  alwaysOnTop_->setObjectName(QStringLiteral("AlwaysOnTop"));
  alwaysOnTop_->setGeometry(13, 103, 17, 17);
  auto* onTopLabel = new CheckBoxLabel(QStringLiteral("Главное окно повех всех окон"), alwaysOnTop_, page);
  onTopLabel->setObjectName(QStringLiteral("AlwaysOnTopLabel"));
  onTopLabel->setWordWrap(true);
  onTopLabel->setGeometry(32, 99, kCaptionWidth, 30);

  keepLook_ = new QCheckBox(page);
  keepLook_->setObjectName(QStringLiteral("KeepLookBox"));
  keepLook_->setGeometry(13, 139, 17, 17);
  keepLook_->setChecked(true);
  auto* keepLookLabel = new CheckBoxLabel(QStringLiteral("Сохранять вид кадров"), keepLook_, page);
  keepLookLabel->setObjectName(QStringLiteral("KeepLookLabel"));
  keepLookLabel->setWordWrap(true);
  keepLookLabel->setGeometry(32, 135, kCaptionWidth, 26);

  // The colour choices, then what saving does, fill the page down to the
  // About button.
  colorDepth_ = new QComboBox(page);
  colorDepth_->setObjectName(QStringLiteral("ColorDepthCombo"));
  colorDepth_->setGeometry(16, 191, 169, 21);
  for (const MethodItem& item : kReductionMethods) {
    colorDepth_->addItem(QString::fromLatin1(item.caption), int(item.method));
    if (item.method == DefaultReductionMethod) colorDepth_->setCurrentIndex(colorDepth_->count() - 1);
  }
  auto* depthLabel = new QLabel(QStringLiteral("Color Depth Method: "), page);
  depthLabel->setObjectName(QStringLiteral("Label1"));
  depthLabel->move(16, 175);
  depthLabel->adjustSize();
  depthLabel->setBuddy(colorDepth_);

  dithering_ = new QComboBox(page);
  dithering_->setObjectName(QStringLiteral("DitherCombo"));
  dithering_->setGeometry(16, 235, 169, 21);
  for (const char* dither : kDitherings) dithering_->addItem(QString::fromUtf8(dither));
  dithering_->setCurrentIndex(std::clamp(int(DefaultDither), 0, dithering_->count() - 1));
  auto* ditherLabel = new QLabel(QStringLiteral("Dithering: "), page);
  ditherLabel->setObjectName(QStringLiteral("DitherLabel"));
  ditherLabel->move(16, 219);
  ditherLabel->adjustSize();
  ditherLabel->setBuddy(dithering_);

  optimizeOnSave_ = new QCheckBox(page);
  optimizeOnSave_->setObjectName(QStringLiteral("OptimizeBox"));
  optimizeOnSave_->setGeometry(13, 267, 17, 17);
  auto* optimizeLabel = new CheckBoxLabel(QStringLiteral("Оптимизировать при сохранении"), optimizeOnSave_, page);
  optimizeLabel->setObjectName(QStringLiteral("OptimizeLabel"));
  optimizeLabel->setWordWrap(true);
  optimizeLabel->setGeometry(32, 263, kCaptionWidth, 26);

  auto* about = new QPushButton(QStringLiteral("О программе"), page);
  about->setObjectName(QStringLiteral("XPButton1"));
  about->setGeometry(112, 304, 81, 25);

  connect(thumbnailsBox_, &QCheckBox::toggled, this, [this] {
    if (commands_) commands_->ThumbnailsOptionChanged();
  });
  connect(flatButtons_, &QCheckBox::toggled, this, &MainWindow::SetFlatButtons);
  connect(alwaysOnTop_, &QCheckBox::toggled, this, &MainWindow::SetStaysOnTop);
  connect(keepLook_, &QCheckBox::toggled, this, [this](bool on) {
    if (commands_) commands_->SetKeepFramesLook(on);
  });
  connect(colorDepth_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (commands_ && index >= 0) commands_->SetReductionMethod(colorDepth_->itemData(index).toInt());
  });
  connect(dithering_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (commands_) commands_->SetDither(index);
  });
  connect(optimizeOnSave_, &QCheckBox::toggled, this, [this](bool on) {
    if (commands_) commands_->SetOptimizeOnSave(on);
  });
  // Every choice is kept as soon as it is made.
  for (QCheckBox* box : {thumbnailsBox_, flatButtons_, alwaysOnTop_, keepLook_, optimizeOnSave_})
    connect(box, &QCheckBox::toggled, this, &MainWindow::StoreOptions);
  for (QComboBox* combo : {colorDepth_, dithering_})
    connect(combo, &QComboBox::currentIndexChanged, this, &MainWindow::StoreOptions);
  connect(about, &QPushButton::clicked, this, [this] { commands_->Execute(Command::About); });
}

void MainWindow::RestoreOptions() {
  if (!settings_) return;
  restoring_ = true;
  // Each box's own handler passes its state on, as a click would.
  auto restoreBox = [this](QCheckBox* box, const char* key) {
    box->setChecked(settings_->value(QString::fromLatin1(key), box->isChecked()).toBool());
  };
  restoreBox(thumbnailsBox_, kThumbnailsKey);
  restoreBox(flatButtons_, kFlatButtonsKey);
  restoreBox(alwaysOnTop_, kAlwaysOnTopKey);
  restoreBox(keepLook_, kKeepLookKey);
  restoreBox(optimizeOnSave_, kOptimizeKey);
  // A value this program does not offer (another version's) keeps the
  // choice as it is.
  const int method = colorDepth_->findData(settings_->value(QString::fromLatin1(kMethodKey), -1).toInt());
  if (method >= 0) colorDepth_->setCurrentIndex(method);
  const int dither = settings_->value(QString::fromLatin1(kDitherKey), -1).toInt();
  if (dither >= 0 && dither < dithering_->count()) dithering_->setCurrentIndex(dither);
  restoring_ = false;
}

void MainWindow::StoreOptions() {
  if (!settings_ || restoring_) return;
  settings_->setValue(QString::fromLatin1(kThumbnailsKey), thumbnailsBox_->isChecked());
  settings_->setValue(QString::fromLatin1(kFlatButtonsKey), flatButtons_->isChecked());
  settings_->setValue(QString::fromLatin1(kAlwaysOnTopKey), alwaysOnTop_->isChecked());
  settings_->setValue(QString::fromLatin1(kKeepLookKey), keepLook_->isChecked());
  settings_->setValue(QString::fromLatin1(kOptimizeKey), optimizeOnSave_->isChecked());
  settings_->setValue(QString::fromLatin1(kMethodKey), colorDepth_->currentData().toInt());
  settings_->setValue(QString::fromLatin1(kDitherKey), dithering_->currentIndex());
  settings_->sync();
}

void MainWindow::SetFlatButtons(bool flat) {
  for (QToolButton* button : buttons_) button->setAutoRaise(flat);
}

void MainWindow::SetStaysOnTop(bool on) {
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  // Setting a shown window's flags through QWidget hides and recreates it;
  // the native window takes the hint as it is, in place and still active.
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void MainWindow::RunReported(const std::function<void()>& work) {
  if (!commands_ || commands_->Busy()) return;
  try {
    work();
  } catch (const EAbort&) {
    // Cancelled by the user: nothing to say.
  } catch (const std::exception& e) {
    Dialogs().ShowError(e.what());
  }
}

void MainWindow::OpenFile(const QString& path) {
  RunReported([&] { commands_->OpenFile(QFile::encodeName(path).toStdString()); });
}

void MainWindow::InsertFiles(const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
  // Not through RunReported: files dropped while the layer is busy wait in
  // the layer for it to be free, and it reports their errors itself.
  if (commands_) commands_->InsertFiles(files);
}

// --- EditorView -------------------------------------------------------------

void MainWindow::SetStatus(const std::string& text) {
  status_->setText(ToQString(text));
  status_->repaint();
}

void MainWindow::SetProgress(int percent) { progress_->setValue(std::clamp(percent, 0, 100)); }

void MainWindow::SetCaption(const std::string& caption) { setWindowTitle(ToQString(caption)); }

void MainWindow::SetCommandEnabled(Command command, bool enabled) {
  buttons_[static_cast<int>(command)]->setEnabled(enabled);
}

void MainWindow::SetCommandHint(Command command, const std::string& hint) {
  buttons_[static_cast<int>(command)]->setToolTip(ToolTip(ToolItemOf(command), ToQString(hint)));
}

void MainWindow::SetScrollRange(int maximum) { strip_->ScrollBar()->setRange(0, std::max(0, maximum)); }

void MainWindow::SetScrollEnabled(bool enabled) { strip_->ScrollBar()->setEnabled(enabled); }

int MainWindow::ScrollPosition() { return strip_->ScrollBar()->value(); }

void MainWindow::SetScrollPosition(int position) { strip_->ScrollBar()->setValue(position); }

void MainWindow::FocusScrollBar() { strip_->ScrollBar()->setFocus(Qt::OtherFocusReason); }

void MainWindow::FocusPages() { pages_->setFocus(Qt::OtherFocusReason); }

void MainWindow::SetThumbnailLabels(int box, bool visible, int number) { strip_->SetLabels(box, visible, number); }

void MainWindow::RepaintThumbnails() { strip_->RepaintBoxes(); }

bool MainWindow::ThumbnailsReflectPosition() { return thumbnailsBox_->isChecked(); }

void MainWindow::FillPages() {
  if (!propertyPages_) return;
  // The pages' own change signals during filling are not edits.
  struct FillScope {
    PropertyPages& pages;
    explicit FillScope(PropertyPages& p) : pages(p) { pages.BeginFill(); }
    ~FillScope() { pages.EndFill(); }
  } scope(*propertyPages_);
  animationPage_->Fill(propertyPages_->Animation());
  imagePage_->Fill(propertyPages_->Image());
}

void MainWindow::UpdateTabs(bool documentEmpty) {
  for (QWidget* page : {static_cast<QWidget*>(animationPage_), static_cast<QWidget*>(imagePage_)}) {
    const int index = pages_->indexOf(page);
    pages_->setTabEnabled(index, !documentEmpty);
    pages_->setTabVisible(index, !documentEmpty);
  }
  if (documentEmpty) pages_->setCurrentWidget(optionsPage_);
}

void MainWindow::RealizePalette() {
  // Desktops draw in true colour: there is no palette to realise.
}

void MainWindow::ShowPreview(GIFImage& document) {
  const std::string source = "preview";
  // A frame that fails fails again on every round of a looping animation:
  // each failure is shown once per preview, after the paint that raised
  // it, and the preview goes on with the frames it can show.
  commands_->ClearError(source);
  PreviewWindow preview(this);
  connect(
      preview.Animator(), &GIFAnimator::Failed, this,
      [this, source](const QString& message) {
        if (commands_) commands_->ReportError(source, message.toStdString());
      },
      Qt::QueuedConnection);
  preview.Open(document);
  preview.exec();
}

void MainWindow::ProcessPendingInput() {
  QCoreApplication::processEvents();
}

void MainWindow::SetBusyCursor(bool busy) {
  // The progress bar takes the size's place while the work it shows runs.
  progress_->setVisible(busy);
  saveSize_->setVisible(!busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// --- EditorDialogs ----------------------------------------------------------

std::optional<std::string> MainWindow::RunOpenDialog(const FileDialogState& state) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  ApplyDialogState(dialog, state);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

std::vector<std::string> MainWindow::RunOpenFilesDialog(const FileDialogState& state) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::ReadOnly, false);
  ApplyDialogState(dialog, state);
  std::vector<std::string> files;
  if (dialog.exec() != QDialog::Accepted) return files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(QFile::encodeName(file).toStdString());
  return files;
}

std::optional<std::string> MainWindow::RunSaveDialog(const FileDialogState& state) {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's save dialog asks before overwriting unless told not to.
  ApplyDialogState(dialog, state);
  // A bare name takes the extension of the type chosen: the frames as PNG,
  // or the animation.
  const QString defaultSuffix = dialog.defaultSuffix();
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, defaultSuffix](const QString& filter) {
    dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.png")) ? QStringLiteral("png") : defaultSuffix);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

Answer MainWindow::AskYesNoCancel(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kApplicationTitle), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

void MainWindow::ShowInformation(const std::string& text) {
  QMessageBox::information(this, QString::fromUtf8(kApplicationTitle), ToQString(text));
}

void MainWindow::ShowError(const std::string& message) {
  QMessageBox::critical(this, QString::fromUtf8(kApplicationTitle), ToQString(message));
}

// --- Window events ----------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Left unaccepted, the key goes to the window's shortcuts, not to the
  // focused box's own undo.
  if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && IsUndoRedoKey(*static_cast<QKeyEvent*>(event))) {
    event->ignore();
    return true;
  }
  if (event->type() == QEvent::KeyPress && commands_ && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (widget->window() == this) {
      const bool passedOn = key == lastKey_ && lastKeyReceiver_ && widget == lastKeyReceiver_->parentWidget();
      lastKey_ = key;
      lastKeyReceiver_ = widget;
      if (!passedOn) {
        const char c = KeyChar(*key);
        if (c != 0 && commands_->KeyPress(c)) return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (commands_ && !commands_->CloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (commands_) commands_->Activated();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (!mime->hasUrls()) return;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // Inserting shows progress and maybe errors: not while the desktop waits
  // for the drop to finish.
  QTimer::singleShot(0, this, [this, paths] { InsertFiles(paths); });
}

}  // namespace lorvane
