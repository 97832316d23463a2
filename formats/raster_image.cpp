#include "formats/raster_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <limits>

#include "formats/qt_image.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"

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
  const std::string what = name + " image";
  if (size.isValid()) formats::CheckRenderedSize(size, what.c_str());
  // Qt has a cap of its own on what a decoded picture may take; ours rule,
  // at the 4 bytes a pixel Qt may decode to.
  const int64_t megabytes = CurrentPictureLimits().MaxPixels * 4 / (1024 * 1024) + 1;
  reader.setAllocationLimit(static_cast<int>(std::min<int64_t>(megabytes, std::numeric_limits<int>::max())));
  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw EInvalidGraphic(
        Format("%s image is not valid: %s", name.c_str(), reader.errorString().toUtf8().constData()));
  return formats::ToArgbImage(image);
}

}  // namespace lorvane
