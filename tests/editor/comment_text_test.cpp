// Comment bytes in a memo: shown as UTF-8 text, written back keeping the
// bytes of the lines the user did not edit.
#include "editor/comment_text.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(CommentText, BytesThatStartNoCharacterShowAsReplacements) {
  const struct {
    std::string bytes, text;
  } rows[] = {
      {"plain", "plain"},
      {"\xC2\xA9 \xF0\x9F\x98\x80", "\xC2\xA9 \xF0\x9F\x98\x80"},  // ©, an emoji
      {"\xA9", kBad},                                              // Latin-1 ©
      {"\xE2\x82", kBad + kBad},                                   // cut short
      {"\xC0\x80", kBad + kBad},                                   // overlong
      {"\xED\xA0\x80", kBad + kBad + kBad},                        // a surrogate
      {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},             // beyond U+10FFFF
  };
  for (const auto& row : rows) EXPECT_EQ(CommentText(row.bytes), row.text) << row.bytes;
}

TEST(CommentText, MemoLinesSplitWhereAMemoBreaksTheText) {
  EXPECT_EQ(CommentMemoLines({"a\r\n\r\nb", "c\rd\xE2\x80\xA8" "e", "\xA9"}),
            (StringList{"a", "", "b", "c", "d", "e", kBad}));
  EXPECT_TRUE(CommentMemoLines({}).empty());
}

// Edits of a comment whose lines are no UTF-8 text (and one holding line
// breaks, shown as three memo lines): the lines shown whole before and after
// the edit keep their bytes, the lines between are the memo's.
TEST(CommentText, LinesNotEditedKeepTheirBytes) {
  const StringList comment = {"\xA9 a", "b", "x\r\n\r\ny", "\xA9 c"};
  // As the memo shows it: "? a", "b", "x", "", "y", "? c".
  const struct {
    const char* edit;
    StringList memo, written;
  } rows[] = {
      {"none", {kBad + " a", "b", "x", "", "y", kBad + " c"}, comment},
      {"a line typed in", {kBad + " a", "b", "new", "x", "", "y", kBad + " c"},
       {"\xA9 a", "b", "new", "x\r\n\r\ny", "\xA9 c"}},
      {"a line deleted", {kBad + " a", "x", "", "y", kBad + " c"}, {"\xA9 a", "x\r\n\r\ny", "\xA9 c"}},
      {"a line edited", {kBad + " A", "b", "x", "", "y", kBad + " c"},
       {kBad + " A", "b", "x\r\n\r\ny", "\xA9 c"}},
      {"inside the line of breaks", {kBad + " a", "b", "x", "!", "y", kBad + " c"},
       {"\xA9 a", "b", "x", "!", "y", "\xA9 c"}},
      {"everything", {}, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(CommentFromMemo(comment, row.memo), row.written) << row.edit;
}

}  // namespace
}  // namespace lorvane
