// The direct conversions of the pairs that fetches meet most: a decimal digit record or a 32-bit
// integer into SQL_C_SLONG, SQL_C_LONG, SQL_C_SBIGINT or SQL_C_DOUBLE, a timestamp into
// SQL_C_TYPE_TIMESTAMP, text of a character column into SQL_C_CHAR that fits the buffer. Each
// writes what the general conversion writes for the same value, without its dispatch, and
// declines whatever would need a diagnostic, a piece already started or a resolved C type.
#include <cstring>
#include <limits>

#include "baseconvert_internal.h"
#include "basenum_digits.h"

namespace baseconv {

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A digit record of at most 18 significant digits read as mantissa x 10^scaleBy, its sign
// apart. False for a record the fast path leaves to the engine: a leading zero or blank, a
// character that is no digit, too many digits.
struct Decimal {
  std::uint64_t mantissa = 0;
  std::int32_t scaleBy = 0;
  bool negative = false;
};

bool readDigits(const void* value, std::size_t length, Decimal* out) {
  if (value == nullptr || length < sizeof(BaseDecimalDigitRecord)) return false;
  const auto* record = static_cast<const BaseDecimalDigitRecord*>(value);
  std::int32_t n = record->digitCount;
  if (n < 1 || n > 18) return false;
  const char* d = record->digits;
  if (n == 1 && d[0] == '0') {
    out->mantissa = 0;
    out->scaleBy = 0;
    out->negative = false;
    return true;
  }
  if (d[0] < '1' || d[0] > '9') return false;
  while (d[n - 1] == '0') --n;
  std::uint64_t mantissa = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const unsigned digit = static_cast<unsigned char>(d[i]) - '0';
    if (digit > 9) return false;
    mantissa = mantissa * 10 + digit;
  }
  out->mantissa = mantissa;
  out->scaleBy = record->exponent - n;
  out->negative = (record->flags & BaseDigitNegative) != 0;
  return true;
}

// The whole value of a decimal without a fraction and below 10^18, as a signed 64-bit number.
bool wholeValue(const Decimal& v, std::int64_t* whole) {
  if (v.scaleBy < 0 || v.scaleBy > 18) return false;
  std::uint64_t magnitude = v.mantissa;
  for (std::int32_t i = 0; i < v.scaleBy; ++i) {
    if (magnitude > 100000000000000000ull) return false;
    magnitude *= 10;
  }
  if (magnitude >= 1000000000000000000ull) return false;
  const auto signedValue = static_cast<std::int64_t>(magnitude);
  *whole = v.negative ? -signedValue : signedValue;
  return true;
}

// The double nearest to a decimal of at most 15 significant digits and a scale the exact powers
// reach: one rounding of exact operands, the same double the engine computes.
bool nearestDouble(const Decimal& v, double* value) {
  if (v.mantissa >= 1000000000000000ull || v.scaleBy < -22 || v.scaleBy > 22) return false;
  double d = static_cast<double>(v.mantissa);
  d = v.scaleBy >= 0 ? d * kExactPowers[v.scaleBy] : d / kExactPowers[-v.scaleBy];
  *value = v.negative && v.mantissa != 0 ? -d : d;
  return true;
}

// The length of a value written whole: into the SQLLEN location, 0 into the indicator (the only
// locations a column read has; convertFast declines the others).
void storeLength(BaseOutString& out, SQLLEN length) {
  if (out.m_lengthLen != nullptr) *out.m_lengthLen = length;
  if (out.m_indicator != nullptr) *out.m_indicator = 0;
}

template <typename T>
void storeFixed(BaseOutString& out, const T& value) {
  std::memcpy(out.m_buffer, &value, sizeof value);
  storeLength(out, sizeof value);
}

// A number of an exact or approximate column into SQL_C_SLONG, SQL_C_LONG (signed columns),
// SQL_C_SBIGINT or SQL_C_DOUBLE; only the form the C type needs is worked out.
bool numberToC(const FastColumn& column, SQLSMALLINT cType, BaseOutString& out, const void* value,
               std::size_t length, InternalType type) {
  const SqlClass sqlClass = sqlClassOf(column.sqlType);
  if (sqlClass != SqlClass::Exact && sqlClass != SqlClass::Approx) return false;
  const bool toDouble = cType == SQL_C_DOUBLE;
  const bool toInt32 = cType == SQL_C_SLONG || (cType == SQL_C_LONG && !column.isUnsigned);
  if (!toDouble && !toInt32 && cType != SQL_C_SBIGINT) return false;
  std::int64_t whole = 0;
  double real = 0;
  if (type == IT_SINT32) {
    if (value == nullptr || length < sizeof(std::int32_t)) return false;
    std::int32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    whole = v;
    real = v;
  } else if (type == IT_DIGITS) {
    Decimal decimal;
    if (!readDigits(value, length, &decimal)) return false;
    if (toDouble ? !nearestDouble(decimal, &real) : !wholeValue(decimal, &whole)) return false;
  } else {
    return false;
  }
  if (toDouble) {
    storeFixed(out, real);
  } else if (toInt32) {
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    storeFixed(out, static_cast<std::int32_t>(whole));
  } else {
    storeFixed(out, whole);
  }
  return true;
}

}  // namespace

bool convertFast(const FastColumn& column, SQLSMALLINT cType, BaseOutString& out, const void* value,
                 SQLLEN valueLength, InternalType type, BasePieceState* piece) {
  // Without a buffer, with a negative length or with a piece on the way the general path
  // decides; so does NULL and the length of terminated text.
  if (out.m_buffer == nullptr || out.m_bufferLength < 0 || valueLength < 0) return false;
  if (out.m_length16 != nullptr || out.m_length32 != nullptr) return false;
  if (piece != nullptr && piece->started()) return false;
  const auto length = static_cast<std::size_t>(valueLength);
  switch (cType) {
    case SQL_C_CHAR: {
      // Text of a character column is copied as it is: the driver's 8-bit text is the
      // application's. A value that does not fit is cut on a character by the general path.
      if (type != IT_TEXT || sqlClassOf(column.sqlType) != SqlClass::Char) return false;
      if (length >= static_cast<std::size_t>(out.m_bufferLength)) return false;
      auto* target = static_cast<unsigned char*>(out.m_buffer);
      if (length > 0) std::memcpy(target, value, length);
      target[length] = 0;
      storeLength(out, valueLength);
      if (piece != nullptr) {
        piece->sourceOffset = valueLength;
        piece->outputOffset = valueLength;
        piece->remaining = 0;
        piece->exhausted = true;
      }
      return true;
    }
    case SQL_C_TYPE_TIMESTAMP: {
      if (type != IT_TIMESTAMP ||
          (column.sqlType != SQL_TYPE_TIMESTAMP && column.sqlType != SQL_TIMESTAMP)) {
        return false;
      }
      if (value == nullptr || length < sizeof(TIMESTAMP_STRUCT)) return false;
      TIMESTAMP_STRUCT ts;
      std::memcpy(&ts, value, sizeof ts);
      storeFixed(out, ts);
      break;
    }
    default:
      if (!numberToC(column, cType, out, value, length, type)) return false;
      break;
  }
  if (piece != nullptr) piece->exhausted = true;
  return true;
}

}  // namespace baseconv
