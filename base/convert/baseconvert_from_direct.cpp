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

// The NumberText form's test, out of line: BaseDirectTakes stays small for the other forms,
// which parameter arrays test for every value.
[[gnu::noinline]] bool takesNumberText(const char* text, SQLLEN length,
                                       const BaseColumnInfo& param) {
  return BaseDirectText::formLength(text, length, param.size, param.scale) >= 0;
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
      return takesNumberText(static_cast<const char*>(value), valueLength, param);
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
