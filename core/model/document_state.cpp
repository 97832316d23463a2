/*
 * Snapshots of a GIF document's frames and top-level values, used to tell whether the document
 * changed and to rebuild it. FrameState holds one frame's settings and a counted reference to its
 * shared GIFItem; it copies the frame's bitmap only when that item has no encoded data. Of hands
 * back the previous state while it still describes the frame. DocumentValues holds the
 * document-wide fields, a counted reference to its GIFData and shared read notes; SameAs compares
 * two of them and ApplyTo writes them back. Bytes on each gives a rough memory estimate.
 */
#include "model/document_state.h"

#include <algorithm>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"

namespace lorvane {
namespace {

bool SameStrings(const StringList* a, const StringList* b) {
  // A missing list counts as equal to an empty one, in either position.
  if (!a || !b) return (!a || a->empty()) && (!b || b->empty());
  return *a == *b;
}

bool SameExtension(const Extension& a, const Extension& b) {
  return a.Kind == b.Kind && a.Label == b.Label && a.FixedBlock == b.FixedBlock &&
         SameStrings(a.SubBlocks.get(), b.SubBlocks.get()) && SameExtensions(a.Leading.get(), b.Leading.get());
}

size_t StringsBytes(const StringList& lines) {
  // The estimate counts the vector's reserved slots rather than its size.
  size_t bytes = lines.capacity() * sizeof(std::string);
  for (const std::string& line : lines)
    if (line.capacity() > 15) bytes += line.capacity();  // beyond the string's own small buffer
  return bytes;
}

size_t ExtensionsBytes(const ExtensionList* list) {
  if (!list) return 0;
  // Counts the list object and its reserved slots, then each extension, its sub-blocks and,
  // recursively, its leading extensions.
  size_t bytes = sizeof(ExtensionList) + list->capacity() * sizeof(list->front());
  for (const auto& extension : *list) {
    bytes += sizeof(Extension);
    if (extension->SubBlocks) bytes += sizeof(StringList) + StringsBytes(*extension->SubBlocks);
    bytes += ExtensionsBytes(extension->Leading.get());
  }
  return bytes;
}

bool SameData(const GIFData* a, const GIFData* b) {
  // Shared data is equal without comparing fields. Unlike string lists, a null data differs from
  // any non-null one, even an empty one.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Comment == b->Comment && a->AspectRatio == b->AspectRatio &&
         a->ReadScreenFlags == b->ReadScreenFlags && a->ReadBackgroundIndex == b->ReadBackgroundIndex &&
         a->BitsPerPixel == b->BitsPerPixel &&
         a->ColorTable == b->ColorTable && SameExtensions(&a->Trailing, &b->Trailing);
}

}  // namespace

bool SameExtensions(const ExtensionList* a, const ExtensionList* b) {
  // A null list counts as empty, and extensions must match in the same order.
  const size_t n = a ? a->size() : 0;
  if (n != (b ? b->size() : 0)) return false;
  for (size_t i = 0; i < n; ++i)
    if (!SameExtension(*(*a)[i], *(*b)[i])) return false;
  return true;
}

// --- FrameState -------------------------------------------------------------

FrameState::FrameState(const GIFFrame& frame)
    : item_(frame.item_),
      extensions_(CopyExtensionList(frame.extensions_.get())),
      origin_(frame.origin_),
      damageNote_(frame.damageNote_),
      delay_(frame.delay_),
      transparentColor_(frame.transparentColor_),
      decodedDamage_(frame.decodedDamage_),
      disposal_(frame.disposal_),
      interlace_(frame.interlace_),
      damaged_(frame.damaged_),
      rasterChecked_(frame.rasterChecked_),
      keepsFileScreen_(frame.keepsFileScreen_),
      grayscale_(frame.grayscale_),
      hasLocalColorTable_(frame.hasLocalColorTable_) {
  // The state keeps the item alive through its own reference, which the destructor drops.
  item_->Reference();
  if (!item_->HasImageData() && frame.bitmap_) {
    // A picture not encoded (its encoding failed) lives only in the bitmap.
    try {
      picture_ = std::make_shared<Bitmap>();
      picture_->Assign(frame.bitmap_.get());
    } catch (...) {
      // A constructor that throws never reaches the destructor, so the reference taken above is
      // released here before rethrowing.
      SharedImage::Release(item_);
      throw;
    }
  }
}

FrameState::~FrameState() { SharedImage::Release(item_); }

std::shared_ptr<const FrameState> FrameState::Of(const GIFFrame& frame,
                                                 const std::shared_ptr<const FrameState>& previous) {
  // Reusing the previous state lets an unchanged frame share one state between snapshots.
  if (previous && previous->Describes(frame)) return previous;
  return std::make_shared<const FrameState>(frame);
}

bool FrameState::Describes(const GIFFrame& frame) const {
  if (frame.item_ != item_) return false;
  // A frame or state whose picture lives only in a bitmap is never described, since bitmaps are
  // not compared; such frames always get a new state.
  if (!item_->HasImageData() && (frame.bitmap_ || picture_)) return false;
  // rasterChecked_ and decodedDamage_ are not compared, so a reused state keeps the values it was
  // made with.
  return frame.origin_ == origin_ && frame.delay_ == delay_ && frame.transparentColor_ == transparentColor_ &&
         frame.disposal_ == disposal_ && frame.interlace_ == interlace_ && frame.damaged_ == damaged_ &&
         frame.damageNote_ == damageNote_ && frame.keepsFileScreen_ == keepsFileScreen_ &&
         frame.grayscale_ == grayscale_ && frame.hasLocalColorTable_ == hasLocalColorTable_ &&
         SameExtensions(frame.extensions_.get(), extensions_.get());
}

std::unique_ptr<GIFFrame> FrameState::MakeFrame(GIFImage& owner) const {
  auto frame = std::make_unique<GIFFrame>(&owner);
  // The item is referenced before the one the frame was constructed with is released, and then
  // replaces it.
  item_->Reference();
  SharedImage::Release(frame->item_);
  frame->item_ = item_;
  frame->extensions_ = CopyExtensionList(extensions_.get());
  if (picture_) {
    // Each made frame gets its own copy of the picture rather than the state's bitmap.
    frame->bitmap_ = std::make_unique<Bitmap>();
    frame->bitmap_->Assign(picture_.get());
  }
  frame->origin_ = origin_;
  frame->damageNote_ = damageNote_;
  frame->delay_ = delay_;
  frame->transparentColor_ = transparentColor_;
  frame->decodedDamage_ = decodedDamage_;
  frame->disposal_ = disposal_;
  frame->interlace_ = interlace_;
  frame->damaged_ = damaged_;
  frame->rasterChecked_ = rasterChecked_;
  frame->keepsFileScreen_ = keepsFileScreen_;
  frame->grayscale_ = grayscale_;
  frame->hasLocalColorTable_ = hasLocalColorTable_;
  return frame;
}

size_t FrameState::Bytes() const {
  size_t bytes = sizeof(FrameState) + ExtensionsBytes(extensions_.get());
  if (damageNote_.capacity() > 15) bytes += damageNote_.capacity();
  // The picture is counted as its row bytes times its height, plus the bitmap object.
  if (picture_) bytes += sizeof(Bitmap) + size_t(picture_->RowBytes()) * size_t(picture_->Height());
  return bytes;
}

// --- DocumentValues ---------------------------------------------------------

DocumentValues::DocumentValues(const GIFImage& image, const DocumentValues* previous)
    : data_(image.data_),
      fileScreen_(image.fileScreen_),
      frameIndex_(image.frameIndex_),
      background_(image.background_),
      logicalWidth_(image.logicalWidth_),
      logicalHeight_(image.logicalHeight_),
      repeats_(image.repeats_),
      formatVersion_(image.formatVersion_),
      loopBlockRead_(image.loopBlockRead_),
      loopEnabled_(image.loopEnabled_),
      damaged_(image.damaged_) {
  // Equal notes reuse the previous shared vector. Empty notes leave readNotes_ null, which SameAs
  // and ApplyTo treat as empty.
  if (previous && previous->readNotes_ && *previous->readNotes_ == image.readNotes_)
    readNotes_ = previous->readNotes_;
  else if (!image.readNotes_.empty())
    readNotes_ = std::make_shared<const std::vector<DamageItem>>(image.readNotes_);
  if (data_) data_->Reference();
}

DocumentValues::DocumentValues(const DocumentValues& other)
    : data_(other.data_),
      readNotes_(other.readNotes_),
      fileScreen_(other.fileScreen_),
      frameIndex_(other.frameIndex_),
      background_(other.background_),
      logicalWidth_(other.logicalWidth_),
      logicalHeight_(other.logicalHeight_),
      repeats_(other.repeats_),
      formatVersion_(other.formatVersion_),
      loopBlockRead_(other.loopBlockRead_),
      loopEnabled_(other.loopEnabled_),
      damaged_(other.damaged_) {
  if (data_) data_->Reference();
}

DocumentValues& DocumentValues::operator=(const DocumentValues& other) {
  if (this == &other) return *this;
  // Referencing the incoming data before releasing the current data keeps it alive when both are
  // the same object.
  if (other.data_) other.data_->Reference();
  SharedImage::Release(data_);
  data_ = other.data_;
  readNotes_ = other.readNotes_;
  fileScreen_ = other.fileScreen_;
  frameIndex_ = other.frameIndex_;
  background_ = other.background_;
  logicalWidth_ = other.logicalWidth_;
  logicalHeight_ = other.logicalHeight_;
  repeats_ = other.repeats_;
  formatVersion_ = other.formatVersion_;
  loopBlockRead_ = other.loopBlockRead_;
  loopEnabled_ = other.loopEnabled_;
  damaged_ = other.damaged_;
  return *this;
}

DocumentValues::~DocumentValues() { SharedImage::Release(data_); }

bool DocumentValues::SameAs(const DocumentValues& other) const {
  // Notes are the same when shared, equal, or both null or empty. frameIndex_ is not compared, so
  // a change of the current frame alone leaves values the same.
  const bool sameNotes = readNotes_ == other.readNotes_ ||
                         (readNotes_ && other.readNotes_ && *readNotes_ == *other.readNotes_) ||
                         ((!readNotes_ || readNotes_->empty()) && (!other.readNotes_ || other.readNotes_->empty()));
  return sameNotes && SameData(data_, other.data_) && fileScreen_ == other.fileScreen_ &&
         background_ == other.background_ && logicalWidth_ == other.logicalWidth_ &&
         logicalHeight_ == other.logicalHeight_ && repeats_ == other.repeats_ &&
         formatVersion_ == other.formatVersion_ && loopBlockRead_ == other.loopBlockRead_ &&
         loopEnabled_ == other.loopEnabled_ && damaged_ == other.damaged_;
}

void DocumentValues::ApplyTo(GIFImage& image) const {
  // References are swapped only when the data differs, so applying values to an image that already
  // holds that data leaves its count unchanged.
  if (data_ != image.data_) {
    if (data_) data_->Reference();
    SharedImage::Release(image.data_);
    image.data_ = data_;
  }
  image.readNotes_ = readNotes_ ? *readNotes_ : std::vector<DamageItem>{};
  image.fileScreen_ = fileScreen_;
  image.background_ = background_;
  image.logicalWidth_ = logicalWidth_;
  image.logicalHeight_ = logicalHeight_;
  image.repeats_ = repeats_;
  image.formatVersion_ = formatVersion_;
  image.loopBlockRead_ = loopBlockRead_;
  image.loopEnabled_ = loopEnabled_;
  image.damaged_ = damaged_;
  // The index is clamped against the image's frame count at the time of this call, so it is kept
  // only if the frames are already in place. For example, index 5 with 3 frames becomes 2, and no
  // frames gives -1.
  image.frameIndex_ = image.Count() == 0 ? -1 : std::clamp(frameIndex_, -1, image.Count() - 1);
}

size_t DocumentValues::Bytes() const {
  // Notes shared with other values are counted with each: they are rare
  // and small.
  size_t bytes = sizeof(DocumentValues);
  if (readNotes_)
    for (const DamageItem& note : *readNotes_) bytes += sizeof(DamageItem) + note.What.capacity();
  return bytes;
}

}  // namespace lorvane
