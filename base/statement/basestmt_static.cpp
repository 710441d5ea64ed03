// The framework's static cursor: the driver's whole result read into the statement's four cache
// stores, each value in its internal form, and served from there.
//
// Cell (r, c) of a result of C columns (both from 1) lies at ((r - 1) * C + (c - 1)) * 4 in the
// lengths store (32-bit, -1 for NULL), the offsets store (the value's offset in the values
// store) and the types store (its InternalType); the values follow one another in the values
// store, NULL taking no bytes.
#include <cstring>

#include "descriptor/basecolumn.h"
#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "statement/basestatic_cache.h"
#include "statement/basestmt.h"

namespace {

enum : std::uint32_t { kLengths = 0, kOffsets = 1, kTypes = 2, kValues = 3 };

constexpr std::uint16_t kStateInvalidPosition = 99;
constexpr std::uint16_t kStateGeneral = 60;
constexpr std::uint16_t kRowMissing = 3;

// StaticCursorLongColBuffLen when the connection has not set it.
constexpr std::uint32_t kDefaultLongColumnBytes = 4096;
// Room for the largest fixed-size C value (an interval structure) and the largest internal form
// (a decimal digit record).
constexpr std::uint32_t kFixedRoom = 128;

// The room of the fill's buffers: the longest value cached, its terminator, and any fixed-size
// form.
std::uint32_t valueRoom(std::uint32_t limit) {
  return limit + 2 > kFixedRoom ? limit + 2 : kFixedRoom;
}

std::uint64_t cellOffset(std::uint64_t row, std::uint64_t columns, std::uint64_t column) {
  return ((row - 1) * columns + (column - 1)) * 4;
}

// The bytes of text that a cut value left in front of its terminator (the buffer may end on a
// whole character before the room it had).
SQLLEN textBytes(const unsigned char* text, SQLLEN room, std::uint32_t terminator) {
  if (terminator == 2) {
    SQLLEN units = 0;
    while (units * 2 + 1 < room && (text[units * 2] != 0 || text[units * 2 + 1] != 0)) ++units;
    return units * 2;
  }
  return static_cast<SQLLEN>(
      strnlen(reinterpret_cast<const char*>(text), static_cast<std::size_t>(room)));
}

}  // namespace

NxStatus BaseStatement::getDataAsInternal(std::uint16_t column, unsigned char* buffer,
                                          SQLULEN bufferLength, SQLLEN* length,
                                          InternalType* type) {
  const BaseRecord* described = m_ird->record(static_cast<SQLSMALLINT>(column));
  const SQLSMALLINT sqlType = described != nullptr ? described->m_type : 0;
  const bool isUnsigned =
      described != nullptr && (described->m_flags & BaseRecFlags::Unsigned) != 0;
  // An interval is kept as the driver's text of it, read as such: its literal carries every
  // field and the fraction exactly, whatever the column's precisions.
  const SQLSMALLINT cType =
      BaseSqlTypeToIntervalCode(sqlType) != 0 ? SQL_C_CHAR : BaseMapSqlTypeToCType(sqlType, false);
  const std::uint32_t limit = m_connection->m_staticCursorLongColBuffLen != 0
                                  ? m_connection->m_staticCursorLongColBuffLen
                                  : kDefaultLongColumnBytes;
  const nxUnicodeInfo& modes = m_connection->m_unicodeInfo;
  const std::uint32_t terminator =
      cType == SQL_C_CHAR ? 1 : (cType == SQL_C_WCHAR ? (modes.mode2 == 1 ? 2 : 1) : 0);

  // The driver's value in its C form: text and binary values cut to the limit (the room offered
  // holds the limit and the terminator), fixed-size values whole.
  // The fill lends its buffer; a driver's own call gets one for the call.
  const std::uint32_t scratchSize = valueRoom(limit);
  const bool lent = m_staticCache != nullptr && m_staticCache->scratchBuffer() != nullptr &&
                    m_staticCache->valueSize() >= scratchSize &&
                    buffer != m_staticCache->scratchBuffer();
  unsigned char* scratch =
      lent ? m_staticCache->scratchBuffer() : static_cast<unsigned char*>(ramAlloc(scratchSize));
  if (scratch == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  auto release = [lent, scratch]() {
    if (!lent) ramFree(scratch);
  };
  const bool text = cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
  // A fixed-size value starts from zero bytes, whatever its C form leaves unwritten.
  if (!text && cType != SQL_C_BINARY) std::memset(scratch, 0, kFixedRoom);
  SQLLEN read = 0;
  BaseOutString out(scratch,
                    text ? limit + terminator : (cType == SQL_C_BINARY ? limit : scratchSize));
  out.m_lengthLen = &read;
  // Every cached value is read from its start.
  m_piece.reset();
  m_lastReadColumn = column;
  const std::uint32_t before = m_errorList.count();
  if (getData(column, cType, &out) != NxSuccess) {
    release();
    return NxFailure;
  }
  while (m_errorList.count() > before) delete m_errorList.removeLastError();

  NxStatus status = NxSuccess;
  if (read == SQL_NULL_DATA) {
    *length = -1;
    *type = IT_TEXT;
  } else if (text || cType == SQL_C_BINARY) {
    SQLLEN bytes =
        read < 0 || read > static_cast<SQLLEN>(limit) ? static_cast<SQLLEN>(limit) : read;
    if (text && bytes == static_cast<SQLLEN>(limit) && read != static_cast<SQLLEN>(limit)) {
      bytes = textBytes(scratch, bytes, terminator);
    }
    if (static_cast<SQLULEN>(bytes) > bufferLength) bytes = static_cast<SQLLEN>(bufferLength);
    std::memcpy(buffer, scratch, static_cast<std::size_t>(bytes));
    *length = bytes;
    if (cType == SQL_C_BINARY) {
      *type = IT_RAW;
    } else if (cType == SQL_C_CHAR || modes.mode2 == 0) {
      *type = IT_TEXT;
    } else {
      *type = modes.mode2 == 1 ? IT_UCS2 : IT_UTF8;
    }
  } else {
    // The fixed-size C types are the default ones of their SQL types, so the SQL type's
    // internal form is the value's.
    const InternalType target = BaseInternalTypeOfSqlType(sqlType, isUnsigned);
    if (cType != SQL_C_NUMERIC && read >= 0 && static_cast<SQLULEN>(read) <= bufferLength &&
        read <= static_cast<SQLLEN>(kFixedRoom)) {
      // The integers, the floating-point numbers, the bit, the date and time structures and the
      // GUID have the same bytes in their C form and their internal form.
      std::memcpy(buffer, scratch, static_cast<std::size_t>(read));
      *length = read;
      *type = target;
      release();
      return NxSuccess;
    }
    SQLLEN produced = 0;
    BaseInternalTarget into;
    into.type = target;
    into.buffer = buffer;
    into.size = static_cast<SQLLEN>(bufferLength);
    into.length = &produced;
    const SQLULEN size =
        described != nullptr && baseIsLengthType(sqlType)
            ? described->m_length
            : static_cast<SQLULEN>(described != nullptr ? described->m_precision : 0);
    status = convertCToInternal(cType, size, described != nullptr ? described->m_scale : 0,
                                isUnsigned, scratch, read, sqlType, into, false, column);
    if (status == NxSuccess) {
      *length = produced > static_cast<SQLLEN>(bufferLength) ? static_cast<SQLLEN>(bufferLength)
                                                             : produced;
      *type = target;
    }
  }
  release();
  return status;
}

NxStatus BaseStatement::cacheStaticRows() {
  emptyCache();
  if (m_staticCache == nullptr) {
    m_staticCache = new (std::nothrow) BaseStaticCache(m_cache);
    if (m_staticCache == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  const std::uint32_t limit = m_connection->m_staticCursorLongColBuffLen != 0
                                  ? m_connection->m_staticCursorLongColBuffLen
                                  : kDefaultLongColumnBytes;
  if (m_staticCache->allocate(valueRoom(limit)) != NxSuccess) {
    return NxFailure;
  }
  m_cacheEmpty = false;
  const auto columns = static_cast<std::uint64_t>(m_numResultCols);
  std::uint64_t rows = 0;
  std::uint64_t end = 0;
  auto fail = [this]() {
    emptyCache();
    return NxFailure;
  };
  for (;;) {
    std::uint16_t noRow = 0;
    if (fetchRow(&noRow) != NxSuccess) return fail();
    if (noRow != 0) break;
    ++rows;
    for (std::uint64_t c = 1; c <= columns; ++c) {
      SQLLEN length = 0;
      InternalType type = IT_TEXT;
      if (getDataAsInternal(static_cast<std::uint16_t>(c), m_staticCache->valueBuffer(),
                            m_staticCache->valueSize(), &length, &type) != NxSuccess) {
        return fail();
      }
      const std::uint64_t cell = cellOffset(rows, columns, c);
      const auto stored = static_cast<std::int32_t>(length);
      const auto at = static_cast<std::uint32_t>(end);
      const auto tag = static_cast<std::uint32_t>(type);
      if (m_staticCache->write(kLengths, cell, &stored, 4) != NxSuccess ||
          m_staticCache->write(kOffsets, cell, &at, 4) != NxSuccess ||
          m_staticCache->write(kTypes, cell, &tag, 4) != NxSuccess) {
        return fail();
      }
      if (length > 0) {
        if (m_staticCache->write(kValues, end, m_staticCache->valueBuffer(),
                                 static_cast<std::uint32_t>(length)) != NxSuccess) {
          return fail();
        }
        end += static_cast<std::uint64_t>(length);
      }
    }
  }
  // The driver's cursor is at its end; the rows are the cache's now.
  m_cachedRows = static_cast<std::uint32_t>(rows);
  m_errorList.m_cursorRowCount = static_cast<SQLLEN>(rows);
  return NxSuccess;
}

NxStatus BaseStatement::fetchStaticRow(SQLULEN row, std::uint16_t* status, std::uint16_t) {
  *status = row == 0 || row > m_cachedRows ? kRowMissing : 0;
  return NxSuccess;
}

NxStatus BaseStatement::getStaticData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) {
  const SQLULEN row = m_rowsetFirstRow + m_rowInRowset;
  const auto columns = static_cast<std::uint64_t>(m_numResultCols);
  if (m_staticCache == nullptr || row == 0 || row > m_cachedRows || column == 0 ||
      column > columns) {
    addOdbcError(kStateInvalidPosition);
    return NxFailure;
  }
  const std::uint64_t cell = cellOffset(row, columns, column);
  std::int32_t length = 0;
  if (m_staticCache->read(kLengths, cell, &length, 4) != NxSuccess) return NxFailure;
  if (length < 0) {
    return convertInternalToC(column, cType, out, nullptr, SQL_NULL_DATA, IT_TEXT, true);
  }
  std::uint32_t at = 0;
  std::uint32_t tag = 0;
  if (m_staticCache->read(kOffsets, cell, &at, 4) != NxSuccess ||
      m_staticCache->read(kTypes, cell, &tag, 4) != NxSuccess) {
    return NxFailure;
  }
  unsigned char* value = m_staticCache->valueBuffer();
  if (static_cast<std::uint32_t>(length) > m_staticCache->valueSize() || tag > IT_UTF8) {
    addOdbcError(kStateGeneral);
    return NxFailure;
  }
  if (m_staticCache->read(kValues, at, value, static_cast<std::uint32_t>(length)) != NxSuccess) {
    return NxFailure;
  }
  return convertInternalToC(column, cType, out, value, length, static_cast<InternalType>(tag),
                            true);
}
