// Fingerprints of a document for the command fuzzer: text that is equal for
// two documents exactly when a user sees and saves the same animation.
#pragma once

#include <string>

namespace lorvane {
class GIFImage;
}

namespace lorvane::fuzz {

// Everything a user can see or save: the screen, version, background,
// loop and repeats, the comment, the global table, and for each frame its
// place, delay, disposal, transparent colour, comment, table and decoded
// pixels. The current frame is left out: it changes without a step.
std::string Fingerprint(GIFImage& document);

// What a saved file must give back when it is opened again: the frames,
// their delays, disposals, positions and pixels (transparent ones as such),
// the comment, and of an animation its loop and repeats.
std::string SavedFingerprint(GIFImage& document);

}  // namespace lorvane::fuzz
