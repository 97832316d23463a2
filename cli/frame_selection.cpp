/*
 * Parses frame selections such as "#0,2-4,-1" into number ranges, keeping negative numbers as
 * written, and later resolves them against a frame count. Parse checks only the syntax; Resolve
 * turns each number into an index, rejects frames outside the animation and ranges that run
 * backwards, and returns a sorted list without repeats. Because the two steps are separate, one
 * parsed selection can be resolved after earlier edits have changed the count.
 */
#include "frame_selection.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "commands.h"

namespace lorvane::cli {
namespace {

// A whole number with an optional minus at text[at]; advances at. False
// when there is none there.
bool ReadNumber(const std::string& text, size_t& at, long& value) {
  // at moves only on success, so a lone "-" or a non-digit leaves it where it was. The limit stops
  // v growing past about 10^9, well inside a long.
  size_t i = at;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const size_t digits = i;
  long v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (v > 100000000) return false;  // no animation has that many frames
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return false;
  value = negative ? -v : v;
  at = i;
  return true;
}

std::string NoFrame(long number, int count) {
  std::string message = "no frame ";
  message += std::to_string(number);
  message += " (the animation has ";
  message += std::to_string(count);
  message += ")";
  return message;
}

}  // namespace

FrameSelection FrameSelection::Parse(const std::string& text) {
  FrameSelection selection;
  selection.text_ = text;
  const auto bad = [&] {
    std::string message = "bad frame selection ";
    message += text;
    message += ": frames are written #3, #2-5, #-1 (the last) or #0,4,7";
    return UsageError(message);
  };
  if (!Looks(text)) throw bad();
  // Starts at 1 to skip the '#'. "#2-5,-1" reads the range 2..5, then -1..-1.
  size_t at = 1;
  while (true) {
    Range range;
    if (!ReadNumber(text, at, range.first)) throw bad();
    range.last = range.first;
    // A '-' right after a number is the range dash, so "#-3--1" reads as -3 to -1.
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!ReadNumber(text, at, range.last)) throw bad();
    }
    selection.ranges_.push_back(range);
    if (at == text.size()) break;
    if (text[at] != ',') throw bad();
    ++at;
  }
  return selection;
}

std::vector<int> FrameSelection::Resolve(int count) const {
  std::vector<int> frames;
  const auto index = [&](long number) {
    // A negative number counts from the end: -1 with 6 frames gives 5.
    const long i = number < 0 ? count + number : number;
    if (i < 0 || i >= count) throw std::runtime_error(NoFrame(number, count));
    return static_cast<int>(i);
  };
  for (const Range& range : ranges_) {
    const int first = index(range.first), last = index(range.last);
    // The order is checked only after resolving, since "#2--1" runs forward with 6 frames (2 to
    // 5), while "#-1-2" (5 to 2) does not.
    if (first > last) {
      std::string message = "the range ";
      message += std::to_string(range.first);
      message += "-";
      message += std::to_string(range.last);
      message += " runs backwards";
      throw std::runtime_error(message);
    }
    for (int i = first; i <= last; ++i) frames.push_back(i);
  }
  // Overlapping ranges collapse: "#3,1-3" gives {1, 2, 3}.
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

}  // namespace lorvane::cli
