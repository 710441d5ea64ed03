// The decimal digit record: the in-memory form of a decimal number that the framework's number
// engine and the drivers' wire-format converters exchange (internal type 12).
//
// The value is 0.D x 10^exponent, D being the digit characters, so `exponent` is the number of
// digits that stand before the decimal point: 1200 is the digits "12" with exponent 4, 0.005 the
// digit "5" with exponent -2. In the canonical form every producer writes, the digits carry no
// leading and no trailing zeros; zero is the single digit "0" (its exponent is 1 by convention).
// The record is plain data: fixed size, no ownership, copyable byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Most digit characters a record holds.
inline constexpr std::size_t BaseDigitRecordMaxDigits = 80;

// Flag bits of BaseDecimalDigitRecord::flags.
inline constexpr std::uint32_t BaseDigitNegative = 0x1;     // the value is negative
inline constexpr std::uint32_t BaseDigitApproximate = 0x2;  // came from a float or double; as a
                                                            // destination: no precision check

struct BaseDecimalDigitRecord {
  std::int16_t exponent;                  // position of the decimal point, see above
  std::int16_t digitCount;                // number of valid characters in `digits` (1 to 80)
  std::uint32_t flags;                    // BaseDigitNegative, BaseDigitApproximate
  char digits[BaseDigitRecordMaxDigits];  // ASCII '0'-'9', most significant first, no terminator
};

// The header layout is shared with code that reads the record as bytes: header first, then the
// digits.
static_assert(offsetof(BaseDecimalDigitRecord, exponent) == 0);
static_assert(offsetof(BaseDecimalDigitRecord, digitCount) == 2);
static_assert(offsetof(BaseDecimalDigitRecord, flags) == 4);
static_assert(offsetof(BaseDecimalDigitRecord, digits) == 8);
static_assert(sizeof(BaseDecimalDigitRecord) == 8 + BaseDigitRecordMaxDigits);
