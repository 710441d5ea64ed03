// The internal value types: the tags with which a driver hands the framework a value in its own
// representation, and the flags and modes that every conversion between those forms and the
// application's C types takes.
//
// Values are in the platform's form (little-endian). Structures are the ODBC ones of sqltypes.h:
// DATE_STRUCT, TIME_STRUCT, TIMESTAMP_STRUCT, SQL_INTERVAL_STRUCT, SQL_NUMERIC_STRUCT, SQLGUID.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

enum InternalType : std::uint16_t {
  IT_RAW = 0,   // raw bytes
  IT_TEXT = 1,  // 8-bit text in the driver's character set
  IT_BIT = 2,   // one byte, 0 or 1
  IT_SINT8 = 3,
  IT_UINT8 = 4,
  IT_SINT16 = 5,
  IT_UINT16 = 6,
  IT_SINT32 = 7,
  IT_UINT32 = 8,
  IT_SINT64 = 9,
  IT_UINT64 = 10,
  IT_PACKED = 11,  // packed decimal (basenum.h)
  IT_DIGITS = 12,  // BaseDecimalDigitRecord (basenum_digits.h)
  IT_FLOAT = 13,
  IT_DOUBLE = 14,
  IT_DATE = 15,       // DATE_STRUCT
  IT_TIME = 16,       // TIME_STRUCT
  IT_TIMESTAMP = 17,  // TIMESTAMP_STRUCT
  // 18 is not assigned.
  IT_WIDE = 19,  // wide text in the connection's form (UCS-2 or UTF-8)
  IT_GUID = 20,  // SQLGUID
  IT_UCS2 = 21,  // UCS-2 text (16-bit units), whatever the connection's form
  IT_UTF8 = 22   // UTF-8 text, whatever the connection's form
};

// True for the text forms.
constexpr bool baseIsTextType(InternalType type) {
  return type == IT_TEXT || type == IT_WIDE || type == IT_UCS2 || type == IT_UTF8;
}
// True for the text forms written in 16-bit units when they are a conversion's target.
constexpr bool baseIsWideTextTarget(InternalType type) {
  return type == IT_WIDE || type == IT_UCS2;
}

// Flag bits of the conversions: who the application is and which way the value travels.
inline constexpr std::uint32_t BaseConvOdbc2 = 0x1;     // the application behaves as ODBC 2
inline constexpr std::uint32_t BaseConvOdbc3 = 0x2;     // the application behaves as ODBC 3
inline constexpr std::uint32_t BaseConvToApp = 0x4;     // the value travels to the application
inline constexpr std::uint32_t BaseConvToServer = 0x8;  // the value travels to the server

// Whose side a conversion's target is on; it decides how a truncated value is reported.
enum BaseConvMode : int {
  BaseModeAppText = 0,    // text for an application character buffer: nothing is posted, the
                          // full length is reported and the buffer's own rule warns
  BaseModeAppBinary = 1,  // an application binary type: truncation is warning index 14
  BaseModeFromApp = 2     // a value coming from the application: truncation is an error for an
                          // ODBC 3 application, warning index 14 for an ODBC 2 one
};

static_assert(sizeof(DATE_STRUCT) == 6 && sizeof(TIME_STRUCT) == 6);
static_assert(sizeof(TIMESTAMP_STRUCT) == 16);
static_assert(sizeof(SQL_INTERVAL_STRUCT) == 28);
static_assert(sizeof(SQL_NUMERIC_STRUCT) == 19);
