#include "editor/comment_text.h"

#include <algorithm>

namespace lorvane {
namespace {

// Length of the well-formed UTF-8 character at the start of s (n bytes
// left), 0 when none starts there.
size_t CharacterLength(const unsigned char* s, size_t n) {
  auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (in(c, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(c, 0xE0, 0xEF)) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (in(c, 0xF0, 0xF4)) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (n < length || !in(s[1], low, high)) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!in(s[i], 0x80, 0xBF)) return 0;
  return length;
}

// Where a memo breaks a text into lines: the length of the break at i, 0
// for none.
size_t BreakLength(const std::string& text, size_t i) {
  if (text[i] == '\n') return 1;
  if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) return 3;
  return 0;
}

}  // namespace

std::string CommentText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = CharacterLength(s + i, bytes.size() - i);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
    } else {
      text.append(bytes, i, length);
      i += length;
    }
  }
  return text;
}

StringList CommentMemoLines(const StringList& comment) {
  StringList lines;
  for (const std::string& bytes : comment) {
    const std::string text = CommentText(bytes);
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
      if (const size_t length = BreakLength(text, i)) {
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
      } else {
        ++i;
      }
    }
    lines.push_back(text.substr(start));
  }
  return lines;
}

StringList CommentFromMemo(const StringList& comment, const StringList& memoLines) {
  // The memo lines each comment line showed as, one after the other.
  std::vector<size_t> shownCount;
  StringList shown;
  for (const std::string& line : comment) {
    const StringList own = CommentMemoLines({line});
    shownCount.push_back(own.size());
    shown.insert(shown.end(), own.begin(), own.end());
  }
  // The memo lines before and after the edit.
  const size_t most = std::min(shown.size(), memoLines.size());
  size_t before = 0;
  while (before < most && shown[before] == memoLines[before]) ++before;
  size_t after = 0;
  while (after < most - before && shown[shown.size() - 1 - after] == memoLines[memoLines.size() - 1 - after]) ++after;

  // Comment lines shown wholly before or after the edit keep their bytes.
  size_t keptFirst = 0, firstShown = 0;
  while (keptFirst < comment.size() && firstShown + shownCount[keptFirst] <= before)
    firstShown += shownCount[keptFirst++];
  size_t keptLast = 0, lastShown = 0;
  while (keptLast < comment.size() - keptFirst &&
         lastShown + shownCount[comment.size() - 1 - keptLast] <= after)
    lastShown += shownCount[comment.size() - 1 - keptLast++];

  StringList result(comment.begin(), comment.begin() + static_cast<ptrdiff_t>(keptFirst));
  result.insert(result.end(), memoLines.begin() + static_cast<ptrdiff_t>(firstShown),
                memoLines.end() - static_cast<ptrdiff_t>(lastShown));
  result.insert(result.end(), comment.end() - static_cast<ptrdiff_t>(keptLast), comment.end());
  return result;
}

}  // namespace lorvane
