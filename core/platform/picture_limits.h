// How large a picture Lorvane takes in: one set of limits that every reader
// of outside data obeys (GIF frames, BMP, ICO and CUR, the animated-cursor
// strip, the clipboard, the other formats' loaders) and that pictures are
// checked against when they enter a document. A picture is refused before
// memory is taken for it.
//
// The defaults take any real picture: GIF's largest sides, and 2^27 pixels
// (16384 x 8192; 128 MiB at 8 bits, 512 MiB at the 32 bits pictures are
// drawn in). Callers that want less (the fuzz targets, for their speed) set
// their own. Process-wide, like the reduction method: set it before reading.
#pragma once

#include <cstdint>
#include <string>

namespace lorvane {

struct PictureLimits {
  int32_t MaxWidth = 65535;              // pixels
  int32_t MaxHeight = 65535;             // pixels
  int64_t MaxPixels = int64_t(1) << 27;  // width x height of one picture
  // The frames of one GIF file read from data may claim MaxPixels plus this
  // many pixels for every byte of the data, in all. LZW describes at most
  // about 2730 pixels per byte (strings of up to 4091 pixels in 12-bit
  // codes), so no real file comes near; a file of a few bytes that claims
  // thousands of large frames, whose missing pixels decode as 0, does.
  int64_t MaxDocumentPixelsPerByte = 4096;

  // Whether a picture of this size is within the limits (sizes below 0 are
  // not).
  bool Allows(int64_t width, int64_t height) const {
    return width >= 0 && height >= 0 && width <= MaxWidth && height <= MaxHeight && width * height <= MaxPixels;
  }
};

// The limits in force; the defaults until SetPictureLimits.
const PictureLimits& CurrentPictureLimits();
void SetPictureLimits(const PictureLimits& limits);

// Text for messages: "at most 65535 x 65535 and 134217728 pixels".
std::string DescribePictureLimits(const PictureLimits& limits);

}  // namespace lorvane
