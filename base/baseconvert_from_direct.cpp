// The conversions of an application value that come down to a copy into the driver's form,
// made without the general path's setup: the path a parameter array takes for nearly every
// value. Anything else, and any value that would give a diagnostic, is left to the general path.
#include <cmath>
#include <cstring>

#include "baseconvert_from.h"
#include "basedate.h"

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
bool fitsDecimal(double value, SQLULEN precision, SQLSMALLINT scale) {
  if (precision == 0 || precision > kMostExactDigits || scale < 0 ||
      static_cast<SQLULEN>(scale) > precision || !std::isfinite(value)) {
    return false;
  }
  if (value == 0) return !std::signbit(value);
  const double power = kPowersOfTen[scale];
  const double k = std::nearbyint(value * power);
  return std::fabs(k) < kPowersOfTen[precision] && k / power == value;
}

template <typename T>
bool putFixed(const BaseInternalTarget& target, const T& value) {
  if (target.buffer == nullptr || target.size < static_cast<SQLLEN>(sizeof value)) return false;
  std::memcpy(target.buffer, &value, sizeof value);
  if (target.length != nullptr) *target.length = static_cast<SQLLEN>(sizeof value);
  return true;
}

}  // namespace

bool BaseConvertCToInternalDirect(const BaseColumnInfo& param, SQLSMALLINT cType,
                                  const void* value, SQLLEN valueLength,
                                  const BaseInternalTarget& target) {
  if (value == nullptr || valueLength == SQL_NULL_DATA || valueLength == SQL_DEFAULT_PARAM) {
    return false;
  }
  switch (cType) {
    case SQL_C_CHAR: {
      // 8-bit text into 8-bit text, no longer than the column and the target, the length
      // passed back instead of a terminator.
      const bool character = param.sqlType == SQL_CHAR || param.sqlType == SQL_VARCHAR;
      if (!character || target.type != IT_TEXT || target.length == nullptr ||
          target.buffer == nullptr || valueLength < 0 ||
          static_cast<SQLULEN>(valueLength) > param.size || valueLength > target.size) {
        return false;
      }
      std::memcpy(target.buffer, value, static_cast<std::size_t>(valueLength));
      *target.length = valueLength;
      return true;
    }
    case SQL_C_SLONG: {
      if (param.sqlType != SQL_INTEGER || param.isUnsigned || target.type != IT_SINT32) {
        return false;
      }
      std::int32_t integer = 0;
      std::memcpy(&integer, value, sizeof integer);
      return putFixed(target, integer);
    }
    case SQL_C_DOUBLE: {
      if (target.type != IT_DOUBLE) return false;
      double real = 0;
      std::memcpy(&real, value, sizeof real);
      const bool approximate = param.sqlType == SQL_DOUBLE || param.sqlType == SQL_FLOAT;
      const bool exact = param.sqlType == SQL_DECIMAL || param.sqlType == SQL_NUMERIC;
      if (approximate ? !std::isfinite(real) : !(exact && fitsDecimal(real, param.size, param.scale))) {
        return false;
      }
      return putFixed(target, real);
    }
    case SQL_C_TYPE_DATE: {
      if (param.sqlType != SQL_TYPE_DATE || target.type != IT_TIMESTAMP) return false;
      DATE_STRUCT date;
      std::memcpy(&date, value, sizeof date);
      if (!baseIsValidDate(date.year, date.month, date.day)) return false;
      TIMESTAMP_STRUCT stamp{};
      stamp.year = date.year;
      stamp.month = date.month;
      stamp.day = date.day;
      return putFixed(target, stamp);
    }
    default:
      return false;
  }
}
