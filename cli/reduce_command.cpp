/*
 * Converts a BMP of any depth to 8 bits per pixel with a chosen colour reduction and dithering,
 * then reports the result. The method and dithering name parsers here are also used by make.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "colour/pixel_format.h"
#include "commands.h"
#include "platform/bitmap.h"
#include "platform/stream.h"

namespace lorvane::cli {

namespace {

// One table serves both parsing and printing names, so a row added here is accepted by --method
// and named in the report.
const std::pair<const char*, ReductionMethod> kMethodNames[] = {
    {"frequency", rmFrequencyOfUse}, {"quantizing", rmQuantizing}, {"truncate784", rmTruncate784},
    {"truncate666", rmTruncate666},  {"tripel", rmTripel},         {"grayscale", rmGrayscale},
    {"fine", rmFineQuantizing},
};

const char* MethodName(ReductionMethod method) {
  for (const auto& [text, m] : kMethodNames)
    if (m == method) return text;
  return "?";
}

}  // namespace

// Matches exactly, case included, against the table; any other name is a UsageError.
ReductionMethod ParseReductionMethod(const std::string& name) {
  for (const auto& [text, method] : kMethodNames)
    if (name == text) return method;
  throw UsageError("unknown method: " + name);
}

DitherMethod ParseDither(const std::string& name) {
  if (name == "none") return dmNone;
  // fs and floyd-steinberg select the same method.
  if (name == "fs" || name == "floyd-steinberg") return dmFloydSteinberg;
  if (name == "ordered") return dmOrdered;
  throw UsageError("unknown dithering: " + name + " (none, fs or ordered)");
}

int Reduce(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  ReductionMethod method = rmFrequencyOfUse;
  DitherMethod dither = dmNone;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // --method is accepted as a separate value or as --method=NAME, --dither only as a separate
    // value. Every other word, a lone - included, is taken as a file.
    if (arg == "--method") {
      if (i + 1 >= args.size()) throw UsageError("--method needs a value");
      method = ParseReductionMethod(args[++i]);
    } else if (arg.rfind("--method=", 0) == 0) {
      method = ParseReductionMethod(arg.substr(9));
    } else if (arg == "--dither") {
      if (i + 1 >= args.size()) throw UsageError("--dither needs a value");
      dither = ParseDither(args[++i]);
    } else if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
      throw UsageError("unknown option: " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) throw UsageError("reduce needs IN.bmp and OUT.bmp");

  Bitmap bitmap;
  bitmap.LoadFromFile(files[0]);
  std::unique_ptr<MemoryStream> bmp = BitmapToMemoryStream(bitmap, pd8Bit, method, dither);
  bmp->SaveToFile(files[1]);
  const uint8_t* header = bmp->Memory();
  // Reads bytes 50 to 53 of the written stream, little-endian, as the value reported as colours
  // important.
  const unsigned important = header[50] | (header[51] << 8) | (header[52] << 16) | (unsigned(header[53]) << 24);
  std::printf("%s: %dx%d, 8 bits, %s, colours important %u\n", files[1].c_str(), bitmap.Width(), bitmap.Height(),
              MethodName(method), important);
  return 0;
}

}  // namespace lorvane::cli
