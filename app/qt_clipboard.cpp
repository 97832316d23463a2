#include "qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/gif_clipboard.h"
#include "gif_animator.h"
#include "platform/argb_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"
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

// The image without alpha. Pixels at least half opaque keep their colour
// as it is, the rest take key: magenta, as a transparent picture file gets
// when it is inserted, or a colour no kept pixel has when magenta is one of
// them. key stays clNone for an image with nothing transparent.
QImage KeyedImage(const QImage& image, Color& key) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const auto transparent = [](QRgb pixel) { return qAlpha(pixel) < kOpaqueAlphaThreshold; };
  const QRgb magenta = qRgb(GetRValue(clFuchsia), GetGValue(clFuchsia), GetBValue(clFuchsia));
  bool anyTransparent = false;
  bool magentaKept = false;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (transparent(row[x]))
        anyTransparent = true;
      else if ((row[x] & RGB_MASK) == (magenta & RGB_MASK))
        magentaKept = true;
    }
  }
  QRgb keyRgb = magenta;
  if (anyTransparent && magentaKept) {
    std::vector<bool> used(size_t(1) << 24);
    for (int y = 0; y < argb.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if (!transparent(row[x])) used[row[x] & RGB_MASK] = true;
    }
    uint32_t free = 0;
    while (free < used.size() && used[free]) ++free;
    if (free < used.size()) keyRgb = free;  // else every colour is kept: magenta it is
  }
  // Pixel by pixel, so that a partly transparent pixel kept keeps its colour
  // as it is, not blended onto anything.
  QImage opaque(argb.size(), QImage::Format_RGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(opaque.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) to[x] = (transparent(from[x]) ? keyRgb : from[x]) | 0xFF000000u;
  }
  if (anyTransparent) key = RGB(uint8_t(qRed(keyRgb)), uint8_t(qGreen(keyRgb)), uint8_t(qBlue(keyRgb)));
  return opaque;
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
  // The core's bitmaps have no alpha: what is transparent takes a colour of
  // its own, which becomes the bitmap's transparent colour.
  Color key = clNone;
  const QImage opaque = KeyedImage(image, key);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  if (!opaque.save(&buffer, "BMP")) throw EInvalidGraphic("The clipboard's picture cannot be read");
  // Loading the BMP form puts the picture through the bitmap's own checks
  // (the picture limits among them).
  MemoryStream stream;
  stream.Adopt(std::vector<uint8_t>(bmp.begin(), bmp.end()));
  dest.LoadFromStream(stream);
  if (key != clNone) {
    dest.SetTransparentColor(key);
    dest.SetTransparent(true);
  }
  return true;
}

void QtClipboard::SetBitmap(Bitmap& source) {
  ForgetIfReplaced();
  // A transparent bitmap goes out with alpha, so that other programs (and
  // the PNG form the desktop makes of it) leave its transparent colour out.
  image_ = source.Empty() ? QImage() : BitmapToQImage(source, source.Transparent() ? source.TransparentColor() : clNone);
  Publish();
}

}  // namespace lorvane
