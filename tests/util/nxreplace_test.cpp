/*
 * Exercises an editor that reads a string from front to back while it writes the new version into
 * the same target. passThrough() keeps bytes, skip() drops them, concat() and addQuotedBytes()
 * write new ones, and text() with length() show the unread rest. The inner blocks matter: the
 * result is compared after the editor has gone out of scope, and unread text left at that point
 * stays at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/nxstring.h"
#include "text_fixture.h"

namespace {

class ReplaceString : public TextTest {
 protected:
  static std::string unread(const NxReplaceString& r) { return std::string(r.text(), r.length()); }
  static std::string str(const NxString& s) { return std::string(s.text(), s.length()); }
};

TEST_F(ReplaceString, RewriteWithPassAndSkip) {
  NxString target;
  ASSERT_EQ(target.initialize("SELECT * FROM t"), NxSuccess);
  {
    NxReplaceString r(&target);
    r.passThrough(7);
    r.skip(1);
    EXPECT_EQ(r.concat("a, b", 4), NxSuccess);
    // length() counts the unread bytes, here the 7 of " FROM t".
    r.passThrough(r.length());
  }
  EXPECT_EQ(str(target), "SELECT a, b FROM t");
}

TEST_F(ReplaceString, ConcatLargerThanTheGapKeepsTheUnreadRest) {
  NxString target;
  ASSERT_EQ(target.initialize("abcdef"), NxSuccess);
  {
    NxReplaceString r(&target);
    EXPECT_EQ(r.concat("0123456789", 10), NxSuccess);
    EXPECT_EQ(unread(r), "abcdef");
    r.passThrough(2);
    EXPECT_EQ(r.concat("-", 1), NxSuccess);  // fits the gap opened before: nothing moves
    EXPECT_EQ(unread(r), "cdef");
  }
  EXPECT_EQ(str(target), "0123456789ab-cdef");
  // No gap may remain in the finished string: 17 bytes of text plus the terminator make a capacity
  // of 18.
  EXPECT_EQ(target.capacity(), target.length() + 1);
  EXPECT_EQ(target.text()[target.length()], '\0');
}

TEST_F(ReplaceString, ConcatOfBytesFromTheTargetItself) {
  NxString target;
  ASSERT_EQ(target.initialize("abcdef"), NxSuccess);
  {
    NxReplaceString r(&target);
    EXPECT_EQ(r.concat(r.text() + 3, 3), NxSuccess);  // from the unread rest, which moves
    r.passThrough(3);
    // The written part is "defabc" by now, so this adds "de"; the skip below then drops the
    // original "def".
    EXPECT_EQ(r.concat(target.text(), 2), NxSuccess);  // from the written part
    r.skip(3);
  }
  EXPECT_EQ(str(target), "defabcde");
}

TEST_F(ReplaceString, AddQuotedBytes) {
  NxString target;
  ASSERT_EQ(target.initialize("v=x;"), NxSuccess);
  {
    NxReplaceString r(&target);
    r.passThrough(2);
    r.skip(1);
    // The inner quote is doubled and a quote is put at each end, so 4 bytes become 7.
    EXPECT_EQ(r.addQuotedBytes("it's", 4, '\''), NxSuccess);
    EXPECT_EQ(unread(r), ";");
  }
  EXPECT_EQ(str(target), "v='it''s';");

  NxString self;
  ASSERT_EQ(self.initialize("ab'c"), NxSuccess);
  {
    NxReplaceString r(&self);
    EXPECT_EQ(r.addQuotedBytes(r.text(), 4, '\''), NxSuccess);  // quoting its own unread text
    EXPECT_EQ(unread(r), "ab'c");
    r.skip(4);
  }
  EXPECT_EQ(str(self), "'ab''c'");
}

TEST_F(ReplaceString, RewindMakesWrittenTextUnreadAgain) {
  NxString target;
  ASSERT_EQ(target.initialize("abc"), NxSuccess);
  {
    NxReplaceString r(&target);
    r.passThrough(1);
    EXPECT_EQ(r.concat("XY", 2), NxSuccess);
    // The argument is an offset in the written part: of "aXY" only "a" stays written, and "XY"
    // goes back in front of the unread "bc".
    r.rewindTo(1);
    EXPECT_EQ(r.m_writeOffset, 1u);
    EXPECT_EQ(unread(r), "XYbc");
    r.skip(1);
  }
  EXPECT_EQ(str(target), "aYbc");
}

TEST_F(ReplaceString, ManySmallWritesAndExhaustedMemory) {
  NxString target;
  ASSERT_EQ(target.initialize(std::string(100, '.').c_str()), NxSuccess);
  std::string expected;
  {
    NxReplaceString r(&target);
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(r.concat("<>", 2), NxSuccess);
      r.passThrough(1);
      expected += "<>.";
    }
    // Makes the next allocation fail. The refused concat() must leave both written and unread text
    // as they were, or the final comparison breaks.
    ramTestFailNth(1);
    EXPECT_EQ(r.concat(std::string(2000, 'x').c_str(), 2000), NxFailure);
    ramTestFailNth(0);
  }
  EXPECT_EQ(str(target), expected);
}

}  // namespace
