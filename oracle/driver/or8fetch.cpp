// Reading a result: the block of rows one fetch round trip brings, walked row by row without
// further round trips, and the rows of a scrollable cursor by number (from the static cursor's
// row file, or refetched by the ROWID of a keyset entry).
#include <cstring>

#include "connection/baseconn.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"
#include "ttc_statement.h"

namespace {

// Server errors a fetch lets pass: a value cut to its define (the column's length says how
// long it was), a NULL skipped by an aggregate, a NULL fetched into a define without indicator.
constexpr TTCStatus ORA_VALUE_TRUNCATED = 1406;
constexpr TTCStatus ORA_NULL_IN_AGGREGATE = 24347;
constexpr TTCStatus ORA_NULL_FETCHED = 1405;

// Row statuses of fetchRandomRow.
constexpr std::uint16_t ROW_SUCCESS = 0;
constexpr std::uint16_t ROW_DELETED = 1;
constexpr std::uint16_t ROW_NOROW = 3;

// The length word in front of a LONG value and of a static cursor's LOB value.
constexpr std::uint32_t LENGTH_WORD = 4;

}  // namespace

bool Or8Statement::keepsCursorAtEnd() const {
  return m_preparedKind == BasePreparedByPrepare ||
         (m_clauses & BaseStmtClauses::ProcedureCall) != 0;
}

NxStatus Or8Statement::fetchRow(std::uint16_t* noRow) {
  *noRow = 0;
  const bool procedureCall = (m_clauses & BaseStmtClauses::ProcedureCall) != 0;
  if ((procedureCall || m_preparedKind == BaseCatalogResult) &&
      (stmtFlags & Or8StmtFlags::ResultEnded) != 0) {
    *noRow = 1;
    return NxSuccess;
  }
  if (m_preparedKind == BaseCatalogResult) {
    bool handled = false;
    if (fetchCatalogRow(noRow, &handled) != NxSuccess) return NxFailure;
    if (handled) return NxSuccess;
  }
  return nextRow(noRow);
}

NxStatus Or8Statement::nextRow(std::uint16_t* noRow) {
  *noRow = 0;
  Or8IRD* descriptor = ird();
  const std::uint16_t columns = definedColumnCount == NOT_DESCRIBED ? 0 : definedColumnCount;
  ++blockRowIndex;
  if (blockRowIndex < blockRowCount) {
    for (std::uint16_t column = 1; column <= columns; ++column) {
      Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
      if (record == nullptr) continue;
      if (record->currentIndicator != nullptr) ++record->currentIndicator;
      if (record->currentReturnLength != nullptr) ++record->currentReturnLength;
      if (record->currentValue != nullptr) record->currentValue += record->elementSize;
    }
    return NxSuccess;
  }
  // A block shorter than asked for was the last: the server has no more rows.
  const bool ended =
      (stmtFlags & Or8StmtFlags::ResultEnded) != 0 ||
      ((stmtFlags & Or8StmtFlags::BlockFetched) != 0 && blockRowCount < rowsPerFetch);
  if (!ended) {
    if (fetchBlock(rowsPerFetch == 0 ? 1 : rowsPerFetch, noRow) != NxSuccess) return NxFailure;
    blockRowIndex = 0;
    if (*noRow == 0) return NxSuccess;
  }
  return endOfResult(noRow);
}

NxStatus Or8Statement::endOfResult(std::uint16_t* noRow) {
  *noRow = 1;
  stmtFlags |= Or8StmtFlags::ResultEnded;
  blockRowCount = 0;
  blockRowIndex = 0;
  if (keepsCursorAtEnd() || ttcStatement == nullptr) return NxSuccess;
  // The defines and locators belong to the cursor that goes: the next execution makes them
  // again.
  Or8IRD* descriptor = ird();
  const std::uint16_t columns = definedColumnCount == NOT_DESCRIBED ? 0 : definedColumnCount;
  for (std::uint16_t column = 1; column <= columns; ++column) {
    Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
    if (record != nullptr) record->define = nullptr;
  }
  return closeCursor(&ttcStatement);
}

NxStatus Or8Statement::fetchBlock(std::uint32_t rows, std::uint16_t* noRow) {
  *noRow = 0;
  if (ttcStatement == nullptr) {
    // The cursor went with a lost connection, not at the end of its rows.
    TTCServer* session = connection()->session();
    if (connection()->isConnectionDead() && session != nullptr) {
      session->addError(TTC_NOT_CONNECTED);
      connection()->postErrors();
      return NxFailure;
    }
    *noRow = 1;
    return NxSuccess;
  }
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->fetch(rows, TTCStatement::FETCH_NORMAL));
  } while (status == OR8_WOULD_BLOCK);
  if (status == ORA_NULL_IN_AGGREGATE) {
    NxErrorKeeper::clearLastError();
  } else if (status != 0 && status != TTC_NO_DATA && status != ORA_VALUE_TRUNCATED) {
    if (m_preparedKind != BasePreparedByPrepare) (void)closeCursor(&ttcStatement);
    return NxFailure;
  }
  stmtFlags |= Or8StmtFlags::BlockFetched;
  const std::uint32_t total = ttcStatement->rowCount;
  blockRowCount = total >= rowsFetchedTotal ? total - rowsFetchedTotal : 0;
  rowsFetchedTotal = total;
  if (blockRowCount != 0) return convertFetchedBlock();
  *noRow = 1;
  return NxSuccess;
}

NxStatus Or8Statement::convertFetchedBlock() {
  Or8IRD* descriptor = ird();
  const std::uint16_t columns = definedColumnCount == NOT_DESCRIBED ? 0 : definedColumnCount;
  const bool translate = m_connection->m_translationLibrary != nullptr;
  for (std::uint16_t column = 1; column <= columns; ++column) {
    Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
    if (record == nullptr) continue;
    record->currentIndicator = record->indicators;
    record->currentReturnLength = record->returnLengths;
    record->currentValue = record->values;
    if (!translate) continue;
    for (std::uint32_t row = 0; row < blockRowCount; ++row) {
      if (translateValue(*record, row) != NxSuccess) return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus Or8Statement::translateValue(const Or8IRDRecord& record, std::uint32_t row) {
  const SQLSMALLINT sqlType = or8TranslationType(record.externalType, record.elementSize);
  if (sqlType == 0 || record.values == nullptr) return NxSuccess;
  if (record.indicators != nullptr && record.indicators[row] == -1) return NxSuccess;
  std::uint32_t length = record.elementSize;
  if (record.returnLengths != nullptr) {
    length = record.returnLengths[row] < record.elementSize ? record.returnLengths[row]
                                                            : record.elementSize;
  }
  std::uint8_t* value = record.values + static_cast<std::uint64_t>(row) * record.elementSize;
  return m_connection->toDriver(sqlType, value, static_cast<SQLINTEGER>(length));
}

NxStatus Or8Statement::fetchRandomRow(SQLULEN row, std::uint16_t* status, std::uint16_t) {
  *status = ROW_NOROW;
  if (row == 0) return NxSuccess;
  if (useKeyset != 0) return fetchKeysetRow(row, status);
  if (row > cachedRowCount) return NxSuccess;
  if (readCachedRow(static_cast<std::uint32_t>(row - 1)) != NxSuccess) return NxFailure;
  *status = ROW_SUCCESS;
  return NxSuccess;
}

NxStatus Or8Statement::readCachedRow(std::uint32_t index) {
  Or8IRD* descriptor = ird();
  const std::uint16_t columns = definedColumnCount == NOT_DESCRIBED ? 0 : definedColumnCount;
  std::uint32_t at = 0;
  if (!cachedRowOffset(index, &at)) return cacheCorrupt();
  for (std::uint16_t column = 1; column <= columns; ++column) {
    Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
    if (record == nullptr) continue;
    if (record->indicators == nullptr) return cacheCorrupt();
    if (longDataFile.tmpRead(at, record->indicators, sizeof(std::int16_t)) != NxSuccess) {
      return NxFailure;
    }
    at += sizeof(std::int16_t);
    if (record->returnLengths != nullptr) {
      if (longDataFile.tmpRead(at, record->returnLengths, sizeof(std::uint16_t)) != NxSuccess) {
        return NxFailure;
      }
      at += sizeof(std::uint16_t);
    }
    record->currentIndicator = record->indicators;
    record->currentReturnLength = record->returnLengths;
    const std::uint16_t type = record->externalType;
    if (or8IsLongType(type) || or8IsLobType(type)) {
      // The length word, then that many bytes into the long buffer. The word may say more
      // than the column kept (a value the server cut): never more than its room is read.
      std::uint32_t length = 0;
      if (longDataFile.tmpRead(at, &length, sizeof length) != NxSuccess) return NxFailure;
      if (record->longBuffer == nullptr || record->elementSize < LENGTH_WORD) return cacheCorrupt();
      const std::uint32_t room = record->elementSize - LENGTH_WORD;
      if (length > room) length = room;
      if (longDataFile.readHuge(at, record->longBuffer, length + LENGTH_WORD) != NxSuccess) {
        return NxFailure;
      }
      at += length + LENGTH_WORD;
      record->currentValue = record->longBuffer;
    } else {
      if (record->values == nullptr) return cacheCorrupt();
      if (record->elementSize != 0 &&
          longDataFile.tmpRead(at, record->values, record->elementSize) != NxSuccess) {
        return NxFailure;
      }
      at += record->elementSize;
      record->currentValue = record->values;
    }
    if (m_connection->m_translationLibrary != nullptr && !or8IsLongType(type) &&
        !or8IsLobType(type) && translateValue(*record, 0) != NxSuccess) {
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus Or8Statement::cacheCorrupt() {
  // The row file does not hold what its offsets promise: a general error, nothing read.
  addOdbcError(60);
  return NxFailure;
}

NxStatus Or8Statement::fetchKeysetRow(SQLULEN row, std::uint16_t* status) {
  if (row > keyset.count()) return NxSuccess;
  const auto* entry = static_cast<const Or8RowId*>(keyset.at(static_cast<std::uint32_t>(row - 1)));
  if (entry == nullptr || refetchRowId == nullptr || ttcStatement == nullptr) {
    return cacheCorrupt();
  }
  std::memcpy(refetchRowId, entry->text, Or8RowId::LENGTH);
  refetchRowId[Or8RowId::LENGTH] = '\0';
  const std::uint32_t before = m_errorList.count();
  TTCStatus result = 0;
  do {
    result = connection()->checkStatus(ttcStatement->execute(0, connection()->m_commitMode));
  } while (result == OR8_WOULD_BLOCK);
  if (result == ORA_NULL_FETCHED) {
    NxErrorKeeper::clearLastError();
    result = 0;
  }
  if (result != 0 && result != TTC_NO_DATA) return NxFailure;
  if ((stmtFlags & Or8StmtFlags::LongColumns) != 0 && defineColumns(false) != NxSuccess) {
    return NxFailure;
  }
  // The refetch is a result of its own: one row, or none when the row has gone.
  do {
    result = connection()->checkStatus(ttcStatement->fetch(1, TTCStatement::FETCH_NORMAL));
  } while (result == OR8_WOULD_BLOCK);
  if (result == ORA_NULL_IN_AGGREGATE || result == ORA_VALUE_TRUNCATED) {
    if (result == ORA_NULL_IN_AGGREGATE) NxErrorKeeper::clearLastError();
    result = 0;
  }
  const bool arrived = (result == 0 || result == TTC_NO_DATA) && ttcStatement->rowCount > 0;
  if (!arrived) {
    // The row no longer exists; what the failed fetch posted is not the application's error.
    if (m_errorList.count() > before && !m_errorList.getLastError()->isWarning()) {
      NxErrorKeeper::clearLastError();
    }
    *status = ROW_DELETED;
    return NxSuccess;
  }
  blockRowCount = 1;
  blockRowIndex = 0;
  rowsFetchedTotal = ttcStatement->rowCount;
  if (convertFetchedBlock() != NxSuccess) return NxFailure;
  *status = ROW_SUCCESS;
  return NxSuccess;
}
