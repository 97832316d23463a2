#include "codec/gif_optimizer.h"

#include <algorithm>
#include <new>

#include "codec/frame_packer.h"
#include "codec/frame_planner.h"
#include "codec/gif_layout.h"
#include "codec/gif_writer.h"
#include "codec/rgba_composer.h"
#include "codec/used_colors.h"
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
  if (packed.LocalColors.empty()) {
    out.push_back(0);
  } else {
    int bits = 1;
    while ((size_t(1) << bits) < packed.LocalColors.size()) ++bits;
    out.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));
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

Screen FitScreen(const uint8_t* data, size_t size, const GIFLayout& layout) {
  const GIFLayoutFrame& first = layout.Frames[0];
  Screen screen{Bytes(data + layout.Screen.Begin, data + layout.Screen.End), layout.GlobalColors,
                KeptColors{first.Colors, first.LocalTable, first.TransparentIndex}};
  const size_t background = data[11];
  // Without a global table, or with a background index past it, the reader
  // has no background colour; a new table could give it one.
  if (layout.GlobalColors.empty() || background >= layout.GlobalColors.size()) return screen;

  UsedColors used;
  RGBAComposer composer(data, layout);
  while (composer.Next()) used.Add(composer.Composite());
  const uint32_t backgroundColor = layout.GlobalColors[background];
  std::vector<uint32_t> colors = used.GlobalTable({backgroundColor});
  auto has = [&](uint32_t color) { return std::find(colors.begin(), colors.end(), color) != colors.end(); };

  // Frame 0's transparent entry must keep the colour our player reads from
  // it (the reader may have changed it to be unique): a slot of its own in
  // the new table when that holds frame 0's colours, else frame 0 keeps the
  // old table as a local one.
  int keptIndex = -1;
  bool keepOldTable = false;
  uint32_t kept = 0;
  if (first.TransparentIndex >= 0 && !first.LocalTable) {
    GIFImage document;
    ReadDocument(document, data, size);
    const Color color = ColorToRGB(document.Frames(0)->TransparentColor());
    kept = (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) | GetBValue(color);
    const std::vector<uint32_t>& drawn = used.FrameColors(0);
    keepOldTable = has(kept) || colors.size() == 256 || !std::all_of(drawn.begin(), drawn.end(), has);
    if (!keepOldTable) {
      keptIndex = static_cast<int>(colors.size());
      colors.push_back(kept);
    }
  }
  size_t tableSize = 2;
  int bits = 1;
  while (tableSize < colors.size()) {
    tableSize *= 2;
    ++bits;
  }
  colors.resize(tableSize, keptIndex >= 0 && kept == 0 ? 1 : 0);
  if (colors == layout.GlobalColors) return screen;

  screen.Header.resize(13);
  screen.Header[10] = static_cast<uint8_t>(0x80 | (data[10] & 0x70) | (bits - 1));
  screen.Header[11] = static_cast<uint8_t>(std::find(colors.begin(), colors.end(), backgroundColor) - colors.begin());
  for (uint32_t color : colors)
    screen.Header.insert(screen.Header.end(), {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                                               static_cast<uint8_t>(color)});
  screen.GlobalColors = colors;
  if (keepOldTable)
    screen.First = KeptColors{layout.GlobalColors, true, first.TransparentIndex};
  else if (!first.LocalTable)
    screen.First = KeptColors{colors, false, keptIndex};
  return screen;
}

// Plans and packs every frame, and writes them between the screen and the
// original's tail.
Bytes Rewrite(const uint8_t* data, const GIFLayout& layout, const Screen& screen, const PlannerRules& rules,
              std::vector<PlannedFrame>& plan) {
  const GIFLayoutFrame& first = layout.Frames[0];
  const KeptColors& kept = screen.First;
  std::vector<PackedFrame> packed;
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
                         if (packed.size() <= static_cast<size_t>(index)) packed.resize(size_t(index) + 1);
                         packed[static_cast<size_t>(index)] = PackFrame(input);
                       });
  RGBAComposer composer(data, layout);
  while (composer.Next()) {
    const GIFLayoutFrame& frame = layout.Frames[static_cast<size_t>(composer.FrameIndex())];
    planner.Add(composer.Composite().data(), frame.DelayMs, !frame.UserInput);
  }
  planner.Finish();
  plan = planner.Frames();

  Bytes out = screen.Header;
  for (size_t j = 0; j < plan.size(); ++j) PutFrame(out, data, layout, plan[j], packed[j]);
  PutSpan(out, data, layout.Tail);
  return out;
}

// Composes both animations side by side: every frame of the original must
// show exactly what the rewritten frame standing for it shows, for as long.
std::string Verify(const uint8_t* data, const GIFLayout& layout, const Bytes& out,
                   const std::vector<PlannedFrame>& plan, bool& nothingShown) {
  const GIFLayout result = ParseGIFLayout(out.data(), out.size());
  if (result.Frames.size() != plan.size()) return "frames were lost";
  RGBAComposer original(data, layout), rewritten(out.data(), result);
  for (size_t j = 0; j < plan.size(); ++j) {
    rewritten.Next();
    uint32_t delay = 0;
    for (int i = 0; i < plan[j].Count; ++i) {
      original.Next();
      delay += layout.Frames[static_cast<size_t>(original.FrameIndex())].DelayMs;
      const std::vector<uint32_t>& picture = original.Composite();
      if (picture != rewritten.Composite()) return Format("frame %d would show another picture", original.FrameIndex());
      nothingShown = nothingShown || std::find(picture.begin(), picture.end(), kNothingDrawn) != picture.end();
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
      Bytes out = Rewrite(data, layout, screen, rules, plan);
      bool nothingShown = false;
      std::string problem = Verify(data, layout, out, plan, nothingShown);
      if (problem.empty()) problem = OurPlayerProblem(data, size, out, nothingShown);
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
