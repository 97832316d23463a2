// The core's clipboard over the desktop's: a frame copied by one editor
// pastes in another, other programs see a GIF and an image, and a plain
// image from elsewhere pastes as a frame; transparency goes both ways.
#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include "codec/gif_clipboard.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "picture_formats.h"
#include "platform/bitmap.h"
#include "platform/picture_registry.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {

using Formats = std::vector<std::string>;

class QtClipboardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterEditorPictureFormats(); }

  void CopiedFramePastesInAnotherEditor() {
    GIFImage document;
    test::LoadGif(document, test::SingleFrameGif("89a"));  // 4 x 2: black, red, green, blue
    QtClipboard copying;
    CopyToClipboard(copying, document);

    // On the desktop: the GIF block first, then the same GIF without its
    // length for other programs, and the first frame as an image.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->formats().first(), QString::fromLatin1(kGifImageMimeType));
    const QByteArray block = mime->data(QString::fromLatin1(kGifImageMimeType));
    const QByteArray gif = mime->data(QStringLiteral("image/gif"));
    QVERIFY(gif.startsWith("GIF89a"));
    QCOMPARE(gif, block.mid(4));
    QVERIFY(gif.endsWith(';'));
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QCOMPARE(image.size(), QSize(4, 2));

    // Another editor knows nothing of what this one placed: it reads the
    // desktop's clipboard.
    QtClipboard pasting;
    QCOMPARE(pasting.Formats(), (Formats{kGIFClipboardFormat, kBitmapClipboardFormat}));
    const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadFromClipboard(pasting);
    auto* pasted = dynamic_cast<GIFImage*>(picture.get());
    QVERIFY(pasted);
    QCOMPARE(pasted->Count(), 1);
    Bitmap& original = *document.Frames(0)->DecodedBitmap();
    Bitmap& copy = *pasted->Frames(0)->DecodedBitmap();
    QCOMPARE(copy.Width(), 4);
    QCOMPARE(copy.Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) QCOMPARE(copy.Pixel(x, y), original.Pixel(x, y));
    QVERIFY(original.Pixel(1, 0) != original.Pixel(0, 0));
  }

  void ImageFromAnotherProgramPastesAsAFrame() {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    QGuiApplication::clipboard()->setImage(image);

    QtClipboard clipboard;
    QCOMPARE(clipboard.Formats(), (Formats{kBitmapClipboardFormat}));
    QVERIFY(!clipboard.GetData(kGIFClipboardFormat));
    Bitmap bitmap;
    QVERIFY(clipboard.GetBitmap(bitmap));
    QCOMPARE(bitmap.BitCount(), 24);
    QCOMPARE(bitmap.Pixel(0, 0), RGB(255, 0, 0));
    QCOMPARE(bitmap.Pixel(1, 0), RGB(0, 255, 0));
    QCOMPARE(bitmap.Pixel(0, 1), RGB(0, 0, 255));
    QVERIFY(!bitmap.Transparent());  // nothing in it is transparent

    const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadFromClipboard(clipboard);
    GIFImage document;
    document.AppendFrame(picture.get());
    QCOMPARE(document.Count(), 1);
    QCOMPARE(document.Frames(0)->Width(), 3);
    QCOMPARE(document.Frames(0)->TransparentColor(), clNone);
  }

  // A picture with alpha pastes as a transparent frame, as Insert takes the
  // same picture from a PNG file; its pixels at least half opaque keep
  // their colours, and magenta among them stays opaque.
  void TransparentImagePastesAsInsertTakesIt_data() {
    QTest::addColumn<bool>("magentaInIt");
    QTest::newRow("keyed in magenta") << false;
    QTest::newRow("magenta kept") << true;
  }
  void TransparentImagePastesAsInsertTakesIt() {
    QFETCH(bool, magentaInIt);
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0, 0));     // transparent
    image.setPixelColor(1, 0, QColor(0, 255, 0, 127));   // less than half opaque
    image.setPixelColor(2, 0, QColor(0, 255, 0, 128));   // at least half opaque
    if (magentaInIt) image.setPixelColor(3, 1, QColor(255, 0, 255));
    QGuiApplication::clipboard()->setImage(image);

    QtClipboard clipboard;
    const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadFromClipboard(clipboard);
    GIFImage pasted;
    pasted.AppendFrame(picture.get());
    pasted.EncodeAllFrames(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("same.png"));
    QVERIFY(image.save(path, "PNG"));
    const std::unique_ptr<Graphic> file = PictureRegistry::Instance().LoadPicture(path.toStdString());
    GIFImage inserted;
    inserted.AppendFrame(file.get());
    inserted.EncodeAllFrames(true);

    for (GIFImage* document : {&pasted, &inserted}) {
      GIFFrame& frame = *document->Frames(0);
      const Color key = frame.TransparentColor();
      QVERIFY(key != clNone);
      Bitmap& shown = *frame.DecodedBitmap();
      QCOMPARE(shown.Pixel(0, 0), key);
      QCOMPARE(shown.Pixel(1, 0), key);
      QCOMPARE(shown.Pixel(2, 0), RGB(0, 255, 0));
      QCOMPARE(shown.Pixel(0, 1), RGB(0, 0, 255));
      if (magentaInIt && document == &pasted) {
        QCOMPARE(shown.Pixel(3, 1), clFuchsia);
        QVERIFY(key != clFuchsia);
      }
    }
    if (!magentaInIt) QCOMPARE(pasted.Frames(0)->TransparentColor(), inserted.Frames(0)->TransparentColor());
  }

  // Copied out, a transparent frame leaves its transparent pixels out of
  // the image other programs paste (and of the PNG the desktop makes of it).
  void TransparentFrameIsCopiedWithAlpha() {
    test::GifBuilder gif;
    gif.Header("89a").Screen(3, 1, {{255, 0, 0}, {0, 255, 0}});
    gif.GraphicControl(0, 0, 1).SimpleImage(0, 0, 3, 1, {0, 1, 0});
    GIFImage document;
    test::LoadGif(document, gif.Trailer().bytes());
    QtClipboard clipboard;
    CopyToClipboard(clipboard, document);

    const QImage image = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(image.pixelColor(1, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(2, 0), QColor(255, 0, 0));

    // Pasted back as the image alone, it is transparent where it was.
    QGuiApplication::clipboard()->setImage(image);
    Bitmap bitmap;
    QVERIFY(clipboard.GetBitmap(bitmap));
    QVERIFY(bitmap.Transparent());
    QCOMPARE(bitmap.Pixel(1, 0), bitmap.TransparentColor());
    QCOMPARE(bitmap.Pixel(0, 0), RGB(255, 0, 0));
  }

  void WhatAnotherProgramPlacedEndsWhatWasPlacedBefore() {
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    QtClipboard clipboard;
    QVERIFY(clipboard.Formats().empty());
    Bitmap none;
    QVERIFY(!clipboard.GetBitmap(none));

    clipboard.Clear();
    clipboard.SetData(kGIFClipboardFormat, {4, 0, 0, 0, 'G', 'I', 'F', '8'});
    QCOMPARE(clipboard.Formats().front(), std::string(kGIFClipboardFormat));
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    Bitmap bitmap;
    bitmap.NewDib(1, 1, 24);
    clipboard.SetBitmap(bitmap);
    QCOMPARE(clipboard.Formats(), (Formats{kBitmapClipboardFormat}));
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::QtClipboardTest)
#include "qt_clipboard_test.moc"
