#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/but.h"
#include "text_fixture.h"

namespace {

class StrLike : public TextTest {
 protected:
  int like(const char* text, const char* pattern, int caseSensitive = 0, int exactLength = 0) {
    return strLike(text, pattern, '%', '_', '\\', caseSensitive, exactLength);
  }
};

TEST_F(StrLike, Patterns) {
  struct Case {
    const char *text, *pattern;
    int caseSensitive, exactLength, expected;
  } cases[] = {
      {"abcde", "a%c_e", 0, 0, 1},
      {"abc", "a\\%c", 0, 0, 0},  // the escaped percent sign must be there
      {"a%c", "a\\%c", 0, 0, 1},
      {"abc", "a\\_c", 0, 0, 0},
      {"ABC", "abc", 0, 0, 1},
      {"ABC", "abc", 1, 0, 0},
      {"abc  ", "abc", 0, 0, 1},
      {"abc  ", "abc", 0, 1, 0},
      {"abc", "abc  ", 0, 0, 1},
      {"aXbXc", "%X%c", 0, 0, 1},  // the backtrack point moves
      {"aXbXd", "%X%c", 0, 0, 0},
      {"abc", "%", 0, 0, 1},
      {"", "%", 0, 0, 1},
      {"", "_", 0, 0, 0},
      {"", "", 0, 0, 1},
      {"a", "", 0, 0, 0},
      {"abc", "a_", 0, 0, 0},
      {"abc", "a__", 0, 0, 1},
      {"xyz", "%_", 0, 0, 1},
      {"x", "%__", 0, 0, 0},
      {"ab", "a\\", 0, 0, 0},  // an escape at the end of the pattern is a mismatch
      {"mississippi", "%iss%pi", 0, 0, 1},
      {"mississippi", "%iss%ppx", 0, 0, 0},
      {"caf\xe9", "CAF\xc9", 0, 0, 1},  // folded in the ANSI code page
      {"abc", "%%%c", 0, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(like(c.text, c.pattern, c.caseSensitive, c.exactLength), c.expected)
        << "'" << c.text << "' LIKE '" << c.pattern << "'";
  }
}

TEST_F(StrLike, CountedTextsAreNotReadPastTheirLength) {
  EXPECT_EQ(strLike("abcdef", 3, "abc%", 4, '%', '_', 0, 0, 0), 1);
  EXPECT_EQ(strLike("abcdef", 3, "abcd", 4, '%', '_', 0, 0, 0), 0);
}

TEST_F(StrLike, MultiByteCharacters) {
  useUtf8();
  EXPECT_EQ(like("\xc3\xa9t\xc3\xa9", "_t_"), 1);  // each "_" takes a whole character
  EXPECT_EQ(like("\xc3\xa9t\xc3\xa9", "\xc3\xa9%"), 1);
  EXPECT_EQ(like("\xc3\xa9", "\xc3\xa8"), 0);
  EXPECT_EQ(like("a\xe3", "a_"), 1);  // a character cut off by the end counts as one
  useUcs2Mode();
  useCodePage(932);
  EXPECT_EQ(like("\x82\xa0", "_"), 1);
  EXPECT_EQ(like("\x82"
                 "a",
                 "\x82"
                 "A"),
            0);  // double-byte characters are not folded
  EXPECT_EQ(strLike("x\x82", 2, "x\x82", 2, '%', '_', 0, 0, 1), 1);  // lead byte at the end
}

TEST_F(StrLike, ManyWildcardsStayBounded) {
  std::string text(3000, 'a');
  EXPECT_EQ(like(text.c_str(), "%a%a%a%a%b"), 0);
  text.back() = 'b';
  EXPECT_EQ(like(text.c_str(), "%a%a%a%a%b"), 1);
}

}  // namespace
