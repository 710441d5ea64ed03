// The Informix statement's long parameter values: BYTE, TEXT and smart large objects, and the
// long or binary values an application gives for a character column. Their pieces (or a whole
// value) are gathered into a buffer of the parameter's IPD record (its driver block, ramAlloc),
// which grows as they come, up to the parameter's column size; once the value is complete it
// goes into its slot: a BYTE, TEXT or smart-large-object slot's SQLIBlobValue points at the
// bytes, a character column's slot takes them as its text.
//
// What reaches the server is what its description of the parameter's column asks for (the slot
// set-up in infbind.cpp chose the slot by it); what the value means is the application's
// declaration: text for a character SQL type, bytes for a binary one (see bindLongValue).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "connection/baseconn.h"
#include "convert/basetext.h"
#include "diagnostics/baseerr.h"
#include "errors/err.h"
#include "infconn.h"
#include "infdesc.h"
#include "infstmt.h"
#include "memory/ram.h"
#include "sqli_column.h"
#include "sqli_values.h"
#include "text/numtext.h"

namespace {

constexpr std::uint16_t STATE_TRUNCATED = 4;       // 01004, ODBC 2
constexpr std::uint16_t STATE_TOO_LONG = 32;       // 22001
constexpr std::uint16_t STATE_BAD_CHARACTER = 41;  // 22018
constexpr std::uint32_t LONG_LIMIT = 0x7FFFFFFF;
// The most room taken ahead for pieces an application announced.
constexpr std::uint64_t kMostAnnounced = 64 * 1024 * 1024;

bool isBinarySqlType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

InfStatement::ParamColumn InfStatement::paramColumnOf(const SQLIColumnInfo& slot) {
  if (slot.driverUse[3] == 0) return ParamColumn::Other;
  SQLIColumnInfo described{};
  described.type = describedType(slot);
  described.extendedId = slot.extendedId;
  described.sourceType = slot.sourceType;
  if (sqliIsSmartLob(described)) return ParamColumn::SmartLob;
  switch (sqliBaseType(described.type)) {
    case SQLI_TEXT:
      return ParamColumn::Text;
    case SQLI_BYTE:
      return ParamColumn::Byte;
    case SQLI_CHAR:
    case SQLI_NCHAR:
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR:
    case SQLI_LVARCHAR:
      return ParamColumn::Character;
    case SQLI_UDT_VARIABLE:
      return sqliEffectiveExtendedId(described) == SQLI_XID_LVARCHAR ? ParamColumn::Character
                                                                     : ParamColumn::Other;
    default:
      return ParamColumn::Other;
  }
}

std::uint32_t InfStatement::paramColumnBytes(const SQLIColumnInfo& slot) {
  const std::int32_t length = describedLength(slot);
  switch (sqliBaseType(describedType(slot))) {
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR:
      return static_cast<std::uint32_t>(length) & 0xFF;  // minimum x 256 + maximum
    case SQLI_LVARCHAR:
    case SQLI_UDT_VARIABLE:
      return length > 0 ? static_cast<std::uint32_t>(length) : 0;
    default:
      return 0;
  }
}

bool InfStatement::gathersValue(const SQLIColumnInfo& slot, SQLSMALLINT sqlType) {
  return sqliIsLongValueType(slot.type) || gathersCharacterValue(paramColumnOf(slot), sqlType);
}

bool InfStatement::gathersCharacterValue(ParamColumn column, SQLSMALLINT sqlType) {
  return column == ParamColumn::Character &&
         (sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || isBinarySqlType(sqlType));
}

NxStatus InfStatement::bindLongValue(std::uint16_t parameter, BaseIPDRecord& record,
                                     SQLIColumnInfo& slot, const void* data, SQLLEN length,
                                     ParamBindChunkType chunk) {
  auto& own = static_cast<InfIPDRecord&>(record);
  const SQLSMALLINT cType = record.getCType();
  const bool binary = isBinarySqlType(record.m_type);
  // Pairs of hexadecimal digits; bytes as they are; or anything else (wide text, numbers),
  // gathered as it comes and converted once it is complete.
  const bool hex = binary && cType == SQL_C_CHAR;
  const bool asIs = cType == SQL_C_BINARY || (cType == SQL_C_CHAR && !binary);
  if (chunk == ParamBindWhole || chunk == ParamBindFirst) {
    own.gathered = 0;
    own.hexNibble = -1;
  }
  const std::uint64_t columnSize = record.m_length > 0 ? record.m_length : LONG_LIMIT;
  const std::uint64_t limit = columnSize > LONG_LIMIT ? LONG_LIMIT : columnSize;
  std::uint64_t n = 0;
  if (chunk != ParamBindLast && data != nullptr) {
    SQLLEN given = length;
    if (given == SQL_NTS) {
      given = static_cast<SQLLEN>(
          cType == SQL_C_WCHAR
              ? baseTerminatedTextBytes(baseTextFormOfMode(m_connection->m_unicodeInfo.mode2), data)
              : std::strlen(static_cast<const char*>(data)));
    }
    n = given > 0 ? static_cast<std::uint64_t>(given) : 0;
  }
  // More than the column size: an error, or for an ODBC 2 application a warning and the value
  // cut to `room` of the piece's units.
  const auto beyondLimit = [&](std::uint64_t* units, std::uint64_t room) {
    if (!isOdbc2()) {
      addOdbcError(STATE_TOO_LONG);
      return true;
    }
    addOdbcWarning(STATE_TRUNCATED);
    *units = room;
    return false;
  };

  // A whole value taken as it is stays where the application has it.
  if (chunk == ParamBindWhole && asIs && data != nullptr && sqliIsLongValueType(slot.type) &&
      m_connection->m_translationLibrary == nullptr) {
    if (n > limit && beyondLimit(&n, limit)) return NxFailure;
    auto* value = static_cast<SQLIBlobValue*>(slot.data);
    value->data = static_cast<const std::uint8_t*>(data);
    value->length = static_cast<std::uint32_t>(n);
    return NxSuccess;
  }
  // An empty value has a buffer too. Pieces to come take the room the application announced
  // for them (its long-data limit), so that gathering them copies each byte once.
  std::uint64_t ahead = 1;
  if (chunk == ParamBindFirst && record.m_longDataLimit > 0) {
    ahead = static_cast<std::uint64_t>(record.m_longDataLimit) / (hex ? 2 : 1);
    if (ahead > kMostAnnounced) ahead = kMostAnnounced;
  }
  if ((chunk == ParamBindWhole || chunk == ParamBindFirst) &&
      growLongBuffer(own, ahead > 0 ? ahead : 1) != NxSuccess) {
    return NxFailure;
  }

  if (n > 0 && hex) {
    const char* digits = static_cast<const char*>(data);
    const std::uint64_t pending = own.hexNibble >= 0 ? 1 : 0;
    const std::uint64_t room = limit > own.gathered ? limit - own.gathered : 0;
    if ((pending + n) / 2 > room) {
      std::uint64_t bytes = 0;
      if (beyondLimit(&bytes, room)) return NxFailure;
      // The digits of the bytes that fit; no half byte is left.
      n = bytes * 2 > pending ? bytes * 2 - pending : 0;
    }
    if (growLongBuffer(own, own.gathered + (pending + n) / 2 + 1) != NxSuccess) return NxFailure;
    auto* at = static_cast<std::uint8_t*>(own.driverInfo) + own.gathered;
    std::uint64_t i = 0;
    if (pending != 0 && n > 0) {
      const int low = hexDigit(digits[0]);
      if (low < 0) return addOdbcError(STATE_BAD_CHARACTER), NxFailure;
      *at++ = static_cast<std::uint8_t>(own.hexNibble << 4 | low);
      own.hexNibble = -1;
      ++own.gathered;
      i = 1;
    }
    const std::uint64_t pairs = (n - i) / 2;
    if (pairs > 0 &&
        dehexifyHuge(at, digits + i, static_cast<std::uint32_t>(pairs * 2)) != NxSuccess) {
      resetLastErrorSqlState(STATE_BAD_CHARACTER);
      return NxFailure;
    }
    own.gathered += static_cast<std::uint32_t>(pairs);
    if (i + pairs * 2 < n) {
      // The last digit waits for the next piece's first.
      own.hexNibble = static_cast<std::int16_t>(hexDigit(digits[n - 1]));
      if (own.hexNibble < 0) return addOdbcError(STATE_BAD_CHARACTER), NxFailure;
    }
  } else if (n > 0) {
    // Wide text counts its column size in characters, two bytes each, and as hexadecimal
    // digits of bytes two characters a byte; other C types are checked by their conversion.
    const std::uint64_t perUnit = cType == SQL_C_WCHAR ? (binary ? 4 : 2) : 1;
    if (asIs || cType == SQL_C_WCHAR) {
      const std::uint64_t most = limit * perUnit;
      const std::uint64_t room = most > own.gathered ? most - own.gathered : 0;
      if (n > room && beyondLimit(&n, room)) return NxFailure;
    }
    if (growLongBuffer(own, own.gathered + n) != NxSuccess) return NxFailure;
    std::memcpy(static_cast<std::uint8_t*>(own.driverInfo) + own.gathered, data,
                static_cast<std::size_t>(n));
    own.gathered += static_cast<std::uint32_t>(n);
  }
  if (chunk == ParamBindFirst || chunk == ParamBindNext) return NxSuccess;
  return finishGathered(parameter, own, slot);
}

NxStatus InfStatement::finishGathered(std::uint16_t parameter, InfIPDRecord& record,
                                      SQLIColumnInfo& slot) {
  const SQLSMALLINT cType = record.getCType();
  const bool binary = isBinarySqlType(record.m_type);
  if (binary && cType == SQL_C_CHAR && record.hexNibble >= 0) {
    // Every byte is two digits: a lone last digit is no byte.
    record.hexNibble = -1;
    addOdbcError(STATE_BAD_CHARACTER);
    return NxFailure;
  }
  const bool converted = cType != SQL_C_BINARY && cType != SQL_C_CHAR;
  if (converted && record.gathered > 0) {
    // Text for a character SQL type, bytes for a binary one, from what was gathered into a
    // buffer of its own, which then takes the gathered one's place. Wide text takes at most one
    // and a half times its bytes in the 8-bit form, and a number or date its text.
    const std::uint32_t gathered = record.gathered;
    const std::uint64_t room = 2 * static_cast<std::uint64_t>(gathered) + 64;
    void* out = ramAlloc(static_cast<std::size_t>(room));
    if (out == nullptr) return NxErrorKeeper::addMemoryError(), NxFailure;
    SQLLEN produced = 0;
    BaseInternalTarget target;
    target.type = binary ? IT_RAW : IT_TEXT;
    target.buffer = out;
    target.size = static_cast<SQLLEN>(room);
    target.length = &produced;
    // The pieces were held to the column size as they came, in the application's units (a
    // wide text's characters): the conversion takes the whole value.
    if (convertCToInternal(cType, static_cast<SQLULEN>(target.size), record.m_scale,
                           (record.m_flags & BaseRecFlags::Unsigned) != 0, record.driverInfo,
                           static_cast<SQLLEN>(gathered), record.m_type, target, true,
                           parameter) != NxSuccess) {
      ramFree(out);
      return NxFailure;
    }
    ramFree(record.driverInfo);
    record.driverInfo = out;
    record.driverInfoLength = static_cast<std::uint32_t>(room);
    record.gathered = static_cast<std::uint32_t>(produced);
  }
  if (sqliIsLongValueType(slot.type)) {
    auto* value = static_cast<SQLIBlobValue*>(slot.data);
    value->data = static_cast<const std::uint8_t*>(record.driverInfo);
    value->length = record.gathered;
    return translateValue(record, slot);
  }
  // A character column's text: no NUL inside it, and in an INSERT no more than the column holds.
  const std::uint32_t n = record.gathered;
  const auto* text = static_cast<const char*>(record.driverInfo);
  if (n > 0 && std::memchr(text, 0, n) != nullptr) {
    addOdbcError(STATE_BAD_CHARACTER);
    return NxFailure;
  }
  const std::uint32_t most = isInsert != 0 ? paramColumnBytes(slot) : 0;
  if (most > 0 && n > most) {
    addOdbcError(STATE_TOO_LONG);
    return NxFailure;
  }
  if (slot.dataSize < n + 1) {
    void* grown = std::realloc(slot.data, n + std::size_t{1});
    if (grown == nullptr) return NxErrorKeeper::addMemoryError(), NxFailure;
    slot.data = grown;
    slot.dataSize = n + 1;
  }
  if (n > 0) std::memcpy(slot.data, text, n);
  static_cast<char*>(slot.data)[n] = '\0';
  const std::uint8_t base = sqliBaseType(slot.type);
  if (base == SQLI_VARCHAR || base == SQLI_NVARCHAR) slot.length = static_cast<std::int32_t>(n);
  return translateValue(record, slot);
}

NxStatus InfStatement::growLongBuffer(InfIPDRecord& record, std::uint64_t size) {
  if (size <= record.driverInfoLength && record.driverInfo != nullptr) return NxSuccess;
  std::uint64_t capacity = record.driverInfoLength < 4 ? 4 : record.driverInfoLength;
  while (capacity < size) capacity *= 2;
  if (capacity > LONG_LIMIT) capacity = size;
  // Nothing gathered yet: nothing to keep.
  if (record.gathered == 0) {
    ramFree(record.driverInfo);
    record.driverInfo = nullptr;
  }
  if (record.driverInfo == nullptr) {
    record.driverInfo = ramAlloc(static_cast<std::size_t>(capacity));
    if (record.driverInfo == nullptr) return NxErrorKeeper::addMemoryError(), NxFailure;
  } else if (ramResize(&record.driverInfo, static_cast<std::size_t>(capacity)) != NxSuccess) {
    return NxErrorKeeper::addMemoryError(), NxFailure;
  }
  record.driverInfoLength = static_cast<std::uint32_t>(capacity);
  return NxSuccess;
}
