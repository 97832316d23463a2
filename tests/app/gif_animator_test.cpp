// The player widget: painting (placement, transparency, automatic size) and
// playback on the real timer through the event loop.
#include "gif_animator.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "model/gif_image.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#include "support/scoped_limits.h"

namespace lorvane {
namespace {

using test::Rgb;

const QColor kParentColor(0, 128, 128);
// The control's own colour, so that what it paints cannot be mistaken for
// the parent showing through.
const QColor kControlColor(200, 200, 0);
const std::vector<Rgb> kTable = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 0, 255}};
enum { K, R, G, T };  // T: the transparent index

// A 4 x 2 animation: frame 0 red with a transparent (magenta) hole at the
// top-left when transparentHole is set; frame 1 a green pixel at (3, 1).
void LoadTwoFrames(GIFImage& image, bool transparentHole, int delay = 5) {
  test::GifBuilder gif;
  gif.Header("89a").Screen(4, 2, kTable);
  gif.GraphicControl(delay, 1, transparentHole ? T : -1)
      .SimpleImage(0, 0, 4, 2, {uint8_t(transparentHole ? T : R), R, R, R, R, R, R, R});
  gif.GraphicControl(delay, 1).SimpleImage(3, 1, 1, 1, {G});
  test::LoadGif(image, gif.Trailer().bytes());
}

}  // namespace

class GIFAnimatorTest : public QObject {
  Q_OBJECT

 private:
  // A shown parent filled with kParentColor holding an animator whose own
  // colour is kControlColor.
  struct Scene {
    std::unique_ptr<QWidget> parent;
    GIFAnimator* animator;
  };
  Scene MakeScene() {
    Scene s;
    s.parent = std::make_unique<QWidget>();
    s.parent->resize(40, 40);
    QPalette palette = s.parent->palette();
    palette.setColor(QPalette::Window, kParentColor);
    s.parent->setPalette(palette);
    s.parent->setAutoFillBackground(true);
    s.animator = new GIFAnimator(s.parent.get());
    palette.setColor(QPalette::Window, kControlColor);
    s.animator->setPalette(palette);
    s.parent->show();
    return s;
  }
  static QColor At(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

 private slots:
  void PaintsTheCompositeAtTheTopLeft() {
    Scene s = MakeScene();
    GIFImage image;
    LoadTwoFrames(image, false);
    s.animator->SetImage(&image);
    QCOMPARE(s.animator->size(), QSize(4, 2));  // AutoSize
    s.animator->SetAutoSize(false);
    s.animator->resize(10, 10);
    s.animator->SetFrameIndex(1);
    QImage shot = s.animator->grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(3, 1), QColor(Qt::green));
    // Outside the picture the control paints its own colour; seen through
    // the parent, as a grab of the control itself always shows it.
    QCOMPARE(At(*s.parent, 8, 8), kControlColor);
  }

  void CentresAndStretches() {
    Scene s = MakeScene();
    GIFImage image;
    LoadTwoFrames(image, false);
    s.animator->SetImage(&image);
    s.animator->SetAutoSize(false);
    s.animator->resize(10, 10);
    s.animator->SetFrameIndex(1);
    s.animator->SetCenter(true);
    QImage shot = s.animator->grab().toImage();
    QCOMPARE(shot.pixelColor(3, 4), QColor(Qt::red));    // picture at (3, 4)
    QCOMPARE(shot.pixelColor(6, 5), QColor(Qt::green));  // its pixel (3, 1)
    QVERIFY(shot.pixelColor(2, 4) != QColor(Qt::red));
    s.animator->SetStretch(true);  // wins over Center: 4 x 2 scaled to 10 x 10
    shot = s.animator->grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(9, 9), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(7, 4), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(8, 5), QColor(Qt::green));
  }

  void TransparentPixelsShowTheParent() {
    Scene s = MakeScene();
    GIFImage image;
    LoadTwoFrames(image, true);
    s.animator->SetImage(&image);
    s.animator->move(5, 5);
    QCOMPARE(At(*s.parent, 5, 5), kParentColor);  // the hole
    QCOMPARE(At(*s.parent, 6, 5), QColor(Qt::red));
    s.animator->SetTransparent(false);  // the hole is drawn in its own colour
    QCOMPARE(At(*s.parent, 5, 5), QColor(Qt::magenta));
  }

  void EmptyDocumentShowsTheParent() {
    Scene s = MakeScene();
    QCOMPARE(s.animator->size(), QSize(105, 105));
    QCOMPARE(At(*s.parent, 10, 10), kParentColor);
  }

  void PlaysOnTheUserInterfaceThread() {
    Scene s = MakeScene();
    GIFImage image;
    LoadTwoFrames(image, false);
    s.animator->SetImage(&image);
    QSignalSpy started(s.animator, &GIFAnimator::Started);
    int frames = 0;
    bool offThread = false;
    connect(s.animator, &GIFAnimator::FrameChanged, this, [&] {
      ++frames;
      offThread |= QThread::currentThread() != qApp->thread();
    });
    s.animator->SetAnimate(true);
    QCOMPARE(started.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 4, 5000);
    QVERIFY(!offThread);
    s.animator->SetAnimate(false);
    const int stoppedAt = frames;
    QTest::qWait(200);
    QCOMPARE(frames, stoppedAt);  // no late tick
  }

  void StopsOnFrameZeroWithoutLoop() {
    Scene s = MakeScene();
    GIFImage image;
    LoadTwoFrames(image, false);
    s.animator->SetImage(&image);
    s.animator->SetLoop(false);
    QSignalSpy stopped(s.animator, &GIFAnimator::Stopped);
    s.animator->SetAnimate(true);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
    QCOMPARE(s.animator->FrameIndex(), 0);
    QVERIFY(!s.animator->Animate());
  }

  void AsyncDrawingStillPaintsAndStops() {
    Scene s = MakeScene();
    GIFImage image;
    LoadTwoFrames(image, false);
    s.animator->SetImage(&image);
    s.animator->SetAsyncDrawing(true);
    s.animator->SetLoop(false);
    QSignalSpy changed(s.animator, &GIFAnimator::FrameChanged);
    QSignalSpy stopped(s.animator, &GIFAnimator::Stopped);
    s.animator->SetAnimate(true);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
    QCOMPARE(changed.count(), 2);
  }

  void DestroyedWhilePlaying() {
    for (bool async : {false, true}) {
      Scene s = MakeScene();
      GIFImage image;
      LoadTwoFrames(image, false);
      s.animator->SetImage(&image);
      s.animator->SetAsyncDrawing(async);
      QSignalSpy stopped(s.animator, &GIFAnimator::Stopped);
      int frames = 0;
      connect(s.animator, &GIFAnimator::FrameChanged, this, [&] { ++frames; });
      s.animator->SetAnimate(true);
      QTRY_VERIFY_WITH_TIMEOUT(frames >= 2, 5000);
      delete s.animator;
      QCOMPARE(stopped.count(), 0);
      QTest::qWait(150);  // queued ticks of the dead widget must not run
    }
  }

  // A frame that cannot be drawn is reported to whoever listens, and a
  // good paint afterwards says so.
  void PaintFailureIsReported() {
    Scene s = MakeScene();
    GIFImage image;
    test::GifBuilder gif;
    gif.Header("89a").Screen(4, 2, kTable).SimpleImage(0, 0, 4, 2, {R, R, R, R, R, R, R, R});
    test::LoadGif(image, gif.Trailer().bytes(), /*decodeFirstFrame=*/false);
    s.animator->SetImage(&image);
    QSignalSpy failed(s.animator, &GIFAnimator::Failed);
    QSignalSpy painted(s.animator, &GIFAnimator::Painted);
    {
      PictureLimits small;
      small.MaxWidth = 2;
      test::ScopedPictureLimits limits(small);
      s.animator->grab();
    }
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("too large")));
    QCOMPARE(painted.count(), 0);
    QCOMPARE(At(*s.animator, 0, 0), QColor(Qt::red));
    QCOMPARE(painted.count(), 1);
    QCOMPARE(failed.count(), 1);
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::GIFAnimatorTest)
#include "gif_animator_test.moc"
