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

// The interval code of an SQL interval type (SQL_INTERVAL_YEAR .. SQL_INTERVAL_MINUTE_TO_SECOND,
// 101..113): 1..13; 0 for any other type.
DRVBASE_API int BaseSqlTypeToIntervalCode(SQLSMALLINT sqlType);

// The interval code of a C interval type (SQL_C_INTERVAL_YEAR .. SQL_C_INTERVAL_MINUTE_TO_SECOND):
// 1..13; 0 for any other type.
DRVBASE_API int BaseCTypeToIntervalCode(SQLSMALLINT cType);

// Marks a scale that does not apply to a type.
constexpr SQLSMALLINT BASE_SCALE_NOT_APPLICABLE = 32767;

// The scale (decimal digits) of a value of an SQL type: BASE_SCALE_NOT_APPLICABLE for the
// character and binary types, FLOAT, REAL, DOUBLE, DATE and TIME; 0 for the integer types, BIT
// and GUID; `scale` for every other type (NUMERIC, DECIMAL, the timestamps, intervals and
// unknown numbers).
DRVBASE_API SQLSMALLINT deduceScale(SQLSMALLINT sqlType, SQLSMALLINT scale);
