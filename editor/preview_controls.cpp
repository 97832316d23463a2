#include "editor/preview_controls.h"

#include <algorithm>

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
  b.back = count > 1 && (index > 0 || loop);
  b.next = count > 1 && (index < count - 1 || loop);
  b.fastForward = index < count - 1;
  return b;
}

int StepBack(int index, int count, bool loop) {
  int v = index - 1;
  if (v < 0) v = loop ? v + count : 0;
  return v;
}

int StepForward(int index, int count, bool loop) {
  int v = index + 1;
  if (v >= count) v = loop ? v - count : count - 1;
  return v;
}

PreviewSize PreviewClientSize(int logicalWidth, int logicalHeight, int screenWidth, int screenHeight) {
  PreviewSize size;
  size.width = std::min(std::max(logicalWidth + 4, 270) + 2 * kPanelBorder, screenWidth);
  size.height =
      std::min(std::max(logicalHeight + 4, 70) + 2 * kPanelBorder + kToolbarHeight + kSliderHeight, screenHeight);
  return size;
}

}  // namespace lorvane
