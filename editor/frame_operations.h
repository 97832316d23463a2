// Frame edits beyond the toolbar's: several frames deleted or moved at once,
// frames duplicated, the order reversed, every delay scaled, chosen frames
// turned gray, every comment removed. Each is one step of the undo history
// (DocumentCommands::Edit), and the ones that take frames out, move them or
// reorder them keep the frames' look when the layer does
// (DocumentCommands::KeepFramesLook): every frame still shows the picture
// it showed.
//
// Frame lists are indices of the document's frames, ascending, each once;
// callers check them (an index outside the frames raises the list's error).
#pragma once

#include <vector>

namespace lorvane {

class DocumentCommands;

// Deletes the frames, as Delete does each (the frames' look kept).
void DeleteFrames(DocumentCommands& commands, const std::vector<int>& frames);

// Moves the frames, in their order, so that the first of them becomes frame
// to and the others follow it: to is 0..Count - frames.size(). Made of the
// neighbour moves Move Up and Move Down make, so the look is kept as theirs.
void MoveFrames(DocumentCommands& commands, const std::vector<int>& frames, int to);

// Puts a copy of each frame right after it: the two show the frame's
// picture one after the other. With the look kept, a frame that restores
// its area to the background leaves its picture for its copy instead, and
// the copy restores it.
void DuplicateFrames(DocumentCommands& commands, const std::vector<int>& frames);

// The last frame first. With the look kept, each frame shows in the new
// order the picture it showed: a frame that does not cover the whole screen
// with pixels of its own becomes its whole picture (encoded without loss
// when the picture has at most 256 colours, as frames of one colour table
// do), and a frame before one with undrawn pixels restores to the
// background. Delays and comments stay with their frames.
void ReverseFrames(DocumentCommands& commands);

// Plays the animation speed times as fast: every delay is divided by speed
// (> 0), rounded to the hundredth a file holds; a delay that was not 0
// stays at least 1.
void ScaleDelays(DocumentCommands& commands, double speed);

// Turns the frames gray, as Grayscale turns a whole document: a frame drawn
// with the global colour table is given a table of its own first, so that
// the others keep their colours.
void GrayscaleFrames(DocumentCommands& commands, const std::vector<int>& frames);

// The document's comment and every comment block of every frame go.
void RemoveComments(DocumentCommands& commands);

}  // namespace lorvane
