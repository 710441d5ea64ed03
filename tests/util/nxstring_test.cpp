/*
 * Checks a growable string that either owns its buffer or works in one lent by the caller. The
 * tests follow the text through set-up, growth, replacement, quoting and line-break handling, and
 * compare both the bytes and the NUL kept behind them. Growth is the recurring theme: an owned
 * buffer may be replaced, a borrowed one refuses with an error, and a failure must leave the old
 * text intact. Injected allocation failures, the last error and the code page are state outside
 * the strings, so failure injection is switched off again before a test goes on.
 */
#include "text/nxstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text_fixture.h"

namespace {

class String : public TextTest {
 protected:
  // Built from the length rather than up to a NUL, so a wrong length shows even where the bytes
  // are right.
  static std::string str(const NxString& s) { return std::string(s.text(), s.length()); }
  // The text and the NUL that the member promises behind it.
  static void expectText(const NxString& s, const std::string& text) {
    EXPECT_EQ(str(s), text);
    EXPECT_EQ(s.text()[s.length()], '\0');
  }
};

TEST_F(String, Initialize) {
  NxString s;
  ASSERT_EQ(s.initialize("abc"), NxSuccess);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.m_byteLength, 3u);
  // The capacity includes the terminating NUL: three characters and one more byte.
  EXPECT_EQ(s.capacity(), 4u);
  EXPECT_TRUE(s.ownsBuffer());
  expectText(s, "abc");
  s.unInitialize();
  EXPECT_EQ(s.text(), nullptr);
  EXPECT_EQ(s.length(), 0u);

  NxString w;
  ASSERT_EQ(w.initialize(u"abc"), NxSuccess);
  EXPECT_EQ(w.length(), 3u);
  // length() counts characters while m_byteLength counts bytes, so three 16-bit characters take
  // six.
  EXPECT_EQ(w.m_byteLength, 6u);
  EXPECT_EQ(std::memcmp(w.text(), u"abc", 8), 0);  // with a 16-bit NUL
  EXPECT_FALSE(w.isWide());                        // the flag is the caller's to set

  NxString empty;
  // Reserves room for five characters and the NUL without giving the string any text.
  ASSERT_EQ(empty.initialize(5, 1), NxSuccess);
  EXPECT_EQ(empty.capacity(), 6u);
  EXPECT_EQ(empty.length(), 0u);

  NxString failing;
  ramTestFailNth(1);
  EXPECT_EQ(failing.initialize("abc"), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(failing.text(), nullptr);
}

TEST_F(String, ConcatGrowsAndKeepsOwnBytes) {
  NxString s;
  ASSERT_EQ(s.initialize("ab"), NxSuccess);
  EXPECT_EQ(s.concat('c'), NxSuccess);
  EXPECT_EQ(s.concat("de"), NxSuccess);
  // The explicit count takes only the "f" of the source.
  EXPECT_EQ(s.concat("fgh", 1), NxSuccess);
  // The typed arguments select the unsigned and the signed overload. This value is the largest
  // unsigned 32-bit number and would come out as -1 if treated as signed.
  EXPECT_EQ(s.concat(std::uint32_t{4294967295u}), NxSuccess);
  EXPECT_EQ(s.concat(std::int32_t{-45}), NxSuccess);
  expectText(s, "abcdef4294967295-45");
  NxString self;
  ASSERT_EQ(self.initialize("xyz"), NxSuccess);
  EXPECT_EQ(self.concat(self.text(), self.length()), NxSuccess);  // its own bytes, moved by growth
  expectText(self, "xyzxyz");

  ramTestFailNth(1);
  EXPECT_EQ(s.concat("a longer tail than fits"), NxFailure);
  ramTestFailNth(0);
  expectText(s, "abcdef4294967295-45");  // unchanged by the failed growth
}

// Reserved room takes the appends without moving the text.
TEST_F(String, ReserveKeepsTheTextWhereItIs) {
  NxString s;
  ASSERT_EQ(s.initialize("ab"), NxSuccess);
  ASSERT_EQ(s.reserve(6), NxSuccess);
  // reserve counts characters without the NUL, so six need a capacity of at least seven.
  EXPECT_GE(s.capacity(), 7u);
  expectText(s, "ab");
  // The same address after the append proves that no new buffer was taken.
  const char* where = s.text();
  EXPECT_EQ(s.concat("cdef"), NxSuccess);
  EXPECT_EQ(s.text(), where);
  expectText(s, "abcdef");
  // A string without a buffer yet gets one that holds the empty text.
  NxString empty;
  ASSERT_EQ(empty.reserve(4), NxSuccess);
  expectText(empty, "");
  char buffer[4] = "xy";
  NxString borrowed;
  borrowed.initializeWithBuffer(buffer, sizeof buffer, 2);
  EXPECT_EQ(borrowed.reserve(3), NxSuccess);  // fits
  // Four characters and the NUL need five bytes, but the borrowed buffer has four. It cannot be
  // exchanged for a larger one, so the call fails and the text stays.
  EXPECT_EQ(borrowed.reserve(4), NxFailure);
  EXPECT_EQ(takeLastError(), 2716);
  EXPECT_EQ(std::string(buffer), "xy");
}

TEST_F(String, BorrowedBufferRefusesToGrow) {
  char buffer[8] = "abc";
  NxString s;
  s.initializeWithBuffer(buffer, sizeof buffer, 3);
  // Three and four characters plus the NUL fill the eight bytes exactly; the next single character
  // has no room.
  EXPECT_EQ(s.concat("defg"), NxSuccess);  // fits
  EXPECT_EQ(std::string(buffer), "abcdefg");
  EXPECT_EQ(s.concat('h'), NxFailure);
  EXPECT_EQ(takeLastError(), 2716);
  EXPECT_EQ(std::string(buffer), "abcdefg");
  s.unInitialize();  // still borrowing: still refuses
  EXPECT_EQ(s.concat('x'), NxFailure);
  EXPECT_EQ(takeLastError(), 2716);
}

TEST_F(String, ChangeBytes) {
  // With a source and a newLen of 0, the source counts up to its NUL: "XYZ" goes in whole, while a
  // newLen of 2 takes only "XY". Without a source, a newLen of 0 just deletes the old bytes.
  struct Case {
    const char* text;
    std::uint32_t pos, oldLen;
    const char* src;
    std::uint32_t newLen;
    const char* result;
  } cases[] = {
      {"abcd", 1, 2, "XYZ", 0, "aXYZd"}, {"abcd", 1, 2, nullptr, 0, "ad"},
      {"abcd", 0, 4, "", 0, ""},         {"abcd", 4, 0, "ef", 0, "abcdef"},
      {"abcd", 0, 0, "__", 0, "__abcd"}, {"abcd", 2, 9, "!", 0, "ab!"},  // cut to the text
      {"abcd", 1, 1, "XYZ", 2, "aXYcd"},
  };
  for (const auto& c : cases) {
    NxString s;
    ASSERT_EQ(s.initialize(c.text), NxSuccess);
    EXPECT_EQ(s.changeBytes(c.pos, c.oldLen, c.src, c.newLen), NxSuccess);
    expectText(s, c.result);
  }
  NxString gap;
  ASSERT_EQ(gap.initialize("abcd"), NxSuccess);
  EXPECT_EQ(gap.changeBytes(1, 0, nullptr, 2), NxSuccess);  // a gap the caller fills
  EXPECT_EQ(gap.length(), 6u);
  // The two bytes of the gap have no defined content yet, so only the tail moved behind them is
  // compared.
  EXPECT_EQ(std::string(gap.text() + 3, 3), "bcd");
  NxString self;
  ASSERT_EQ(self.initialize("abcd"), NxSuccess);
  // One byte gives way to three, which moves the tail by two while the source "bcd" lies in that
  // tail. The result must still hold the bytes as they were before the move.
  EXPECT_EQ(self.changeBytes(0, 1, self.text() + 1, 3), NxSuccess);  // source in its own tail
  expectText(self, "bcdbcd");
}

TEST_F(String, ReplaceSubString) {
  struct Case {
    const char *text, *find, *repl, *result;
  } cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},    {"aaa", "a", "aa", "aaaaaa"},  // searches behind the insert
      {"a--b--", "--", nullptr, "ab"}, {"xx", "x", "", ""},
      {"abc", "", "x", "abc"},  // an empty find string ends at once
      {"abc", "zz", "y", "abc"},
  };
  for (const auto& c : cases) {
    NxString s;
    ASSERT_EQ(s.initialize(c.text), NxSuccess);
    EXPECT_EQ(s.replaceSubString(c.find, c.repl), NxSuccess) << c.text;
    EXPECT_EQ(str(s), c.result) << c.text;
  }
  NxString s;
  ASSERT_EQ(s.initialize("hello world"), NxSuccess);
  // The part to replace is given as a view into the string's own buffer. A view of memory
  // elsewhere is refused, and the string keeps its text.
  NxSubString world(s.text() + 6, 5);
  EXPECT_EQ(s.replaceSubString(world, "there", 5), NxSuccess);
  expectText(s, "hello there");
  NxSubString outside("elsewhere", 9);
  EXPECT_EQ(s.replaceSubString(outside, "x", 1), NxFailure);
  expectText(s, "hello there");
}

TEST_F(String, Quotes) {
  NxString s;
  ASSERT_EQ(s.initialize("it's"), NxSuccess);
  // Quotes inside the text are doubled and one is put at either end; removeQuotes undoes both.
  EXPECT_EQ(s.addQuotes('\''), NxSuccess);
  expectText(s, "'it''s'");
  s.removeQuotes();
  EXPECT_EQ(str(s), "it's");
  NxString t;
  ASSERT_EQ(t.initialize("x="), NxSuccess);
  EXPECT_EQ(t.addQuotedBytes(NxSubString("a'b", 3), '\''), NxSuccess);
  expectText(t, "x='a''b'");
  useCodePage(932);
  NxString lead;
  ASSERT_EQ(lead.initialize("a\x82"), NxSuccess);  // lead byte last: no pair read past the end
  EXPECT_EQ(lead.addQuotes('\''), NxSuccess);
  expectText(lead, "'a\x82'");
}

TEST_F(String, ForceEol) {
  // n is the number of CR LF pairs wanted at the end, and only the missing ones are added. Surplus
  // pairs stay, and a lone LF does not count as one.
  struct Case {
    const char* text;
    std::uint32_t n;
    const char* result;
  } cases[] = {{"a\r\n", 2, "a\r\n\r\n"},
               {"a", 2, "a\r\n\r\n"},
               {"a\r\n\r\n\r\n", 2, "a\r\n\r\n\r\n"},
               {"", 1, "\r\n"},
               {"a\n", 1, "a\n\r\n"}};
  for (const auto& c : cases) {
    NxString s;
    ASSERT_EQ(s.initialize(c.text), NxSuccess);
    EXPECT_EQ(s.forceEol(c.n), NxSuccess);
    EXPECT_EQ(str(s), c.result);
  }
}

TEST_F(String, InsertLineBreaks) {
  // A break takes the place of a blank. At width 10, "aaa bbb ccc" would be 11 characters, so the
  // blank behind "bbb" is used. Where no blank comes within the width, the next one behind it
  // serves and the line stays too long.
  struct Case {
    const char* text;
    std::uint32_t width;
    const char* result;
  } cases[] = {
      {"aaa bbb ccc ddd eee fff g", 10, "aaa bbb\r\nccc ddd\r\neee fff g"},
      {"'aa bb cc dd' ee", 5, "'aa bb cc dd'\r\nee"},  // never a blank inside quotes
      {"short", 10, "short"},
      {"nobreakatall here", 4, "nobreakatall\r\nhere"},
  };
  for (const auto& c : cases) {
    NxString s;
    ASSERT_EQ(s.initialize(c.text), NxSuccess);
    EXPECT_EQ(s.insertLineBreaks(c.width, '\'', 0, 0), NxSuccess);
    expectText(s, c.result);
  }
  NxString s;  // with quote tracking off the blank inside apostrophes may be chosen
  ASSERT_EQ(s.initialize("'aa bb' cc"), NxSuccess);
  EXPECT_EQ(s.insertLineBreaks(5, 0, 0, 0), NxSuccess);
  EXPECT_EQ(str(s), "'aa\r\nbb'\r\ncc");
}

TEST_F(String, RemoveLineBreaks) {
  // A run of CR LF pairs outside quotes becomes one blank, or nothing at the end of the text. A CR
  // or LF on its own is no line break here.
  struct Case {
    const char *text, *result;
  } cases[] = {
      {"a\r\n\r\nb\r\n", "a b"},
      {"'x\r\ny'\r\nz", "'x\r\ny' z"},  // kept inside quotes
      {"no breaks", "no breaks"},
      {"a\rb\n", "a\rb\n"},
  };
  for (const auto& c : cases) {
    NxString s;
    ASSERT_EQ(s.initialize(c.text), NxSuccess);
    s.removeLineBreaks('\'', 0, 0);
    EXPECT_EQ(str(s), c.result);
  }
}

}  // namespace
