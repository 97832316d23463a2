/*
 * Turns recipes into the bytes of BMP, ICO/CUR and RIFF files. DibRows packs top-row-first pixel
 * values into bottom-up rows padded to four bytes, and BuildBmp and the icon image writer place
 * those rows after their headers and colour tables. BuildIconFile builds every image first, so the
 * directory can carry real sizes and running offsets unless a recipe claims others. The RIFF
 * helpers all go through Chunk, so every chunk gets its size and pad byte the same way, and
 * nesting is done by passing in finished chunks. TempFile puts the bytes on disk for the loaders,
 * and InsertPicture feeds a loaded picture into a document.
 */
#include "core/formats/picture_recipes.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "model/gif_image.h"
#include "platform/picture_registry.h"

namespace lorvane::test {
namespace {

// Bytes per stored row, rounded up to whole 32-bit words: 3 pixels at 24 bits is 72 bits, (72 +
// 31) / 32 = 3 words, so 12 bytes.
size_t RowBytes(int width, int bits) { return ((size_t(width) * bits + 31) / 32) * 4; }

// Sub-byte depths OR into place, so the row must start zeroed; at 1 bit pixel x takes bit 7 - x %
// 8, and at 4 bits an even x takes the high nibble. Depths other than the six listed write
// nothing.
void PutBits(ByteVector& row, int x, int bits, uint32_t value) {
  switch (bits) {
    case 1: row[x / 8] |= static_cast<uint8_t>((value & 1) << (7 - x % 8)); break;
    case 4: row[x / 2] |= static_cast<uint8_t>((value & 15) << (x % 2 ? 0 : 4)); break;
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 16: {
      // 0x00RRGGBB to 5-5-5
      const uint16_t v = static_cast<uint16_t>((((value >> 19) & 31) << 10) | (((value >> 11) & 31) << 5) |
                                               ((value >> 3) & 31));
      // Low byte first: 0xFF0000 gives red 31, so v is 0x7C00, stored as 00 7C.
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      break;
    }
    case 24:
      // The low byte of 0x00RRGGBB is blue, so bytes go blue, green, red.
      row[3 * x] = uint8_t(value);
      row[3 * x + 1] = uint8_t(value >> 8);
      row[3 * x + 2] = uint8_t(value >> 16);
      break;
    case 32:
      // All four bytes, alpha last, so 32-bit pixels keep the alpha of 0xAARRGGBB.
      for (int i = 0; i < 4; ++i) row[4 * x + i] = uint8_t(value >> (8 * i));
      break;
  }
}

}  // namespace

ByteVector DibRows(int width, int height, int bits, const std::vector<uint32_t>& pixels) {
  ByteVector out;
  // The last picture row is written first; pixels must hold at least width * height values.
  for (int y = height - 1; y >= 0; --y) {
    ByteVector row(RowBytes(width, bits), 0);
    for (int x = 0; x < width; ++x) PutBits(row, x, bits, pixels[size_t(y) * width + x]);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

ByteVector BuildBmp(const BmpRecipe& r) {
  // With the default recipe the pixels start at 14 + 40 + 0 = 54; a core table takes 3 bytes per
  // entry, an info table 4, and each mask 4 more.
  const size_t headerSize = r.coreHeader ? 12 : 40;
  const size_t tableBytes = r.table.size() * (r.coreHeader ? 3 : 4) + r.masks.size() * 4;
  const size_t offset = 14 + headerSize + tableBytes;
  ByteWriter w;
  // File header: signature, total file size, a zero for the two reserved words, and the pixel
  // offset.
  w.u8('B').u8('M').u32(uint32_t(offset + r.pixels.size())).u32(0).u32(uint32_t(offset));
  if (r.coreHeader) {
    w.u32(12).u16(uint16_t(r.width)).u16(uint16_t(r.height)).u16(1).u16(uint16_t(r.bits));
  } else {
    // The image size field is taken from the stored pixels, and colours used from the table size.
    w.u32(40).s32(r.width).s32(r.topDown ? -r.height : r.height).u16(1).u16(uint16_t(r.bits));
    w.u32(r.compression).u32(uint32_t(r.pixels.size())).u32(0).u32(0).u32(uint32_t(r.table.size())).u32(0);
  }
  // Masks come before the table, matching their share of tableBytes.
  for (uint32_t m : r.masks) w.u32(m);
  for (uint32_t c : r.table) {
    w.u8(uint8_t(c)).u8(uint8_t(c >> 8)).u8(uint8_t(c >> 16));
    if (!r.coreHeader) w.u8(0);
  }
  // Pixels are copied as given, so row padding or RLE codes are up to the recipe.
  w.raw(r.pixels);
  return w.data;
}

namespace {

ByteVector IconImageBytes(const IconRecipe& r) {
  // A PNG image is stored as is, with no DIB header or AND mask.
  if (!r.png.empty()) return r.png;
  ByteWriter w;
  // The declared height is doubled because the AND mask rows follow the colour rows.
  w.u32(40).s32(r.width).s32(2 * r.height).u16(1).u16(uint16_t(r.bits)).u32(0).u32(0).u32(0).u32(0);
  w.u32(r.bits <= 8 ? uint32_t(r.table.size()) : 0).u32(0);
  for (uint32_t c : r.table) w.u8(uint8_t(c)).u8(uint8_t(c >> 8)).u8(uint8_t(c >> 16)).u8(0);
  w.raw(DibRows(r.width, r.height, r.bits, r.pixels));
  if (r.withMask) {
    // One bit per pixel, 1 where transparent; pixels with no flag stay opaque, and flags beyond
    // width * height are ignored.
    std::vector<uint32_t> mask(size_t(r.width) * r.height, 0);
    for (size_t i = 0; i < r.transparent.size() && i < mask.size(); ++i) mask[i] = r.transparent[i] ? 1 : 0;
    w.raw(DibRows(r.width, r.height, 1, mask));
  }
  return w.data;
}

}  // namespace

ByteVector BuildIconFile(int type, const std::vector<IconRecipe>& images) {
  std::vector<ByteVector> blobs;
  for (const IconRecipe& r : images) blobs.push_back(IconImageBytes(r));
  ByteWriter w;
  w.u16(0).u16(uint16_t(type)).u16(uint16_t(images.size()));
  // Each directory entry is 16 bytes after the 6-byte header, so one image starts at offset 22.
  size_t offset = 6 + 16 * images.size();
  for (size_t i = 0; i < images.size(); ++i) {
    const IconRecipe& r = images[i];
    // Width and height are cut to a byte, so 256 is written as 0; the colour count is 2^bits up to
    // 8 bits, else 0.
    w.u8(uint8_t(r.width)).u8(uint8_t(r.height)).u8(r.bits <= 8 ? uint8_t(1u << r.bits) : 0).u8(0);
    if (type == 2)
      w.u16(uint16_t(r.hotspotX)).u16(uint16_t(r.hotspotY));
    else
      w.u16(1).u16(uint16_t(r.bits));
    w.u32(r.claimedSize >= 0 ? uint32_t(r.claimedSize) : uint32_t(blobs[i].size()));
    w.u32(r.claimedOffset >= 0 ? uint32_t(r.claimedOffset) : uint32_t(offset));
    // The running offset grows by the real size even when a size is claimed, so later entries
    // still point at their own images.
    offset += blobs[i].size();
  }
  for (const ByteVector& b : blobs) w.raw(b);
  return w.data;
}

IconRecipe SolidIcon(int width, int height, uint32_t rgb, int bits) {
  IconRecipe r;
  r.width = width;
  r.height = height;
  r.bits = bits;
  // Index 0 is black and index 1 the colour; every pixel is index 1, or the opaque colour above 8
  // bits.
  if (bits <= 8) r.table = {0x000000, rgb};
  r.pixels.assign(size_t(width) * height, bits <= 8 ? 1u : (0xFF000000u | rgb));
  r.transparent.assign(size_t(width) * height, false);
  // Only the first pixel of each row is masked, which is the left column.
  for (int y = 0; y < height; ++y) r.transparent[size_t(y) * width] = true;
  return r;
}

ByteVector Chunk(const char* id, const ByteVector& data, int64_t claimedSize) {
  ByteWriter w;
  // A claimed size replaces only the size field; the data is still written in full.
  w.id(id).u32(claimedSize >= 0 ? uint32_t(claimedSize) : uint32_t(data.size())).raw(data);
  // The pad byte keeps the next chunk on an even offset and is not counted in the size.
  if (data.size() % 2) w.u8(0);
  return w.data;
}

ByteVector AniHeaderChunk(uint32_t frames, uint32_t steps, uint32_t flags, int size) {
  ByteWriter w;
  w.u32(36).u32(frames).u32(steps).u32(0).u32(0).u32(0).u32(0).u32(6).u32(flags);
  // A size above 36 adds zero bytes; a smaller one cuts the nine values short.
  w.data.resize(size_t(size), 0);
  return Chunk("anih", w.data);
}

ByteVector SeqChunk(const std::vector<int32_t>& steps) {
  ByteWriter w;
  for (int32_t s : steps) w.s32(s);
  return Chunk("seq ", w.data);
}

ByteVector ListChunk(const char* type, const std::vector<ByteVector>& chunks) {
  ByteWriter w;
  w.id(type);
  for (const ByteVector& c : chunks) w.raw(c);
  return Chunk("LIST", w.data);
}

ByteVector Riff(const char* form, const std::vector<ByteVector>& chunks) {
  ByteWriter w;
  w.id(form);
  for (const ByteVector& c : chunks) w.raw(c);
  return Chunk("RIFF", w.data);
}

ByteVector IconChunk(const ByteVector& iconFile) { return Chunk("icon", iconFile); }

TempFile::TempFile(const std::string& name, const ByteVector& bytes) {
  // The process id keeps parallel test processes apart, and the shared counter gives each TempFile
  // of one process its own folder.
  static std::atomic<int> counter{0};
  dir_ = std::filesystem::temp_directory_path() /
         ("lorvane-formats-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir_);
  path_ = dir_ / name;
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open or write both throw.
  if (!out) throw std::runtime_error("cannot write " + path_.string());
}

TempFile::~TempFile() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ignored);
}

bool InsertPicture(GIFImage& document, const std::string& path) {
  std::unique_ptr<Graphic> picture = PictureRegistry::Instance().LoadPicture(path);
  if (picture->Empty()) return false;
  // The unique_ptr still owns the picture and frees it when the function returns.
  document.AppendFrame(picture.get());
  return true;
}

}  // namespace lorvane::test
