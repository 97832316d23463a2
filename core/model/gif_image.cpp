/*
 * Holds a GIF document: a list of owned frames, a reference-counted GIFData shared with copies and
 * undo records, and the document's screen, loop, version and damage state. Frames are added, moved
 * and removed here, and most visible changes end in Changed. The logical screen is the file's
 * declared screen, grown to cover every frame that does not keep that screen. UniqueData copies
 * the shared data before a writer changes it. Frames may be decoded in parallel first
 * (DecodeFramesAhead), then in order with cancellation (DecodeAllFrames).
 */
#include "model/gif_image.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "colour/parallel.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {

GIFImage::GIFImage() {
  ResetDocument();
  // With transparent_ set, GetTransparent honours the frames' own transparent colours when
  // drawing.
  transparent_ = true;
}

GIFImage::~GIFImage() {
  OnChange = nullptr;
  SharedImage::Release(data_);
  data_ = nullptr;
  ClearFrames();
}

void GIFImage::ResetDocument() {
  // The document's reference is dropped; other holders keep the old data alive.
  SharedImage::Release(data_);
  data_ = nullptr;
  auto* data = new GIFData();
  // The fresh data starts with this document as its only holder.
  data->Reference();
  data_ = data;
  ClearFrames();
  damaged_ = false;
  fileScreen_ = Extent{};
  loopBlockRead_ = false;
  readNotes_.clear();
  frameIndex_ = -1;
  background_ = clNone;
  repeats_ = 1;
  loopEnabled_ = false;
  formatVersion_ = gvNone;
}

void GIFImage::Clear() { Assign(nullptr); }

void GIFImage::ClearFrames() {
  for (auto& frame : frames_) frame.reset();
  frames_.clear();
}

GIFFrame* GIFImage::Frames(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return frames_[static_cast<size_t>(index)].get();
}

void GIFImage::SetFrameIndex(int index) {
  // -1 means no current frame. For example, 7 with 5 frames becomes 4; with no frames the result
  // is always -1.
  int clamped = std::clamp(index, -1, Count() - 1);
  if (Count() == 0) clamped = -1;
  if (clamped == frameIndex_) return;
  frameIndex_ = clamped;
  // The palette follows the current frame, so it is marked changed.
  SetPaletteModified(true);
  Changed();
}

int GIFImage::AppendFrame(Graphic* graphic) {
  if (graphic && !graphic->Empty()) {
    // A picture no frame can hold, or that would be refused once encoded
    // and decoded again, never enters: the document must stay savable.
    const PictureLimits& limits = CurrentPictureLimits();
    const int width = graphic->Width(), height = graphic->Height();
    // Both the platform limits and the 16-bit size fields of a frame must allow the picture.
    if (!limits.Allows(width, height) || width > 65535 || height > 65535)
      throw EInvalidGraphic(Format("Picture too large for a GIF frame (%d x %d pixels; %s)", width, height,
                                   DescribePictureLimits(limits).c_str()));
  }
  frames_.push_back(NewFrame());
  try {
    frames_.back()->Assign(graphic);
  } catch (...) {
    // No frame is left behind without its picture.
    frames_.pop_back();
    throw;
  }
  // The new frame becomes current; no Changed is sent here.
  frameIndex_ = Count() - 1;
  if (formatVersion_ == gvNone) formatVersion_ = gv87a;
  // A second frame raises the version to 89a.
  if (Count() > 1) RaiseVersion(gv89a);
  return frameIndex_;
}

void GIFImage::RemoveFrame(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // Erasing destroys the frame.
  frames_.erase(frames_.begin() + index);
  RecomputeLogicalSize();
  // With 5 frames and frame 4 current, removing any frame leaves 4 frames and current 3; a removal
  // while a lower index is current leaves the index as it was.
  if (frameIndex_ >= Count()) --frameIndex_;
  Changed();
}

std::unique_ptr<GIFFrame> GIFImage::TakeFrame(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  // Unlike RemoveFrame, the screen is not recomputed and nothing is notified; the caller owns the
  // frame and may insert it back.
  std::unique_ptr<GIFFrame> frame = std::move(frames_[static_cast<size_t>(index)]);
  frames_.erase(frames_.begin() + index);
  if (frameIndex_ >= Count()) --frameIndex_;
  return frame;
}

void GIFImage::InsertFrame(int index, std::unique_ptr<GIFFrame> frame) {
  // An index equal to Count appends.
  if (index < 0 || index > Count()) RaiseListIndexError(index);
  // A frame's table and screen rules depend on the document it belongs to.
  if (!frame || frame->Owner() != this) RaiseGIFError("Cannot insert a frame of another document");
  frames_.insert(frames_.begin() + index, std::move(frame));
}

void GIFImage::MoveFrame(int curIndex, int newIndex) {
  if (curIndex < 0 || curIndex >= Count()) RaiseListIndexError(curIndex);
  if (newIndex < 0 || newIndex >= Count()) RaiseListIndexError(newIndex);
  if (curIndex != newIndex) {
    // The frame is taken out, then inserted into the shortened list: moving 0 to 2 in A, B, C
    // gives B, C, A.
    std::unique_ptr<GIFFrame> frame = std::move(frames_[static_cast<size_t>(curIndex)]);
    frames_.erase(frames_.begin() + curIndex);
    frames_.insert(frames_.begin() + newIndex, std::move(frame));
  }
  // The moved frame becomes current.
  frameIndex_ = newIndex;
  Changed();
}

void GIFImage::GrowLogicalSize(int64_t right, int64_t bottom) {
  // A screen side is 16 bits: a sum beyond it is held at the largest, never
  // wrapped round to a small one.
  logicalWidth_ = static_cast<uint16_t>(std::clamp<int64_t>(std::max<int64_t>(logicalWidth_, right), 0, 65535));
  logicalHeight_ = static_cast<uint16_t>(std::clamp<int64_t>(std::max<int64_t>(logicalHeight_, bottom), 0, 65535));
}

void GIFImage::RecomputeLogicalSize() {
  // The size starts from the declared screen, so frames that keep the file's screen cannot enlarge
  // it.
  logicalWidth_ = static_cast<uint16_t>(fileScreen_.cx);
  logicalHeight_ = static_cast<uint16_t>(fileScreen_.cy);
  for (const auto& frame : frames_) {
    if (frame->KeepsFileScreen()) continue;
    const Extent size = frame->PixelSize();
    GrowLogicalSize(int64_t(size.cx) + frame->Origin().x, int64_t(size.cy) + frame->Origin().y);
  }
}

// An empty document reports 0 whatever size is stored.
uint16_t GIFImage::LogicalWidth() { return GetEmpty() ? 0 : logicalWidth_; }

uint16_t GIFImage::LogicalHeight() { return GetEmpty() ? 0 : logicalHeight_; }

void GIFImage::SetBackground(Color color) {
  if (color == background_) return;
  background_ = color;
  Changed();
}

void GIFImage::SetLoopEnabled(bool value) {
  if (value == loopEnabled_) return;
  loopEnabled_ = value;
  Changed();
}

std::string DamageItem::Text(int firstNumber) const {
  // Frame -1 marks a document-wide note. firstNumber shifts the index shown: frame 0 with
  // firstNumber 1 reads "frame 1: ...".
  return Frame < 0 ? What : Format("frame %d: %s", Frame + firstNumber, What.c_str());
}

std::vector<DamageItem> GIFImage::DamageReport() const {
  // Notes from reading come first, then one item per damaged frame, reading "damaged" when the
  // frame has no note.
  std::vector<DamageItem> report = readNotes_;
  for (int i = 0; i < Count(); ++i) {
    const GIFFrame& frame = *frames_[static_cast<size_t>(i)];
    if (frame.Damaged()) report.push_back(DamageItem{i, frame.DamageNote().empty() ? "damaged" : frame.DamageNote()});
  }
  return report;
}

void GIFImage::CheckAllFrames() {
  // Index loop: decoding may report progress to handlers that look at the
  // document.
  for (int i = 0; i < Count(); ++i) frames_[static_cast<size_t>(i)]->CheckRaster();
}

void GIFImage::SetRepeats(uint16_t value) {
  // Values above 30000 are held at 30000.
  uint16_t clamped = std::min<uint16_t>(value, 30000);
  if (clamped == repeats_) return;
  repeats_ = clamped;
  Changed();
}

void GIFImage::SetComment(const StringList& lines) {
  // The data is unshared before it is written, so copies and undo records keep the old comment.
  UniqueData();
  data_->Comment = lines;
}

void GIFImage::UniqueData() {
  if (!data_) {
    // Without data the document is reset, which also clears its frames.
    ResetDocument();
    return;
  }
  if (data_->RefCount() < 2) return;
  auto* copy = new GIFData();
  try {
    copy->Comment = data_->Comment;
    // Only these copies can throw. The copy is not referenced yet, so it is deleted directly
    // rather than released.
    if (auto trailing = CopyExtensionList(&data_->Trailing)) copy->Trailing = std::move(*trailing);
  } catch (...) {
    delete copy;
    throw;
  }
  copy->AspectRatio = data_->AspectRatio;
  copy->ReadScreenFlags = data_->ReadScreenFlags;
  copy->ReadBackgroundIndex = data_->ReadBackgroundIndex;
  copy->BitsPerPixel = data_->BitsPerPixel;
  copy->ColorTable = data_->ColorTable;
  SharedImage::Release(data_);
  // The copy is referenced only once it is complete.
  copy->Reference();
  data_ = copy;
}

bool GIFImage::CanTakeGlobalColorTable() const {
  // Only a document without a global table, none of whose encoded frames rely on a global table,
  // can take one.
  if (data_->ColorTable.Count > 0) return false;
  for (const auto& frame : frames_)
    if (frame->Item()->HasImageData() && !frame->HasLocalColorTable()) return false;
  return true;
}

void GIFImage::TakeGlobalColorTable(const GIFColors& table) {
  if (table.Count <= 0 || !CanTakeGlobalColorTable()) return;
  const int32_t count = std::min(table.Count, 256);
  // A global table has a power-of-two size of at least 2: 5 colours give 8, and entries 5 to 7 get
  // default entries.
  int32_t size = 2;
  while (size < count) size *= 2;
  GIFColors global = table;
  for (int32_t i = count; i < size; ++i) global.Entries.Set(static_cast<size_t>(i), GIFColorEntry{});
  global.Count = size;
  UniqueData();
  data_->ColorTable = global;
  data_->BitsPerPixel = BitsForColorCount(size);
}

lorvane::Bitmap* GIFImage::CurrentBitmap() {
  // Falls back to frame 0; Frames raises when the document has no frames.
  int index = (frameIndex_ >= 0 && frameIndex_ < Count()) ? frameIndex_ : 0;
  return Frames(index)->DecodedBitmap();
}

void GIFImage::DecodeAllFrames() {
  // Parallel decoding ahead happens only when no progress handler is set.
  if (!OnProgress) DecodeFramesAhead();
  int n = Count();
  // Count is checked on every pass as well, so the loop stops if frames disappear while decoding.
  for (int i = 0; i < n && i < Count(); ++i) {
    try {
      frames_[static_cast<size_t>(i)]->DecodedBitmap();
    } catch (const EAbort&) {
      // The user cancelled: keep the frames decoded so far.
      while (Count() > i) frames_.pop_back();
      // The current frame may have been among those dropped.
      frameIndex_ = std::min(frameIndex_, Count() - 1);
      // A cancelled decode leaves the document marked damaged.
      damaged_ = true;
      break;
    }
  }
}

void GIFImage::DecodeFramesAhead() {
  // Frames that share an encoded raster share its read position, so only
  // the first of them is decoded here.
  std::vector<GIFFrame*> pending;
  std::unordered_set<const GIFItem*> items;
  uint64_t pixels = 0;
  for (const auto& frame : frames_) {
    const GIFItem* item = frame->item_;
    // Skipped: frames with a non-empty bitmap, frames without encoded data, and frames whose item
    // is already queued.
    if ((frame->bitmap_ && !frame->bitmap_->Empty()) || !item->HasImageData() || !items.insert(item).second)
      continue;
    pending.push_back(frame.get());
    pixels += uint64_t(std::max(item->Size.cx, 0)) * uint64_t(std::max(item->Size.cy, 0));
  }
  // Starting threads costs more than decoding a few small frames.
  if (pending.size() < 2 || pixels < (uint64_t(1) << 20)) return;
  // Each pending frame is one task; errors are swallowed here.
  ForEachTask(static_cast<int>(pending.size()), [&](int task, int) {
    try {
      pending[static_cast<size_t>(task)]->DecodedBitmap();
    } catch (...) {
      // Decoded again in order by DecodeAllFrames, which reports it.
    }
  });
}

void GIFImage::Assign(Persistent* source) {
  if (!source) {
    ResetDocument();
    Changed();
    return;
  }
  if (auto* image = dynamic_cast<GIFImage*>(source)) {
    if (image == this) return;
    SharedImage::Release(data_);
    // The source's data is shared, not copied; writers call UniqueData before they change it.
    data_ = image->data_;
    data_->Reference();
    formatVersion_ = image->formatVersion_;
    fileScreen_ = image->fileScreen_;
    loopBlockRead_ = image->loopBlockRead_;
    readNotes_ = image->readNotes_;
    background_ = image->background_;
    repeats_ = image->repeats_;
    loopEnabled_ = image->loopEnabled_;
    damaged_ = image->damaged_;
    ClearFrames();
    for (int i = 0; i < image->Count(); ++i) {
      GIFFrame* from = image->frames_[static_cast<size_t>(i)].get();
      std::unique_ptr<GIFFrame> frame = NewFrame();
      frame->Assign(from);
      // These are restored after Assign, which sets the local-table flag for foreign frames and
      // clears keepsFileScreen.
      frame->hasLocalColorTable_ = from->hasLocalColorTable_;
      frame->keepsFileScreen_ = from->keepsFileScreen_;
      frames_.push_back(std::move(frame));
    }
    // The screen size is taken as stored rather than recomputed.
    logicalWidth_ = image->logicalWidth_;
    logicalHeight_ = image->logicalHeight_;
    frameIndex_ = image->frameIndex_;
    Changed();
    return;
  }
  if (auto* frame = dynamic_cast<GIFFrame*>(source)) {
    // Copy the donor's animation-wide values first: it may be one of our own
    // frames, which ResetDocument frees.
    GIFImage* donor = frame->Owner();
    uint8_t aspect = donor->data_->AspectRatio;
    uint8_t bits = donor->data_->BitsPerPixel;
    GIFColors table = donor->data_->ColorTable;
    // A frame of our own is moved into keep, so ResetDocument does not free it; keep frees it when
    // this branch returns.
    std::unique_ptr<GIFFrame> keep;
    for (auto& own : frames_)
      if (own.get() == frame) keep = std::move(own);
    ResetDocument();
    data_->AspectRatio = aspect;
    data_->BitsPerPixel = bits;
    data_->ColorTable = table;
    frames_.push_back(NewFrame());
    frameIndex_ = Count() - 1;
    // The frame's Assign recomputes this document's screen from the new frame.
    frames_.back()->Assign(frame);
    if (formatVersion_ == gvNone) formatVersion_ = gv87a;
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<lorvane::Bitmap*>(source)) {
    ResetDocument();
    // AppendFrame applies the size limits and makes the frame current.
    AppendFrame(bitmap);
    Changed();
    return;
  }
  Graphic::Assign(source);
}

void GIFImage::AssignTo(Persistent* dest) {
  if (auto* image = dynamic_cast<GIFImage*>(dest)) {
    image->Assign(this);
    return;
  }
  auto* graphic = dynamic_cast<Graphic*>(dest);
  if (!graphic) {
    Graphic::AssignTo(dest);
    return;
  }
  // An empty document gives an empty graphic; without a current frame, frame 0's bitmap is given;
  // otherwise the current frame hands itself over, with its transparency.
  if (GetEmpty()) {
    graphic->Assign(nullptr);
  } else if (frameIndex_ < 0) {
    graphic->Assign(CurrentBitmap());
  } else {
    Frames(frameIndex_)->AssignTo(dest);
  }
}

void GIFImage::Draw(Canvas& canvas, const Rect& rect) {
  if (frameIndex_ >= 0 && frameIndex_ < Count())
    Frames(frameIndex_)->DrawFrame(canvas, rect, GetTransparent());
}

bool GIFImage::Equals(Graphic* graphic) {
  auto* image = dynamic_cast<GIFImage*>(graphic);
  // Documents are equal only when they share one data object; equal contents alone do not count.
  return image && image->data_ == data_;
}

bool GIFImage::GetEmpty() {
  if (frames_.empty()) return true;
  // The current frame, or frame 0 when none is current.
  int index = std::clamp(frameIndex_, 0, Count() - 1);
  GIFFrame* frame = frames_[static_cast<size_t>(index)].get();
  if (frame->Bitmap()) return false;
  return !frame->Item()->HasImageData();
}

int GIFImage::GetWidth() {
  if (GetEmpty() || frameIndex_ < 0 || frameIndex_ >= Count()) return 0;
  return Frames(frameIndex_)->DecodedBitmap()->Width();
}

int GIFImage::GetHeight() {
  if (GetEmpty() || frameIndex_ < 0 || frameIndex_ >= Count()) return 0;
  return Frames(frameIndex_)->DecodedBitmap()->Height();
}

// The size follows the frames and cannot be set.
void GIFImage::SetWidth(int) { RaiseGIFError("Cannot change the Size of a GIF image"); }

void GIFImage::SetHeight(int) { RaiseGIFError("Cannot change the Size of a GIF image"); }

Palette GIFImage::GetPalette() {
  if (frames_.empty()) return {};
  return CurrentBitmap()->GetPalette();
}

bool GIFImage::GetTransparent() {
  // Transparent only when enabled and at least one frame has a transparent colour.
  if (!transparent_) return false;
  for (const auto& frame : frames_)
    if (frame->TransparentColor() != clNone) return true;
  return false;
}

void GIFImage::LoadFromStream(Stream& stream) {
  // Reads everything from the current position to the end of the stream.
  int64_t remaining = stream.Size() - stream.Position();
  ReadGIF(remaining, stream, true);
}

void GIFImage::LoadFromFile(const std::string& path) {
  FileStream file(path, FileMode::OpenRead);
  if (file.Size() == 0) RaiseGIFError(Format("The file \"%s\" is empty (0 bytes): it holds no GIF image", path.c_str()));
  LoadFromStream(file);
}

void GIFImage::ReadData(Stream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  // A 4-byte little-endian length comes before the GIF bytes.
  int32_t size = static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) |
                                      (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24));
  ReadGIF(size, stream, true);
}

void GIFImage::ReportProgress(ProgressStage stage, uint8_t percentDone, const std::string& message) {
  Progress(this, stage, percentDone, false, Rect{}, message);
}

std::function<void(ProgressStage, uint8_t, const std::string&)> GIFImage::ProgressRoutine() {
  // An empty function when there is no handler, so callers can skip reporting.
  if (!OnProgress) return {};
  return [this](ProgressStage stage, uint8_t percent, const std::string& message) {
    ReportProgress(stage, percent, message);
  };
}

}  // namespace lorvane
