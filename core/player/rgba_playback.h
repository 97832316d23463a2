// RgbaPlayback: the pictures an animation shows as it plays, frame after
// frame from the first, in RGBA and without a background: what no frame has
// drawn (or a frame's disposal has cleared) stays transparent. This is the
// picture other programs are compared with; the editor's preview paints a
// background instead (FrameCompositor).
#pragma once

#include <cstdint>
#include <vector>

namespace lorvane {

class GIFFrame;
class GIFImage;

class RgbaPlayback {
 public:
  // A rectangle within the screen; right and bottom are exclusive.
  struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
  };

  // Starts before the first frame, with nothing drawn on a logical screen
  // sized picture. The document must outlive the playback and stay
  // unchanged while it plays. Raises a GIF error when the logical screen is
  // beyond the picture limits.
  explicit RgbaPlayback(GIFImage& image);
  // The same on a screen of the given size: for comparing pictures across
  // an edit that changed the document's screen.
  RgbaPlayback(GIFImage& image, int width, int height);

  // The logical screen's size, in pixels.
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The frame the picture shows; -1 before the first Step.
  int FrameIndex() const { return frameIndex_; }

  // Shows the next frame: the frame shown until now is disposed of, then
  // the next one is drawn at its origin, clipped to the screen, without the
  // pixels of its transparent colour. False, with the picture unchanged,
  // when the last frame is shown already.
  bool Step();

  // For pictures of a sequence other than the document's own (what an edit
  // will leave or has left): shows the given frame next, as Step shows the
  // document's next one. FrameIndex counts it as a step; the frame need not
  // stay alive afterwards.
  void Show(GIFFrame& frame);
  // Disposes of the frame shown now rather than at the next step, so that
  // Pixels() is what the next frame is drawn over. Nothing when it is
  // disposed of already or none is shown.
  void DisposeShown();
  // The part of the screen the frame shown covers (empty before the first
  // step), and the disposal method it was drawn with.
  Area ShownArea() const { return shown_; }
  uint8_t ShownDisposal() const { return disposal_; }
  // Makes the area (clipped to the screen) nothing drawn, as "restore to
  // background" does: for a caller that gives the frame shown that disposal
  // after the playback disposed of it.
  void ClearArea(const Area& area);

  // Width x Height pixels as R, G, B, A bytes, rows top first. Alpha is 255
  // where a frame's pixel shows and 0 (with R, G, B 0) where none does.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  void Dispose();
  void Draw(GIFFrame& frame);

  GIFImage* image_;
  int width_ = 0;
  int height_ = 0;
  int frameIndex_ = -1;
  std::vector<uint8_t> pixels_;
  // The area the frame shown covers, its disposal method, and for "restore
  // previous" what lay there before it was drawn (the area's rows, packed).
  Area shown_;
  uint8_t disposal_ = 0;
  std::vector<uint8_t> under_;
  bool disposed_ = false;  // the frame shown has been disposed of already
};

}  // namespace lorvane
