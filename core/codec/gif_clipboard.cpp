#include "codec/gif_clipboard.h"

#include <new>
#include <optional>
#include <vector>

#include "codec/gif_writer.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {

void GIFImage::SaveToClipboardFormat(Clipboard& clipboard) {
  if (frames_.empty()) return;
  lorvane::Bitmap* bitmap = frames_[0]->DecodedBitmap();
  // A transparent frame's bitmap goes out keyed with its transparent
  // colour, so that a clipboard that carries transparency leaves it out.
  lorvane::Bitmap keyed;
  if (bitmap && frames_[0]->TransparentColor() != clNone) {
    keyed.Assign(bitmap);
    keyed.SetTransparentColor(frames_[0]->TransparentColor());
    keyed.SetTransparent(true);
    bitmap = &keyed;
  }

  // The GIF block goes only when every frame has its raster, and before the
  // bitmap so that a paste meets it first.
  bool allEncoded = true;
  for (const auto& frame : frames_)
    if (!frame->Item()->HasImageData()) allEncoded = false;
  if (allEncoded) {
    MemoryStream stream;
    GIFWriter::WriteGIF(*this, stream, true);
    std::vector<uint8_t> block;
    try {
      block.assign(stream.Memory(), stream.Memory() + stream.Length());
    } catch (const std::bad_alloc&) {
      block.clear();  // no room for the block: the bitmap alone goes
    }
    if (!block.empty()) clipboard.SetData(kGIFClipboardFormat, std::move(block));
  }
  if (bitmap) clipboard.SetBitmap(*bitmap);
}

void GIFImage::LoadFromClipboardFormat(Clipboard& clipboard, const std::string& /*format*/) {
  // The GIF block is asked for by name whatever format led here.
  std::optional<std::vector<uint8_t>> block = clipboard.GetData(kGIFClipboardFormat);
  if (!block) {
    lorvane::Bitmap bitmap;
    if (!clipboard.GetBitmap(bitmap)) throw EInvalidGraphic("Unsupported clipboard format");
    Assign(&bitmap);
    return;
  }
  MemoryStream stream;
  if (!block->empty()) stream.WriteBuffer(block->data(), block->size());
  stream.SetPosition(0);
  uint8_t length[4];
  stream.ReadBuffer(length, 4);
  const int32_t size = static_cast<int32_t>(uint32_t(length[0]) | (uint32_t(length[1]) << 8) |
                                            (uint32_t(length[2]) << 16) | (uint32_t(length[3]) << 24));
  ReadGIF(size, stream, false);
  if (frames_.empty()) return;
  frameIndex_ = 0;
  // The bitmap beside the block is for other programs and is not read: a
  // program that placed both may have placed different pictures, and a
  // frame must show the raster it is saved with.
}

}  // namespace lorvane
