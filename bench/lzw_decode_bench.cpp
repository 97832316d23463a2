// Raster-level LZW decoding speed: our DecodeRaster on a frame's raster
// against giflib's DGifSlurp of the whole GIF holding that frame. The frames
// are made here and encoded with giflib's encoder; both decoders' indices
// are compared before anything is timed.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/lzw_decoder.h"
#include "platform/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds one generated frame. The indices are always in display order, top row first, even when the
// frame is interlaced; only EncodeWithGiflib puts rows into pass order.
struct Image {
  const char* name;
  int width;
  int height;
  bool interlaced;
  Bytes indices;  // top row first
};

// Clamps before the cast so values outside 0..255 saturate instead of wrapping. The fraction is
// truncated.
uint8_t Clamp255(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Smooth colour gradients plus sensor-like noise, quantised to a 8x8x4
// colour cube of 256 entries.
Image Photo(const char* name, int width, int height, bool interlaced, double noise) {
  Image image{name, width, height, interlaced, Bytes(size_t(width) * size_t(height))};
  // A fixed seed gives the same frame on every run, so sizes and times can be compared between
  // runs.
  std::mt19937 rng(1);
  std::normal_distribution<double> grain(0, noise);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      const double r = 128 + 100 * std::sin(3.1 * u + 1.3 * v) + 20 * std::sin(17 * u * v);
      const double g = 128 + 90 * std::cos(2.3 * v - 1.7 * u) + 25 * std::sin(9 * v);
      const double b = 110 + 80 * std::sin(5.0 * (u + v)) + 30 * std::cos(11 * u);
      const uint8_t R = Clamp255(r + grain(rng)), G = Clamp255(g + grain(rng)), B = Clamp255(b + grain(rng));
      // Packs the top 3 bits of R into bits 5-7, the top 3 bits of G into bits 2-4 and the top 2
      // bits of B into bits 0-1. For example, R=200, G=100, B=255 give 6<<5 | 3<<2 | 3 = 207.
      image.indices[size_t(y) * size_t(width) + size_t(x)] =
          static_cast<uint8_t>((R >> 5) << 5 | (G >> 5) << 2 | B >> 6);
    }
  }
  return image;
}

// A desktop: flat background, windows with title bars, and lines of
// "text" made of small random glyph patterns, in a handful of colours.
Image Screenshot(const char* name, int width, int height) {
  // Every pixel starts as index 3, the background.
  Image image{name, width, height, false, Bytes(size_t(width) * size_t(height), 3)};
  std::mt19937 rng(2);
  auto fill = [&](int x0, int y0, int x1, int y1, uint8_t c) {
    // Fills the half-open rectangle [x0,x1) x [y0,y1), clipped to the image. Windows that run past
    // the right or bottom edge are cut off rather than written out of bounds.
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        image.indices[size_t(y) * size_t(width) + size_t(x)] = c;
  };
  for (int w = 0; w < 6; ++w) {
    // The top-left corner lies in the first two thirds of each axis. Windows are 300-899 pixels
    // wide and 200-599 tall before clipping.
    const int x0 = int(rng() % unsigned(width * 2 / 3)), y0 = int(rng() % unsigned(height * 2 / 3));
    const int x1 = x0 + 300 + int(rng() % 600), y1 = y0 + 200 + int(rng() % 400);
    fill(x0, y0, x1, y1, 0);       // window body
    fill(x0, y0, x1, y0 + 24, 5);  // title bar
    fill(x0, y0, x0 + 1, y1, 7);   // borders
    fill(x1 - 1, y0, x1, y1, 7);
    // Text lines start 40 pixels below the window top and repeat every 18 pixels, but only while
    // 12 more rows fit above the window bottom.
    for (int line = y0 + 40; line + 12 < y1; line += 18) {
      int x = x0 + 10;
      // Each line ends at a random width inside the window. The max(1, ...) keeps the modulus
      // above zero.
      const int end = x0 + 10 + int(rng() % unsigned(std::max(1, x1 - x0 - 20)));
      while (x + 8 < end) {
        const uint32_t glyph = rng();
        for (int gy = 0; gy < 10; ++gy)
          for (int gx = 0; gx < 6; ++gx)
            if (glyph >> ((gy * 3 + gx) % 32) & (gy % 3 == 0 ? 3u : 1u))
              fill(x + gx, line + gy, x + gx + 1, line + gy + 1, 1);
        // Advances one 8-pixel cell. About one step in seven adds 6 more pixels as a word gap.
        x += 8 + (rng() % 7 == 0 ? 6 : 0);
      }
    }
  }
  return image;
}

Image Noise(const char* name, int width, int height) {
  Image image{name, width, height, false, Bytes(size_t(width) * size_t(height))};
  std::mt19937 rng(3);
  // Each pixel is the low byte of a generator output, so LZW finds almost no repeated strings.
  for (uint8_t& p : image.indices) p = static_cast<uint8_t>(rng());
  return image;
}

// The giflib output callback appends to the vector held in UserData. Returning the full length
// tells giflib the write succeeded.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + length);
  return length;
}

struct Reader {
  const Bytes* bytes;
  size_t at = 0;
};

int ReadFromBytes(GifFileType* gif, GifByteType* data, int length) {
  Reader* reader = static_cast<Reader*>(gif->UserData);
  // The min clamps the read to what is left. At the end, a short count of 0 is returned instead of
  // reading past the buffer.
  const size_t n = std::min(size_t(length), reader->bytes->size() - reader->at);
  std::memcpy(data, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return int(n);
}

Bytes EncodeWithGiflib(const Image& image) {
  Bytes gifBytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&gifBytes, WriteToBytes, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  // The colours play no part in the index comparison. The table only has to have 256 entries.
  for (int i = 0; i < 256; ++i) map->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
  bool ok = EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, image.width, image.height, image.interlaced, nullptr) == GIF_OK;
  // Lines go in the order they are stored: pass order when interlaced.
  int row = 0, pass = 0;
  // Exactly height lines are written. When interlaced, row follows NextInterlacedRow, so rows are
  // written in stored order.
  for (int i = 0; ok && i < image.height; ++i) {
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(&image.indices[size_t(row) * size_t(image.width)]),
                     image.width) == GIF_OK;
    row = image.interlaced ? lorvane::NextInterlacedRow(row, image.height, pass) : row + 1;
  }
  GifFreeMapObject(map);
  // The file is closed even when a put failed, so the handle is released before the throw.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("giflib encoding failed");
  return gifBytes;
}

// The first image's raster (code size byte, sub-blocks, terminator).
Bytes ExtractRaster(const Bytes& gif) {
  // Skips the 6-byte header and the 7-byte screen descriptor. Byte 10 holds the packed flags; when
  // bit 0x80 is set, a global table of 3 << (n+1) bytes follows. For example, n=7 gives 768 bytes.
  size_t at = 13;
  if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
  for (;;) {
    // For an extension, skips the introducer and label. It then skips sub-blocks, each a length
    // byte plus data, up to the zero terminator.
    if (gif[at] == 0x21) {
      at += 2;
      while (gif[at] != 0) at += gif[at] + 1u;
      ++at;
    } else if (gif[at] == 0x2C) {
      const uint8_t flags = gif[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      // start points at the LZW code size byte. The returned range runs through the zero
      // terminator, at+1.
      const size_t start = at++;
      while (gif[at] != 0) at += gif[at] + 1u;
      return Bytes(gif.begin() + ptrdiff_t(start), gif.begin() + ptrdiff_t(at + 1));
    } else {
      // Any other byte, such as the trailer, before an image means the file has no frame.
      throw std::runtime_error("no image in the GIF");
    }
  }
}

// Fastest and median time of run() over several rounds, in seconds.
std::pair<double, double> Time(const std::function<void()>& run) {
  std::vector<double> times;
  const auto begin = std::chrono::steady_clock::now();
  // Always takes at least 5 samples. It keeps sampling until 200 samples or 2 seconds from the
  // start, whichever comes first.
  while (times.size() < 5 ||
         (times.size() < 200 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(2))) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  // The median is the element at size/2 of the sorted times, the upper middle for an even count.
  return {times.front(), times[times.size() / 2]};
}

}  // namespace

int main() {
  const std::vector<Image> images = {
      Photo("photo 1920x1080", 1920, 1080, false, 6),
      Photo("grainy photo 1920x1080", 1920, 1080, false, 14),
      Screenshot("screenshot 1920x1080", 1920, 1080),
      Noise("noise 1000x1000", 1000, 1000),
      Photo("interlaced photo 1920x1080", 1920, 1080, true, 6),
  };
  std::printf("%-28s %9s %9s %14s %14s %14s %7s\n", "frame", "raster", "bits/px", "ours MPix/s",
              "ours+progress", "giflib MPix/s", "ratio");
  for (const Image& image : images) {
    const Bytes gif = EncodeWithGiflib(image);
    const Bytes raster = ExtractRaster(gif);
    lorvane::MemoryStream stream;
    stream.WriteBuffer(raster.data(), raster.size());
    // Rows are padded to a multiple of 4 bytes, as in a DIB. For example, width 1001 gives
    // (8008+31)/32*4 = 1004.
    const size_t stride = (size_t(image.width) * 8 + 31) / 32 * 4;
    Bytes pixels(stride * size_t(image.height));
    bool damaged = false;
    // Rewinds the stream on each call, so every timed run decodes the same raster from its start.
    // damaged is set through the reference.
    auto ours = [&](const lorvane::ProgressProc& progress) {
      stream.SetPosition(0);
      lorvane::DecodeRaster(stream, image.width, image.height, 8, image.interlaced, progress, damaged,
                            pixels.data(), true);
    };
    GifFileType* slurped = nullptr;
    // With keep, the open file is handed to slurped for the comparison, and the caller must close
    // it. Otherwise it is closed at once.
    auto theirs = [&](bool keep) {
      Reader reader{&gif};
      int error = 0;
      GifFileType* file = DGifOpen(&reader, ReadFromBytes, &error);
      if (!file || DGifSlurp(file) != GIF_OK) throw std::runtime_error("giflib decoding failed");
      if (keep)
        slurped = file;
      else
        DGifCloseFile(file, &error);
    };

    // Both must give the same indices.
    ours(nullptr);
    theirs(true);
    const GifByteType* expected = slurped->SavedImages[0].RasterBits;
    bool same = !damaged;
    // Compares our bottom-up row height-1-y with giflib's row y, and giflib's row with the
    // generated source. Equality therefore means both decoders reproduced the frame. A damaged
    // report also fails.
    for (int y = 0; y < image.height && same; ++y)
      same = std::memcmp(&pixels[size_t(image.height - 1 - y) * stride],
                         expected + size_t(y) * size_t(image.width), size_t(image.width)) == 0 &&
             std::memcmp(expected + size_t(y) * size_t(image.width),
                         &image.indices[size_t(y) * size_t(image.width)], size_t(image.width)) == 0;
    int error = 0;
    DGifCloseFile(slurped, &error);
    if (!same) {
      std::printf("%-28s MISMATCH between the decoders\n", image.name);
      return 1;
    }

    // The listener does nothing, so the progress column shows only the cost of making the
    // callbacks.
    const lorvane::ProgressProc listener = [](lorvane::ProgressStage, uint8_t, const std::string&) {};
    const double mpix = double(image.width) * image.height / 1e6;
    const auto [oursBest, oursMedian] = Time([&] { ours(nullptr); });
    const auto [progressBest, progressMedian] = Time([&] { ours(listener); });
    const auto [theirsBest, theirsMedian] = Time([&] { theirs(false); });
    (void)oursMedian;
    (void)progressMedian;
    (void)theirsMedian;
    // bits/px is raster bytes times 8 over the pixel count. A ratio above 1 means ours took longer
    // than giflib.
    std::printf("%-28s %8zuK %9.2f %14.0f %14.0f %14.0f %7.2f\n", image.name, raster.size() / 1024,
                8.0 * double(raster.size()) / (mpix * 1e6), mpix / oursBest, mpix / progressBest,
                mpix / theirsBest, oursBest / theirsBest);
  }
  std::printf(
      "(best of several rounds; ratio = our time / giflib time; giflib times DGifSlurp of the whole GIF)\n");
  return 0;
}
