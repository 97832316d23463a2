// The block structure of GIF data without decoding it: where the screen,
// each frame's extensions, descriptor, colour table and raster lie, and
// the graphic control fields that decide how a frame is shown. For tools
// that rewrite a file block by block (the optimiser) rather than load it
// into a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

// A run of bytes in the parsed data: [Begin, End).
struct ByteSpan {
  size_t Begin = 0;
  size_t End = 0;
};

struct GIFLayoutFrame {
  // Extensions before the image other than graphic control (comments,
  // application blocks), in file order.
  std::vector<ByteSpan> OtherExtensions;
  int GraphicControls = 0;  // graphic control blocks seen for this image
  uint8_t Disposal = 0;     // 0..7 as stored
  uint32_t DelayMs = 0;     // the stored hundredths times 10
  bool UserInput = false;
  int TransparentIndex = -1;  // -1: no transparency
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  bool LocalTable = false;
  // The table the raster's indices refer to (local, else global) as
  // 0xRRGGBB values; empty when there is none.
  std::vector<uint32_t> Colors;
  ByteSpan Raster;  // code size byte, sub-blocks and terminator
};

struct GIFLayout {
  bool Version89a = false;
  int Width = 0, Height = 0;           // logical screen
  std::vector<uint32_t> GlobalColors;  // 0xRRGGBB; empty without a global table
  ByteSpan Screen;                     // header, screen descriptor and global table
  std::vector<GIFLayoutFrame> Frames;
  ByteSpan Tail;  // what follows the last image: trailing extensions and the trailer
};

// Splits the data into blocks. Raises EInvalidGraphicOperation for data
// that is not complete, well-formed GIF (a block running past the end, an
// unknown introducer, no trailer).
GIFLayout ParseGIFLayout(const uint8_t* data, size_t size);

}  // namespace lorvane
