// The calendar and the readers of the date, time and timestamp literals.
#include "convert/basedate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

using DateTest = ConversionTest;

// Both checks get the same dates and must agree. The states are taken once after the pair, so
// kBadDate covers all that the two calls leave behind together.
TEST_F(DateTest, ValidDates) {
  struct Case {
    int year;
    unsigned month;
    unsigned day;
    bool valid;
  };
  // Century years decide the leap rule: 1900 and 2100 divide by 100 but not by 400 and have no
  // February 29, while 2000 and 2400 have one. Years run from 1 to 9999, so 0, -1 and 10000 fail
  // even on January 1.
  const Case cases[] = {
      {2000, 2, 29, true},  {1900, 2, 29, false}, {2100, 2, 29, false},  {2400, 2, 29, true},
      {2004, 2, 29, true},  {2001, 2, 29, false}, {2001, 2, 28, true},   {2001, 4, 31, false},
      {2001, 4, 30, true},  {2001, 12, 31, true}, {2001, 12, 32, false}, {2001, 1, 0, false},
      {2001, 0, 1, false},  {2001, 13, 1, false}, {0, 1, 1, false},      {1, 1, 1, true},
      {9999, 12, 31, true}, {10000, 1, 1, false}, {-1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(baseIsValidDate(c.year, c.month, c.day), c.valid);
    EXPECT_EQ(BaseValidateDate(c.year, c.month, c.day), c.valid ? NxSuccess : NxFailure);
    EXPECT_EQ(takeStates(), c.valid ? kNoDiag : kBadDate);
  }
}

TEST_F(DateTest, DayNumbers) {
  EXPECT_EQ(BaseDateToJulian(1, 1, 1), 1721426);
  EXPECT_EQ(BaseDateToJulian(1899, 12, 31), 2415020);
  EXPECT_EQ(BaseDateToJulian(1970, 1, 1), 2440588);
  EXPECT_EQ(BaseDateToJulian(2000, 1, 1), 2451545);
  EXPECT_EQ(BaseDateToJulian(9999, 12, 31), 5373484);
  // An invalid date converts to 0, which cannot be mistaken for a day number because the first one
  // is 1721426.
  EXPECT_EQ(BaseDateToJulian(2001, 13, 1), 0);

  // Every day of the calendar, walked with the test's own month lengths, is the next number and
  // comes back as the same date.
  const unsigned lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only the day loop advances this number, so it runs on across month and year ends and exposes a
  // gap or a repeat at those borders.
  std::int32_t expected = 1721426;
  for (int year = 1; year <= 9999; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (unsigned month = 1; month <= 12; ++month) {
      // February 2000 gives 28 + 1 = 29 days, February 1900 stays at 28.
      const unsigned days = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
      for (unsigned day = 1; day <= days; ++day, ++expected) {
        // FAIL leaves the test at the first wrong day. A shifted calendar would otherwise report
        // millions of mismatches.
        if (BaseDateToJulian(year, month, day) != expected) {
          FAIL() << year << "-" << month << "-" << day << " is not " << expected;
        }
        // The outputs start at 0 for each day, so a result left over from the day before cannot
        // pass.
        SQLSMALLINT y = 0;
        SQLUSMALLINT m = 0;
        SQLUSMALLINT d = 0;
        if (!BaseJulianToDate(expected, &y, &m, &d) || y != year || m != month || d != day) {
          FAIL() << expected << " gives " << y << "-" << m << "-" << d;
        }
      }
    }
  }
  // The walk covered 3652059 days and stopped one past 5373484, the number of 9999-12-31.
  EXPECT_EQ(expected, 5373485);

  // Outside the calendar nothing is written.
  SQLSMALLINT y = 7;
  SQLUSMALLINT m = 7;
  SQLUSMALLINT d = 7;
  // The first two values are the direct neighbours of the valid range; the last one, 2 to the
  // power of 40, does not fit in 32 bits.
  for (std::int64_t n : {std::int64_t{1721425}, std::int64_t{5373485}, std::int64_t{0},
                         std::int64_t{-1}, std::int64_t{1} << 40}) {
    EXPECT_FALSE(BaseJulianToDate(n, &y, &m, &d)) << n;
  }
  EXPECT_EQ(y, 7);
  EXPECT_EQ(m, 7);
  EXPECT_EQ(d, 7);
  // No states were taken earlier in this test, so this also shows that converting month 13 and the
  // refused day numbers leave no diagnostic.
  EXPECT_EQ(takeStates(), kNoDiag);
}

TEST_F(DateTest, DateAndTimeLiterals) {
  struct Case {
    std::string text;
    bool date;  // read as a date, else as a time
    bool valid;
  };
  // A slash is as good as a dash between date parts. Each part needs its full number of digits:
  // "+001" has the right length but fails on the sign, and "2001-05-2" is one digit short. Second
  // 60 is refused, so there are no leap seconds.
  const Case cases[] = {
      {"2001-05-20", true, true},  {"2001/05/20", true, true},  {"2000-02-29", true, true},
      {"2001-02-29", true, false}, {"2001-13-01", true, false}, {"0000-01-01", true, false},
      {"20a1-05-20", true, false}, {"+001-05-20", true, false}, {"2001-05-2", true, false},
      {"10:11:12", false, true},   {"00:00:00", false, true},   {"23:59:59", false, true},
      {"24:00:00", false, false},  {"23:60:00", false, false},  {"23:59:60", false, false},
      {"1:11:12", false, false},   {"10:11:1", false, false},
  };
  for (const Case& c : cases) {
    // The flags must not change whether a literal is accepted, only which state a refused one
    // gets.
    for (std::uint32_t flags : {kApp3, kApp2, kParam3}) {
      SCOPED_TRACE(c.text + " flags " + std::to_string(flags));
      const auto length = static_cast<std::uint32_t>(c.text.size());
      // The sevens show whether a failed read wrote anything. Only one of the two structures is
      // passed to a reader in a pass.
      DATE_STRUCT date{7, 7, 7};
      TIME_STRUCT time{7, 7, 7};
      NxStatus status = c.date ? BaseStrToDate(c.text.data(), length, &date, flags)
                               : BaseStrToTime(c.text.data(), length, &time, flags);
      EXPECT_EQ(status, c.valid ? NxSuccess : NxFailure);
      // An invalid literal: 22018 for ODBC 3, 22008 (datetime field overflow) for ODBC 2.
      EXPECT_EQ(takeStates(), c.valid                        ? kNoDiag
                              : (flags & BaseConvOdbc3) != 0 ? kBadChar
                                                             : kDateOverflow);
      if (!c.valid) {
        EXPECT_EQ(date.year, 7);
        EXPECT_EQ(time.hour, 7);
      }
    }
  }
  // The table checks statuses only, so the parsed values are checked here, with zeroed structures
  // that cannot hold them by chance.
  DATE_STRUCT date{};
  ASSERT_EQ(BaseStrToDate("2001-05-20", 10, &date, kApp3), NxSuccess);
  EXPECT_EQ(date.year, 2001);
  EXPECT_EQ(date.month, 5);
  EXPECT_EQ(date.day, 20);
  TIME_STRUCT time{};
  ASSERT_EQ(BaseStrToTime("10:11:12", 8, &time, kApp3), NxSuccess);
  EXPECT_EQ(time.hour, 10);
  EXPECT_EQ(time.minute, 11);
  EXPECT_EQ(time.second, 12);

  // This check takes a fraction after the seconds, even an empty one behind the point, but no
  // other trailing character.
  EXPECT_TRUE(isValidTime("10:11:12", 8));
  EXPECT_TRUE(isValidTime("10:11:12.5", 10));
  EXPECT_TRUE(isValidTime("10:11:12.", 9));
  EXPECT_FALSE(isValidTime("10:11:12x", 9));
  EXPECT_FALSE(isValidTime("10:11:1", 7));
  EXPECT_FALSE(isValidTime("10-11-12", 8));
}

// Missing time parts read as zero, and a fraction may follow a point, a comma or a space.
TEST_F(DateTest, TimestampLiterals) {
  struct Case {
    std::string text;
    std::uint32_t flags;
    // Year 0 can mark failure because a valid timestamp starts at year 1.
    TIMESTAMP_STRUCT expected;  // year 0: fails
    std::vector<std::string> states;
  };
  // The fraction counts billionths of a second, so its digits are scaled by their position: ".5"
  // becomes 500000000, " 25" becomes 250000000 and ",000000001" becomes 1. Of twelve digits the
  // first nine are kept, without rounding. The flags decide whether that cut is silent, gives
  // kFraction or fails.
  const Case cases[] = {
      {"2001-05-20 10:11:12", kApp3, {2001, 5, 20, 10, 11, 12, 0}, kNoDiag},
      {"2001-05-20", kApp3, {2001, 5, 20, 0, 0, 0, 0}, kNoDiag},
      {"2001-05-20 10:11", kApp3, {2001, 5, 20, 10, 11, 0, 0}, kNoDiag},
      {"2001-05-20 10", kApp3, {2001, 5, 20, 10, 0, 0, 0}, kNoDiag},
      {"2001-05-20T10:11:12", kApp3, {2001, 5, 20, 10, 11, 12, 0}, kNoDiag},
      {"2001-05-20 10:11:12.5", kApp3, {2001, 5, 20, 10, 11, 12, 500000000}, kNoDiag},
      {"2001-05-20 10:11:12,000000001", kApp3, {2001, 5, 20, 10, 11, 12, 1}, kNoDiag},
      {"2001-05-20 10:11:12 25", kApp3, {2001, 5, 20, 10, 11, 12, 250000000}, kNoDiag},
      {"2001-05-20 10:11:12.", kApp3, {2001, 5, 20, 10, 11, 12, 0}, kNoDiag},
      {"2001-05-20 10:11:12.123456789", kParam3, {2001, 5, 20, 10, 11, 12, 123456789}, kNoDiag},
      // More than nine fraction digits: cut towards the application, an error for an ODBC 3
      // parameter.
      {"2001-05-20 10:11:12.123456789012", kApp3, {2001, 5, 20, 10, 11, 12, 123456789}, kFraction},
      {"2001-05-20 10:11:12.123456789012", kParam3, {}, kDateOverflow},
      {"2001-05-20 10:11:12.123456789012",
       kParam2,
       {2001, 5, 20, 10, 11, 12, 123456789},
       kFraction},
      {"2001-05-20 10:11:12.123456789012", kApp2, {2001, 5, 20, 10, 11, 12, 123456789}, kNoDiag},
      {"2001-05-20 10:11:12x5", kApp3, {}, kBadChar},
      {"2001-05-20 10:11:12.1a", kApp3, {}, kBadChar},
      {"2001-05-20 24:00:00", kApp3, {}, kBadChar},
      {"2001-02-30 10:11:12", kApp3, {}, kBadChar},
      {"2001-02-30 10:11:12", kApp2, {}, kDateOverflow},
      {"2001-05-2", kApp3, {}, kBadChar},
      {"", kApp3, {}, kBadChar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " flags " + std::to_string(c.flags));
    TIMESTAMP_STRUCT ts{7, 7, 7, 7, 7, 7, 7};
    NxStatus status =
        BaseStrToTimestamp(c.text.data(), static_cast<std::uint32_t>(c.text.size()), &ts, c.flags);
    // The states are taken before the branch below, so a failing case leaves none for the next
    // one.
    EXPECT_EQ(takeStates(), c.states);
    if (c.expected.year == 0) {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(ts.year, 7);
      continue;
    }
    ASSERT_EQ(status, NxSuccess);
    // The whole structure is compared at once, fraction included. Six two-byte fields followed by
    // a four-byte one leave no padding that could differ.
    EXPECT_EQ(bytesOf(ts), bytesOf(c.expected));
  }
}

}  // namespace
