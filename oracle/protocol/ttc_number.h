// Oracle NUMBER conversion.
//
// The server exchanges numeric values as NUMBER bytes, a base-100 floating decimal of at most 21
// bytes: an exponent byte, then up to 20 base-100 digits, most significant first.
//   - Positive: exponent byte 0x80 + e + 65 (e the base-100 exponent, -65 to 62); each digit d
//     stored as d + 1. The value is d1 x 100^e + d2 x 100^(e-1) + ...
//   - Negative: the exponent byte is the one's complement of the positive form's; each digit is
//     stored as 101 - d; a number of fewer than 20 digits ends with the terminator byte 102.
//   - Zero is the single byte 0x80; FF 65 is positive and the single byte 00 negative infinity.
// The writers produce the counted form (the VARNUM layout): one length byte, then the NUMBER.
//
// The functions are stateless and thread-safe. They return a result code of the protocol client
// (ttc_status.h) and never post anything:
//   0      success
//   -5     malformed NUMBER bytes (empty, longer than 21 bytes, a digit byte out of range, a
//          misplaced terminator, no digits)
//   -10    output argument missing (where noted), or an invalid decimal digit record
//   -1426  the value does not fit the target (including the infinities where the target cannot
//          hold them, and doubles that are not finite or too large for a NUMBER)
// On failure the outputs are left unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/basenum_digits.h"
#include "ttc_status.h"

// Longest NUMBER, and longest counted NUMBER (length byte included).
inline constexpr std::size_t TTCNumberMaxLength = 21;
inline constexpr std::size_t TTCCountedNumberMaxLength = 22;

// Splits a NUMBER into digits[0] = its base-100 exponent e and digits[1..n] = its base-100
// digits (0 to 99); *count receives n + 1. `digits` must hold TTCNumberMaxLength entries. -10
// when either output is missing; -5 for malformed bytes (the special forms FF 65 and 00 are
// malformed here: the checked readers treat them).
TTCStatus ttcNumberDecode(const std::uint8_t* number, std::size_t length, std::int16_t* digits,
                          std::int16_t* count);

// NUMBER to 32-bit integer, the fraction truncated toward zero. No output: 0, nothing done.
// -1426 when the integer part lies outside INT32_MIN..INT32_MAX.
TTCStatus ttcNumberToInt(const std::uint8_t* number, std::size_t length, std::int32_t* out);

// As ttcNumberToInt, with the special forms first: 0x80 gives 0, either infinity -1426. No
// number or no output: 0, nothing done.
TTCStatus ttcNumberToIntChecked(const std::uint8_t* number, std::size_t length, std::int32_t* out);

// NUMBER to double: at most 15 significant decimal digits are used (the cut is rounded), summed
// in a fixed order of double operations so that every platform gives the same bits. No output:
// 0, nothing done.
TTCStatus ttcNumberToDouble(const std::uint8_t* number, std::size_t length, double* out);

// As ttcNumberToDouble, with the special forms first: 0x80 gives 0.0, FF 65 +infinity, the single
// byte 00 -infinity. No number or no output: 0, nothing done.
TTCStatus ttcNumberToDoubleChecked(const std::uint8_t* number, std::size_t length, double* out);

// NUMBER to a 64-bit integer when it is a whole number of at most 18 decimal digits (zero
// included): true with *out set. False, *out untouched, for every other value (a fraction, a
// larger magnitude, the infinities, malformed bytes): those take the digit record.
bool ttcNumberToWholeInt64(const std::uint8_t* number, std::size_t length, std::int64_t* out);

// A NUMBER of at most 9 base-100 digits as (-1 when negative) x mantissa x 10^scale, the
// mantissa without trailing decimal zeros (zero: mantissa 0, scale 0). True with *out set;
// false, *out untouched, for every other value (more digits, the infinities, malformed bytes).
struct TTCScaledNumber {
  std::uint64_t mantissa;
  std::int32_t scale;
  bool negative;
};
bool ttcNumberToScaled(const std::uint8_t* number, std::size_t length, TTCScaledNumber* out);

// NUMBER to a canonical decimal digit record (no leading or trailing zeros; zero is "0" with
// exponent 1). BaseDigitNegative is set for a negative value; BaseDigitApproximate when
// `approximate` is true (the caller's mark that the column is a floating type). No output: -10.
// Either infinity: -1426.
TTCStatus ttcNumberToDigits(const std::uint8_t* number, std::size_t length, bool approximate,
                            BaseDecimalDigitRecord* out);

// 32-bit integer to counted NUMBER; `out` holds TTCCountedNumberMaxLength bytes. No output: -10.
TTCStatus ttcIntToNumber(std::int32_t value, std::uint8_t* out);

// Double to counted NUMBER, correctly rounded to 15 significant decimal digits. Magnitudes
// below 1e-130 become zero. No output: -10. NaN, the infinities and magnitudes of 1e126 and
// above: -1426.
TTCStatus ttcDoubleToNumber(double value, std::uint8_t* out);

// Decimal digit record to counted NUMBER. Leading zeros are skipped (all zeros give zero);
// trailing zeros are kept as digits. No output: -10. A digit count outside 1..80 or a character
// that is not a decimal digit: -10. A point position outside -129..126 (beyond the NUMBER range)
// or more than 20 base-100 digits: -1426.
TTCStatus ttcDigitsToNumber(const BaseDecimalDigitRecord* value, std::uint8_t* out);
