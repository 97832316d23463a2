// Colour reduction speed: every method converting a 1920x1080 24-bit bitmap
// to an 8-bit BMP image (BitmapToMemoryStream, so the true-colour read and
// the stream are included), on a photo-like picture and on a picture of
// fewer than 256 colours. The reduction alone, in place on a copy of the
// rows, is shown beside it. For reference, the same photo-like picture goes
// through ImageMagick's `convert +dither -colors 256` when it is installed.
//
//     reduce_bench                   all of the above
//     reduce_bench --photo FILE.bmp  the fine method on a photograph (24-bit
//                                    BMP): the palette, each dithering onto
//                                    it, and the whole reduction with
//                                    Floyd-Steinberg, best of 5 runs
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colour/pixel_format.h"
#include "colour/dither.h"
#include "colour/reduction.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

using namespace lorvane;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Every timing here is the fastest of this many runs, in BestSeconds and in the reduction-only
// loop of RunMethods.
constexpr int kRuns = 15;

// Clamps before the cast because casting a double outside 0..255 to uint8_t is undefined;
// fractions are cut off, so 254.7 becomes 254.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Smooth gradients, a few soft shapes and sensor-like noise: hundreds of
// thousands of distinct colours, as in a photograph.
void MakePhotoLike(Bitmap& bitmap) {
  bitmap.NewDib(kWidth, kHeight, 24);
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator, so every run draws the same picture; the top byte
  // (0..255) modulo 13, minus 6, gives noise from -6 to 6.
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 24) % 13) - 6;
  };
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      double r = 120 + 90 * std::sin(x * 0.004 + y * 0.002) + 30 * std::sin(x * 0.031) * std::cos(y * 0.027);
      double g = 110 + 80 * std::sin(y * 0.005 - x * 0.001 + 1) + 25 * std::cos((x + y) * 0.02);
      double b = 100 + 70 * std::cos(x * 0.003 + y * 0.006) + 20 * std::sin(x * 0.05 - y * 0.01);
      const double dx = x - 1300.0;
      const double dy = y - 400.0;
      // Gaussian weight: 1 at (1300, 400) and e^-1, about 0.37, where dx² + dy² = 60000, about 245
      // pixels away; the three blends below pull the colour towards (240, 200, 60) by that weight.
      const double disc = std::exp(-(dx * dx + dy * dy) / 60000.0);
      r = r * (1 - disc) + 240 * disc;
      g = g * (1 - disc) + 200 * disc;
      b = b * (1 - disc) + 60 * disc;
      // Bytes are written blue, green, red, and each channel gets its own noise draw, which
      // scatters the distinct colours.
      p[0] = Clamp(b + noise());
      p[1] = Clamp(g + noise());
      p[2] = Clamp(r + noise());
    }
  }
}

// Flat areas in 200 colours: stripes and blocks, like a diagram or a
// screenshot.
void MakeFewColors(Bitmap& bitmap) {
  bitmap.NewDib(kWidth, kHeight, 24);
  uint8_t palette[200][3];
  uint32_t seed = 777;
  // The same seeded generator fills the 200 entries, one byte per channel; two entries could be
  // equal, so 200 is an upper bound on the distinct colours.
  for (auto& entry : palette)
    for (uint8_t& channel : entry) {
      seed = seed * 1664525u + 1013904223u;
      channel = static_cast<uint8_t>(seed >> 24);
    }
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      // Bands 37 pixels wide and 23 high choose the entry, and (x*y/5000)%3 shifts it by 0..2; for
      // x=74, y=46 this gives (14 + 26 + 0) % 200 = 40. The largest x*y, 1919 × 1079, still fits
      // an int.
      const int k = ((x / 37) * 7 + (y / 23) * 13 + (x * y / 5000) % 3) % 200;
      std::memcpy(p, palette[k], 3);
    }
  }
}

// The minimum is kept because slower runs mostly measure other load on the machine; 1e9 starts
// above any real time.
double BestSeconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Indexed directly by the ReductionMethod value, so the order must follow the enumeration from
// rmFrequencyOfUse at index 0 to rmFineQuantizing.
const char* const kMethodNames[] = {"frequency", "quantizing", "truncate784", "truncate666", "tripel", "grayscale", "fine"};

void RunMethods(const char* title, Bitmap& bitmap) {
  const double megapixels = double(kWidth) * kHeight / 1e6;
  const size_t rowsSize = static_cast<size_t>(ScanLineBytes(kWidth, 24, 32)) * kHeight;
  // ReduceColors below is given the same buffer as source and destination, so each run first
  // restores rows from this untouched copy, outside the timed span.
  const std::vector<uint8_t> original(bitmap.Bits(), bitmap.Bits() + rowsSize);
  std::vector<uint8_t> rows(rowsSize);
  std::printf("%s, %dx%d:\n", title, kWidth, kHeight);
  std::printf("  %-12s %14s %18s %10s\n", "method", "conversion", "reduction only", "colours");
  for (int m = rmFrequencyOfUse; m <= rmFineQuantizing; ++m) {
    const auto method = static_cast<ReductionMethod>(m);
    // The whole conversion: reading the 24-bit bitmap, reducing and writing the stream; the stream
    // itself is thrown away.
    const double whole = BestSeconds([&] { BitmapToMemoryStream(bitmap, pd8Bit, method); });
    RGBQuad table[256];
    int important = 0;
    double reduce = 1e9;
    for (int i = 0; i < kRuns; ++i) {
      rows = original;
      const auto start = std::chrono::steady_clock::now();
      // The return value is shown under "colours"; only the last run's value is kept.
      important = ReduceColors(method, kWidth, kHeight, rows.data(), rows.data(), table);
      reduce = std::min(reduce, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Rates are megapixels over the best time: 2.07 MP in 0.05 s is 41.5 MP/s.
    std::printf("  %-12s %8.1f MP/s %12.1f MP/s %10d\n", kMethodNames[m], megapixels / whole, megapixels / reduce,
                important);
  }
}

// ImageMagick on the same picture, from a BMP file to a BMP file.
void RunImageMagick(Bitmap& bitmap) {
  const char* convert = "/usr/bin/convert";
  std::error_code error;
  // Both the file and the word ImageMagick in its -version output are required before it is run;
  // otherwise only a notice is printed.
  if (!std::filesystem::exists(convert, error) ||
      std::system("/usr/bin/convert -version 2>/dev/null | grep -q ImageMagick") != 0) {
    std::printf("ImageMagick: %s not found (install Debian's imagemagick for the reference line)\n", convert);
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / "lorvane-reduce-bench";
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "photo.bmp").string();
  const std::string out = (dir / "photo-256.bmp").string();
  bitmap.SaveToFile(in);
  const std::string command = std::string(convert) + " " + in + " +dither -colors 256 " + out;
  int status = 0;
  double best = 1e9;
  // Best of three, not kRuns, since each run starts a process and writes files; only the last
  // run's exit status is checked.
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    status = std::system(command.c_str());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Takes the error_code, so a folder that cannot be removed does not throw.
  std::filesystem::remove_all(dir, error);
  if (status != 0) {
    std::printf("ImageMagick: convert failed (status %d)\n", status);
    return;
  }
  std::printf(
      "ImageMagick convert +dither -colors 256, photo-like (file to file, process start included): "
      "%.3f s = %.1f MP/s\n",
      best, double(kWidth) * kHeight / 1e6 / best);
}

}  // namespace

// Dithering onto the palettes the two median cuts choose for the picture:
// the mapping alone, as MPixel/s.
void RunDithering(Bitmap& bitmap) {
  const double megapixels = double(kWidth) * kHeight / 1e6;
  const size_t rowsSize = static_cast<size_t>(ScanLineBytes(kWidth, 24, 32)) * kHeight;
  const std::vector<uint8_t> original(bitmap.Bits(), bitmap.Bits() + rowsSize);
  std::vector<uint8_t> dest(static_cast<size_t>(ScanLineBytes(kWidth, 8, 32)) * kHeight);
  // Reduction only builds the palette here: the reduced copy is dropped and each dither maps the
  // original 24-bit pixels onto table, with colors saying how many entries are used.
  for (const ReductionMethod method : {rmQuantizing, rmFineQuantizing}) {
    std::vector<uint8_t> rows = original;
    RGBQuad table[256];
    const int colors = ReduceColors(method, kWidth, kHeight, rows.data(), rows.data(), table);
    std::printf("dithering onto the %d colours of %s, %dx%d:\n", colors, kMethodNames[method], kWidth, kHeight);
    const std::pair<const char*, DitherMethod> kDithers[] = {
        {"nearest", dmNone}, {"Floyd-Steinberg", dmFloydSteinberg}, {"ordered 8x8", dmOrdered}};
    for (const auto& [name, dither] : kDithers) {
      const double seconds =
          BestSeconds([&] { DitherToPalette(dither, kWidth, kHeight, original.data(), dest.data(), table, colors); });
      std::printf("  %-16s %8.1f MP/s\n", name, megapixels / seconds);
    }
  }
}

// The fine method on a photograph read from a file.
void RunPhoto(const char* path) {
  Bitmap bitmap;
  bitmap.LoadFromFile(path);
  // Converted to 24 bits so that rowsSize and the copy below match the layout the reductions read.
  if (bitmap.BitCount() != 24) bitmap.SetPixelFormat(pd24Bit);
  const int width = bitmap.Width(), height = bitmap.Height();
  const double megapixels = double(width) * height / 1e6;
  const size_t rowsSize = static_cast<size_t>(ScanLineBytes(width, 24, 32)) * height;
  const std::vector<uint8_t> original(bitmap.Bits(), bitmap.Bits() + rowsSize);
  std::vector<uint8_t> rows(rowsSize);
  std::vector<uint8_t> dest(static_cast<size_t>(ScanLineBytes(width, 8, 32)) * height);
  RGBQuad table[256];
  int colors = 0;
  // Like BestSeconds, but five runs, as a photograph may be far larger than the generated
  // pictures.
  auto best = [](const std::function<void()>& run) {
    double seconds = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      run();
      seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return seconds;
  };
  std::printf("%s, %dx%d, fine method, best of 5:\n", path, width, height);
  // The source is the const copy and the output goes to the 8-bit dest, so runs can repeat without
  // restoring anything; colors from the last run feeds the dithers below.
  const double palette =
      best([&] { colors = ReduceColors(rmFineQuantizing, width, height, original.data(), dest.data(), table); });
  std::printf("  %-34s %8.1f ms %8.1f MP/s\n", "palette and nearest mapping", palette * 1e3, megapixels / palette);
  const std::pair<const char*, DitherMethod> kDithers[] = {
      {"nearest", dmNone}, {"Floyd-Steinberg", dmFloydSteinberg}, {"ordered 8x8", dmOrdered}};
  for (const auto& [name, dither] : kDithers) {
    const double seconds =
        best([&] { DitherToPalette(dither, width, height, original.data(), dest.data(), table, colors); });
    std::printf("  mapping onto its %d colours, %-16s %5.1f ms %8.1f MP/s\n", colors, name, seconds * 1e3,
                megapixels / seconds);
  }
  // The copy back into rows happens inside the timed lambda, since this reduction works in place;
  // the figure includes copying the 24-bit rows.
  const double whole = best([&] {
    rows = original;
    ReduceColors(rmFineQuantizing, width, height, rows.data(), rows.data(), table, dmFloydSteinberg);
  });
  std::printf("  %-34s %8.1f ms %8.1f MP/s\n", "whole reduction, Floyd-Steinberg", whole * 1e3, megapixels / whole);
}

int main(int argc, char** argv) {
  // --photo is taken only with exactly one file after it; any other arguments run the whole suite.
  if (argc == 3 && std::strcmp(argv[1], "--photo") == 0) {
    RunPhoto(argv[2]);
    return 0;
  }
  Bitmap photo;
  MakePhotoLike(photo);
  Bitmap few;
  MakeFewColors(few);
  RunMethods("photo-like", photo);
  RunMethods("200 colours", few);
  // RunDithering and RunImageMagick both use the photo-like picture, so their figures compare with
  // its row in RunMethods.
  RunDithering(photo);
  RunImageMagick(photo);
  return 0;
}
