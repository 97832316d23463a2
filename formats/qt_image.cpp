/*
 * Turns Qt images into the core's ARGB pixel images and renders SVG documents into them. RenderSvg
 * makes sure a graphical application exists, parses the document, settles the size (the caller's,
 * else the document's default), checks it against the picture limits through CheckRenderedSize,
 * paints onto a transparent premultiplied image and hands that to ToArgbImage for unpremultiplied
 * 0xAARRGGBB pixels.
 */
#include "formats/qt_image.h"

#include <QPainter>
#include <QSvgRenderer>

#include "formats/qt_application.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"

namespace lorvane::formats {

ArgbImage ToArgbImage(const QImage& image) {
  // 32-bit RGB is 0xFFRRGGBB already: copied as it is, a large picture does
  // not pass through a third full-size copy.
  const QImage argb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  ArgbImage out;
  out.width = argb.width();
  out.height = argb.height();
  // Pixels are stored row after row with no gaps, width times height entries, and the size_t cast
  // keeps that product out of int; a 3 x 2 image gives 6 entries.
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    // Rows are copied one at a time because a QImage's line stride need not equal its width times
    // 4.
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    std::copy(line, line + out.width, out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
  }
  return out;
}

void CheckRenderedSize(QSize size, const char* what) {
  const PictureLimits& limits = CurrentPictureLimits();
  if (!limits.Allows(size.width(), size.height()))
    throw EInvalidGraphic(Format("%s is too large (%d x %d pixels; %s)", what, size.width(), size.height(),
                                 DescribePictureLimits(limits).c_str()));
}

ArgbImage RenderSvg(const QByteArray& svg, const char* what, QSize size, QRectF viewBox) {
  EnsureGuiApplication();
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) throw EInvalidGraphic(Format("%s is not valid", what));
  if (viewBox.isValid()) renderer.setViewBox(viewBox);
  if (size.isEmpty()) size = renderer.defaultSize();
  // Both the caller's size and the document's default can be empty, and no picture can be made
  // from either.
  if (size.isEmpty()) throw EInvalidGraphic(Format("%s has no size", what));
  CheckRenderedSize(size, what);

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A failed allocation gives a null QImage rather than an exception.
  if (image.isNull()) throw EInvalidGraphic(Format("%s is too large (%d x %d)", what, size.width(), size.height()));
  // A new QImage's pixels are not initialised, and whatever the SVG does not paint must stay
  // transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  // Painting must be finished before the image is copied out.
  painter.end();
  return ToArgbImage(image);
}

}  // namespace lorvane::formats
