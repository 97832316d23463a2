// RgbaPlayback: the pictures an animation shows as it plays, frame after
// frame from the first, in RGBA and without a background: what no frame has
// drawn (or a frame's disposal has cleared) stays transparent. This is the
// picture other programs are compared with; the editor's preview paints a
// background instead (FrameCompositor).
#pragma once

#include <cstdint>
#include <vector>

namespace lorvane {

class GIFImage;

class RgbaPlayback {
 public:
  // Starts before the first frame, with nothing drawn on a logical screen
  // sized picture. The document must outlive the playback and stay
  // unchanged while it plays. Raises a GIF error when the logical screen is
  // beyond the picture limits.
  explicit RgbaPlayback(GIFImage& image);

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

  // Width x Height pixels as R, G, B, A bytes, rows top first. Alpha is 255
  // where a frame's pixel shows and 0 (with R, G, B 0) where none does.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

 private:
  // A rectangle within the screen; right and bottom are exclusive.
  struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
  };

  void Dispose();
  void Draw(int index);

  GIFImage& image_;
  int width_ = 0;
  int height_ = 0;
  int frameIndex_ = -1;
  std::vector<uint8_t> pixels_;
  // The area the frame shown covers, its disposal method, and for "restore
  // previous" what lay there before it was drawn (the area's rows, packed).
  Area shown_;
  uint8_t disposal_ = 0;
  std::vector<uint8_t> under_;
};

}  // namespace lorvane
