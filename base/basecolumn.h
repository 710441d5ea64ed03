// Facts of a described column that the column description and the descriptor fields share: the
// display size, the radix of its precision, and the precision and scale a described column
// gets by its type. Pure functions; any thread may call them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"

class BaseRecord;

// The most characters a value of the column needs in text: from its SQL type, length, precision,
// scale, interval leading precision and the record flags (unsigned, no sign). A type without a
// rule of its own answers its length.
DRVBASE_API SQLLEN baseDisplaySize(SQLSMALLINT type, SQLULEN length, SQLSMALLINT precision,
                                   SQLSMALLINT scale, SQLINTEGER intervalPrecision,
                                   std::uint16_t flags);
// baseDisplaySize of a record's fields.
DRVBASE_API SQLLEN baseDisplaySize(const BaseRecord& record);

// Whether an SQL type is one of the character or binary types (CHAR, VARCHAR, LONGVARCHAR, their
// wide forms, BINARY, VARBINARY, LONGVARBINARY), whose size is their length.
DRVBASE_API bool baseIsLengthType(SQLSMALLINT type);

// 10 for the exact numeric types (BIT, TINYINT, BIGINT, NUMERIC, DECIMAL, INTEGER, SMALLINT), 2
// for FLOAT, REAL and DOUBLE, 0 for every other type.
DRVBASE_API SQLINTEGER baseDescriptorRadix(SQLSMALLINT type);

// The precision and scale a described column gets by its type: character and binary types keep
// their precision with scale 0; the fixed-size types their precision (BIGINT 20 when unsigned,
// else 19) with scale 0; every other type keeps both.
DRVBASE_API void baseApplyDefaultPrecision(BaseRecord& record);
