/*
 * Holds and edits one frame of a document. The encoded raster is a reference-counted GIFItem that
 * several frames and undo records may share, so UniqueItem copies it before the frame changes its
 * colour table. Setters clamp their value and return early when it is unchanged. They raise the
 * owner's version to 89a when the value needs an extension block, then notify the owner through
 * Changed. SyncExtensions writes delay, transparency and disposal into the last graphic control
 * block, and Assign takes pictures from frames, documents and other graphics, then recomputes the
 * owner's logical screen.
 */
#include "model/gif_frame.h"

#include <algorithm>

#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {

// ResetFrame gives the frame a fresh referenced GIFItem, so item_ is set from construction on.
GIFFrame::GIFFrame(GIFImage* owner) : owner_(owner) { ResetFrame(); }

GIFFrame::~GIFFrame() {
  bitmap_.reset();
  extensions_.reset();
  // Drops only this frame's reference; the item lives on while other frames or records hold it.
  SharedImage::Release(item_);
}

void GIFFrame::ResetFrame() {
  // Nulling item_ before allocating means it never points at a released item, even if the
  // allocation throws.
  SharedImage::Release(item_);
  item_ = nullptr;
  auto* item = new GIFItem();
  // The frame holds the new item's only reference.
  item->Reference();
  item_ = item;
  grayscale_ = false;
  damaged_ = false;
  damageNote_.clear();
  rasterChecked_ = false;
  keepsFileScreen_ = false;
  transparentColor_ = clNone;
  origin_ = Point{};
  interlace_ = false;
  hasLocalColorTable_ = false;
  delay_ = 0;
  disposal_ = gdUndefined;
}

void GIFFrame::MakeEmptyBitmap() { bitmap_ = std::make_unique<lorvane::Bitmap>(); }

void GIFFrame::OwnerVersionAtLeast89a(bool condition) {
  // Nothing happens when condition is false, so clearing a value never lowers the version here.
  if (condition) owner_->RaiseVersion(gv89a);
}

void GIFFrame::OwnerChanged() { owner_->Changed(); }

void GIFFrame::MarkDamaged(const std::string& note) {
  damaged_ = true;
  // Only the first note is kept; later damage sets the flag but leaves the earlier text.
  if (damageNote_.empty()) damageNote_ = note;
}

Extent GIFFrame::PixelSize() const {
  // Encoded data is authoritative when present, so its size wins over the bitmap's.
  if (item_->HasImageData()) return item_->Size;
  if (bitmap_) return Extent{bitmap_->Width(), bitmap_->Height()};
  return Extent{};
}

void GIFFrame::SetOrigin(Point origin) {
  const Extent size = PixelSize();
  // For a frame 100 wide, x is held to 0..65435, so x plus the width never exceeds 65535; a frame
  // 65535 wide or wider can only sit at 0.
  origin.x = std::clamp(origin.x, 0, std::max(0, 65535 - size.cx));
  origin.y = std::clamp(origin.y, 0, std::max(0, 65535 - size.cy));
  if (origin == origin_) return;
  origin_ = origin;
  // A frame the user moves must fit the screen, wherever the file had it.
  keepsFileScreen_ = false;
  // The sums are 64-bit so they cannot wrap; GrowLogicalSize caps them at 65535.
  owner_->GrowLogicalSize(int64_t(size.cx) + origin.x, int64_t(size.cy) + origin.y);
  OwnerChanged();
}

void GIFFrame::UniqueItem() {
  // A sole holder may change the item in place.
  if (item_->RefCount() < 2) return;
  auto* copy = new GIFItem();
  copy->Reference();
  try {
    // The raster's bytes stay shared until either side writes them.
    if (item_->ImageData) copy->ImageData = std::make_unique<MemoryStream>(*item_->ImageData);
  } catch (...) {
    // Only the stream copy can throw here; the half-made item is released so it does not leak.
    SharedImage::Release(copy);
    throw;
  }
  copy->Size = item_->Size;
  copy->BitsPerPixel = item_->BitsPerPixel;
  // The table is held by value, so later changes to this frame's table leave the other holders'
  // item alone.
  copy->ColorTable = item_->ColorTable;
  SharedImage::Release(item_);
  item_ = copy;
}

bool GIFFrame::MakeTableEntryUnique(int index) {
  // The change is tried on a copy first, so the shared item is duplicated only when an entry
  // really changes.
  GIFColors table = item_->ColorTable;
  if (!MakeEntryUnique(table, index)) return false;
  UniqueItem();
  item_->ColorTable = table;
  // Decoded again, with the new colour, on next use.
  if (item_->HasImageData()) bitmap_.reset();
  return true;
}

void GIFFrame::SetTransparentColor(Color color) {
  bool tableChanged = false;
  if (color != clNone) {
    const int32_t index = IndexOfColor(item_->ColorTable, color);
    // IndexOfColor gives the first entry of the colour. When MakeTableEntryUnique changes the
    // table, the entry's colour is read back, because it may now differ from the one asked for.
    tableChanged = index >= 0 && MakeTableEntryUnique(index);
    if (tableChanged) color = EntryColor(item_->ColorTable.Entries[static_cast<size_t>(index)]);
  }
  // A changed table still notifies, even when the colour value is the same.
  if (color == transparentColor_ && !tableChanged) return;
  transparentColor_ = color;
  OwnerVersionAtLeast89a(color != clNone);
  OwnerChanged();
}

void GIFFrame::SetTransparentEntry(int index) {
  // Indexes are checked against the table's count, capped at 256 entries.
  if (index < 0 || index >= std::min(item_->ColorTable.Count, 256)) return;
  const bool tableChanged = MakeTableEntryUnique(index);
  const Color color = EntryColor(item_->ColorTable.Entries[static_cast<size_t>(index)]);
  if (color == transparentColor_ && !tableChanged) return;
  transparentColor_ = color;
  OwnerVersionAtLeast89a(true);
  OwnerChanged();
}

void GIFFrame::SetDelay(uint32_t milliseconds) {
  milliseconds = std::min(milliseconds, kMaxDelayMs);
  if (milliseconds == delay_) return;
  delay_ = milliseconds;
  // A zero delay needs no graphic control block, so only a non-zero delay raises the version.
  OwnerVersionAtLeast89a(milliseconds != 0);
  OwnerChanged();
}

void GIFFrame::SetDisposal(uint8_t disposal) {
  if (disposal == disposal_) return;
  disposal_ = disposal;
  OwnerVersionAtLeast89a(disposal != gdUndefined);
  OwnerChanged();
}

int GIFFrame::Width() {
  // Returns 0 without decoding when there is nothing to decode; otherwise DecodedBitmap may decode
  // the raster first.
  if (!bitmap_ && !item_->ImageData) return 0;
  return DecodedBitmap()->Width();
}

int GIFFrame::Height() {
  if (!bitmap_ && !item_->ImageData) return 0;
  return DecodedBitmap()->Height();
}

StringList& GIFFrame::Comment() { return *LocateComment(true); }

void GIFFrame::SetComment(const StringList& lines) {
  StringList copy = lines;  // lines may be our own comment
  Comment() = std::move(copy);
}

StringList* GIFFrame::LocateComment(bool forceCreate) {
  // The last comment block is the frame's comment.
  Extension* comment = LastExtensionOfKind(extensions_.get(), ekComment);
  if (!comment && forceCreate) {
    if (!extensions_) extensions_ = std::make_unique<ExtensionList>();
    auto extension = std::make_unique<Extension>();
    extension->Kind = ekComment;
    comment = extension.get();
    extensions_->push_back(std::move(extension));
  }
  if (!comment) return nullptr;
  // With forceCreate false, nothing is created, so a mere lookup has no side effect.
  if (!comment->SubBlocks && forceCreate) comment->SubBlocks = std::make_unique<StringList>();
  return comment->SubBlocks.get();
}

void GIFFrame::SyncExtensions() {
  Extension* control = LastExtensionOfKind(extensions_.get(), ekGraphicControl);
  // A block is added only when some value needs one; an existing block is updated even when every
  // value is back at its default.
  if (!control && (delay_ > 0 || transparentColor_ != clNone || disposal_ != gdUndefined)) {
    if (!extensions_) extensions_ = std::make_unique<ExtensionList>();
    auto extension = std::make_unique<Extension>();
    extension->Kind = ekGraphicControl;
    // Block size 4, the size of a graphic control block.
    extension->FixedBlock[0] = 4;
    control = extension.get();
    extensions_->push_back(std::move(extension));
  }
  if (control) {
    std::array<uint8_t, 13>& block = control->FixedBlock;
    // Milliseconds become hundredths: 1235 ms gives 123, stored as low byte 123 and high byte 0,
    // so the last 5 ms are dropped.
    const uint16_t hundredths = static_cast<uint16_t>(std::min(delay_, kMaxDelayMs) / 10);
    block[2] = static_cast<uint8_t>(hundredths);
    block[3] = static_cast<uint8_t>(hundredths >> 8);
    // The transparent bit follows whether the colour is in the table; when it is not, the old
    // index byte stays but is flagged unused.
    int32_t index = IndexOfColor(item_->ColorTable, transparentColor_);
    if (index >= 0) {
      block[4] = static_cast<uint8_t>(index);
      block[1] |= 0x01;
    } else {
      block[1] &= static_cast<uint8_t>(~0x01);
    }
    // The mask keeps bits 0, 1 and 5-7 and puts the disposal into bits 2-4: disposal 2 becomes 8.
    block[1] = static_cast<uint8_t>((block[1] & 0xE3) | static_cast<uint8_t>(disposal_ * 4));
  }
  if (extensions_) {
    // The loop walks backwards so that erasing does not shift entries still to be visited.
    for (size_t i = extensions_->size(); i-- > 0;) {
      Extension& extension = *(*extensions_)[i];
      if (extension.Kind == ekComment && (!extension.SubBlocks || extension.SubBlocks->empty()))
        extensions_->erase(extensions_->begin() + static_cast<ptrdiff_t>(i));
    }
    // Any block that remains, graphic control included, requires 89a.
    if (!extensions_->empty()) owner_->RaiseVersion(gv89a);
  }
}

void GIFFrame::DrawFrame(Canvas& canvas, const Rect& rect, bool transparent) {
  // Decodes the raster on first use.
  lorvane::Bitmap* bitmap = DecodedBitmap();
  if (transparent && transparentColor_ != clNone) {
    // Leave out the frame's own transparent colour, also for black-and-white
    // frames.
    canvas.TransparentStretchBlt(rect, *bitmap, MakeRect(0, 0, bitmap->Width(), bitmap->Height()),
                                 ColorToRGB(transparentColor_));
  } else {
    canvas.StretchDraw(rect, bitmap);
  }
}

void GIFFrame::AssignTo(Persistent* dest) {
  // Frames and documents know how to take a frame, so the work is handed to their Assign.
  if (dynamic_cast<GIFFrame*>(dest) || dynamic_cast<GIFImage*>(dest)) {
    dest->Assign(this);
    return;
  }
  auto* graphic = dynamic_cast<Graphic*>(dest);
  if (!graphic) {
    Persistent::AssignTo(dest);
    return;
  }
  // Other graphics get the decoded bitmap. A Bitmap target also gets the transparent colour,
  // matched to the nearest colour its canvas shows.
  graphic->Assign(DecodedBitmap());
  if (auto* bitmap = dynamic_cast<lorvane::Bitmap*>(graphic); bitmap && transparentColor_ != clNone) {
    bitmap->SetTransparentColor(bitmap->GetCanvas().NearestColor(ColorToRGB(transparentColor_)));
    bitmap->SetTransparent(true);
  }
}

void GIFFrame::Assign(Persistent* source) {
  if (!source) {
    // ResetFrame keeps the extensions, so only the raster, the properties and the bitmap are
    // cleared here.
    ResetFrame();
    bitmap_.reset();
    owner_->RecomputeLogicalSize();
    return;
  }
  if (auto* frame = dynamic_cast<GIFFrame*>(source)) {
    if (frame != this) {
      GIFItem* item = frame->item_;
      // The source item is referenced before ours is released, so an item both frames share is
      // never freed in between.
      item->Reference();
      SharedImage::Release(item_);
      item_ = item;
      // A frame from another document is marked as carrying its own table, because this document's
      // global table is not the one it was made with.
      hasLocalColorTable_ = frame->owner_ == owner_ ? frame->hasLocalColorTable_ : true;
      origin_ = frame->origin_;
      interlace_ = frame->interlace_;
      if (frame->bitmap_) {
        // The source's bitmap is deep-copied, not shared.
        auto copy = std::make_unique<lorvane::Bitmap>();
        copy->Assign(frame->bitmap_.get());
        bitmap_ = std::move(copy);
      }
      transparentColor_ = frame->transparentColor_;
      delay_ = frame->delay_;
      disposal_ = frame->disposal_;
      grayscale_ = frame->grayscale_;
      damaged_ = frame->damaged_;
      damageNote_ = frame->damageNote_;
      rasterChecked_ = frame->rasterChecked_;
      // Placed by an edit: the screen holds it (a whole document's copy
      // takes the source's setting afterwards).
      keepsFileScreen_ = false;
      // Every block goes along (its graphic control block with the bits the
      // model does not hold, its comment, the metadata of other programs),
      // so that a frame copied, cut and pasted keeps them.
      if (frame->extensions_) extensions_ = CopyExtensionList(frame->extensions_.get());
    }
    // The owner's screen is recomputed even for self-assignment.
    owner_->RecomputeLogicalSize();
    return;
  }
  if (auto* image = dynamic_cast<GIFImage*>(source)) {
    if (image->Count() == 0) {
      Assign(nullptr);
      return;
    }
    // Takes the current frame, or frame 0 when none is current.
    Assign(image->Frames(image->FrameIndex() >= 0 ? image->FrameIndex() : 0));
    return;
  }
  if (auto* graphic = dynamic_cast<Graphic*>(source)) {
    if (graphic->Empty()) {
      Assign(nullptr);
      return;
    }
    // The old raster goes first, so the bitmap becomes the frame's only picture until it is
    // encoded.
    ResetFrame();
    bitmap_ = std::make_unique<lorvane::Bitmap>();
    try {
      bitmap_->Assign(graphic);
      if (auto* bitmap = dynamic_cast<lorvane::Bitmap*>(graphic))
        bitmap_->SetMonochrome(bitmap->Monochrome());
    } catch (const Exception&) {
      // A bitmap cannot take over icons, cursors and metafiles: draw them on
      // magenta instead, which then serves as their transparent colour.
      bitmap_ = std::make_unique<lorvane::Bitmap>();
      Canvas& canvas = bitmap_->GetCanvas();
      canvas.SetBrushColor(clFuchsia);
      bitmap_->SetSize(graphic->Width(), graphic->Height());
      canvas.Draw(0, 0, graphic);
    }
    if (graphic->Transparent()) {
      if (auto* bitmap = dynamic_cast<lorvane::Bitmap*>(graphic)) {
        // The high byte is masked off, leaving a plain 24-bit RGB value.
        transparentColor_ = ColorToRGB(bitmap->TransparentColor()) & 0xFFFFFF;
      } else {
        Canvas& canvas = bitmap_->GetCanvas();
        // For drawn graphics, the magenta brush, as the canvas can show it, becomes the
        // transparent colour.
        transparentColor_ = canvas.NearestColor(ColorToRGB(canvas.BrushColor()));
      }
    }
    owner_->RecomputeLogicalSize();
    return;
  }
  // Sources of any other kind go to the base class.
  Persistent::Assign(source);
}

}  // namespace lorvane
