// lorvane-cli edit: what the command line asks for (files, operations,
// settings), parsed before any file is touched, and each operation applied
// to a document through the editor's command layer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame_selection.h"
#include "platform/color.h"

namespace lorvane::cli {

struct HeadlessEditor;

struct EditOperation {
  enum class Kind {
    Delete, Move, Duplicate, Reverse, Insert, Delay, Speed, Disposal, Position, Transparent, Comment,
    NoComments, Loop, Background, Grayscale
  };
  Kind kind = Kind::Reverse;
  // As written, for messages: "--delete #9".
  std::string text;
  // The frames named; none: every frame (or, for --comment, the animation).
  std::optional<FrameSelection> frames;
  long number = 0;       // delay, disposal, move target, loop count (-1 forever, -2 none), x
  long second = 0;       // y
  std::optional<long> at;  // --insert ... --at N
  double factor = 1;     // --speed
  std::optional<Color> color;  // none: "none"
  std::string comment;
  std::vector<std::string> paths;  // --insert
};

struct EditPlan {
  std::vector<std::string> files;  // IN OUT, or with a batch folder the inputs
  std::optional<std::string> batchFolder;
  std::vector<EditOperation> operations;
  bool raw = false;       // frame edits without keeping the frames' look
  bool optimize = false;  // save as --optimize does
};

// Raises UsageError for anything it does not understand. Sets the
// process-wide reduction method and dithering for --method and --dither.
EditPlan ParseEditArguments(const std::vector<std::string>& args);

// Applies the operation to the editor's document; raises std::exception
// with a message for the user (without the file and the operation).
void ApplyOperation(HeadlessEditor& editor, const EditOperation& operation);

}  // namespace lorvane::cli
