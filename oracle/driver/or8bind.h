// Helpers of the Oracle parameter binding that stand outside the statement object.
#pragma once

#include <cstdint>

#include "convert/basedate.h"

// 1 when the NUL-terminated `text` starts with a date written year-month-day (a year of at most
// four digits, a month 1 to 12, a day 1 to 31, each part a number token), else 0. What follows
// the day is not examined.
short checkDateLiteral(const char* text);

// The doubles the Oracle NUMBER holds lie strictly between -NUMBER_LIMIT and NUMBER_LIMIT.
constexpr double NUMBER_LIMIT = 1.0E126;

// The seven bytes of an Oracle DATE.
inline void putDate(std::uint8_t* slot, const TIMESTAMP_STRUCT& ts) {
  const int year = ts.year;
  slot[0] = static_cast<std::uint8_t>(year / 100 + 100);
  slot[1] = static_cast<std::uint8_t>(year % 100 + 100);
  slot[2] = static_cast<std::uint8_t>(ts.month);
  slot[3] = static_cast<std::uint8_t>(ts.day);
  slot[4] = static_cast<std::uint8_t>(ts.hour + 1);
  slot[5] = static_cast<std::uint8_t>(ts.minute + 1);
  slot[6] = static_cast<std::uint8_t>(ts.second + 1);
}
