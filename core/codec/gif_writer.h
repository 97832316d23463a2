// Writing a document as GIF data: header, logical screen, global table,
// looping block, frames with their extensions and encoded rasters, trailing
// comment, trailer. Rasters are copied as they are; frames without one are
// encoded first.
#pragma once

#include "model/gif_types.h"

namespace lorvane {

class GIFImage;
class Stream;

class GIFWriter {
 public:
  // Writes the document to the stream in one write, preceded by the data's
  // byte count (4 bytes, little-endian) when withLength is set.
  static void WriteGIF(GIFImage& image, Stream& stream, bool withLength);
  // Writes each line as a data sub-block (at most 255 bytes, empty lines
  // skipped), then the block terminator.
  static void WriteSubBlocks(Stream& stream, const StringList& lines);
};

}  // namespace lorvane
