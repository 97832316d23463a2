#include "formats/raster_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <limits>
#include <memory>

#include "formats/qt_image.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// A reader over bytes the caller keeps alive, with our limits in force.
class BytesReader {
 public:
  BytesReader(const uint8_t* data, size_t size, const std::string& qtFormat)
      : bytes_(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))) {
    buffer_.setData(bytes_);
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    reader_.setFormat(QByteArray(qtFormat.c_str()));
    reader_.setAutoTransform(true);  // JPEG and TIFF orientation tags
    // Qt has a cap of its own on what a decoded picture may take; ours
    // rule, at the 4 bytes a pixel Qt may decode to.
    const int64_t megabytes = CurrentPictureLimits().MaxPixels * 4 / (1024 * 1024) + 1;
    reader_.setAllocationLimit(static_cast<int>(std::min<int64_t>(megabytes, std::numeric_limits<int>::max())));
  }
  BytesReader(const BytesReader&) = delete;
  BytesReader& operator=(const BytesReader&) = delete;

  QImageReader& operator*() { return reader_; }
  QImageReader* operator->() { return &reader_; }

 private:
  QByteArray bytes_;
  QBuffer buffer_;
  QImageReader reader_;
};

// One composed frame handed out by ReadFrames: pixels already decoded.
class ComposedFrame : public ArgbPicture {
 public:
  explicit ComposedFrame(ArgbImage image) : image_(std::move(image)) {
    MemoryStream nothing;
    LoadFromStream(nothing);
  }
  const char* ClassName() const override { return "TComposedFrame"; }

 protected:
  ArgbImage Decode(const std::vector<uint8_t>&) override { return std::move(image_); }

 private:
  ArgbImage image_;
};

}  // namespace

std::string RasterImage::FormatName() const {
  std::string name = qtFormat_;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

ArgbImage RasterImage::Decode(const std::vector<uint8_t>& data) {
  const std::string name = FormatName();
  if (data.empty()) throw EInvalidGraphic(Format("%s image is not valid: the file is empty", name.c_str()));
  BytesReader reader(data.data(), data.size(), qtFormat_);
  const QSize size = reader->size();
  const std::string what = name + " image";
  if (size.isValid()) formats::CheckRenderedSize(size, what.c_str());
  QImage image;
  if (!reader->read(&image) || image.isNull())
    throw EInvalidGraphic(
        Format("%s image is not valid: %s", name.c_str(), reader->errorString().toUtf8().constData()));
  return formats::ToArgbImage(image);
}

int RasterImage::FrameCount() {
  if (GetEmpty()) return 0;
  MemoryStream bytes;
  SaveToStream(bytes);
  BytesReader reader(bytes.Memory(), bytes.Length(), qtFormat_);
  if (!reader->supportsAnimation()) return 1;
  return std::max(1, reader->imageCount());
}

void RasterImage::ReadFrames(const std::function<void(Graphic& frame, uint32_t delayMs)>& take) {
  if (GetEmpty()) return;
  const int count = FrameCount();
  if (count <= 1) {
    take(*this, 0);
    return;
  }
  MemoryStream bytes;
  SaveToStream(bytes);
  BytesReader reader(bytes.Memory(), bytes.Length(), qtFormat_);
  const std::string name = FormatName();
  const std::string what = name + " image";
  // Every frame comes at the canvas's size; it was checked on loading, but
  // each composed picture is checked again as it arrives.
  for (int i = 0; i < count; ++i) {
    QImage image;
    if (!reader->read(&image) || image.isNull())
      throw EInvalidGraphic(Format("%s image is not valid: frame %d: %s", name.c_str(), i,
                                   reader->errorString().toUtf8().constData()));
    formats::CheckRenderedSize(image.size(), what.c_str());
    // Qt reports the time of the frame just read; a negative one is none.
    const int delay = reader->nextImageDelay();
    ComposedFrame frame(formats::ToArgbImage(image));
    take(frame, static_cast<uint32_t>(std::max(0, delay)));
  }
}

}  // namespace lorvane
