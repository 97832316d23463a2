#include "editor/animation_frames.h"

#include <memory>

#include "editor/document_commands.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/exceptions.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

constexpr const char* kStepInsert = "Добавить кадры";

}  // namespace

void InsertPictures(DocumentCommands& commands, const std::vector<std::string>& paths, int at) {
  GIFImage& image = commands.Document();
  if (at < 0 || at > image.Count()) throw EListError(Format("List index out of bounds (%d)", at));
  commands.Edit(kStepInsert, [&] {
    int position = at;
    for (const std::string& path : paths) {
      try {
        const std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadPicture(path);
        if (auto* animation = dynamic_cast<GIFImage*>(picture.get())) {
          // Frames of another document share its rasters and take its
          // colours as tables of their own (GIFFrame::Assign).
          for (int i = 0; i < animation->Count(); ++i) {
            auto frame = std::make_unique<GIFFrame>(&image);
            frame->Assign(animation->Frames(i));
            image.InsertFrame(position++, std::move(frame));
          }
          image.RecomputeLogicalSize();
        } else if (!picture->Empty()) {
          // As Insert makes a frame of it, then to its place.
          image.AppendFrame(picture.get());
          image.EncodeAllFrames(true);
          if (position != image.Count() - 1) image.InsertFrame(position, image.TakeFrame(image.Count() - 1));
          ++position;
        }
      } catch (Exception& error) {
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
