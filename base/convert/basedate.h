// Date, time and timestamp values: the calendar, the ODBC literal text forms and the
// conversions among dates, times, timestamps and text.
//
// Dates are those of the proleptic Gregorian calendar from 0001-01-01 to 9999-12-31; the day
// number is the Julian Day Number (0001-01-01 is 1721426, 1970-01-01 is 2440588). Fractions of a
// second are nanoseconds and keep their nine digits.
//
// The literal forms are "yyyy-mm-dd", "hh:mm:ss" and "yyyy-mm-dd hh:mm:ss[.fffffffff]", every
// field zero-padded. The readers take text without leading or trailing white space.
//
// Diagnostics by ODBC state index on the calling thread's current error list: 36 a date that
// does not exist; 37 a field out of its range or a value with no date form; 41 text that is no
// literal (ODBC 3 readers; ODBC 2 gets 37); 14 warning: fractional truncation; 32 and 34 a text
// target too small (as basenum.h says). The conversions take the modes and flags of
// baseinternal.h. Nothing allocates; the functions may run on any thread at once.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "base_export.h"
#include "convert/baseinternal.h"
#include "containers/nxobject.h"

// The day numbers of the first and the last date.
inline constexpr std::int32_t BaseFirstDayNumber = 1721426;  // 0001-01-01
inline constexpr std::int32_t BaseLastDayNumber = 5373484;   // 9999-12-31

// The timestamp at midnight of the SQL_C_TYPE_DATE value at `value` (read without alignment).
inline TIMESTAMP_STRUCT baseTimestampOfDate(const void* value) {
  DATE_STRUCT date;
  std::memcpy(&date, value, sizeof date);
  TIMESTAMP_STRUCT stamp{};
  stamp.year = date.year;
  stamp.month = date.month;
  stamp.day = date.day;
  return stamp;
}

// ---- Calendar ----

// True when the date exists: year 1 to 9999, month 1 to 12, the day within the month (February
// 29 in years divisible by 4, and by 400 when divisible by 100).
DRVBASE_API bool baseIsValidDate(std::int32_t year, std::uint32_t month, std::uint32_t day);
// The same, posting index 36 when the date does not exist.
DRVBASE_API NxStatus BaseValidateDate(std::int32_t year, std::uint32_t month, std::uint32_t day);

// The day number of a date; the date must exist (0 otherwise).
DRVBASE_API std::int32_t BaseDateToJulian(std::int32_t year, std::uint32_t month,
                                          std::uint32_t day);
// The date of a day number. False, with nothing written and nothing posted, outside
// BaseFirstDayNumber to BaseLastDayNumber.
DRVBASE_API bool BaseJulianToDate(std::int64_t dayNumber, SQLSMALLINT* year, SQLUSMALLINT* month,
                                  SQLUSMALLINT* day);

// ---- Literal text ----
//
// Each reader fails with index 41 when `flags` carries BaseConvOdbc3 and index 37 otherwise,
// and writes its output only on success.

// "yyyy-mm-dd" from the first 10 of `length` characters (the separators are not examined).
DRVBASE_API NxStatus BaseStrToDate(const char* text, std::uint32_t length, DATE_STRUCT* date,
                                   std::uint32_t flags);
// "hh:mm:ss" from the first 8 of `length` characters (the separators are not examined).
DRVBASE_API NxStatus BaseStrToTime(const char* text, std::uint32_t length, TIME_STRUCT* time,
                                   std::uint32_t flags);
// True for "hh:mm:ss" alone or followed by "." and anything.
DRVBASE_API bool isValidTime(const char* text, std::uint32_t length);
// A date, optionally a time after one separator ("yyyy-mm-dd hh:mm" has zero seconds), and
// after the seconds one punctuation or blank character and fraction digits (scaled to
// nanoseconds; only the first nine count). More than nine fraction digits: error 37 when the
// flags carry BaseConvOdbc3 and BaseConvToServer, else warning 14 under BaseConvOdbc3 or
// ODBC 2 towards the server.
DRVBASE_API NxStatus BaseStrToTimestamp(const char* text, std::uint32_t length,
                                        TIMESTAMP_STRUCT* timestamp, std::uint32_t flags);

// ---- Conversion ----

// Converts among dates, times, timestamps and text; a pair with a number on one side goes to
// BaseConvertNum (basenum.h) with `precision` as its scale. Arguments as for BaseConvertNum;
// `precision` is the number of fraction digits (0 to 9) of a timestamp written as text; -2 and
// -4 write the seconds, respectively the minutes and seconds, as zero and mark the value
// truncated when those fields or the fraction are not zero.
//
// Text sources (8-bit) lose their white space around. Text targets need room for a whole date
// (10 characters), time (8) or timestamp (19); a UCS-2 target takes two bytes a character of
// the capacity. A time that becomes a timestamp takes the current local date.
//
// Result lengths: 6 for a date or a time, 16 for a timestamp, the bytes of text (the whole
// text's in BaseModeAppText when it was cut).
DRVBASE_API NxStatus BaseConvertDateTime(InternalType sourceType, const void* source,
                                         SQLLEN sourceLength, InternalType targetType, void* target,
                                         SQLLEN* resultLength, SQLLEN capacity,
                                         std::int16_t precision, int mode, std::uint32_t flags);

#if DRV_TEST_HOOKS
// Tests: the date that stands for "today" when a time becomes a timestamp; null returns to the
// local clock. Not for use while other threads convert.
DRVBASE_API void baseTestSetToday(const DATE_STRUCT* today);
#endif
