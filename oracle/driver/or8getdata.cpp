// One column of the current row in the application's C type: the value picked from the block
// buffers by its external type, put into the framework's internal form and converted by the
// framework. LONG values lie whole in their define buffer and are handed over whole, so that the
// framework cuts the pieces where the characters end; LOB values are read from the server piece
// by piece (or8lobdata.cpp).
#include <cstring>

#include "baseconn.h"
#include "err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"
#include "ttc_define.h"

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

}  // namespace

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
  return convertScalar(column, cType, type, sqlType, record->currentValue, length, out);
}

NxStatus Or8Statement::convertScalar(std::uint16_t column, SQLSMALLINT cType,
                                     std::uint16_t oracleType, SQLSMALLINT sqlType,
                                     const std::uint8_t* value, std::uint32_t length,
                                     BaseOutString* out) {
  const bool wide = wideText();
  Or8ValueScratch scratch;
  Or8InternalValue internal;
  if (!internalForm(oracleType, cType, wide, sqlType, value, length, &scratch, &internal)) {
    return NxFailure;
  }
  return convertInternalToC(column, cType, out, internal.value, internal.length, internal.type,
                            wide || cType == SQL_C_WCHAR);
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
    return convertInternalToC(column, cType, out, bytes, n, wide ? IT_WIDE : IT_TEXT,
                              convertCodePage);
  }
  Or8ValueScratch scratch;
  Or8InternalValue internal;
  if (!internalForm(oracleType, cType, wide, sqlType, bytes, length, &scratch, &internal)) {
    return NxFailure;
  }
  if (!toApplication) {
    return convertInternalToC(column, internal.value, internal.length, internal.type);
  }
  // Long values go through the framework's long form where the value needs no code-page work
  // (raw bytes, hexadecimal text, text already in the application's code page): a cut names
  // the column.
  if (longValue &&
      (cType == SQL_C_BINARY || (cType == SQL_C_CHAR && (internal.type == IT_RAW || !wide)))) {
    return convertInternalToCHuge(column, cType, out, internal.value, internal.length,
                                  internal.type);
  }
  return convertInternalToC(column, cType, out, internal.value, internal.length, internal.type,
                            convertCodePage);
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
