/*
 * Runs tables of text pairs through the byte, case-insensitive, blank-padded, collating and float
 * comparisons. The expected values are exactly -1, 0 or 1, so a result that merely has the right
 * sign would fail. The double-byte test switches the code page first, and its expectations hold
 * only after that call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "text/but.h"
#include "text_fixture.h"

namespace {

class StrCompare : public TextTest {};

struct CountedCase {
  const char* a;
  std::uint32_t aLen;
  const char* b;
  std::uint32_t bLen;
  int expected;
};

TEST_F(StrCompare, BytesThenLength) {
  // When one text is a prefix of the other, the length decides: "ab" against "abc" gives -1. The
  // "\xff" row needs unsigned bytes; as a signed char 0xFF would be -1 and sort below "a".
  CountedCase cases[] = {{"abc", 3, "abd", 3, -1}, {"ab", 2, "abc", 3, -1}, {"abc", 3, "abc", 3, 0},
                         {"\xff", 1, "a", 1, 1},   {"", 0, "", 0, 0},       {"b", 1, "abc", 3, 1}};
  for (const CountedCase& c : cases) {
    EXPECT_EQ(strCompare(c.a, c.aLen, c.b, c.bLen), c.expected) << c.a << " " << c.b;
  }
}

TEST_F(StrCompare, CaseInsensitiveIn1252) {
  // "_" is 0x5F, between "A" (0x41) and "a" (0x61), so folding downward would turn the last row
  // into -1.
  CountedCase cases[] = {{"abc", 3, "ABC", 3, 0}, {"abc", 3, "ABD", 3, -1},
                         {"ab", 2, "abc", 3, -1}, {"\xe9t\xe9", 3, "\xc9T\xc9", 3, 0},
                         {"b", 1, "A", 1, 1},     {"_", 1, "a", 1, 1}};  // folded upward: "_" > "A"
  for (const CountedCase& c : cases) {
    EXPECT_EQ(strCompareCi(c.a, c.aLen, c.b, c.bLen), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(strCompareCi(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(strEqualCi(c.a, c.aLen, c.b, c.bLen), c.expected == 0 ? 1 : 0) << c.a << " " << c.b;
  }
  EXPECT_EQ(strEqualCi("Abc", "aBC"), 1);
  EXPECT_EQ(strEqualCi("Abc", 3, "aBCd", 4), 0);
  // The count of 3 cuts off the "d", which made the line above unequal.
  EXPECT_EQ(strEqualCi("Abc", 3, "aBCd", 3), 1);
}

TEST_F(StrCompare, DoubleByteCharactersAreNotFolded) {
  useCodePage(932);
  // 0x82 0x61 and 0x82 0x41 are different characters, although their trail bytes are "a" and "A".
  EXPECT_EQ(strCompareCi("\x82"
                         "a",
                         2,
                         "\x82"
                         "A",
                         2),
            1);
  // Only the single-byte "x" is folded; the pair behind it matches byte for byte.
  EXPECT_EQ(strCompareCi("x\x82"
                         "a",
                         "X\x82"
                         "a"),
            0);
  // A lead byte at the very end of both texts: compared alone, nothing read behind it.
  char a[2] = {'x', '\x82'}, b[2] = {'X', '\x82'};
  EXPECT_EQ(strCompareCi(a, 2, b, 2), 0);
  // Equality follows the same rules.
  EXPECT_EQ(strEqualCi("\x82\x61", 2, "\x82\x41", 2), 0);
  EXPECT_EQ(strEqualCi("\x82\x61", 2, "\x82\x61", 2), 1);
  EXPECT_EQ(strEqualCi("x\x82\x61", 3, "X\x82\x61", 3), 1);
  EXPECT_EQ(strEqualCi("\x82\x61", 2, "\x83\x61", 2), 0);
  EXPECT_EQ(strEqualCi(a, 2, b, 2), 1);
}

TEST_F(StrCompare, PaddedWithBlanks) {
  // Blanks at the end of the longer text do not count, but another byte there makes that text
  // greater. Filling up with blanks alone would give -1 for the tab row, since 0x09 is below 0x20.
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {{"ab", "ab  ", 0}, {"ab", "ab c", -1}, {"abc", "ab", 1},
               {"ab\t", "ab", 1},  // a byte below the blank still makes the text greater
               {"ab", "ac", -1},  {"", "  ", 0}};
  for (const auto& c : cases) EXPECT_EQ(strComparePad(c.a, c.b), c.expected) << c.a << "|" << c.b;
}

TEST_F(StrCompare, CollatingOrderIsFixedAndCaseBreaksTies) {
  // Case counts only when the letters tie: "abc" against "ABD" is settled by the third letter, so
  // both columns hold -1.
  struct Case {
    const char *a, *b;
    int intl, ciIntl;
  } cases[] = {
      {"abc", "ABC", -1, 0},  // equal but for case: lower case first
      {"ABC", "abc", 1, 0},  {"abc", "ABD", -1, -1}, {"Abd", "abc", 1, 1},
      {"abc", "abc", 0, 0},  {"ab", "abc", -1, -1},  {"\xe9", "\xc9", -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strCompareIntl(c.a, c.b), c.intl) << c.a << "|" << c.b;
    EXPECT_EQ(strCompareCiIntl(c.a, c.b), c.ciIntl) << c.a << "|" << c.b;
    EXPECT_EQ(strCompareIntl(c.a, std::strlen(c.a), c.b, std::strlen(c.b)), c.intl);
  }
  EXPECT_EQ(strCompareIntl("abcX", 3, "abcY", 3), 0);
  EXPECT_EQ(strCompareIntl("ab\0z", 4, "ab", 2), 0);  // a text ends at its NUL
  // A null text sorts before "a", and two null texts are equal.
  EXPECT_EQ(strCompareIntl(nullptr, "a"), -1);
  EXPECT_EQ(strCompareIntl(nullptr, 0, nullptr, 0), 0);
}

TEST_F(StrCompare, FloatBytesInNumericOrder) {
  struct Case {
    // The two zeros are equal in C++ arithmetic, yet 0.0 ranks above -0.0 here.
    double a, b;
    int expected;
  } cases[] = {{-1.0, -2.0, 1}, {0.0, -0.0, 1},     {1.5, 1.5, 0},       {1.0, 2.0, -1},
               {-1.0, 1.0, -1}, {1e300, 1e-300, 1}, {-1e-300, -1e300, 1}};
  for (const auto& c : cases) {
    unsigned char a[8], b[8];
    std::memcpy(a, &c.a, 8);  // little-endian on this platform, as the stored form is
    std::memcpy(b, &c.b, 8);
    EXPECT_EQ(floatCompare(a, b), c.expected) << c.a << " " << c.b;
  }
}

TEST_F(StrCompare, PlainCAndMemoryForms) {
  EXPECT_EQ(strCompareWithMaxLength("abcx", "abcy", 3), 0);
  EXPECT_EQ(strCompareWithMaxLength("abcx", "abcy", 4), -1);
  EXPECT_EQ(BUTSTCMP("\xff", "a"), 1);
  EXPECT_EQ(BUTSTCMP("a", "a"), 0);
  // The NUL does not end this comparison; the fourth byte decides.
  EXPECT_EQ(memCompareHuge("ab\0c", "ab\0d", 4), -1);
  EXPECT_EQ(BUTMMCMP("abc", "abc", 0), 0);
}

}  // namespace
