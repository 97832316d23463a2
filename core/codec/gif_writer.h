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
  // Writes each line as a data sub-block, then the block terminator. A line
  // longer than a sub-block holds (255 bytes) goes out as several, cut
  // between characters (UTF-8), so nothing typed is lost; it reads back as
  // several lines. With comment set, an empty line is written as a sub-block
  // holding a line break ("\r\n"), which the reader turns back into an empty
  // line; otherwise empty lines are skipped (a length of 0 would end the
  // blocks).
  static void WriteSubBlocks(Stream& stream, const StringList& lines, bool comment = false);
};

}  // namespace lorvane
