// Conversions between Qt's images and the core's pixel images, and the
// rendering of SVG documents into pixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>

#include "platform/argb_image.h"

namespace lorvane::formats {

// Any QImage as 0xAARRGGBB pixels (alpha not premultiplied).
ArgbImage ToArgbImage(const QImage& image);

// Raises EInvalidGraphic "<what> is too large (W x H pixels; at most ...)"
// when the picture limits do not allow the size.
void CheckRenderedSize(QSize size, const char* what);

// Renders an SVG document at size onto transparency; an empty size means its
// natural size. viewBox, when valid, replaces the document's own. Raises
// EInvalidGraphic with `what` in the message ("SVG image is not valid")
// when the document cannot be parsed or has no usable size.
ArgbImage RenderSvg(const QByteArray& svg, const char* what, QSize size = QSize(),
                    QRectF viewBox = QRectF());

}  // namespace lorvane::formats
