// BaseConvertDateTime: dates, times and timestamps among themselves, to and from text, and to
// and from numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/basedate.h"
#include "conversion_fixture.h"

namespace {

constexpr int kBinary = BaseModeAppBinary;
constexpr int kFromApp = BaseModeFromApp;
constexpr int kText = BaseModeAppText;

const TIMESTAMP_STRUCT kStamp{2001, 5, 20, 10, 11, 12, 123456789};

class DateConvertTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    baseTestSetToday(&kToday);
  }
  void TearDown() override { baseTestSetToday(nullptr); }

  Converted dt(const Value& source, InternalType target, SQLLEN capacity = 0,
               std::int16_t precision = 0, int mode = kBinary, std::uint32_t flags = kApp3) {
    return run(BaseConvertDateTime, source, target, capacity, precision, mode, flags);
  }

  static constexpr DATE_STRUCT kToday{2024, 2, 29};
};

TEST_F(DateConvertTest, StructuresIntoText) {
  struct Case {
    const char* name;
    Value source;
    SQLLEN capacity;
    std::int16_t precision;
    int mode;
    std::uint32_t flags;
    std::string text;  // what the target holds
    SQLLEN length;     // -99: fails
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {"date", value(IT_DATE, DATE_STRUCT{2001, 5, 20}), 10, 0, kText, kApp3, "2001-05-20", 10,
       kNoDiag},
      {"date, zero-padded year", value(IT_DATE, DATE_STRUCT{7, 1, 2}), 12, 0, kText, kApp3,
       "0007-01-02", 10, kNoDiag},
      {"date, one short", value(IT_DATE, DATE_STRUCT{2001, 5, 20}), 9, 0, kText, kApp3, "", -99,
       kOutOfRange},
      {"date, one short, ODBC 3 parameter", value(IT_DATE, DATE_STRUCT{2001, 5, 20}), 9, 0,
       kFromApp, kParam3, "", -99, kRightTruncation},
      {"time", value(IT_TIME, TIME_STRUCT{9, 8, 7}), 8, 0, kText, kApp3, "09:08:07", 8, kNoDiag},
      {"time, one short", value(IT_TIME, TIME_STRUCT{9, 8, 7}), 7, 0, kText, kApp3, "", -99,
       kOutOfRange},
      {"timestamp, precision 3", value(IT_TIMESTAMP, kStamp), 30, 3, kText, kApp3,
       "2001-05-20 10:11:12.123", 23, kNoDiag},
      {"timestamp, precision 0", value(IT_TIMESTAMP, kStamp), 30, 0, kText, kApp3,
       "2001-05-20 10:11:12", 19, kNoDiag},
      {"timestamp, precision 9", value(IT_TIMESTAMP, kStamp), 29, 9, kText, kApp3,
       "2001-05-20 10:11:12.123456789", 29, kNoDiag},
      {"timestamp, precision above 9", value(IT_TIMESTAMP, kStamp), 40, 12, kText, kApp3,
       "2001-05-20 10:11:12.123456789", 29, kNoDiag},
      {"timestamp, exactly 19", value(IT_TIMESTAMP, kStamp), 19, 9, kText, kApp3,
       "2001-05-20 10:11:12", 29, kNoDiag},
      {"timestamp, one short of 19", value(IT_TIMESTAMP, kStamp), 18, 0, kText, kApp3, "", -99,
       kOutOfRange},
      {"timestamp cut, binary mode", value(IT_TIMESTAMP, kStamp), 25, 9, kBinary, kApp3,
       "2001-05-20 10:11:12.12345", 25, kFraction},
      {"timestamp cut, ODBC 3 parameter", value(IT_TIMESTAMP, kStamp), 25, 9, kFromApp, kParam3, "",
       -99, kRightTruncation},
      {"timestamp cut, ODBC 2 parameter", value(IT_TIMESTAMP, kStamp), 25, 9, kFromApp, kParam2,
       "2001-05-20 10:11:12.12345", 25, kFraction},
      {"reduced to minutes", value(IT_TIMESTAMP, kStamp), 30, -2, kBinary, kApp3,
       "2001-05-20 10:11:00", 19, kFraction},
      {"reduced to hours", value(IT_TIMESTAMP, kStamp), 30, -4, kBinary, kApp3,
       "2001-05-20 10:00:00", 19, kFraction},
      {"reduced to hours, nothing lost",
       value(IT_TIMESTAMP, TIMESTAMP_STRUCT{2001, 5, 20, 10, 0, 0, 0}), 30, -4, kBinary, kApp3,
       "2001-05-20 10:00:00", 19, kNoDiag},
      {"invalid date", value(IT_DATE, DATE_STRUCT{2001, 2, 29}), 10, 0, kText, kApp3, "", -99,
       kBadDate},
      {"hour 24", value(IT_TIME, TIME_STRUCT{24, 0, 0}), 8, 0, kText, kApp3, "", -99,
       kDateOverflow},
      {"fraction of a second too large",
       value(IT_TIMESTAMP, TIMESTAMP_STRUCT{2001, 5, 20, 1, 2, 3, 1000000000}), 29, 9, kText, kApp3,
       "", -99, kDateOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted r = dt(c.source, IT_TEXT, c.capacity, c.precision, c.mode, c.flags);
    EXPECT_EQ(r.status, c.length == -99 ? NxFailure : NxSuccess);
    EXPECT_EQ(r.bytes, c.text);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.states, c.states);
  }
  // UCS-2 text takes two bytes a character of the capacity.
  Converted r = dt(value(IT_DATE, DATE_STRUCT{2001, 5, 20}), IT_UCS2, 20, 0, kText);
  EXPECT_EQ(r.bytes, ucs2("2001-05-20"));
  EXPECT_EQ(r.length, 20);
  EXPECT_EQ(dt(value(IT_DATE, DATE_STRUCT{2001, 5, 20}), IT_WIDE, 19, 0, kText).states,
            kOutOfRange);
  r = dt(value(IT_TIMESTAMP, kStamp), IT_UCS2, 46, 3, kText);
  EXPECT_EQ(r.bytes, ucs2("2001-05-20 10:11:12.123"));
}

TEST_F(DateConvertTest, TextIntoStructures) {
  struct Case {
    const char* name;
    std::string text;
    InternalType target;
    int mode;
    std::uint32_t flags;
    std::string expected;  // "" when it fails
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {"date", "2001-05-20", IT_DATE, kBinary, kApp3, bytesOf(DATE_STRUCT{2001, 5, 20}), kNoDiag},
      {"date with blanks around", "  2001-05-20\t ", IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kNoDiag},
      {"no such date", "2001-02-30", IT_DATE, kBinary, kApp3, "", kBadChar},
      {"no such date, ODBC 2", "2001-02-30", IT_DATE, kBinary, kApp2, "", kDateOverflow},
      {"date from a timestamp at midnight", "2001-05-20 00:00:00", IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kNoDiag},
      {"date from a timestamp with a time", "2001-05-20 10:11:12", IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kFraction},
      {"date from a timestamp with a time, ODBC 3 parameter", "2001-05-20 10:11:12", IT_DATE,
       kFromApp, kParam3, "", kRightTruncation},
      {"date from midnight and one nanosecond", "2001-05-20 00:00:00.000000001", IT_DATE, kBinary,
       kApp3, bytesOf(DATE_STRUCT{2001, 5, 20}), kFraction},
      {"date from a timestamp with a time, text mode", "2001-05-20 10:11:12", IT_DATE, kText, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kNoDiag},
      {"time", "10:11:12", IT_TIME, kBinary, kApp3, bytesOf(TIME_STRUCT{10, 11, 12}), kNoDiag},
      {"time with a fraction", "10:11:12.5", IT_TIME, kBinary, kApp3,
       bytesOf(TIME_STRUCT{10, 11, 12}), kNoDiag},
      {"time of 24 hours", "24:11:12", IT_TIME, kBinary, kApp3, "", kBadChar},
      {"time from a timestamp", "2001-05-20 10:11:12", IT_TIME, kBinary, kApp3,
       bytesOf(TIME_STRUCT{10, 11, 12}), kNoDiag},
      {"time from a timestamp with a fraction", "2001-05-20 10:11:12.5", IT_TIME, kBinary, kApp3,
       bytesOf(TIME_STRUCT{10, 11, 12}), kFraction},
      {"timestamp", "2001-05-20 10:11:12.5", IT_TIMESTAMP, kBinary, kApp3,
       bytesOf(TIMESTAMP_STRUCT{2001, 5, 20, 10, 11, 12, 500000000}), kNoDiag},
      {"timestamp from a date", "2001-05-20", IT_TIMESTAMP, kBinary, kApp3,
       bytesOf(TIMESTAMP_STRUCT{2001, 5, 20, 0, 0, 0, 0}), kNoDiag},
      {"timestamp from a time takes today", "10:11:12", IT_TIMESTAMP, kBinary, kApp3,
       bytesOf(TIMESTAMP_STRUCT{2024, 2, 29, 10, 11, 12, 0}), kNoDiag},
      {"timestamp, bad text", "yesterday", IT_TIMESTAMP, kBinary, kApp3, "", kBadChar},
      {"timestamp, 12 fraction digits towards the application", "2001-05-20 10:11:12.123456789012",
       IT_TIMESTAMP, kBinary, kApp3, bytesOf(TIMESTAMP_STRUCT{2001, 5, 20, 10, 11, 12, 123456789}),
       kFraction},
      {"timestamp, 12 fraction digits from an ODBC 3 parameter", "2001-05-20 10:11:12.123456789012",
       IT_TIMESTAMP, kFromApp, kParam3, "", kDateOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted r = dt(text(c.text), c.target, 0, 0, c.mode, c.flags);
    EXPECT_EQ(r.status, c.expected.empty() ? NxFailure : NxSuccess);
    EXPECT_EQ(r.bytes, c.expected);
    EXPECT_EQ(r.states, c.states);
    if (!c.expected.empty()) {
      EXPECT_EQ(r.length, static_cast<SQLLEN>(c.expected.size()));
    }
  }
}

TEST_F(DateConvertTest, StructuresIntoStructures) {
  const TIMESTAMP_STRUCT midnight{2001, 5, 20, 0, 0, 0, 0};
  const TIMESTAMP_STRUCT withFraction{2001, 5, 20, 10, 11, 12, 5};
  const TIMESTAMP_STRUCT midnightAndOneNanosecond{2001, 5, 20, 0, 0, 0, 1};
  struct Case {
    const char* name;
    Value source;
    InternalType target;
    int mode;
    std::uint32_t flags;
    std::string expected;
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {"date copied", value(IT_DATE, DATE_STRUCT{2001, 5, 20}), IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kNoDiag},
      {"date to midnight", value(IT_DATE, DATE_STRUCT{2001, 5, 20}), IT_TIMESTAMP, kBinary, kApp3,
       bytesOf(midnight), kNoDiag},
      {"time to today", value(IT_TIME, TIME_STRUCT{10, 0, 0}), IT_TIMESTAMP, kBinary, kApp3,
       bytesOf(TIMESTAMP_STRUCT{2024, 2, 29, 10, 0, 0, 0}), kNoDiag},
      {"timestamp copied", value(IT_TIMESTAMP, kStamp), IT_TIMESTAMP, kBinary, kApp3,
       bytesOf(kStamp), kNoDiag},
      {"midnight to date", value(IT_TIMESTAMP, midnight), IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kNoDiag},
      {"timestamp to date drops the time", value(IT_TIMESTAMP, kStamp), IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{2001, 5, 20}), kFraction},
      {"timestamp to date, ODBC 3 parameter", value(IT_TIMESTAMP, kStamp), IT_DATE, kFromApp,
       kParam3, "", kDateOverflow},
      // A fraction alone is a part of the time that the date loses.
      {"midnight with a fraction to date", value(IT_TIMESTAMP, midnightAndOneNanosecond), IT_DATE,
       kBinary, kApp3, bytesOf(DATE_STRUCT{2001, 5, 20}), kFraction},
      {"midnight with a fraction to date, ODBC 3 parameter",
       value(IT_TIMESTAMP, midnightAndOneNanosecond), IT_DATE, kFromApp, kParam3, "",
       kDateOverflow},
      {"timestamp to time drops the fraction", value(IT_TIMESTAMP, withFraction), IT_TIME, kBinary,
       kApp3, bytesOf(TIME_STRUCT{10, 11, 12}), kFraction},
      {"timestamp to time, ODBC 3 parameter", value(IT_TIMESTAMP, withFraction), IT_TIME, kFromApp,
       kParam3, "", kDateOverflow},
      {"timestamp to time without fraction", value(IT_TIMESTAMP, midnight), IT_TIME, kFromApp,
       kParam3, bytesOf(TIME_STRUCT{0, 0, 0}), kNoDiag},
      // A number on one side: the number engine.
      {"date to day number", value(IT_DATE, DATE_STRUCT{1970, 1, 1}), IT_SINT32, kBinary, kApp3,
       bytesOf(std::int32_t{2440588}), kNoDiag},
      {"day number to date", value(IT_SINT32, 2440588), IT_DATE, kBinary, kApp3,
       bytesOf(DATE_STRUCT{1970, 1, 1}), kNoDiag},
      {"seconds to time", value(IT_SINT32, 86400), IT_TIME, kBinary, kApp3, "", kOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted r = dt(c.source, c.target, 0, 0, c.mode, c.flags);
    EXPECT_EQ(r.status, c.expected.empty() ? NxFailure : NxSuccess);
    EXPECT_EQ(r.bytes, c.expected);
    EXPECT_EQ(r.states, c.states);
  }
}

TEST_F(DateConvertTest, TextRoundTrip) {
  // Every precision writes text that reads back as the same timestamp, cut to its digits.
  for (std::int16_t precision = 0; precision <= 9; ++precision) {
    SCOPED_TRACE(precision);
    Converted out = dt(value(IT_TIMESTAMP, kStamp), IT_TEXT, 29, precision, kText);
    ASSERT_EQ(out.status, NxSuccess);
    ASSERT_EQ(out.length, precision == 0 ? 19 : 20 + precision);
    Converted back = dt(text(out.bytes), IT_TIMESTAMP);
    ASSERT_EQ(back.status, NxSuccess);
    TIMESTAMP_STRUCT expected = kStamp;
    std::uint32_t unit = 1;
    for (int i = precision; i < 9; ++i) unit *= 10;
    expected.fraction = kStamp.fraction / unit * unit;
    EXPECT_EQ(back.bytes, bytesOf(expected));
  }
}

}  // namespace
