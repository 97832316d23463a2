/*
 * Turns the edit command's arguments into an EditPlan, then applies one EditOperation at a time to
 * a HeadlessEditor's document. ParseEditArguments reads file names first, then run-wide settings
 * and operations, in one pass. Each operation keeps its kind, its values, an optional frame
 * selection and the text as written, which is used in messages. ApplyOperation resolves the
 * selection against the frame count at the moment it runs, then drives DocumentCommands or
 * PropertyPages. Any error the layer reported to the dialogs becomes a std::runtime_error, and
 * picture loading for --insert goes through one process-wide mutex.
 */
#include "edit_operations.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "colour/dither.h"
#include "colour/pixel_format.h"
#include "commands.h"
#include "editor/animation_frames.h"
#include "editor/frame_operations.h"
#include "headless_editor.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"

namespace lorvane::cli {
namespace {

using Kind = EditOperation::Kind;

// Markers kept in EditOperation::number for --loop. Counts are parsed in 0..30000, so these
// negative values never clash with a real count.
constexpr long kLoopForever = -1;
constexpr long kLoopNone = -2;

std::string Number(long value) { return std::to_string(value); }

// The pieces joined, built with += (GCC warns falsely about "x" + string).
template <class... Pieces>
std::string Concat(const Pieces&... pieces) {
  // The fold appends the pieces left to right, so std::string, char and C string pieces can be
  // mixed freely.
  std::string text;
  ((text += pieces), ...);
  return text;
}

// Picture loaders built on Qt are not made for several threads at once.
std::mutex& PictureLoading() {
  // A function-local static is built once and shared by every caller, so all inserts in the
  // process lock the same mutex.
  static std::mutex mutex;
  return mutex;
}

// Rebuilds an operation's text as written, one space between parts: "--delete" and "#9" give
// "--delete #9".
std::string Joined(const std::string& a, const std::string& b) {
  std::string text = a;
  text += ' ';
  text += b;
  return text;
}

// The option name leads the message, e.g. "--background: bad colour ...", and a UsageError is
// thrown instead of returning.
Color ParseColorArgument(const std::string& text, const std::string& option) {
  if (std::optional<Color> color = ParseColor(text)) return *color;
  std::string message = option;
  message += ": bad colour ";
  message += text;
  message += " (give #RRGGBB, a basic colour name such as red, or none)";
  throw UsageError(message);
}

// Both "none" and "undefined" map to gdUndefined. Any other name is a usage error.
int DisposalOf(const std::string& name) {
  if (name == "none" || name == "undefined") return gdUndefined;
  if (name == "leave") return gdLeave;
  if (name == "background") return gdRestoreBackground;
  if (name == "previous") return gdRestorePrevious;
  throw UsageError(Concat("--disposal needs none, leave, background or previous, not ", name));
}

// The default selection when an operation names no frames: a count of 3 gives {0, 1, 2}, and a
// count of 0 gives an empty list.
std::vector<int> AllFrames(int count) {
  std::vector<int> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) frames[static_cast<size_t>(i)] = i;
  return frames;
}


// What the layer reported while the operation ran is the operation's error.
void RaiseReported(HeadlessEditor& editor) {
  // Only the first reported message becomes the exception. The list is cleared before throwing, so
  // the next operation on this editor does not raise the same message again.
  if (editor.dialogs.errors.empty()) return;
  const std::string message = editor.dialogs.errors.front();
  editor.dialogs.errors.clear();
  throw std::runtime_error(message);
}

}  // namespace

// i is shared with the lambdas below, which advance it past the values they consume, so the loop
// resumes after the operation's last argument.
EditPlan ParseEditArguments(const std::vector<std::string>& args) {
  EditPlan plan;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      // Takes the next argument whatever it looks like, even one that starts with "--". It fails
      // only at the end of the list.
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    // An optional frame selection after the operation's values.
    auto optionalFrames = [&](EditOperation& op) {
      // The next argument is taken only when it starts with '#'. So in "--delay 5 --reverse",
      // --reverse stays for the next round of the loop.
      if (i + 1 < args.size() && FrameSelection::Looks(args[i + 1])) {
        op.frames = FrameSelection::Parse(args[++i]);
        op.text = Joined(op.text, op.frames->Text());
      }
    };
    auto requiredFrames = [&](EditOperation& op) {
      // Unlike the optional form, this always consumes the next argument, and Parse rejects it
      // when it is not a selection.
      const std::string& text = value();
      op.frames = FrameSelection::Parse(text);
      op.text = Joined(op.text, text);
    };
    // Plain arguments are files, and they are accepted only before the first operation. Settings
    // such as --batch or --raw push no operation, so files may still follow them.
    if (arg.rfind("--", 0) != 0) {
      if (!plan.operations.empty())
        throw UsageError(Concat("unexpected ", arg, " after ", plan.operations.back().text,
                                " (files come before the operations)"));
      plan.files.push_back(arg);
      continue;
    }
    // Settings for the whole run.
    if (arg == "--batch") {
      plan.batchFolder = value();
      continue;
    }
    if (arg == "--raw") {
      plan.raw = true;
      continue;
    }
    if (arg == "--optimize") {
      plan.optimize = true;
      continue;
    }
    if (arg == "--method") {
      // Both settings write process-wide defaults as they are parsed, so the last --method or
      // --dither given wins.
      DefaultReductionMethod = ParseReductionMethod(value());
      continue;
    }
    if (arg == "--dither") {
      DefaultDither = ParseDither(value());
      continue;
    }
    if (arg == "--at") {
      // --at attaches to the operation just pushed. It must be an --insert with no place yet, so a
      // second --at, or an --at after any other operation, is refused.
      if (plan.operations.empty() || plan.operations.back().kind != Kind::Insert || plan.operations.back().at)
        throw UsageError("--at belongs right after --insert PICTURE...");
      EditOperation& insert = plan.operations.back();
      // The value is checked against the frame count only in ApplyOperation, when the count is
      // known.
      insert.at = ParseNumber(value(), 0, 1 << 30, "--at");
      // value() has already advanced i, so args[i] is the number just read.
      insert.text = Joined(Joined(insert.text, "--at"), args[i]);
      continue;
    }

    EditOperation op;
    op.text = arg;
    if (arg == "--delete") {
      op.kind = Kind::Delete;
      requiredFrames(op);
    } else if (arg == "--move") {
      op.kind = Kind::Move;
      requiredFrames(op);
      // The value is copied so that a leading '#' can be stripped: "#-1" and "-1" both become -1,
      // while op.text keeps the original form.
      std::string to = value();
      op.text = Joined(op.text, to);
      if (!to.empty() && to[0] == '#') to.erase(0, 1);
      // A negative place counts from the end and is turned into a real place in ApplyOperation.
      op.number = ParseNumber(to, -(1 << 30), 1 << 30, "--move's place");
    } else if (arg == "--duplicate") {
      op.kind = Kind::Duplicate;
      requiredFrames(op);
    } else if (arg == "--reverse") {
      op.kind = Kind::Reverse;
    } else if (arg == "--insert") {
      op.kind = Kind::Insert;
      // Paths are collected up to the next "--" argument, which is how a following --at ends the
      // list.
      while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        op.paths.push_back(args[++i]);
        op.text = Joined(op.text, args[i]);
      }
      if (op.paths.empty()) throw UsageError("--insert needs at least one picture");
    } else if (arg == "--delay") {
      op.kind = Kind::Delay;
      op.number = ParseNumber(value(), 0, 65535, "--delay (hundredths of a second)");
      op.text = Joined(op.text, args[i]);
      optionalFrames(op);
    } else if (arg == "--speed") {
      op.kind = Kind::Speed;
      const std::string& text = value();
      op.text = Joined(op.text, text);
      char* end = nullptr;
      // end must reach the terminator, so "2x" is rejected. The empty check is needed because
      // strtod on "" also leaves end on the terminator. isfinite rejects "inf" and "nan", and the
      // accepted range is above 0 up to 1000.
      op.factor = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !std::isfinite(op.factor) || op.factor <= 0 || op.factor > 1000)
        throw UsageError(Concat("--speed needs a factor above 0, such as 2 (twice as fast) or 0.5, not ", text));
    } else if (arg == "--disposal") {
      op.kind = Kind::Disposal;
      op.number = DisposalOf(value());
      op.text = Joined(op.text, args[i]);
      optionalFrames(op);
    } else if (arg == "--position") {
      op.kind = Kind::Position;
      const std::string& text = value();
      op.text = Joined(op.text, text);
      // The value is split at the first comma: "10,20" gives number 10 and second 20. A frame
      // selection is then required after X,Y.
      const size_t comma = text.find(',');
      if (comma == std::string::npos) throw UsageError(Concat("--position needs X,Y, not ", text));
      op.number = ParseNumber(text.substr(0, comma), 0, 65535, "--position's X");
      op.second = ParseNumber(text.substr(comma + 1), 0, 65535, "--position's Y");
      requiredFrames(op);
    } else if (arg == "--transparent") {
      op.kind = Kind::Transparent;
      const std::string& text = value();
      op.text = Joined(op.text, text);
      // "none" leaves color empty, which ApplyOperation reads as switching transparency off.
      if (text != "none") op.color = ParseColorArgument(text, arg);
      optionalFrames(op);
    } else if (arg == "--comment") {
      op.kind = Kind::Comment;
      op.comment = value();
      // The comment is quoted in op.text so that spaces inside it stay readable in messages.
      op.text = Joined(op.text, Concat("\"", op.comment, "\""));
      optionalFrames(op);
    } else if (arg == "--no-comments") {
      op.kind = Kind::NoComments;
    } else if (arg == "--loop") {
      op.kind = Kind::Loop;
      const std::string& text = value();
      op.text = Joined(op.text, text);
      // forever becomes -1 and none becomes -2. Anything else must be a count from 0 to 30000.
      if (text == "forever")
        op.number = kLoopForever;
      else if (text == "none")
        op.number = kLoopNone;
      else
        op.number = ParseNumber(text, 0, 30000, "--loop (forever, none or a count)");
    } else if (arg == "--background") {
      op.kind = Kind::Background;
      const std::string& text = value();
      op.text = Joined(op.text, text);
      if (text != "none") op.color = ParseColorArgument(text, arg);
    } else if (arg == "--grayscale") {
      op.kind = Kind::Grayscale;
      optionalFrames(op);
    } else {
      throw UsageError(Concat("unknown operation: ", arg, " (lorvane-cli help edit lists them)"));
    }
    plan.operations.push_back(std::move(op));
  }
  // Checked once all arguments are read: batch mode needs at least one input, and otherwise
  // exactly IN and OUT are required.
  if (plan.batchFolder) {
    if (plan.files.empty()) throw UsageError("edit --batch DIR needs at least one GIF");
  } else if (plan.files.size() != 2) {
    throw UsageError("edit needs IN.gif OUT.gif (OUT may be IN), or --batch DIR and the GIFs");
  }
  return plan;
}

void ApplyOperation(HeadlessEditor& editor, const EditOperation& op) {
  DocumentCommands& commands = editor.commands;
  PropertyPages& pages = editor.pages;
  GIFImage& image = commands.Document();
  const int count = image.Count();
  // Resolved on each call, so "#-1" names the last frame as it stands after the earlier
  // operations. Resolve throws for frames the document does not have.
  const std::vector<int> frames = op.frames ? op.frames->Resolve(count) : AllFrames(count);
  // Each frame's page edits are made with that frame current, as a user
  // makes them.
  auto eachFrame = [&](const auto& edit) {
    for (int index : frames) {
      commands.SelectFrame(index, false);
      edit(index);
      RaiseReported(editor);
    }
  };
  switch (op.kind) {
    case Kind::Delete:
      // The resolved frames are unique, so a size equal to count means every frame.
      if (static_cast<int>(frames.size()) == count) throw std::runtime_error("no frame would be left");
      DeleteFrames(commands, frames);
      break;
    case Kind::Move: {
      // last is the highest place at which the moved block can start. With 10 frames and 2
      // selected, last = 8; a place of -1 gives 8 + 1 - 1 = 8, -9 gives 0, and -10 gives -1, which
      // is refused.
      const long last = count - static_cast<long>(frames.size());
      const long to = op.number < 0 ? last + 1 + op.number : op.number;
      if (to < 0 || to > last) {
        std::string message = "no place ";
        message += Number(op.number);
        message += " for ";
        message += Number(static_cast<long>(frames.size()));
        message += frames.size() == 1 ? " frame" : " frames";
        message += " (places go from 0 to ";
        message += Number(last);
        message += ")";
        throw std::runtime_error(message);
      }
      MoveFrames(commands, frames, static_cast<int>(to));
      break;
    }
    case Kind::Duplicate:
      DuplicateFrames(commands, frames);
      break;
    case Kind::Reverse:
      ReverseFrames(commands);
      break;
    case Kind::Insert: {
      // With no --at, pictures are appended. A place equal to count is allowed and also appends.
      const long at = op.at ? *op.at : count;
      if (at > count)
        throw std::runtime_error(Concat("no place ", Number(at), " (the animation has ", Number(count), " frames)"));
      // The lock lasts only for this case's scope, so other operations never wait on it.
      std::lock_guard<std::mutex> lock(PictureLoading());
      InsertPictures(commands, op.paths, static_cast<int>(at));
      break;
    }
    case Kind::Delay:
      eachFrame([&](int) { pages.SetDelay(op.number); });
      break;
    case Kind::Speed:
      ScaleDelays(commands, op.factor);
      break;
    case Kind::Disposal:
      eachFrame([&](int) { pages.SetDisposal(static_cast<int>(op.number)); });
      break;
    case Kind::Position:
      eachFrame([&](int) { pages.SetOrigin(op.number, op.second); });
      break;
    case Kind::Transparent:
      // With no colour, transparency is switched off. Otherwise the picker is told the wanted
      // colour before ChooseTransparentColor asks it, and Found() reports whether this frame's
      // table held that colour.
      eachFrame([&](int index) {
        if (!op.color) {
          pages.SetTransparency(false);
          return;
        }
        editor.picker.Want(*op.color);
        pages.ChooseTransparentColor();
        if (!editor.picker.Found())
          throw std::runtime_error(
              Concat("frame ", Number(index), " has no colour ", ColorName(*op.color), " in its colour table"));
      });
      break;
    case Kind::Comment: {
      // The comment is split at each '\n': "a\nb" gives {"a", "b"}, a trailing newline gives an
      // empty last line, and an empty comment gives one empty line.
      StringList lines;
      size_t start = 0;
      while (true) {
        const size_t end = op.comment.find('\n', start);
        lines.push_back(op.comment.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      // With a selection, each selected frame gets the comment; without one, the animation's own
      // comment is set.
      if (op.frames)
        eachFrame([&](int) { pages.SetFrameComment(lines); });
      else
        pages.SetComment(lines);
      break;
    }
    case Kind::NoComments:
      RemoveComments(commands);
      break;
    case Kind::Loop:
      // For none, no count is passed. For forever, the count sent is 0 along with the forever
      // flag; otherwise the parsed count is sent.
      if (op.number == kLoopNone)
        pages.SetRepeats(false, image.Repeats() == 0, std::nullopt);
      else
        pages.SetRepeats(true, op.number == kLoopForever, op.number == kLoopForever ? 0 : op.number);
      break;
    case Kind::Background:
      // Clearing a background that is already none does nothing, so a file without a colour table
      // does not fail here.
      if (!op.color && image.Background() == clNone) break;
      // Wanting clNone makes Pick succeed with no entry. Asked() stays false when the pages never
      // called Pick. Found() can only be false when a colour was wanted, so *op.color is set
      // there.
      editor.picker.Want(op.color ? *op.color : clNone);
      pages.ChooseBackground();
      if (!editor.picker.Asked())
        throw std::runtime_error("the animation has no colour table to take a background colour from");
      if (!editor.picker.Found())
        throw std::runtime_error(ColorName(*op.color) + " is not in the global colour table");
      break;
    case Kind::Grayscale:
      // A selection grays only those frames; with no selection the whole-document command runs.
      if (op.frames)
        GrayscaleFrames(commands, frames);
      else
        commands.Grayscale();
      break;
  }
  // Catches errors reported by operations that did not go through eachFrame.
  RaiseReported(editor);
}

}  // namespace lorvane::cli
