// Reading a bitmap's pixels as bottom-up DIB rows of 1, 4 or 24 bits,
// whatever form the bitmap holds them in (indexed, true colour, device form).
#pragma once

#include <cstdint>

#include "platform/graphic.h"

namespace lorvane {

class Bitmap;

// Writes the bitmap's pixels into rows: GetHeight() rows, the bottom row
// first, each ScanLineBytes(GetWidth(), bitCount, 32) bytes. Only pixel
// bytes are written; padding keeps what rows held. bitCount is 1, 4 or 24.
// For 1 and 4 bits, table (2 or 16 entries) receives the fixed table of that
// depth: black and white, or the standard 16 colours (black, six dark
// colours, silver, gray, six bright colours, white). Each pixel gets the
// index of its nearest colour (squared distance, ties to the lower index).
// The bitmap is not changed, also when it is in device form.
void ReadBitmapRows(Bitmap& bitmap, int bitCount, uint8_t* rows, RGBQuad* table);

}  // namespace lorvane
