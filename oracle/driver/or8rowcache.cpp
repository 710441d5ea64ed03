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

#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"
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

// The indicator of a value of `length` units cut to fewer.
std::int16_t truncatedIndicator(std::uint32_t length) {
  return length <= static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max())
             ? static_cast<std::int16_t>(length)
             : TRUNCATED_TOO_LONG;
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
        if (or8IsLobType(record->externalType) && record->longBuffer != nullptr) {
          // The room StaticCursorLongColBuffLen gives, as for a LONG column.
          const std::uint32_t room =
              record->elementSize > LENGTH_WORD ? record->elementSize - LENGTH_WORD : 0;
          std::uint32_t bytes = 0;
          if (indicator != -1) {
            // The whole object up to the room; a longer one is cut and says so.
            std::uint32_t lobLength = 0;
            std::uint32_t units = 0;
            if (readLob(record->lob, record->externalType, &lobLength, 1,
                        record->longBuffer + LENGTH_WORD, room, room, &units,
                        &bytes) != NxSuccess) {
              return NxFailure;
            }
            if (lobLength > units) indicator = truncatedIndicator(lobLength);
          }
          std::memcpy(record->longBuffer, &bytes, LENGTH_WORD);
          std::uint32_t length = 0;
          std::memcpy(&length, record->longBuffer, LENGTH_WORD);
          value = record->longBuffer;
          valueLength = length + LENGTH_WORD;
        } else if (or8IsLongType(record->externalType) && record->longBuffer != nullptr) {
          std::uint32_t length = 0;
          std::memcpy(&length, record->longBuffer, LENGTH_WORD);
          const std::uint32_t room =
              record->elementSize > LENGTH_WORD ? record->elementSize - LENGTH_WORD : 0;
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
