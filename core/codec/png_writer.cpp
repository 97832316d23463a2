/*
 * Builds a PNG file in memory: the signature, then IHDR, IDAT and IEND chunks, each framed by
 * Chunk with its length and CRC. The pixel rows, each behind a filter byte, go into one zlib
 * stream of stored blocks, so the data is copied uncompressed and only wrapped with block headers
 * and an Adler-32 sum.
 */
#include "codec/png_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace lorvane {
namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Table of the reflected CRC-32 that PNG uses, built once on the first call.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& data) {
  // A zlib header for deflate with no preset dictionary; its check bits make the pair (0x7801 =
  // 30721 = 31 x 991) a multiple of 31.
  std::vector<uint8_t> z = {0x78, 0x01};
  z.reserve(data.size() + data.size() / 65535 * 5 + 16);
  size_t pos = 0;
  // A do-while, so empty data still gets one final block of length 0 and the stream is never
  // without a block.
  do {
    const size_t len = std::min<size_t>(data.size() - pos, 65535);
    const bool last = pos + len == data.size();
    // Only whole bytes have been written so far, so the 3-bit block header (final flag, stored
    // type) fills one byte with its padding; LEN and NLEN follow, little-endian.
    z.push_back(last ? 1 : 0);
    z.insert(z.end(), {uint8_t(len), uint8_t(len >> 8), uint8_t(~len), uint8_t(~len >> 8)});
    z.insert(z.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
             data.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < data.size());
  // Adler-32 of the uncompressed data, written big-endian after the blocks; for empty data it
  // stays 1.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  return z;
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length, hence typeAt; the pointer is taken after
  // the inserts, which may move the buffer.
  Put32(out, Crc32(out.data() + typeAt, 4 + data.size()));
}

}  // namespace

std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(std::begin(signature), std::end(signature));

  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.push_back(8);                     // bits per channel
  header.push_back(6);                     // truecolour with alpha
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
  Chunk(out, "IHDR", header);

  // Each row led by its filter byte (0, none).
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(height) * (1 + rowBytes));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * rowBytes);
    rows.insert(rows.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  Chunk(out, "IDAT", ZlibStored(rows));
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace lorvane
