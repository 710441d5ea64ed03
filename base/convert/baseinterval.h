// Interval values: the thirteen interval kinds of ODBC, their literal text
// ("INTERVAL '-1 02:03:04.5' DAY TO SECOND") and conversion between two kinds of one class.
//
// An interval code is the SQLINTERVAL value 1 (YEAR) to 13 (MINUTE TO SECOND); the SQL and C
// interval types 101 to 113 are the code plus 100. Its fields as a bit set: YEAR 32, MONTH 16,
// DAY 8, HOUR 4, MINUTE 2, SECOND 1. Values are SQL_INTERVAL_STRUCT with the sign 1 for a
// negative interval; every field is 32-bit unsigned, the fraction in nanoseconds.
//
// Diagnostics by ODBC state index on the calling thread's current error list: 41 text that is
// no interval literal; 40 a field out of its range or too long for its precision; 14 warning:
// a part of the value that the target kind cannot hold was dropped; 17 a code that is no
// interval code. Nothing allocates; the functions may run on any thread at once.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "base_export.h"
#include "containers/nxobject.h"

// Interval classes.
inline constexpr int BaseIntervalYearMonth = 1;
inline constexpr int BaseIntervalDayTime = 2;

// Field bits.
inline constexpr std::uint32_t BaseFieldYear = 32;
inline constexpr std::uint32_t BaseFieldMonth = 16;
inline constexpr std::uint32_t BaseFieldDay = 8;
inline constexpr std::uint32_t BaseFieldHour = 4;
inline constexpr std::uint32_t BaseFieldMinute = 2;
inline constexpr std::uint32_t BaseFieldSecond = 1;

// Room for the longest interval text and its terminator.
inline constexpr std::size_t BaseIntervalTextSize = 96;

// The class and the field bits of an interval code; false (nothing written) for any other code.
DRVBASE_API bool getMeaningfulIntervalFields(std::uint32_t code, int* intervalClass,
                                             std::uint32_t* fields);

// Skips white space, then reads one or more digits as an unsigned 32-bit value. Returns the
// position after the digits; null when no digit follows or the value exceeds 4294967295
// (*value is not written then).
DRVBASE_API const char* getNumFromString(const char* text, const char* end, std::uint32_t* value);

// Reads the interval literal of kind `code` from `length` bytes of text: everything up to the
// first "'" is passed over, then an optional sign, the fields of the kind (the leading one of
// any size, hour up to 23, minute and second up to 59, month up to 11), up to nine fraction
// digits after the seconds, and the closing "'"; what follows it is not read. White space may
// stand before each field and before the closing quote. On success *interval holds the code,
// the sign and the fields, every other field 0.
DRVBASE_API NxStatus BaseConvertStringToInterval(std::uint32_t code, const char* text,
                                                 std::uint32_t length,
                                                 SQL_INTERVAL_STRUCT* interval);

// Writes the interval as a literal of kind `code` with its qualifier into `text` (capacity
// bytes, terminator included; BaseIntervalTextSize always suffices; a smaller buffer that the
// text does not fit is index 34) and stores its length (terminator excluded) in *length. The
// leading precision is the column size less 3 for each trailing field and, for the kinds that
// end in SECOND, less fractionPrecision + 1 when fractionPrecision is above 0; the fraction is
// written with fractionPrecision digits (at most 9), with no point when it is 0. Index 40 for a
// trailing field out of range, a fraction above 999999999 or with a nonzero digit beyond the
// fraction precision, a negative fraction precision, or a leading field with more digits than
// the leading precision.
DRVBASE_API NxStatus BaseConvertIntervalToString(std::uint32_t code,
                                                 const SQL_INTERVAL_STRUCT* interval, char* text,
                                                 std::size_t capacity, std::int32_t columnSize,
                                                 std::int32_t fractionPrecision,
                                                 std::uint32_t* length);

// Converts an interval of kind sourceCode into kind targetCode of the same class: the total
// (months, or seconds in 64 bits) is spread over the target's fields from the largest down; the
// fraction stays when both kinds end in SECOND. A field above 4294967295 is index 40; a
// remainder no target field takes is warning 14. Codes of different classes fail without a
// diagnostic (the conversion rules exclude them).
DRVBASE_API NxStatus BaseConvertInterval(std::uint32_t sourceCode,
                                         const SQL_INTERVAL_STRUCT* source,
                                         std::uint32_t targetCode, SQL_INTERVAL_STRUCT* target);
