#include "document_fingerprint.h"

#include <cstdint>
#include <sstream>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"

namespace lorvane::fuzz {
namespace {

void Lines(std::ostream& out, const StringList* lines) {
  if (!lines) {
    out << " none";
    return;
  }
  out << " " << lines->size() << ":";
  for (const std::string& line : *lines) out << " [" << line << "]";
}

void Table(std::ostream& out, const GIFColors& table) {
  for (int i = 0; i < table.Count; ++i) out << " " << EntryColor(table.Entries[size_t(i)]);
}

// The decoded picture; with transparent set, pixels of the transparent
// colour show as "T" (the writer may give that entry a colour of its own).
void Pixels(std::ostream& out, GIFFrame& frame, bool transparent) {
  Bitmap* bitmap = nullptr;
  try {
    bitmap = frame.DecodedBitmap();
  } catch (const Exception& e) {
    out << " undecodable";
    return;
  }
  if (!bitmap || bitmap->Empty()) {
    out << " no picture";
    return;
  }
  out << " " << bitmap->Width() << "x" << bitmap->Height() << ":";
  const Color clear = frame.TransparentColor();
  // Small pictures are listed, so that a failure shows the pixels that
  // differ; larger ones (frames a move rewrote over a wide screen) are
  // hashed (64-bit FNV-1a), or every fingerprint would cost megabytes.
  const bool list = int64_t(bitmap->Width()) * bitmap->Height() <= 256;
  uint64_t hash = 14695981039346656037ull;
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width(); ++x) {
      const Color pixel = bitmap->Pixel(x, y);
      const uint64_t value = transparent && clear != clNone && pixel == clear ? uint64_t(1) << 32 : pixel;
      if (list) {
        if (value >> 32)
          out << " T";
        else
          out << " " << pixel;
      } else {
        for (int b = 0; b < 5; ++b) hash = (hash ^ ((value >> (8 * b)) & 0xFF)) * 1099511628211ull;
      }
    }
  if (!list) out << " hash " << hash;
}

}  // namespace

std::string Fingerprint(GIFImage& doc) {
  std::ostringstream out;
  out << "frames " << doc.Count() << " screen " << doc.LogicalWidth() << "x" << doc.LogicalHeight() << " version "
      << int(doc.FormatVersion()) << " background " << doc.Background() << " loop " << doc.LoopEnabled()
      << " repeats " << doc.Repeats() << "\ncomment";
  Lines(out, &doc.Comment());
  out << "\nglobal";
  Table(out, doc.Data()->ColorTable);
  for (int f = 0; f < doc.Count(); ++f) {
    GIFFrame& frame = *doc.Frames(f);
    out << "\n" << f << ": at " << frame.Origin().x << "," << frame.Origin().y << " delay " << frame.Delay()
        << " disposal " << int(frame.Disposal()) << " transparent " << frame.TransparentColor() << " local "
        << frame.HasLocalColorTable() << " comment";
    Lines(out, frame.LocateComment(false));
    out << " table";
    Table(out, frame.Item()->ColorTable);
    out << " pixels";
    Pixels(out, frame, false);
  }
  return out.str();
}

std::string SavedFingerprint(GIFImage& doc) {
  std::ostringstream out;
  out << "frames " << doc.Count();
  // A single frame does not animate: the writer leaves the loop out (or
  // keeps the one the file had), and the count means nothing without it.
  if (doc.Count() > 1) {
    out << " loop " << doc.LoopEnabled();
    if (doc.LoopEnabled()) out << " repeats " << doc.Repeats();
  }
  out << "\ncomment";
  Lines(out, &doc.Comment());
  for (int f = 0; f < doc.Count(); ++f) {
    GIFFrame& frame = *doc.Frames(f);
    out << "\n" << f << ": at " << frame.Origin().x << "," << frame.Origin().y << " delay " << frame.Delay()
        << " disposal " << int(frame.Disposal()) << " transparent " << (frame.TransparentColor() != clNone)
        << " pixels";
    Pixels(out, frame, true);
  }
  return out.str();
}

}  // namespace lorvane::fuzz
