#include "editor/frame_look.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "player/rgba_playback.h"

namespace lorvane {
namespace {

using Area = RgbaPlayback::Area;
// RGBA, rows top first, as RgbaPlayback holds it.
using Picture = std::vector<uint8_t>;

// A pixel as one value: 0 for nothing drawn (the playback leaves its colour
// bytes 0 too), else 0xFF000000 | 0xRRGGBB.
uint32_t PixelOf(const uint8_t* rgba) {
  if (rgba[3] == 0) return 0;
  return 0xFF000000u | (uint32_t(rgba[0]) << 16) | (uint32_t(rgba[1]) << 8) | rgba[2];
}

bool Contains(const Area& outer, const Area& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

Area Union(const Area& a, const Area& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Area{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The smallest area holding every pixel for which differs(wanted, base)
// holds; base may be null (nothing drawn).
template <typename Test>
Area BoundsWhere(const Picture& wanted, const uint8_t* base, int width, int height, Test differs) {
  Area box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const size_t at = row + static_cast<size_t>(x) * 4;
      if (!differs(PixelOf(&wanted[at]), base ? PixelOf(base + at) : 0)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.Empty() ? Area{} : box;
}

// A colour none of the given ones is, for a transparent entry of its own.
uint32_t FreeColour(const std::unordered_set<uint32_t>& used) {
  // Magenta first, as frames made from icons use it; the set holds at most
  // a screen's pixels, so the search ends.
  for (uint32_t c = 0xFF00FF;; c = (c + 1) & 0xFFFFFF)
    if (!used.count(c)) return c;
}

// Our 0xRRGGBB as the platform's colour value, which holds red lowest.
Color ColorOf(uint32_t rgb) { return RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

int BitsForEntries(size_t entries) { return entries <= 2 ? 1 : entries <= 16 ? 4 : 8; }

void PutIndex(uint8_t* row, int bits, int x, uint8_t index) {
  if (bits == 8) {
    row[x] = index;
  } else if (bits == 4) {
    row[x / 2] = static_cast<uint8_t>(row[x / 2] | (index << (x % 2 ? 0 : 4)));
  } else {
    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (index << (7 - x % 8)));
  }
}

// A table of 2^bits entries starting with the colours (the transparent one,
// when there is one, last). No pixel uses the entries past them; they repeat
// the first colour, or when that is the transparent one, a neighbour of it,
// since the transparent colour must name one entry alone.
std::vector<RGBQuad> TableOf(const std::vector<uint32_t>& colours, int bits, bool keyed) {
  std::vector<RGBQuad> table(size_t(1) << bits);
  const uint32_t pad = keyed && colours.size() == 1 ? colours[0] ^ 1 : colours[0];
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t c = i < colours.size() ? colours[i] : pad;
    table[i].rgbRed = uint8_t(c >> 16);
    table[i].rgbGreen = uint8_t(c >> 8);
    table[i].rgbBlue = uint8_t(c);
  }
  return table;
}

uint32_t SquaredDistance(uint32_t a, uint32_t b) {
  const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
  const int db = int(a & 0xFF) - int(b & 0xFF);
  return uint32_t(dr * dr + dg * dg + db * db);
}

// Gives frame a new raster: the area of wanted, drawn over base (null:
// nothing drawn), with the pixels base already shows right transparent.
// Pixels wanted leaves undrawn where base has drawn cannot be drawn; they
// are left transparent too (callers clear them first). False, with the frame
// untouched, when that takes more than a palette holds and mayReduce is not
// set.
bool RewriteFrame(GIFFrame& frame, const Area& area, const Picture& wanted, const uint8_t* base, int screenWidth,
                  bool mayReduce) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // What each pixel needs: a colour, or 0 for transparent.
  std::vector<uint32_t> need(static_cast<size_t>(width) * height);
  std::unordered_map<uint32_t, size_t> drawn;  // colour -> pixels that must draw it
  std::unordered_set<uint32_t> shownAlready;   // colours of pixels base shows right
  bool undrawn = false;                        // a pixel stays as base has it with nothing drawn
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = (static_cast<size_t>(y + area.top) * screenWidth + x + area.left) * 4;
      const uint32_t want = PixelOf(&wanted[at]);
      const uint32_t has = base ? PixelOf(base + at) : 0;
      uint32_t& n = need[static_cast<size_t>(y) * width + x];
      if (want != has && want != 0) {
        n = want;
        ++drawn[want];
      } else if (want != 0) {
        shownAlready.insert(want);
      } else {
        undrawn = true;
      }
    }

  // Pixels base shows right are left transparent where the frame may have a
  // transparent entry (the usual case); only when every pixel has a colour
  // and those fill the table exactly do they draw their colour instead.
  bool keyed = undrawn || !shownAlready.empty();
  std::vector<uint32_t> colours;
  colours.reserve(drawn.size());
  for (const auto& entry : drawn) colours.push_back(entry.first);
  if (keyed && !undrawn && colours.size() > 255) {
    std::unordered_set<uint32_t> all(colours.begin(), colours.end());
    all.insert(shownAlready.begin(), shownAlready.end());
    if (all.size() <= 256) {
      keyed = false;
      colours.assign(all.begin(), all.end());
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          uint32_t& n = need[static_cast<size_t>(y) * width + x];
          if (n == 0) n = PixelOf(&wanted[(static_cast<size_t>(y + area.top) * screenWidth + x + area.left) * 4]);
        }
    }
  }
  // Colours sorted by use: ties broken by value so that the result does not
  // depend on the hash order.
  std::sort(colours.begin(), colours.end(), [&](uint32_t a, uint32_t b) {
    const size_t ua = drawn.count(a) ? drawn.at(a) : 0;
    const size_t ub = drawn.count(b) ? drawn.at(b) : 0;
    return ua != ub ? ua > ub : a < b;
  });
  const size_t room = keyed ? 255 : 256;
  std::unordered_map<uint32_t, uint8_t> indexOf;
  if (colours.size() > room) {
    // The pictures this frame joins come from more colours than one table
    // holds: it keeps those most of its pixels draw and gives the others the
    // nearest of them. The only place where a frame's look is not kept
    // exactly; the frames after it are rewritten against what it shows.
    if (!mayReduce) return false;
    std::vector<uint32_t> kept(colours.begin(), colours.begin() + static_cast<ptrdiff_t>(room));
    for (size_t i = 0; i < kept.size(); ++i) indexOf[kept[i] & 0xFFFFFF] = static_cast<uint8_t>(i);
    for (size_t i = room; i < colours.size(); ++i) {
      size_t best = 0;
      for (size_t k = 1; k < kept.size(); ++k)
        if (SquaredDistance(colours[i], kept[k]) < SquaredDistance(colours[i], kept[best])) best = k;
      indexOf[colours[i] & 0xFFFFFF] = static_cast<uint8_t>(best);
    }
    colours = std::move(kept);
  } else {
    for (size_t i = 0; i < colours.size(); ++i) indexOf[colours[i] & 0xFFFFFF] = static_cast<uint8_t>(i);
  }
  for (uint32_t& c : colours) c &= 0xFFFFFF;

  uint32_t key = 0;
  if (keyed) {
    key = FreeColour(std::unordered_set<uint32_t>(colours.begin(), colours.end()));
    colours.push_back(key);
  }
  const int bits = BitsForEntries(colours.size());
  const uint8_t keyIndex = static_cast<uint8_t>(colours.size() - 1);

  Bitmap picture;
  picture.NewDib(width, height, bits, TableOf(colours, bits, keyed));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t n = need[static_cast<size_t>(y) * width + x];
      PutIndex(row, bits, x, n == 0 ? keyIndex : indexOf.at(n & 0xFFFFFF));
    }
  }
  MemoryStream image;
  picture.SaveToStream(image);

  // Encoded into a copy of the frame in a document of its own, then handed
  // over whole: encoding into a document without a global table would give
  // it one, and a background colour the preview then paints; the editor's
  // progress handler (Esc) cannot stop it halfway; and the frame changes in
  // one step, its delay, disposal and blocks coming back from the copy.
  GIFImage scratch;
  scratch.Assign(&frame);
  GIFFrame& copy = *scratch.Frames(0);
  copy.SetTransparentColor(clNone);
  copy.EncodeBitmapStream(image);
  copy.SetOrigin(Point{area.left, area.top});
  // The cached picture is the old raster's.
  copy.MakeEmptyBitmap();
  if (keyed) copy.SetTransparentColor(ColorOf(key));
  frame.Assign(&copy);
  frame.Owner()->Changed();
  return true;
}

// Whether frame i covers the whole screen.
bool CoversScreen(GIFFrame& frame, int width, int height) {
  const Extent size = frame.PixelSize();
  return frame.Origin().x == 0 && frame.Origin().y == 0 && size.cx >= width && size.cy >= height;
}

// A playback showing frame last (not yet disposed of), or nothing drawn for
// last -1. It starts at the last frame whose picture after its disposal owes
// nothing to the frames before it (with composite set: whose own picture
// owes them nothing, for last itself), so that an edit late in a long plain
// animation does not compose it all.
RgbaPlayback PlaybackAt(GIFImage& image, int last, int width, int height, bool composite) {
  RgbaPlayback playback(image, width, height);
  int start = 0;
  for (int s = last; s > 0; --s) {
    GIFFrame& frame = *image.Frames(s);
    if (!CoversScreen(frame, width, height)) continue;
    const bool opaque = frame.TransparentColor() == clNone;
    if (s == last && composite) {
      if (!opaque) continue;
    } else if (!(frame.Disposal() == gdRestoreBackground || (opaque && frame.Disposal() <= gdLeave))) {
      continue;
    }
    start = s;
    break;
  }
  for (int i = start; i <= last; ++i) playback.Show(*image.Frames(i));
  return playback;
}

// The document's new sequence of frames as playback shows it, frame by
// frame, each made to show the picture it must.
class LookKeeper {
 public:
  // shown: the frames before the first to keep, as they show now.
  LookKeeper(GIFImage& image, RgbaPlayback shown, int width, int height)
      : image_(image), shown_(std::move(shown)), width_(width), height_(height) {}

  // Makes frame j, the one after those shown, show wanted: left as it is
  // when it does, rewritten when not; then shows it.
  void Keep(int j, const Picture& wanted) {
    shown_.DisposeShown();
    ClearWhatMustGo(j, wanted);
    GIFFrame& frame = *image_.Frames(j);
    RgbaPlayback trial = shown_;
    trial.Show(frame);
    if (trial.Pixels() == wanted) {
      shown_ = std::move(trial);
      return;
    }
    // A frame that clears or restores its area after showing keeps that
    // area, so that the frame after it finds the picture it used to.
    Area area = BoundsWhere(wanted, shown_.Pixels().data(), width_, height_,
                            [](uint32_t want, uint32_t has) { return want != has; });
    if (frame.Disposal() >= gdRestoreBackground) area = Union(area, trial.ShownArea());
    if (area.Empty()) area = Area{0, 0, 1, 1};  // a frame holds a pixel at least: a transparent one here
    RewriteFrame(frame, area, wanted, shown_.Pixels().data(), width_, true);
    shown_.Show(frame);
  }

  // Whether the pictures the two sequences will show from here on agree,
  // when the frames still to come are the same: both are disposed of.
  bool ShowsAlike(RgbaPlayback& old) {
    old.DisposeShown();
    shown_.DisposeShown();
    return old.Pixels() == shown_.Pixels();
  }

 private:
  // A frame cannot make drawn pixels undrawn: the frame before it does, by
  // restoring its area to the background, which changes nothing of its own
  // picture. When what must go reaches beyond its area, that area is first
  // widened with transparent pixels.
  void ClearWhatMustGo(int j, const Picture& wanted) {
    const Area gone = BoundsWhere(wanted, shown_.Pixels().data(), width_, height_,
                                  [](uint32_t want, uint32_t has) { return want == 0 && has != 0; });
    if (gone.Empty() || j == 0) return;
    GIFFrame& before = *image_.Frames(j - 1);
    const Area covered = shown_.ShownArea();
    Area cleared = covered;
    if (!Contains(covered, gone)) {
      const Area wider = Union(covered, gone);
      // Its own picture: the pixels it draws over nothing drawn.
      RgbaPlayback alone(image_, width_, height_);
      alone.Show(before);
      if (RewriteFrame(before, wider, alone.Pixels(), nullptr, width_, false)) cleared = wider;
      // Otherwise (a frame of 256 colours has no transparent entry to
      // spare) what lies beyond its area stays: as close as it gets.
    }
    if (cleared.Empty()) return;
    before.SetDisposal(gdRestoreBackground);
    shown_.ClearArea(cleared);
  }

  GIFImage& image_;
  RgbaPlayback shown_;
  int width_;
  int height_;
};

}  // namespace

void KeepLookAfterRemoving(GIFImage& image, int index, const std::function<void()>& remove) {
  const int count = image.Count();
  const int width = image.LogicalWidth();
  const int height = image.LogicalHeight();
  if (index < 0 || index >= count || width == 0 || height == 0) {
    remove();
    return;
  }
  // The screen as it was: the frames after index must show what they showed
  // on it, also when taking the frame out shrinks the document's screen.
  RgbaPlayback before = PlaybackAt(image, index - 1, width, height, false);
  RgbaPlayback was = before;
  was.Show(*image.Frames(index));
  remove();
  if (image.Count() != count - 1) return;
  LookKeeper keeper(image, std::move(before), width, height);
  for (int j = index; j < image.Count(); ++j) {
    was.Show(*image.Frames(j));
    keeper.Keep(j, was.Pixels());
    if (keeper.ShowsAlike(was)) break;
  }
}

void KeepLookAfterMoving(GIFImage& image, int from, int to) {
  const int count = image.Count();
  const int width = image.LogicalWidth();
  const int height = image.LogicalHeight();
  if (from == to || from < 0 || from >= count || to < 0 || to >= count || width == 0 || height == 0) {
    image.MoveFrame(from, to);
    return;
  }
  const int first = std::min(from, to);
  const int last = std::max(from, to);
  RgbaPlayback before = PlaybackAt(image, first - 1, width, height, false);
  // The moved frame's picture: taken down, it shows it last; taken up, first
  // (and the frames it passes are composed again after it).
  RgbaPlayback was = before;
  Picture moved;
  // Taken up, the frame shows its picture before those it passes; the old
  // sequence past them goes on from where composing that picture left it.
  std::optional<RgbaPlayback> past;
  if (from < to) {
    was.Show(*image.Frames(from));
    moved = was.Pixels();
  } else {
    past.emplace(before);
    for (int i = first; i <= last; ++i) past->Show(*image.Frames(i));
    moved = past->Pixels();
  }
  image.MoveFrame(from, to);
  LookKeeper keeper(image, std::move(before), width, height);
  for (int j = first; j < image.Count(); ++j) {
    if (j == to) {
      keeper.Keep(j, moved);
    } else {
      was.Show(*image.Frames(j));
      keeper.Keep(j, was.Pixels());
    }
    if (j == last && past) was = std::move(*past);
    // From last on, the frames still to come are those that came before.
    if (j >= last && keeper.ShowsAlike(was)) break;
  }
}

std::unique_ptr<Bitmap> ComposedPicture(GIFImage& image, int index) {
  if (index < 0 || index >= image.Count()) return nullptr;
  const int width = image.LogicalWidth();
  const int height = image.LogicalHeight();
  if (width == 0 || height == 0) return nullptr;
  RgbaPlayback playback = PlaybackAt(image, index, width, height, true);
  const Picture& shown = playback.Pixels();
  const size_t pixels = static_cast<size_t>(width) * height;

  std::unordered_map<uint32_t, uint8_t> indexOf;
  std::vector<uint32_t> colours;
  bool undrawn = false;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t p = PixelOf(&shown[i * 4]);
    if (p == 0) {
      undrawn = true;
    } else if (colours.size() <= 256 && !indexOf.count(p)) {
      indexOf[p] = static_cast<uint8_t>(colours.size());
      colours.push_back(p & 0xFFFFFF);
    }
  }
  const bool palette = colours.size() + (undrawn ? 1 : 0) <= 256;
  uint32_t key = 0;
  if (undrawn) {
    std::unordered_set<uint32_t> used;
    if (palette) {
      used.insert(colours.begin(), colours.end());
    } else {
      for (size_t i = 0; i < pixels; ++i)
        if (shown[i * 4 + 3]) used.insert(PixelOf(&shown[i * 4]) & 0xFFFFFF);
    }
    key = FreeColour(used);
  }

  auto picture = std::make_unique<Bitmap>();
  if (palette) {
    if (undrawn) colours.push_back(key);
    const int bits = BitsForEntries(colours.size());
    const uint8_t keyIndex = static_cast<uint8_t>(colours.size() - 1);
    picture->NewDib(width, height, bits, TableOf(colours, bits, undrawn));
    for (int y = 0; y < height; ++y) {
      uint8_t* row = picture->ScanLine(y);
      for (int x = 0; x < width; ++x) {
        const uint32_t p = PixelOf(&shown[(static_cast<size_t>(y) * width + x) * 4]);
        PutIndex(row, bits, x, p == 0 ? keyIndex : indexOf.at(p));
      }
    }
  } else {
    // More colours than a palette holds: the encoding that pastes it reduces
    // them, as it does any true-colour picture.
    picture->NewDib(width, height, 24);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = picture->ScanLine(y);
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &shown[(static_cast<size_t>(y) * width + x) * 4];
        const uint32_t c = p[3] ? PixelOf(p) : key;
        row[x * 3] = uint8_t(c);
        row[x * 3 + 1] = uint8_t(c >> 8);
        row[x * 3 + 2] = uint8_t(c >> 16);
      }
    }
  }
  if (undrawn) {
    picture->SetTransparentColor(ColorOf(key));
    picture->SetTransparent(true);
  }
  return picture;
}

}  // namespace lorvane
