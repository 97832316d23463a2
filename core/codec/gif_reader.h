// Parsing GIF data (87a and 89a) into a document: header, logical screen,
// global colour table, extensions and images. Rasters are copied still
// encoded; nothing here decodes pixels.
#pragma once

#include <cstdint>

namespace lorvane {

class GIFImage;
class Stream;

class GIFReader {
 public:
  // Reads size bytes of GIF data from the stream's position into the
  // document, replacing its content, and decodes frame 0 when asked.
  static void ReadGIF(GIFImage& image, int64_t size, Stream& stream, bool decodeFirstFrame);
};

namespace gif_reader_internal {

// Colour entries looked at so far (in this process) to keep transparent
// entries unique: lets tests bound the work a file can cause.
uint64_t EntriesExamined();

}  // namespace gif_reader_internal

}  // namespace lorvane
