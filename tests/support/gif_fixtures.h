// Small ready-made GIF documents for tests.
#pragma once

#include "support/gif_builder.h"

namespace lorvane {
class GIFImage;
}

namespace lorvane::test {

// A 4 x 2 single frame on a 4 x 2 screen with the global table
// black, red, green, blue.
Bytes SingleFrameGif(const char* version);
// Three 4 x 2 frames with delays 10, 20, 30 hundredths; frame 1 has a local
// table; frame 2 is transparent on index 0.
Bytes ThreeFrameGif();

// Loads bytes into the document through LoadFromStream (or ReadGIF without
// decoding the first frame).
void LoadGif(GIFImage& image, const Bytes& bytes, bool decodeFirstFrame = true);

}  // namespace lorvane::test
