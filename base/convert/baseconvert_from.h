// Conversion of an application's value, in an ODBC C type, into the internal form a driver asks
// for, and the table of the conversions ODBC allows from a C type to an SQL type.
//
// When a statement executes, the driver's bindParam hook hands each parameter's value over to
// BaseConvertCToInternal with the parameter's description; positioned updates and bulk
// operations do the same for bound columns. The conversion applies ODBC's rules for C-to-SQL
// conversion and reports by ODBC state index on the calling thread's current error list:
//   17  (07006, message 6011) the C type may not be sent as the SQL type;
//   32  (22001) character or binary data longer than the column (ODBC 3; an ODBC 2 application
//       gets warning 4 and the value cut), and numbers as the number engine says (basenum.h);
//   34  (22003, message 6050 naming the sizes) SQL_C_BINARY bytes that are not the size of the
//       SQL type's binary form; (message 6071) a target too small for a fixed-size form;
//   36, 37  (22007, 22008) dates and times that do not exist or have a field out of range;
//   40, 41  (22015, 22018) an interval field out of range, a text that is no number, date,
//       time, timestamp, interval, GUID or hexadecimal value: message 6089 then names the value;
//   62, 66, 82  (HY003, HY009, HY090) an unknown C type, a missing buffer, an invalid length;
//   warnings 4 and 14 (01004, 01S07) for what an ODBC 2 application gets cut.
// An ODBC 3 application gets errors where an ODBC 2 application gets warnings.
//
// Application text: SQL_C_CHAR is 8-bit text in the application's code page; SQL_C_WCHAR is in
// the form of Unicode mode word 2 (UCS-2 in 16-bit SQLWCHAR units, UTF-8, or with 0 the same as
// SQL_C_CHAR). The driver's text: internal type 1 is 8-bit text in the code page, 19 the form of
// mode word 1 (0 the code page, 1 UCS-2, 2 UTF-8), 21 UCS-2 and 22 UTF-8 (written as 19 with
// mode word 1 set to their form). Lengths are in bytes.
//
// Bounds: the application's value is read only within what its C type and length say (the
// fixed size of a fixed-size C type; the length given, or up to the terminator with SQL_NTS, for
// SQL_C_CHAR, SQL_C_WCHAR and SQL_C_BINARY), and nothing is written past the target's size.
// A text target too small for the value (the driver should size it for the column size in its
// text form, plus the terminator when it passes no length location) limits the value as the
// column size does; a fixed-size target too small for its form is error 34 with message 6071.
//
// The functions take every fact explicitly, so that the statement's and the descriptor records'
// members are thin wrappers. Nothing is allocated for values up to a few hundred bytes; any thread
// may convert at once (the error list is the calling thread's).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base_export.h"
#include "convert/baseconvert.h"
#include "memory/ramcopy.h"
#include "convert/basedate.h"
#include "convert/baseinternal.h"
#include "containers/nxobject.h"

// Where the converted value goes: the driver's buffer.
struct BaseInternalTarget {
  InternalType type = IT_TEXT;  // the form the driver asks for
  void* buffer = nullptr;       // the driver's buffer
  SQLLEN size = 0;              // its size in bytes; nothing is written past it
  // Receives the bytes produced, and only on success. Without it a text target (1, 19, 21, 22)
  // is terminated: one zero byte, two for UCS-2.
  SQLLEN* length = nullptr;
  // For SQL_C_BINARY data that the driver takes in its own form (settings.driverTakesBinary, or
  // an SQL type without a binary form of ODBC's): the bytes it expects; at most that many of the
  // application's bytes are taken. 0: the application's length alone decides.
  SQLLEN capacity = 0;
};

// Converts the application's value of C type `cType` for a parameter (or column) described by
// `param` (number, SQL type, column size: the length for character and binary types and the
// precision otherwise, scale, unsigned flag) into `target`.
//
// `valueLength` is the length/indicator value exactly as the application gave it, in SQLLEN: a
// byte count; SQL_NTS for terminated text; SQL_NULL_DATA or SQL_DEFAULT_PARAM (nothing is read
// or written, the indicator goes to target.length, success: the caller decides what a NULL or a
// default parameter becomes); SQL_DATA_AT_EXEC and SQL_LEN_DATA_AT_EXEC(n) are refused (index 82,
// the caller gathers such data first). It is read only for SQL_C_CHAR, SQL_C_WCHAR and
// SQL_C_BINARY.
//
// cType SQL_C_DEFAULT becomes the SQL type's default C type (basectype.h; settings.
// ansiApplication picks SQL_C_CHAR for the wide types), the ODBC 2 date codes their ODBC 3 codes.
// The settings read are the mode words, odbc2, ansiApplication and driverTakesBinary (the
// driver's isBinaryCTypeHandled answer for the SQL type); no column message is appended. With
// `convertCodePage` false, text keeps the form it has. On failure the target may be partly
// written and target.length is not written.
DRVBASE_API NxStatus BaseConvertCToInternal(const BaseColumnInfo& param, SQLSMALLINT cType,
                                            const BaseConvertSettings& settings, const void* value,
                                            SQLLEN valueLength, const BaseInternalTarget& target,
                                            bool convertCodePage);

// The conversions of BaseConvertCToInternal that copy the value as it is, made without its
// setup: SQL_C_CHAR into CHAR or VARCHAR as IT_TEXT with target.length given, at most the
// column size and the target's size; SQL_C_SLONG into a signed INTEGER as IT_SINT32;
// SQL_C_DOUBLE as IT_DOUBLE into DOUBLE or FLOAT when finite, into NUMERIC or DECIMAL when it
// has no more digits than the precision and the scale allow (at most 15); SQL_C_TYPE_DATE into
// DATE as IT_TIMESTAMP when the date exists. True when it converted, with the same bytes and length BaseConvertCToInternal
// gives; false, with nothing written or posted, for every other value, type or target, which
// the general path then converts.
DRVBASE_API bool BaseConvertCToInternalDirect(const BaseColumnInfo& param, SQLSMALLINT cType,
                                              const void* value, SQLLEN valueLength,
                                              const BaseInternalTarget& target);

// BaseConvertCToInternalDirect in two steps, for a driver that converts many values of one
// parameter: the form of the copy, known from the description, C type and target type alone
// (None: no direct conversion), then for each value whether it is copied as it is (the text no
// longer than the column size, the double finite or a short enough decimal, the date one that
// exists). The copy itself is the value's bytes: text as they are (its length given back), the
// 32-bit integer, the double, the date's fields as a TIMESTAMP_STRUCT at midnight.
//
// Two forms more: NumberText, SQL_C_CHAR into NUMERIC or DECIMAL as IT_TEXT (target.length
// given), numeric text that is already the general path's form but for the fraction digits
// the scale adds ("-12.5" into DECIMAL(10,2) is "-12.50"; blanks, "+", leading zeros, an
// exponent, more digits than the precision and scale allow go the general path); Timestamp,
// SQL_C_TYPE_TIMESTAMP into TIMESTAMP as IT_TIMESTAMP for a date that exists, a time within the
// day and no fraction of a second, copied as it is.
enum class BaseDirectForm : std::uint8_t {
  None,
  Text,
  Integer,
  Double,
  Decimal,
  Date,
  NumberText,
  Timestamp
};
DRVBASE_API BaseDirectForm BaseDirectFormOf(const BaseColumnInfo& param, SQLSMALLINT cType,
                                            InternalType target);
DRVBASE_API bool BaseDirectTakes(BaseDirectForm form, const BaseColumnInfo& param,
                                 const void* value, SQLLEN valueLength);
// The Timestamp form's test (BaseDirectTakes): a date that exists, a time within the day, no
// fraction of a second (which a scale would have to cut or round). Inline: a driver's kept bind
// tests every timestamp with it. The first 28 days of every month of the years 1 to 9999 exist;
// the calendar decides the others.
inline bool BaseDirectTimestamp(const TIMESTAMP_STRUCT& ts) {
  if (ts.fraction != 0 || ts.hour > 23 || ts.minute > 59 || ts.second > 59) return false;
  const auto month = static_cast<std::uint32_t>(ts.month);
  const auto day = static_cast<std::uint32_t>(ts.day);
  if (ts.year >= 1 && ts.year <= 9999 && month - 1 < 12 && day - 1 < 28) return true;
  return baseIsValidDate(ts.year, month, day);
}
// The Decimal form's test of a double for a NUMERIC or DECIMAL of `precision` and `scale`
// (BaseDirectTakes), with *scaled the magnitude of the value times 10^scale when it passes.
DRVBASE_API bool BaseDirectDecimal(double value, SQLULEN precision, SQLSMALLINT scale,
                                   std::uint64_t* scaled);
// The NumberText form's reading of a text, inline: a driver's kept binds copy every number
// text with it. The text is read eight bytes at a time, never past its end.
namespace BaseDirectText {

static_assert(std::endian::native == std::endian::little, "the bytes of a word are read low first");

// The most digits a NUMERIC or DECIMAL value of the text form has: the largest precision the
// servers take. The longest text of the form is a sign, "0", a point and that many digits.
constexpr SQLULEN kMostDigits = 38;
constexpr SQLLEN kLongest = kMostDigits + 3;

inline std::uint64_t load8(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The `n` bytes at `at` (n below 8) in the low bytes of a word, zeros above them.
[[gnu::always_inline]] inline std::uint64_t loadShort(const char* at, std::size_t n) {
  if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&last, at + n - 4, sizeof last);
    return first | std::uint64_t{last} << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const auto byte = [at](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// Bit i set where byte i of `word` is not one of '0' to '9'. Each byte is tested on its own:
// its low seven bits with the top bit set, less '0', keep the top bit when they are at least
// '0'; plus 0x80 - ':', they reach it when they are past '9'; a byte with its top bit set is no
// digit. Neither sum nor difference carries into the next byte.
[[gnu::always_inline]] inline std::uint64_t nonDigits(std::uint64_t word) {
  constexpr std::uint64_t kBytes = 0x0101010101010101;
  constexpr std::uint64_t kTop = 0x80 * kBytes;
  const std::uint64_t low = word & ~kTop;
  const std::uint64_t fromZero = (low | kTop) - '0' * kBytes;
  const std::uint64_t pastNine = low + (0x80 - ':') * kBytes;
  const std::uint64_t top = (word | pastNine | ~fromZero) & kTop;
  // The top bits, 8 apart, gathered into the low byte of the product's top byte.
  return ((top >> 7) * 0x0102040810204080) >> 56;
}

// Bit i set where byte i of the `length` bytes (at most kLongest) at `text` is not a digit,
// and every bit from `length` up. The last word read ends with the text; it may overlap the
// one before it, whose bits for the same bytes are the same.
[[gnu::always_inline]] inline std::uint64_t nonDigitMask(const char* text, std::size_t length) {
  const std::uint64_t past = ~std::uint64_t{0} << length;
  if (length < 8) return past | nonDigits(loadShort(text, length));
  std::uint64_t mask = past | nonDigits(load8(text + length - 8)) << (length - 8);
  for (std::size_t at = 0; at + 8 < length; at += 8) mask |= nonDigits(load8(text + at)) << at;
  return mask;
}

// The length of numeric text `text` of `length` bytes as the general path writes it for a
// NUMERIC or DECIMAL column of `precision` and `scale`, when the text is already that form but
// for fraction digits the scale adds: an optional "-", "0" or whole digits without a leading
// zero (at most precision - scale of them), and when the scale is positive an optional "." with
// one to `scale` digits; a negative zero is not. -1 for any other text (blanks, "+", leading
// zeros, an exponent, ".5", too many digits), which the general path reads, rounds or refuses.
// The result less `length` is scale + 1 exactly when the text has no point.
[[gnu::always_inline]] inline SQLLEN formLength(const char* text, SQLLEN length, SQLULEN precision,
                                                SQLSMALLINT scale) {
  if (precision == 0 || precision > kMostDigits || scale < 0 ||
      static_cast<SQLULEN>(scale) > precision || length <= 0 || length > kLongest) {
    return -1;
  }
  const bool negative = text[0] == '-';
  // The non-digits after the sign: the first ends the whole digits, the second the fraction.
  const std::uint64_t marks =
      nonDigitMask(text, static_cast<std::size_t>(length)) & ~std::uint64_t{negative ? 1u : 0u};
  const auto wholeEnd = static_cast<SQLLEN>(std::countr_zero(marks));
  const auto wholeDigits = static_cast<SQLULEN>(wholeEnd - (negative ? 1 : 0));
  if (wholeDigits == 0) return -1;
  const bool zeroWhole = text[negative ? 1 : 0] == '0';
  if (zeroWhole ? wholeDigits > 1 : wholeDigits > precision - static_cast<SQLULEN>(scale)) {
    return -1;
  }
  if (wholeEnd == length) {
    // A negative zero is not the general path's form; the scale adds the point and its zeros.
    if (negative && zeroWhole) return -1;
    return scale > 0 ? length + 1 + scale : length;
  }
  if (text[wholeEnd] != '.' || scale == 0) return -1;
  const SQLLEN fraction = std::countr_zero(marks & (marks - 1)) - wholeEnd - 1;
  if (wholeEnd + 1 + fraction != length || fraction == 0 || fraction > scale) return -1;
  if (negative && zeroWhole) {
    // Negative zero with fraction digits: some digit must not be zero.
    const char* q = text + wholeEnd + 1;
    while (q != text + length && *q == '0') ++q;
    if (q == text + length) return -1;
  }
  return length + (scale - fraction);
}

}  // namespace BaseDirectText

// The NumberText copy: the text of `length` bytes as the general path writes it into `out` (no
// terminator), its length, when the form takes it and it fits in `room` bytes; -1, nothing
// written, otherwise.
[[gnu::always_inline]] inline SQLLEN BaseDirectNumberText(const BaseColumnInfo& param,
                                                          const char* text, SQLLEN length,
                                                          char* out, SQLLEN room) {
  if (text == nullptr || out == nullptr) return -1;
  const SQLLEN n = BaseDirectText::formLength(text, length, param.size, param.scale);
  if (n < 0 || n > room) return -1;
  ramCopySmall(out, text, static_cast<std::size_t>(length));
  if (n > length) {
    // The point when the text has none, then zeros up to the scale.
    SQLLEN at = length;
    if (n - length == param.scale + 1) out[at++] = '.';
    std::memset(out + at, '0', static_cast<std::size_t>(n - at));
  }
  return n;
}
// The internal form a column of an SQL type is sent in: 1 for the character and interval types,
// 12 for NUMERIC and DECIMAL, the integer of INTEGER, SMALLINT, TINYINT and BIGINT by the unsigned
// flag, 2 for BIT, 13 for REAL, 14 for FLOAT and DOUBLE, 15, 16 and 17 for the date, time and
// timestamp types, 20 for GUID, 19 for the wide character types, 0 for the binary and other types.
DRVBASE_API InternalType BaseInternalTypeOfSqlType(SQLSMALLINT sqlType, bool isUnsigned);

// Whether ODBC allows sending C type `cType` as SQL type `sqlType`; otherwise error index 17 with
// message 6011 naming the parameter, the C type and the SQL type. An unknown C type is error
// index 62. SQL_C_DEFAULT passes.
DRVBASE_API NxStatus BaseCheckCToSqlConversion(std::int32_t parameter, SQLSMALLINT cType,
                                               SQLSMALLINT sqlType);
