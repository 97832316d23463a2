// The preview window's rules without the window: which buttons are
// enabled, where stepping goes, and how large the window is made for an
// animation.
#pragma once

namespace lorvane {

struct PreviewButtons {
  bool play = false;
  bool stop = false;
  bool rewind = false;
  bool back = false;
  bool next = false;
  bool fastForward = false;
};

// For `count` frames, frame `index` shown, playing or not, looping or not.
PreviewButtons PreviewButtonStates(int count, int index, bool playing, bool loop);

// The frame one step back or forward: past either end it wraps round when
// looping and stays at the end otherwise.
int StepBack(int index, int count, bool loop);
int StepForward(int index, int count, bool loop);

struct PreviewSize {
  int width = 0;
  int height = 0;
};

// The window's client size for an animation of the given logical size: the
// picture area at least 270 x 70 plus the panel's border and bevel, the
// toolbar and the slider below, never larger than the screen.
PreviewSize PreviewClientSize(int logicalWidth, int logicalHeight, int screenWidth, int screenHeight);

}  // namespace lorvane
