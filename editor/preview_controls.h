// The preview window's rules without the window: which buttons are
// enabled, where stepping goes, how large the window is made for an
// animation, and where the picture is drawn in it.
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
// toolbar and the slider below. The window with its frame (frameWidth and
// frameHeight more than the client area, as the desktop draws it) is never
// larger than the screen's area.
PreviewSize PreviewClientSize(int logicalWidth, int logicalHeight, int screenWidth, int screenHeight,
                              int frameWidth = 0, int frameHeight = 0);

struct PictureRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// Where the picture goes in a view: centred at its own size when it fits;
// a picture wider or higher than the view is scaled down, keeping its
// proportions, to the largest size that fits (at least one pixel a side),
// and centred, so that it is seen whole.
PictureRect FitPicture(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight);

}  // namespace lorvane
