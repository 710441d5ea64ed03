/*
 * Checks how the process code page is chosen from locale names and environment variables, then the
 * case, lead-byte and character-class rules of single pages, and last the stepping from character
 * to character. The table and stepping tests switch the page or the character mode through the
 * fixture, so their expectations depend on the last switch made before them. The environment tests
 * clear four variables first and restore them afterwards.
 */
#include "codepage/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "codepage/nxdbcs.h"
#include "text_fixture.h"

namespace {

TEST(CodePageFromLocale, MapsCodesetsAndFallsBackTo1252) {
  // Spelling varies in case and hyphens, as in "UTF-8" and "utf8", and an "@euro" suffix is
  // ignored. The last row shows that a known name at the start is not enough: the whole codeset
  // must match, or the result is 1252.
  struct Case {
    const char* locale;
    std::uint32_t codePage;
  } cases[] = {
      {"de_DE.UTF-8", 65001},
      {"C.UTF-8", 65001},
      {"en_US.utf8", 65001},
      {"en_US.CP1252", 1252},
      {"fr_FR.ISO-8859-1", 28591},
      {"fr_FR.iso88591", 28591},
      {"de_DE.ISO-8859-15@euro", 28605},
      {"ja_JP.SJIS", 932},
      {"ja_JP.Shift_JIS", 932},
      {"zh_CN.GBK", 936},
      {"zh_CN.GB2312", 936},
      {"ko_KR.EUC-KR", 949},
      {"zh_TW.Big5", 950},
      {"ru_RU.KOI8-R", 20866},
      {"ja_JP.eucJP", 20932},
      {"C", 1252},
      {"POSIX", 1252},
      {"", 1252},
      {nullptr, 1252},
      {"en_US", 1252},
      {"xx_XX.KLINGON", 1252},
      {"xx.UTF-8-but-with-a-codeset-name-far-too-long-to-be-real", 1252},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cpCodePageFromLocale(c.locale), c.codePage) << (c.locale ? c.locale : "(null)");
  }
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may not survive the unsetenv below. An
      // empty optional marks a variable that was absent, which differs from one set to an empty
      // text.
      m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // m_saved has one entry for each name in the order of kNames, so the index pairs them. A
    // variable that was absent is removed again, since the test may have created it.
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (m_saved[i]) {
        setenv(kNames[i], m_saved[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  static constexpr const char* kNames[] = {"DRV_ANSI_CODEPAGE", "LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> m_saved;
};

// Variables are added from weakest to strongest while the earlier ones stay set, so each new
// result shows that the newer one wins.
TEST_F(EnvironmentTest, LcAllThenLcCtypeThenLangThenOverride) {
  EXPECT_EQ(cpCodePageFromEnvironment(), 1252u);  // nothing set
  setenv("LANG", "ja_JP.SJIS", 1);
  EXPECT_EQ(cpCodePageFromEnvironment(), 932u);
  setenv("LC_CTYPE", "ko_KR.EUC-KR", 1);
  EXPECT_EQ(cpCodePageFromEnvironment(), 949u);
  setenv("LC_ALL", "", 1);  // empty: not set
  EXPECT_EQ(cpCodePageFromEnvironment(), 949u);
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(cpCodePageFromEnvironment(), 65001u);
  setenv("DRV_ANSI_CODEPAGE", "936", 1);
  EXPECT_EQ(cpCodePageFromEnvironment(), 936u);
  // The leading digits are not used either: the result is that of LC_ALL, not 93.
  setenv("DRV_ANSI_CODEPAGE", "93x", 1);  // not a number: ignored
  EXPECT_EQ(cpCodePageFromEnvironment(), 65001u);
}

TEST_F(EnvironmentTest, ProcessCodePageIsReadOnce) {
  std::uint32_t first = cpAnsiCodePage();
  // The new value must differ from the first, or the check below would pass even if the
  // environment were read again. The first value is not fixed here because it depends on the
  // environment of the process.
  setenv("DRV_ANSI_CODEPAGE", first == 932 ? "949" : "932", 1);
  EXPECT_EQ(cpAnsiCodePage(), first);
}

class CodePageTables : public TextTest {};

TEST_F(CodePageTables, UpperCase1252) {
  // A fixed distance of 0x20 would not do: 0xE9 goes to 0xC9, but 0xFF would land on 0xDF, the
  // sharp s, and 0x9A is only 0x10 above its capital.
  struct Case {
    unsigned char in, out;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'}, {0xE9, 0xC9},  // e acute
      {0xFF, 0x9F},                                                        // y diaeresis
      {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E},                            // s, oe, z caron
      {0xDF, 0xDF},                                                        // sharp s stays
      {0xB5, 0xB5},                                                        // micro sign stays
      {0xF7, 0xF7},                                                        // division sign
  };
  for (const Case& c : cases) EXPECT_EQ(cpToUpper(c.in), c.out) << int(c.in);
  EXPECT_EQ(cpToLower(0xC9), 0xE9);
}

TEST_F(CodePageTables, OtherPagesFoldOnlyTheirOwnLetters) {
  useCodePage(28591);
  EXPECT_EQ(cpToUpper(0xE9), 0xC9);
  EXPECT_EQ(cpToUpper(0xFF), 0xFF);  // no capital y diaeresis in ISO-8859-1
  useCodePage(65001);
  EXPECT_EQ(cpToUpper(0xE9), 0xE9);  // bytes of multi-byte characters are never folded
  EXPECT_EQ(cpToUpper('q'), 'Q');
  useCodePage(932);
  EXPECT_EQ(cpToUpper(0xE9), 0xE9);
  useCodePage(20932);  // known, but without tables: ASCII rules
  // The chosen page is still reported by its number, although it is not supported.
  EXPECT_EQ(cpAnsiCodePage(), 20932u);
  EXPECT_FALSE(cpIsSupported(20932));
  EXPECT_EQ(cpToUpper(0xE9), 0xE9);
  EXPECT_FALSE(cpIsLeadByte(0xA4));
}

TEST_F(CodePageTables, LeadBytesOfTheDoubleBytePages) {
  // The rows sit on both sides of the range edges. In 932 lead bytes run from 0x81 to 0x9F and
  // from 0xE0 to 0xFC, with single bytes between. 0xC3 starts a UTF-8 pair but is no lead byte
  // here; UTF-8 lengths come from the character mode instead.
  struct Case {
    std::uint32_t codePage;
    unsigned char byte;
    bool lead;
  } cases[] = {
      {932, 0x81, true},    {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xB1, false},
      {932, 0xDF, false},   {932, 0xE0, true},  {932, 0xFC, true},  {932, 0xFD, false},
      {932, 0x7F, false},   {936, 0x80, false}, {936, 0x81, true},  {936, 0xFE, true},
      {936, 0xFF, false},   {949, 0xB0, true},  {950, 0xA4, true},  {1252, 0x81, false},
      {65001, 0xC3, false},
  };
  for (const Case& c : cases) {
    useCodePage(c.codePage);
    EXPECT_EQ(cpIsLeadByte(c.byte), c.lead) << c.codePage << " " << int(c.byte);
  }
}

TEST_F(CodePageTables, WhiteSpaceAndLetters) {
  for (unsigned char c : {'\t', '\n', '\v', '\f', '\r', ' '}) EXPECT_TRUE(cpIsSpace(c)) << int(c);
  EXPECT_TRUE(cpIsSpace(0xA0));   // no-break space of 1252
  EXPECT_FALSE(cpIsSpace(0x1C));  // not white space in the C library either
  EXPECT_FALSE(cpIsSpace(0x85));  // an ellipsis in 1252
  EXPECT_TRUE(cpIsAlpha(0xE9));
  EXPECT_TRUE(cpIsDigit('7'));
  EXPECT_FALSE(cpIsDigit(0xB2));  // superscript two is no digit
}

TEST_F(CodePageTables, UpperBuffLeavesDoubleByteCharactersAlone) {
  useCodePage(932);
  // 0x82 0x61 is one character: its trail byte looks like "a" but is not folded.
  char text[] =
      "\x82"
      "ab\x82";
  // The first pair is skipped whole, "b" becomes "B", and the lead byte at the end of the count
  // stays as it is.
  cpUpperBuff(text, 4);
  EXPECT_EQ(std::string(text, 4), std::string("\x82"
                                              "aB\x82",
                                              4));
}

TEST(WideCase, SimpleMappingsOfTheBasicPlane) {
  // Rows are checked in both directions, so a pair belongs here only if each letter maps back to
  // the other. U+00FF shows that the capital can lie far from the small letter.
  struct Case {
    char16_t lower, upper;
  } cases[] = {{u'a', u'A'},
               {u'\u00e9', u'\u00c9'},
               {u'\u03c3', u'\u03a3'},
               {u'\u0436', u'\u0416'},
               {u'\u00ff', u'\u0178'}};
  for (const Case& c : cases) {
    EXPECT_EQ(cpWideToUpper(c.lower), c.upper);
    EXPECT_EQ(cpWideToLower(c.upper), c.lower);
  }
  EXPECT_EQ(cpWideToUpper(u'\u00df'), u'\u00df');  // sharp s has no one-unit capital
  EXPECT_EQ(cpWideToUpper(u'1'), u'1');
  // Half of a surrogate pair maps to itself.
  EXPECT_EQ(cpWideToUpper(static_cast<char16_t>(0xD800)), 0xD800);
}

class CharStepping : public TextTest {};

TEST_F(CharStepping, Utf8RulesByTheCharacterMode) {
  useUtf8();
  // 0xC0 to 0xDF give 2 and 0xE0 to 0xEF give 3. Other bytes give 1, even 0xF0, so a four-byte
  // character is passed one byte at a time.
  struct Case {
    unsigned char byte;
    std::uint32_t length;
  } cases[] = {{0x41, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xC3, 2}, {0xDF, 2},
               {0xE0, 3}, {0xE3, 3}, {0xEF, 3}, {0xF0, 1}, {0xFF, 1}};
  for (const Case& c : cases) {
    char byte = static_cast<char>(c.byte);
    EXPECT_EQ(strCharLength(&byte), c.length) << int(c.byte);
  }
}

TEST_F(CharStepping, LeadByteTestOutsideUtf8Mode) {
  useCodePage(932);
  const char text[] =
      "\x82\xa0"
      "A\xb1";
  EXPECT_EQ(strCharLength(text), 2u);
  EXPECT_EQ(strCharLength(text + 2), 1u);
  EXPECT_EQ(strCharLength(text + 3), 1u);  // half-width katakana: one byte
  useUcs2Mode();                           // a mode word other than 2: still the lead-byte test
  EXPECT_EQ(strCharLength(text), 2u);
  useUtf8();
  EXPECT_EQ(strCharLength(text), 1u);  // 0x82 is a continuation byte under UTF-8 rules
}

TEST_F(CharStepping, NeverPastTheEndOfTheText) {
  useCodePage(932);
  const char lead[] = {'a', '\x82'};
  // The lead byte asks for 2, but only one byte is left before the end pointer, so the step is 1.
  EXPECT_EQ(strCharLength(lead + 1, lead + 2), 1u);
  useUtf8();
  const char cut[] = {'\xe3', '\x81'};
  // 0xE3 asks for 3 and gets the 2 bytes that are left.
  EXPECT_EQ(strCharLength(cut, cut + 2), 2u);
  const char z[] = "\xe3";
  // Here the NUL takes the part of the end pointer: the step must not jump over it.
  EXPECT_EQ(strCharLengthZ(z), 1u);
}

}  // namespace
