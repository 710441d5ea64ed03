// Conversion of a driver's value, in its internal form, into an application buffer of an ODBC
// C type, and the table of the conversions ODBC allows from an SQL type to a C type.
//
// A driver (through its getData hook), a catalog result, the static cursor and the XML writer
// hand a value tagged with its InternalType (baseinternal.h), the column's SQL description and
// the application's buffer (a BaseOutString, basestr.h). The conversion applies ODBC's rules:
// the full length is reported whatever fits; text and binary values that do not fit are cut with
// warning 01004 (state index 4) and may be read on in pieces; a fixed-size form that the buffer
// cannot hold, or a number whose whole digits do not fit a character buffer, is error 22003
// (index 34); a pair outside the table is 07006 (index 17); an unknown C type is HY003
// (index 62); NULL without an indicator or length location is 22002 (index 33). Every
// diagnostic posted during one conversion gets the column's message (6072 "; column n" for
// SQLGetData-style reads, 6073 for bound columns) appended.
//
// SQL_C_CHAR receives 8-bit text in the application's code page with a 1-byte terminator.
// SQL_C_WCHAR receives the form of Unicode mode word 2: UCS-2 (16-bit SQLWCHAR units, never
// wchar_t) with a 2-byte terminator, UTF-8, or, with mode word 2 = 0, the same as SQL_C_CHAR.
// Lengths are in bytes. Text passes between the forms by basetext.h, numbers by basenum.h,
// dates, times and intervals by basedate.h and baseinterval.h.
//
// The functions take every fact explicitly, so that the statement handle's members are thin
// wrappers; they allocate nothing for fixed-size values and may run on any thread at once (the
// error list is the calling thread's).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"
#include "connection/baseentrance.h"
#include "convert/baseinternal.h"
#include "convert/basestr.h"
#include "containers/nxobject.h"

class BaseConnection;

// What the column's implementation row record says.
struct BaseColumnInfo {
  std::int32_t number = 0;  // the column number, named by diagnostics
  SQLSMALLINT sqlType = 0;  // the concise SQL type
  SQLULEN size = 0;         // the length for character and binary types, else the precision
  SQLSMALLINT scale = 0;    // values above 127 (32767: not applicable) count as 0
  bool isUnsigned = false;
};

// What the connection and the environment decide for a conversion.
struct BaseConvertSettings {
  nxUnicodeInfo modes = {};        // the connection's Unicode mode words
  std::uint32_t workArounds = 0;   // WorkArounds; bit 0x10000 strips trailing zeros
  bool usePositiveScale = false;   // UsePositiveScale: SQL_C_NUMERIC never gets a negative scale
  bool odbc2 = false;              // the environment behaves as ODBC 2
  bool ansiApplication = false;    // SQL_C_DEFAULT of a wide character column is SQL_C_CHAR
  bool driverTakesBinary = false;  // the driver's isBinaryCTypeHandled(sqlType) answer; read
                                   // only for SQL_C_BINARY
  std::uint16_t columnMessage = 6072;  // appended to every diagnostic: 6072, or 6073 for bound
                                       // columns
};

// The connection's part of the settings: its mode words, WorkArounds, UsePositiveScale, the
// environment's ODBC 2 behaviour and its ANSI-application flag. driverTakesBinary stays false.
DRVBASE_API BaseConvertSettings baseConvertSettings(BaseConnection& connection,
                                                    std::uint16_t columnMessage);

// Where a value read in pieces (SQLGetData called again on the same column) stands. The
// statement owns one for the column being read, resets it when another column or row is read,
// and hands it to every conversion of that column; a conversion without one (bound columns)
// delivers the value from its start.
//
// Text keeps two offsets because the application's form and the driver's differ in length:
// UTF-8 or double-byte text becoming UCS-2, or the other way round.
struct BasePieceState {
  SQLLEN sourceOffset = 0;  // bytes of the driver's value that earlier pieces delivered
  SQLLEN outputOffset = 0;  // bytes of the application's form that earlier pieces delivered
  SQLLEN remaining = -1;    // bytes of the application's form still to come; -1 unknown
  bool exhausted = false;   // the last piece delivered the rest: the next read is SQL_NO_DATA

  void reset() { *this = BasePieceState{}; }
  bool started() const { return outputOffset > 0 || sourceOffset > 0; }
};

// Converts `valueLength` bytes at `value` (internal type `internalType`; SQL_NTS for terminated
// text, SQL_NULL_DATA for NULL) into C type `cType` through `out`.
//
// cType SQL_C_DEFAULT becomes the column's default C type (basectype.h), the ODBC 2 codes
// SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP their ODBC 3 codes; SQL_ARD_TYPE must have been
// resolved by the caller (else index 62). With `convertCodePage` false, text is copied in the
// form it has. With `piece`, text, binary and hexadecimal values continue where the last piece
// ended and report the length still to come; every other value comes in one piece. The piece
// state is updated on success, left alone on failure.
DRVBASE_API NxStatus BaseConvertInternalToC(const BaseColumnInfo& column,
                                            const BaseConvertSettings& settings, SQLSMALLINT cType,
                                            BaseOutString& out, const void* value,
                                            SQLLEN valueLength, InternalType internalType,
                                            bool convertCodePage, BasePieceState* piece);

// The same for long values: raw bytes into SQL_C_CHAR become hexadecimal text (a cut posts
// warning 4 with message 6008 naming the column); SQL_C_BINARY, and SQL_C_CHAR from any other
// internal type, are copied as they are (a terminator for SQL_C_CHAR) and leave the indicator
// alone; every other C type goes to BaseConvertInternalToC without code-page conversion.
DRVBASE_API NxStatus BaseConvertInternalToCHuge(const BaseColumnInfo& column,
                                                const BaseConvertSettings& settings,
                                                SQLSMALLINT cType, BaseOutString& out,
                                                const void* value, SQLLEN valueLength,
                                                InternalType internalType, BasePieceState* piece);

// Whether ODBC allows converting SQL type `sqlType` into C type `cType`; otherwise error index
// 17 with message 6010 naming the column, the SQL type and the C type. An unknown C type is
// error index 62. SQL_C_DEFAULT and SQL_ARD_TYPE pass (the caller resolves them).
DRVBASE_API NxStatus BaseCheckSqlToCConversion(std::int32_t column, SQLSMALLINT sqlType,
                                               SQLSMALLINT cType);
