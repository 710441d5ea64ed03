// Helpers of the Oracle parameter binding that stand outside the statement object.
#pragma once

// 1 when the NUL-terminated `text` starts with a date written year-month-day (a year of at most
// four digits, a month 1 to 12, a day 1 to 31, each part a number token), else 0. What follows
// the day is not examined.
short checkDateLiteral(const char* text);
