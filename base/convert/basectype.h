// Default C types of SQL types, the interval codes of SQL and C interval types, and the scale an
// SQL type implies.
//
// These are the small type facts that descriptors, binding, fetch, the conversions and the
// drivers' descriptions share: the C type an SQL_C_DEFAULT buffer takes for a column or
// parameter of a given SQL type, the interval code (1 YEAR .. 13 MINUTE TO SECOND) behind the
// interval type numbers 101..113 and their C counterparts, and the decimal digits of a type.
// Pure functions; any thread may call them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "base_export.h"

// The default C type of an SQL type: INTEGER SQL_C_LONG, SMALLINT SQL_C_SHORT, FLOAT and DOUBLE
// SQL_C_DOUBLE, REAL SQL_C_FLOAT, BIT SQL_C_BIT, TINYINT SQL_C_TINYINT; the date, time, timestamp,
// interval and GUID types the C type of the same number; the binary types SQL_C_BINARY; the wide
// character types SQL_C_WCHAR, or SQL_C_CHAR when narrowText is set (an ANSI application); every
// other type (CHAR, VARCHAR, NUMERIC, DECIMAL, BIGINT, unknown numbers) SQL_C_CHAR.
DRVBASE_API SQLSMALLINT BaseMapSqlTypeToCType(SQLSMALLINT sqlType, bool narrowText);

// The ODBC 3 code of an ODBC 2 date, time or timestamp code (9, 10, 11 become 91, 92, 93; the
// same numbers serve as C types and as SQL types); every other type as it is.
DRVBASE_API SQLSMALLINT BaseOdbc3DateType(SQLSMALLINT type);

// The octet length of a fixed-size C type, which its buffers have whatever length the
// application gives: 1 for SQL_C_BIT and the tiny integers, 2 for the short integers, 4 for the
// long integers and SQL_C_FLOAT, 8 for SQL_C_DOUBLE and the big integers, 6 for SQL_C_TYPE_DATE
// and SQL_C_TYPE_TIME, 16 for SQL_C_TYPE_TIMESTAMP and SQL_C_GUID, 28 for the interval types; 0
// for the others (character, binary, SQL_C_NUMERIC, SQL_C_DEFAULT, the ODBC 2 date codes,
// unknown codes), whose buffers are as long as the application says.
DRVBASE_API SQLLEN BaseCTypeOctetLength(SQLSMALLINT cType);

// The datetime interval code a descriptor record of a C type carries: 1, 2, 3 for
// SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, the interval code (1..13) for the
// interval types, 0 for every other type.
DRVBASE_API SQLSMALLINT BaseCTypeDatetimeCode(SQLSMALLINT cType);

// The interval code of an SQL interval type (SQL_INTERVAL_YEAR .. SQL_INTERVAL_MINUTE_TO_SECOND,
// 101..113): 1..13; 0 for any other type.
DRVBASE_API int BaseSqlTypeToIntervalCode(SQLSMALLINT sqlType);

// The interval code of a C interval type (SQL_C_INTERVAL_YEAR .. SQL_C_INTERVAL_MINUTE_TO_SECOND):
// 1..13; 0 for any other type.
DRVBASE_API int BaseCTypeToIntervalCode(SQLSMALLINT cType);

// Marks a scale that does not apply to a type.
constexpr SQLSMALLINT BASE_SCALE_NOT_APPLICABLE = 32767;

// The scale (decimal digits) of a value of an SQL type: BASE_SCALE_NOT_APPLICABLE for the
// character and binary types, FLOAT, REAL, DOUBLE and DATE; 0 for the integer types, BIT and
// GUID; `scale` for every other type (NUMERIC, DECIMAL, the times and timestamps, whose scale is
// their digits of a second, intervals and unknown numbers).
DRVBASE_API SQLSMALLINT deduceScale(SQLSMALLINT sqlType, SQLSMALLINT scale);
