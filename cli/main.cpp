// lorvane-cli: the core from the command line, for scripts and for checking
// the core from outside.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "picture_loading.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: lorvane-cli COMMAND ARGS...\n"
      "\n"
      "commands:\n"
      "  info FILE          print the document (or animated cursor) as loaded\n"
      "  frames FILE DIR    write every decoded frame as DIR/frame-000.bmp, ...\n"
      "  make OUT.gif IN... [--delay MS] [--loop COUNT | --no-loop] [--method METHOD] [--dither DITHER]\n"
      "                     [--optimize]\n"
      "                     build an animation, one frame per picture (any registered format)\n"
      "  resave IN.gif OUT.gif [--optimize]\n"
      "                     load and save again\n"
      "                     --optimize: the same animation, pixel for pixel and moment for moment,\n"
      "                     in fewer bytes (frames cut to what changes, duplicates merged)\n"
      "  reduce IN.bmp OUT.bmp [--method METHOD] [--dither DITHER]\n"
      "                     write a BMP of any depth as 8 bits; METHOD: frequency (default),\n"
      "                     quantizing, truncate784, truncate666, tripel, grayscale, fine\n"
      "                     (median cut over every colour: the closest for photographs);\n"
      "                     DITHER: none (default), fs (Floyd-Steinberg), ordered (8 x 8 Bayer)\n"
      "  render FILE DIR [--frames A-B]\n"
      "                     write each frame as a viewer sees it during playback as\n"
      "                     DIR/frame-000.png, ... (transparent where nothing is drawn)\n"
      "  help               print this text\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    // Nothing asked for is a usage error like any other: scripts that call
    // us without their arguments must not see success.
    PrintUsage(stderr);
    return 2;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  try {
    lorvane::cli::RegisterPictureFormats();
    if (command == "help" || command == "--help" || command == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (command == "info" && args.size() == 1) return lorvane::cli::Info(args[0]);
    if (command == "frames" && args.size() == 2) return lorvane::cli::Frames(args[0], args[1]);
    if (command == "make") return lorvane::cli::Make(args);
    if (command == "resave") {
      const bool optimize = std::erase(args, std::string("--optimize")) > 0;
      if (args.size() == 2) return lorvane::cli::Resave(args[0], args[1], optimize);
    }
    if (command == "reduce") return lorvane::cli::Reduce(args);
    if (command == "render") return lorvane::cli::Render(args);
    std::fprintf(stderr, "lorvane-cli: wrong command or arguments: %s\n", command.c_str());
    PrintUsage(stderr);
    return 2;
  } catch (const lorvane::cli::UsageError& e) {
    std::fprintf(stderr, "lorvane-cli: %s\n", e.what());
    PrintUsage(stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lorvane-cli: %s\n", e.what());
    return 1;
  }
}
