// QtClipboard: the core's Clipboard over the desktop's clipboard (QClipboard).
//
// Named formats travel under MIME types of their own; the document's
// "GIF Image" block under kGifImageMimeType, so that a frame copied in one
// running editor pastes in another. The GIF data without its length also
// goes out as plain "image/gif", and the bitmap as the clipboard's image, so
// that other programs can paste the frame. Named formats come first, the
// image last.
//
// The core places its formats one call at a time after Clear(); each call
// hands the desktop a new QMimeData holding everything placed so far.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard.h"

class QClipboard;
class QMimeData;

namespace lorvane {

inline constexpr const char* kGifImageMimeType = "application/x-lorvane-gif-image";

class QtClipboard : public Clipboard {
 public:
  // The application's clipboard when none is given.
  explicit QtClipboard(QClipboard* clipboard = nullptr);

  void Clear() override;
  std::vector<std::string> Formats() override;
  std::optional<std::vector<uint8_t>> GetData(const std::string& format) override;
  void SetData(const std::string& format, std::vector<uint8_t> data) override;
  // The clipboard's image as a 24-bit bitmap. Pixels less than half opaque
  // take a colour no other pixel has (magenta when it is free), and the
  // bitmap is transparent in that colour, as an inserted picture file is.
  bool GetBitmap(Bitmap& dest) override;
  // A transparent bitmap goes out as an image with alpha.
  void SetBitmap(Bitmap& source) override;

  // The MIME type a named format travels under, and back (empty when the
  // type is not one of ours).
  static QString MimeTypeOf(const std::string& format);
  static std::string FormatOf(const QString& mimeType);

 private:
  void Publish();
  // What we placed, when the clipboard still holds it; otherwise it is
  // forgotten, so that a format placed later does not bring back stale ones.
  void ForgetIfReplaced();

  QClipboard* clipboard_;
  const QMimeData* published_ = nullptr;
  std::vector<std::pair<std::string, QByteArray>> placed_;
  QImage image_;
};

}  // namespace lorvane
