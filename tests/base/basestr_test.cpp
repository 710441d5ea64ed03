// Application buffers: lengths, truncation, terminators, NULL, row stepping, input strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/basestr.h"
#include "diag_fixture.h"
#include "threads/mds.h"

namespace {

class BufferTest : public ::testing::Test {
 protected:
  // Without the resources there are no messages to post, so a failed load stops the test before
  // its body.
  void SetUp() override { ASSERT_TRUE(resources.loaded); }
  // SQLSTATEs posted so far on the current list, in order.
  std::vector<std::string> states() { return statesOf(current.list); }
  // Declared before the list, so it is built first and destroyed last.
  BaseResources resources;
  CurrentList current{nullptr};
};

const std::vector<std::string> kNone;
const std::vector<std::string> kTruncated = {"01004"};

TEST_F(BufferTest, SetValueTruncatesInsideTheBuffer) {
  struct Case {
    const char* name;
    std::string value;
    SQLLEN bufferLength;  // -2: no buffer at all
    int addTerminator;
    std::uint32_t terminatorSize;
    std::string written;  // the bytes expected in the buffer (terminator included)
    bool warned;
  };
  // The explicit count is needed because the text contains zero bytes; without it the string would
  // end after the "a".
  const std::string wide("a\0b\0c\0d\0e\0", 10);  // five UCS-2 units
  // The terminator takes its room from the value: "hello" in 5 bytes becomes "hell" and a zero.
  // Where even the terminator does not fit, as many zero bytes are written as there is room for,
  // one for a UCS-2 text in a single byte. An empty value in an empty buffer is therefore a
  // truncation too, while a missing buffer is a request for the length and gives no warning.
  const Case cases[] = {
      {"no buffer", "hello", -2, 1, 1, "", false},
      {"exact fit", "hello", 6, 1, 1, std::string("hello\0", 6), false},
      {"one byte short", "hello", 5, 1, 1, std::string("hell\0", 5), true},
      {"zero length", "hello", 0, 1, 1, "", true},
      {"room for the terminator only", "hello", 1, 1, 1, std::string("\0", 1), true},
      {"empty value, empty buffer", "", 0, 1, 1, "", true},
      {"empty value", "", 1, 1, 1, std::string("\0", 1), false},
      {"UCS-2 exact fit", wide, 12, 1, 2, wide + std::string("\0\0", 2), false},
      {"UCS-2 odd buffer", wide, 7, 1, 2, std::string("a\0b\0c\0\0", 7), true},
      {"UCS-2 terminator does not fit", wide, 1, 1, 2, std::string("\0", 1), true},
      {"UCS-2 terminator half fits", wide, 2, 1, 2, std::string("\0\0", 2), true},
      {"binary fits", "abcd", 4, 0, 1, "abcd", false},
      {"binary cut", "abcd", 3, 0, 1, "abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current.list.clear();
    std::size_t size = c.bufferLength > 0 ? static_cast<std::size_t>(c.bufferLength) : 0;
    Guarded buffer(size);
    // Both locations start with a number that no case produces, so a location left unwritten is
    // noticed.
    SQLLEN length = -7;
    SQLLEN indicator = -7;
    BaseOutString out(c.bufferLength == -2 ? nullptr : buffer.data(),
                      c.bufferLength == -2 ? 0 : c.bufferLength);
    out.m_lengthLen = &length;
    out.m_indicator = &indicator;
    EXPECT_EQ(out.setValue(c.value.data(), static_cast<SQLLEN>(c.value.size()), c.addTerminator,
                           c.terminatorSize),
              NxSuccess);
    EXPECT_TRUE(buffer.guardsIntact());
    EXPECT_EQ(std::string(buffer.text(), c.written.size()), c.written);
    // Bytes behind the terminator must stay as they were; the rest of the buffer is not cleared.
    for (std::size_t i = c.written.size(); i < size; ++i) EXPECT_TRUE(buffer.untouched(i)) << i;
    EXPECT_EQ(length, static_cast<SQLLEN>(c.value.size()));  // always the full length
    EXPECT_EQ(indicator, 0);
    EXPECT_EQ(states(), c.warned ? kTruncated : kNone);
  }
}

TEST_F(BufferTest, LengthLocationsOfEveryWidth) {
  // 70000 does not fit a 16-bit length. Keeping only its low 16 bits would report 4464, a
  // believable but wrong length, so the largest value 32767 is expected.
  const std::vector<char> value(70000, 'v');
  SQLSMALLINT length16 = 0;
  SQLINTEGER length32 = 0;
  SQLLEN lengthLen = 0;
  SQLLEN indicator = 5;
  // There is no buffer here, so nothing is cut and no warning is due, whatever the lengths are.
  BaseOutString out;
  out.m_length16 = &length16;
  out.m_length32 = &length32;
  out.m_lengthLen = &lengthLen;
  out.m_indicator = &indicator;
  EXPECT_EQ(out.setValueHuge(value.data(), static_cast<SQLLEN>(value.size()), 1, 1), NxSuccess);
  EXPECT_EQ(length16, 32767);  // never wraps into -1 (SQL_NULL_DATA) or -3
  EXPECT_EQ(length32, 70000);
  EXPECT_EQ(lengthLen, 70000);
  EXPECT_EQ(indicator, 5);  // the huge form leaves the indicator alone
  EXPECT_EQ(states(), kNone);
}

TEST_F(BufferTest, NegativeBufferLengthIsRefused) {
  Guarded buffer(4);
  SQLLEN length = -7;
  BaseOutString out(buffer.data(), -4);
  out.m_lengthLen = &length;
  EXPECT_EQ(out.setStrValue("text"), NxFailure);
  // The length is refused before anything is written, so neither the length location nor the
  // buffer changes.
  EXPECT_EQ(length, -7);
  EXPECT_TRUE(buffer.untouched(0));
  EXPECT_EQ(states(), std::vector<std::string>{"HY090"});
}

TEST_F(BufferTest, CutTextEndsOnAWholeCharacter) {
  std::uint32_t utf8[3] = {2, 0, 0};
  void* previous = mdsGetPerThreadData(PTH_UNICODE_INFO);
  // The thread's data now points to a local array, so the previous pointer has to be put back
  // before the test returns.
  mdsSetPerThreadData(PTH_UNICODE_INFO, utf8);
  Guarded buffer(3);
  SQLLEN length = 0;
  BaseOutString out(buffer.data(), 3);
  out.m_lengthLen = &length;
  // Three bytes leave two for text after the terminator. The second would be C3 alone, half of a
  // character, so the text ends after "a". The reported length is still the full 4 bytes.
  out.setStrValue("a\xC3\xA9z");  // "a", e acute (two bytes), "z"
  mdsSetPerThreadData(PTH_UNICODE_INFO, previous);
  EXPECT_EQ(std::string(buffer.text()), "a");
  EXPECT_EQ(length, 4);
  EXPECT_TRUE(buffer.guardsIntact());
  EXPECT_EQ(states(), kTruncated);
}

TEST_F(BufferTest, SetNull) {
  {
    SCOPED_TRACE("16-bit length and buffer");
    Guarded buffer(4);
    SQLSMALLINT length = 0;
    BaseOutString out(buffer.data(), 4);
    out.m_length16 = &length;
    EXPECT_EQ(out.setNull(1), NxSuccess);
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_EQ(buffer.text()[0], '\0');
    EXPECT_TRUE(buffer.untouched(1));
  }
  {
    SCOPED_TRACE("length and separate indicator");
    SQLLEN length = 0;
    SQLLEN indicator = 0;
    Guarded buffer(1);
    BaseOutString out(buffer.data(), 1);
    out.m_lengthLen = &length;
    out.m_indicator = &indicator;
    EXPECT_EQ(out.setNull(2), NxSuccess);  // a UCS-2 empty text into one byte: one zero byte
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_EQ(indicator, SQL_NULL_DATA);  // ODBC reads NULL from SQL_DESC_INDICATOR_PTR
    EXPECT_TRUE(buffer.guardsIntact());
    // A value after a NULL has to reset the indicator, or the application would go on reading
    // NULL.
    out.setStrValue("");
    EXPECT_EQ(indicator, 0);
  }
  {
    SCOPED_TRACE("indicator without a length location");
    SQLLEN indicator = 7;
    BaseOutString out;
    out.m_indicator = &indicator;
    EXPECT_EQ(out.setNull(1), NxSuccess);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
  }
  // Checked before the last block, because the list is not cleared between the blocks and must
  // hold only that block's error.
  EXPECT_EQ(states(), kNone);
  {
    SCOPED_TRACE("neither indicator nor length location");
    Guarded buffer(2);
    BaseOutString out(buffer.data(), 2);
    // With no place to report the NULL the call fails, and the buffer is left alone so that it
    // does not look like an empty text.
    EXPECT_EQ(out.setNull(1), NxFailure);
    EXPECT_TRUE(buffer.untouched(0));
    EXPECT_EQ(states(), std::vector<std::string>{"22002"});
  }
}

TEST_F(BufferTest, BumpSteppingOverBoundArrays) {
  struct Case {
    const char* name;
    SQLULEN rowSize;
    SQLLEN bufferLength;
    SQLULEN rows;
    std::ptrdiff_t bufferStep;
    std::ptrdiff_t lengthStep;  // SQLLEN location
    std::ptrdiff_t length32Step;
  };
  // Column-wise, with a row size of 0, each location moves by the size of its own element: 3 rows
  // of 10 bytes make 30. Row-wise all move by the row size, 3 times 64 is 192.
  const Case cases[] = {
      {"column-wise", 0, 10, 3, 30, 3 * sizeof(SQLLEN), 3 * sizeof(SQLINTEGER)},
      {"row-wise", 64, 10, 3, 192, 192, 192},
      {"no rows", 64, 10, 0, 0, 0, 0},
  };
  // The alignment lets addresses inside the area serve as SQLLEN pointers; the offsets below keep
  // to it for each type.
  alignas(SQLLEN) static unsigned char area[4096];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseOutString out(area, c.bufferLength);
    out.m_lengthLen = reinterpret_cast<SQLLEN*>(area + 1024);
    out.m_length32 = reinterpret_cast<SQLINTEGER*>(area + 2048);
    out.m_length16 = reinterpret_cast<SQLSMALLINT*>(area + 3000);
    out.m_indicator = reinterpret_cast<SQLLEN*>(area + 3072);
    out.bumpUp(c.rowSize, c.rows);
    EXPECT_EQ(static_cast<unsigned char*>(out.m_buffer) - area, c.bufferStep);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(out.m_lengthLen) - (area + 1024), c.lengthStep);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(out.m_length32) - (area + 2048), c.length32Step);
    // The 16-bit length and the indicator are not stepped: they stay at the first row while the
    // others move.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(out.m_length16), area + 3000);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(out.m_indicator), area + 3072);
    out.bumpBack(c.rowSize, c.rows);
    EXPECT_EQ(out.m_buffer, static_cast<void*>(area));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(out.m_lengthLen), area + 1024);
  }
  // Null locations stay null; stepping must not turn them into small addresses that look valid.
  BaseOutString empty;
  empty.bumpUp(0, 3);
  EXPECT_EQ(empty.m_buffer, nullptr);
  EXPECT_EQ(empty.m_lengthLen, nullptr);
}

TEST_F(BufferTest, OdbcReturnLength) {
  BaseOutString none;
  // Without a length location there is nothing to read, and the answer is -1.
  EXPECT_EQ(none.getOdbcReturnLen(0), -1);
  SQLLEN lengths[2] = {5, 5000000000LL};
  SQLSMALLINT shortLengths[2] = {3, SQL_NULL_DATA};
  BaseOutString wide;
  wide.m_lengthLen = lengths;
  wide.m_length16 = shortLengths;
  // When both locations are set the SQLLEN one is used: the 16-bit array holds -1 at this index.
  // The value is too large for 32 bits, so a narrowing on the way would show.
  EXPECT_EQ(wide.getOdbcReturnLen(1), 5000000000LL);
  BaseOutString narrow;
  narrow.m_length16 = shortLengths;
  EXPECT_EQ(narrow.getOdbcReturnLen(1), SQL_NULL_DATA);  // widened with its sign
}

TEST_F(BufferTest, InStringViews) {
  const SQLCHAR text[] = "SELECT 1";
  struct Case {
    const char* name;
    const SQLCHAR* text;
    SQLINTEGER length;
    std::uint32_t viewed;
    bool valid;
  };
  // A null text counts as empty whatever its length says, so 20 gives a view of 0 and no error. A
  // negative length other than SQL_NTS is refused with HY090.
  const Case cases[] = {
      {"null text", nullptr, 20, 0, true},
      {"null text, NTS", nullptr, SQL_NTS, 0, true},
      {"terminated", text, SQL_NTS, 8, true},
      {"counted", text, 6, 6, true},
      {"empty", text, 0, 0, true},
      {"negative length", text, -5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current.list.clear();
    BaseInString in(c.text, c.length);
    EXPECT_EQ(in.length(), c.viewed);
    EXPECT_EQ(in.valid(), c.valid);
    // The length is kept as the application gave it, even when it was refused.
    EXPECT_EQ(in.m_appLength, c.length);
    EXPECT_FALSE(in.ownsBuffer());
    EXPECT_EQ(states(), c.valid ? kNone : std::vector<std::string>{"HY090"});
  }

  const SQLWCHAR wide[] = {'a', 'b', 'c', 0};
  BaseInString wideIn(wide, SQL_NTS);
  EXPECT_TRUE(wideIn.isWide());
  EXPECT_EQ(wideIn.length(), 3u);
  // Lengths of wide text are counted in units and byte lengths in bytes: 3 units of 2 bytes.
  EXPECT_EQ(wideIn.m_byteLength, 6u);

  // An owned copy can be rewritten; the application's text stays as it was and only the copy is
  // freed (the sanitizer build would catch a free of the caller's text).
  SQLCHAR mine[] = "abc";
  {
    BaseInString in(mine, SQL_NTS);
    // The copy has to come before concat, because the view otherwise refers to the caller's own
    // array.
    ASSERT_EQ(in.makeOwnedCopy(), NxSuccess);
    EXPECT_TRUE(in.ownsBuffer());
    ASSERT_EQ(in.concat("def"), NxSuccess);
    EXPECT_EQ(std::string(in.text(), in.length()), "abcdef");
  }
  EXPECT_STREQ(reinterpret_cast<char*>(mine), "abc");
  BaseOutString out;
  SQLLEN length = 0;
  out.m_lengthLen = &length;
  // The view covers "SELECT" alone. As the output has no buffer, setStrValue just reports its 6
  // characters, not the 8 of the whole text.
  BaseInString in(text, 6);
  out.setStrValue(in);
  EXPECT_EQ(length, 6);
}

}  // namespace
