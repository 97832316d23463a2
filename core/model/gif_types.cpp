/*
 * Maps extension kinds, versions and disposal values to their labels and names, then looks up,
 * grays and separates colour-table entries, and gives ColorEntries its shared storage. Reads go
 * through a shared table, or a zero entry while there is none; Mutable copies the table first
 * whenever another holder still shares it, so a write never shows in other tables.
 */
#include "model/gif_types.h"

#include <algorithm>

#include "platform/exceptions.h"

namespace lorvane {

bool AcceptDamagedData = true;

uint8_t ExtensionLabel(GIFExtensionKind kind) {
  switch (kind) {
    case ekGraphicControl: return 0xF9;
    case ekPlainText: return 0x01;
    case ekApplication: return 0xFF;
    case ekComment: return 0xFE;
    case ekOther: return 0;
  }
  return 0;
}

const char* VersionSignature(GIFVersion version) {
  switch (version) {
    case gv87a: return "87a";
    case gv89a: return "89a";
    default: return "\0\0\0";
  }
}

const char* DisposalName(uint8_t disposal) {
  switch (disposal) {
    case gdUndefined: return "Undefined";
    case gdLeave: return "Leave";
    case gdRestoreBackground: return "Restore Background";
    case gdRestorePrevious: return "Restore Previous";
    default: return "Reserved";
  }
}

Color EntryColor(const GIFColorEntry& entry) { return RGB(entry.Red, entry.Green, entry.Blue); }

int32_t IndexOfColor(const GIFColors& table, Color color) {
  if (color == clNone) return -1;
  Color rgb = ColorToRGB(color);
  // Count is clamped to 0..256, so a negative or oversized count never reads past the 256 entries.
  int32_t count = table.Count < 0 ? 0 : (table.Count > 256 ? 256 : table.Count);
  for (int32_t i = 0; i < count; ++i)
    if (EntryColor(table.Entries[i]) == rgb) return i;
  return -1;
}

namespace {
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
  // The weights sum to 256, so a gray keeps its value: 255 in each channel gives 255 * 256 =
  // 65280, and 65280 >> 8 = 255.
  return static_cast<uint8_t>((77u * r + 150u * g + 29u * b) >> 8);
}
}  // namespace

Color GrayColor(Color color) {
  uint8_t l = Luminance(GetRValue(color), GetGValue(color), GetBValue(color));
  return RGB(l, l, l);
}

void GrayColorTable(GIFColors& table) {
  int32_t count = table.Count < 0 ? 0 : (table.Count > 256 ? 256 : table.Count);
  for (int32_t i = 0; i < count; ++i) {
    const GIFColorEntry& e = table.Entries[static_cast<size_t>(i)];
    const uint8_t l = Luminance(e.Red, e.Green, e.Blue);
    table.Entries.Set(static_cast<size_t>(i), GIFColorEntry{l, l, l});
  }
}

bool MakeEntryUnique(GIFColors& table, int32_t index) {
  const int32_t count = std::clamp(table.Count, 0, 256);
  if (index < 0 || index >= count) return false;
  const GIFColorEntry entry = table.Entries[static_cast<size_t>(index)];
  // Blue values taken by the other entries of the same red and green.
  std::array<bool, 256> taken{};
  for (int32_t i = 0; i < count; ++i) {
    const GIFColorEntry& other = table.Entries[static_cast<size_t>(i)];
    if (i != index && other.Red == entry.Red && other.Green == entry.Green) taken[other.Blue] = true;
  }
  // No other entry of the same red and green has this blue, so the colour is already unique and
  // nothing changes.
  if (!taken[entry.Blue]) return false;
  // Blue walks down, turns at 0 and walks up past where it started; with at
  // most 255 other entries some value is free. One look per value.
  for (int blue = entry.Blue - 1; blue >= 0; --blue)
    if (!taken[static_cast<size_t>(blue)]) {
      table.Entries.Mutable(static_cast<size_t>(index)).Blue = static_cast<uint8_t>(blue);
      return true;
    }
  for (int blue = entry.Blue + 1; blue <= 255; ++blue)
    if (!taken[static_cast<size_t>(blue)]) {
      table.Entries.Mutable(static_cast<size_t>(index)).Blue = static_cast<uint8_t>(blue);
      return true;
    }
  return false;
}

const GIFColorEntry& ColorEntries::operator[](size_t index) const {
  static const GIFColorEntry kZero{};
  // A table never written has no storage; reads then give one static zero entry, so a null table
  // reads as all zeros.
  return table_ ? (*table_)[index] : kZero;
}

GIFColorEntry& ColorEntries::Mutable(size_t index) {
  // Copied (or made) for this table alone before it is changed.
  if (!table_)
    table_ = std::make_shared<Table>();
  else if (table_.use_count() > 1)
    table_ = std::make_shared<Table>(*table_);
  // Each table is made by make_shared<Table> as a non-const object, so writing through it is
  // allowed once this holder owns it alone.
  return const_cast<Table&>(*table_)[index];
}

bool operator==(const ColorEntries& a, const ColorEntries& b) {
  // Shared storage, or two null tables, means equal without looking; otherwise all 256 entries are
  // compared, including those beyond Count.
  if (a.table_ == b.table_) return true;
  for (size_t i = 0; i < 256; ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

uint8_t BitsForColorCount(int32_t count) {
  // Only exact powers from 2 to 256 match: 16 gives 4, while 0, 1 or 24 fall through to the error.
  for (uint8_t n = 1; n <= 8; ++n)
    if (count == (1 << n)) return n;
  RaiseGIFError("Wrong number of colors; must be a power of 2");
}

void RaiseGIFError(const std::string& message) { throw EInvalidGraphicOperation(message); }

}  // namespace lorvane
