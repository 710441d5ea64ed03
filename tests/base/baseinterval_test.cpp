// Interval literals read and written, and intervals converted between kinds.
#include "convert/baseinterval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codepage/codepage.h"
#include "conversion_fixture.h"

namespace {

using IntervalTest = ConversionTest;

// Interval codes by name.
constexpr std::uint32_t YEAR = 1, MONTH = 2, DAY = 3, HOUR = 4, MINUTE = 5, SECOND = 6,
                        YEAR_TO_MONTH = 7, DAY_TO_HOUR = 8, DAY_TO_MINUTE = 9, DAY_TO_SECOND = 10,
                        HOUR_TO_MINUTE = 11, HOUR_TO_SECOND = 12, MINUTE_TO_SECOND = 13;

// Builds a year-month interval from an empty initialiser, so fields the caller does not set start
// at zero. The tables below use the result both as converter input and as the expected output.
SQL_INTERVAL_STRUCT yearMonth(std::uint32_t code, bool negative, SQLUINTEGER year,
                              SQLUINTEGER month) {
  // The zeroed start matters because the loops compare whole values through bytesOf. Stray content
  // in an expected value would fail a correct conversion.
  SQL_INTERVAL_STRUCT v{};
  v.interval_type = static_cast<SQLINTERVAL>(code);
  v.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  v.intval.year_month.year = year;
  v.intval.year_month.month = month;
  return v;
}

// Day-time counterpart of yearMonth. The fraction counts billionths of a second, so .5 is
// 500000000 and .000000001 is 1. It defaults to 0 for kinds or values without one.
SQL_INTERVAL_STRUCT dayTime(std::uint32_t code, bool negative, SQLUINTEGER day, SQLUINTEGER hour,
                            SQLUINTEGER minute, SQLUINTEGER second, SQLUINTEGER fraction = 0) {
  SQL_INTERVAL_STRUCT v{};
  v.interval_type = static_cast<SQLINTERVAL>(code);
  v.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  // The braces follow the member order of the day-second part: day, hour, minute, second,
  // fraction. All five are set, so a field that does not belong to the code has to be passed as 0
  // to be absent.
  v.intval.day_second = {day, hour, minute, second, fraction};
  return v;
}

// Checks all 13 codes against a table of field masks, then the two codes just outside the range.
TEST_F(IntervalTest, FieldsOfTheCodes) {
  // One bit for each field: year 32, month 16, day 8, hour 4, minute 2, second 1. A range is the
  // sum of the fields it spans, so DAY_TO_SECOND is 8 + 4 + 2 + 1 = 15 and YEAR_TO_MONTH is 32 +
  // 16 = 48. The order is that of the codes, and entry code - 1 belongs to code.
  const std::uint32_t fields[] = {32, 16, 8, 4, 2, 1, 48, 12, 14, 15, 6, 7, 3};
  for (std::uint32_t code = 1; code <= 13; ++code) {
    int intervalClass = 0;
    std::uint32_t bits = 0;
    ASSERT_TRUE(getMeaningfulIntervalFields(code, &intervalClass, &bits));
    EXPECT_EQ(bits, fields[code - 1]) << code;
    // Only codes 1, 2 and 7 are of the year-month class; the other ten are day-time.
    EXPECT_EQ(intervalClass, code == YEAR || code == MONTH || code == YEAR_TO_MONTH
                                 ? BaseIntervalYearMonth
                                 : BaseIntervalDayTime)
        << code;
  }
  // Marker values: a refused code must leave both outputs as they were, so the 9s have to survive
  // the two calls.
  int intervalClass = 9;
  std::uint32_t bits = 9;
  EXPECT_FALSE(getMeaningfulIntervalFields(0, &intervalClass, &bits));
  EXPECT_FALSE(getMeaningfulIntervalFields(14, &intervalClass, &bits));
  EXPECT_EQ(intervalClass, 9);
  EXPECT_EQ(bits, 9u);
}

// getNumFromString returns the position after the last digit it used, or null when there is no
// number that fits 32 bits. The output changes only on success.
TEST_F(IntervalTest, NumbersInText) {
  std::uint32_t v = 7;
  const std::string t = "  42x";
  // Leading blanks are skipped and the first non-digit stops the scan: two blanks and two digits
  // put the result at offset 4, on the 'x'.
  EXPECT_EQ(getNumFromString(t.data(), t.data() + t.size(), &v), t.data() + 4);
  EXPECT_EQ(v, 42u);
  // The largest 32-bit value, 2^32 - 1, must still be accepted.
  const std::string max = "4294967295";
  EXPECT_EQ(getNumFromString(max.data(), max.data() + max.size(), &v), max.data() + max.size());
  EXPECT_EQ(v, 4294967295u);
  v = 7;
  // One above the 32-bit limit, a number too large even for 64 bits, no text, blanks only, and a
  // non-digit in first place. The second would slip past a check made only after a 64-bit sum had
  // wrapped.
  for (const std::string bad : {"4294967296", "99999999999999999999", "", "  ", "x1"}) {
    EXPECT_EQ(getNumFromString(bad.data(), bad.data() + bad.size(), &v), nullptr) << bad;
  }
  EXPECT_EQ(v, 7u);
  // The end bounds the digits.
  EXPECT_EQ(getNumFromString(max.data(), max.data() + 2, &v), max.data() + 2);
  // Only the first two characters of 4294967295 were inside the bounds, hence 42.
  EXPECT_EQ(v, 42u);
}

// Each literal is read for a given code and must give either the exact structure or a failure with
// the listed states.
TEST_F(IntervalTest, ReadingLiterals) {
  struct Case {
    std::uint32_t code;
    std::string text;
    SQL_INTERVAL_STRUCT expected;  // interval_type 0: fails
    std::vector<std::string> states;
  };
  // Valid codes start at 1, so a zero interval_type can mark the failing cases without clashing
  // with a real result.
  const SQL_INTERVAL_STRUCT fails{};
  // The leading field may use the full 32 bits, while later fields are limited to hour 23, minute
  // 59, second 59 and month 11. So '100:59' is a valid HOUR TO MINUTE but '1 24' is no DAY TO
  // HOUR. A value out of range gives kIntervalOverflow; broken syntax, a missing quote or a tenth
  // fraction digit gives kBadChar. Text after the closing quote does not affect the result, as
  // "HOUR(3) and more" shows.
  const Case cases[] = {
      {DAY_TO_SECOND, "INTERVAL '-1 02:03:04.5' DAY TO SECOND",
       dayTime(DAY_TO_SECOND, true, 1, 2, 3, 4, 500000000), kNoDiag},
      {DAY_TO_SECOND, "INTERVAL '-1 24:03:04.5' DAY TO SECOND", fails, kIntervalOverflow},
      {DAY_TO_SECOND, "INTERVAL -1 02:03:04.5 DAY TO SECOND", fails, kBadChar},
      {DAY_TO_SECOND, "'1 02:03:04.5", fails, kBadChar},
      {DAY_TO_SECOND, "'1 23:59:59.999999999'",
       dayTime(DAY_TO_SECOND, false, 1, 23, 59, 59, 999999999), kNoDiag},
      {DAY_TO_SECOND, "'1 23:59:59.9999999999'", fails, kBadChar},
      {DAY_TO_SECOND, "'1 23:59:60'", fails, kIntervalOverflow},
      {DAY_TO_SECOND, "'1 23:60:59'", fails, kIntervalOverflow},
      {DAY_TO_SECOND, "'1 23-59:59'", fails, kBadChar},
      {DAY_TO_SECOND, "' + 4294967295 0:0:0 '", dayTime(DAY_TO_SECOND, false, 4294967295u, 0, 0, 0),
       kNoDiag},
      {DAY_TO_SECOND, "'4294967296 0:0:0'", fails, kIntervalOverflow},
      {DAY_TO_HOUR, "'1 23'", dayTime(DAY_TO_HOUR, false, 1, 23, 0, 0), kNoDiag},
      {DAY_TO_HOUR, "'1 24'", fails, kIntervalOverflow},
      {DAY_TO_MINUTE, "'1 23:59'", dayTime(DAY_TO_MINUTE, false, 1, 23, 59, 0), kNoDiag},
      {DAY_TO_MINUTE, "'1 23:60'", fails, kIntervalOverflow},
      {HOUR_TO_MINUTE, "'100:59'", dayTime(HOUR_TO_MINUTE, false, 0, 100, 59, 0), kNoDiag},
      {HOUR_TO_MINUTE, "'100:60'", fails, kIntervalOverflow},
      {HOUR_TO_SECOND, "'-0:0:0.000000001'", dayTime(HOUR_TO_SECOND, true, 0, 0, 0, 0, 1), kNoDiag},
      {MINUTE_TO_SECOND, "'90:59.5'", dayTime(MINUTE_TO_SECOND, false, 0, 0, 90, 59, 500000000),
       kNoDiag},
      {MINUTE_TO_SECOND, "'90:60'", fails, kIntervalOverflow},
      {SECOND, "'.5'", dayTime(SECOND, false, 0, 0, 0, 0, 500000000), kNoDiag},
      {SECOND, "'86400'", dayTime(SECOND, false, 0, 0, 0, 86400), kNoDiag},
      {SECOND, "'12.'", dayTime(SECOND, false, 0, 0, 0, 12), kNoDiag},
      {SECOND, "'.'", dayTime(SECOND, false, 0, 0, 0, 0), kNoDiag},
      {HOUR, "INTERVAL '  25  ' HOUR(3) and more", dayTime(HOUR, false, 0, 25, 0, 0), kNoDiag},
      {HOUR, "''", fails, kBadChar},
      {HOUR, "'5", fails, kBadChar},
      {HOUR, "'5 6'", fails, kBadChar},
      {HOUR, "", fails, kBadChar},
      {YEAR_TO_MONTH, "INTERVAL '1-11' YEAR TO MONTH", yearMonth(YEAR_TO_MONTH, false, 1, 11),
       kNoDiag},
      {YEAR_TO_MONTH, "INTERVAL '1-12' YEAR TO MONTH", fails, kIntervalOverflow},
      {YEAR_TO_MONTH, "INTERVAL '1-14' YEAR TO MONTH", fails, kIntervalOverflow},
      {YEAR_TO_MONTH, "'-163 - 3'", yearMonth(YEAR_TO_MONTH, true, 163, 3), kNoDiag},
      {YEAR, "'4294967295'", yearMonth(YEAR, false, 4294967295u, 0), kNoDiag},
      {YEAR, "'4294967296'", fails, kIntervalOverflow},
      {MONTH, "'40'", yearMonth(MONTH, false, 0, 40), kNoDiag},
      {0, "'1'", fails, kNotAllowed},
      {14, "'1'", fails, kNotAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.text);
    SQL_INTERVAL_STRUCT out;
    // The fill serves both outcomes: a failure must leave it in place, and a success must
    // overwrite the fields the literal does not mention, since they are expected to be zero.
    std::memset(&out, 0x5A, sizeof out);
    // The length is passed explicitly and bounds the text.
    NxStatus status = BaseConvertStringToInterval(c.code, c.text.data(),
                                                  static_cast<std::uint32_t>(c.text.size()), &out);
    EXPECT_EQ(takeStates(), c.states);
    if (c.expected.interval_type == 0) {
      EXPECT_EQ(status, NxFailure);
      // The first byte belongs to interval_type, and 0x5A is no interval code, so a code stored
      // before the failure was noticed would show here.
      EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<char*>(&out)[0]), 0x5A);
      continue;
    }
    ASSERT_EQ(status, NxSuccess);
    EXPECT_EQ(bytesOf(out), bytesOf(c.expected));
  }
  // A quote in the trail byte of a double-byte character is no quote.
  cpTestSetCodePage(932);
  // The second byte, 0x27, is also the code of the apostrophe. A plain byte search would open the
  // literal there and find only a blank before the next quote, so reading 5 shows that the
  // character was skipped whole.
  const std::string dbcs = "\x81\x27 '5'";
  SQL_INTERVAL_STRUCT out{};
  EXPECT_EQ(
      BaseConvertStringToInterval(HOUR, dbcs.data(), static_cast<std::uint32_t>(dbcs.size()), &out),
      NxSuccess);
  // EXPECT_EQ does not leave the test on a mismatch, so the code page is set back even when the
  // check above fails.
  cpTestSetCodePage(0);
  EXPECT_EQ(out.intval.day_second.hour, 5u);
}

// Each value is written under a column size and a fraction precision, compared with the exact
// text, and then read back through BaseConvertStringToInterval.
TEST_F(IntervalTest, WritingLiterals) {
  struct Case {
    // The code passed to the call decides the kind, not the one in the value: the last case passes
    // 0 with a YEAR structure and is refused.
    std::uint32_t code;
    SQL_INTERVAL_STRUCT value;
    // Covers the whole value without its sign; what the later fields do not need is the precision
    // of the leading one. For DAY TO SECOND with size 20 and 6 fraction digits, " 02:03:04" takes
    // 9 and ".500000" takes 7, leaving DAY(4).
    std::int32_t columnSize;
    // Digits written after the point; with 0 the point is left out too. A fraction that needs more
    // digits is refused, not cut: 500000001 does not fit 6 digits, while 500000000 does. A
    // negative precision is refused as well.
    std::int32_t fractionPrecision;
    std::string expected;  // "" when it fails
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, true, 1, 2, 3, 4, 500000000), 20, 6,
       "INTERVAL '-1 02:03:04.500000' DAY(4) TO SECOND(6)", kNoDiag},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 2, 3, 4), 11, 0,
       "INTERVAL '1 02:03:04' DAY(2) TO SECOND(0)", kNoDiag},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 99, 23, 59, 59, 999999999), 21, 9,
       "INTERVAL '99 23:59:59.999999999' DAY(2) TO SECOND(9)", kNoDiag},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 100, 0, 0, 0), 11, 0, "", kIntervalOverflow},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 24, 0, 0), 11, 0, "", kIntervalOverflow},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 0, 60, 0), 11, 0, "", kIntervalOverflow},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 0, 0, 60), 11, 0, "", kIntervalOverflow},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 0, 0, 0, 1000000000), 21, 9, "",
       kIntervalOverflow},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 0, 0, 0, 500000001), 18, 6, "",
       kIntervalOverflow},
      {DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 1, 0, 0, 0), 11, -1, "", kIntervalOverflow},
      {DAY_TO_HOUR, dayTime(DAY_TO_HOUR, false, 3, 23, 0, 0), 4, 0,
       "INTERVAL '3 23' DAY(1) TO HOUR", kNoDiag},
      {DAY_TO_MINUTE, dayTime(DAY_TO_MINUTE, false, 3, 0, 5, 0), 7, 0,
       "INTERVAL '3 00:05' DAY(1) TO MINUTE", kNoDiag},
      {HOUR_TO_MINUTE, dayTime(HOUR_TO_MINUTE, false, 0, 100, 59, 0), 6, 0,
       "INTERVAL '100:59' HOUR(3) TO MINUTE", kNoDiag},
      {HOUR_TO_SECOND, dayTime(HOUR_TO_SECOND, false, 0, 1, 2, 3, 400000000), 10, 1,
       "INTERVAL '1:02:03.4' HOUR(2) TO SECOND(1)", kNoDiag},
      {MINUTE_TO_SECOND, dayTime(MINUTE_TO_SECOND, true, 0, 0, 90, 0), 5, 0,
       "INTERVAL '-90:00' MINUTE(2) TO SECOND(0)", kNoDiag},
      {SECOND, dayTime(SECOND, false, 0, 0, 0, 4, 500000000), 5, 1, "INTERVAL '4.5' SECOND(3,1)",
       kNoDiag},
      {SECOND, dayTime(SECOND, false, 0, 0, 0, 86400), 5, 0, "INTERVAL '86400' SECOND(5,0)",
       kNoDiag},
      {SECOND, dayTime(SECOND, false, 0, 0, 0, 86400), 4, 0, "", kIntervalOverflow},
      {HOUR, dayTime(HOUR, false, 0, 100, 0, 0), 3, 0, "INTERVAL '100' HOUR(3)", kNoDiag},
      {HOUR, dayTime(HOUR, false, 0, 100, 0, 0), 2, 0, "", kIntervalOverflow},
      {MINUTE, dayTime(MINUTE, false, 0, 0, 0, 0), 1, 0, "INTERVAL '0' MINUTE(1)", kNoDiag},
      {DAY, dayTime(DAY, false, 4294967295u, 99, 99, 99), 10, 0, "INTERVAL '4294967295' DAY(10)",
       kNoDiag},
      {YEAR_TO_MONTH, yearMonth(YEAR_TO_MONTH, false, 5, 3), 5, 0,
       "INTERVAL '5-03' YEAR(2) TO MONTH", kNoDiag},
      {YEAR_TO_MONTH, yearMonth(YEAR_TO_MONTH, false, 5, 11), 5, 0,
       "INTERVAL '5-11' YEAR(2) TO MONTH", kNoDiag},
      {YEAR_TO_MONTH, yearMonth(YEAR_TO_MONTH, false, 5, 12), 5, 0, "", kIntervalOverflow},
      {YEAR, yearMonth(YEAR, true, 163, 0), 3, 0, "INTERVAL '-163' YEAR(3)", kNoDiag},
      {MONTH, yearMonth(MONTH, false, 0, 40), 2, 0, "INTERVAL '40' MONTH(2)", kNoDiag},
      {0, yearMonth(YEAR, false, 1, 0), 2, 0, "", kNotAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.empty() ? std::to_string(c.code) : c.expected);
    // Four bytes more than the capacity passed to the call, so that a write past the end lands in
    // the fill and is seen.
    char text[BaseIntervalTextSize + 4];
    std::memset(text, 0x5A, sizeof text);
    // Marker value: a failed call must not touch the length.
    std::uint32_t length = 777;
    NxStatus status = BaseConvertIntervalToString(c.code, &c.value, text, BaseIntervalTextSize,
                                                  c.columnSize, c.fractionPrecision, &length);
    EXPECT_EQ(takeStates(), c.states);
    // Checked for both outcomes, as a failing call must not run past the capacity either.
    EXPECT_EQ(static_cast<unsigned char>(text[BaseIntervalTextSize]), 0x5A);
    if (c.expected.empty()) {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(length, 777u);
      continue;
    }
    ASSERT_EQ(status, NxSuccess);
    // The length leaves out the terminator, which is checked separately on the next line.
    EXPECT_EQ(std::string(text, length), c.expected);
    EXPECT_EQ(text[length], '\0');
    // What was written reads back as the same interval.
    SQL_INTERVAL_STRUCT back{};
    ASSERT_EQ(BaseConvertStringToInterval(c.code, text, length, &back), NxSuccess);
    SQL_INTERVAL_STRUCT expected = c.value;
    // A single-field literal carries only its own field, so the others read back as zero. The DAY
    // case holds 99 in hour, minute and second, none of which reach the text; the expectation is
    // rebuilt with only the written field and the sign.
    if (c.code == DAY || c.code == HOUR || c.code == MINUTE) {
      expected = dayTime(c.code, expected.interval_sign == SQL_TRUE,
                         c.code == DAY ? expected.intval.day_second.day : 0,
                         c.code == HOUR ? expected.intval.day_second.hour : 0,
                         c.code == MINUTE ? expected.intval.day_second.minute : 0, 0);
    }
    // The same for the single-field year-month kinds: the field that is not written cannot come
    // back.
    if (c.code == YEAR) expected.intval.year_month.month = 0;
    if (c.code == MONTH) expected.intval.year_month.year = 0;
    EXPECT_EQ(bytesOf(back), bytesOf(expected));
  }
  // The buffer's capacity: exactly the text and its terminator, and one byte less.
  const SQL_INTERVAL_STRUCT v = dayTime(HOUR, false, 0, 100, 0, 0);
  // 22 characters, so a capacity of 23 is just enough and 22 must fail, leaving the buffer as it
  // was.
  const std::string expected = "INTERVAL '100' HOUR(3)";
  char text[32];
  std::memset(text, 0x5A, sizeof text);
  std::uint32_t length = 0;
  EXPECT_EQ(BaseConvertIntervalToString(HOUR, &v, text, expected.size() + 1, 3, 0, &length),
            NxSuccess);
  EXPECT_EQ(std::string(text), expected);
  std::memset(text, 0x5A, sizeof text);
  EXPECT_EQ(BaseConvertIntervalToString(HOUR, &v, text, expected.size(), 3, 0, &length), NxFailure);
  EXPECT_EQ(takeStates(), kOutOfRange);
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x5A);
  // The longest text there is fits the fixed size.
  const SQL_INTERVAL_STRUCT longest =
      dayTime(MINUTE_TO_SECOND, true, 0, 0, 4294967295u, 59, 999999999);
  char big[BaseIntervalTextSize];
  // The largest column size gives a ten-digit precision: 2147483647 less 3 for ":59" and 10 for
  // ".999999999" is 2147483634.
  EXPECT_EQ(BaseConvertIntervalToString(MINUTE_TO_SECOND, &longest, big, sizeof big, INT32_MAX, 9,
                                        &length),
            NxSuccess);
  EXPECT_EQ(std::string(big, length),
            "INTERVAL '-4294967295:59.999999999' MINUTE(2147483634) TO SECOND(9)");
}

// Conversions within one class keep the total amount and spread it over the fields of the target
// kind. A remainder smaller than the target's last field is dropped with kFraction, yet the call
// succeeds; a leading field beyond 32 bits makes it fail.
TEST_F(IntervalTest, ConvertingBetweenKinds) {
  struct Case {
    const char* name;
    std::uint32_t from;
    SQL_INTERVAL_STRUCT value;
    std::uint32_t to;
    SQL_INTERVAL_STRUCT expected;  // interval_type 0: fails
    std::vector<std::string> states;
  };
  const SQL_INTERVAL_STRUCT fails{};
  // 1 day 02:03 is 1440 + 120 + 3 = 1563 minutes. The limits sit on either side of 2^32 =
  // 4294967296: 49710 days are 4294944000 seconds and fit, 49711 days are 4295030400 and do not,
  // and 357913942 years are 4294967304 months, which would wrap to 8. The largest day count still
  // has to pass into DAY TO SECOND, although its total in seconds is far beyond 32 bits.
  const Case cases[] = {
      {"day to hour into hours", DAY_TO_HOUR, dayTime(DAY_TO_HOUR, false, 1, 5, 0, 0), HOUR,
       dayTime(HOUR, false, 0, 29, 0, 0), kNoDiag},
      {"minutes into hours leave a remainder", MINUTE, dayTime(MINUTE, false, 0, 0, 90, 0), HOUR,
       dayTime(HOUR, false, 0, 1, 0, 0), kFraction},
      {"hours into day to second", HOUR, dayTime(HOUR, true, 0, 49, 0, 0), DAY_TO_SECOND,
       dayTime(DAY_TO_SECOND, true, 2, 1, 0, 0), kNoDiag},
      {"fraction kept between kinds with seconds", DAY_TO_SECOND,
       dayTime(DAY_TO_SECOND, false, 1, 2, 3, 4, 5), MINUTE_TO_SECOND,
       dayTime(MINUTE_TO_SECOND, false, 0, 0, 1563, 4, 5), kNoDiag},
      {"fraction dropped into a kind without seconds", SECOND,
       dayTime(SECOND, false, 0, 0, 0, 60, 5), MINUTE, dayTime(MINUTE, false, 0, 0, 1, 0),
       kFraction},
      {"fields outside the source kind are not read", HOUR, dayTime(HOUR, false, 7, 2, 7, 7, 7),
       MINUTE, dayTime(MINUTE, false, 0, 0, 120, 0), kNoDiag},
      {"days up to 32 bits of seconds", DAY, dayTime(DAY, false, 49710, 0, 0, 0), SECOND,
       dayTime(SECOND, false, 0, 0, 0, 4294944000u), kNoDiag},
      {"days beyond 32 bits of seconds do not wrap", DAY, dayTime(DAY, false, 49711, 0, 0, 0),
       SECOND, fails, kIntervalOverflow},
      {"the largest day count into hours", DAY, dayTime(DAY, false, 4294967295u, 0, 0, 0), HOUR,
       fails, kIntervalOverflow},
      {"the largest day count into day to second", DAY, dayTime(DAY, false, 4294967295u, 0, 0, 0),
       DAY_TO_SECOND, dayTime(DAY_TO_SECOND, false, 4294967295u, 0, 0, 0), kNoDiag},
      {"months into years and months", MONTH, yearMonth(MONTH, false, 0, 18), YEAR_TO_MONTH,
       yearMonth(YEAR_TO_MONTH, false, 1, 6), kNoDiag},
      {"months into years leave a remainder", MONTH, yearMonth(MONTH, true, 0, 18), YEAR,
       yearMonth(YEAR, true, 1, 0), kFraction},
      {"years into months", YEAR_TO_MONTH, yearMonth(YEAR_TO_MONTH, false, 2, 3), MONTH,
       yearMonth(MONTH, false, 0, 27), kNoDiag},
      {"years beyond 32 bits of months", YEAR, yearMonth(YEAR, false, 357913942, 0), MONTH, fails,
       kIntervalOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQL_INTERVAL_STRUCT out;
    std::memset(&out, 0x5A, sizeof out);
    NxStatus status = BaseConvertInterval(c.from, &c.value, c.to, &out);
    // Compared before the status, so the states are reported even when the ASSERT below ends the
    // test.
    EXPECT_EQ(takeStates(), c.states);
    if (c.expected.interval_type == 0) {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(static_cast<unsigned char>(reinterpret_cast<char*>(&out)[0]), 0x5A);
      continue;
    }
    // Also holds for the kFraction cases: losing a remainder is reported through the states, not
    // through the status.
    ASSERT_EQ(status, NxSuccess);
    EXPECT_EQ(bytesOf(out), bytesOf(c.expected));
  }
  // Kinds of different classes do not convert, and nothing is posted.
  SQL_INTERVAL_STRUCT out{};
  // A month has no fixed number of days, so there is no amount of days to convert it to.
  const SQL_INTERVAL_STRUCT months = yearMonth(MONTH, false, 0, 1);
  EXPECT_EQ(BaseConvertInterval(MONTH, &months, DAY, &out), NxFailure);
  EXPECT_EQ(takeStates(), kNoDiag);
}

}  // namespace
