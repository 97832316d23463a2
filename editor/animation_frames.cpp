#include "editor/animation_frames.h"

#include <algorithm>
#include <memory>

#include "ani/ani_image.h"
#include "editor/document_commands.h"
#include "formats/animated_picture.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/picture_limits.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

constexpr const char* kStepInsert = "Добавить кадры";

// Hundredths of a second as the frame's Delay holds them (milliseconds).
constexpr uint32_t kMsPerHundredth = 10;

// Milliseconds to the hundredths a file holds: the nearest, at least 1 when
// not 0 (0 would play as fast as the viewer can).
uint32_t HundredthsFromMs(uint32_t ms) {
  if (ms == 0) return 0;
  return std::max<uint32_t>(1, (ms + kMsPerHundredth / 2) / kMsPerHundredth);
}

// Makes a frame of picture as Insert does and puts it before frame
// position; encoded there, so that a failure leaves it where the caller
// takes it back from.
GIFFrame& InsertEncoded(GIFImage& image, Graphic& picture, int& position) {
  // A picture the frame cannot take leaves no frame behind (AppendFrame).
  image.AppendFrame(&picture);
  if (position != image.Count() - 1) image.InsertFrame(position, image.TakeFrame(image.Count() - 1));
  GIFFrame& frame = *image.Frames(position++);
  image.EncodeAllFrames(true);
  return frame;
}

// A frame of an animation that is not a GIF: shown for delay hundredths
// and cleared after.
void InsertPictureFrame(GIFImage& image, Graphic& picture, uint32_t hundredths, int& position) {
  GIFFrame& frame = InsertEncoded(image, picture, position);
  frame.SetDelay(hundredths * kMsPerHundredth);
  // Every frame is whole: nothing of the one before may show through its
  // transparent parts.
  frame.SetDisposal(gdRestoreBackground);
}

void InsertCursorSteps(GIFImage& image, AniImage& cursor, int& position) {
  // A step naming no icon fails before any frame is made. A few bytes of
  // "seq " entries can ask for millions of steps: all of them together may
  // take no more pixels than one picture may, as when they made one strip.
  std::vector<Icon*> icons;
  int64_t pixels = 0;
  for (int32_t step = 0; step < cursor.StepCount(); ++step) {
    Icon* icon = cursor.StepIcon(step);
    pixels += int64_t(icon->Width()) * icon->Height();
    const PictureLimits& limits = CurrentPictureLimits();
    if (pixels > limits.MaxPixels)
      throw EInvalidGraphic(Format("Animated cursor is too large (%d steps; %s)", cursor.StepCount(),
                                   DescribePictureLimits(limits).c_str()));
    icons.push_back(icon);
  }
  for (int32_t step = 0; step < cursor.StepCount(); ++step)
    InsertPictureFrame(image, *icons[static_cast<size_t>(step)], JiffiesToHundredths(cursor.StepRate(step)),
                       position);
}

}  // namespace

bool IsAnimation(Graphic& picture) {
  if (auto* animation = dynamic_cast<GIFImage*>(&picture)) return animation->Count() > 1;
  if (auto* cursor = dynamic_cast<AniImage*>(&picture)) return cursor->StepCount() > 1;
  if (auto* animation = dynamic_cast<AnimatedPicture*>(&picture)) return animation->FrameCount() > 1;
  return false;
}

void InsertPictures(DocumentCommands& commands, const std::vector<std::string>& paths, int at) {
  GIFImage& image = commands.Document();
  if (at < 0 || at > image.Count()) throw EListError(Format("List index out of bounds (%d)", at));
  commands.Edit(kStepInsert, [&] {
    int position = at;
    for (const std::string& path : paths) {
      const int first = position;
      try {
        const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadPicture(path);
        auto* cursor = dynamic_cast<AniImage*>(picture.get());
        auto* frames = dynamic_cast<AnimatedPicture*>(picture.get());
        if (auto* animation = dynamic_cast<GIFImage*>(picture.get())) {
          // Frames of another document share its rasters and take its
          // colours as tables of their own (GIFFrame::Assign).
          for (int i = 0; i < animation->Count(); ++i) {
            auto frame = std::make_unique<GIFFrame>(&image);
            frame->Assign(animation->Frames(i));
            image.InsertFrame(position++, std::move(frame));
          }
          image.RecomputeLogicalSize();
        } else if (cursor && cursor->StepCount() > 1) {
          InsertCursorSteps(image, *cursor, position);
        } else if (frames && frames->FrameCount() > 1) {
          frames->ReadFrames([&](Graphic& frame, uint32_t delayMs) {
            InsertPictureFrame(image, frame, HundredthsFromMs(delayMs), position);
          });
        } else if (!picture->Empty()) {
          InsertEncoded(image, *picture, position);
        }
      } catch (Exception& error) {
        // None of this file's frames stay: a half-read animation is not
        // what the user asked for.
        while (position > first) image.TakeFrame(--position);
        image.RecomputeLogicalSize();
        if (!dynamic_cast<EAbort*>(&error) && error.Message().find(path) == std::string::npos)
          error.PrefixMessage(path + ": ");
        image.Changed();
        throw;
      }
    }
    image.Changed();
  });
}

}  // namespace lorvane
