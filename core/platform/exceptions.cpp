/*
 * Builds printf-style message texts and raises the list index error with one of them.
 */
#include "platform/exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace lorvane {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring the length uses up a va_list, so a copy is measured and the original is kept for
  // writing.
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string result;
  // A zero length or an encoding error (negative) gives an empty string.
  if (needed > 0) {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    result.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(args);
  return result;
}

void RaiseListIndexError(long index) {
  throw EListError(Format("List index out of bounds (%ld)", index));
}

}  // namespace lorvane
