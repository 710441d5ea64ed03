// The in-memory value forms of the Informix protocol client and their wire codecs.
//
// Texts (CHAR, NCHAR, VARCHAR, NVARCHAR, LVARCHAR) are held with a NUL after them; SMALLINT as
// i16, INTEGER and SERIAL as i32, DATE as an i32 day number, FLOAT as a double, SMALLFLOAT as a
// float, BOOLEAN as one byte 0 or 1. The other forms are the structures below.
//
// On the wire DECIMAL, MONEY, DATETIME and INTERVAL are all decimal numbers in base 100: an
// exponent byte (the exponent + 64, with bit 0x80 for a positive value; a negative value has the
// exponent + 64 XOR 0x7F and no sign bit) and base-100 digits, most significant first, which a
// negative value carries complemented (99 - digit, and 100 - digit for its last nonzero digit).
// A DATETIME or INTERVAL is the number whose digit of weight 100^0 is the second, so that the
// year stands at weights 100^6 and 100^5, the month at 100^4, down to the fraction at 100^-1 to
// 100^-3; an INTERVAL's leading field takes as many digits as its value needs.
//
// The decoders never allocate and check every byte they read against the bytes given; the
// encoders write into a message buffer. A value that has no wire form is SQLI_FAILED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/basenum_digits.h"
#include "sqli_communication.h"

constexpr std::uint32_t SQLI_LOCATOR_SIZE = 72;          // a smart large object's locator
constexpr std::uint32_t SQLI_BLOB_DESCRIPTOR_SIZE = 56;  // a BYTE or TEXT value's descriptor
constexpr std::uint32_t SQLI_BLOB_NULL_OFFSET = 38;      // its 16-bit word whose bit 0 is null

// DECIMAL and MONEY: 0.D x 100^exponent, D the base-100 digits. 22 bytes.
struct SQLIDecimal {
  static constexpr int MAX_DIGITS = 16;
  std::int16_t exponent;            // base 100
  std::int16_t sign;                // 1 positive, 0 negative
  std::int16_t digitCount;          // 0 (the value zero) to MAX_DIGITS
  std::uint8_t digits[MAX_DIGITS];  // 0 to 99 each
};
static_assert(sizeof(SQLIDecimal) == 22);

// DATETIME: the fields the qualifier names; the others read year 1200, month 1, day 1, zero
// time. `qualifier` is the value's qualifier for a parameter and the wire's exponent byte for a
// result. 16 bytes.
struct SQLIDateTime {
  std::uint16_t year;
  std::uint8_t month;
  std::uint8_t day;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
  std::uint32_t fraction;  // nanoseconds
  std::uint16_t qualifier;
};
static_assert(sizeof(SQLIDateTime) == 16 && offsetof(SQLIDateTime, fraction) == 8 &&
              offsetof(SQLIDateTime, qualifier) == 12);

// INTERVAL: the fields the qualifier names, the leading one up to 999999999, the others below
// their next field's unit; a negative interval has `negative` set. `qualifier` is the value's
// qualifier (for a result: the column's), `first` the wire's exponent byte of a result.
struct SQLIInterval {
  std::uint32_t year;
  std::uint32_t month;
  std::uint32_t day;
  std::uint32_t hour;
  std::uint32_t minute;
  std::uint32_t second;
  std::uint32_t fraction;  // nanoseconds
  std::uint16_t qualifier;
  std::uint8_t negative;
  std::uint8_t first;
};

// INT8 and SERIAL8: the magnitude's low and high words and the sign (1, -1; 0 only on the wire,
// for null).
struct SQLIInt8 {
  std::uint32_t low;
  std::uint32_t high;
  std::int16_t sign;
};

// The head of a BYTE or TEXT parameter's 56-byte value buffer: the bytes to send.
struct SQLIBlobValue {
  const std::uint8_t* data;
  std::uint32_t length;
};
static_assert(sizeof(SQLIBlobValue) <= SQLI_BLOB_DESCRIPTOR_SIZE);

// Qualifier fields (start: bits 4 to 7 of the low byte; end: bits 0 to 3).
enum SQLIQualifierField : std::uint8_t {
  SQLI_TU_YEAR = 0,
  SQLI_TU_MONTH = 2,
  SQLI_TU_DAY = 4,
  SQLI_TU_HOUR = 6,
  SQLI_TU_MINUTE = 8,
  SQLI_TU_SECOND = 10,
  SQLI_TU_F1 = 11,
  SQLI_TU_F5 = 15,
};
inline std::uint8_t sqliQualifierStart(std::uint16_t q) { return (q >> 4) & 0xF; }
inline std::uint8_t sqliQualifierEnd(std::uint16_t q) { return q & 0xF; }

// DECIMAL and MONEY. The decoder reads a value of `n` bytes (the exponent byte and the digits,
// trailing zero bytes being padding); a first byte 0 is null (*isNull set, *out untouched).
// SQLI_FAILED for a digit out of range or more than MAX_DIGITS digits. The writer sends
// precision and scale bytes (the decimal digits of the value, and those behind its point), the
// length short, the exponent byte, the digits and a pad byte.
SQLIStatus sqliDecodeDecimal(const std::uint8_t* bytes, std::uint32_t n, SQLIDecimal* out,
                             bool* isNull);
SQLIStatus sqliWriteDecimal(SQLICommunication& c, const SQLIDecimal& value);
// The same bytes stored at `out`, which has room for SQLI_DECIMAL_WIRE_SIZE: their number, 0
// (with `out` left in any state) for a value the writer refuses.
constexpr std::uint32_t SQLI_DECIMAL_WIRE_SIZE = 4 + 1 + SQLIDecimal::MAX_DIGITS + 1;
std::uint32_t sqliEncodeDecimal(std::uint8_t* out, const SQLIDecimal& value);

// The framework's digit record of a decimal value: digits without leading or trailing zeros,
// zero as the digit 0 with exponent 1.
void sqliDecimalToDigits(const SQLIDecimal& value, BaseDecimalDigitRecord* out);

// DATETIME. The decoder reads `n` bytes; a first byte 0 is null. The writer sends the
// qualifier, the length short, the exponent byte of the qualifier's start field and one digit
// per field down to the end field (the year two, a fraction of n digits (n + 1) / 2), and a pad
// byte; a zero fraction ends the digits at the second. SQLI_FAILED for a qualifier whose end
// comes before its start.
SQLIStatus sqliDecodeDateTime(const std::uint8_t* bytes, std::uint32_t n, SQLIDateTime* out,
                              bool* isNull);
SQLIStatus sqliWriteDateTime(SQLICommunication& c, const SQLIDateTime& value);
// The common value, from the year to the second (a finer end with a zero fraction ends there
// too), as the writer sends it: its SQLI_DATETIME_COMMON_SIZE bytes stored at `out`, true. False,
// with nothing stored, for any other value: the writer sends it.
constexpr std::uint32_t SQLI_DATETIME_COMMON_SIZE = 12;
inline bool sqliEncodeCommonDateTime(std::uint8_t* out, const SQLIDateTime& value) {
  const std::uint16_t q = value.qualifier;
  const std::uint8_t end = sqliQualifierEnd(q);
  // Month, day, hour, minute and second stand together: each is at most 99 when neither it nor
  // it plus 28 has its top bit (a byte of 128 or more is caught by its own top bit, so the carry
  // it may pass on changes nothing).
  static_assert(offsetof(SQLIDateTime, second) == offsetof(SQLIDateTime, month) + 4);
  std::uint64_t fields = 0;
  std::memcpy(&fields, &value.month, 5);
  const std::uint32_t year = value.year;
  if (sqliQualifierStart(q) != SQLI_TU_YEAR || end < SQLI_TU_SECOND || end > 15 ||
      value.fraction != 0 || year > 9999 ||
      ((fields | (fields + 0x1C1C1C1C1Cu)) & 0x8080808080u) != 0)
    return false;
  // Qualifier, length 8, the year's exponent byte and seven digits; every field is read before
  // the first byte is stored, which might otherwise overwrite it.
  const std::uint32_t century = year / 100;
  const std::uint8_t head[7] = {static_cast<std::uint8_t>(q >> 8),
                                static_cast<std::uint8_t>(q),
                                0,
                                8,
                                199,
                                static_cast<std::uint8_t>(century),
                                static_cast<std::uint8_t>(year - century * 100)};
  std::memcpy(out, head, sizeof head);
  std::memcpy(out + 7, &fields, 5);
  return true;
}

// INTERVAL, with its value's sign and a leading field of any width. The decoder takes the
// column's qualifier, which tells the leading field; SQLI_FAILED for a leading field above
// 999999999's range of 32 bits or digits above the leading field of a fraction interval.
SQLIStatus sqliDecodeInterval(const std::uint8_t* bytes, std::uint32_t n, std::uint16_t qualifier,
                              SQLIInterval* out, bool* isNull);
SQLIStatus sqliWriteInterval(SQLICommunication& c, const SQLIInterval& value);
