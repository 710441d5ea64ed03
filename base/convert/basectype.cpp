// Default C types of SQL types, interval codes, and the scale a type implies.
#include "convert/basectype.h"

SQLSMALLINT BaseMapSqlTypeToCType(SQLSMALLINT sqlType, bool narrowText) {
  switch (sqlType) {
    case SQL_INTEGER:
      return SQL_C_LONG;
    case SQL_SMALLINT:
      return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_TINYINT:
      return SQL_C_TINYINT;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_GUID:
      return sqlType;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SQL_C_BINARY;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return narrowText ? SQL_C_CHAR : SQL_C_WCHAR;
    default:
      if (BaseSqlTypeToIntervalCode(sqlType) != 0) return sqlType;
      return SQL_C_CHAR;
  }
}

SQLSMALLINT BaseOdbc3DateType(SQLSMALLINT type) {
  switch (type) {
    case SQL_DATE:
      return SQL_TYPE_DATE;
    case SQL_TIME:
      return SQL_TYPE_TIME;
    case SQL_TIMESTAMP:
      return SQL_TYPE_TIMESTAMP;
    default:
      return type;
  }
}

SQLLEN BaseCTypeOctetLength(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
      return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return 2;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
      return 4;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return 8;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
      return 6;
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_GUID:
      return 16;
    default:
      return BaseCTypeToIntervalCode(cType) != 0 ? static_cast<SQLLEN>(sizeof(SQL_INTERVAL_STRUCT))
                                                 : 0;
  }
}

SQLSMALLINT BaseCTypeDatetimeCode(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_TYPE_DATE:
      return SQL_CODE_DATE;
    case SQL_C_TYPE_TIME:
      return SQL_CODE_TIME;
    case SQL_C_TYPE_TIMESTAMP:
      return SQL_CODE_TIMESTAMP;
    default:
      return static_cast<SQLSMALLINT>(BaseCTypeToIntervalCode(cType));
  }
}

int BaseSqlTypeToIntervalCode(SQLSMALLINT sqlType) {
  return sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND
             ? sqlType - SQL_INTERVAL_YEAR + 1
             : 0;
}

int BaseCTypeToIntervalCode(SQLSMALLINT cType) {
  return cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND
             ? cType - SQL_C_INTERVAL_YEAR + 1
             : 0;
}

SQLSMALLINT deduceScale(SQLSMALLINT sqlType, SQLSMALLINT scale) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TYPE_DATE:
      return BASE_SCALE_NOT_APPLICABLE;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIGINT:
    case SQL_TINYINT:
    case SQL_BIT:
    case SQL_GUID:
      return 0;
    default:
      return scale;
  }
}
