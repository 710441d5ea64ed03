// The calendar and the readers of the date, time and timestamp literals.
#include "convert/basedate.h"

#include "diagnostics/baseerr.h"

namespace {

// Days that months 1 to 12 have beyond 30 a month before them, less one for a month after
// February in a year that is not a leap year.
constexpr std::int32_t kMonthCorrection[12] = {0, 1, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5};

constexpr std::uint32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr bool isLeapYear(std::int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days of the year before the first of `month` (1 to 12).
constexpr std::int32_t daysBeforeMonth(std::int32_t month, bool leap) {
  return 30 * (month - 1) + kMonthCorrection[month - 1] - (month > 2 && !leap ? 1 : 0);
}

// `n` decimal digits at text, or false.
bool readDigits(const char* text, int n, std::uint32_t* out) {
  std::uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  *out = value;
  return true;
}

NxStatus literalError(std::uint32_t flags) {
  addOdbcError((flags & BaseConvOdbc3) != 0 ? 41 : 37);
  return NxFailure;
}

bool readDate(const char* text, DATE_STRUCT* date) {
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  if (!readDigits(text, 4, &year) || !readDigits(text + 5, 2, &month) ||
      !readDigits(text + 8, 2, &day) ||
      !baseIsValidDate(static_cast<std::int32_t>(year), month, day)) {
    return false;
  }
  *date = DATE_STRUCT{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                      static_cast<SQLUSMALLINT>(day)};
  return true;
}

bool readTime(const char* text, TIME_STRUCT* time) {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  if (!readDigits(text, 2, &hour) || !readDigits(text + 3, 2, &minute) ||
      !readDigits(text + 6, 2, &second) || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  *time = TIME_STRUCT{static_cast<SQLUSMALLINT>(hour), static_cast<SQLUSMALLINT>(minute),
                      static_cast<SQLUSMALLINT>(second)};
  return true;
}

// The code page independent punctuation of ASCII.
bool isPunctuationOrSpace(char ch) {
  unsigned char b = static_cast<unsigned char>(ch);
  return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
         (b >= 0x7B && b <= 0x7E) || b == ' ' || (b >= 0x09 && b <= 0x0D);
}

}  // namespace

bool baseIsValidDate(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return day <= (month == 2 && isLeapYear(year) ? 29 : kDaysInMonth[month - 1]);
}

NxStatus BaseValidateDate(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  if (baseIsValidDate(year, month, day)) return NxSuccess;
  addOdbcError(36);
  return NxFailure;
}

std::int32_t BaseDateToJulian(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  if (!baseIsValidDate(year, month, day)) return 0;
  const std::int32_t y = year - 1;
  const std::int32_t m = static_cast<std::int32_t>(month);
  const std::int32_t base = (m > 2 && !isLeapYear(year)) ? 1721424 : 1721425;
  return static_cast<std::int32_t>(day) + base + y / 4 - y / 100 + y / 400 + 365 * y +
         30 * (m - 1) + kMonthCorrection[m - 1];
}

bool BaseJulianToDate(std::int64_t dayNumber, SQLSMALLINT* year, SQLUSMALLINT* month,
                      SQLUSMALLINT* day) {
  if (dayNumber < BaseFirstDayNumber || dayNumber > BaseLastDayNumber) return false;
  std::int32_t n = static_cast<std::int32_t>(dayNumber - BaseFirstDayNumber);
  const std::int32_t cycles400 = n / 146097;
  n %= 146097;
  std::int32_t centuries = n / 36524;
  if (centuries == 4) centuries = 3;  // the last day of a 400-year cycle
  n -= centuries * 36524;
  const std::int32_t cycles4 = n / 1461;
  n %= 1461;
  std::int32_t years = n / 365;
  if (years == 4) years = 3;  // the last day of a leap year
  n -= years * 365;
  const std::int32_t y = 400 * cycles400 + 100 * centuries + 4 * cycles4 + years + 1;
  const bool leap = isLeapYear(y);
  std::int32_t m = 12;
  while (daysBeforeMonth(m, leap) > n) --m;
  *year = static_cast<SQLSMALLINT>(y);
  *month = static_cast<SQLUSMALLINT>(m);
  *day = static_cast<SQLUSMALLINT>(n - daysBeforeMonth(m, leap) + 1);
  return true;
}

NxStatus BaseStrToDate(const char* text, std::uint32_t length, DATE_STRUCT* date,
                       std::uint32_t flags) {
  if (length < 10 || !readDate(text, date)) return literalError(flags);
  return NxSuccess;
}

NxStatus BaseStrToTime(const char* text, std::uint32_t length, TIME_STRUCT* time,
                       std::uint32_t flags) {
  if (length < 8 || !readTime(text, time)) return literalError(flags);
  return NxSuccess;
}

bool isValidTime(const char* text, std::uint32_t length) {
  return length >= 8 && text[2] == ':' && text[5] == ':' && (length == 8 || text[8] == '.');
}

NxStatus BaseStrToTimestamp(const char* text, std::uint32_t length, TIMESTAMP_STRUCT* timestamp,
                            std::uint32_t flags) {
  const bool odbc3Parameter =
      (flags & (BaseConvOdbc3 | BaseConvToServer)) == (BaseConvOdbc3 | BaseConvToServer);
  if (length < 10) return literalError(flags);
  if (length > 29 && odbc3Parameter) {
    addOdbcError(37);
    return NxFailure;
  }
  DATE_STRUCT date{};
  TIME_STRUCT time{};
  if (!readDate(text, &date)) return literalError(flags);
  if (length < 19) {
    // A short time: what stands from position 11 on is laid over "00:00:00".
    char padded[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
    for (std::uint32_t i = 11; i < length; ++i) padded[i - 11] = text[i];
    if (!readTime(padded, &time)) return literalError(flags);
  } else if (!readTime(text + 11, &time)) {
    return literalError(flags);
  }
  std::uint32_t fraction = 0;
  if (length >= 20) {
    if (!isPunctuationOrSpace(text[19])) return literalError(flags);
    std::uint32_t digits = 0;
    for (std::uint32_t i = 20; i < length; ++i) {
      if (text[i] < '0' || text[i] > '9') return literalError(flags);
      if (digits < 9) {
        fraction = fraction * 10 + static_cast<std::uint32_t>(text[i] - '0');
        ++digits;
      }
    }
    for (; digits < 9; ++digits) fraction *= 10;
  }
  *timestamp = TIMESTAMP_STRUCT{date.year,   date.month,  date.day, time.hour,
                                time.minute, time.second, fraction};
  if (length > 29 &&
      ((flags & BaseConvOdbc3) != 0 ||
       (flags & (BaseConvOdbc2 | BaseConvToServer)) == (BaseConvOdbc2 | BaseConvToServer))) {
    addOdbcWarning(14);
  }
  return NxSuccess;
}
