// Pictures inserted at any place of the animation, an animation with all
// its frames (a GIF's, an animated cursor's steps, an animated WebP's):
// what Insert does for one picture at the end, for command lines and for
// dropping whole animations in.
#pragma once

#include <string>
#include <vector>

namespace lorvane {

class DocumentCommands;
class Graphic;

// Loads each file through the picture registry and puts its frames, in
// order, before frame at (0..Count; Count: at the end), as one step of the
// undo history.
// - A GIF brings every frame as it is (raster, delay, disposal, position,
//   comment and the blocks kept with it, drawn with a table of its own).
// - An animated cursor of more than one step brings a frame per step, in
//   the order of its sequence: the step's icon, transparent where masked,
//   shown for the step's rate (1/60 s, rounded to hundredths).
// - An animation Qt's plugins read (an animated WebP) brings each frame as
//   the plugin composes it, with its time rounded to hundredths.
// Frames of cursors and WebP are encoded as Insert encodes a picture, at
// (0, 0), and restore the background after them, so that each shows alone.
// Any other picture becomes one frame, encoded as Insert encodes it.
// An index outside 0..Count raises the list's error before anything is
// loaded; a file that cannot be loaded, or of which a frame cannot be
// made, raises its error, naming the file, with the files before it
// inserted and none of its own frames.
void InsertPictures(DocumentCommands& commands, const std::vector<std::string>& paths, int at);

// True when InsertPictures makes more than one frame of the loaded picture:
// an animated GIF, a cursor of several steps, an animated WebP.
bool IsAnimation(Graphic& picture);

}  // namespace lorvane
