#include "formats/raster_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "formats/qt_image.h"
#include "platform/bmp_format.h"
#include "platform/exceptions.h"

namespace lorvane {

ArgbImage RasterImage::Decode(const std::vector<uint8_t>& data) {
  std::string name = qtFormat_;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (data.empty()) throw EInvalidGraphic(Format("%s image is not valid: the file is empty", name.c_str()));

  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                   static_cast<qsizetype>(data.size()));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QByteArray(qtFormat_.c_str()));
  reader.setAutoTransform(true);  // JPEG and TIFF orientation tags
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > formats::kMaxRenderedSide || size.height() > formats::kMaxRenderedSide ||
                         int64_t(size.width()) * size.height() > kMaxBitmapPixels))
    throw EInvalidGraphic(Format("%s image is too large (%d x %d)", name.c_str(), size.width(), size.height()));
  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw EInvalidGraphic(
        Format("%s image is not valid: %s", name.c_str(), reader.errorString().toUtf8().constData()));
  return formats::ToArgbImage(image);
}

}  // namespace lorvane
