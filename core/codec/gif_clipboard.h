// The GIF document on the clipboard: the format name and the block layout.
//
// Block: 4 bytes L (signed, little-endian), then L bytes of GIF data from
// "GIF" to the trailer. A block handed back larger than 4 + L is fine; the
// surplus is ignored. The document places this block before a plain bitmap
// of its first frame, so a paste finds the GIF data first.
#pragma once

namespace lorvane {

inline constexpr const char* kGIFClipboardFormat = "GIF Image";

}  // namespace lorvane
