// GIFs whose frames are encoded at an LZW code size other than their colour
// depth, the way optimisers write them, with our own encoder.
#pragma once

#include "support/gif_builder.h"

namespace lorvane::test {

// Three 24 x 16 frames encoded at code size k (2..7) that use only the
// first 2^k colours of a global table of 2^(k+1) colours (256 for k = 7).
Bytes NarrowCodeSizeGif(int k);

// Three 24 x 16 frames over a global table of 2^k colours (k 1..7), encoded
// at code size k + 1: the first is opaque, the later ones use index 2^k,
// just past the table, as their transparent index for every pixel that does
// not change, and leave their picture in place.
Bytes TransparentPastTableGif(int k);

}  // namespace lorvane::test
