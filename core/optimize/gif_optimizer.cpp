#include "optimize/gif_optimizer.h"

#include <algorithm>
#include <memory>
#include <new>

#include "optimize/frame_packer.h"
#include "optimize/frame_planner.h"
#include "optimize/gif_layout.h"
#include "codec/gif_writer.h"
#include "optimize/pack_pool.h"
#include "optimize/rgba_composer.h"
#include "optimize/used_colors.h"
#include "model/gif_image.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// The one thing the rewrite may change that only our player notices: see
// OurPlayerProblem.
constexpr const char* kOtherBackground = "our player would fill the background with another colour";

void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutSpan(Bytes& out, const uint8_t* data, const ByteSpan& span) {
  out.insert(out.end(), data + span.Begin, data + span.End);
}

void PutFrame(Bytes& out, const uint8_t* data, const GIFLayout& layout, const PlannedFrame& plan,
              const PackedFrame& packed) {
  // Comments (and any other blocks) of every frame merged into this one.
  for (int i = plan.First; i < plan.First + plan.Count; ++i)
    for (const ByteSpan& span : layout.Frames[static_cast<size_t>(i)].OtherExtensions) PutSpan(out, data, span);
  const bool userInput = layout.Frames[static_cast<size_t>(plan.First)].UserInput;
  const bool transparent = packed.TransparentIndex >= 0;
  if (layout.Version89a && (plan.DelayMs > 0 || plan.Disposal != gdLeave || transparent || userInput)) {
    const uint32_t hundredths = plan.DelayMs / 10;
    const uint8_t flags = static_cast<uint8_t>((plan.Disposal << 2) | (userInput ? 2 : 0) | (transparent ? 1 : 0));
    const uint8_t block[8] = {0x21,
                              0xF9,
                              4,
                              flags,
                              static_cast<uint8_t>(hundredths),
                              static_cast<uint8_t>(hundredths >> 8),
                              static_cast<uint8_t>(transparent ? packed.TransparentIndex : 0),
                              0};
    out.insert(out.end(), block, block + 8);
  }
  out.push_back(0x2C);
  Put16(out, static_cast<uint32_t>(plan.Rect.Left));
  Put16(out, static_cast<uint32_t>(plan.Rect.Top));
  Put16(out, static_cast<uint32_t>(plan.Rect.Width));
  Put16(out, static_cast<uint32_t>(plan.Rect.Height));
  const uint8_t interlaced = packed.Interlaced ? 0x40 : 0;
  if (packed.LocalColors.empty()) {
    out.push_back(interlaced);
  } else {
    int bits = 1;
    while ((size_t(1) << bits) < packed.LocalColors.size()) ++bits;
    out.push_back(static_cast<uint8_t>(0x80 | interlaced | (bits - 1)));
    for (uint32_t color : packed.LocalColors)
      out.insert(out.end(),
                 {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)});
  }
  out.insert(out.end(), packed.Raster.begin(), packed.Raster.end());
}

void ReadDocument(GIFImage& image, const uint8_t* data, size_t size) {
  MemoryStream stream;
  stream.WriteBuffer(data, size);
  stream.SetPosition(0);
  image.ReadGIF(static_cast<int64_t>(size), stream, false);
}

// The screen of the rewritten file: the original's, with a global table of
// just the colours the frames draw when one table holds them all; and the
// table frame 0 keeps (see KeptColors).
struct Screen {
  Bytes Header;  // signature, screen descriptor, global table
  std::vector<uint32_t> GlobalColors;
  KeptColors First;
};

// Entries past the colours, up to a power of two: anything but the
// transparent entry's colour, which must stay unique in its table.
std::vector<uint32_t> PowerOfTwo(std::vector<uint32_t> colors, int& bits, int transparent) {
  size_t size = 2;
  bits = 1;
  while (size < colors.size()) {
    size *= 2;
    ++bits;
  }
  const uint32_t avoid = transparent >= 0 ? colors[static_cast<size_t>(transparent)] : 1;
  colors.resize(size, avoid == 0 ? 1 : 0);
  return colors;
}

uint32_t TransparentColorOfFirst(const uint8_t* data, size_t size) {
  GIFImage document;
  ReadDocument(document, data, size);
  const Color color = ColorToRGB(document.Frames(0)->TransparentColor());
  return (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
}

Screen FitScreen(const uint8_t* data, size_t size, const GIFLayout& layout) {
  const GIFLayoutFrame& first = layout.Frames[0];
  Screen screen{Bytes(data + layout.Screen.Begin, data + layout.Screen.End), layout.GlobalColors,
                KeptColors{first.Colors, first.LocalTable, first.TransparentIndex}};
  UsedColors used;
  RGBAComposer composer(data, layout);
  while (composer.Next()) used.Add(composer.Composite());
  auto contains = [](const std::vector<uint32_t>& table, uint32_t color) {
    return std::find(table.begin(), table.end(), color) != table.end();
  };

  // Frame 0's transparent entry must keep the colour our player reads from
  // it (the reader may have changed it to be unique), unique in its table:
  // in the new global table when that holds frame 0's colours and it,
  // else in a table of frame 0's own colours.
  const bool keeps = first.TransparentIndex >= 0;
  const uint32_t kept = keeps ? TransparentColorOfFirst(data, size) : 0;
  const std::vector<uint32_t>& drawn = used.FrameColors(0);
  bool ownTable = false;

  const size_t background = data[11];
  if (!layout.GlobalColors.empty()) {
    // Without a background index within the table the reader has no
    // background colour: the new table must leave it outside too.
    const bool hasBackground = background < layout.GlobalColors.size();
    const uint32_t backgroundColor = hasBackground ? layout.GlobalColors[background] : 0;
    std::vector<uint32_t> colors =
        used.GlobalTable(hasBackground ? std::vector<uint32_t>{backgroundColor} : std::vector<uint32_t>{});
    int keptIndex = -1;
    if (keeps && std::all_of(drawn.begin(), drawn.end(), [&](uint32_t c) { return contains(colors, c); })) {
      // Other frames may draw the kept colour through the same entry; frame 0
      // never draws it, having it as its transparent colour.
      const auto at = std::find(colors.begin(), colors.end(), kept);
      if (at != colors.end()) {
        keptIndex = static_cast<int>(at - colors.begin());
      } else if (colors.size() < 256) {
        keptIndex = static_cast<int>(colors.size());
        colors.push_back(kept);
      }
    }
    int bits = 1;
    colors = PowerOfTwo(std::move(colors), bits, keptIndex);
    if (colors == layout.GlobalColors || hasBackground || colors.size() <= background) {
      if (colors != layout.GlobalColors) {
        screen.Header.resize(13);
        screen.Header[10] = static_cast<uint8_t>(0x80 | (data[10] & 0x70) | (bits - 1));
        if (hasBackground)
          screen.Header[11] =
              static_cast<uint8_t>(std::find(colors.begin(), colors.end(), backgroundColor) - colors.begin());
        for (uint32_t color : colors)
          screen.Header.insert(screen.Header.end(), {static_cast<uint8_t>(color >> 16),
                                                     static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)});
        screen.GlobalColors = colors;
      }
      ownTable = keeps && keptIndex < 0;
      if (keptIndex >= 0) screen.First = KeptColors{colors, false, keptIndex};
    } else {
      // The old table stays; frame 0 keeps it as it was, or fits its own.
      ownTable = keeps && first.LocalTable;
    }
  } else {
    ownTable = keeps;
  }
  if (ownTable && !contains(drawn, kept) && drawn.size() < 256) {
    std::vector<uint32_t> colors = drawn;
    colors.push_back(kept);
    int bits = 1;
    screen.First = KeptColors{PowerOfTwo(std::move(colors), bits, static_cast<int>(drawn.size())), true,
                              static_cast<int>(drawn.size())};
  } else if (ownTable) {
    screen.First = KeptColors{first.Colors, true, first.TransparentIndex};
  }
  return screen;
}

// A composite as 128 bits, for comparing pictures without keeping them.
struct PictureHash {
  uint64_t A = 0, B = 0;
  friend bool operator==(const PictureHash&, const PictureHash&) = default;
};

PictureHash HashPicture(const std::vector<uint32_t>& picture) {
  // Pixels two at a time into four lanes of multiply-and-rotate (so that
  // they run side by side), each finished with a strong mix.
  uint64_t lane[4] = {0x9E3779B97F4A7C15ull ^ picture.size(), 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                      0x27D4EB2F165667C5ull};
  const size_t count = picture.size();
  size_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (size_t k = 0; k < 4; ++k) {
      const uint64_t word = uint64_t(picture[i + 2 * k]) | uint64_t(picture[i + 2 * k + 1]) << 32;
      lane[k] = (lane[k] ^ word) * 0xFF51AFD7ED558CCDull;
      lane[k] = (lane[k] << 31) | (lane[k] >> 33);
    }
  for (; i < count; ++i) lane[0] = ((lane[0] ^ picture[i]) * 0xC4CEB9FE1A85EC53ull) + 1;
  auto mix = [](uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
  };
  return PictureHash{mix(mix(lane[0]) ^ lane[1]), mix(mix(lane[2]) ^ lane[3])};
}

// What the original shows, frame by frame, as the rewrite composed it.
struct OriginalPictures {
  std::vector<PictureHash> Hashes;
  bool NothingShown = false;  // some frame leaves pixels with nothing drawn
};

// Plans and packs every frame, and writes them between the screen and the
// original's tail.
Bytes Rewrite(const uint8_t* data, const GIFLayout& layout, const Screen& screen, const PlannerRules& rules,
              std::vector<PlannedFrame>& plan, OriginalPictures& pictures) {
  const GIFLayoutFrame& first = layout.Frames[0];
  const KeptColors& kept = screen.First;
  std::vector<std::unique_ptr<PackedFrame>> packed;
  PackPool pool;
  FramePlanner planner(layout.Width, layout.Height, rules,
                       [&](int index, const PlannedFrame& frame, const uint32_t* before, const uint32_t* composite) {
                         PackInput input;
                         input.Rect = frame.Rect;
                         input.ScreenWidth = layout.Width;
                         input.Before = before;
                         input.Composite = composite;
                         input.GlobalColors = &screen.GlobalColors;
                         input.Transparency = index == 0 ? rules.FirstTransparency : rules.Transparency;
                         if (index == 0 && first.TransparentIndex >= 0) input.Kept = &kept;
                         input.Interlaced = layout.Frames[static_cast<size_t>(frame.First)].Interlaced;
                         while (packed.size() <= static_cast<size_t>(index))
                           packed.push_back(std::make_unique<PackedFrame>());
                         pool.Submit(input, packed[static_cast<size_t>(index)].get());
                       });
  RGBAComposer composer(data, layout);
  while (composer.Next()) {
    const GIFLayoutFrame& frame = layout.Frames[static_cast<size_t>(composer.FrameIndex())];
    const std::vector<uint32_t>& picture = composer.Composite();
    pictures.Hashes.push_back(HashPicture(picture));
    pictures.NothingShown =
        pictures.NothingShown || std::find(picture.begin(), picture.end(), kNothingDrawn) != picture.end();
    planner.Add(picture.data(), frame.DelayMs, !frame.UserInput);
  }
  planner.Finish();
  pool.Wait();
  plan = planner.Frames();

  Bytes out = screen.Header;
  for (size_t j = 0; j < plan.size(); ++j) PutFrame(out, data, layout, plan[j], *packed[j]);
  PutSpan(out, data, layout.Tail);
  return out;
}

// Composes the rewritten animation: every frame of the original must show
// exactly what the rewritten frame standing for it shows, for as long.
std::string Verify(const GIFLayout& layout, const Bytes& out, const std::vector<PlannedFrame>& plan,
                   const OriginalPictures& pictures) {
  const GIFLayout result = ParseGIFLayout(out.data(), out.size());
  if (result.Frames.size() != plan.size()) return "frames were lost";
  RGBAComposer rewritten(out.data(), result);
  for (size_t j = 0; j < plan.size(); ++j) {
    rewritten.Next();
    const PictureHash shown = HashPicture(rewritten.Composite());
    uint32_t delay = 0;
    for (int i = plan[j].First; i < plan[j].First + plan[j].Count; ++i) {
      delay += layout.Frames[static_cast<size_t>(i)].DelayMs;
      if (!(pictures.Hashes[static_cast<size_t>(i)] == shown))
        return Format("frame %d would show another picture", i);
    }
    if (result.Frames[j].DelayMs != delay) return Format("frame %d would show for another time", plan[j].First);
  }
  return "";
}

// Our player fills what nothing was drawn on with a colour of its own
// choosing (FrameCompositor's ChooseBackground): frame 0's transparent
// colour, else the document's background colour once any frame is
// transparent, else the window colour. The rewrite keeps frame 0's
// transparent colour, but may give other frames transparency.
std::string OurPlayerProblem(const uint8_t* data, size_t size, const Bytes& out, bool nothingShown) {
  GIFImage original, rewritten;
  ReadDocument(original, data, size);
  ReadDocument(rewritten, out.data(), out.size());
  const Color transparent = original.Frames(0)->TransparentColor();
  if (transparent != rewritten.Frames(0)->TransparentColor()) return "frame 0 would get another transparent colour";
  if (!nothingShown || transparent != clNone) return "";
  auto fill = [](GIFImage& image) { return image.Background() != clNone && image.GetTransparent(); };
  if (fill(original) != fill(rewritten) || original.Background() != rewritten.Background()) return kOtherBackground;
  return "";
}

}  // namespace

OptimizeResult OptimizeGIF(const uint8_t* data, size_t size) {
  OptimizeResult result;
  auto keep = [&](const std::string& why) {
    result.Bytes.assign(data, data + size);
    result.Reason = why;
    return result;
  };
  try {
    const GIFLayout layout = ParseGIFLayout(data, size);
    if (layout.Frames.empty()) return keep("no frames");
    // A 87a file has no graphic control blocks: every frame stays as drawn.
    PlannerRules rules;
    rules.Disposals = layout.Version89a;
    rules.Transparency = layout.Version89a;
    rules.FirstTransparency = layout.Version89a && layout.Frames[0].TransparentIndex >= 0;
    const Screen screen = FitScreen(data, size, layout);
    for (;;) {
      std::vector<PlannedFrame> plan;
      OriginalPictures pictures;
      Bytes out = Rewrite(data, layout, screen, rules, plan, pictures);
      std::string problem = Verify(layout, out, plan, pictures);
      if (problem.empty()) problem = OurPlayerProblem(data, size, out, pictures.NothingShown);
      if (problem == kOtherBackground && rules.Transparency) {
        // Only frames without transparency keep our player's background.
        rules.Transparency = false;
        continue;
      }
      if (!problem.empty()) return keep(problem);
      if (out.size() >= size) return keep("not smaller");
      result.Bytes = std::move(out);
      result.Optimized = true;
      return result;
    }
  } catch (const Exception& e) {
    return keep(e.what());
  } catch (const std::bad_alloc&) {
    return keep("not enough memory");
  }
}

void GIFImage::SaveToStream(Stream& stream, const SaveOptions& options) {
  if (!options.Optimize) {
    SaveToStream(stream);
    return;
  }
  MemoryStream plain;
  GIFWriter::WriteGIF(*this, plain, false);
  const OptimizeResult result = OptimizeGIF(plain.Memory(), plain.Length());
  stream.WriteBuffer(result.Bytes.data(), result.Bytes.size());
}

}  // namespace lorvane
