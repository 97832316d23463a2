// Frame edits that keep the animation's look. Frames of an optimised GIF
// store only what changes (a smaller rectangle, transparent pixels, a
// disposal method), so taking a frame out or swapping two changes what every
// later frame shows. These functions do the edit and then rewrite only the
// frames that need it, so that every frame shows the picture it showed
// before, as RgbaPlayback composes it (which browsers agree with), "nothing
// drawn" pixels included.
//
// A rewritten frame gets a new raster of its own (never written into one
// another frame or an undo step may share), drawing the smallest rectangle
// that holds what differs from the picture under it, pixels already right
// transparent, in a local table of exactly the colours it draws. Its delay,
// comment and other blocks stay. Frames are changed only through the model's
// operations: SetDisposal, and Assign from a copy of the frame encoded in a
// document of its own (so that the edited document never gains a global
// table or background colour, and no progress handler runs); the document
// is notified of each change.
//
// What may change, besides the frames after the edit point: the frame just
// before a frame that must show less than the one before it (pixels it must
// leave undrawn): that frame gets the disposal "restore to background", and
// when what must be cleared reaches beyond its rectangle, a raster enlarged
// with transparent pixels (it still shows what it showed). So after a Delete
// at k, frames k-1 on; after a move between a and a+1, frames a-1 on.
//
// A rewritten frame needs more than 255 colours (plus the transparent one)
// only when the pictures it joins come from different colour tables; then,
// and only then, it keeps the 255 colours most of its pixels have and gives
// the rest the nearest of them, and the frames after it are rewritten
// against what it shows. Everything else is exact.
//
// Cost: the frames up to the edit point are composed from the last one that
// hides everything before it; after it, frames are composed until the
// animation shows again what it showed (usually one or two frames), at most
// to the end. A few logical-screen sized RGBA pictures are held, never one
// per frame.
#pragma once

#include <functional>
#include <memory>

namespace lorvane {

class Bitmap;
class GIFImage;

// Composes what the frames from index on show, runs remove (which must take
// frame index, and only it, out of the document), then rewrites the frames
// from index on that need it so that each shows what it showed. An index
// outside the frames just runs remove. The logical screen is kept as remove
// leaves it (a rewritten frame lies within the screen the document had).
void KeepLookAfterRemoving(GIFImage& image, int index, const std::function<void()>& remove);

// Moves frame from to to (neighbours: to = from +- 1; GIFImage::MoveFrame,
// which makes to the current frame) so that each frame keeps its own full
// picture. Indices outside the frames raise the list's index error before
// anything changes; from == to changes nothing.
void KeepLookAfterMoving(GIFImage& image, int from, int to);

// Frame index's full picture as playback shows it, logical-screen sized:
// an 8-bit (or 1- or 4-bit) palette bitmap of exactly the colours shown,
// transparent (Transparent() true, its TransparentColor a colour of its own)
// where nothing is drawn when anything is undrawn. A picture of more colours
// than a palette holds comes as a 24-bit bitmap. nullptr for an index outside
// the frames or a screen of no pixels.
std::unique_ptr<Bitmap> ComposedPicture(GIFImage& image, int index);

}  // namespace lorvane
