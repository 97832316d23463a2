// The editor's window over the command layer: how it starts, what it shows
// after a frame comes in, shortcuts and tool tips, the status line, the
// wheel over the strip, the option labels, drops, Esc during a load, Qt's
// texts in Russian and errors raised while painting. Dialogs are answered
// by a fake.
#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest>
#include <deque>
#include <fstream>
#include <functional>

#include "model/gif_image.h"
#include "picture_formats.h"
#include "platform/bitmap.h"
#include "qt_translations.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/scoped_limits.h"
#include "thumbnail_strip.h"

namespace lorvane {
namespace {

using test::Rgb;

// Answers the window's dialogs without showing any. Open answers are served in queue order and run
// out as a cancel (nullopt). Every shown error is kept so that cleanup can fail the test, and each
// yes/no/cancel question is recorded and answered with the fixed `answer`.
struct FakeDialogs : EditorDialogs {
  std::deque<std::optional<std::string>> openAnswers;
  // Runs inside RunOpenDialog before the answer is taken. A test can use it to send events to the
  // window at the moment the dialog would be up, just before the chosen file loads.
  std::function<void()> whileOpenDialogIsUp;
  std::vector<std::string> errors;
  Answer answer = Answer::No;
  std::vector<std::string> questions;

  std::optional<std::string> RunOpenDialog(const FileDialogState&) override {
    if (whileOpenDialogIsUp) whileOpenDialogIsUp();
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
  }
  // The save dialog always cancels, so no test here writes a file through the window.
  std::optional<std::string> RunSaveDialog(const FileDialogState&) override { return std::nullopt; }
  Answer AskYesNoCancel(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string& message) override { errors.push_back(message); }
};

// One frame of one colour, width x height at (left, top) on a screen of
// screenWidth x screenHeight.
test::Bytes SolidGif(Rgb colour, int width, int height, int left = 0, int top = 0, int screenWidth = 0,
                     int screenHeight = 0) {
  // Palette index 0 is the colour and index 1 is black. The screen grows to hold the frame:
  // SolidGif(red, 8, 4, 8, 4, 16, 8) gives a 16 x 8 screen, and SolidGif(red, 2, 2) gives a 2 x 2
  // one.
  test::GifBuilder gif;
  gif.Header("89a").Screen(std::max(screenWidth, left + width), std::max(screenHeight, top + height),
                           {colour, {0, 0, 0}});
  // Every pixel is index 0, so the whole frame has the given colour.
  gif.SimpleImage(left, top, width, height, std::vector<uint8_t>(size_t(width * height), 0));
  return gif.Trailer().bytes();
}

std::string WriteFile(const QTemporaryDir& dir, const char* name, const test::Bytes& bytes) {
  const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
  // Binary mode writes the bytes unchanged. The temporary stream is flushed and closed at the end
  // of this statement, so the file is complete before its path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// Reads the top-left pixel of the frame's decoded bitmap, so that frame must already be decoded.
// GetRValue, GetGValue and GetBValue split the Color into channels.
QColor FramePixel(GIFImage& document, int frame) {
  const Color c = document.Frames(frame)->DecodedBitmap()->Pixel(0, 0);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Counts the key presses a widget itself receives.
class KeyCounter : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    // Returning false lets every key go on to the widget; the counter only watches.
    return false;
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  FakeDialogs dialogs_;
  // Declared after dialogs_, so it is destroyed first; the window holds a pointer to dialogs_.
  std::unique_ptr<MainWindow> window_;
  QTemporaryDir dir_;

  template <class T>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(QString::fromLatin1(name));
    // A missing child aborts the whole run here rather than returning null to every caller.
    if (!found) qFatal("no %s", name);
    return found;
  }
  QToolButton* Button(const char* name) { return Find<QToolButton>(name); }
  QImage Box(int box) { return window_->findChild<ThumbnailStrip*>()->Box(box)->grab().toImage(); }
  // Queues the path as the next open answer; the Insert command then reads it through
  // RunOpenDialog.
  void Insert(const std::string& path) {
    dialogs_.openAnswers.push_back(path);
    window_->Commands().Execute(Command::Insert);
  }
  // A full double click as widgets receive it: press, release, then the
  // second press as a double click, and its release.
  static void DoubleClick(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Registered once for the run, before init creates the first window.
    RegisterEditorPictureFormats();
  }

  void init() {
    // A fresh fake, so queued answers, errors and questions cannot leak from one test into the
    // next.
    dialogs_ = FakeDialogs();
    window_ = std::make_unique<MainWindow>(&dialogs_);
    window_->show();
    // Waits until the window is exposed, so grabs, geometry and focus reflect a real window.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    // Any error shown during a test fails it, with the first message as the reason. On failure the
    // macro returns before the reset, and the next init replaces the window.
    QVERIFY2(dialogs_.errors.empty(), dialogs_.errors.empty() ? "" : dialogs_.errors.front().c_str());
    window_.reset();
  }

  void StartsAsANewWindow() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Lorvane"));
    // Minimum equals maximum, so the window keeps one fixed size.
    QCOMPARE(window_->minimumSize(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    QCOMPARE(window_->maximumSize(), window_->minimumSize());
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));

    auto* pages = Find<QTabWidget>("Pages");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("OptionsTab"));
    QCOMPARE(pages->tabText(0), QStringLiteral("Опции"));
    QVERIFY(pages->isTabVisible(0));
    // With an empty document, tabs 1 and 2 are hidden and disabled.
    QVERIFY(!pages->isTabVisible(1) && !pages->isTabEnabled(1));
    QVERIFY(!pages->isTabVisible(2) && !pages->isTabEnabled(2));

    QVERIFY(Find<QCheckBox>("ThumbnailsBox")->isChecked());
    QVERIFY(Find<QCheckBox>("FlatBtns")->isChecked());
    QVERIFY(!Find<QCheckBox>("AlwaysOnTop")->isChecked());
    QVERIFY(!(window_->windowFlags() & Qt::WindowStaysOnTopHint));
    auto* depth = Find<QComboBox>("ColorDepthCombo");
    QCOMPARE(depth->count(), 6);
    QCOMPARE(depth->currentText(), QStringLiteral("Frequency of use"));
    // Compared exactly, trailing space included.
    QCOMPARE(depth->itemText(4), QStringLiteral("Tripel "));
    QCOMPARE(Find<QLabel>("Status")->text(), QStringLiteral("Готово"));
    QCOMPARE(Find<QProgressBar>("Progress")->value(), 0);

    // With no frame and no file, every command that needs one is disabled.
    for (const char* name : {"SaveBtn", "SaveAsBtn", "CutBtn", "CopyBtn", "DeleteBtn", "UpBtn", "DownBtn", "PreviewBtn"})
      QVERIFY2(!Button(name)->isEnabled(), name);
    for (const char* name : {"NewBtn", "OpenBtn", "InsertBtn"}) QVERIFY2(Button(name)->isEnabled(), name);
    QVERIFY(Button("GrayscaleBtn")->isHidden());
    QVERIFY(Button("AboutBtn")->isHidden());
    QVERIFY(!Button("NewBtn")->isHidden());
    QVERIFY(Button("NewBtn")->autoRaise());

    for (int box = 1; box <= 4; ++box) {
      QVERIFY(Find<QLabel>(qPrintable(QStringLiteral("Frame%1Lbl").arg(box)))->isHidden());
      QVERIFY(Find<QLabel>(qPrintable(QStringLiteral("No%1").arg(box)))->isHidden());
    }
    QVERIFY(!Find<QScrollBar>("ImageScroll")->isEnabled());
  }

  void InsertedFrameShowsInTheFirstBox() {
    // 8 x 4 red at (8, 4) on a 16 x 8 screen.
    Insert(WriteFile(dir_, "placed.gif", SolidGif({255, 0, 0}, 8, 4, 8, 4, 16, 8)));
    QCOMPARE(window_->Commands().Document().Count(), 1);

    QVERIFY(Find<QLabel>("Frame1Lbl")->isVisible());
    QCOMPARE(Find<QLabel>("Frame1Lbl")->text(), QStringLiteral("Слой #"));
    QVERIFY(Find<QLabel>("No1")->isVisible());
    QCOMPARE(Find<QLabel>("No1")->text(), QStringLiteral("1"));
    for (const char* hidden : {"Frame2Lbl", "No2", "Frame3Lbl", "No3", "Frame4Lbl", "No4"})
      QVERIFY2(Find<QLabel>(hidden)->isHidden(), hidden);
    QVERIFY(!Find<QScrollBar>("ImageScroll")->isEnabled());

    QVERIFY(!Button("SaveBtn")->isEnabled());  // no file name yet
    for (const char* name : {"SaveAsBtn", "CutBtn", "CopyBtn", "DeleteBtn", "PreviewBtn"})
      QVERIFY2(Button(name)->isEnabled(), name);
    QVERIFY(!Button("UpBtn")->isEnabled());
    QVERIFY(!Button("DownBtn")->isEnabled());
    auto* pages = Find<QTabWidget>("Pages");
    QVERIFY(pages->isTabVisible(1) && pages->isTabVisible(2));

    // The current frame is outlined; with "Thumbnails Reflect Image
    // Position" on, the frame sits at its place on the screen, inside the
    // 3-pixel margin.
    const QColor outline = window_->palette().color(QPalette::Active, QPalette::Highlight);
    QImage shot = Box(0);
    // The outline shows at x = 1 and x = 117 but not at x = 2. The screen origin sits at (3, 3),
    // so the 8 x 4 frame at (8, 4) covers (11, 7) to (18, 10), and (19, 10) falls just outside.
    QCOMPARE(shot.size(), QSize(119, 67));
    QCOMPARE(shot.pixelColor(1, 30), outline);
    QCOMPARE(shot.pixelColor(117, 30), outline);
    QVERIFY(shot.pixelColor(2, 30) != outline);
    QCOMPARE(shot.pixelColor(3 + 8, 3 + 4), kRed);
    QCOMPARE(shot.pixelColor(3 + 15, 3 + 7), kRed);
    QVERIFY(shot.pixelColor(3 + 16, 3 + 7) != kRed);
    QVERIFY(shot.pixelColor(3, 3) != kRed);
    // The second box stays empty with one frame.
    QVERIFY(Box(1).pixelColor(3 + 8, 3 + 4) != kRed);

    // Without it, the frame alone from the top left.
    Find<QCheckBox>("ThumbnailsBox")->setChecked(false);
    shot = Box(0);
    // Drawn from the margin, the same frame now covers (3, 3) to (10, 6).
    QCOMPARE(shot.pixelColor(3, 3), kRed);
    QCOMPARE(shot.pixelColor(3 + 7, 3 + 3), kRed);
    QVERIFY(shot.pixelColor(3 + 8, 3 + 4) != kRed);
  }

  void ShortcutsRunTheirCommands() {
    // Shortcuts only fire in the active window.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Insert(WriteFile(dir_, "one.gif", SolidGif({255, 0, 0}, 2, 2)));
    Insert(WriteFile(dir_, "two.gif", SolidGif({0, 0, 255}, 2, 2)));
    GIFImage& document = window_->Commands().Document();
    // The current frame is the second, blue one. Ctrl+Up moves it to index 0, and the current
    // index follows it.
    QTest::keyClick(window_.get(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(FramePixel(document, 0), kBlue);
    QCOMPARE(document.FrameIndex(), 0);
    // Delete removes the current frame, which is blue at index 0, and leaves the red one.
    QTest::keyClick(window_.get(), Qt::Key_Delete);
    QCOMPARE(document.Count(), 1);
    QCOMPARE(FramePixel(document, 0), kRed);
    // Move up is disabled with one frame, so the count stays at one.
    QTest::keyClick(window_.get(), Qt::Key_Up, Qt::ControlModifier);  // disabled: nothing
    QCOMPARE(document.Count(), 1);

    // Insert and Preview have theirs too.
    dialogs_.openAnswers.push_back(WriteFile(dir_, "three.gif", SolidGif({0, 255, 0}, 2, 2)));
    QTest::keyClick(window_.get(), Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(document.Count(), 2);
    bool previewed = false;
    // The preview is entered through a modal loop, so this timer fires inside that loop. It checks
    // the dialog's name and rejects it so that keyClick can return; previewed stays false if no
    // dialog came up.
    QTimer::singleShot(0, [&] {
      if (auto* preview = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        previewed = preview->objectName() == QStringLiteral("PreviewForm");
        preview->reject();
      }
    });
    QTest::keyClick(window_.get(), Qt::Key_F5);
    QVERIFY(previewed);
  }

  void ToolTipsNameTheShortcuts() {
    const struct {
      const char* button;
      const char* hint;
      const char* keys;
    } rows[] = {
        {"NewBtn", "Новый", "Ctrl+N"},         {"OpenBtn", "Открыть", "Ctrl+O"},
        {"SaveBtn", "Сохранить", "Ctrl+S"},    {"SaveAsBtn", "Сохранить как", "Ctrl+Shift+S"},
        {"InsertBtn", "Добавить", "Ctrl+I"},   {"CutBtn", "Вырезать", "Ctrl+X"},
        {"CopyBtn", "Копировать", "Ctrl+C"},   {"PasteBtn", "Вставить", "Ctrl+V"},
        {"DeleteBtn", "Удалить", "Del"},       {"UpBtn", "Переместить вверх", "Ctrl+Up"},
        {"DownBtn", "Переместить вниз", "Ctrl+Down"}, {"PreviewBtn", "Предпросмотр", "F5"},
        {"AboutBtn", "О программе", nullptr},  {"UndoBtn", "Отменить", "Ctrl+Z"},
        {"RedoBtn", "Повторить", "Ctrl+Shift+Z"},
    };
    for (const auto& row : rows) {
      QString expected = QString::fromUtf8(row.hint);
      // NativeText gives the platform's spelling of the keys, so the expected tip matches on any
      // platform. AboutBtn has no keys and expects the hint alone.
      if (row.keys)
        expected += QStringLiteral(" (%1)").arg(
            QKeySequence(QString::fromLatin1(row.keys)).toString(QKeySequence::NativeText));
      QCOMPARE(Button(row.button)->toolTip(), expected);
    }
  }

  // Undo and Redo: their keys reach the layer wherever the focus is, also
  // from a box with its own undo; the buttons are enabled and hinted as the
  // layer says; keystrokes in one box are one step until the focus leaves.
  void UndoAndRedoFollowTheLayer() {
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QToolButton* undo = Button("UndoBtn");
    QToolButton* redo = Button("RedoBtn");
    QVERIFY(undo->isVisible() && redo->isVisible());
    QVERIFY(!undo->isEnabled() && !redo->isEnabled());
    const auto tip = [](const char* hint, const char* keys) {
      return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(hint),
                                           QKeySequence(QString::fromLatin1(keys)).toString(QKeySequence::NativeText));
    };
    Insert(WriteFile(dir_, "u1.gif", SolidGif({255, 0, 0}, 2, 2)));
    Insert(WriteFile(dir_, "u2.gif", SolidGif({0, 0, 255}, 2, 2)));
    GIFImage& document = window_->Commands().Document();
    // Deleting the blue frame is one step, and the undo tip names it.
    QTest::keyClick(window_.get(), Qt::Key_Delete);
    QCOMPARE(document.Count(), 1);
    QVERIFY(undo->isEnabled() && !redo->isEnabled());
    QCOMPARE(undo->toolTip(), tip("Отменить: Удалить кадр", "Ctrl+Z"));
    QCOMPARE(redo->toolTip(), tip("Повторить", "Ctrl+Shift+Z"));

    // Undo brings the frame back at index 1 and makes it current.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(document.Count(), 2);
    QCOMPARE(document.FrameIndex(), 1);
    QVERIFY(redo->isEnabled());
    QCOMPARE(redo->toolTip(), tip("Повторить: Удалить кадр", "Ctrl+Shift+Z"));
    // Both Ctrl+Shift+Z and Ctrl+Y redo, and the undo button works like its key.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(document.Count(), 1);
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(document.Count(), 2);
    QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(document.Count(), 1);
    QTest::mouseClick(undo, Qt::LeftButton);
    // The delete is undone by now. The two inserts stay on the undo stack, and the delete waits on
    // the redo stack.
    QCOMPARE(window_->Commands().History().UndoSteps(), 2);  // the two inserts

    // Typed into the delay box: one step, undone from inside the box.
    auto* pages = Find<QTabWidget>("Pages");
    // Tab 2 holds the delay box.
    pages->setCurrentIndex(2);
    auto* delay = Find<QSpinBox>("DelayTime");
    delay->setFocus(Qt::OtherFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return delay->hasFocus(); }));
    delay->selectAll();
    // The two keystrokes make a single step. The frame stores ten times the box value, so 25 is
    // kept as 250.
    QTest::keyClicks(delay, QStringLiteral("25"));
    QCOMPARE(document.Frames(1)->Delay(), 250u);
    QCOMPARE(window_->Commands().History().UndoSteps(), 3);
    QCOMPARE(undo->toolTip(), tip("Отменить: Задержка", "Ctrl+Z"));
    // The focus leaves and comes back: what is typed now is another step.
    Find<QSpinBox>("ImageLeft")->setFocus(Qt::TabFocusReason);
    delay->setFocus(Qt::OtherFocusReason);
    QVERIFY(QTest::qWaitFor([&] { return delay->hasFocus(); }));
    QTest::keyClick(delay, Qt::Key_End);
    // End followed by "0" turns 25 into 250, which is stored as 2500.
    QTest::keyClicks(delay, QStringLiteral("0"));
    QCOMPARE(document.Frames(1)->Delay(), 2500u);
    QCOMPARE(window_->Commands().History().UndoSteps(), 4);
    // Ctrl+Z inside the spin box reaches the layer instead of the box's own undo. It undoes 2500
    // back to 250, then 250 back to the starting delay, since SolidGif writes no graphic control.
    QTest::keyClick(delay, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(document.Frames(1)->Delay(), 250u);
    QTest::keyClick(delay, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(document.Frames(1)->Delay(), 0u);
    // The box text follows the undone value.
    QCOMPARE(delay->text(), QStringLiteral("0"));
    QTest::keyClick(delay, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(document.Frames(1)->Delay(), 250u);
  }

  // "Сохранять вид кадров": on at start, and the layer follows the box.
  void KeepFramesLookOption() {
    auto* box = Find<QCheckBox>("KeepLookBox");
    QVERIFY(box->isChecked());
    QVERIFY(window_->Commands().KeepFramesLook());
    // A click on the label toggles the box, and the layer's setting follows.
    QTest::mouseClick(Find<QLabel>("KeepLookLabel"), Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QVERIFY(!window_->Commands().KeepFramesLook());
    box->setChecked(true);
    QVERIFY(window_->Commands().KeepFramesLook());
  }

  void LoadingStatusIsShownWhole() {
    auto* status = Find<QLabel>("Status");
    auto* progress = Find<QProgressBar>("Progress");
    window_->SetStatus(kStatusLoading);
    QCOMPARE(status->text(), QStringLiteral("Нажмите <Esc> для выхода"));
    // The label is at least as wide as its size hint, so the long loading text is not cut.
    QVERIFY2(status->width() >= status->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(status->width()).arg(status->sizeHint().width())));
    // The progress bar beside it, within the window.
    QVERIFY(progress->geometry().left() > status->geometry().right());
    QCOMPARE(progress->geometry().right(), 392);
    QVERIFY(progress->width() >= 100);
  }

  void WheelOverTheStripMovesThroughTheFrames() {
    // Each insert makes the new frame current, so the third frame is current at index 2.
    for (const char* name : {"w1.gif", "w2.gif", "w3.gif"}) Insert(WriteFile(dir_, name, SolidGif({255, 0, 0}, 2, 2)));
    GIFImage& document = window_->Commands().Document();
    QCOMPARE(document.FrameIndex(), 2);
    // A vertical angle delta of 120 is one wheel notch in Qt's units. A positive delta, turned
    // away, steps one frame back.
    auto wheel = [](QWidget* over, int angle) {
      QWheelEvent event(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(over, &event);
    };
    auto* strip = window_->findChild<ThumbnailStrip*>();
    wheel(strip->Box(0), 120);  // turned away: one frame back
    QCOMPARE(document.FrameIndex(), 1);
    // A half notch moves nothing yet. The second half, sent over a different child of the strip,
    // completes the notch, so the remainder is kept across the strip's widgets.
    wheel(strip->Box(3), -60);  // half a notch, over an empty box: not yet
    QCOMPARE(document.FrameIndex(), 1);
    wheel(Find<QLabel>("No2"), -60);
    QCOMPARE(document.FrameIndex(), 2);
    // Two notches over the scroll bar move 1 back to 0 after the half notches above, and the
    // scroll bar value follows.
    wheel(strip->ScrollBar(), 240);  // the scroll bar too, a frame a notch
    QCOMPARE(document.FrameIndex(), 0);
    QCOMPARE(strip->ScrollBar()->value(), 0);
  }

  // Qt's own dialogs and buttons speak the editor's language.
  void QtTextsAreRussian() {
    // Fails outright when Qt's Russian translation files are missing.
    QVERIFY2(InstallQtTranslations(), "Qt's Russian translations (qt6-translations-l10n) are not installed");
    QStringList buttons;
    // Fires inside the question box's modal loop. It gathers the button texts without mnemonic
    // ampersands, then clicks Cancel so that AskYesNoCancel returns.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QAbstractButton* button : box->buttons()) buttons << button->text().remove(u'&');
      box->button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(window_->AskYesNoCancel("Сохранить?"), Answer::Cancel);
    // Sorted because the button order depends on the platform.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));

    QFileDialog open(window_.get());
    // Not native, so its button box is a QObject child that findChild can reach.
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    auto* openButtons = open.findChild<QDialogButtonBox*>();
    QVERIFY(openButtons);
    QCOMPARE(openButtons->button(QDialogButtonBox::Open)->text().remove(u'&'), QStringLiteral("Открыть"));
    QCOMPARE(openButtons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));
  }

  void ClosingAsksAboutUnsavedChanges() {
    Insert(WriteFile(dir_, "unsaved.gif", SolidGif({255, 0, 0}, 2, 2)));
    // Cancel refuses the close and the window stays up. The question text is compared exactly as
    // written.
    dialogs_.answer = Answer::Cancel;
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    QCOMPARE(dialogs_.questions, std::vector<std::string>{"Сохранить измения текущей анимации?"});
    // No discards the changes and lets the close go through.
    dialogs_.answer = Answer::No;
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
  }

  void PictureCopiedElsewhereEnablesPaste() {
    QGuiApplication::clipboard()->clear();
    // QTRY polls because the clipboard change reaches the button through the event loop.
    QTRY_VERIFY(!Button("PasteBtn")->isEnabled());
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(picture);
    QTRY_VERIFY(Button("PasteBtn")->isEnabled());
    Button("PasteBtn")->click();
    QCOMPARE(window_->Commands().Document().Count(), 1);
    QCOMPARE(FramePixel(window_->Commands().Document(), 0), QColor(0, 255, 0));
  }

  void LabelsToggleTheirBoxOnALeftClickOnly() {
    auto* thumbnails = Find<QCheckBox>("ThumbnailsBox");
    auto* thumbnailsLabel = Find<QLabel>("ThumbnailsLabel");
    QCOMPARE(thumbnailsLabel->text(), QStringLiteral("Thumbnails Reflect Image\nPosition"));
    // A right click leaves the box alone, while a left click unchecks it. The double click then
    // leaves it checked again.
    QTest::mouseClick(thumbnailsLabel, Qt::RightButton);
    QVERIFY(thumbnails->isChecked());
    QTest::mouseClick(thumbnailsLabel, Qt::LeftButton);
    QVERIFY(!thumbnails->isChecked());
    DoubleClick(thumbnailsLabel);
    QVERIFY(thumbnails->isChecked());

    // The other label runs the other box's handler: the window goes on top.
    auto* onTop = Find<QCheckBox>("AlwaysOnTop");
    auto* onTopLabel = Find<QLabel>("AlwaysOnTopLabel");
    // The middle button is ignored as well.
    QTest::mouseClick(onTopLabel, Qt::MiddleButton);
    QVERIFY(!onTop->isChecked());
    DoubleClick(onTopLabel);
    QVERIFY(onTop->isChecked());
    QVERIFY(window_->windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing window flags hides a Qt window until it is shown again, so the window must still be
    // visible after going on top.
    QVERIFY(window_->isVisible());
    QTest::mouseClick(onTopLabel, Qt::LeftButton);
    QVERIFY(!(window_->windowFlags() & Qt::WindowStaysOnTopHint));

    // Flat buttons off gives raised toolbar buttons.
    Find<QCheckBox>("FlatBtns")->setChecked(false);
    QVERIFY(!Button("NewBtn")->autoRaise());
    QVERIFY(!Button("GrayscaleBtn")->autoRaise());
  }

  void DroppedFilesInsertInDropOrderAndBoxesSelect() {
    const std::string red = WriteFile(dir_, "red.gif", SolidGif({255, 0, 0}, 2, 2));
    const std::string blue = WriteFile(dir_, "blue.gif", SolidGif({0, 0, 255}, 2, 2));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(red)), QUrl::fromLocalFile(QString::fromStdString(blue)),
                  QUrl(QStringLiteral("https://example.invalid/not-a-file.gif"))});
    const QPointF at(200, 200);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Both events start ignored, so isAccepted proves that the window itself accepted them.
    enter.ignore();
    QApplication::sendEvent(window_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(window_.get(), &drop);
    QVERIFY(drop.isAccepted());

    GIFImage& document = window_->Commands().Document();
    // QTRY waits because the dropped files may be inserted later through the event loop.
    QTRY_COMPARE(document.Count(), 2);
    QCOMPARE(FramePixel(document, 0), kRed);
    QCOMPARE(FramePixel(document, 1), kBlue);
    // The last dropped file becomes current, and the scroll bar is enabled at its index.
    QCOMPARE(document.FrameIndex(), 1);
    QCOMPARE(Find<QLabel>("No2")->text(), QStringLiteral("2"));
    auto* scroll = Find<QScrollBar>("ImageScroll");
    QVERIFY(scroll->isEnabled());
    QCOMPARE(scroll->value(), 1);

    // Any button on a box selects its frame; so does the scroll bar.
    QTest::mouseClick(window_->findChild<ThumbnailStrip*>()->Box(0), Qt::RightButton);
    QCOMPARE(document.FrameIndex(), 0);
    QCOMPARE(scroll->value(), 0);
    scroll->setValue(1);
    QCOMPARE(document.FrameIndex(), 1);
  }

  void FilesDroppedWhileAFileLoadsComeInAfterIt() {
    const std::string red = WriteFile(dir_, "red.gif", SolidGif({255, 0, 0}, 2, 2));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(red))});
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Dropped as the dialog closes: the window takes the drop while the
    // file loads.
    dialogs_.whileOpenDialogIsUp = [&] {
      QApplication::sendEvent(window_.get(), &enter);
      QApplication::sendEvent(window_.get(), &drop);
    };
    dialogs_.openAnswers.push_back(WriteFile(dir_, "three.gif", test::ThreeFrameGif()));
    window_->Commands().Execute(Command::Open);
    GIFImage& document = window_->Commands().Document();
    QCOMPARE(document.Count(), 4);
    QCOMPARE(FramePixel(document, 3), kRed);
    QCOMPARE(window_->windowTitle(), QStringLiteral("Lorvane - three.gif"));
    // The short wait shows that the dropped file is not inserted a second time.
    QTest::qWait(20);
    QCOMPARE(document.Count(), 4);
  }

  void EscFromAnotherControlCancelsALoad() {
    const std::string path = WriteFile(dir_, "three.gif", test::ThreeFrameGif());
    auto* combo = Find<QComboBox>("ColorDepthCombo");
    KeyCounter comboKeys;
    combo->installEventFilter(&comboKeys);
    // Posted rather than sent, so it waits in the queue until events are processed: right away in
    // the first case, and during the load in the second.
    auto pressEsc = [combo] {
      QCoreApplication::postEvent(combo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier,
                                                       QStringLiteral("\x1b")));
    };

    // Esc with no load running is the control's.
    pressEsc();
    QCoreApplication::processEvents();
    // With no load running, the combo box receives the Esc.
    QCOMPARE(comboKeys.presses, 1);

    dialogs_.openAnswers.push_back(path);
    window_->Commands().Execute(Command::Open);
    QCOMPARE(window_->Commands().Document().Count(), 3);
    QCOMPARE(window_->windowTitle(), QStringLiteral("Lorvane - three.gif"));

    // Pressed while the file loads: the layer takes it, the load stops in
    // the first frame and leaves nothing, and the control never sees it.
    dialogs_.openAnswers.push_back(path);
    dialogs_.whileOpenDialogIsUp = pressEsc;
    window_->Commands().Execute(Command::Open);
    // A cancelled load leaves an empty document, no file name, the plain title and the ready
    // status.
    QCOMPARE(window_->Commands().Document().Count(), 0);
    QVERIFY(window_->Commands().FileName().empty());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Lorvane"));
    QCOMPARE(Find<QLabel>("Status")->text(), QStringLiteral("Готово"));
    QCOMPARE(comboKeys.presses, 1);
  }

  void PaintErrorIsReportedOnceAfterThePaint() {
    // A second frame read but not decoded, which the limits then forbid
    // decoding. (The first, current one is decoded as the pages show its
    // size.)
    test::GifBuilder gif;
    // The first frame is 2 x 2 and is decoded because it is current. The second is 8 x 4 and is
    // left undecoded, so the 4-pixel width limit below forbids decoding it.
    gif.Header("89a").Screen(8, 4, {{255, 0, 0}, {0, 0, 0}});
    gif.SimpleImage(0, 0, 2, 2, std::vector<uint8_t>(4, 0));
    gif.SimpleImage(0, 0, 8, 4, std::vector<uint8_t>(32, 0));
    test::LoadGif(window_->Commands().Document(), gif.Trailer().bytes(), /*decodeFirstFrame=*/false);
    {
      PictureLimits small;
      small.MaxWidth = 4;
      test::ScopedPictureLimits limits(small);
      // Grabbing the second box paints it, which tries the forbidden decode.
      Box(1);
      QVERIFY(dialogs_.errors.empty());  // not from inside the paint
      // The error comes after the paint, through the event loop, so QTRY waits for it.
      QTRY_COMPARE(dialogs_.errors.size(), size_t(1));
      QVERIFY(dialogs_.errors[0].find("too large") != std::string::npos);
      // Painting the same frame again reports nothing new.
      Box(1);
      QTest::qWait(20);
      QCOMPARE(dialogs_.errors.size(), size_t(1));
    }
    // Once the scope ends the limits are restored, the frame decodes and shows red. The recorded
    // error is then cleared so cleanup passes.
    QCOMPARE(Box(1).pixelColor(3, 3), kRed);
    dialogs_.errors.clear();
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::MainWindowTest)
#include "main_window_test.moc"
