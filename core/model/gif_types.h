// The value types of a GIF document: colour tables, disposal methods,
// versions, extension kinds, and the shared routines that work on them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"

namespace lorvane {

// Lines of text or data sub-blocks; lines are byte strings (no line ends).
using StringList = std::vector<std::string>;

// How a comment's empty line is stored: a sub-block cannot be empty (a
// length of 0 ends the blocks), so it holds a line break instead.
inline constexpr const char* kCommentBlankLine = "\r\n";

struct GIFColorEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  friend bool operator==(const GIFColorEntry&, const GIFColorEntry&) = default;
};

// The 256 entries of a colour table, shared by copies until one of them is
// changed: every frame that uses the global table holds its entries, and a
// document of thousands of frames would otherwise carry a table in each.
// Reading never copies; Set and Mutable give the table entries of its own.
class ColorEntries {
 public:
  const GIFColorEntry& operator[](size_t index) const;
  void Set(size_t index, const GIFColorEntry& entry) { Mutable(index) = entry; }
  GIFColorEntry& Mutable(size_t index);
  // Whether the two share their entries (and so hold the same colours).
  bool SameAs(const ColorEntries& other) const { return table_ == other.table_; }
  friend bool operator==(const ColorEntries& a, const ColorEntries& b);

 private:
  using Table = std::array<GIFColorEntry, 256>;
  std::shared_ptr<const Table> table_;  // nullptr: all zero
};

// A colour table, always copied as a whole (cheaply: see ColorEntries).
// Count 0 means "no table"; entries at and beyond Count are zero in tables
// this program builds.
struct GIFColors {
  int32_t Count = 0;
  ColorEntries Entries;
  friend bool operator==(const GIFColors&, const GIFColors&) = default;
};

// What happens to a frame's area before the next frame is drawn. Frames read
// from files keep the 3-bit field as read, so 4..7 can occur.
enum GIFDisposal : uint8_t {
  gdUndefined = 0,
  gdLeave = 1,
  gdRestoreBackground = 2,
  gdRestorePrevious = 3,
};

enum GIFVersion : uint8_t { gvNone = 0, gv87a = 1, gv89a = 2 };

enum GIFExtensionKind : uint8_t {
  ekGraphicControl = 0,  // label 0xF9
  ekPlainText = 1,       // label 0x01
  ekApplication = 2,     // label 0xFF
  ekComment = 3,         // label 0xFE
  // Any other label: not ours to interpret, kept as read (Extension::Label)
  // so that the file keeps it.
  ekOther = 4,
};

// The GIF extension label of each kind; 0 for ekOther, whose label each
// extension holds itself.
uint8_t ExtensionLabel(GIFExtensionKind kind);
// The text written in the signature for a version: three zero bytes, "87a"
// or "89a".
const char* VersionSignature(GIFVersion version);
// Display names of the disposal methods ("Undefined", "Leave", ...).
const char* DisposalName(uint8_t disposal);

// The colour value of a table entry: red + green*256 + blue*65536.
Color EntryColor(const GIFColorEntry& entry);
// The lowest index whose colour equals ColorToRGB(color); -1 for clNone or
// when no entry matches.
int32_t IndexOfColor(const GIFColors& table, Color color);
// Luminance gray of a colour's bytes as they are (no ColorToRGB):
// (77 R + 150 G + 29 B) >> 8 on all three channels.
Color GrayColor(Color color);
// Turns the first Count entries gray in place.
void GrayColorTable(GIFColors& table);
// Gives entry index a colour no other entry of the table has, moving its
// blue value by as little as the entries of the same red and green allow;
// true when it changed. A transparent entry made so names its own pixels
// alone: what is shown transparent is what a file marks.
bool MakeEntryUnique(GIFColors& table, int32_t index);
// n with 2^n = count for count 2..256, a power of two; otherwise raises
// "Wrong number of colors; must be a power of 2".
uint8_t BitsForColorCount(int32_t count);
// Raises EInvalidGraphicOperation with the message.
[[noreturn]] void RaiseGIFError(const std::string& message);

// The longest frame delay a file can hold: 65535 hundredths of a second.
inline constexpr uint32_t kMaxDelayMs = 655350;
// How long our player shows a frame at least and at most, whatever its delay.
inline constexpr uint32_t kMinPlayedDelayMs = 50;
inline constexpr uint32_t kMaxPlayedDelayMs = 10000;

// Damaged raster data is decoded as far as it goes and the frame is marked
// instead of failing. Always true in this program.
extern bool AcceptDamagedData;


}  // namespace lorvane
