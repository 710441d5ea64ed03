// One column of the current row in the application's C type: the value picked from the block
// buffers by its external type, put into the framework's internal form and converted by the
// framework. LONG values lie whole in their define buffer and are handed over whole, so that the
// framework cuts the pieces where the characters end; LOB values are read from the server piece
// by piece (or8lobdata.cpp).
#include <array>
#include <cstring>

#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"
#include "convert/basedeliver.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"
#include "ttc_define.h"
#include "ttc_number.h"

namespace {

constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_BAD_COLUMN = 19;
constexpr std::uint16_t STATE_INVALID_CURSOR = 44;
// A malformed value from the server.
constexpr std::uint16_t STATE_BAD_VALUE = 60;
// What a LONG value converted to a C type other than text or binary is read of.
constexpr std::uint32_t VIA_TEXT_BYTES = 80;
constexpr std::uint32_t LENGTH_WORD = 4;

bool isTextOrBinary(SQLSMALLINT cType) {
  return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

// or8InternalForm for a value of a column of SQL type `sqlType`; bytes that are no value of the
// type post a general error (false). Inline: it runs for every value fetched.
[[gnu::always_inline]] inline bool internalForm(std::uint16_t oracleType, SQLSMALLINT cType,
                                                bool wide, SQLSMALLINT sqlType,
                                                const std::uint8_t* value, std::uint32_t length,
                                                Or8ValueScratch* scratch, Or8InternalValue* out) {
  if (or8InternalForm(oracleType, cType, wide, sqlType == SQL_DOUBLE, value, length, scratch,
                      out)) {
    return true;
  }
  addOdbcError(STATE_BAD_VALUE);
  return false;
}

// The ways a value goes from its fetched bytes straight into the application's buffer, for the
// pairs that fetches meet most; each writes what the framework's conversion of the value's
// internal form writes (basedeliver.h), and declines whatever that conversion would post a
// diagnostic for (a cut, a lost fraction, a value out of range, malformed bytes).
enum DirectKind : std::uint8_t {
  DIRECT_NONE = 0,
  DIRECT_INT32,         // a whole NUMBER into SQL_C_SLONG, or SQL_C_LONG of a signed column
  DIRECT_INT64,         // a whole NUMBER into SQL_C_SBIGINT
  DIRECT_DOUBLE,        // a NUMBER of at most 15 significant digits into SQL_C_DOUBLE
  DIRECT_TEXT,          // 8-bit text of a character column into SQL_C_CHAR, when it fits
  DIRECT_TIMESTAMP,     // a DATE of a timestamp column into SQL_C_TYPE_TIMESTAMP
  DIRECT_DECIMAL_TEXT,  // a NUMBER of a DECIMAL or NUMERIC column into SQL_C_CHAR, when it
                        // fits
};

DirectKind directKindOf(std::uint16_t type, SQLSMALLINT cType, SQLSMALLINT sqlType, bool isUnsigned,
                        bool wide) {
  switch (type) {
    case Or8Type::Number:
    case Or8Type::Varnum:
      // The exact and approximate numeric types are those with a radix.
      if (baseDescriptorRadix(sqlType) == 0) return DIRECT_NONE;
      if (cType == SQL_C_SLONG || (cType == SQL_C_LONG && !isUnsigned)) return DIRECT_INT32;
      if (cType == SQL_C_SBIGINT) return DIRECT_INT64;
      if (cType == SQL_C_DOUBLE) return DIRECT_DOUBLE;
      if (cType == SQL_C_CHAR && (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC)) {
        return DIRECT_DECIMAL_TEXT;
      }
      return DIRECT_NONE;
    case Or8Type::Varchar2:
    case Or8Type::Char:
      return cType == SQL_C_CHAR && !wide &&
                     (sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR)
                 ? DIRECT_TEXT
                 : DIRECT_NONE;
    case Or8Type::Date:
      return cType == SQL_C_TYPE_TIMESTAMP &&
                     (sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TIMESTAMP)
                 ? DIRECT_TIMESTAMP
                 : DIRECT_NONE;
    default:
      return DIRECT_NONE;
  }
}

// The way of `record`'s values into `cType`, worked out when a fact it depends on changed.
[[gnu::always_inline]] inline DirectKind directKindFor(Or8IRDRecord& record, SQLSMALLINT cType,
                                                       bool wide) {
  const bool isUnsigned = (record.m_flags & BaseRecFlags::Unsigned) != 0;
  const std::uint64_t key = std::uint64_t{1} << 63 | std::uint64_t{record.externalType} << 34 |
                            std::uint64_t{static_cast<std::uint16_t>(cType)} << 18 |
                            std::uint64_t{static_cast<std::uint16_t>(record.m_type)} << 2 |
                            std::uint64_t{isUnsigned} << 1 | std::uint64_t{wide};
  if (record.directKey != key) {
    record.directKind = directKindOf(record.externalType, cType, record.m_type, isUnsigned, wide);
    record.directKey = key;
  }
  return static_cast<DirectKind>(record.directKind);
}

// The longest text numberText writes.
constexpr std::size_t NUMBER_TEXT_ROOM = 64;

// "00" to "99": the two decimal characters of each base-100 digit.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (int d = 0; d < 100; ++d) {
    pairs[2 * d] = static_cast<char>('0' + d / 10);
    pairs[2 * d + 1] = static_cast<char>('0' + d % 10);
  }
  return pairs;
}();

// The text of an exact NUMBER as the framework renders its digit record (basenum_target.cpp): a
// sign, the whole digits or "0", and after a point the fraction padded with zeros to `scale`
// places; written from the NUMBER's base-100 digits two characters at a time. Its length, or 0
// for bytes that are not a plain NUMBER in canonical form (the infinities, digits out of range,
// a trailing zero digit) or a text beyond NUMBER_TEXT_ROOM: those take the general path.
std::size_t numberText(const std::uint8_t* number, std::uint32_t n, std::int32_t scale,
                       char* text) {
  if (n == 0 || n > 21) return 0;
  char digits[42];
  std::uint32_t count = 0;
  std::int32_t point = 1;  // the value is 0.digits x 10^point
  bool negative = false;
  if (number[0] == 0x80) {
    if (n != 1) return 0;
    digits[count++] = '0';
  } else {
    negative = (number[0] & 0x80) == 0;
    const std::uint8_t head = negative ? static_cast<std::uint8_t>(~number[0]) : number[0];
    std::uint32_t last = n;
    // A negative NUMBER ends with 102, unless it has all 20 digits.
    if (negative && (n < 21 || number[n - 1] == 102)) --last;
    if (last < 2) return 0;
    for (std::uint32_t i = 1; i < last; ++i) {
      const std::int32_t d = negative ? 101 - number[i] : number[i] - 1;
      if (d < 0 || d > 99 || (i + 1 == last && d == 0)) return 0;
      std::memcpy(digits + count, &DIGIT_PAIRS[2 * d], 2);
      count += 2;
    }
    point = 2 * ((head & 0x7F) - 65 + 1);
    if (head == 0xFF || (negative && head == 0x7F)) return 0;  // the infinities
  }
  const char* first = digits;
  if (count > 1 && first[0] == '0') {
    ++first;
    --count;
    --point;
  }
  if (count > 1 && first[count - 1] == '0') --count;
  const auto length = static_cast<std::int32_t>(count);
  const std::int32_t fraction = length > point ? length - point : 0;
  const std::int32_t places = fraction > scale ? fraction : scale;
  const std::int32_t whole = point > 0 ? point : 1;
  const std::int64_t total = (negative ? 1 : 0) + whole + (places > 0 ? 1 + places : 0);
  if (total > static_cast<std::int64_t>(NUMBER_TEXT_ROOM)) return 0;
  char* at = text;
  if (negative) *at++ = '-';
  if (point <= 0) {
    *at++ = '0';
  } else {
    const std::int32_t shown = point < length ? point : length;
    std::memcpy(at, first, static_cast<std::size_t>(shown));
    at += shown;
    for (std::int32_t i = shown; i < point; ++i) *at++ = '0';
  }
  if (places > 0) {
    *at++ = '.';
    for (std::int32_t i = point; i < 0; ++i) *at++ = '0';
    const std::int32_t from = point > 0 ? point : 0;
    if (from < length) {
      std::memcpy(at, first + from, static_cast<std::size_t>(length - from));
      at += length - from;
    }
    for (std::int32_t i = fraction; i < places; ++i) *at++ = '0';
  }
  return static_cast<std::size_t>(at - text);
}

// DIRECT_DECIMAL_TEXT of the `n` NUMBER bytes at `number`, a value of a column of `scale`, as
// deliverDirect. Out of line: the other ways stay as short as they were.
[[gnu::noinline]] bool deliverDecimalText(const std::uint8_t* number, std::uint32_t n,
                                          SQLSMALLINT scale, std::uint32_t workArounds,
                                          BaseOutString& out, BasePieceState* piece) {
  // WorkArounds 0x10000 strips the zeros of the scale: the general path does that.
  if ((workArounds & 0x10000) != 0) return false;
  char text[NUMBER_TEXT_ROOM];
  // A scale beyond 127 is no scale; a negative one pads nothing.
  const std::size_t written = numberText(number, n, scale > 127 || scale < 0 ? 0 : scale, text);
  return written > 0 && baseDeliverText(out, text, written, piece);
}

// Delivers the `length` bytes at `value` (a value of `record`, not NULL) into `out` straight
// from its fetched form; false, nothing written, for a value the general path must take.
// `record` and `workArounds` (the connection's) are read for DIRECT_DECIMAL_TEXT only.
[[gnu::always_inline]] inline bool deliverDirect(DirectKind kind, std::uint16_t type,
                                                 const std::uint8_t* value, std::uint32_t length,
                                                 const Or8IRDRecord& record,
                                                 const std::uint32_t* workArounds,
                                                 BaseOutString& out, BasePieceState* piece) {
  if (kind == DIRECT_TEXT) return baseDeliverText(out, value, length, piece);
  if (kind == DIRECT_TIMESTAMP) {
    if (length < 7) return false;
    baseDeliverFixed(out, or8DateToTimestamp(value), piece);
    return true;
  }
  // A VARNUM says its length in its first byte.
  const std::uint8_t* number = value;
  std::uint32_t n = length;
  if (type == Or8Type::Varnum) {
    if (length == 0 || value[0] >= length) return false;
    number = value + 1;
    n = value[0];
  }
  if (kind == DIRECT_DECIMAL_TEXT) {
    return deliverDecimalText(number, n, record.m_scale, *workArounds, out, piece);
  }
  if (kind == DIRECT_DOUBLE) {
    TTCScaledNumber scaled;
    double real = 0;
    if (!ttcNumberToScaled(number, n, &scaled) ||
        !baseNearestDouble(scaled.mantissa, scaled.scale, scaled.negative, &real)) {
      return false;
    }
    baseDeliverFixed(out, real, piece);
    return true;
  }
  std::int64_t whole = 0;
  if (!ttcNumberToWholeInt64(number, n, &whole)) return false;
  if (kind == DIRECT_INT64) {
    baseDeliverFixed(out, whole, piece);
    return true;
  }
  if (whole < INT32_MIN || whole > INT32_MAX) return false;
  baseDeliverFixed(out, static_cast<std::int32_t>(whole), piece);
  return true;
}

}  // namespace

NxStatus Or8Statement::serverTextAsUtf8(Or8InternalValue* value) {
  const Or8ServerCharset& charset = connection()->m_serverCharset;
  if (value->type != IT_TEXT || !charset.converts() || value->length <= 0) return NxSuccess;
  const auto* bytes = static_cast<const std::uint8_t*>(value->value);
  const auto n = static_cast<std::uint32_t>(value->length);
  if (Or8ServerCharset::isAscii(bytes, n)) return NxSuccess;
  // A later piece of the value it holds finds it made.
  if (!(m_piece.started() && !m_fillingBoundColumns && bytes == serverTextSource &&
        n == serverTextSourceLength)) {
    const std::size_t room = std::size_t{n} * 3;
    if (room > serverTextRoom) {
      auto* grown = static_cast<std::uint8_t*>(ramAlloc(room));
      if (grown == nullptr) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      ramFree(serverText);
      serverText = grown;
      serverTextRoom = room;
    }
    serverTextLength = charset.toUtf8(bytes, n, serverText);
    serverTextSource = bytes;
    serverTextSourceLength = n;
  }
  value->type = IT_UTF8;
  value->value = serverText;
  value->length = static_cast<SQLLEN>(serverTextLength);
  return NxSuccess;
}

bool Or8Statement::wideText() const {
  const std::uint32_t mode = m_connection->m_unicodeInfo.mode1;
  return mode == 1 || mode == 2;
}

NxStatus Or8Statement::getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) {
  if (m_preparedKind == BaseCatalogResult) return getCatalogData(column, cType, out);
  Or8IRDRecord* record = column <= definedColumnCount && definedColumnCount != NOT_DESCRIBED
                             ? ird()->column(static_cast<SQLSMALLINT>(column))
                             : nullptr;
  if (record == nullptr) {
    addOdbcError(STATE_BAD_COLUMN);
    return NxFailure;
  }
  if (record->currentIndicator == nullptr) {
    addOdbcError(STATE_INVALID_CURSOR);
    return NxFailure;
  }
  const std::uint16_t type = record->externalType;
  const SQLSMALLINT sqlType = record->m_type;
  if (*record->currentIndicator == -1) {
    // A NULL CLOB is the empty string unless TreatEmptyAsNull is on.
    if (type == Or8Type::Clob && (connection()->m_optionFlags & Or8Option::TreatEmptyAsNull) == 0) {
      return convertColumn(column, cType, type, sqlType, "", 0, out, true);
    }
    return convertInternalToC(column, cType, out, nullptr, SQL_NULL_DATA, IT_TEXT, false);
  }
  if (or8IsLongType(type) || (or8IsLobType(type) && useStaticCursor != 0)) {
    return getLongData(column, *record, cType, out);
  }
  if (or8IsLobType(type)) return getLobData(column, *record, cType, out);
  if (record->currentValue == nullptr) {
    addOdbcError(STATE_GENERAL_ERROR);
    return NxFailure;
  }
  std::uint32_t length = record->elementSize;
  if (type == Or8Type::Char) {
    // CHAR keeps no lengths: the value fills its element, zero bytes behind a shorter one.
    // (A VARNUM and a DATE say their length themselves.)
    while (length > 0 && record->currentValue[length - 1] == 0) --length;
  } else if (type != Or8Type::Date && type != Or8Type::Varnum &&
             record->currentReturnLength != nullptr && *record->currentReturnLength < length) {
    length = *record->currentReturnLength;
  }
  BasePieceState* piece = m_fillingBoundColumns ? nullptr : &m_piece;
  if (baseTakesWholeValue(*out, piece)) {
    DirectKind kind = directKindFor(*record, cType, wideText());
    // Text of a converted set goes the converting way unless it is ASCII.
    if (kind == DIRECT_TEXT && connection()->m_serverCharset.converts() &&
        !Or8ServerCharset::isAscii(record->currentValue, length)) {
      kind = DIRECT_NONE;
    }
    if (kind != DIRECT_NONE && deliverDirect(kind, type, record->currentValue, length, *record,
                                             &m_connection->m_workArounds, *out, piece)) {
      return NxSuccess;
    }
  }
  return convertScalar(column, cType, type, sqlType, record->currentValue, length, out);
}

// Kept out of line: its frame (the internal form's scratch space) would otherwise be set up for
// every value that goes the direct way.
[[gnu::noinline]] NxStatus Or8Statement::convertScalar(std::uint16_t column, SQLSMALLINT cType,
                                                       std::uint16_t oracleType,
                                                       SQLSMALLINT sqlType,
                                                       const std::uint8_t* value,
                                                       std::uint32_t length, BaseOutString* out) {
  const bool wide = wideText();
  Or8ValueScratch scratch;
  Or8InternalValue internal;
  if (!internalForm(oracleType, cType, wide, sqlType, value, length, &scratch, &internal) ||
      (internal.type == IT_TEXT && connection()->m_serverCharset.converts() &&
       serverTextAsUtf8(&internal) != NxSuccess)) {
    return NxFailure;
  }
  return convertInternalToC(column, cType, out, internal.value, internal.length, internal.type,
                            wide || cType == SQL_C_WCHAR || internal.type == IT_UTF8);
}

NxStatus Or8Statement::convertColumn(std::uint16_t column, SQLSMALLINT cType,
                                     std::uint16_t oracleType, SQLSMALLINT sqlType,
                                     const void* value, std::uint32_t length, BaseOutString* out,
                                     bool toApplication) {
  const bool wide = wideText();
  const bool convertCodePage = wide || cType == SQL_C_WCHAR;
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  const bool longValue = or8IsLongType(oracleType) || or8IsLobType(oracleType);
  if (!longValue && toApplication) {
    return convertScalar(column, cType, oracleType, sqlType, bytes, length, out);
  }
  if (longValue && toApplication && !isTextOrBinary(cType)) {
    // Another C type reads the start of the value as text (a number, a date ...).
    const std::uint32_t n = length < VIA_TEXT_BYTES ? length : VIA_TEXT_BYTES;
    Or8InternalValue start{wide ? IT_WIDE : IT_TEXT, bytes, static_cast<SQLLEN>(n)};
    if (serverTextAsUtf8(&start) != NxSuccess) return NxFailure;
    return convertInternalToC(column, cType, out, start.value, start.length, start.type,
                              convertCodePage || start.type == IT_UTF8);
  }
  Or8ValueScratch scratch;
  Or8InternalValue internal;
  if (!internalForm(oracleType, cType, wide, sqlType, bytes, length, &scratch, &internal) ||
      (toApplication && serverTextAsUtf8(&internal) != NxSuccess)) {
    return NxFailure;
  }
  if (!toApplication) {
    return convertInternalToC(column, internal.value, internal.length, internal.type);
  }
  // Long values go through the framework's long form where the value needs no code-page work
  // (raw bytes, hexadecimal text, text already in the application's code page): a cut names
  // the column.
  const bool utf8 = internal.type == IT_UTF8;
  if (longValue && (cType == SQL_C_BINARY ||
                    (cType == SQL_C_CHAR && (internal.type == IT_RAW || (!wide && !utf8))))) {
    return convertInternalToCHuge(column, cType, out, internal.value, internal.length,
                                  internal.type);
  }
  return convertInternalToC(column, cType, out, internal.value, internal.length, internal.type,
                            convertCodePage || utf8);
}

NxStatus Or8Statement::getLongData(std::uint16_t column, const Or8IRDRecord& record,
                                   SQLSMALLINT cType, BaseOutString* out) {
  // The buffer holds a 32-bit length word, then the bytes; the word says how long the value
  // was, which may be more than the buffer kept.
  std::uint8_t* buffer = record.longBuffer;
  std::uint32_t room = 0;
  if (useStaticCursor != 0) {
    room = record.elementSize > LENGTH_WORD ? record.elementSize - LENGTH_WORD : 0;
  } else if (record.define != nullptr) {
    room = record.define->valueLength;
  }
  if (buffer == nullptr) {
    addOdbcError(STATE_GENERAL_ERROR);
    return NxFailure;
  }
  std::uint32_t length = 0;
  std::memcpy(&length, buffer, sizeof length);
  if (length > room) length = room;
  std::uint8_t* data = buffer + LENGTH_WORD;
  const std::uint16_t type = record.externalType;
  if (or8IsLobType(type) && length == 0) {
    return emptyLob(column, type, cType, out);
  }
  // The value is translated once, before its first piece.
  if (!m_piece.started() && cType != SQL_C_WCHAR && m_connection->m_translationLibrary != nullptr &&
      length > 0) {
    const SQLSMALLINT as =
        type == Or8Type::Long || type == Or8Type::LongVarchar || type == Or8Type::Clob
            ? SQL_LONGVARCHAR
            : SQL_LONGVARBINARY;
    if (m_connection->toDriver(as, data, static_cast<SQLINTEGER>(length)) != NxSuccess) {
      return NxFailure;
    }
  }
  return convertColumn(column, cType, type, record.m_type, data, length, out, true);
}

NxStatus Or8Statement::emptyLob(std::uint16_t column, std::uint16_t type, SQLSMALLINT cType,
                                BaseOutString* out) {
  const bool emptyIsNull = (connection()->m_optionFlags & Or8Option::TreatEmptyAsNull) != 0;
  if (type == Or8Type::Clob && !emptyIsNull) {
    return convertColumn(column, cType, type, SQL_LONGVARCHAR, "", 0, out, true);
  }
  return convertInternalToC(column, cType, out, nullptr, SQL_NULL_DATA, IT_TEXT, false);
}
