// Numeric values: the number engine behind every conversion between the internal forms and the
// application's C types, and the 128-bit magnitude of SQL_NUMERIC_STRUCT.
//
// Every conversion meets in one decimal work form, the BaseDecimalDigitRecord of
// basenum_digits.h: a sign, up to 80 significant digits without leading or trailing zeros, the
// point position and the approximate mark of values that came from a float or a double. Text,
// packed decimals, digit records and 64-bit integers pass through it; narrower integers, dates
// and times meet integer targets directly, and floating values go through a double.
//
// Nothing here rounds except a float or double turned into decimal digits, which keeps 15
// significant digits of a double and 7 of a float (16 and 8 when the capacity is exactly 38).
// Lost digits are cut off towards zero. Text is read and written without the C library's locale:
// digits are "0" to "9", white space is the ANSI code page's (codepage.h).
//
// Diagnostics go to the calling thread's current error list by ODBC state index:
//   41  invalid character value: text that is no number, a bit byte above 1, a malformed
//       packed decimal or digit record;
//   34  numeric value out of range (32 instead when the flags carry both BaseConvOdbc3 and
//       BaseConvToServer and the source is text);
//   34  whole digits lost in a text target, or a truncated value in BaseModeFromApp under
//       BaseConvOdbc3 (32 instead when the flags carry both BaseConvOdbc3 and BaseConvToServer);
//   14  warning: fractional truncation in BaseModeAppBinary, or in BaseModeFromApp without
//       BaseConvOdbc3 (BaseModeAppText posts nothing: the result length shows the cut);
//   36  a date source that is no valid date; 37 a number that is no day number of 0001-01-01 to
//       9999-12-31 for a date or timestamp target;
//   17  a pair of types the engine does not convert (raw bytes, GUIDs, UCS-2 sources).
// Nothing allocates; the functions may run on any thread at once.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "base_export.h"
#include "convert/baseinternal.h"
#include "convert/basenum_digits.h"
#include "containers/nxobject.h"

// Converts the value at `source` (of sourceType; sourceLength bytes for text and packed decimal
// sources, ignored for the fixed forms) into targetType at `target`.
//
// `capacity` is the room in bytes for the characters of a text target (no terminator is
// written; a UCS-2 target holds capacity / 2 characters), and the precision of packed-decimal
// and digit-record targets. `scale` is the number of fractional digits of those two targets, the
// zero padding of exact values written as text, and the point of a packed-decimal source. A
// digit-record target's `flags` word must be set by the caller before the call:
// BaseDigitApproximate there asks for no precision and scale check.
//
// Sizes written: 1, 2, 4 or 8 bytes for bits and integers, 4 and 8 for float and double, 6 for a
// date or a time, 16 for a timestamp, (capacity + 2) / 2 for a packed decimal, 8 + the digit
// count for a digit record, and at most `capacity` bytes of text. A packed decimal of precision
// p and scale s holds one digit a nibble, most significant first, a zero nibble first when p is
// even, and the sign in the last nibble (0xC positive, 0xD negative; only 0xD reads as negative).
//
// *resultLength (when given) receives the bytes produced; a text cut in BaseModeAppText reports
// the length of the whole text instead. On failure the target may be partly written and
// *resultLength is not written. `mode` is a BaseConvMode, `flags` the BaseConv bits.
DRVBASE_API NxStatus BaseConvertNum(InternalType sourceType, const void* source,
                                    SQLLEN sourceLength, InternalType targetType, void* target,
                                    SQLLEN* resultLength, SQLLEN capacity, std::int16_t scale,
                                    int mode, std::uint32_t flags);

// Room for the digits of a 16-byte magnitude and their terminator.
inline constexpr std::size_t BaseHugeDigitsSize = 40;

// The 16-byte little-endian magnitude of an SQL_NUMERIC_STRUCT to decimal digits, most
// significant first, terminated; `digits` holds BaseHugeDigitsSize bytes. Zero gives "0".
// Returns the digit count (1 to 39).
DRVBASE_API std::uint32_t BaseConvertHexHugeToNumString(const unsigned char* magnitude,
                                                        char* digits);

// `count` decimal digit characters to the 16-byte little-endian magnitude. Leading zeros are
// allowed in any number. A character that is not a digit is index 41; a value above 2^128 - 1 is
// index 34. The magnitude is written only on success.
DRVBASE_API NxStatus BaseConvertNumStringToHexHuge(const char* digits, std::uint32_t count,
                                                   unsigned char* magnitude);
