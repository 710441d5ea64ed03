// Display sizes, radixes and the default precisions of described columns.
#include "basecolumn.h"

#include "basedesc.h"

namespace {

// Each answer comes from a switch over the SQL type, and no state lives outside the arguments. The
// overload taking a record passes its fields to the longer baseDisplaySize, which does the
// arithmetic. Only baseApplyDefaultPrecision writes to a record, and it asks baseIsLengthType
// first. Its order against the size matters: a TIME record with scale 3 measures 12 before it and
// 8 after, because it clears the scale.
constexpr SQLLEN kLongestBinaryText = 2147483647;
// Twice this value is 2147483646, which still fits below kLongestBinaryText; one byte more would
// pass it.
constexpr SQLULEN kLongestBinaryLength = 1073741823;

}  // namespace

SQLLEN baseDisplaySize(SQLSMALLINT type, SQLULEN length, SQLSMALLINT precision,
                       SQLSMALLINT scale, SQLINTEGER intervalPrecision, std::uint16_t flags) {
  // Unsigned implies noSign, but NoSign alone shortens only NUMERIC and DECIMAL; the integer types
  // look at isUnsigned.
  const bool noSign = (flags & (BaseRecFlags::Unsigned | BaseRecFlags::NoSign)) != 0;
  const bool isUnsigned = (flags & BaseRecFlags::Unsigned) != 0;
  const SQLLEN s = scale;
  const SQLLEN i = intervalPrecision;
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_GUID:
      return static_cast<SQLLEN>(length);
    case SQL_BIT:
      return 1;
    case SQL_TINYINT:
      return isUnsigned ? 3 : 4;
    case SQL_SMALLINT:
      return isUnsigned ? 5 : 6;
    case SQL_INTEGER:
      return isUnsigned ? 10 : 11;
    case SQL_BIGINT:
      // One size serves both forms: 19 digits with a sign, or 20 digits unsigned.
      return 20;
    case SQL_REAL:
      return 13;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return 22;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // Precision 10 with scale 2 gives 12: digits, sign and point. With scale -3 it gives 14, as
      // three zeros follow the digits.
      return precision + (noSign ? 0 : 1) + (s > 0 ? 1 : 0) + (s < 0 ? -s : 0);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      // Each byte takes two hexadecimal digits. The length is compared before it is doubled, so
      // the product cannot wrap.
      return length > kLongestBinaryLength ? kLongestBinaryText : static_cast<SQLLEN>(2 * length);
    case SQL_TYPE_DATE:
      return 10;
    case SQL_TYPE_TIME:
      return s > 0 ? 9 + s : 8;
    case SQL_TYPE_TIMESTAMP:
      return s > 0 ? 20 + s : 19;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
      return i;
    case SQL_INTERVAL_SECOND:
      return s > 0 ? i + s + 1 : i;
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
      return i + 3;
    case SQL_INTERVAL_DAY_TO_MINUTE:
      return i + 6;
    case SQL_INTERVAL_DAY_TO_SECOND:
      // The 9 covers a separator and hh:mm:ss after the days; a fraction adds its point. Leading
      // precision 2 with scale 6 gives 18.
      return s > 0 ? i + s + 10 : i + 9;
    case SQL_INTERVAL_HOUR_TO_SECOND:
      return s > 0 ? i + s + 7 : i + 6;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      return s > 0 ? i + s + 4 : i + 3;
    default:
      return static_cast<SQLLEN>(length);
  }
}

SQLLEN baseDisplaySize(const BaseRecord& record) {
  return baseDisplaySize(record.m_type, record.m_length, record.m_precision, record.m_scale,
                         record.m_intervalPrecision, record.m_flags);
}

SQLINTEGER baseDescriptorRadix(SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
      return 10;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return 2;
    default:
      return 0;
  }
}

bool baseIsLengthType(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

void baseApplyDefaultPrecision(BaseRecord& record) {
  // Leaving here keeps the precision of these types, which the switch below would not set anyway,
  // and still clears the scale.
  if (baseIsLengthType(record.m_type)) {
    record.m_scale = 0;
    return;
  }
  SQLSMALLINT precision = 0;
  switch (record.m_type) {
    case SQL_INTEGER:
    case SQL_TYPE_DATE:
      precision = 10;
      break;
    case SQL_SMALLINT:
      precision = 5;
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      precision = 15;
      break;
    case SQL_REAL:
      precision = 7;
      break;
    case SQL_TYPE_TIME:
      precision = 8;
      break;
    case SQL_GUID:
      precision = 16;
      break;
    case SQL_BIT:
      precision = 1;
      break;
    case SQL_TINYINT:
      precision = 3;
      break;
    case SQL_BIGINT:
      // The largest unsigned value, 18446744073709551615, has 20 digits; the largest signed one
      // has 19.
      precision = (record.m_flags & BaseRecFlags::Unsigned) != 0 ? 20 : 19;
      break;
    default:
      // NUMERIC, DECIMAL, timestamps and intervals end here, so the precision and scale they were
      // described with survive.
      return;
  }
  record.m_precision = precision;
  record.m_scale = 0;
}
