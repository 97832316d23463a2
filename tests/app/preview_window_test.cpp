// The preview window: which buttons work when, stepping round the ends,
// the slider, the keys, its size for an animation (a large one shown whole
// on the screen), and a frame that fails while the editor's preview plays.
#include "preview_window.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "editor/preview_controls.h"
#include "gif_animator.h"
#include "main_window.h"
#include "model/gif_image.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/scoped_limits.h"

namespace lorvane {
namespace {

// count frames of width x height (pixels of index 0) on a screen of their
// size, looping forever or not at all.
test::Bytes Animation(int count, bool loop, int width = 4, int height = 2) {
  test::GifBuilder gif;
  gif.Header("89a").Screen(width, height, {{255, 0, 0}, {0, 0, 255}});
  if (loop) gif.Looping(0);
  for (int i = 0; i < count; ++i)
    gif.GraphicControl(100, 1).SimpleImage(0, 0, width, height, std::vector<uint8_t>(size_t(width * height), 0));
  return gif.Trailer().bytes();
}

std::unique_ptr<GIFImage> Document(const test::Bytes& bytes) {
  auto document = std::make_unique<GIFImage>();
  test::LoadGif(*document, bytes);
  return document;
}

struct RecordingDialogs : EditorDialogs {
  std::vector<std::string> errors;
  std::optional<std::string> RunOpenDialog(const FileDialogState&) override { return std::nullopt; }
  std::optional<std::string> RunSaveDialog(const FileDialogState&) override { return std::nullopt; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::No; }
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string& message) override { errors.push_back(message); }
};

const char* const kButtons[] = {"PlayBtn", "StopBtn", "RewindBtn", "BackBtn", "NextBtn", "ForwardBtn"};

}  // namespace

class PreviewWindowTest : public QObject {
  Q_OBJECT

  static QToolButton* Button(PreviewWindow& window, const char* name) {
    auto* button = window.findChild<QToolButton*>(QString::fromLatin1(name));
    if (!button) qFatal("no %s", name);
    return button;
  }
  // The buttons a user can press, in toolbar order.
  static QStringList Usable(PreviewWindow& window) {
    QStringList names;
    for (const char* name : kButtons)
      if (Button(window, name)->isEnabled()) names << QString::fromLatin1(name);
    return names;
  }
  static void Press(QWidget& window, Qt::Key key) { QTest::keyClick(&window, key); }

 private slots:
  void OneFrameDoesNotPlay() {
    auto document = Document(Animation(1, true));
    PreviewWindow window;
    window.Open(*document);
    QCOMPARE(window.windowTitle(), QStringLiteral("Lorvane Preview (Предпросмотр)"));
    QVERIFY(!window.Animator()->Animate());
    QVERIFY(!window.Slider()->isEnabled());
    QVERIFY(Usable(window).isEmpty());
    QVERIFY(!window.findChild<QWidget*>(QStringLiteral("SpeedBar"))->isEnabled());
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("1"));
    QCOMPARE(window.Slider()->maximum(), 1);
    // The player has no frame 1: the slider is put back.
    window.Slider()->setValue(1);
    QCOMPARE(window.Slider()->value(), 0);

    window.show();
    Press(window, Qt::Key_F9);  // Play is disabled
    QVERIFY(!window.Animator()->Animate());
    Press(window, Qt::Key_Return);  // plays, with nothing to step
    QVERIFY(window.Animator()->Animate());
    Press(window, Qt::Key_Escape);
    QVERIFY(!window.Animator()->Animate());
    QVERIFY(window.isVisible());
    Press(window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
  }

  void LoopingStepsRoundTheEnds() {
    auto document = Document(Animation(3, true));
    PreviewWindow window;
    window.Open(*document);
    QVERIFY(window.Animator()->Animate());  // at once
    QVERIFY(window.Animator()->Loop());
    QCOMPARE(Usable(window), (QStringList{"StopBtn", "BackBtn", "NextBtn", "ForwardBtn"}));
    QCOMPARE(window.Slider()->maximum(), 2);

    Button(window, "StopBtn")->click();
    QVERIFY(!window.Animator()->Animate());
    Button(window, "RewindBtn")->click();
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("1"));
    QCOMPARE(window.Slider()->value(), 0);
    QCOMPARE(Usable(window), (QStringList{"PlayBtn", "BackBtn", "NextBtn", "ForwardBtn"}));
    Button(window, "BackBtn")->click();
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("3"));
    QCOMPARE(window.Slider()->value(), 2);
    Button(window, "NextBtn")->click();
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("1"));

    window.Slider()->setValue(2);
    QCOMPARE(window.Animator()->FrameIndex(), 2);
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("3"));

    // Held down, Back and Next step again and again.
    QVERIFY(Button(window, "BackBtn")->autoRepeat() && Button(window, "NextBtn")->autoRepeat());
  }

  void WithoutLoopTheEndsStop() {
    auto document = Document(Animation(3, false));
    PreviewWindow window;
    window.Open(*document);
    Button(window, "StopBtn")->click();
    Button(window, "RewindBtn")->click();
    QCOMPARE(Usable(window), (QStringList{"PlayBtn", "NextBtn", "ForwardBtn"}));
    Button(window, "ForwardBtn")->click();
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("3"));
    QCOMPARE(Usable(window), (QStringList{"PlayBtn", "RewindBtn", "BackBtn"}));
    Button(window, "BackBtn")->click();
    QCOMPARE(window.FrameNumber()->text(), QStringLiteral("2"));
  }

  void KeysPlayStopAndClose() {
    auto document = Document(Animation(3, true));
    PreviewWindow window;
    window.Open(*document);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Press(window, Qt::Key_Escape);  // stops
    QVERIFY(!window.Animator()->Animate());
    QVERIFY(window.isVisible());
    Press(window, Qt::Key_F9);
    QVERIFY(window.Animator()->Animate());
    QCOMPARE(Usable(window).first(), QStringLiteral("StopBtn"));
    Press(window, Qt::Key_Escape);
    Press(window, Qt::Key_Enter);
    QVERIFY(window.Animator()->Animate());
    Press(window, Qt::Key_Escape);
    Press(window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
  }

  void SizedToTheAnimation() {
    auto small = Document(Animation(1, false, 16, 16));
    PreviewWindow window;
    window.Open(*small);
    window.SizeToAnimation(1024, 768);
    QCOMPARE(window.size(), QSize(282, 156));
    // The picture area inside the 5-pixel border and the bevel, above the
    // slider (43) and the toolbar (31).
    QCOMPARE(window.Animator()->mapTo(&window, QPoint(0, 0)), QPoint(6, 6));
    QCOMPARE(window.Animator()->size(), QSize(282 - 12, 156 - 74 - 12));
    QCOMPARE(window.findChild<QWidget*>(QStringLiteral("SpeedBar"))->geometry(), QRect(0, 125, 282, 31));

    // A 1000 x 800 screen with one pixel on it.
    test::GifBuilder gif;
    gif.Header("89a").Screen(1000, 800, {{0, 0, 0}, {255, 255, 255}}).SimpleImage(0, 0, 1, 1, {1});
    auto large = Document(gif.Trailer().bytes());
    PreviewWindow largeWindow;
    largeWindow.Open(*large);
    largeWindow.SizeToAnimation(1024, 768);
    QCOMPARE(largeWindow.size(), QSize(1016, 768));
  }

  // A picture larger than the screen: the window, its frame and toolbar
  // included, stays on the screen, and the picture is seen whole, shrunk.
  void LargePictureIsSeenWholeOnTheScreen() {
    // 1600 x 1200 on the offscreen 800 x 600 screen: a red band down the
    // left edge, a green one along the bottom, blue in between.
    const int width = 1600;
    const int height = 1200;
    std::vector<uint8_t> indices(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) indices[size_t(y) * width + x] = x < 200 ? 0 : y >= 1000 ? 2 : 1;
    test::GifBuilder gif;
    gif.Header("89a").Screen(width, height, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}});
    auto document = Document(gif.SimpleImage(0, 0, width, height, indices).Trailer().bytes());
    PreviewWindow window;
    window.Open(*document);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect area = window.screen()->availableGeometry();
    QVERIFY(area.width() < width && area.height() < height);
    QVERIFY(area.contains(window.frameGeometry()));
    QToolButton* play = Button(window, "PlayBtn");
    QVERIFY(area.contains(QRect(play->mapToGlobal(QPoint(0, 0)), play->size())));

    const QImage shown = window.Animator()->grab().toImage();
    const PictureRect r = FitPicture(shown.width(), shown.height(), width, height);
    QVERIFY(r.width < width);
    QCOMPARE(shown.pixelColor(r.left + 2, r.top + r.height / 2), QColor(255, 0, 0));
    QCOMPARE(shown.pixelColor(r.left + r.width / 2, r.top + r.height - 3), QColor(0, 255, 0));
    QCOMPARE(shown.pixelColor(r.left + r.width / 2, r.top + r.height / 2), QColor(0, 0, 255));
    QCOMPARE(shown.pixelColor(r.left + r.width - 3, r.top + 2), QColor(0, 0, 255));
  }

  // A frame the limits forbid decoding, met while the editor's preview
  // plays: one report, and the preview goes on.
  void FailureWhilePlayingIsReportedOnce() {
    RecordingDialogs dialogs;
    MainWindow editor(&dialogs);
    // Frame 0 is decoded as the pages show it; frames 1 and 2 are not, and
    // they are too wide to decode once the limits below apply, while the
    // screen, and frame 0 on it, can still be shown.
    test::GifBuilder gif;
    gif.Header("89a").Screen(4, 4, {{255, 0, 0}, {0, 0, 255}}).Looping(0);
    gif.GraphicControl(5, 1).SimpleImage(0, 0, 2, 2, std::vector<uint8_t>(4, 0));
    for (int i = 0; i < 2; ++i) gif.GraphicControl(5, 1).SimpleImage(0, 0, 8, 4, std::vector<uint8_t>(32, 1));
    test::LoadGif(editor.Commands().Document(), gif.Trailer().bytes(), /*decodeFirstFrame=*/false);

    size_t reportsWhileOpen = 0;
    bool stayedOpen = false;
    int framesShown = 0;
    // What the player met, in order: 'f' a frame that failed, 'p' a frame
    // painted without error.
    QString paints;
    const auto goodPaintBetweenFailures = [&] {
      const qsizetype firstFailure = paints.indexOf(u'f');
      const qsizetype goodPaint = firstFailure < 0 ? -1 : paints.indexOf(u'p', firstFailure);
      return goodPaint >= 0 && paints.lastIndexOf(u'f') > goodPaint;
    };
    QTimer::singleShot(0, [&] {
      auto* preview = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
      if (!preview) return;
      connect(preview->Animator(), &GIFAnimator::FrameChanged, preview, [&] { ++framesShown; });
      connect(preview->Animator(), &GIFAnimator::Painted, preview, [&] { paints += u'p'; });
      connect(preview->Animator(), &GIFAnimator::Failed, preview, [&] { paints += u'f'; });
      PictureLimits small;
      small.MaxWidth = 4;
      test::ScopedPictureLimits limits(small);
      // Several rounds of the loop, frame 1 painted well between the
      // failures of frames 2 and 3: still one report.
      (void)QTest::qWaitFor([&] { return framesShown >= 9 && goodPaintBetweenFailures(); }, 5000);
      reportsWhileOpen = dialogs.errors.size();
      stayedOpen = preview->isVisible() && preview->Animator()->Animate();
      preview->reject();
    });
    editor.Commands().Execute(Command::Preview);
    QVERIFY(framesShown >= 9);
    QVERIFY2(goodPaintBetweenFailures(), qPrintable(paints));
    QCOMPARE(reportsWhileOpen, size_t(1));
    QVERIFY(dialogs.errors[0].find("too large") != std::string::npos);
    QVERIFY(stayedOpen);
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::PreviewWindowTest)
#include "preview_window_test.moc"
