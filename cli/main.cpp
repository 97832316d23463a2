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

// Prints the command summary to the given stream: stdout when help is asked for, stderr alongside
// a usage error.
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
      "  info --json FILE   the document as one JSON object\n"
      "  edit IN.gif OUT.gif OPERATION...\n"
      "  edit --batch DIR GIF... OPERATION...\n"
      "                     apply the operations in order, as the editor does; OUT may be IN\n"
      "  help               print this text\n"
      "  help edit          the operations of edit, with examples\n",
      out);
}

// Detailed help for edit, printed only for "help edit". The exit statuses it lists match main's
// two handlers, which return 2 for a UsageError and 1 for any other exception.
void PrintEditHelp(std::FILE* out) {
  std::fputs(
      "usage: lorvane-cli edit IN.gif OUT.gif OPERATION...\n"
      "       lorvane-cli edit --batch DIR GIF... OPERATION...\n"
      "\n"
      "Applies the operations in order through the editor's own commands and writes\n"
      "OUT only when all of them succeeded (OUT may be IN: it is replaced at once).\n"
      "With --batch every GIF named gets the same operations, in parallel, and is\n"
      "written into DIR under its own name; a file that fails is not written.\n"
      "\n"
      "FRAMES: '#3' (the fourth), '#2-5', '#-1' (the last), '#0,4,7'. Quote them: the\n"
      "shell takes a word starting with # for a comment. Without FRAMES, every frame.\n"
      "COLOR: #RRGGBB or a basic name (black, white, red, lime, blue, yellow, aqua,\n"
      "fuchsia, gray, silver, maroon, green, navy, olive, purple, teal).\n"
      "\n"
      "frames (frames keep their look: later frames are rewritten where they depended\n"
      "on the frames taken out or moved; --raw moves them as they are):\n"
      "  --delete FRAMES             edit a.gif b.gif --delete '#0,-1'\n"
      "  --move FRAMES TO            the frames, in order, become frames TO, TO+1, ...\n"
      "                              edit a.gif b.gif --move '#5' 0\n"
      "  --duplicate FRAMES          a copy right after each: edit a.gif b.gif --duplicate '#0'\n"
      "  --reverse                   the last frame first: edit a.gif b.gif --reverse\n"
      "  --insert PICTURE... [--at N]\n"
      "                              pictures of any format as frames (an animated GIF\n"
      "                              brings all its frames), before frame N or at the end\n"
      "                              edit a.gif b.gif --insert title.png --at 0\n"
      "properties:\n"
      "  --delay HUNDREDTHS [FRAMES] edit a.gif a.gif --delay 5\n"
      "  --speed FACTOR              every delay divided by FACTOR (2: twice as fast)\n"
      "                              edit a.gif b.gif --speed 0.5\n"
      "  --disposal none|leave|background|previous [FRAMES]\n"
      "                              edit a.gif b.gif --disposal background '#-1'\n"
      "  --position X,Y FRAMES       edit a.gif b.gif --position 10,20 '#2'\n"
      "  --transparent COLOR|none [FRAMES]\n"
      "                              the entry of that colour in each frame's table\n"
      "                              edit a.gif b.gif --transparent '#FF00FF'\n"
      "  --comment TEXT [FRAMES]     the animation's comment, or the frames'\n"
      "                              edit a.gif b.gif --comment 'made by me'\n"
      "  --no-comments               edit a.gif b.gif --no-comments\n"
      "  --loop forever|COUNT|none   edit a.gif b.gif --loop forever\n"
      "  --background COLOR|none     an entry of the global colour table\n"
      "                              edit a.gif b.gif --background black\n"
      "  --grayscale [FRAMES]        edit a.gif b.gif --grayscale '#0-2'\n"
      "saving:\n"
      "  --method METHOD, --dither DITHER  for frames encoded anew (as make has them)\n"
      "  --optimize                  the same animation in fewer bytes\n"
      "                              edit --batch out *.gif --optimize\n"
      "\n"
      "Errors name the file and the operation. Exit status 2 for wrong arguments,\n"
      "1 when a file failed (for --batch, when any did), 0 otherwise.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  // Copies the arguments without the program name. The first one is then taken off as the command,
  // so each handler sees only its own arguments.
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
    // Registration runs inside the try, so an exception thrown there is reported like any other
    // error. It also runs before any command can load a picture.
    lorvane::cli::RegisterPictureFormats();
    if (command == "help" || command == "--help" || command == "-h") {
      // Only "help edit", with nothing after it, gives the edit help; any other words after help
      // print the general usage.
      if (args.size() == 1 && args[0] == "edit") {
        PrintEditHelp(stdout);
        return 0;
      }
      PrintUsage(stdout);
      return 0;
    }
    if (command == "info" && args.size() == 1) return lorvane::cli::Info(args[0]);
    // std::erase removes every --json and returns how many it removed. Exactly one lets the flag
    // stand before or after the file, and the file is what remains; two flags leave no file and
    // fall through to the error below.
    if (command == "info" && args.size() == 2 && std::erase(args, std::string("--json")) == 1)
      return lorvane::cli::InfoJson(args[0]);
    // These commands parse their own arguments and throw UsageError for wrong ones.
    if (command == "edit") return lorvane::cli::Edit(args);
    // frames needs exactly FILE and DIR; any other count falls through to the error below.
    if (command == "frames" && args.size() == 2) return lorvane::cli::Frames(args[0], args[1]);
    if (command == "make") return lorvane::cli::Make(args);
    if (command == "resave") {
      // --optimize may stand anywhere and may be repeated. Once it is removed, exactly two paths
      // must remain, or the command falls through to the error below.
      const bool optimize = std::erase(args, std::string("--optimize")) > 0;
      if (args.size() == 2) return lorvane::cli::Resave(args[0], args[1], optimize);
    }
    if (command == "reduce") return lorvane::cli::Reduce(args);
    if (command == "render") return lorvane::cli::Render(args);
    // Reached for an unknown command, or for a known one with the wrong number of arguments.
    std::fprintf(stderr, "lorvane-cli: wrong command or arguments: %s\n", command.c_str());
    PrintUsage(stderr);
    return 2;
  } catch (const lorvane::cli::UsageError& e) {
    // Handlers are tried in order, so a UsageError is caught here, with the usage text and status
    // 2, before the general handler.
    std::fprintf(stderr, "lorvane-cli: %s\n", e.what());
    PrintUsage(stderr);
    return 2;
  } catch (const std::exception& e) {
    // Every other exception gives status 1, without the usage text.
    std::fprintf(stderr, "lorvane-cli: %s\n", e.what());
    return 1;
  }
}
