#include "editor/frame_operations.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/document_commands.h"
#include "editor/frame_look.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"

namespace lorvane {
namespace {

// The names of the steps, as the Undo and Redo hints show them.
constexpr const char* kStepDelete = "Удалить кадры";
constexpr const char* kStepMove = "Переместить кадры";
constexpr const char* kStepDuplicate = "Повторить кадры";
constexpr const char* kStepReverse = "Обратный порядок";
constexpr const char* kStepSpeed = "Скорость";
constexpr const char* kStepGrayscale = "Оттенки серого";
constexpr const char* kStepComments = "Удалить комментарии";

// Whether the frame draws every pixel of the screen itself, so that what
// lies under it never shows.
bool HidesEverything(GIFImage& image, GIFFrame& frame) {
  const Extent size = frame.PixelSize();
  return frame.Origin().x == 0 && frame.Origin().y == 0 && size.cx >= image.LogicalWidth() &&
         size.cy >= image.LogicalHeight() && frame.TransparentColor() == clNone && !frame.Damaged();
}

// The frames in the opposite order, moved as they are.
void ReverseList(GIFImage& image) {
  std::vector<std::unique_ptr<GIFFrame>> frames;
  while (image.Count() > 0) frames.push_back(image.TakeFrame(image.Count() - 1));
  for (size_t i = 0; i < frames.size(); ++i) image.InsertFrame(static_cast<int>(i), std::move(frames[i]));
}

}  // namespace

void DeleteFrames(DocumentCommands& commands, const std::vector<int>& frames) {
  commands.Edit(kStepDelete, [&] {
    // From the last, so that the indices still to come stay where they were.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      commands.SelectFrame(*it, false);
      commands.Delete();
    }
  });
}

void MoveFrames(DocumentCommands& commands, const std::vector<int>& frames, int to) {
  GIFImage& image = commands.Document();
  const int count = image.Count();
  if (frames.empty()) return;
  if (to < 0 || to > count - static_cast<int>(frames.size()))
    throw EListError(Format("List index out of bounds (%d)", to));
  // Where each frame is now, by its index before the move.
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  auto positionOf = [&](int frame) {
    return static_cast<int>(std::find(order.begin(), order.end(), frame) - order.begin());
  };
  auto step = [&](int at, bool up) {
    commands.SelectFrame(at, false);
    if (up)
      commands.MoveUp();
    else
      commands.MoveDown();
    std::swap(order[static_cast<size_t>(at)], order[static_cast<size_t>(up ? at - 1 : at + 1)]);
  };
  commands.Edit(kStepMove, [&] {
    // Those going up first, the first of them first, then those going down,
    // the last first: no frame passes one that is still to move.
    for (size_t j = 0; j < frames.size(); ++j) {
      const int target = to + static_cast<int>(j);
      for (int at = positionOf(frames[j]); at > target; --at) step(at, true);
    }
    for (size_t j = frames.size(); j-- > 0;) {
      const int target = to + static_cast<int>(j);
      for (int at = positionOf(frames[j]); at < target; ++at) step(at, false);
    }
  });
}

void DuplicateFrames(DocumentCommands& commands, const std::vector<int>& frames) {
  GIFImage& image = commands.Document();
  commands.Edit(kStepDuplicate, [&] {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
      GIFFrame& original = *image.Frames(*it);
      auto copy = std::make_unique<GIFFrame>(&image);
      copy->Assign(&original);
      // Drawn again over its own picture, a frame shows that picture; only
      // clearing its area in between would show what lies under its
      // transparent pixels instead. "Restore previous" brings back what lay
      // under the first, which the copy is drawn over just the same.
      if (commands.KeepFramesLook() && original.Disposal() == gdRestoreBackground) original.SetDisposal(gdLeave);
      image.InsertFrame(*it + 1, std::move(copy));
    }
    image.Changed();
  });
}

void ReverseFrames(DocumentCommands& commands) {
  GIFImage& image = commands.Document();
  const int count = image.Count();
  if (count < 2) return;
  commands.Edit(kStepReverse, [&] {
    if (!commands.KeepFramesLook()) {
      ReverseList(image);
      image.Changed();
      return;
    }
    // Each frame's whole picture, composed in the old order, for the frames
    // whose look depends on what is under them.
    std::vector<std::unique_ptr<Bitmap>> pictures(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      if (!HidesEverything(image, *image.Frames(i))) pictures[static_cast<size_t>(i)] = ComposedPicture(image, i);
    std::reverse(pictures.begin(), pictures.end());
    ReverseList(image);
    for (int i = 0; i < count; ++i) {
      Bitmap* picture = pictures[static_cast<size_t>(i)].get();
      if (!picture) continue;
      GIFFrame& old = *image.Frames(i);
      auto whole = std::make_unique<GIFFrame>(&image);
      whole->Assign(picture);
      whole->SetDelay(old.Delay());
      if (const StringList* comment = old.LocateComment(false)) whole->SetComment(*comment);
      image.TakeFrame(i);
      image.InsertFrame(i, std::move(whole));
    }
    // A whole picture with undrawn pixels is drawn over nothing.
    for (int i = 0; i + 1 < count; ++i) {
      Bitmap* next = pictures[static_cast<size_t>(i + 1)].get();
      if (next && next->Transparent()) image.Frames(i)->SetDisposal(gdRestoreBackground);
    }
    image.EncodeAllFrames(true);
    image.Changed();
  });
}

void ScaleDelays(DocumentCommands& commands, double speed) {
  GIFImage& image = commands.Document();
  commands.Edit(kStepSpeed, [&] {
    for (int i = 0; i < image.Count(); ++i) {
      GIFFrame& frame = *image.Frames(i);
      const uint32_t hundredths = frame.Delay() / 10;
      if (hundredths == 0) continue;
      const double scaled = std::round(hundredths / speed);
      const uint32_t result = static_cast<uint32_t>(std::clamp(scaled, 1.0, 65535.0));
      frame.SetDelay(result * 10);
    }
  });
}

void GrayscaleFrames(DocumentCommands& commands, const std::vector<int>& frames) {
  GIFImage& image = commands.Document();
  commands.Edit(kStepGrayscale, [&] {
    for (int index : frames) {
      GIFFrame* frame = image.Frames(index);
      if (!frame->HasLocalColorTable() && frame->Item()->HasImageData() && frame->Item()->ColorTable.Count > 0) {
        // A frame of another document comes back with a table of its own
        // (its raster's, which for a frame of the global table is a copy of
        // it): graying it then leaves the global table to the others.
        GIFImage elsewhere;
        auto outside = std::make_unique<GIFFrame>(&elsewhere);
        outside->Assign(frame);
        auto own = std::make_unique<GIFFrame>(&image);
        own->Assign(outside.get());
        image.TakeFrame(index);
        image.InsertFrame(index, std::move(own));
        frame = image.Frames(index);
      }
      frame->MakeGrayscale(true);
    }
    image.Changed();
  });
}

void RemoveComments(DocumentCommands& commands) {
  GIFImage& image = commands.Document();
  commands.Edit(kStepComments, [&] {
    if (!image.Comment().empty()) image.SetComment({});
    for (int i = 0; i < image.Count(); ++i)
      if (ExtensionList* blocks = image.Frames(i)->Extensions())
        std::erase_if(*blocks, [](const std::unique_ptr<Extension>& block) { return block->Kind == ekComment; });
    image.Changed();
  });
}

}  // namespace lorvane
