#include "optimize/frame_packer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "codec/lzw_encoder.h"
#include "codec/lzw_lookahead.h"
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

// Fills region, whose buffers may hold an earlier frame's.
void Gather(const PackInput& in, Region& region) {
  const FrameRect& r = in.Rect;
  region.Width = r.Width;
  region.Height = r.Height;
  region.Ids.resize(size_t(r.Width) * size_t(r.Height));
  region.Kinds.resize(region.Ids.size());
  region.Colors.clear();
  region.Needed.clear();
  region.AnyClear = false;
  region.AnyOptional = false;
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
        region.Ids[at] = 0;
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

// The global table with shorter codes, when some colours that need the
// longer ones are never needed: their pixels stay transparent instead. The
// transparent index is the lowest that the colours kept leave free. Index is
// empty when no shorter code size works.
TableChoice ShortGlobalPalette(const Region& region, const TableChoice& full, size_t globalSize) {
  TableChoice palette;
  int highest = 0, highestNeeded = 0;
  for (size_t id = 0; id < region.Colors.size(); ++id) {
    highest = std::max(highest, full.Index[id]);
    if (region.Needed[id]) highestNeeded = std::max(highestNeeded, full.Index[id]);
  }
  highest = std::max(highest, full.Transparent);
  for (int codeSize = 2; codeSize < 8 && (1 << codeSize) <= highest; ++codeSize) {
    const int limit = 1 << codeSize;
    if (highestNeeded >= limit || static_cast<size_t>(limit) > globalSize) continue;
    std::vector<bool> used(static_cast<size_t>(limit), false);
    for (int index : full.Index)
      if (index >= 0 && index < limit) used[static_cast<size_t>(index)] = true;
    const auto free = std::find(used.begin(), used.end(), false);
    if (free == used.end()) continue;
    palette.Transparent = static_cast<int>(free - used.begin());
    for (int index : full.Index) palette.Index.push_back(index < limit ? index : -1);
    return palette;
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
  Greedy,        // see GreedyFill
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
  explicit StringTable(int codeSize)
      : first_((1u << codeSize) + 2),
        next_(first_),
        initWidth_(static_cast<uint32_t>(codeSize) + 1),
        width_(initWidth_) {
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
  int Find(uint32_t prefix, uint32_t pixel) {
    // The answer last given for the prefix comes first: runs and repeated
    // patterns ask the same pair again and again.
    Recent& recent = recent_[prefix];
    if (recent.Pixel == pixel + 1) return recent.Code;
    const uint32_t key = prefix << 8 | pixel;
    int code = -1;
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
      const uint32_t word = slots_[slot];
      if (word == 0) break;
      if (word >> 12 == key) {
        code = static_cast<int>(word & 0xFFF);
        break;
      }
    }
    recent = Recent{static_cast<uint16_t>(pixel + 1), static_cast<int16_t>(code)};
    return code;
  }
  // Only for a pair that Find does not know.
  void Add(uint32_t prefix, uint32_t pixel) {
    const uint32_t key = prefix << 8 | pixel;
    uint32_t slot = Hash(key);
    while (slots_[slot] != 0) slot = (slot + 1) & (kSlots - 1);
    slots_[slot] = key << 12 | next_;  // never 0: codes start above the clear code
    used_.push_back(slot);
    recent_[prefix] = Recent{static_cast<uint16_t>(pixel + 1), static_cast<int16_t>(next_)};
    bits_ += width_;  // the prefix's code goes out
    if (next_ >= (1u << width_)) ++width_;
    if (++next_ > 4094) {
      next_ = first_;
      for (uint32_t at : used_) slots_[at] = 0;
      used_.clear();
      std::fill(std::begin(recent_), std::end(recent_), Recent{});
      bits_ += 2 * width_;
      width_ = initWidth_;
    }
  }
  // The bits of the codes a coder following these strings has written,
  // about: the closing codes and the sub-block lengths left out.
  uint64_t Bits() const { return bits_; }

 private:
  static constexpr uint32_t kSlots = 1u << 15;
  static std::vector<uint32_t>& Spare() {
    thread_local std::vector<uint32_t> spare;
    return spare;
  }
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 17; }

  // A pair looked up or added last for each prefix code, and its answer.
  struct Recent {
    uint16_t Pixel = 0;  // the pixel plus 1; 0 for none
    int16_t Code = -1;
  };
  Recent recent_[4096];
  uint32_t first_;
  uint32_t next_;
  uint32_t initWidth_;
  uint32_t width_;
  uint64_t bits_ = 0;
  std::vector<uint32_t> slots_;  // key << 12 | code; 0 for empty
  std::vector<uint32_t> used_;
};

// The values a pixel may take, the more likely first; -1 for none.
struct Options {
  int First = -1;
  int Second = -1;
};

// Each pixel's value under a table: the one it must take, or, with
// kOptional set, its own colour where it may also stay transparent. Worked
// out once per table, since the string filling looks at pixels many times.
constexpr uint16_t kOptional = 0x100;

void PixelChoices(const Region& region, const TableChoice& palette, std::vector<uint16_t>& choices) {
  const int t = palette.Transparent;
  choices.resize(region.Kinds.size());
  for (size_t at = 0; at < choices.size(); ++at) {
    if (region.Kinds[at] == kClear) {
      choices[at] = static_cast<uint16_t>(t);
      continue;
    }
    const int own = palette.Index[region.Ids[at]];
    if (region.Kinds[at] == kMustDraw || t < 0 || own < 0)
      choices[at] = static_cast<uint16_t>(own >= 0 ? own : t);
    else
      choices[at] = static_cast<uint16_t>(own | kOptional);
  }
}

inline Options OptionsOf(uint16_t choice, int t, int previous, bool colorFirst) {
  const int own = choice & 0xFF;
  if (!(choice & kOptional)) return Options{own, -1};
  return colorFirst || previous == own ? Options{own, t} : Options{t, own};
}

// What a filling decides for a pixel: its value, and the code of the string
// being matched followed by it, or -1 where that is not a string yet (a new
// string then starts at the pixel).
struct Step {
  int Value;
  int Next;
};

// The walk the fillings share: the strings of a greedy LZW coder, grown as
// it grows them, with pick(at, prefix, previous) deciding each pixel given
// the code of the string being matched (-1 at the start) and the value the
// pixel before took. Gives up, returning false, once the codes so far pass
// maxBits.
template <class Pick>
bool WalkStrings(StringTable& strings, size_t count, uint64_t maxBits, uint8_t* values, Pick pick) {
  int prefix = -1;  // code of the string being matched
  int previous = -1;
  for (size_t at = 0; at < count; ++at) {
    const Step step = pick(at, prefix, previous);
    if (prefix < 0) {
      prefix = step.Value;
    } else if (step.Next >= 0) {
      prefix = step.Next;
    } else {
      strings.Add(static_cast<uint32_t>(prefix), static_cast<uint32_t>(step.Value));
      if (strings.Bits() > maxBits) return false;
      prefix = step.Value;
    }
    values[at] = static_cast<uint8_t>(step.Value);
    previous = step.Value;
  }
  return true;
}

// Values for the pixels that may be drawn or left transparent, chosen as a
// greedy LZW coder reads them: the one that lets the string being matched
// (or, at the start of a string, the string it starts) run on further in
// the strings known so far. Pixels that must be drawn or must stay clear
// have one value only.
// Gives up, returning false, once the codes so far pass maxBits.
bool StringFill(const std::vector<uint16_t>& choices, int t, int codeSize, bool colorFirst, uint64_t maxBits,
                uint8_t* values) {
  StringTable strings(codeSize);
  const size_t count = choices.size();
  const uint16_t* const choice = choices.data();
  // One pixel further along the string of code, the pixel taking whichever
  // of its values extends it; false where neither does.
  auto step = [&](uint32_t& code, size_t at, int& previous) {
    const Options o = OptionsOf(choice[at], t, previous, colorFirst);
    int next = strings.Find(code, static_cast<uint32_t>(o.First));
    previous = o.First;
    if (next < 0 && o.Second >= 0) {
      next = strings.Find(code, static_cast<uint32_t>(o.Second));
      previous = o.Second;
    }
    if (next < 0) return false;
    code = static_cast<uint32_t>(next);
    return true;
  };
  // Whether the string of code b, from at on, takes in more of the next 16
  // pixels than the string of code a. Both are followed side by side, so
  // that the answer comes as soon as one of them stops.
  auto further = [&](uint32_t b, int previousB, uint32_t a, int previousA, size_t at) {
    for (size_t n = 0; at + n < count && n < 16; ++n) {
      if (!step(b, at + n, previousB)) return false;
      if (!step(a, at + n, previousA)) return true;
    }
    return false;
  };
  return WalkStrings(strings, count, maxBits, values, [&](size_t at, int prefix, int previous) {
    const Options o = OptionsOf(choice[at], t, previous, colorFirst);
    if (prefix < 0) return Step{o.First, -1};
    const int first = strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(o.First));
    const int second =
        o.Second >= 0 ? strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(o.Second)) : -1;
    if (first >= 0 && second >= 0) {
      const bool longer =
          further(static_cast<uint32_t>(second), o.Second, static_cast<uint32_t>(first), o.First, at + 1);
      return longer ? Step{o.Second, second} : Step{o.First, first};
    }
    if (first >= 0) return Step{o.First, first};
    if (second >= 0) return Step{o.Second, second};
    const bool secondRunsOn =
        o.Second >= 0 &&
        further(static_cast<uint32_t>(o.Second), o.Second, static_cast<uint32_t>(o.First), o.First, at + 1);
    return Step{secondRunsOn ? o.Second : o.First, -1};
  });
}

// Values for the pixels that may be drawn or left transparent, chosen
// without looking ahead: the one that continues the string being matched,
// trying first the value the pixel before took when that was transparency,
// else the colour; a new string starts with the colour. Runs of either kind
// stay whole, and strings of the drawn colours grow as they would where the
// pixels must be drawn, which on flat shapes often beats looking ahead.
bool GreedyFill(const std::vector<uint16_t>& choices, int t, int codeSize, uint64_t maxBits, uint8_t* values) {
  StringTable strings(codeSize);
  return WalkStrings(strings, choices.size(), maxBits, values, [&](size_t at, int prefix, int previous) {
    const int own = choices[at] & 0xFF;
    if (prefix < 0) return Step{own, -1};
    if (choices[at] & kOptional) {
      const int first = previous == t ? t : own;
      const int second = previous == t ? own : t;
      const int next = strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(first));
      if (next >= 0) return Step{first, next};
      const int other = strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(second));
      if (other >= 0) return Step{second, other};
      return Step{own, -1};
    }
    return Step{own, strings.Find(static_cast<uint32_t>(prefix), static_cast<uint32_t>(own))};
  });
}

// The minimum code size for every index the table choice may write.
int CodeSizeFor(const Region& region, const TableChoice& palette) {
  int highest = std::max(palette.Transparent, 0);
  for (size_t id = 0; id < region.Colors.size(); ++id) highest = std::max(highest, palette.Index[id]);
  int codeSize = 2;
  while (codeSize < 8 && (1 << codeSize) <= highest) ++codeSize;
  return codeSize;
}

// Buffers a thread keeps from frame to frame: a save packs many frames of
// the same size, and memory fresh from the system costs a page fault per
// page each time.
struct PackScratch {
  Region Pixels;
  std::vector<uint8_t> Values, Rows, BestRows;
  std::vector<std::vector<uint16_t>> Choices;
  MemoryStream Raster;
};

PackScratch& ThreadScratch() {
  thread_local PackScratch scratch;
  return scratch;
}

// The region as bottom-up 8-bit rows, into rows. False when filling the
// strings shows that the raster would come out well above limit bytes: the
// filling follows the strings a coder makes, so its codes tell the size
// closely, and an eighth more leaves room for how it differs.
bool Indices(const Region& region, const TableChoice& palette, const std::vector<uint16_t>& choices, Fill fill,
             int codeSize, size_t limit, std::vector<uint8_t>& rows) {
  std::vector<uint8_t>& values = ThreadScratch().Values;
  values.resize(choices.size());
  if (fill != Fill::Color) {
    const uint64_t maxBits = limit >= SIZE_MAX / 16 ? UINT64_MAX : uint64_t(limit) * 9 + 512;
    // The greedy filling is tried last, against the smallest raster made:
    // its codes alone passing that size settle it.
    const uint64_t greedyBits = limit >= SIZE_MAX / 16 ? UINT64_MAX : uint64_t(limit) * 8;
    const bool filled =
        fill == Fill::Greedy
            ? GreedyFill(choices, palette.Transparent, codeSize, greedyBits, values.data())
            : StringFill(choices, palette.Transparent, codeSize, fill == Fill::ColorStrings, maxBits, values.data());
    if (!filled) return false;
  } else {
    for (size_t at = 0; at < values.size(); ++at) values[at] = static_cast<uint8_t>(choices[at]);
  }
  const size_t stride = static_cast<size_t>(DibRowBytes(region.Width, 8));
  const size_t width = static_cast<size_t>(region.Width);
  rows.resize(stride * size_t(region.Height));
  for (int y = 0; y < region.Height; ++y) {
    uint8_t* row = &rows[size_t(region.Height - 1 - y) * stride];
    std::copy_n(&values[size_t(y) * width], width, row);
    std::fill(row + width, row + stride, uint8_t(0));
  }
  return true;
}

// Ways to go on once the code table is full: starting over at once is what
// ranks tables and fillings; the one chosen is then encoded the other ways,
// and the smallest kept, the longer keeps only while a shorter one won.
// Keeping the full table a while before starting over is often smallest, by
// a few per cent on pictures that fill it often.
const FullTable kRanking = {0, false};
const FullTable kOtherWays[] = {{0, true},     {1024, false}, {2048, false}, {3072, false},
                                {4096, false}, {6144, false}, {FullTable::kForever, false}};

// The ways of looking ahead tried on the raster chosen, and the frames
// small enough for them: each costs several plain encodes, which on large
// frames would slow a save more than it gains.
constexpr Lookahead kLookaheads[] = {{16, 0}, {8, 1}, {16, 2}};
constexpr size_t kLookaheadFrame = size_t(1) << 16;

// Thrown from the encoder's progress when a raster can no longer win.
struct Abandoned {};

// The raster, or empty once it reaches limit bytes (it could not be
// smaller than one already made).
std::vector<uint8_t> Encode(const Region& region, const std::vector<uint8_t>& rows, int codeSize, FullTable way,
                            bool interlaced, size_t limit, EncodeReport& report) {
  MemoryStream& raster = ThreadScratch().Raster;
  raster.Clear();
  // The encoder reports after every row, when the sub-blocks so far are in
  // the stream.
  const ProgressProc watch = [&](ProgressStage, uint8_t, const std::string&) {
    if (static_cast<size_t>(raster.Length()) >= limit) throw Abandoned{};
  };
  try {
    EncodeRaster(raster, region.Width, region.Height, 8, interlaced, limit == SIZE_MAX ? ProgressProc{} : watch,
                 rows.data(), codeSize, way, &report);
  } catch (const Abandoned&) {
    return {};
  }
  if (static_cast<size_t>(raster.Length()) >= limit) return {};
  const uint8_t* bytes = std::as_const(raster).Memory();
  return std::vector<uint8_t>(bytes, bytes + raster.Length());
}

}  // namespace

PackedFrame PackFrame(const PackInput& in) {
  PackScratch& scratch = ThreadScratch();
  Gather(in, scratch.Pixels);
  const Region& region = scratch.Pixels;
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
    // Last, so that the tables above are weighed against the whole global
    // one.
    if (!global.empty() && optionalOnly && in.Transparency) {
      TableChoice shorter = ShortGlobalPalette(region, palettes.front(), global.size());
      if (!shorter.Index.empty()) palettes.push_back(std::move(shorter));
    }
  }

  // Each table's pixel values, worked out when the table is first tried.
  if (scratch.Choices.size() < palettes.size()) scratch.Choices.resize(palettes.size());
  std::vector<bool> made(palettes.size(), false);
  auto choicesOf = [&](const TableChoice& palette) -> const std::vector<uint16_t>& {
    const size_t i = static_cast<size_t>(&palette - palettes.data());
    if (!made[i]) PixelChoices(region, palette, scratch.Choices[i]);
    made[i] = true;
    return scratch.Choices[i];
  };

  PackedFrame best;
  size_t bestSize = SIZE_MAX;
  const TableChoice* bestPalette = nullptr;
  std::vector<uint8_t>& bestRows = scratch.BestRows;
  EncodeReport bestReport;
  auto attempt = [&](const TableChoice& palette, Fill fill) {
    const int codeSize = CodeSizeFor(region, palette);
    const size_t table = 3 * palette.Local.size();
    if (bestSize != SIZE_MAX && table >= bestSize) return SIZE_MAX;
    const size_t limit = bestSize == SIZE_MAX ? SIZE_MAX : bestSize - table;
    std::vector<uint8_t>& rows = scratch.Rows;
    if (!Indices(region, palette, choicesOf(palette), fill, codeSize, limit, rows)) return SIZE_MAX;
    EncodeReport report;
    std::vector<uint8_t> raster = Encode(region, rows, codeSize, kRanking, false, limit, report);
    if (raster.empty()) return SIZE_MAX;
    const size_t size = raster.size() + table;
    if (size < bestSize) {
      bestSize = size;
      bestPalette = &palette;
      bestRows.swap(rows);
      bestReport = report;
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
  // Whether the global table gives every colour of the region an index of
  // its own.
  bool globalHoldsAll = false;
  for (const TableChoice& palette : palettes) {
    if (!Fits(region, palette)) continue;
    // A table of its own pays for the choice of strings only with shorter
    // codes; with codes as long, only its other colours can make a difference.
    const int codeSize = CodeSizeFor(region, palette);
    if (palette.Local.empty() || in.Kept) {
      globalCodeSize = codeSize;
      globalHoldsAll = !in.Kept && std::find(palette.Index.begin(), palette.Index.end(), -1) == palette.Index.end();
    } else if (globalHoldsAll && codeSize == globalCodeSize &&
               std::find(palette.Index.begin(), palette.Index.end(), -1) == palette.Index.end()) {
      // Both give each colour an index of its own, at the same code size:
      // the pixels differ by names only, and LZW writes as many codes of
      // the same widths for either. The table would be paid for nothing.
      continue;
    }
    // The strings first: they are usually smaller, and the smallest so far
    // sets where the others are abandoned.
    size_t size = SIZE_MAX;
    if (palette.Transparent >= 0 && region.AnyOptional && (palette.Local.empty() || codeSize < globalCodeSize))
      size = attempt(palette, Fill::Strings);
    size = std::min(size, attempt(palette, Fill::Color));
    if (size < chosenSize) {
      chosenSize = size;
      chosen = &palette;
    }
  }
  if (!chosen) RaiseGIFError("No colour table holds the colours of the frame");
  // Rarely the smallest, and by a few bytes: worth their time on small
  // frames only.
  constexpr size_t kSmallFrame = 1 << 16;
  if (chosen->Transparent >= 0 && region.AnyOptional && region.Kinds.size() < kSmallFrame) {
    attempt(*chosen, Fill::ColorStrings);
    // Pays on flat pictures drawn over what is mostly there already; on
    // busy ones it only costs its encode.
    const size_t optional = static_cast<size_t>(std::count(region.Kinds.begin(), region.Kinds.end(), kMayDraw));
    if (optional * 2 > region.Kinds.size()) attempt(*chosen, Fill::Greedy);
  }
  // A raster that never filled the code table is the same every way. Ways
  // that keep the full table longer than one that never started over write
  // its bytes too (or, past the limit, are abandoned alike). Keeping it
  // longer than a way that lost rarely wins: pictures that change as they
  // go (dithered photographs, video) gain from a fresh table, and spending
  // an encode on each longer way would cost more than it finds.
  const int codeSize = CodeSizeFor(region, *bestPalette);
  auto otherWays = [&](bool interlaced) {
    for (const FullTable& way : kOtherWays) {
      EncodeReport report;
      std::vector<uint8_t> raster = Encode(region, bestRows, codeSize, way, interlaced, best.Raster.size(), report);
      const bool won = !raster.empty();
      if (won) {
        best.Raster = std::move(raster);
        best.Interlaced = interlaced;
      }
      if (!way.Early && (!report.StartedOver || !won)) break;
    }
  };
  if (bestReport.Filled) otherWays(false);
  // Where the original was interlaced, its passes may repeat better than its
  // rows in order (rows alike every other line, say).
  if (in.Interlaced && region.Height > 1) {
    EncodeReport report;
    std::vector<uint8_t> raster = Encode(region, bestRows, codeSize, kRanking, true, best.Raster.size(), report);
    if (!raster.empty()) {
      best.Raster = std::move(raster);
      best.Interlaced = true;
    }
    if (report.Filled) otherWays(true);
  }
  // Writing a shorter string where the next one then runs on further: a
  // few per cent smaller on some pictures, larger on others.
  if (region.Kinds.size() < kLookaheadFrame)
    for (const Lookahead& how : kLookaheads) {
      std::vector<uint8_t> raster = EncodeRasterLookahead(region.Width, region.Height, bestRows.data(), codeSize,
                                                          best.Interlaced, how, best.Raster.size());
      if (!raster.empty()) best.Raster = std::move(raster);
    }
  return best;
}

}  // namespace lorvane
