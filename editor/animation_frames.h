// Pictures inserted at any place of the animation, an animated GIF with all
// its frames: what Insert does for one picture at the end, for command
// lines and for dropping whole animations in.
#pragma once

#include <string>
#include <vector>

namespace lorvane {

class DocumentCommands;

// Loads each file through the picture registry and puts its frames, in
// order, before frame at (0..Count; Count: at the end), as one step of the
// undo history. A GIF brings every frame as it is (raster, delay, disposal,
// position, comment and the blocks kept with it, drawn with a table of its
// own); any other picture becomes one frame, encoded as Insert encodes it.
// An index outside 0..Count raises the list's error before anything is
// loaded; a file that cannot be loaded raises its error, naming the file,
// with the files before it inserted.
void InsertPictures(DocumentCommands& commands, const std::vector<std::string>& paths, int at);

}  // namespace lorvane
