#include "text/widestr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideStr, LengthCaseAndCopies) {
  char16_t s[] = u"abc\u00e9\u03c3";
  EXPECT_EQ(wcsLen(s), 5u);
  EXPECT_EQ(wcsUpper(s), 5u);
  EXPECT_EQ(std::u16string(s), u"ABC\u00c9\u03a3");
  EXPECT_EQ(wcsLower(s), 5u);
  EXPECT_EQ(std::u16string(s), u"abc\u00e9\u03c3");

  char16_t dst[8];
  EXPECT_EQ(wcsCopy(dst, u"xy"), dst);
  EXPECT_EQ(std::u16string(wcsCat(dst, u"z")), u"xyz");
  char16_t padded[5] = {u'q', u'q', u'q', u'q', u'q'};
  wcsCopy(padded, u"ab", 4);  // the rest of the n units is filled with NUL
  EXPECT_EQ(padded[1], u'b');
  EXPECT_EQ(padded[2], 0);
  EXPECT_EQ(padded[3], 0);
  EXPECT_EQ(padded[4], u'q');
  wcsCopy(padded, u"abcdef", 3);  // not terminated when the source is as long as n
  EXPECT_EQ(padded[2], u'c');
  EXPECT_EQ(padded[3], 0);
}

TEST(WideStr, Comparisons) {
  struct Case {
    const char16_t *a, *b;
    int exact, folded;
  } cases[] = {{u"ab", u"abc", -1, -1},       {u"abc", u"abc", 0, 0}, {u"ABC", u"abc", -1, 0},
               {u"\u00c9", u"\u00e9", -1, 0}, {u"b", u"A", 1, 1},     {u"_", u"A", 1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(wcsCompare(c.a, c.b), c.exact);
    EXPECT_EQ(wcsCompareCi(c.a, c.b), c.folded);
    EXPECT_EQ(wcsEqual(c.a, c.b), c.exact == 0 ? 1 : 0);
    EXPECT_EQ(wcsEqualCi(c.a, c.b), c.folded == 0 ? 1 : 0);
  }
  // Counted forms compare over the shorter length: a prefix compares equal.
  EXPECT_EQ(wcsCompare(u"ab", 2, u"abc", 3), 0);
  EXPECT_EQ(wcsCompare(u"abd", 3, u"abc", 3), 1);
  EXPECT_EQ(wcsCompareCi(u"AB", 2, u"abX", 3), 0);
  EXPECT_EQ(wcsEqual(u"ab", 2, u"abc", 3), 1);
  EXPECT_EQ(wcsEqualCi(u"aB", 2, u"Ac", 2), 0);
}

TEST(WideStr, FindLeavesTheTextAlone) {
  const char16_t* s = u"h\u00e9llo";
  EXPECT_EQ(wcsFind(s, 'l'), s + 2);
  EXPECT_EQ(wcsFind(s, '\xe9'), s + 1);  // the 8-bit character as an unsigned byte
  EXPECT_EQ(wcsFind(s, 'z'), nullptr);
  EXPECT_EQ(wcsFind(s, u"lo"), s + 3);
  EXPECT_EQ(wcsFind(s, u""), s);
  EXPECT_EQ(wcsFind(s, u"lox"), nullptr);
  EXPECT_EQ(std::u16string(s), u"h\u00e9llo");
  EXPECT_EQ(wcsCharNext(s), s + 1);
  EXPECT_EQ(wcsCharNext(s, 3), s + 3);
}

}  // namespace
