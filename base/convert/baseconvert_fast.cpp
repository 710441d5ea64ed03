// The direct conversions of the pairs that fetches meet most: a decimal digit record or a 32-bit
// integer into SQL_C_SLONG, SQL_C_LONG, SQL_C_SBIGINT or SQL_C_DOUBLE, a timestamp into
// SQL_C_TYPE_TIMESTAMP, text of a character column into SQL_C_CHAR that fits the buffer. Each
// writes what the general conversion writes for the same value, without its dispatch, and
// declines whatever would need a diagnostic, a piece already started or a resolved C type.
#include <cstring>
#include <limits>

#include "convert/baseconvert_internal.h"
#include "convert/basedeliver.h"
#include "convert/basenum_digits.h"

namespace baseconv {

namespace {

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

// The double nearest to a decimal (baseNearestDouble).
bool nearestDouble(const Decimal& v, double* value) {
  return baseNearestDouble(v.mantissa, v.scaleBy, v.negative, value);
}

// A fixed-size value; the piece state is marked at the end of convertFast.
template <typename T>
void storeFixed(BaseOutString& out, const T& value) {
  baseDeliverFixed(out, value, nullptr);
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
  if (valueLength < 0 || !baseTakesWholeValue(out, piece)) return false;
  const auto length = static_cast<std::size_t>(valueLength);
  switch (cType) {
    case SQL_C_CHAR: {
      // Text of a character column is copied as it is: the driver's 8-bit text is the
      // application's. A value that does not fit is cut on a character by the general path.
      if (type != IT_TEXT || sqlClassOf(column.sqlType) != SqlClass::Char) return false;
      return baseDeliverText(out, value, length, piece);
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
