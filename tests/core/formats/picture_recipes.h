// Builds BMP, ICO, CUR and ANI file bytes for the tests from short recipes,
// so that every fixture says what it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lorvane {
class GIFImage;
}

namespace lorvane::test {

using ByteVector = std::vector<uint8_t>;

// Little-endian writer.
struct ByteWriter {
  ByteVector data;
  ByteWriter& u8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  ByteWriter& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  ByteWriter& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  ByteWriter& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteWriter& id(const char* fourCC) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(fourCC[i]));
    return *this;
  }
  ByteWriter& raw(const ByteVector& v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
  }
};

// ---- BMP ------------------------------------------------------------------

struct BmpRecipe {
  int width = 1;
  int height = 1;
  int bits = 24;
  bool topDown = false;      // negative height
  bool coreHeader = false;   // 12-byte header, 3-byte table entries
  uint32_t compression = 0;  // 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<uint32_t> table;  // 0x00RRGGBB
  std::vector<uint32_t> masks;  // bit-field masks, written after the header
  // Pixel data exactly as stored (rows padded to 4 bytes, or RLE codes).
  ByteVector pixels;
};
ByteVector BuildBmp(const BmpRecipe& recipe);

// Packs top-row-first pixel values of bits each into bottom-up DIB rows.
ByteVector DibRows(int width, int height, int bits, const std::vector<uint32_t>& pixels);

// ---- ICO / CUR ------------------------------------------------------------

struct IconRecipe {
  int width = 2;
  int height = 2;
  int bits = 8;
  std::vector<uint32_t> table;   // 0x00RRGGBB, for 1, 4 and 8 bits
  // Top row first: palette indices for 1, 4 and 8 bits, 0xAARRGGBB for 16
  // (as 5-5-5), 24 and 32 bits (alpha kept only at 32 bits).
  std::vector<uint32_t> pixels;
  std::vector<bool> transparent;  // AND mask, top row first; empty: opaque
  bool withMask = true;           // false leaves the AND rows out
  ByteVector png;                 // when set, stored instead of a DIB
  int hotspotX = 0;
  int hotspotY = 0;
  int64_t claimedSize = -1;    // directory's image size; -1: the real one
  int64_t claimedOffset = -1;  // directory's image offset; -1: the real one
};

// type 1 (icon) or 2 (cursor); images follow the directory in order.
ByteVector BuildIconFile(int type, const std::vector<IconRecipe>& images);

// A width x height icon of one 8-bit colour whose left column is masked out.
IconRecipe SolidIcon(int width, int height, uint32_t rgb, int bits = 8);

// ---- RIFF / ANI -----------------------------------------------------------

// id, size (claimedSize when >= 0, else the data's), data, pad byte when odd.
ByteVector Chunk(const char* id, const ByteVector& data, int64_t claimedSize = -1);
// "anih" with the nine values; size bytes of them (36 normally; more are
// zero-padded).
ByteVector AniHeaderChunk(uint32_t frames, uint32_t steps, uint32_t flags = 1, int size = 36);
ByteVector SeqChunk(const std::vector<int32_t>& steps);
// "LIST" with its type and the sub-chunks.
ByteVector ListChunk(const char* type, const std::vector<ByteVector>& chunks);
// "RIFF" form with the chunks.
ByteVector Riff(const char* form, const std::vector<ByteVector>& chunks);
// An "icon" sub-chunk holding the icon file.
ByteVector IconChunk(const ByteVector& iconFile);

// ---- Files and documents ----------------------------------------------------

// A file in a fresh temporary folder, removed with the object.
class TempFile {
 public:
  TempFile(const std::string& name, const ByteVector& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// What the editor's Insert does: the registry loads the file, an empty
// picture is not inserted, anything else becomes a new frame. Returns
// whether a frame was added; errors propagate.
bool InsertPicture(GIFImage& document, const std::string& path);

}  // namespace lorvane::test
