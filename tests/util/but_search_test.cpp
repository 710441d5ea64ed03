#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "text/but.h"
#include "text_fixture.h"

namespace {

class StrSearch : public TextTest {};

TEST_F(StrSearch, CharacterByStepping) {
  const char* s = "a/b/c";
  EXPECT_EQ(strFind(s, '/'), s + 1);
  EXPECT_EQ(strFindReverse(s, '/'), s + 3);
  EXPECT_EQ(strFind(s, 'x'), nullptr);
  EXPECT_EQ(strFind(s, '\0'), nullptr);
  useCodePage(932);
  // 0x83 0x5C is one character whose trail byte is a backslash.
  const char* dbcs = "\x83\\\\";
  EXPECT_EQ(strFind(dbcs, '\\'), dbcs + 2);
  EXPECT_EQ(strFindAnsi(dbcs, '\\'), dbcs + 2);
  EXPECT_EQ(strFindReverse(dbcs, '\\'), dbcs + 2);
  const char* cut = "a\x83";  // a lead byte just before the NUL: stepping stops at it
  EXPECT_EQ(strFind(cut, 'z'), nullptr);
  useUtf8();
  const char* utf8 = "\xc3\xa9/";
  EXPECT_EQ(strFind(utf8, '/'), utf8 + 2);
  EXPECT_EQ(strFindAnsi(dbcs, '\\'), dbcs + 2);  // the lead-byte test alone, whatever the mode
}

TEST_F(StrSearch, CharacterOutsideQuotes) {
  const char* s = "a'x'\"'\"x";
  EXPECT_EQ(strFind(s, 'x', '\'', '"', '\0'), s + 7);
  EXPECT_EQ(strFind(s, 'x', '\0', '\0', '\0'), s + 2);
  EXPECT_EQ(strFind("'x", 'x', '\'', '\0', '\0'), nullptr);  // unclosed
}

TEST_F(StrSearch, SubString) {
  const char* s = "abcabc";
  EXPECT_EQ(strFind(s, "ca"), s + 2);
  EXPECT_EQ(strFind(s, ""), nullptr);
  EXPECT_EQ(strFind("ab", "abc"), nullptr);
  EXPECT_EQ(strFind(s, 3, "ca", 2), nullptr);  // the counted text ends before the match
  EXPECT_EQ(strFind(s, 4, "ca", 2), s + 2);
  useCodePage(932);
  const char* dbcs = "\x83\\\\";
  EXPECT_EQ(strFind(dbcs, "\\"), dbcs + 2);  // never inside a double-byte character
  std::vector<char> lead = {'a', 'b', '\x82'};
  EXPECT_EQ(strFind(lead.data(), 3, "\x82", 1), lead.data() + 2);
}

TEST_F(StrSearch, SubStringWithoutCase) {
  const char* s = "Hello World";
  EXPECT_EQ(strFindCi(s, "WORLD"), s + 6);
  EXPECT_EQ(strFindCi(s, 5, "LLO"), s + 2);
  EXPECT_EQ(strFindCi(s, 4, "LLO", 3), nullptr);
  const char* cafe = "caf\xe9";
  EXPECT_EQ(strFindCi(cafe, "F\xc9"), cafe + 2);  // folded in the ANSI code page
  ramTestFailNth(1);                              // no working copy: not found
  EXPECT_EQ(strFindCi(s, "WORLD"), nullptr);
  ramTestFailNth(0);
}

TEST_F(StrSearch, ContainsAndDoesNotContain) {
  struct Case {
    const char* s;
    const char* set;
    std::uint32_t classes;
    int contains, doesNotContain;
  } cases[] = {
      {"ab1", nullptr, STR_CLASS_LOWER | STR_CLASS_DIGIT, 1, 0},
      {"ab1", nullptr, STR_CLASS_LOWER, 0, 0},
      {"AB", nullptr, STR_CLASS_UPPER, 1, 0},
      {"a-b", "-", STR_CLASS_LOWER, 1, 0},
      {"xyz", "abc", STR_CLASS_DIGIT, 0, 1},
      {"", nullptr, 0, 1, 1},
  };
  for (const auto& c : cases) {
    auto n = static_cast<std::uint32_t>(std::strlen(c.s));
    EXPECT_EQ(strContains(c.s, n, c.set, c.classes), c.contains) << c.s;
    EXPECT_EQ(strDoesNotContain(c.s, n, c.set, c.classes), c.doesNotContain) << c.s;
  }
  // A NUL byte inside a counted text is no member of any set.
  EXPECT_EQ(strContains("a\0b", 3, "ab", 0), 0);
  useCodePage(932);
  // A double-byte character is judged by its lead byte; its trail byte "a" is not looked at.
  EXPECT_EQ(strDoesNotContain("\x82"
                              "a",
                              2, nullptr, STR_CLASS_LOWER),
            1);
}

}  // namespace
