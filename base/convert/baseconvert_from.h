// Conversion of an application's value, in an ODBC C type, into the internal form a driver asks
// for, and the table of the conversions ODBC allows from a C type to an SQL type.
//
// When a statement executes, the driver's bindParam hook hands each parameter's value over to
// BaseConvertCToInternal with the parameter's description; positioned updates and bulk
// operations do the same for bound columns. The conversion applies ODBC's rules for C-to-SQL
// conversion and reports by ODBC state index on the calling thread's current error list:
//   17  (07006, message 6011) the C type may not be sent as the SQL type;
//   32  (22001) character or binary data longer than the column (ODBC 3; an ODBC 2 application
//       gets warning 4 and the value cut), and numbers as the number engine says (basenum.h);
//   34  (22003, message 6050 naming the sizes) SQL_C_BINARY bytes that are not the size of the
//       SQL type's binary form; (message 6071) a target too small for a fixed-size form;
//   36, 37  (22007, 22008) dates and times that do not exist or have a field out of range;
//   40, 41  (22015, 22018) an interval field out of range, a text that is no number, date,
//       time, timestamp, interval, GUID or hexadecimal value: message 6089 then names the value;
//   62, 66, 82  (HY003, HY009, HY090) an unknown C type, a missing buffer, an invalid length;
//   warnings 4 and 14 (01004, 01S07) for what an ODBC 2 application gets cut.
// An ODBC 3 application gets errors where an ODBC 2 application gets warnings.
//
// Application text: SQL_C_CHAR is 8-bit text in the application's code page; SQL_C_WCHAR is in
// the form of Unicode mode word 2 (UCS-2 in 16-bit SQLWCHAR units, UTF-8, or with 0 the same as
// SQL_C_CHAR). The driver's text: internal type 1 is 8-bit text in the code page, 19 the form of
// mode word 1 (0 the code page, 1 UCS-2, 2 UTF-8), 21 UCS-2 and 22 UTF-8 (written as 19 with
// mode word 1 set to their form). Lengths are in bytes.
//
// Bounds: the application's value is read only within what its C type and length say (the
// fixed size of a fixed-size C type; the length given, or up to the terminator with SQL_NTS, for
// SQL_C_CHAR, SQL_C_WCHAR and SQL_C_BINARY), and nothing is written past the target's size.
// A text target too small for the value (the driver should size it for the column size in its
// text form, plus the terminator when it passes no length location) limits the value as the
// column size does; a fixed-size target too small for its form is error 34 with message 6071.
//
// The functions take every fact explicitly, so that the statement's and the descriptor records'
// members are thin wrappers. Nothing is allocated for values up to a few hundred bytes; any thread
// may convert at once (the error list is the calling thread's).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"
#include "convert/baseconvert.h"
#include "convert/basedate.h"
#include "convert/baseinternal.h"
#include "containers/nxobject.h"

// Where the converted value goes: the driver's buffer.
struct BaseInternalTarget {
  InternalType type = IT_TEXT;  // the form the driver asks for
  void* buffer = nullptr;       // the driver's buffer
  SQLLEN size = 0;              // its size in bytes; nothing is written past it
  // Receives the bytes produced, and only on success. Without it a text target (1, 19, 21, 22)
  // is terminated: one zero byte, two for UCS-2.
  SQLLEN* length = nullptr;
  // For SQL_C_BINARY data that the driver takes in its own form (settings.driverTakesBinary, or
  // an SQL type without a binary form of ODBC's): the bytes it expects; at most that many of the
  // application's bytes are taken. 0: the application's length alone decides.
  SQLLEN capacity = 0;
};

// Converts the application's value of C type `cType` for a parameter (or column) described by
// `param` (number, SQL type, column size: the length for character and binary types and the
// precision otherwise, scale, unsigned flag) into `target`.
//
// `valueLength` is the length/indicator value exactly as the application gave it, in SQLLEN: a
// byte count; SQL_NTS for terminated text; SQL_NULL_DATA or SQL_DEFAULT_PARAM (nothing is read
// or written, the indicator goes to target.length, success: the caller decides what a NULL or a
// default parameter becomes); SQL_DATA_AT_EXEC and SQL_LEN_DATA_AT_EXEC(n) are refused (index 82,
// the caller gathers such data first). It is read only for SQL_C_CHAR, SQL_C_WCHAR and
// SQL_C_BINARY.
//
// cType SQL_C_DEFAULT becomes the SQL type's default C type (basectype.h; settings.
// ansiApplication picks SQL_C_CHAR for the wide types), the ODBC 2 date codes their ODBC 3 codes.
// The settings read are the mode words, odbc2, ansiApplication and driverTakesBinary (the
// driver's isBinaryCTypeHandled answer for the SQL type); no column message is appended. With
// `convertCodePage` false, text keeps the form it has. On failure the target may be partly
// written and target.length is not written.
DRVBASE_API NxStatus BaseConvertCToInternal(const BaseColumnInfo& param, SQLSMALLINT cType,
                                            const BaseConvertSettings& settings, const void* value,
                                            SQLLEN valueLength, const BaseInternalTarget& target,
                                            bool convertCodePage);

// The conversions of BaseConvertCToInternal that copy the value as it is, made without its
// setup: SQL_C_CHAR into CHAR or VARCHAR as IT_TEXT with target.length given, at most the
// column size and the target's size; SQL_C_SLONG into a signed INTEGER as IT_SINT32;
// SQL_C_DOUBLE as IT_DOUBLE into DOUBLE or FLOAT when finite, into NUMERIC or DECIMAL when it
// has no more digits than the precision and the scale allow (at most 15); SQL_C_TYPE_DATE into
// DATE as IT_TIMESTAMP when the date exists. True when it converted, with the same bytes and length BaseConvertCToInternal
// gives; false, with nothing written or posted, for every other value, type or target, which
// the general path then converts.
DRVBASE_API bool BaseConvertCToInternalDirect(const BaseColumnInfo& param, SQLSMALLINT cType,
                                              const void* value, SQLLEN valueLength,
                                              const BaseInternalTarget& target);

// BaseConvertCToInternalDirect in two steps, for a driver that converts many values of one
// parameter: the form of the copy, known from the description, C type and target type alone
// (None: no direct conversion), then for each value whether it is copied as it is (the text no
// longer than the column size, the double finite or a short enough decimal, the date one that
// exists). The copy itself is the value's bytes: text as they are (its length given back), the
// 32-bit integer, the double, the date's fields as a TIMESTAMP_STRUCT at midnight.
//
// Two forms more: NumberText, SQL_C_CHAR into NUMERIC or DECIMAL as IT_TEXT (target.length
// given), numeric text that is already the general path's form but for the fraction digits
// the scale adds ("-12.5" into DECIMAL(10,2) is "-12.50"; blanks, "+", leading zeros, an
// exponent, more digits than the precision and scale allow go the general path); Timestamp,
// SQL_C_TYPE_TIMESTAMP into TIMESTAMP as IT_TIMESTAMP for a date that exists, a time within the
// day and no fraction of a second, copied as it is.
enum class BaseDirectForm : std::uint8_t {
  None,
  Text,
  Integer,
  Double,
  Decimal,
  Date,
  NumberText,
  Timestamp
};
DRVBASE_API BaseDirectForm BaseDirectFormOf(const BaseColumnInfo& param, SQLSMALLINT cType,
                                            InternalType target);
DRVBASE_API bool BaseDirectTakes(BaseDirectForm form, const BaseColumnInfo& param,
                                 const void* value, SQLLEN valueLength);
// The Timestamp form's test (BaseDirectTakes): a date that exists, a time within the day, no
// fraction of a second (which a scale would have to cut or round). Inline: a driver's kept bind
// tests every timestamp with it. The first 28 days of every month of the years 1 to 9999 exist;
// the calendar decides the others.
inline bool BaseDirectTimestamp(const TIMESTAMP_STRUCT& ts) {
  if (ts.fraction != 0 || ts.hour > 23 || ts.minute > 59 || ts.second > 59) return false;
  const auto month = static_cast<std::uint32_t>(ts.month);
  const auto day = static_cast<std::uint32_t>(ts.day);
  if (ts.year >= 1 && ts.year <= 9999 && month - 1 < 12 && day - 1 < 28) return true;
  return baseIsValidDate(ts.year, month, day);
}
// The Decimal form's test of a double for a NUMERIC or DECIMAL of `precision` and `scale`
// (BaseDirectTakes), with *scaled the magnitude of the value times 10^scale when it passes.
DRVBASE_API bool BaseDirectDecimal(double value, SQLULEN precision, SQLSMALLINT scale,
                                   std::uint64_t* scaled);
// The NumberText copy: the text of `length` bytes as the general path writes it into `out` (no
// terminator), its length, when the form takes it and it fits in `room` bytes; -1, nothing
// written, otherwise.
DRVBASE_API SQLLEN BaseDirectNumberText(const BaseColumnInfo& param, const char* text,
                                        SQLLEN length, char* out, SQLLEN room);
// The internal form a column of an SQL type is sent in: 1 for the character and interval types,
// 12 for NUMERIC and DECIMAL, the integer of INTEGER, SMALLINT, TINYINT and BIGINT by the unsigned
// flag, 2 for BIT, 13 for REAL, 14 for FLOAT and DOUBLE, 15, 16 and 17 for the date, time and
// timestamp types, 20 for GUID, 19 for the wide character types, 0 for the binary and other types.
DRVBASE_API InternalType BaseInternalTypeOfSqlType(SQLSMALLINT sqlType, bool isUnsigned);

// Whether ODBC allows sending C type `cType` as SQL type `sqlType`; otherwise error index 17 with
// message 6011 naming the parameter, the C type and the SQL type. An unknown C type is error
// index 62. SQL_C_DEFAULT passes.
DRVBASE_API NxStatus BaseCheckCToSqlConversion(std::int32_t parameter, SQLSMALLINT cType,
                                               SQLSMALLINT sqlType);
