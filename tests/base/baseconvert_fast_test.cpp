// The common fetch pairs (digit records and integers into SQL_C_SLONG, SQL_C_LONG, SQL_C_SBIGINT
// and SQL_C_DOUBLE, timestamps, text of a character column into SQL_C_CHAR) at the edges where
// the direct conversion hands over to the general one: on both sides of each edge the value,
// its length, the diagnostics and the piece state are what ODBC's rules give.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace {

template <typename T>
std::string b(T v) {
  return bytesOf(v);
}

const std::vector<std::string> kNone;

TEST_F(ConvertTest, CommonFetchPairsAtTheirEdges) {
  struct Case {
    const char* name;
    BaseColumnInfo info;
    Value value;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    std::string written;
    SQLLEN length;
    std::vector<std::string> states;
  };
  const BaseColumnInfo decimal = column(SQL_DECIMAL, 38, 0);
  const BaseColumnInfo money = column(SQL_DECIMAL, 10, 2);
  const BaseColumnInfo name = column(SQL_VARCHAR, 20);
  const TIMESTAMP_STRUCT leapDay{2024, 2, 29, 13, 45, 7, 0};
  const std::int32_t most = std::numeric_limits<std::int32_t>::max();
  const std::int32_t least = std::numeric_limits<std::int32_t>::min();
  const std::vector<Case> cases = {
      {"a whole number", decimal, digits("12345", 5), SQL_C_SLONG, 0, b(12345), 4, kNone},
      {"trailing zeros of the record", decimal, digits("1200", 6), SQL_C_SLONG, 0, b(120000), 4,
       kNone},
      {"zero", decimal, digits("0", 1), SQL_C_SLONG, 0, b(0), 4, kNone},
      {"negative zero", decimal, digits("0", 1, true), SQL_C_DOUBLE, 0, b(0.0), 8, kNone},
      {"the largest SLONG", decimal, digits("2147483647", 10), SQL_C_SLONG, 0, b(most), 4, kNone},
      {"the smallest SLONG", decimal, digits("2147483648", 10, true), SQL_C_SLONG, 0, b(least), 4,
       kNone},
      {"one past the largest SLONG",
       decimal,
       digits("2147483648", 10),
       SQL_C_SLONG,
       0,
       "",
       -99,
       {"22003"}},
      {"SQL_C_LONG of a signed column", decimal, digits("7", 1, true), SQL_C_LONG, 0, b(-7), 4,
       kNone},
      {"a fraction cut off", money, digits("12345", 3), SQL_C_SLONG, 0, b(123), 4, {"01S07"}},
      {"18 digits into SBIGINT", decimal, digits("999999999999999999", 18), SQL_C_SBIGINT, 0,
       b(std::int64_t{999999999999999999}), 8, kNone},
      {"10^18 into SBIGINT", decimal, digits("1", 19), SQL_C_SBIGINT, 0,
       b(std::int64_t{1000000000000000000}), 8, kNone},
      {"a leading zero in the record", decimal, digits("0012", 4), SQL_C_SLONG, 0, b(12), 4, kNone},
      {"money as a double", money, digits("12345", 3), SQL_C_DOUBLE, 0, b(123.45), 8, kNone},
      {"a negative fraction", money, digits("125", 0, true), SQL_C_DOUBLE, 0, b(-0.125), 8, kNone},
      {"15 digits as a double", decimal, digits("123456789012345", 15), SQL_C_DOUBLE, 0,
       b(123456789012345.0), 8, kNone},
      {"16 digits as a double", decimal, digits("1234567890123456", 16), SQL_C_DOUBLE, 0,
       b(1234567890123456.0), 8, kNone},
      {"the smallest exact power", decimal, digits("1", -21), SQL_C_DOUBLE, 0, b(1e-22), 8, kNone},
      {"one past the exact powers", decimal, digits("1", -22), SQL_C_DOUBLE, 0, b(1e-23), 8, kNone},
      {"an integer as SLONG", column(SQL_INTEGER, 10), value(IT_SINT32, std::int32_t{-42}),
       SQL_C_SLONG, 0, b(-42), 4, kNone},
      {"an integer as a double", column(SQL_INTEGER, 10), value(IT_SINT32, least), SQL_C_DOUBLE, 0,
       b(-2147483648.0), 8, kNone},
      {"a timestamp", column(SQL_TYPE_TIMESTAMP, 19), value(IT_TIMESTAMP, leapDay),
       SQL_C_TYPE_TIMESTAMP, 0, b(leapDay), 16, kNone},
      {"text with room to spare", name, text("name17"), SQL_C_CHAR, 21, std::string("name17\0", 7),
       6, kNone},
      {"text of exactly the room", name, text("name17"), SQL_C_CHAR, 7, std::string("name17\0", 7),
       6, kNone},
      {"text one byte short",
       name,
       text("name17"),
       SQL_C_CHAR,
       6,
       std::string("name1\0", 6),
       6,
       {"01004"}},
      {"text into a zero-length buffer", name, text("name17"), SQL_C_CHAR, 0, "", 6, {"01004"}},
      {"empty text", name, text(""), SQL_C_CHAR, 1, std::string("\0", 1), 0, kNone},
      {"text without a buffer", name, text("name17"), SQL_C_CHAR, kNoBuffer, "", 6, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delivered d = convert(c.info, c.cType, c.value, c.bufferLength);
    EXPECT_EQ(d.status, c.length == -99 ? NxFailure : NxSuccess);
    EXPECT_TRUE(d.holds(c.written)) << testing::PrintToString(d.buffer);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.states, c.states);
  }
}

// A value read whole through SQLGetData leaves the piece state at its end, whichever way it was
// converted; a value already under way goes on where it stood.
TEST_F(ConvertTest, PieceStateOfCommonPairs) {
  struct Case {
    const char* name;
    BaseColumnInfo info;
    Value value;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    BasePieceState before;
    std::string written;
    SQLLEN length;
    BasePieceState after;
  };
  const BaseColumnInfo name = column(SQL_VARCHAR, 20);
  BasePieceState fresh;
  BasePieceState halfway;
  halfway.sourceOffset = 4;
  halfway.outputOffset = 4;
  halfway.remaining = 2;
  const std::vector<Case> cases = {
      {"text whole",
       name,
       text("name17"),
       SQL_C_CHAR,
       21,
       fresh,
       std::string("name17\0", 7),
       6,
       {6, 6, 0, true}},
      {"text cut",
       name,
       text("name17"),
       SQL_C_CHAR,
       5,
       fresh,
       std::string("name\0", 5),
       6,
       {4, 4, 2, false}},
      {"text going on",
       name,
       text("name17"),
       SQL_C_CHAR,
       21,
       halfway,
       std::string("17\0", 3),
       2,
       {6, 6, 0, true}},
      {"a number",
       column(SQL_DECIMAL, 38),
       digits("5", 1),
       SQL_C_SLONG,
       0,
       fresh,
       b(5),
       4,
       {0, 0, -1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BasePieceState piece = c.before;
    Delivered d = convert(c.info, c.cType, c.value, c.bufferLength, &piece);
    EXPECT_EQ(d.status, NxSuccess);
    EXPECT_TRUE(d.holds(c.written)) << testing::PrintToString(d.buffer);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(piece.sourceOffset, c.after.sourceOffset);
    EXPECT_EQ(piece.outputOffset, c.after.outputOffset);
    EXPECT_EQ(piece.remaining, c.after.remaining);
    EXPECT_EQ(piece.exhausted, c.after.exhausted);
  }
}

}  // namespace
