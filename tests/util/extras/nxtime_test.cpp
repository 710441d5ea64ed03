// Time stamps: formats from a fixed clock, parses of day stamps, the comparisons.
#include "extras/nxtime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The clock hook is a plain function without a context argument, so a test hands over its time
// through this variable. It must be set before the call that reads the clock. Tests that use TEST
// instead of the fixture do not install fixedClock.
os_time fixedNow;
void fixedClock(os_time* out) { *out = fixedNow; }

class NxTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { nxTimeSetClock(fixedClock); }
  void TearDown() override { nxTimeSetClock(nullptr); }
};

std::string text(const unsigned char* s) { return reinterpret_cast<const char*>(s); }

TEST_F(NxTimeTest, StampsOfTheClockInBothFormats) {
  struct Case {
    os_time now;  // day, month, year, hour, minute, second, milliseconds
    const char* shortStamp;
    const char* dayStamp;
  };
  // The clock record starts with the day, the stamp with the month: {1, 2, 2024} gives
  // "02:01:2024". Milliseconds are cut down to hundredths, not rounded: 42 gives 04, 999 gives 99
  // and 9 gives 00.
  const Case cases[] = {
      {{1, 2, 2024, 9, 5, 7, 42}, "09:05:07.04", "02:01:2024:09:05:07.04"},
      {{31, 12, 1999, 23, 59, 59, 999}, "23:59:59.99", "12:31:1999:23:59:59.99"},
      {{9, 9, 2005, 0, 0, 0, 0}, "00:00:00.00", "09:09:2005:00:00:00.00"},
      {{1, 1, 2000, 12, 30, 60, 9}, "12:30:60.00", "01:01:2000:12:30:60.00"},  // a leap second
      // A value beyond its field is not clipped: its tens become ':' ('0' + 10).
      {{1, 1, 2000, 100, 0, 0, 0}, ":0:00:00.00", "01:01:2000::0:00:00.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortStamp);
    fixedNow = c.now;
    // One zeroed byte more than the stamp length, so the text is terminated for text() even if
    // only the characters are written.
    unsigned char shortOut[NxTime::kShortStampLength + 1] = {};
    unsigned char dayOut[NxTime::kDayStampLength + 1] = {};
    // The returned lengths leave out the terminator: 11 characters for the time, and 11 more for
    // month, day and year with their colons.
    EXPECT_EQ(NxTime::getCurrentTimeStamp(shortOut), 11u);
    EXPECT_EQ(NxTime::getCurrentDayTimeStamp(dayOut), 22u);
    EXPECT_EQ(text(shortOut), c.shortStamp);
    EXPECT_EQ(text(dayOut), c.dayStamp);
  }
}

TEST_F(NxTimeTest, CaptureTakesEveryFieldOfTheClock) {
  // No two fields share a value, so fields swapped during the capture would be noticed.
  fixedNow = {17, 3, 2023, 14, 15, 16, 789};
  NxTime t;
  t.captureCurrentTimeStamp();
  EXPECT_EQ(t.m_day, 17);
  EXPECT_EQ(t.m_month, 3);
  EXPECT_EQ(t.m_year, 2023);
  EXPECT_EQ(t.m_hour, 14);
  EXPECT_EQ(t.m_minute, 15);
  EXPECT_EQ(t.m_second, 16);
  EXPECT_EQ(t.m_milliseconds, 789);
}

TEST(NxTime, ParsesOfDayStamps) {
  struct Case {
    const char* text;
    NxStatus status;
    // month, day, year, hour, minute, second, milliseconds afterwards
    std::uint16_t f[7];
  };
  // The last number counts hundredths and is multiplied by 10, however many digits it has: ".99"
  // gives 990, and both ".04" and ".4" give 40, so ".4" is not four tenths. Leading zeros are
  // optional in the other fields too.
  const Case cases[] = {
      {"12:31:2099:23:59:59.99", NxSuccess, {12, 31, 2099, 23, 59, 59, 990}},
      {"01:02:2024:09:05:07.04", NxSuccess, {1, 2, 2024, 9, 5, 7, 40}},
      {"1:2:2024:9:5:7.4", NxSuccess, {1, 2, 2024, 9, 5, 7, 40}},
      {"12:31:2100:23:59:59.99", NxSuccess, {12, 31, 2100, 23, 59, 59, 990}},  // every limit
      // Out of range: the record is cleared.
      {"13:01:2024:00:00:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"12:32:2024:00:00:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"12:31:2101:00:00:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"12:31:2024:24:00:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"12:31:2024:00:60:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"12:31:2024:00:00:60.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"12:31:2024:00:00:00.100", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"-1:31:2024:00:00:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
      {"65537:31:2024:00:00:00.00", NxFailure, {0, 0, 0, 0, 0, 0, 0}},  // no 16-bit wrap to 1
      // A missing separator keeps the fields read so far.
      {"12:31", NxFailure, {12, 31, 0, 0, 0, 0, 0}},
      {"05:06:2020:01:02:03", NxFailure, {5, 6, 2020, 1, 2, 3, 0}},
      {"", NxFailure, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NxTime t;
    t.m_day = 7;  // the record is cleared before reading
    EXPECT_EQ(t.initialize(c.text), c.status);
    // Same order as f in the table: month before day, as in the stamp.
    const std::uint16_t got[7] = {t.m_month,  t.m_day,    t.m_year,        t.m_hour,
                                  t.m_minute, t.m_second, t.m_milliseconds};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.f[i]) << "field " << i;
  }
  NxTime t;
  EXPECT_EQ(t.initialize(nullptr), NxFailure);
}

TEST_F(NxTimeTest, ADayStampReadsBackEqualToTheTimeItWasWrittenFrom) {
  // The milliseconds must be a multiple of 10 here. The stamp keeps only hundredths, so 125 would
  // come back as 120 and the comparison at the end would fail.
  fixedNow = {28, 2, 2024, 13, 45, 30, 120};
  NxTime captured;
  captured.captureCurrentTimeStamp();
  unsigned char stamp[NxTime::kDayStampLength + 1];
  captured.formatDayTimeStamp(stamp);
  NxTime parsed;
  ASSERT_EQ(parsed.initialize(reinterpret_cast<const char*>(stamp)), NxSuccess);
  EXPECT_TRUE(parsed == captured);
}

NxTime at(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
          std::uint16_t minute = 0, std::uint16_t second = 0, std::uint16_t ms = 0) {
  // Takes the year first, unlike the stamps, which begin with the month. All seven fields are set,
  // so the comparisons never depend on what a new record holds.
  NxTime t;
  t.m_year = year;
  t.m_month = month;
  t.m_day = day;
  t.m_hour = hour;
  t.m_minute = minute;
  t.m_second = second;
  t.m_milliseconds = ms;
  return t;
}

TEST(NxTime, HoursAndDaysElapsed) {
  struct Case {
    NxTime later, earlier;
    bool hour, day;
  };
  // What counts is a change of the clock hour or calendar day, not the time between: 10:59 to
  // 11:00 is one minute and counts as an hour, and 23:00 to 0:00 is one hour and counts as a day.
  // A larger field decides before a smaller one, so April 30 is earlier than May 1 although 30 is
  // greater than 1.
  const Case cases[] = {
      {at(2024, 5, 5, 10, 59), at(2024, 5, 5, 10, 0), false, false},  // same hour
      {at(2024, 5, 5, 11), at(2024, 5, 5, 10, 59), true, false},      // next hour, same day
      {at(2024, 5, 6, 0), at(2024, 5, 5, 23), true, true},            // a day later
      {at(2024, 6, 1, 0), at(2024, 5, 31, 23), true, true},           // month decides first
      {at(2025, 1, 1, 0), at(2024, 12, 31, 23), true, true},          // year decides first
      {at(2024, 5, 5, 9), at(2024, 5, 5, 10), false, false},          // earlier
      {at(2024, 4, 30, 23), at(2024, 5, 1, 0), false, false},         // earlier by the month
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.later.anHourElapsed(c.earlier), c.hour);
    EXPECT_EQ(c.later.aDayElapsed(c.earlier), c.day);
  }
}

TEST(NxTime, LessAndGreaterNeedEveryFieldToDiffer) {
  const NxTime small = at(2000, 1, 1, 1, 1, 1, 1);
  const NxTime big = at(2001, 2, 2, 2, 2, 2, 2);
  EXPECT_TRUE(small < big);
  EXPECT_TRUE(big > small);
  EXPECT_FALSE(big < small);
  // Only some fields smaller: neither less nor greater, and not equal either.
  const NxTime mixed = at(2001, 2, 2, 2, 2, 2, 1);
  // Six fields of mixed are greater than those of small, but the milliseconds are 1 in both. That
  // single tie is enough to make both comparisons false.
  EXPECT_FALSE(small < mixed);
  EXPECT_FALSE(mixed > small);
  EXPECT_FALSE(mixed == big);
  // Equality goes by field values, so a separately built record with the same seven numbers
  // compares equal.
  EXPECT_TRUE(big == at(2001, 2, 2, 2, 2, 2, 2));
}

}  // namespace
