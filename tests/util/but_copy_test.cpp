#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text/but.h"
#include "text_fixture.h"

namespace {

class StrCopy : public TextTest {};

TEST_F(StrCopy, BoundedCopyAlwaysTerminates) {
  char dst[8];
  std::memset(dst, 'x', sizeof dst);
  strCopy(dst, 4, "abcdef");
  EXPECT_STREQ(dst, "abc");
  strCopy(dst, 8, "ab");
  EXPECT_STREQ(dst, "ab");
  strCopy(dst, 1, "abc");
  EXPECT_STREQ(dst, "");
  dst[0] = 'q';
  strCopy(dst, 0, "abc");  // no room at all: nothing written
  EXPECT_EQ(dst[0], 'q');
  char moved[] = "abcdef";
  EXPECT_EQ(strCopy(moved + 1, moved, 3), moved + 4);  // overlapping
  EXPECT_STREQ(moved, "aabc");
}

TEST_F(StrCopy, Quoted) {
  char dst[32];
  EXPECT_EQ(strCopyQuoted(dst, "it's", 4, '\''), dst + 7);
  EXPECT_STREQ(dst, "'it''s'");
  strCopyQuoted(dst, "", '"');
  EXPECT_STREQ(dst, "\"\"");
  std::strcpy(dst, "x=");
  strCatQuoted(dst, "a'b", '\'');
  EXPECT_STREQ(dst, "x='a''b'");
  useCodePage(932);
  strCopyQuoted(dst, "a\x82", 2, '\'');  // a lead byte without its trail byte is dropped
  EXPECT_STREQ(dst, "'a'");
  strCopyQuoted(dst, "\x82\xa0'", 3, '\'');
  EXPECT_STREQ(dst, "'\x82\xa0'''");
}

TEST_F(StrCopy, Unquoted) {
  char dst[32];
  EXPECT_EQ(strCopyUnquoted(dst, "'it''s'"), dst + 4);
  EXPECT_STREQ(dst, "it's");
  strCopyUnquoted(dst, "\"\"");
  EXPECT_STREQ(dst, "");
  strCopyUnquoted(dst, "'", 1);  // too short to hold two quotes
  EXPECT_STREQ(dst, "");
  char inPlace[] = "'a''b'";
  strCopyUnquoted(inPlace, inPlace);
  EXPECT_STREQ(inPlace, "a'b");
  useCodePage(932);
  // The lead byte in the last inner place ends the copy; the closing quote is not taken as its
  // trail byte.
  std::vector<char> cut = {'\'', 'a', '\x82', '\''};
  strCopyUnquoted(dst, cut.data(), 4);
  EXPECT_STREQ(dst, "a");
}

TEST_F(StrCopy, RemoveQuotesOnlyWhenWellFormed) {
  struct Case {
    const char* in;
    const char* out;
    std::uint32_t length;
  } cases[] = {{"'it''s'", "it's", 4}, {"'ab''", "'ab''", 5}, {"ab", "ab", 2},  {"'", "'", 1},
               {"''", "", 0},          {"'a'b'", "'a'b'", 5}, {"''''", "'", 1}, {"'ab'", "ab", 2}};
  for (const auto& c : cases) {
    std::string counted(c.in);
    EXPECT_EQ(strRemoveQuotes(counted.data(), static_cast<std::uint32_t>(counted.size()), '\''),
              c.length)
        << c.in;
    EXPECT_EQ(counted.substr(0, c.length), std::string(c.out)) << c.in;
    char buffer[16];
    std::strcpy(buffer, c.in);
    EXPECT_EQ(strRemoveQuotes(buffer, '\''), c.length);
    EXPECT_STREQ(buffer, c.out);
  }
}

TEST_F(StrCopy, RightTrim) {
  EXPECT_EQ(strRightTrim("ab  \t\r\n", 7), 2u);
  EXPECT_EQ(strRightTrim("   ", 3), 0u);
  EXPECT_EQ(strRightTrim("a b", 3), 3u);
  EXPECT_EQ(strRightTrimBlanks("ab \t ", 5), 4u);  // only blanks
  char text[] = "xy \t ";
  EXPECT_EQ(strRightTrim(text), 2u);
  EXPECT_STREQ(text, "xy");
  char blanks[] = "xy\t  ";
  EXPECT_EQ(strRightTrimBlanks(blanks), 3u);
  EXPECT_STREQ(blanks, "xy\t");
  // The ideographic space counts as white space only where 0x81 is a lead byte.
  EXPECT_EQ(strRightTrim("ab\x81\x40 ", 5), 4u);
  // A blank that is the second byte of a character is not white space: which bytes pair up
  // follows the connection's rules (UTF-8 mode, else the code page's lead bytes).
  EXPECT_EQ(strRightTrim("a\xC3 ", 3), 2u);
  useUtf8();
  EXPECT_EQ(strRightTrim("a\xC3 ", 3), 3u);
  EXPECT_EQ(strRightTrim("a\xE3\x81 ", 4), 4u);
  EXPECT_EQ(strRightTrim("a\xC3\xA9 \t", 5), 3u);
  useUcs2Mode();
  useCodePage(932);
  EXPECT_EQ(strRightTrim("a\x82 ", 3), 3u);
  EXPECT_EQ(strRightTrim("ab\x81\x40 ", 5), 2u);
  // Ending in a trail byte below 0x80: the ideographic space goes, another character stays.
  EXPECT_EQ(strRightTrim("ab\x81\x40", 4), 2u);
  EXPECT_EQ(strRightTrim("ab\x82\x41", 4), 4u);
  // A trailing lead byte stays text, and nothing behind it is read.
  std::vector<char> lead = {'a', ' ', '\x82'};
  EXPECT_EQ(strRightTrim(lead.data(), 3), 3u);
}

TEST_F(StrCopy, ByteAreas) {
  std::vector<unsigned char> a(1300), b(1300);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<unsigned char>(i);
    b[i] = static_cast<unsigned char>(~i);
  }
  std::vector<unsigned char> a0 = a, b0 = b;
  BUTMMSWP(a.data(), b.data(), a.size());  // more than one 512-byte chunk
  EXPECT_EQ(a, b0);
  EXPECT_EQ(b, a0);

  char move[] = "abcdef";
  BUTMMCPD(move + 2, move, 4);  // to a higher, overlapping address
  EXPECT_STREQ(move, "ababcd");
  memCopyHuge(move, "xyz", 3);
  EXPECT_STREQ(move, "xyzbcd");
  memFillHuge(move, '-', 2);
  BUTU8FIL(move + 5, '+', 1);
  EXPECT_STREQ(move, "--zbc+");

  char dst[16];
  EXPECT_EQ(BUTSTCPY(dst, "abc"), dst + 3);
  BUTSTCAT(dst, "de");
  EXPECT_STREQ(dst, "abcde");
  EXPECT_EQ(BUTSTLEN(dst), 5u);
}

}  // namespace
