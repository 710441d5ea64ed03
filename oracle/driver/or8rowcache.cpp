// The static cursor of an Oracle statement: every row of the executed query fetched at once
// into the statement's row file, where the fetch reads each cached row and column at random.
//
// Per row and column the file holds, one after another: the 16-bit indicator, the 16-bit
// returned length (only for a column that keeps a length array), and the value: the fetch
// element of a fixed-size column, the 4-byte length and the data of a LONG, or of a large
// object, which is read into the column's long buffer and cut at its room.
#include <cstdint>
#include <cstring>
#include <limits>

#include "err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "ttc_lob.h"
#include "ttc_statement.h"

namespace {

// State index of an option value changed.
constexpr std::uint16_t STATE_OPTION_CHANGED = 9;
// Fetch results the caching goes on after.
constexpr TTCStatus ORA_VALUE_TRUNCATED = 1406;
constexpr TTCStatus ORA_NULL_IN_AGGREGATE = 24347;
// The length word in front of a long value.
constexpr std::uint32_t LENGTH_WORD = 4;
// The indicator of a value cut whose length does not fit in the indicator.
constexpr std::int16_t TRUNCATED_TOO_LONG = -2;

bool isLobType(std::uint16_t type) {
  return type == Or8Type::Clob || type == Or8Type::Blob || type == Or8Type::Bfile;
}

bool isLongType(std::uint16_t type) {
  return type == Or8Type::Long || type == Or8Type::LongRaw || type == Or8Type::LongVarchar ||
         type == Or8Type::LongVarraw;
}

// The indicator of a value of `length` units cut to fewer.
std::int16_t truncatedIndicator(std::uint32_t length) {
  return length <= static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max())
             ? static_cast<std::int16_t>(length)
             : TRUNCATED_TOO_LONG;
}

// Reads the large object of the current row into the column's long buffer: the 4-byte length
// and at most `room` bytes of data. *indicator is left alone unless the value had to be cut.
TTCStatus readCachedLob(Or8Connection* conn, TTCStatement* cursor, Or8IRDRecord* record,
                        std::uint32_t room, std::int16_t* indicator) {
  std::uint32_t length = 0;
  TTCStatus status = 0;
  if (record->externalType == Or8Type::Bfile) {
    do {
      status = conn->checkStatus(cursor->lobFileOpen(record->lob, 0));
    } while (status == OR8_WOULD_BLOCK);
    if (status != 0) return status;
  }
  do {
    status = conn->checkStatus(cursor->lobGetLength(record->lob, &length));
  } while (status == OR8_WOULD_BLOCK);
  std::uint32_t count = 0;
  if (status == 0 && length != 0) {
    const std::uint32_t amount = length < room ? length : room;
    do {
      status = conn->checkStatus(
          cursor->lobRead(record->lob, &count, 1, record->longBuffer + LENGTH_WORD, amount));
    } while (status == OR8_WOULD_BLOCK);
    if (status == 0 && length > count) *indicator = truncatedIndicator(length);
  }
  if (record->externalType == Or8Type::Bfile) {
    TTCStatus closed = 0;
    do {
      closed = conn->checkStatus(cursor->lobFileClose(record->lob));
    } while (closed == OR8_WOULD_BLOCK);
    if (status == 0) status = closed;
  }
  if (status == 0) std::memcpy(record->longBuffer, &count, LENGTH_WORD);
  return status;
}

}  // namespace

NxStatus Or8Statement::cacheLongData() {
  Or8Connection* conn = connection();
  cachedRowCount = 0;
  cacheWriteOffset = 0;
  const std::uint16_t columns = definedColumnCount == NOT_DESCRIBED ? 0 : definedColumnCount;
  Or8IRD* descriptor = ird();
  for (std::uint16_t column = 1; column <= columns; ++column) {
    Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
    if (record == nullptr) continue;
    record->indicatorOffsets.deleteContents();
    record->lengthOffsets.deleteContents();
    record->valueOffsets.deleteContents();
    record->indicatorOffsets.setGrowthStep(0);
    record->lengthOffsets.setGrowthStep(0);
    record->valueOffsets.setGrowthStep(0);
  }

  // Writes `n` bytes at the write position, noting it in `offsets`; false when the file or the
  // list cannot take them (the reason posted).
  auto put = [this](NxArrayU32* offsets, const void* bytes, std::uint32_t n) {
    if (offsets->addAtIndex(cacheWriteOffset, offsets->count()) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return false;
    }
    if (longDataFile.tmpWrite(cacheWriteOffset, bytes, n) != NxSuccess) return false;
    cacheWriteOffset += n;
    return true;
  };

  for (;;) {
    TTCStatus status = 0;
    do {
      status = conn->checkStatus(ttcStatement->fetch(1, TTCStatement::FETCH_NORMAL));
    } while (status == OR8_WOULD_BLOCK);
    if (status == ORA_NULL_IN_AGGREGATE) {
      NxErrorKeeper::clearLastError();
    } else if (status != 0 && status != 100 && status != ORA_VALUE_TRUNCATED) {
      return NxFailure;
    }
    const std::uint32_t arrived =
        ttcStatement->rowCount > cachedRowCount ? ttcStatement->rowCount - cachedRowCount : 0;
    if (arrived == 0) {
      m_numRowsCached = static_cast<SQLLEN>(cachedRowCount);
      return NxSuccess;
    }
    for (std::uint32_t row = 0; row < arrived; ++row) {
      for (std::uint16_t column = 1; column <= columns; ++column) {
        Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
        std::int16_t indicator = record->indicators != nullptr ? record->indicators[row] : 0;
        const void* value = nullptr;
        std::uint32_t valueLength = 0;
        if (isLobType(record->externalType) && record->longBuffer != nullptr) {
          // The room StaticCursorLongColBuffLen gives, as for a LONG column.
          const std::uint32_t room = record->elementSize > LENGTH_WORD
                                         ? record->elementSize - LENGTH_WORD
                                         : 0;
          std::uint32_t none = 0;
          std::memcpy(record->longBuffer, &none, LENGTH_WORD);
          if (indicator != -1 &&
              readCachedLob(conn, ttcStatement, record, room, &indicator) != 0) {
            return NxFailure;
          }
          std::uint32_t length = 0;
          std::memcpy(&length, record->longBuffer, LENGTH_WORD);
          value = record->longBuffer;
          valueLength = length + LENGTH_WORD;
        } else if (isLongType(record->externalType) && record->longBuffer != nullptr) {
          std::uint32_t length = 0;
          std::memcpy(&length, record->longBuffer, LENGTH_WORD);
          const std::uint32_t room = record->elementSize > LENGTH_WORD
                                         ? record->elementSize - LENGTH_WORD
                                         : 0;
          if (length > room) length = room;
          value = record->longBuffer;
          valueLength = length + LENGTH_WORD;
        } else if (record->values != nullptr) {
          value = record->values + static_cast<std::uint64_t>(row) * record->elementSize;
          valueLength = record->elementSize;
        }
        bool written = put(&record->indicatorOffsets, &indicator, sizeof indicator);
        if (written && record->returnLengths != nullptr) {
          written = put(&record->lengthOffsets, &record->returnLengths[row],
                        sizeof record->returnLengths[row]);
        }
        if (written) {
          static const std::uint8_t nothing = 0;
          written = put(&record->valueOffsets, value != nullptr ? value : &nothing, valueLength);
        }
        if (!written) {
          // The file is full or the disk failed: the rows so far stay, the caller falls back.
          NxErrorKeeper::clearLastError();
          addOdbcWarning(STATE_OPTION_CHANGED);
          return NxSuccess;
        }
      }
    }
    cachedRowCount += arrived;
    if (status == 100) {
      m_numRowsCached = static_cast<SQLLEN>(cachedRowCount);
      return NxSuccess;
    }
  }
}
