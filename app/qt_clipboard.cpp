#include "qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QVariant>
#include <algorithm>

#include "codec/gif_clipboard.h"
#include "gif_animator.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// Named formats other than the GIF block: this prefix and the name,
// percent-encoded (a MIME type holds no spaces).
const QString kNamedFormatPrefix = QStringLiteral("application/x-lorvane-");
const QString kPlainGifType = QStringLiteral("image/gif");
const QString kQtImageType = QStringLiteral("application/x-qt-image");

bool IsImageType(const QString& type) { return type == kQtImageType || type.startsWith(QStringLiteral("image/")); }

// The GIF data inside a clipboard block, without its 4-byte length; empty
// when the length does not fit the block.
QByteArray GifDataOf(const QByteArray& block) {
  if (block.size() < 4) return {};
  const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
  const int32_t length = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  if (length <= 0 || length > block.size() - 4) return {};
  return block.mid(4, length);
}

}  // namespace

QtClipboard::QtClipboard(QClipboard* clipboard)
    : clipboard_(clipboard ? clipboard : QGuiApplication::clipboard()) {}

QString QtClipboard::MimeTypeOf(const std::string& format) {
  if (format == kGIFClipboardFormat) return QString::fromLatin1(kGifImageMimeType);
  return kNamedFormatPrefix + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(format)));
}

std::string QtClipboard::FormatOf(const QString& mimeType) {
  if (mimeType == QLatin1String(kGifImageMimeType)) return kGIFClipboardFormat;
  if (!mimeType.startsWith(kNamedFormatPrefix)) return {};
  return QUrl::fromPercentEncoding(mimeType.mid(kNamedFormatPrefix.size()).toLatin1()).toStdString();
}

void QtClipboard::ForgetIfReplaced() {
  if (published_ && clipboard_->mimeData() == published_) return;
  published_ = nullptr;
  placed_.clear();
  image_ = QImage();
}

void QtClipboard::Publish() {
  auto* mime = new QMimeData;
  for (const auto& [format, data] : placed_) {
    mime->setData(MimeTypeOf(format), data);
    if (format == kGIFClipboardFormat) {
      const QByteArray gif = GifDataOf(data);
      if (!gif.isEmpty()) mime->setData(kPlainGifType, gif);
    }
  }
  if (!image_.isNull()) mime->setImageData(image_);
  clipboard_->setMimeData(mime);
  published_ = mime;
}

void QtClipboard::Clear() {
  placed_.clear();
  image_ = QImage();
  published_ = nullptr;
  clipboard_->clear();
}

std::vector<std::string> QtClipboard::Formats() {
  std::vector<std::string> names;
  const QMimeData* mime = clipboard_->mimeData();
  if (!mime) return names;
  bool bitmap = false;
  for (const QString& type : mime->formats()) {
    std::string name = FormatOf(type);
    if (!name.empty()) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    } else if (!bitmap && IsImageType(type)) {
      names.push_back(kBitmapClipboardFormat);
      bitmap = true;
    }
  }
  // Some desktops offer an image only on request, under no listed type.
  if (!bitmap && mime->hasImage()) names.push_back(kBitmapClipboardFormat);
  return names;
}

std::optional<std::vector<uint8_t>> QtClipboard::GetData(const std::string& format) {
  if (format == kBitmapClipboardFormat) return std::nullopt;
  const QMimeData* mime = clipboard_->mimeData();
  const QString type = MimeTypeOf(format);
  if (!mime || !mime->hasFormat(type)) return std::nullopt;
  const QByteArray data = mime->data(type);
  return std::vector<uint8_t>(data.begin(), data.end());
}

void QtClipboard::SetData(const std::string& format, std::vector<uint8_t> data) {
  ForgetIfReplaced();
  QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
  auto placed = std::find_if(placed_.begin(), placed_.end(), [&](const auto& entry) { return entry.first == format; });
  if (placed != placed_.end())
    placed->second = std::move(bytes);
  else
    placed_.emplace_back(format, std::move(bytes));
  Publish();
}

bool QtClipboard::GetBitmap(Bitmap& dest) {
  const QMimeData* mime = clipboard_->mimeData();
  if (!mime || !mime->hasImage()) return false;
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  if (image.isNull()) throw EInvalidGraphic("The clipboard's picture cannot be read");
  // The core's bitmaps have no alpha: what is transparent lies on white,
  // as it would on a page.
  QImage opaque(image.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  {
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
  }
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  if (!opaque.save(&buffer, "BMP")) throw EInvalidGraphic("The clipboard's picture cannot be read");
  // Loading the BMP form puts the picture through the bitmap's own checks
  // (the picture limits among them).
  MemoryStream stream;
  stream.Adopt(std::vector<uint8_t>(bmp.begin(), bmp.end()));
  dest.LoadFromStream(stream);
  return true;
}

void QtClipboard::SetBitmap(Bitmap& source) {
  ForgetIfReplaced();
  image_ = source.Empty() ? QImage() : BitmapToQImage(source, clNone);
  Publish();
}

}  // namespace lorvane
