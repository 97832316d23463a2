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

}  // namespace lorvane
