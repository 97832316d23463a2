/*
 * Builds and rewrites GIF animations from the command line. Make parses all options and paths
 * first, then loads each picture through the registry and appends and encodes it as a frame. It
 * then sets delays and looping and saves. Resave only loads a GIF and saves it again. Both save
 * through SaveGIF, which encodes the whole file in memory before writing; ParseNumber checks
 * numeric options here and for render.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "colour/pixel_format.h"
#include "commands.h"
#include "model/gif_image.h"
#include "picture_loading.h"
#include "platform/atomic_file.h"
#include "platform/stream.h"

namespace lorvane::cli {

// Accepts a value only if stol reads the whole string and the result lies in [low, high]. For
// example, "12x" stops after 2 of its 3 characters, and "" or an out-of-range value makes stol
// throw. Each of these cases becomes one UsageError naming the option and its range.
long ParseNumber(const std::string& text, long low, long high, const std::string& option) {
  size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < low || value > high)
    throw UsageError(option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
  return value;
}

namespace {

void SaveGIF(GIFImage& image, const std::string& path, bool optimize) {
  // In memory first, as Graphic::SaveToFile does: a failed save leaves the
  // file alone.
  MemoryStream data;
  image.SaveToStream(data, SaveOptions{optimize});
  SaveFileAtomically(path, [&](Stream& file) { file.WriteBuffer(data.Memory(), data.Length()); });
}

}  // namespace

int Make(const std::vector<std::string>& args) {
  std::string out;
  std::vector<std::string> inputs;
  long delay = -1;
  long loop = -1;  // -1: no looping block
  bool optimize = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as this option's value by advancing i, so the loop does not see it
    // again.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    // The first word that is not an option becomes OUT and every later one an input; a lone - or
    // -- counts as a path. --method and --dither change the shared defaults during parsing, before
    // any picture is encoded. Between --loop and --no-loop, the last one given wins.
    if (arg == "--delay")
      delay = ParseNumber(value(), 0, kMaxDelayMs, "--delay");
    else if (arg == "--loop")
      loop = ParseNumber(value(), 0, 65535, "--loop");
    else if (arg == "--no-loop")
      loop = -1;
    else if (arg == "--method")
      DefaultReductionMethod = ParseReductionMethod(value());
    else if (arg == "--dither")
      DefaultDither = ParseDither(value());
    else if (arg == "--optimize")
      optimize = true;
    else if (arg.size() > 2 && arg.rfind("--", 0) == 0)
      throw UsageError("unknown option: " + arg);
    else if (out.empty())
      out = arg;
    else
      inputs.push_back(arg);
  }
  if (out.empty() || inputs.empty()) throw UsageError("make needs OUT.gif and at least one picture");

  GIFImage image;
  for (const std::string& input : inputs) {
    std::unique_ptr<Graphic> picture = LoadPicture(input);
    if (picture->Empty()) {
      std::fprintf(stderr, "lorvane-cli: %s: empty picture, skipped\n", input.c_str());
      continue;
    }
    // Like the editor's Insert: append, then encode what is new. The frame
    // holds its own copy of the picture, so the loaded one goes first.
    image.AppendFrame(picture.get());
    picture.reset();
    image.EncodeAllFrames(true);
  }
  // This is reached when every picture was skipped as empty.
  if (image.Count() == 0) throw UsageError("no picture to make an animation of");
  for (int i = 0; i < image.Count(); ++i)
    if (delay >= 0) image.Frames(i)->SetDelay(static_cast<uint32_t>(delay));
  image.SetLoopEnabled(loop >= 0);
  // A loop count of 0 writes a looping block with 0 repeats, which info --json reports as forever.
  if (loop >= 0) image.SetRepeats(static_cast<uint16_t>(loop));
  SaveGIF(image, out, optimize);
  std::printf("%d frames written to %s\n", image.Count(), out.c_str());
  return 0;
}

int Resave(const std::string& in, const std::string& out, bool optimize) {
  GIFImage image;
  image.LoadFromFile(in);
  SaveGIF(image, out, optimize);
  return 0;
}

}  // namespace lorvane::cli
