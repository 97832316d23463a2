/*
 * Pure functions on plain integers for the preview window's button states, frame stepping, client
 * size and picture placement; they share no state.
 */
#include "editor/preview_controls.h"

#include <algorithm>
#include <cstdint>

namespace lorvane {
namespace {

constexpr int kPanelBorder = 5 + 1;  // border width and bevel
constexpr int kToolbarHeight = 31;
constexpr int kSliderHeight = 43;

}  // namespace

PreviewButtons PreviewButtonStates(int count, int index, bool playing, bool loop) {
  PreviewButtons b;
  b.play = !playing && count > 1;
  b.stop = playing;
  b.rewind = index > 0;
  // With looping, back and next stay enabled at the ends because stepping wraps; a single frame
  // disables both.
  b.back = count > 1 && (index > 0 || loop);
  b.next = count > 1 && (index < count - 1 || loop);
  b.fastForward = index < count - 1;
  return b;
}

int StepBack(int index, int count, bool loop) {
  int v = index - 1;
  // Index 0 of 5: v is -1, becoming 4 when looping and 0 otherwise.
  if (v < 0) v = loop ? v + count : 0;
  return v;
}

int StepForward(int index, int count, bool loop) {
  int v = index + 1;
  // Index 4 of 5: v is 5, becoming 0 when looping and 4 otherwise.
  if (v >= count) v = loop ? v - count : count - 1;
  return v;
}

PreviewSize PreviewClientSize(int logicalWidth, int logicalHeight, int screenWidth, int screenHeight,
                              int frameWidth, int frameHeight) {
  PreviewSize size;
  // A width of 100 gives max(104, 270) + 12 = 282, unless the screen allows less.
  size.width = std::min(std::max(logicalWidth + 4, 270) + 2 * kPanelBorder, screenWidth - frameWidth);
  // A height of 50 gives 70 + 12 + 31 + 43 = 156.
  size.height = std::min(std::max(logicalHeight + 4, 70) + 2 * kPanelBorder + kToolbarHeight + kSliderHeight,
                         screenHeight - frameHeight);
  return size;
}

PictureRect FitPicture(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight) {
  PictureRect r{0, 0, pictureWidth, pictureHeight};
  if (pictureWidth > viewWidth || pictureHeight > viewHeight) {
    // The smaller of the two scales, compared without rounding:
    // viewWidth / pictureWidth against viewHeight / pictureHeight.
    const int64_t byWidth = int64_t(viewWidth) * pictureHeight;
    // In a 200 x 100 view, a 400 x 100 picture gives 20000 against 40000, so width 200, height 50,
    // top 25.
    const int64_t byHeight = int64_t(viewHeight) * pictureWidth;
    if (byWidth <= byHeight) {
      r.width = viewWidth;
      r.height = int(byWidth / pictureWidth);
    } else {
      r.width = int(byHeight / pictureHeight);
      r.height = viewHeight;
    }
    // A 1000 x 1 picture in a 10-wide view would otherwise get height 0.
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);
  }
  // Integer division rounds toward zero, as the player centres.
  r.left = (viewWidth - r.width) / 2;
  r.top = (viewHeight - r.height) / 2;
  return r;
}

}  // namespace lorvane
