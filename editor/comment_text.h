// Comments in the pages' memos. A comment line is the bytes of one
// sub-block, which need not be UTF-8 text: a Latin-1 "©", or a character
// another program split between two sub-blocks. A memo holds text, so the
// bytes it cannot show are shown as U+FFFD; writing the memo back keeps the
// bytes of every line the user did not edit.
#pragma once

#include <string>

#include "model/gif_types.h"

namespace lorvane {

// The bytes as UTF-8 text: each byte that starts no well-formed UTF-8
// character becomes U+FFFD.
std::string CommentText(const std::string& bytes);

// The memo's lines showing the comment: each line's text, split where it
// holds a line break (CR LF, CR, LF, U+2028, U+2029), as a memo splits it.
StringList CommentMemoLines(const StringList& comment);

// The comment after the memo that showed it was edited into memoLines. The
// lines before and after the edit keep their bytes; the memo lines between
// become lines of UTF-8 text.
StringList CommentFromMemo(const StringList& comment, const StringList& memoLines);

}  // namespace lorvane
