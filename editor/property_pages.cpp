#include "editor/property_pages.h"

#include <algorithm>

#include "editor/comment_text.h"
#include "editor/document_commands.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"

namespace lorvane {
namespace {

// The names of the page edits' steps, as the Undo and Redo hints show
// them, and the keys that make a control's keystrokes one step.
constexpr const char* kStepRepeats = "Повтор";
constexpr const char* kStepComment = "Комментарий";
constexpr const char* kStepFrameComment = "Комментарий кадра";
constexpr const char* kStepLeft = "Левый край";
constexpr const char* kStepTop = "Верхний край";
constexpr const char* kStepOrigin = "Положение кадра";
constexpr const char* kStepDelay = "Задержка";
constexpr const char* kStepDisposal = "Метод стирания";
constexpr const char* kStepTransparency = "Прозрачность";
constexpr const char* kStepBackground = "Цвет фона";
constexpr const char* kStepTransparentColor = "Прозрачный цвет";

// What a 16-bit field of the file holds, for values typed by the user.
uint16_t Clamp16(long long value) { return static_cast<uint16_t>(std::clamp<long long>(value, 0, 65535)); }

Palette TablePalette(const GIFColors& table) {
  Palette palette;
  for (int i = 0; i < table.Count && i < 256; ++i) {
    const GIFColorEntry& e = table.Entries[static_cast<size_t>(i)];
    palette.push_back(RGBQuad{e.Blue, e.Green, e.Red, 0});
  }
  return palette;
}

}  // namespace

RepeatControls RepeatControlStates(bool loop, bool repeatForever) {
  RepeatControls states;
  states.foreverEnabled = loop;
  states.countEnabled = states.foreverEnabled && !repeatForever;
  return states;
}

PropertyPages::PropertyPages(DocumentCommands& commands, ColorPicker& picker)
    : commands_(commands), picker_(picker) {}

AnimationPageValues PropertyPages::Animation() {
  GIFImage& document = commands_.Document();
  AnimationPageValues v;
  v.screenWidth = document.LogicalWidth();
  v.screenHeight = document.LogicalHeight();
  v.imageCount = document.Count();
  v.version = document.FormatVersion() == gv87a ? "87a" : document.FormatVersion() == gv89a ? "89a" : "";
  v.background = document.Background();
  v.loop = document.LoopEnabled();
  v.repeatForever = document.Repeats() == 0;
  v.repeats = document.Repeats();
  v.comment = CommentMemoLines(document.Comment());
  return v;
}

ImagePageValues PropertyPages::Image() {
  GIFImage& document = commands_.Document();
  ImagePageValues v;
  const int index = document.FrameIndex();
  if (index < 0 || index >= document.Count()) return v;
  GIFFrame& frame = *document.Frames(index);
  v.hasFrame = true;
  v.width = frame.Width();
  v.height = frame.Height();
  // Shown as the file holds them: unsigned 16-bit.
  v.left = std::clamp(frame.Origin().x, 0, 65535);
  v.top = std::clamp(frame.Origin().y, 0, 65535);
  v.delay = static_cast<int>(std::min<uint32_t>(frame.Delay() / 10, 65535));
  v.disposalItem = frame.Disposal() <= gdRestorePrevious ? frame.Disposal() : int(gdUndefined);
  v.transparent = frame.TransparentColor() != clNone;
  v.transparentColor = frame.TransparentColor();
  if (const StringList* comment = frame.LocateComment(false)) v.comment = CommentMemoLines(*comment);
  return v;
}

bool PropertyPages::Editable() { return !Filling() && !commands_.Busy() && !commands_.Loading(); }

bool PropertyPages::FrameEditable() { return Editable() && commands_.Document().FrameIndex() >= 0; }

void PropertyPages::SetRepeats(bool loop, bool repeatForever, std::optional<long long> count, bool countTyped) {
  if (!Editable()) return;
  GIFImage& document = commands_.Document();
  commands_.Edit(
      kStepRepeats,
      [&] {
        // Repeating forever wins even while its box is disabled; a count
        // beyond what the file holds is cut to it, not wrapped (65536 must
        // not become "forever"), and the setter caps it further. A count
        // the file brought (up to 65535) stays as it is while only the
        // other boxes change.
        const uint16_t repeats = repeatForever ? 0 : count ? Clamp16(*count) : document.Repeats();
        if (repeats != document.Repeats()) document.SetRepeats(repeats);
        document.SetLoopEnabled(loop);
      },
      countTyped ? "repeats" : "");
}

void PropertyPages::CloseStep() { commands_.CloseStep(); }

void PropertyPages::SetComment(const StringList& memoLines) {
  if (!Editable()) return;
  GIFImage& document = commands_.Document();
  commands_.Edit(
      kStepComment, [&] { document.SetComment(CommentFromMemo(document.Comment(), memoLines)); }, "comment");
}

void PropertyPages::SetFrameComment(const StringList& memoLines) {
  if (!Editable()) return;
  GIFImage& document = commands_.Document();
  if (document.FrameIndex() < 0) {
    // Nothing to write to, but the user did type.
    commands_.SetDocumentModified(true);
    return;
  }
  GIFFrame& frame = *document.Frames(document.FrameIndex());
  commands_.Edit(
      kStepFrameComment,
      [&] {
        const StringList* comment = frame.LocateComment(false);
        frame.SetComment(CommentFromMemo(comment ? *comment : StringList{}, memoLines));
      },
      "frame comment");
}

void PropertyPages::SetOrigin(std::optional<long long> left, std::optional<long long> top) {
  if (!FrameEditable()) return;
  GIFFrame& frame = *commands_.Document().Frames(commands_.Document().FrameIndex());
  const Point origin = frame.Origin();
  // Each box is a control of its own: its keystrokes are one step.
  const char* label = left && top ? kStepOrigin : left ? kStepLeft : kStepTop;
  const char* key = left && top ? "origin" : left ? "left" : "top";
  commands_.Edit(
      label,
      [&] {
        // The frame holds each coordinate where all of it fits in 65535.
        frame.SetOrigin(Point{left ? Clamp16(*left) : origin.x, top ? Clamp16(*top) : origin.y});
      },
      key);
}

void PropertyPages::SetDelay(std::optional<long long> hundredths) {
  if (!FrameEditable() || !hundredths) return;
  GIFFrame& frame = *commands_.Document().Frames(commands_.Document().FrameIndex());
  commands_.Edit(kStepDelay, [&] { frame.SetDelay(uint32_t(Clamp16(*hundredths)) * 10); }, "delay");
}

void PropertyPages::SetDisposal(int item) {
  if (!FrameEditable() || item < gdUndefined || item > gdRestorePrevious) return;
  GIFFrame& frame = *commands_.Document().Frames(commands_.Document().FrameIndex());
  commands_.Edit(kStepDisposal, [&] { frame.SetDisposal(static_cast<uint8_t>(item)); });
}

void PropertyPages::SetTransparency(bool on) {
  if (!FrameEditable() || on) return;
  GIFFrame& frame = *commands_.Document().Frames(commands_.Document().FrameIndex());
  commands_.Edit(kStepTransparency, [&] { frame.SetTransparentColor(clNone); });
}

GIFColors PropertyPages::BackgroundTable() {
  GIFImage& document = commands_.Document();
  const GIFColors& global = document.Data()->ColorTable;
  if (global.Count > 0) return global;
  if (document.FrameIndex() < 0 || !document.CanTakeGlobalColorTable()) return {};
  return document.Frames(document.FrameIndex())->Item()->ColorTable;
}

void PropertyPages::ChooseBackground() {
  if (!Editable()) return;
  GIFImage& document = commands_.Document();
  const GIFColors table = BackgroundTable();
  const Color current = document.Background();
  if (table.Count == 0) {
    picker_.Beep();
    return;
  }
  const Color picked = picker_.Pick(TablePalette(table), current).color;
  if (picked == current) return;
  commands_.Edit(kStepBackground, [&] {
    // A document without a global table takes the frame's table as its own,
    // in data of its own (TakeGlobalColorTable): the history keeps the
    // data it had.
    if (document.Data()->ColorTable.Count == 0) document.TakeGlobalColorTable(table);
    document.SetBackground(picked);
  });
}

void PropertyPages::ChooseTransparentColor() {
  if (!Editable()) return;
  GIFImage& document = commands_.Document();
  if (document.FrameIndex() < 0) {
    picker_.Beep();
    return;
  }
  GIFFrame& frame = *document.Frames(document.FrameIndex());
  // The frame's own table, not its decoded picture's palette, which pads a
  // small table with grays that are not in the file.
  const GIFColors table = frame.Item()->ColorTable;
  const Palette palette = table.Count > 0 ? TablePalette(table) : document.GetPalette();
  const Color current = frame.TransparentColor();
  if (palette.empty()) {
    picker_.Beep();
    return;
  }
  const PaletteChoice picked = picker_.Pick(palette, current);
  const bool byEntry = table.Count > 0 && picked.entry >= 0 && picked.entry < table.Count;
  if (!byEntry && picked.color == current) return;
  // An entry picked again changes nothing, and makes no step.
  commands_.Edit(kStepTransparentColor, [&] {
    if (byEntry)
      // That entry's pixels, though other entries may share its colour.
      frame.SetTransparentEntry(picked.entry);
    else
      frame.SetTransparentColor(picked.color);
  });
}

}  // namespace lorvane
