// The conversions of an application value that come down to a copy into the driver's form,
// made without the general path's setup: the path a parameter array takes for nearly every
// value. Anything else, and any value that would give a diagnostic, is left to the general path.
#include <cmath>
#include <cstring>

#include "convert/baseconvert_from.h"
#include "convert/basedate.h"

namespace {

// 10^0 to 10^15, exact in a double; a decimal of at most 15 digits is an integer below 2^53.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr SQLULEN kMostExactDigits = 15;

// Whether `value` reads, as the shortest decimal that gives it back, as one of at most
// `precision` digits with at most `scale` of them after the point, and so goes through a
// NUMERIC or DECIMAL column as it is: the integer k nearest to `value` times 10^scale is below
// 10^precision and k / 10^scale (exact operands, correctly rounded) is `value` again. With at
// most 15 digits no other decimal of that many places lies as near, so the shortest decimal
// of `value` is k x 10^-scale. Negative zero is left to the general path.
// *scaled receives |k| when it does.
bool fitsDecimal(double value, SQLULEN precision, SQLSMALLINT scale, std::uint64_t* scaled) {
  if (precision == 0 || precision > kMostExactDigits || scale < 0 ||
      static_cast<SQLULEN>(scale) > precision || !std::isfinite(value)) {
    return false;
  }
  *scaled = 0;
  if (value == 0) return !std::signbit(value);
  const double power = kPowersOfTen[scale];
  const double k = std::nearbyint(value * power);
  if (!(std::fabs(k) < kPowersOfTen[precision] && k / power == value)) return false;
  *scaled = static_cast<std::uint64_t>(std::fabs(k));
  return true;
}

// The most digits a NUMERIC or DECIMAL value of the text form has: the largest precision the
// servers take.
constexpr SQLULEN kMostTextDigits = 38;

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The length of numeric text `text` of `length` bytes as the general path writes it for a
// NUMERIC or DECIMAL column of `precision` and `scale`, when the text is already that form but
// for fraction digits the scale adds: an optional "-", "0" or whole digits without a leading
// zero (at most precision - scale of them), and when the scale is positive an optional "." with
// one to `scale` digits; a negative zero is not. -1 for any other text (blanks, "+", leading
// zeros, an exponent, ".5", too many digits), which the general path reads, rounds or refuses.
// Inline in both of its callers: BaseDirectNumberText reads every kept number text with it.
[[gnu::always_inline]] inline SQLLEN numberTextLength(const char* text, SQLLEN length,
                                                      SQLULEN precision, SQLSMALLINT scale) {
  if (precision == 0 || precision > kMostTextDigits || scale < 0 ||
      static_cast<SQLULEN>(scale) > precision || length <= 0) {
    return -1;
  }
  const char* p = text;
  const char* const end = text + length;
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const whole = p;
  while (p != end && isDigit(*p)) ++p;
  const auto wholeDigits = static_cast<SQLULEN>(p - whole);
  if (wholeDigits == 0) return -1;
  const bool zeroWhole = whole[0] == '0';
  if (zeroWhole ? wholeDigits > 1 : wholeDigits > precision - static_cast<SQLULEN>(scale)) {
    return -1;
  }
  if (p == end) {
    // A negative zero is not the general path's form; the scale adds the point and its zeros.
    if (negative && zeroWhole) return -1;
    return scale > 0 ? length + 1 + scale : length;
  }
  if (*p != '.' || scale == 0) return -1;
  const char* const digits = ++p;
  while (p != end && isDigit(*p)) ++p;
  const SQLLEN fraction = p - digits;
  if (p != end || fraction == 0 || fraction > scale) return -1;
  if (negative && zeroWhole) {
    // Negative zero with fraction digits: some digit must not be zero.
    const char* q = digits;
    while (q != end && *q == '0') ++q;
    if (q == end) return -1;
  }
  return length + (scale - fraction);
}

// The timestamp at `value` (of any alignment) as BaseDirectTimestamp tests it.
bool isPlainTimestamp(const void* value) {
  TIMESTAMP_STRUCT ts;
  std::memcpy(&ts, value, sizeof ts);
  return BaseDirectTimestamp(ts);
}

template <typename T>
bool putFixed(const BaseInternalTarget& target, const T& value) {
  if (target.buffer == nullptr || target.size < static_cast<SQLLEN>(sizeof value)) return false;
  std::memcpy(target.buffer, &value, sizeof value);
  if (target.length != nullptr) *target.length = static_cast<SQLLEN>(sizeof value);
  return true;
}

}  // namespace

BaseDirectForm BaseDirectFormOf(const BaseColumnInfo& param, SQLSMALLINT cType,
                                InternalType target) {
  switch (cType) {
    case SQL_C_CHAR:
      if (target != IT_TEXT) return BaseDirectForm::None;
      if (param.sqlType == SQL_CHAR || param.sqlType == SQL_VARCHAR) return BaseDirectForm::Text;
      return param.sqlType == SQL_DECIMAL || param.sqlType == SQL_NUMERIC
                 ? BaseDirectForm::NumberText
                 : BaseDirectForm::None;
    case SQL_C_SLONG:
      return param.sqlType == SQL_INTEGER && !param.isUnsigned && target == IT_SINT32
                 ? BaseDirectForm::Integer
                 : BaseDirectForm::None;
    case SQL_C_DOUBLE:
      if (target != IT_DOUBLE) return BaseDirectForm::None;
      if (param.sqlType == SQL_DOUBLE || param.sqlType == SQL_FLOAT) return BaseDirectForm::Double;
      return param.sqlType == SQL_DECIMAL || param.sqlType == SQL_NUMERIC ? BaseDirectForm::Decimal
                                                                          : BaseDirectForm::None;
    case SQL_C_TYPE_DATE:
      return param.sqlType == SQL_TYPE_DATE && target == IT_TIMESTAMP ? BaseDirectForm::Date
                                                                      : BaseDirectForm::None;
    case SQL_C_TYPE_TIMESTAMP:
      return param.sqlType == SQL_TYPE_TIMESTAMP && target == IT_TIMESTAMP
                 ? BaseDirectForm::Timestamp
                 : BaseDirectForm::None;
    default:
      return BaseDirectForm::None;
  }
}

bool BaseDirectTakes(BaseDirectForm form, const BaseColumnInfo& param, const void* value,
                     SQLLEN valueLength) {
  if (value == nullptr || valueLength == SQL_NULL_DATA || valueLength == SQL_DEFAULT_PARAM) {
    return false;
  }
  switch (form) {
    case BaseDirectForm::Text:
      return valueLength >= 0 && static_cast<SQLULEN>(valueLength) <= param.size;
    case BaseDirectForm::NumberText:
      return numberTextLength(static_cast<const char*>(value), valueLength, param.size,
                              param.scale) >= 0;
    case BaseDirectForm::Integer:
      return true;
    case BaseDirectForm::Double:
    case BaseDirectForm::Decimal: {
      double real = 0;
      std::memcpy(&real, value, sizeof real);
      std::uint64_t scaled = 0;
      return form == BaseDirectForm::Double ? std::isfinite(real) != 0
                                            : fitsDecimal(real, param.size, param.scale, &scaled);
    }
    case BaseDirectForm::Date: {
      DATE_STRUCT date;
      std::memcpy(&date, value, sizeof date);
      return baseIsValidDate(date.year, date.month, date.day);
    }
    case BaseDirectForm::Timestamp:
      return isPlainTimestamp(value);
    case BaseDirectForm::None:
      break;
  }
  return false;
}

bool BaseDirectDecimal(double value, SQLULEN precision, SQLSMALLINT scale, std::uint64_t* scaled) {
  return fitsDecimal(value, precision, scale, scaled);
}

SQLLEN BaseDirectNumberText(const BaseColumnInfo& param, const char* text, SQLLEN length, char* out,
                            SQLLEN room) {
  if (text == nullptr || out == nullptr) return -1;
  const SQLLEN n = numberTextLength(text, length, param.size, param.scale);
  if (n < 0 || n > room) return -1;
  std::memcpy(out, text, static_cast<std::size_t>(length));
  if (n > length) {
    // The point when the text has none, then zeros up to the scale.
    SQLLEN at = length;
    if (std::memchr(text, '.', static_cast<std::size_t>(length)) == nullptr) out[at++] = '.';
    std::memset(out + at, '0', static_cast<std::size_t>(n - at));
  }
  return n;
}

bool BaseConvertCToInternalDirect(const BaseColumnInfo& param, SQLSMALLINT cType, const void* value,
                                  SQLLEN valueLength, const BaseInternalTarget& target) {
  const BaseDirectForm form = BaseDirectFormOf(param, cType, target.type);
  // A number's text is checked as it is copied.
  if (form == BaseDirectForm::None ||
      (form != BaseDirectForm::NumberText && !BaseDirectTakes(form, param, value, valueLength))) {
    return false;
  }
  switch (form) {
    case BaseDirectForm::Text:
      // The length passed back instead of a terminator; no longer than the target.
      if (target.length == nullptr || target.buffer == nullptr || valueLength > target.size) {
        return false;
      }
      std::memcpy(target.buffer, value, static_cast<std::size_t>(valueLength));
      *target.length = valueLength;
      return true;
    case BaseDirectForm::Integer: {
      std::int32_t integer = 0;
      std::memcpy(&integer, value, sizeof integer);
      return putFixed(target, integer);
    }
    case BaseDirectForm::Double:
    case BaseDirectForm::Decimal: {
      double real = 0;
      std::memcpy(&real, value, sizeof real);
      return putFixed(target, real);
    }
    case BaseDirectForm::NumberText: {
      if (target.length == nullptr) return false;
      const SQLLEN n = BaseDirectNumberText(param, static_cast<const char*>(value), valueLength,
                                            static_cast<char*>(target.buffer), target.size);
      if (n < 0) return false;
      *target.length = n;
      return true;
    }
    case BaseDirectForm::Date:
      return putFixed(target, baseTimestampOfDate(value));
    case BaseDirectForm::Timestamp: {
      TIMESTAMP_STRUCT ts;
      std::memcpy(&ts, value, sizeof ts);
      return putFixed(target, ts);
    }
    case BaseDirectForm::None:
      break;
  }
  return false;
}
