/*
 * Connects the tests to giflib. GiflibEncode drives giflib's encoder from a GifSpec, writing into
 * a byte vector through a write callback. GiflibDecode reads bytes back through a read callback
 * into GiflibFrame records. GiflibCompose replays the decoded frames on a canvas, applying
 * disposal, and reports each shown picture to a callback. The generators produce index patterns
 * and palettes that depend only on their seed, so fixtures repeat from run to run.
 */
#include "support/giflib_util.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace lorvane::test {
namespace {

int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  // UserData is the Bytes passed to EGifOpen, and reporting the full length tells giflib that
  // every write succeeded.
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct ReadState {
  const Bytes* data;
  size_t pos;
};

int ReadFromBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* state = static_cast<ReadState*>(gif->UserData);
  // Near the end the read is short, and it returns 0 once pos reaches the size, so pos never
  // passes the data.
  size_t n = std::min<size_t>(static_cast<size_t>(length), state->data->size() - state->pos);
  std::memcpy(buffer, state->data->data() + state->pos, n);
  state->pos += n;
  return static_cast<int>(n);
}

ColorMapObject* MakeMap(const std::vector<Rgb>& table) {
  // An empty table gives a null map, so no table is written.
  if (table.empty()) return nullptr;
  std::vector<GifColorType> colors(table.size());
  for (size_t i = 0; i < table.size(); ++i) colors[i] = GifColorType{table[i].r, table[i].g, table[i].b};
  // GifMakeMapObject rejects counts that are not a power of two, and that failure is turned into
  // an exception.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), colors.data());
  if (!map) throw std::runtime_error("giflib: bad colour map size");
  return map;
}

void Check(int result, GifFileType* gif, const char* what) {
  if (result == GIF_ERROR) {
    // gif can be null here, in which case error code 0 is reported.
    int error = gif ? gif->Error : 0;
    throw std::runtime_error(std::string("giflib: ") + what + ": " + (GifErrorString(error) ? GifErrorString(error) : "?"));
  }
}

}  // namespace

Bytes GiflibEncode(const GifSpec& spec) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  if (!gif) throw std::runtime_error("giflib: EGifOpen failed");
  // The loop extension, comments and graphic control blocks all need version 89a; otherwise 87a is
  // written.
  bool needs89 = spec.loopCount >= 0 || !spec.comment.empty();
  for (const auto& f : spec.frames) needs89 = needs89 || f.delay >= 0;
  EGifSetGifVersion(gif, needs89);
  ColorMapObject* global = MakeMap(spec.globalTable);
  // The colour resolution follows the table's bit depth, or is 8 when there is no table.
  int colorRes = global ? global->BitsPerPixel : 8;
  Check(EGifPutScreenDesc(gif, spec.width, spec.height, colorRes, spec.background, global), gif, "screen");
  // giflib keeps its own copy of the map, so ours is freed at once.
  GifFreeMapObject(global);
  if (spec.loopCount >= 0) {
    Check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "loop");
    Check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), gif, "loop");
    unsigned char block[3] = {1, static_cast<unsigned char>(spec.loopCount & 0xFF),
                              static_cast<unsigned char>(spec.loopCount >> 8)};
    Check(EGifPutExtensionBlock(gif, 3, block), gif, "loop");
    Check(EGifPutExtensionTrailer(gif), gif, "loop");
  }
  for (const GifFrameSpec& f : spec.frames) {
    if (f.delay >= 0) {
      // The layout matches GifBuilder::GraphicControl without the user-input bit; a frame with a
      // negative delay gets no graphic control block.
      unsigned char gce[4] = {
          static_cast<unsigned char>(((f.disposal & 7) << 2) | (f.transparentIndex >= 0 ? 1 : 0)),
          static_cast<unsigned char>(f.delay & 0xFF), static_cast<unsigned char>(f.delay >> 8),
          static_cast<unsigned char>(f.transparentIndex >= 0 ? f.transparentIndex : 0)};
      Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), gif, "graphic control");
    }
    ColorMapObject* local = MakeMap(f.localTable);
    Check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local), gif, "image");
    GifFreeMapObject(local);
    // f.indices must hold width * height indices, top row first.
    std::vector<GifPixelType> row(static_cast<size_t>(f.width));
    auto putRow = [&](int y) {
      std::memcpy(row.data(), f.indices.data() + static_cast<size_t>(y) * f.width, row.size());
      Check(EGifPutLine(gif, row.data(), f.width), gif, "line");
    };
    if (f.interlaced) {
      // The encoder takes rows in the order they are stored.
      const int offsets[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = offsets[pass]; y < f.height; y += steps[pass]) putRow(y);
    } else {
      for (int y = 0; y < f.height; ++y) putRow(y);
    }
  }
  // The comment is written after all images, just before the trailer.
  if (!spec.comment.empty()) Check(EGifPutComment(gif, spec.comment.c_str()), gif, "comment");
  // Closing writes the trailer and frees the handle.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("giflib: close failed");
  return out;
}

std::vector<GiflibFrame> GiflibDecode(const Bytes& bytes) {
  ReadState state{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&state, ReadFromBytes, &error);
  if (!gif) throw std::runtime_error("giflib: DGifOpen failed");
  if (DGifSlurp(gif) == GIF_ERROR) {
    // The error code is read before closing, because closing frees gif.
    int e = gif->Error;
    DGifCloseFile(gif, &error);
    throw std::runtime_error(std::string("giflib: DGifSlurp: ") + GifErrorString(e));
  }
  std::vector<GiflibFrame> frames;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GiflibFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.interlaced = image.ImageDesc.Interlace;
    // RasterBits holds width * height indices, which are copied into the frame.
    frame.indices.assign(image.RasterBits, image.RasterBits + size_t(frame.width) * frame.height);
    // A local map takes priority over the global one; with neither, frame.colors stays empty.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (map)
      for (int c = 0; c < map->ColorCount; ++c)
        frame.colors.push_back(Rgb{map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
    GraphicsControlBlock control;
    // Frames without a graphic control block keep GiflibFrame's default values.
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
      frame.transparentIndex = control.TransparentColor;
    }
    frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  return frames;
}

void GiflibCompose(const Bytes& gif, int& width, int& height,
                   const std::function<void(const GiflibPicture& picture)>& shown) {
  ReadState state{&gif, 0};
  int error = 0;
  // The file is opened only to read the screen size; GiflibDecode then reads the bytes again with
  // its own state.
  GifFileType* file = DGifOpen(&state, ReadFromBytes, &error);
  if (!file) throw std::runtime_error("giflib: DGifOpen failed");
  width = file->SWidth;
  height = file->SHeight;
  DGifCloseFile(file, &error);
  const std::vector<GiflibFrame> frames = GiflibDecode(gif);

  GiflibPicture picture;
  // The canvas starts as all zero, which is black with zero alpha.
  picture.pixels.assign(static_cast<size_t>(width) * height, 0);
  std::vector<uint32_t> saved;
  auto at = [&](int x, int y) -> uint32_t& { return picture.pixels[static_cast<size_t>(y) * width + x]; };
  for (const GiflibFrame& frame : frames) {
    if (frame.disposal > 3) throw std::runtime_error("disposal above 3");
    // The frame is clipped to the screen at its right and bottom edges.
    const int right = std::min(width, frame.left + frame.width), bottom = std::min(height, frame.top + frame.height);
    // For disposal 3, the canvas is saved before drawing and restored after the callback.
    if (frame.disposal == 3) saved = picture.pixels;
    for (int y = frame.top; y < bottom; ++y)
      for (int x = frame.left; x < right; ++x) {
        const int index = frame.indices[static_cast<size_t>(y - frame.top) * frame.width + (x - frame.left)];
        // Transparent pixels leave the canvas untouched; with index -1, no pixel matches.
        if (index == frame.transparentIndex) continue;
        if (index >= static_cast<int>(frame.colors.size())) throw std::runtime_error("pixel past the colour table");
        const Rgb& c = frame.colors[static_cast<size_t>(index)];
        // Opaque pixels are stored as 0xFFRRGGBB.
        at(x, y) = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
      }
    // The delay is in hundredths of a second, so 4 becomes 40 ms.
    picture.delayMs = frame.delay * 10;
    shown(picture);
    // Disposal 2 clears the frame's rectangle to 0, but only after the picture has been shown.
    if (frame.disposal == 2)
      for (int y = frame.top; y < bottom; ++y)
        for (int x = frame.left; x < right; ++x) at(x, y) = 0;
    if (frame.disposal == 3) picture.pixels = saved;
  }
}

std::vector<uint8_t> PhotoLikeIndices(int width, int height, int colors, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 6.0);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 0.5 + 0.25 * std::sin(x * 0.011 + y * 0.003) + 0.2 * std::cos(y * 0.017 - x * 0.005) +
                 0.05 * std::sin((x + y) * 0.09);
      // v stays within 0 to 1 (0.5 plus or minus 0.5 at most). Scaling by colors and adding noise
      // with a standard deviation of 6 gives the level, which is rounded and clamped to
      // 0..colors-1.
      double level = v * colors + noise(rng);
      int index = static_cast<int>(std::lround(level));
      out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(index, 0, colors - 1));
    }
  return out;
}

std::vector<uint8_t> FlatIndices(int width, int height, int colors, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height, 0);
  // Windows: filled rectangles with title bars.
  for (int w = 0; w < 12; ++w) {
    // Twelve rectangles are placed at random origins, sized 100..799 by 80..579 and clipped to the
    // picture. colors must be at least 2 for the fill modulo.
    int x0 = static_cast<int>(rng() % static_cast<unsigned>(width)), y0 = static_cast<int>(rng() % static_cast<unsigned>(height));
    int x1 = std::min(width, x0 + 100 + static_cast<int>(rng() % 700)), y1 = std::min(height, y0 + 80 + static_cast<int>(rng() % 500));
    // The fill lies in 1..colors-1, and the top 20 rows use index 1 as a title bar; index 0
    // remains the background.
    uint8_t fill = static_cast<uint8_t>(1 + rng() % static_cast<unsigned>(colors - 1));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out[static_cast<size_t>(y) * width + x] = y < y0 + 20 ? 1 : fill;
  }
  // Text-like strokes.
  for (int line = 0; line < height / 16; ++line) {
    // Strokes run in 8-row bands every 16 rows from row 4, marking about 3 columns in 7 and a
    // third of those pixels with index 2.
    int y = line * 16 + 4;
    for (int x = 10; x < width - 10; ++x)
      if ((rng() % 7) < 3)
        for (int dy = 0; dy < 8 && y + dy < height; ++dy)
          if (rng() % 3 == 0) out[static_cast<size_t>(y + dy) * width + x] = 2;
  }
  return out;
}

std::vector<uint8_t> NoiseIndices(int width, int height, int colors, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  // Each index is drawn uniformly from 0..colors-1.
  for (auto& v : out) v = static_cast<uint8_t>(rng() % static_cast<unsigned>(colors));
  return out;
}

std::vector<Rgb> SpreadPalette(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Rgb> table(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A ramp plus a little randomness keeps neighbouring indices similar.
    uint8_t base = static_cast<uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
    // Red rises across the table and green falls, so for count 256 entry i has red i and green 255
    // - i; blue is random.
    table[static_cast<size_t>(i)] = Rgb{base, static_cast<uint8_t>(255 - base), static_cast<uint8_t>(rng() % 256)};
  }
  return table;
}

Bytes FullFramesAnimation(int width, int height, int frames) {
  GifSpec spec;
  spec.width = width;
  spec.height = height;
  // The palette seed is fixed, and each frame seeds FlatIndices with i + 1, so frames differ from
  // one another but are the same on every run.
  spec.globalTable = SpreadPalette(256, 3);
  spec.loopCount = 0;
  for (int i = 0; i < frames; ++i) {
    GifFrameSpec frame;
    frame.width = width;
    frame.height = height;
    frame.delay = 4;
    frame.disposal = 1;
    frame.indices = FlatIndices(width, height, 256, uint32_t(i + 1));
    spec.frames.push_back(std::move(frame));
  }
  return GiflibEncode(spec);
}

}  // namespace lorvane::test
