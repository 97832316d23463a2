/*
 * Reads an animated cursor stored as a RIFF file of form ACON. The whole stream is copied into
 * memory, parsed chunk by chunk into icon frames, a step sequence and step rates, and kept so that
 * saving writes the same bytes back. Steps map to icons through the seq chunk, or one to one
 * without it. stepIndex_ chooses the step that Draw, GetWidth and GetHeight use. Assigning to a
 * Bitmap paints every step side by side into one strip, reduced to a palette sized by the richest
 * icon image seen while parsing.
 */
#include "ani/ani_image.h"

#include <algorithm>
#include <cstring>

#include "colour/pixel_format.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"
#include "platform/little_endian.h"
#include "platform/picture_limits.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kAniHeaderBytes = 36;

bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// A read position over the in-memory copy of the file. Sizes in chunk
// headers are signed; a negative or oversized one is never followed outside
// the data.
class RiffReader {
 public:
  RiffReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  const uint8_t* Here() const { return data_ + pos_; }

  // Reads a chunk header; false when fewer than 8 bytes are left.
  bool ReadHeader(const uint8_t*& id, int32_t& size) {
    if (Remaining() < kChunkHeaderSize) return false;
    id = Here();
    size = static_cast<int32_t>(GetU32(Here() + 4));
    pos_ += kChunkHeaderSize;
    return true;
  }
  // Reads 4 bytes; false when they are not there.
  bool ReadId(const uint8_t*& id) {
    if (Remaining() < 4) return false;
    id = Here();
    pos_ += 4;
    return true;
  }
  // True when a chunk of this size lies completely within the data.
  bool Holds(int32_t size) const { return size >= 0 && static_cast<size_t>(size) <= Remaining(); }
  // Moves past count bytes; false (moving to the end) when they are not all
  // there.
  bool Skip(int64_t count) {
    // On failure the position moves to the end, so the next ReadHeader fails and the caller's loop
    // stops.
    if (count < 0 || static_cast<uint64_t>(count) > Remaining()) {
      pos_ = size_;
      return false;
    }
    pos_ += static_cast<size_t>(count);
    return true;
  }
  // Skips a chunk's data and its pad byte; the pad may be missing at the end.
  bool SkipChunk(int32_t size) {
    if (!Skip(size)) return false;
    // Chunk data is padded to an even length, so a 5-byte chunk moves the position 6 bytes.
    if ((size & 1) && Remaining() > 0) ++pos_;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Palette sizes for 1, 4 and 8 bits per pixel; any other bit count gives 0.
uint16_t ColorsForBitCount(uint16_t bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

}  // namespace

// Treats a jiffy as a sixtieth of a second and rounds to the nearest hundredth: 1 jiffy is (100 +
// 30) / 60 = 2, and 6 jiffies are 10. Zero stays 0, and any other result is kept between 1 and
// 65535.
uint32_t JiffiesToHundredths(uint32_t jiffies) {
  if (jiffies == 0) return 0;
  const uint64_t hundredths = (uint64_t(jiffies) * 100 + 30) / 60;
  return static_cast<uint32_t>(std::clamp<uint64_t>(hundredths, 1, 65535));
}

AniImage::AniImage() = default;

AniImage::~AniImage() = default;

void AniImage::Clear() {
  // Changed is signalled only when there were icons to lose.
  const bool hadIcons = !iconFrames_.empty();
  iconFrames_.clear();
  stepSequence_.clear();
  stepRates_.clear();
  stepCount_ = 0;
  header_ = AniHeader{};
  maxImageColors_ = 0;
  stepIndex_ = -1;
  source_.clear();
  if (hadIcons) Changed(this);
}

void AniImage::LoadFromStream(Stream& stream) {
  const int64_t remaining = stream.Size() - stream.Position();
  // Reads from the current position to the end; a stream with nothing left leaves the image as it
  // was.
  std::vector<uint8_t> data(static_cast<size_t>(remaining > 0 ? remaining : 0));
  if (data.empty()) return;
  stream.ReadBuffer(data.data(), data.size());
  Parse(data);
  // The bytes are kept only after Parse succeeded, because SaveToStream writes them back
  // unchanged.
  source_ = std::move(data);
  // Clear left stepIndex_ at -1, so moving to step 0 here always signals Changed.
  if (stepCount_ > 0) SetStepIndex(0);
}

void AniImage::SaveToStream(Stream& stream) {
  // An image that was never loaded writes nothing.
  if (!source_.empty()) stream.WriteBuffer(source_.data(), source_.size());
}

void AniImage::LoadFromFile(const std::string& path) {
  try {
    Graphic::LoadFromFile(path);
  } catch (...) {
    // A failed load leaves an empty image rather than a half-parsed one.
    Clear();
    throw;
  }
}

void AniImage::Parse(const std::vector<uint8_t>& data) {
  RiffReader in(data.data(), data.size());
  const uint8_t* id = nullptr;
  int32_t size = 0;
  // The signature is checked before Clear, so Parse throws for a stream that is not RIFF ACON
  // without touching the current contents.
  if (!in.ReadHeader(id, size) || !IdIs(id, "RIFF")) throw EReadError();
  const uint8_t* form = nullptr;
  if (!in.ReadId(form) || !IdIs(form, "ACON")) throw EReadError();

  Clear();

  // Top-level chunks. The RIFF size is not trusted: the data's end is.
  while (in.ReadHeader(id, size)) {
    if (IdIs(id, "anih")) {
      // A chunk larger than the data left ends the top-level parse, keeping what was read so far.
      if (!in.Holds(size)) break;
      // The first 36 bytes are the header; a shorter chunk leaves the rest
      // of the fields as they were.
      uint8_t bytes[kAniHeaderBytes];
      uint32_t* fields[9] = {&header_.HeaderSize, &header_.Frames, &header_.Steps,
                             &header_.Width,      &header_.Height, &header_.BitCount,
                             &header_.Planes,     &header_.DisplayRate, &header_.Flags};
      // The current fields are laid out as bytes first, and the chunk's bytes are then copied over
      // them; with a 20-byte chunk, only the first five fields change.
      for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(*fields[i] >> (8 * b));
      std::memcpy(bytes, in.Here(), std::min<size_t>(static_cast<size_t>(size), kAniHeaderBytes));
      for (int i = 0; i < 9; ++i) *fields[i] = GetU32(bytes + 4 * i);
      in.SkipChunk(size);
      // A header without the icon flag, or with no frames, makes the file unreadable.
      if (!(header_.Flags & kAniFlagIcon) || header_.Frames == 0) throw EReadError();
    } else if (IdIs(id, "seq ")) {
      if (!in.Holds(size)) break;
      // Each step is a 32-bit icon index, and trailing bytes that do not make a whole entry are
      // ignored. stepCount_ follows this chunk, not the header's step count.
      stepCount_ = size / 4;
      stepSequence_.resize(static_cast<size_t>(stepCount_));
      for (int32_t i = 0; i < stepCount_; ++i)
        stepSequence_[static_cast<size_t>(i)] = static_cast<int32_t>(GetU32(in.Here() + 4 * static_cast<size_t>(i)));
      in.SkipChunk(size);
    } else if (IdIs(id, "rate")) {
      if (!in.Holds(size)) break;
      // Holds one 32-bit rate per step; StepRate falls back to the header rate beyond the last
      // entry.
      stepRates_.resize(static_cast<size_t>(size / 4));
      for (size_t i = 0; i < stepRates_.size(); ++i) stepRates_[i] = GetU32(in.Here() + 4 * i);
      in.SkipChunk(size);
    } else if (IdIs(id, "LIST")) {
      if (size < 0) break;
      // The list's length, rounded up to even, covers its 4-byte type and its sub-chunks; a list
      // of size 13 counts 14 bytes.
      int64_t left = (int64_t(size) + 1) & ~int64_t(1);
      const uint8_t* listType = nullptr;
      if (!in.ReadId(listType)) break;
      left -= 4;
      if (!IdIs(listType, "fram")) {
        // Lists other than fram are skipped whole.
        if (!in.Skip(left)) break;
        continue;
      }
      bool abandoned = false;
      // left counts the list's bytes not yet consumed; once fewer than a header's 8 bytes remain,
      // the list ends.
      while (left >= static_cast<int64_t>(kChunkHeaderSize)) {
        const uint8_t* subId = nullptr;
        int32_t subSize = 0;
        if (!in.ReadHeader(subId, subSize)) break;
        left -= kChunkHeaderSize;
        // A sub-chunk that does not fit the data ends the parse.
        if (!in.Holds(subSize)) {
          in.Skip(static_cast<int64_t>(in.Remaining()));
          abandoned = true;
          break;
        }
        if (IdIs(subId, "icon")) {
          std::unique_ptr<lorvane::Icon> icon = ReadIconChunk(in.Here(), static_cast<size_t>(subSize));
          in.SkipChunk(subSize);
          if (!icon) {
            // The rest of the list is met at top level and skipped there.
            abandoned = true;
            break;
          }
          iconFrames_.push_back(std::make_unique<IconFrame>(std::move(icon)));
        } else {
          in.SkipChunk(subSize);
        }
        // Subtracts the sub-chunk's data and its pad byte, matching what SkipChunk moved over.
        left -= (int64_t(subSize) + 1) & ~int64_t(1);
      }
      // Stray bytes at the end of a well-sized list.
      if (!abandoned && left > 0) in.Skip(left);
    } else {
      if (!in.SkipChunk(size)) break;
    }
  }

  // Without a seq chunk, each icon is one step, in order.
  if (stepCount_ == 0) stepCount_ = static_cast<int32_t>(iconFrames_.size());
  // A file without a single readable icon is rejected.
  if (iconFrames_.empty()) throw EReadError();
}

// Checks the icon directory and loads the icon from a private copy. It returns null when the chunk
// is neither an icon nor a cursor, or when the icon fails to load.
std::unique_ptr<lorvane::Icon> AniImage::ReadIconChunk(const uint8_t* data, size_t size) {
  if (size < 6) return nullptr;
  std::vector<uint8_t> copy(data, data + size);
  const uint16_t type = GetU16(&copy[2]);
  if (type != 1 && type != 2) return nullptr;
  copy[2] = 1;  // a cursor is read as an icon
  copy[3] = 0;

  // Directory entries are 16 bytes each, starting at byte 6. For each entry whose image lies
  // inside the chunk, the 16-bit value 14 bytes into the image is taken as its bit count, and the
  // largest palette size is kept for PaintStrip. A truncated directory stops the scan; an entry
  // pointing outside the chunk is passed over.
  const size_t count = GetU16(&copy[4]);
  for (size_t k = 0; k < count; ++k) {
    const size_t entry = 6 + 16 * k;
    if (entry + 16 > size) break;
    const uint64_t imageSize = GetU32(&copy[entry + 8]);
    const uint64_t imageOffset = GetU32(&copy[entry + 12]);
    if (imageOffset + 16 > size || imageOffset + imageSize > size) continue;
    const uint16_t colors = ColorsForBitCount(GetU16(&copy[static_cast<size_t>(imageOffset) + 14]));
    maxImageColors_ = std::max(maxImageColors_, colors);
  }

  auto icon = std::make_unique<lorvane::Icon>();
  try {
    MemoryStream stream;
    stream.WriteBuffer(copy.data(), copy.size());
    stream.SetPosition(0);
    // A load failure of type Exception gives no icon instead of an error.
    icon->LoadFromStream(stream);
  } catch (const Exception&) {
    return nullptr;
  }
  return icon;
}

// A step past the rate chunk's entries uses the header's DisplayRate; a step out of range gives 0.
uint32_t AniImage::StepRate(int32_t index) const {
  if (index < 0 || index >= stepCount_) return 0;
  if (static_cast<size_t>(index) < stepRates_.size()) return stepRates_[static_cast<size_t>(index)];
  return header_.DisplayRate;
}

void AniImage::SetStepIndex(int32_t value) {
  // Out-of-range values and the current step are ignored and signal nothing.
  if (value < 0 || value >= stepCount_ || value == stepIndex_) return;
  stepIndex_ = value;
  Changed(this);
}

lorvane::Icon* AniImage::StepIcon(int32_t index) {
  if (index < 0 || index >= stepCount_) return nullptr;
  int32_t iconIndex = index;
  if (!stepSequence_.empty()) iconIndex = stepSequence_[static_cast<size_t>(index)];
  // An icon index outside the icons is an error, unlike a step out of range, which gives null.
  if (iconIndex < 0 || iconIndex >= IconCount()) RaiseListIndexError(iconIndex);
  return iconFrames_[static_cast<size_t>(iconIndex)]->Icon();
}

lorvane::Icon* AniImage::IconAt(int32_t index) {
  if (index < 0 || index >= IconCount()) return nullptr;
  return iconFrames_[static_cast<size_t>(index)]->Icon();
}

// Returns the width of the current step's icon, or 0 when no step is current.
int AniImage::GetWidth() {
  lorvane::Icon* icon = StepIcon(stepIndex_);
  return icon ? icon->Width() : 0;
}

int AniImage::GetHeight() {
  lorvane::Icon* icon = StepIcon(stepIndex_);
  return icon ? icon->Height() : 0;
}

void AniImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void AniImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void AniImage::LoadFromClipboardFormat(Clipboard&, const std::string&) {
  throw EInvalidGraphic("Clipboard does not support Icons");
}

void AniImage::SaveToClipboardFormat(Clipboard&) { throw EInvalidGraphic("Clipboard does not support Icons"); }

void AniImage::Draw(Canvas& canvas, const Rect& rect) {
  if (iconFrames_.empty()) return;
  lorvane::Icon* icon = StepIcon(stepIndex_);
  if (icon && !icon->Empty()) canvas.Draw(rect.Left, rect.Top, icon);
}

void AniImage::AssignTo(Persistent* dest) {
  // Only a Bitmap destination gets the strip; any other goes to the inherited assignment.
  auto* bitmap = dynamic_cast<Bitmap*>(dest);
  if (!bitmap) {
    Graphic::AssignTo(dest);
    return;
  }
  // The destination's brush colour becomes the strip's background.
  if (stepCount_ <= 0)
    bitmap->Assign(nullptr);
  else
    PaintStrip(*bitmap, bitmap->GetCanvas().BrushColor());
}

void AniImage::PaintStrip(Bitmap& dest, Color backColor) {
  Bitmap strip;
  strip.GetCanvas().SetBrushColor(backColor);
  if (!iconFrames_.empty()) {
    lorvane::Icon* first = iconFrames_[0]->Icon();
    // The strip is as wide as the first icon times the step count: 10 steps of a 32-pixel icon
    // make 320 x 32, checked against the picture limits before the strip is sized.
    const int64_t width = int64_t(first->Width()) * stepCount_;
    const PictureLimits& limits = CurrentPictureLimits();
    if (!limits.Allows(width, first->Height()))
      throw EInvalidGraphic(Format("Bitmap image is too large (%lld x %d pixels; %s)", static_cast<long long>(width),
                                   first->Height(), DescribePictureLimits(limits).c_str()));
    strip.SetSize(static_cast<int>(width), first->Height());
  }
  // Fills the whole strip with the background before the icons are drawn over it.
  strip.GetCanvas().FillRect(Bounds(0, 0, strip.Width(), strip.Height()));

  const int32_t remembered = stepIndex_;
  for (int32_t i = 0; i < stepCount_; ++i) {
    // Each step is made current in turn, which signals Changed each time; the step that was
    // current before is set again afterwards.
    SetStepIndex(i);
    lorvane::Icon* icon = StepIcon(i);
    strip.GetCanvas().Draw(i * icon->Width(), 0, icon);
  }
  SetStepIndex(remembered);

  // The strip is reduced to at least 16 colours, more when an icon image had a 256-colour palette
  // (2-colour icons still get 16), and is loaded back before it goes to dest.
  std::unique_ptr<MemoryStream> reduced =
      BitmapToMemoryStreamByColors(strip, std::max<int>(maxImageColors_, 16));
  reduced->SetPosition(0);
  strip.LoadFromStream(*reduced);
  dest.Assign(&strip);
}

}  // namespace lorvane
