#include "optimize/frame_packer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "codec/lzw_encoder.h"
#include "optimize/rgba_composer.h"
#include "model/gif_types.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

enum PixelKind : uint8_t {
  kMustDraw,  // differs from the screen
  kMayDraw,   // the screen shows its colour already
  kClear,     // nothing drawn, and nothing on the screen either: transparent
};

// The frame's rectangle, each pixel as a colour number and a kind.
struct Region {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Ids;
  std::vector<uint8_t> Kinds;
  std::vector<uint32_t> Colors;  // id -> 0xRRGGBB
  std::vector<bool> Needed;      // id -> some pixel must draw it
  bool AnyClear = false;
  bool AnyOptional = false;  // a pixel could be transparent instead of drawn
};

Region Gather(const PackInput& in) {
  Region region;
  const FrameRect& r = in.Rect;
  region.Width = r.Width;
  region.Height = r.Height;
  region.Ids.resize(size_t(r.Width) * size_t(r.Height));
  region.Kinds.resize(region.Ids.size());
  std::unordered_map<uint32_t, uint32_t> ids;
  uint32_t lastColor = kNothingDrawn;
  uint32_t lastId = 0;
  size_t at = 0;
  for (int y = r.Top; y < r.Top + r.Height; ++y) {
    const size_t row = size_t(y) * size_t(in.ScreenWidth);
    for (int x = r.Left; x < r.Left + r.Width; ++x, ++at) {
      const uint32_t want = in.Composite[row + size_t(x)];
      if (want == kNothingDrawn) {
        region.Kinds[at] = kClear;
        region.AnyClear = true;
        continue;
      }
      const bool must = in.Before[row + size_t(x)] != want;
      region.Kinds[at] = must ? kMustDraw : kMayDraw;
      if (want != lastColor || region.Colors.empty()) {
        auto [it, added] = ids.try_emplace(want, static_cast<uint32_t>(region.Colors.size()));
        if (added) {
          region.Colors.push_back(want & 0xFFFFFF);
          region.Needed.push_back(false);
        }
        lastColor = want;
        lastId = it->second;
      }
      region.Ids[at] = lastId;
      if (must) region.Needed[lastId] = true;
    }
  }
  for (size_t i = 0; i < region.Kinds.size(); ++i)
    if (region.Kinds[i] == kMayDraw) {
      region.AnyOptional = true;
      break;
    }
  return region;
}

// One way to index the region's colours.
struct TableChoice {
  std::vector<int> Index;  // id -> table index; -1 where the table lacks the colour
  int Transparent = -1;
  std::vector<uint32_t> Local;  // empty: the global table
};

size_t TableSizeFor(size_t entries) {
  size_t size = 2;
  while (size < entries) size *= 2;
  return size;
}

// Whether every pixel gets an index: each needed colour is in the table,
// and there is a transparent index for what must stay clear and for what
// lacks a colour.
bool Fits(const Region& region, const TableChoice& palette) {
  if (region.AnyClear && palette.Transparent < 0) return false;
  for (size_t id = 0; id < region.Colors.size(); ++id)
    if (palette.Index[id] < 0 && (region.Needed[id] || palette.Transparent < 0)) return false;
  return true;
}

std::unordered_map<uint32_t, int> FirstIndexOf(const std::vector<uint32_t>& table, int skip) {
  std::unordered_map<uint32_t, int> first;
  for (size_t i = table.size(); i-- > 0;)
    if (static_cast<int>(i) != skip) first[table[i]] = static_cast<int>(i);
  return first;
}

TableChoice FromTable(const Region& region, const std::vector<uint32_t>& table, int transparent) {
  TableChoice palette;
  const auto first = FirstIndexOf(table, transparent);
  for (uint32_t color : region.Colors) {
    auto it = first.find(color);
    palette.Index.push_back(it == first.end() ? -1 : it->second);
  }
  palette.Transparent = transparent;
  return palette;
}

// The global table with, when allowed and useful, its lowest index that no
// pixel needs as the transparent one.
TableChoice GlobalPalette(const Region& region, const std::vector<uint32_t>& global, bool transparency) {
  TableChoice palette = FromTable(region, global, -1);
  if (transparency && (region.AnyClear || region.AnyOptional)) {
    std::vector<bool> used(global.size(), false);
    for (int index : palette.Index)
      if (index >= 0) used[static_cast<size_t>(index)] = true;
    auto free = std::find(used.begin(), used.end(), false);
    if (free != used.end()) palette.Transparent = static_cast<int>(free - used.begin());
  }
  return palette;
}

// A table of the region's own colours: those it must draw, or all of them;
// the transparent index follows them.
TableChoice LocalPalette(const Region& region, bool allColors, bool transparency) {
  TableChoice palette;
  for (size_t id = 0; id < region.Colors.size(); ++id) {
    if (allColors || region.Needed[id]) {
      palette.Index.push_back(static_cast<int>(palette.Local.size()));
      palette.Local.push_back(region.Colors[id]);
    } else {
      palette.Index.push_back(-1);
    }
  }
  const bool wantsTransparent = region.AnyClear || region.AnyOptional;
  if (transparency && wantsTransparent && palette.Local.size() < 256) {
    palette.Transparent = static_cast<int>(palette.Local.size());
    palette.Local.push_back(0);
  }
  palette.Local.resize(TableSizeFor(palette.Local.size()), 0);
  return palette;
}

// How the pixels that may stay are filled.
enum class Fill {
  Color,         // drawn again in their colour (transparent where the table lacks it)
  Strings,       // whichever continues the LZW string being matched (see StringFill)
  ColorStrings,  // the same, but drawn again where neither does
};

// The strings of a greedy LZW coder, as (prefix code, pixel) -> code, that
// start over with the coder's (after code 4094). An open-addressed table
// eight times larger than the most strings it holds, small enough to stay in
// the cache; starting over empties only the slots in use.
class StringTable {
 public:
  // The slots come from the thread's last table, emptied: a frame fills
  // several tables, and clearing 128 KiB for each would cost more than
  // filling it.
  explicit StringTable(int codeSize) : first_((1u << codeSize) + 2), next_(first_) {
    slots_.swap(Spare());
    slots_.resize(kSlots, 0);
    used_.reserve(4096);
  }
  ~StringTable() {
    for (uint32_t at : used_) slots_[at] = 0;
    Spare().swap(slots_);
  }
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // The code of prefix followed by pixel; -1 when it is not a string yet.
  int Find(uint32_t prefix, uint32_t pixel) const {
    const uint32_t key = prefix << 8 | pixel;
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
      const uint32_t word = slots_[slot];
      if (word == 0) return -1;
      if (word >> 12 == key) return static_cast<int>(word & 0xFFF);
    }
  }
  // Only for a pair that Find does not know.
  void Add(uint32_t prefix, uint32_t pixel) {
    const uint32_t key = prefix << 8 | pixel;
    uint32_t slot = Hash(key);
    while (slots_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    slots_[slot] = key << 12 | next_;  // never 0: codes start above the clear code
    used_.push_back(slot);
    if (++next_ > 4094) {
      next_ = first_;
      for (uint32_t at : used_) slots_[at] = 0;
      used_.clear();
    }
  }

 private:
  static constexpr uint32_t kSlots = 1u << 15;
  static std::vector<uint32_t>& Spare() {
    thread_local std::vector<uint32_t> spare;
    return spare;
  }
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 17; }

  uint32_t first_;
  uint32_t next_;
  std::vector<uint32_t> slots_;  // key << 12 | code; 0 for empty
  std::vector<uint32_t> used_;
};

// The values a pixel may take, the more likely first; -1 for none.
struct Options {
  int First = -1;
  int Second = -1;
};

Options OptionsAt(const Region& region, const TableChoice& palette, size_t at, int previous, bool colorFirst) {
  const int t = palette.Transparent;
  if (region.Kinds[at] == kClear) return Options{t, -1};
  const int own = palette.Index[region.Ids[at]];
  if (region.Kinds[at] == kMustDraw || t < 0 || own < 0) return Options{own >= 0 ? own : t, -1};
  return colorFirst || previous == own ? Options{own, t} : Options{t, own};
}

// Values for the pixels that may be drawn or left transparent, chosen as a
// greedy LZW coder reads them: the one that lets the string being matched
// (or, at the start of a string, the string it starts) run on further in
// the strings known so far. Pixels that must be drawn or must stay clear
// have one value only.
void StringFill(const Region& region, const TableChoice& palette, int codeSize, bool colorFirst,
                std::vector<int>& values) {
  StringTable strings(codeSize);
  const size_t count = values.size();
  // How many pixels from at on the string of code can take in, each pixel
  // taking whichever of its values extends it.
  auto reach = [&](uint32_t code, size_t at, int previous) {
    size_t n = 0;
    for (; at + n < count && n < 16; ++n) {
      const Options o = OptionsAt(region, palette, at + n, previous, colorFirst);
      int next = strings.Find(code, static_cast<uint32_t>(o.First));
      previous = o.First;
      if (next < 0 && o.Second >= 0) {
        next = strings.Find(code, static_cast<uint32_t>(o.Second));
        previous = o.Second;
      }
      if (next < 0) break;
      code = static_cast<uint32_t>(next);
    }
    return n;
  };
  int prefix = -1;  // code of the string being matched
  int previous = -1;
  for (size_t at = 0; at < count; ++at) {
    const Options o = OptionsAt(region, palette, at, previous, colorFirst);
    int value = o.First;
    if (prefix >= 0) {
      const int first = strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(o.First));
      const int second =
          o.Second >= 0 ? strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(o.Second)) : -1;
      if (first >= 0 && second >= 0) {
        const bool further = reach(static_cast<uint32_t>(second), at + 1, o.Second) >
                             reach(static_cast<uint32_t>(first), at + 1, o.First);
        value = further ? o.Second : o.First;
        prefix = further ? second : first;
      } else if (first >= 0 || second >= 0) {
        value = first >= 0 ? o.First : o.Second;
        prefix = first >= 0 ? first : second;
      } else {
        if (o.Second >= 0 && reach(static_cast<uint32_t>(o.Second), at + 1, o.Second) >
                                 reach(static_cast<uint32_t>(o.First), at + 1, o.First))
          value = o.Second;
        strings.Add(static_cast<uint32_t>(prefix), static_cast<uint32_t>(value));
        prefix = value;
      }
    } else {
      prefix = value;
    }
    values[at] = value;
    previous = value;
  }
}

// The minimum code size for every index the table choice may write.
int CodeSizeFor(const Region& region, const TableChoice& palette) {
  int highest = std::max(palette.Transparent, 0);
  for (size_t id = 0; id < region.Colors.size(); ++id) highest = std::max(highest, palette.Index[id]);
  int codeSize = 2;
  while (codeSize < 8 && (1 << codeSize) <= highest) ++codeSize;
  return codeSize;
}

// The region as bottom-up 8-bit rows.
std::vector<uint8_t> Indices(const Region& region, const TableChoice& palette, Fill fill, int codeSize) {
  std::vector<int> values(region.Kinds.size());
  const int t = palette.Transparent;
  if (fill != Fill::Color) {
    StringFill(region, palette, codeSize, fill == Fill::ColorStrings, values);
  } else {
    for (size_t at = 0; at < values.size(); ++at) {
      if (region.Kinds[at] == kClear) {
        values[at] = t;
      } else {
        const int own = palette.Index[region.Ids[at]];
        values[at] = own >= 0 ? own : t;
      }
    }
  }
  const int stride = DibRowBytes(region.Width, 8);
  std::vector<uint8_t> rows(size_t(stride) * size_t(region.Height), 0);
  for (int y = 0; y < region.Height; ++y) {
    uint8_t* row = &rows[size_t(region.Height - 1 - y) * size_t(stride)];
    for (int x = 0; x < region.Width; ++x)
      row[x] = static_cast<uint8_t>(values[size_t(y) * size_t(region.Width) + size_t(x)]);
  }
  return rows;
}

// Ways to go on once the code table is full: starting over at once is what
// ranks tables and fillings; the one chosen is then encoded the other ways,
// and the smallest kept. Keeping the full table a while before starting over
// is usually smallest, by a few per cent on pictures that fill it often.
const FullTable kRanking = {0, false};
const FullTable kOtherWays[] = {{0, true},     {1024, false}, {2048, false}, {3072, false},
                                {4096, false}, {6144, false}, {FullTable::kForever, false}};

// Thrown from the encoder's progress when a raster can no longer win.
struct Abandoned {};

// The raster, or empty once it reaches limit bytes (it could not be
// smaller than one already made).
std::vector<uint8_t> Encode(const Region& region, const std::vector<uint8_t>& rows, int codeSize, FullTable way,
                            size_t limit) {
  MemoryStream raster;
  // The encoder reports after every row, when the sub-blocks so far are in
  // the stream.
  const ProgressProc watch = [&](ProgressStage, uint8_t, const std::string&) {
    if (static_cast<size_t>(raster.Length()) >= limit) throw Abandoned{};
  };
  try {
    EncodeRaster(raster, region.Width, region.Height, 8, false, limit == SIZE_MAX ? ProgressProc{} : watch,
                 rows.data(), codeSize, way);
  } catch (const Abandoned&) {
    return {};
  }
  if (static_cast<size_t>(raster.Length()) >= limit) return {};
  return raster.TakeBytes();
}

}  // namespace

PackedFrame PackFrame(const PackInput& in) {
  const Region region = Gather(in);
  const std::vector<uint32_t>& global = *in.GlobalColors;

  std::vector<TableChoice> palettes;
  if (in.Kept) {
    palettes.push_back(FromTable(region, in.Kept->Colors, in.Kept->TransparentIndex));
    if (in.Kept->Local && in.Kept->Colors != global) palettes.back().Local = in.Kept->Colors;
  } else {
    if (!global.empty()) palettes.push_back(GlobalPalette(region, global, in.Transparency));
    palettes.push_back(LocalPalette(region, false, in.Transparency));
    const bool optionalOnly = std::find(region.Needed.begin(), region.Needed.end(), false) != region.Needed.end();
    if (optionalOnly && region.Colors.size() < 256) palettes.push_back(LocalPalette(region, true, in.Transparency));
  }

  PackedFrame best;
  size_t bestSize = SIZE_MAX;
  const TableChoice* bestPalette = nullptr;
  Fill bestFill = Fill::Color;
  auto attempt = [&](const TableChoice& palette, Fill fill) {
    const int codeSize = CodeSizeFor(region, palette);
    const size_t table = 3 * palette.Local.size();
    if (bestSize != SIZE_MAX && table >= bestSize) return SIZE_MAX;
    std::vector<uint8_t> raster = Encode(region, Indices(region, palette, fill, codeSize), codeSize, kRanking,
                                         bestSize == SIZE_MAX ? SIZE_MAX : bestSize - table);
    if (raster.empty()) return SIZE_MAX;
    const size_t size = raster.size() + table;
    if (size < bestSize) {
      bestSize = size;
      bestPalette = &palette;
      bestFill = fill;
      best.LocalColors = palette.Local;
      best.TransparentIndex = palette.Transparent;
      best.Raster = std::move(raster);
    }
    return size;
  };
  // Each table with the pixels that may stay drawn again, and with them
  // chosen to run on the strings; the third way only with the table that
  // did best, since tables rank alike whichever way the pixels are filled.
  const TableChoice* chosen = nullptr;
  size_t chosenSize = SIZE_MAX;
  int globalCodeSize = 9;
  for (const TableChoice& palette : palettes) {
    if (!Fits(region, palette)) continue;
    // A table of its own pays for the choice of strings only with shorter
    // codes; with codes as long, only its other colours can make a difference.
    const int codeSize = CodeSizeFor(region, palette);
    if (palette.Local.empty() || in.Kept) globalCodeSize = codeSize;
    size_t size = attempt(palette, Fill::Color);
    if (palette.Transparent >= 0 && region.AnyOptional && (palette.Local.empty() || codeSize < globalCodeSize))
      size = std::min(size, attempt(palette, Fill::Strings));
    if (size < chosenSize) {
      chosenSize = size;
      chosen = &palette;
    }
  }
  if (!chosen) RaiseGIFError("No colour table holds the colours of the frame");
  // Rarely the smallest, and by a few bytes: worth its time on small frames
  // only.
  constexpr size_t kSmallFrame = 1 << 16;
  if (chosen->Transparent >= 0 && region.AnyOptional && region.Kinds.size() < kSmallFrame)
    attempt(*chosen, Fill::ColorStrings);
  // Filling the code table takes over 43,000 bits of codes (2046 of them at
  // 12 bits, 1024 at 11, ...) whatever the code size; a shorter raster never
  // filled it, and every way would give the same bytes.
  constexpr size_t kNeverFull = 5000;
  if (best.Raster.size() >= kNeverFull) {
    const int codeSize = CodeSizeFor(region, *bestPalette);
    const std::vector<uint8_t> rows = Indices(region, *bestPalette, bestFill, codeSize);
    for (const FullTable& way : kOtherWays) {
      std::vector<uint8_t> raster = Encode(region, rows, codeSize, way, best.Raster.size());
      if (!raster.empty()) best.Raster = std::move(raster);
    }
  }
  return best;
}

}  // namespace lorvane
