// The Options page's choices kept between runs, and the size a save will
// write shown on the status line.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <fstream>
#include <memory>

#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "editor/save_size.h"
#include "main_window.h"
#include "picture_formats.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

// Dialogs that answer without showing anything. Open answers are queued by a test and handed out
// front first, and an empty queue means the user cancelled. Save is always cancelled, and every
// question gets No.
struct QuietDialogs : EditorDialogs {
  std::deque<std::optional<std::string>> openAnswers;
  std::optional<std::string> RunOpenDialog(const FileDialogState&) override {
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> RunSaveDialog(const FileDialogState&) override { return std::nullopt; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::No; }
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string&) override {}
};

}  // namespace

// Every test shares one temporary directory and one set of quiet dialogs. Queued open answers
// therefore carry over unless a test consumes them.
class OptionsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QuietDialogs dialogs_;

  // Looks a child widget up by object name. A missing one aborts the whole run with qFatal, so
  // callers never see null.
  template <class T>
  static T* Find(MainWindow& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no %s", name);
    return found;
  }

 private slots:
  // Picture formats are registered once, before any test builds a window and opens a GIF.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    RegisterEditorPictureFormats();
  }

  // The combos write process-wide defaults. Resetting them here keeps one test's choices from
  // leaking into the next test's start values.
  void cleanup() {
    DefaultReductionMethod = rmFrequencyOfUse;
    DefaultDither = dmNone;
  }

  void TheNewOptionsStartOff() {
    MainWindow window(&dialogs_);
    auto* method = Find<QComboBox>(window, "ColorDepthCombo");
    // Six reduction methods, with index 5 last. Index 5 maps to rmFineQuantizing and index 3 to
    // rmTruncate666, as checked below.
    QCOMPARE(method->count(), 6);
    QCOMPARE(method->itemText(5), QStringLiteral("Fine quantizing"));
    auto* dither = Find<QComboBox>(window, "DitherCombo");
    QCOMPARE(dither->count(), 3);
    QCOMPARE(dither->currentText(), QStringLiteral("Нет"));
    QCOMPARE(dither->itemText(1), QStringLiteral("Floyd–Steinberg"));
    QCOMPARE(dither->itemText(2), QStringLiteral("Упорядоченное"));
    QVERIFY(!Find<QCheckBox>(window, "OptimizeBox")->isChecked());
    QCOMPARE(Find<QLabel>(window, "OptimizeLabel")->text(), QStringLiteral("Оптимизировать при сохранении"));
    QVERIFY(!window.Commands().OptimizeOnSave());

    // Chosen in the window, taken by the layer.
    method->setCurrentIndex(5);
    QCOMPARE(DefaultReductionMethod, rmFineQuantizing);
    method->setCurrentIndex(3);
    QCOMPARE(DefaultReductionMethod, rmTruncate666);
    dither->setCurrentIndex(2);
    QCOMPARE(DefaultDither, dmOrdered);
    // Clicking the label, not the box itself, toggles the option. The command layer sees the
    // change at once.
    QTest::mouseClick(Find<QLabel>(window, "OptimizeLabel"), Qt::LeftButton);
    QVERIFY(window.Commands().OptimizeOnSave());
  }

  void TheOptionsAreKeptAcrossARestart() {
    // An INI file in the temporary directory, so the user's own settings are never read or
    // written.
    const QString file = dir_.filePath(QStringLiteral("lorvane.conf"));
    {
      QSettings settings(file, QSettings::IniFormat);
      // The window's choices go into this store. Leaving the block destroys the window and then
      // the QSettings, which writes the file before the second run reads it.
      MainWindow window(&dialogs_, nullptr, nullptr, &settings);
      // A first run: the start values.
      QVERIFY(Find<QCheckBox>(window, "FlatBtns")->isChecked());
      QVERIFY(Find<QCheckBox>(window, "KeepLookBox")->isChecked());
      Find<QCheckBox>(window, "ThumbnailsBox")->setChecked(false);
      Find<QCheckBox>(window, "FlatBtns")->setChecked(false);
      Find<QCheckBox>(window, "AlwaysOnTop")->setChecked(true);
      Find<QCheckBox>(window, "KeepLookBox")->setChecked(false);
      Find<QCheckBox>(window, "OptimizeBox")->setChecked(true);
      Find<QComboBox>(window, "ColorDepthCombo")->setCurrentIndex(5);
      Find<QComboBox>(window, "DitherCombo")->setCurrentIndex(1);
    }
    // Another run starts from the start values of the program.
    DefaultReductionMethod = rmFrequencyOfUse;
    DefaultDither = dmNone;

    // A new QSettings on the same file stands for the restarted program.
    QSettings settings(file, QSettings::IniFormat);
    MainWindow window(&dialogs_, nullptr, nullptr, &settings);
    QVERIFY(!Find<QCheckBox>(window, "ThumbnailsBox")->isChecked());
    // Each restored box is checked together with its effect, e.g. flat buttons off means the
    // toolbar's NewBtn no longer auto-raises.
    QVERIFY(!window.ThumbnailsReflectPosition());
    QVERIFY(!Find<QCheckBox>(window, "FlatBtns")->isChecked());
    QVERIFY(!Find<QToolButton>(window, "NewBtn")->autoRaise());
    QVERIFY(Find<QCheckBox>(window, "AlwaysOnTop")->isChecked());
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!window.Commands().KeepFramesLook());
    QVERIFY(window.Commands().OptimizeOnSave());
    QCOMPARE(Find<QComboBox>(window, "ColorDepthCombo")->currentText(), QStringLiteral("Fine quantizing"));
    QCOMPARE(DefaultReductionMethod, rmFineQuantizing);
    QCOMPARE(Find<QComboBox>(window, "DitherCombo")->currentIndex(), 1);
    QCOMPARE(DefaultDither, dmFloydSteinberg);

    // Without a store nothing is read: the start values.
    MainWindow fresh(&dialogs_);
    QVERIFY(Find<QCheckBox>(fresh, "FlatBtns")->isChecked());
    QVERIFY(!fresh.Commands().OptimizeOnSave());
  }

  void TheStatusLineShowsTheSizeASaveWillWrite() {
    MainWindow window(&dialogs_);
    auto* size = Find<QLabel>(window, "SaveSize");
    auto* progress = Find<QProgressBar>(window, "Progress");
    QCOMPARE(size->text(), QString());
    QVERIFY(!size->isHidden());
    QVERIFY(progress->isHidden());

    const std::string path = dir_.filePath(QStringLiteral("three.gif")).toStdString();
    const test::Bytes gif = test::ThreeFrameGif();
    // The fixture goes to a real file so Open reads it through the registered formats, as a user's
    // file would be.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
    // The open dialog takes this queued path as its answer.
    dialogs_.openAnswers.push_back(path);
    window.Commands().Execute(Command::Open);
    // The expected size is counted from a detached copy with default options. This is the plain
    // figure the label should show.
    const uint64_t bytes = CountSavedBytes(*window.Commands().Document().DetachedCopy(), {});
    // The label may be updated after Execute returns, so QTRY_COMPARE retries until it matches or
    // times out.
    QTRY_COMPARE(size->text(), QString::fromStdString(SaveSizeText(bytes, false, std::nullopt)));

    window.Commands().SetOptimizeOnSave(true);
    // With optimisation on, the text carries both sizes: the plain one and the one counted with
    // SaveOptions{true}.
    const uint64_t optimised = CountSavedBytes(*window.Commands().Document().DetachedCopy(), SaveOptions{true});
    QTRY_COMPARE(size->text(), QString::fromStdString(SaveSizeText(bytes, true, optimised)));
    // The status texts keep their own place.
    QCOMPARE(Find<QLabel>(window, "Status")->text(), QStringLiteral("Готово"));
    // Showing the size never brings up the progress bar.
    QVERIFY(progress->isHidden());
  }
};

}  // namespace lorvane

// QTEST_MAIN creates the application and runs each private slot in order, with init and cleanup
// around each one.
QTEST_MAIN(lorvane::OptionsTest)
#include "options_test.moc"
