// Frames named on the command line: "#3", "#2-5", "#-1" (the last), "#0,4,7",
// or any list of those ("#0,2-4,-1"). Negative numbers count from the end.
#pragma once

#include <string>
#include <vector>

namespace lorvane::cli {

class FrameSelection {
 public:
  // Raises UsageError for text that is no selection.
  static FrameSelection Parse(const std::string& text);
  // Whether text is meant as a selection (starts with '#').
  static bool Looks(const std::string& text) { return !text.empty() && text[0] == '#'; }

  // The frames of an animation of count frames, ascending, each once. Raises
  // std::runtime_error "no frame 9 (the animation has 6)" for a frame it
  // does not have, and for a range that runs backwards once resolved.
  std::vector<int> Resolve(int count) const;
  const std::string& Text() const { return text_; }

 private:
  struct Range {
    long first = 0;
    long last = 0;
  };
  std::string text_;
  std::vector<Range> ranges_;
};

}  // namespace lorvane::cli
