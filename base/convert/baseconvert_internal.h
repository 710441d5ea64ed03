// What the parts of the conversion to C types share inside the library: the facts of one call,
// the SQL type classes, the text of a value made readable, and the delivery of text, hexadecimal
// and binary values in pieces.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "convert/baseconvert.h"
#include "convert/basetext.h"

namespace baseconv {

// One conversion: the value, where it goes and with what rules.
struct Call {
  const BaseColumnInfo& column;
  const BaseConvertSettings& settings;
  SQLSMALLINT cType;
  BaseOutString& out;
  const unsigned char* value;
  std::size_t length;
  InternalType type;
  bool convertCodePage;
  BasePieceState* piece;
  std::uint32_t flags;     // the BaseConv flags of the number and date engines
  std::int16_t scale;      // the column's scale as the engines take it
  bool pieceKept = false;  // the delivery kept the piece state itself
};

// SQL type classes.
enum class SqlClass {
  Char,      // CHAR, VARCHAR, LONGVARCHAR
  WideChar,  // WCHAR, WVARCHAR, WLONGVARCHAR
  Binary,    // BINARY, VARBINARY, LONGVARBINARY
  Exact,     // NUMERIC, DECIMAL, INTEGER, SMALLINT, TINYINT, BIGINT, BIT
  Approx,    // FLOAT, REAL, DOUBLE
  DateTime,  // the date, time and timestamp types (ODBC 2 codes too)
  Interval,
  Guid,
  Other
};
// The class of the date, time, interval and other types (the rest of sqlClassOf).
SqlClass sqlClassOfOther(SQLSMALLINT sqlType);
inline SqlClass sqlClassOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      return SqlClass::Char;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return SqlClass::WideChar;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SqlClass::Binary;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
      return SqlClass::Exact;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return SqlClass::Approx;
    case SQL_GUID:
      return SqlClass::Guid;
    default:
      return sqlClassOfOther(sqlType);
  }
}
// The internal structure type of a date, time or timestamp SQL type; IT_RAW for other types.
InternalType dateTypeOf(SQLSMALLINT sqlType);

constexpr bool isDateType(InternalType type) {
  return type == IT_DATE || type == IT_TIME || type == IT_TIMESTAMP;
}
constexpr bool isNumberType(InternalType type) { return type >= IT_BIT && type <= IT_DOUBLE; }

// A text value as 8-bit text for the readers of numbers, dates, intervals and GUIDs: 8-bit text
// is read in place, wide text converted into a work area (allocated only for long text).
class ReadableText {
 public:
  ReadableText() = default;
  ReadableText(const ReadableText&) = delete;
  ReadableText& operator=(const ReadableText&) = delete;
  ~ReadableText();
  // NxFailure with the reason posted (memory, or text that cannot be converted).
  NxStatus make(const Call& call);
  const char* text = nullptr;
  std::size_t length = 0;

 private:
  char m_local[256];
  char* m_owned = nullptr;
};

// Writes `n` ASCII characters into the buffer in form `to` with the terminator: the full length
// reported, a cut warned (index 4). One piece.
void deliverAscii(Call& call, const char* text, std::size_t n, BaseTextForm to,
                  std::uint32_t terminator);

// The pieces of text (from form `from` into form `to`), of hexadecimal text of bytes (two digits
// a byte, in 8-bit or UCS-2 digits by `to`) and of raw bytes, continuing at the piece state.
// A cut posts warning 4, with `cutMessage` (6008, naming the column) when it is not 0; `huge`
// leaves the indicator alone. NxFailure with the reason posted.
NxStatus deliverText(Call& call, BaseTextForm from, BaseTextForm to, std::uint32_t terminator,
                     bool huge, std::uint16_t cutMessage);
NxStatus deliverHex(Call& call, BaseTextForm to, std::uint32_t terminator, bool huge,
                    std::uint16_t cutMessage);
NxStatus deliverBytes(Call& call, bool huge, std::uint16_t cutMessage);

// SQL_C_CHAR and SQL_C_WCHAR.
NxStatus toText(Call& call);

// What the direct conversions read of a column: its concise SQL type and its unsigned flag.
struct FastColumn {
  SQLSMALLINT sqlType = 0;
  bool isUnsigned = false;
};

// The direct conversion of the common pairs (baseconvert_fast.cpp): writes the value into
// `out` (and, with `piece`, marks it delivered whole) exactly as BaseConvertInternalToC would,
// and returns true; returns false, having written nothing, for any value it leaves to the
// general conversion (another pair, NULL, no buffer, a piece already started, a value that needs
// a diagnostic: a cut, a lost fraction, a value out of range). `cType` is taken as given:
// SQL_C_DEFAULT and the ODBC 2 codes are declined. Posts nothing.
bool convertFast(const FastColumn& column, SQLSMALLINT cType, BaseOutString& out, const void* value,
                 SQLLEN valueLength, InternalType type, BasePieceState* piece);

// Posts the error of a buffer too small for a fixed form: index 34, message 6071.
NxStatus bufferTooSmall();

// The internal number form of a numeric C type (SQL_C_LONG, SHORT and TINYINT by `isUnsigned`,
// the others by their own width and sign; FLOAT, DOUBLE, BIT); IT_RAW for any other C type.
InternalType numberFormOf(SQLSMALLINT cType, bool isUnsigned);
// The C type a conversion works with: SQL_C_DEFAULT the SQL type's default, the ODBC 2 date
// codes their ODBC 3 codes.
SQLSMALLINT resolveCType(SQLSMALLINT cType, SQLSMALLINT sqlType, bool ansiApplication);
// The scale as the engines take it: values above 127 (32767: not applicable) count as 0.
constexpr std::int16_t engineScale(SQLSMALLINT scale) { return scale > 127 ? 0 : scale; }
// The single field of an interval of a single-field kind `code` as decimal text: the sign, the
// field, and for SECOND a nonzero fraction as nine digits after a point. `out` takes 24 bytes;
// returns the length.
std::uint32_t intervalFieldText(std::uint32_t code, const SQL_INTERVAL_STRUCT& iv, char* out);

}  // namespace baseconv
