// The statement's resets, SQLFreeStmt and SQLCloseCursor.
#include "catalog/basecatalog.h"
#include "connection/baseconn.h"
#include "statement/basestatic_cache.h"
#include "statement/basestmt.h"

namespace {

constexpr std::uint16_t kStateInvalidCursorState = 44;

// WorkArounds: SQL_CLOSE also unbinds the columns. WorkArounds2: SQL_RESET_PARAMS does nothing.
constexpr std::uint32_t kWaCloseUnbinds = 0x20;
constexpr std::uint32_t kWa2KeepParams = 0x10;

// Internal row statuses that leave no row to unlock: deleted, no row, added, error.
constexpr std::uint16_t kRowDeleted = 1;
constexpr std::uint16_t kRowMissing = 3;
constexpr std::uint16_t kRowAdded = 4;
constexpr std::uint16_t kRowError = 5;

// The flags that a statement back in the allocated state no longer has.
constexpr std::uint32_t kFlags1ClearedByReset =
    BaseStmtFlags1::PositionedEmulation | BaseStmtFlags1::PrepareAgain |
    BaseStmtFlags1::ReturnValueMarker | BaseStmtFlags1::OutputsAsInputs |
    BaseStmtFlags1::ExecuteAgain | BaseStmtFlags1::DriverExecutesArray |
    BaseStmtFlags1::Odbc2RowStatus | BaseStmtFlags1::RowCountNotCached |
    BaseStmtFlags1::DescribeParam;

}  // namespace

// Gives up the lock on the row kept in m_lockedRow, where 0 means none. Both full resets call this
// first, so a failed unlock stops them before they have torn anything down.
NxStatus BaseStatement::releaseLockedRow() {
  if (m_lockedRow == 0) return NxSuccess;
  const SQLULEN row = m_lockedRow;
  // Forgotten before the unlock is tried: after a failure, a repeated reset finds 0 here and goes
  // on instead of failing on the same row again.
  m_lockedRow = 0;
  // Without an IRD the status counts as 0, which is none of the four excluded values, so the
  // unlock is still attempted.
  const std::uint16_t status = m_ird != nullptr ? m_ird->rowStatus(m_rowInRowset) : 0;
  if (status == kRowDeleted || status == kRowMissing || status == kRowAdded ||
      status == kRowError) {
    return NxSuccess;
  }
  if (unlockRandomRow(row) == NxSuccess) return NxSuccess;
  // The failure is also recorded in the row's status, but only within the array's bounds. With a
  // size of 10, row index 9 is written and 10 is not.
  if (m_ird != nullptr && m_rowInRowset < m_ird->m_rowStatusSize) {
    m_ird->m_rowStatus[m_rowInRowset] = kRowError;
  }
  return NxFailure;
}

void BaseStatement::emptyCache() {
  delete m_staticCache;
  m_staticCache = nullptr;
  // The stores are members and are only cut to length 0, so the next result can fill them again.
  for (NxTmpFile& store : m_cache) store.tmpTruncate(0);
  m_cachedRows = 0;
  m_cacheEmpty = true;
}

// Destroys the child statement and its text. The child's own reset comes back here for a child of
// its own, so a chain is taken down from its far end.
void BaseStatement::dropChild() {
  delete m_childText;
  m_childText = nullptr;
  BaseStatement* child = m_childStatement;
  if (child == nullptr) return;
  // Cleared before the child is reset and deleted, so this statement never holds a pointer to a
  // dying child.
  m_childStatement = nullptr;
  (void)child->resetToAllocated(0, 0);
  m_connection->unlinkStatement(child);
  delete child;
}

// Takes the statement back to having no text, plan, result or child. The steps that can fail come
// first; after a failure the texts, cache and fields are still there, but the row lock and some
// flags may already be gone.
NxStatus BaseStatement::resetToAllocated(std::uint16_t drop, std::uint16_t unbind) {
  if (releaseLockedRow() != NxSuccess) return NxFailure;
  if (unbindParams(unbind) != NxSuccess) return NxFailure;
  // RowModification is deliberately not in this mask: the test further down needs it to know that
  // a modification must be aborted.
  m_flags1.fetch_and(~kFlags1ClearedByReset);
  m_flags2 &= ~(BaseStmtFlags2::ForUpdate | BaseStmtFlags2::PositionedEmulation2 |
                BaseStmtFlags2::PositionedByRowId);
  m_paramMarkers = 0;
  m_clauses = 0;

  // Both entries may point to the same object, which must be deleted only once.
  if (m_extraParams[1] != m_extraParams[0]) delete m_extraParams[1];
  delete m_extraParams[0];
  m_extraParams[0] = nullptr;
  m_extraParams[1] = nullptr;
  m_cursorStatement = nullptr;

  if (setToAllocatedState(drop) != NxSuccess) return NxFailure;
  emptyCache();
  deleteFields();
  delete m_catalogInfo;
  m_catalogInfo = nullptr;
  delete m_preparedText;
  m_preparedText = nullptr;
  delete m_textualBinding;
  m_textualBinding = nullptr;
  m_text.unInitialize();
  ramFreeIfSet(m_savedText);
  m_savedText = nullptr;
  m_savedTextLength = 0;

  m_piece.reset();
  m_lastReadColumn = 0;
  m_preparedKind = BaseNothingPrepared;
  m_state = BaseStmtAllocated;
  m_numRowsCached = -1;
  m_errorList.m_cursorRowCount = 0;
  if (m_ird != nullptr) m_ird->m_arrayStatusPtr = m_rowStatusAttr;

  if ((m_flags1.load() & BaseStmtFlags1::RowModification) != 0) {
    (void)abortRowModification();
    m_flags1.fetch_and(~BaseStmtFlags1::RowModification);
  }
  dropChild();
  // A nonzero ownConcurrency is a saved value to put back. Zeroing it makes this happen once, so a
  // later reset does not overwrite a concurrency set in between.
  if (m_stmtOptions.ownConcurrency != 0) {
    m_stmtOptions.concurrency = m_stmtOptions.ownConcurrency;
    m_stmtOptions.ownConcurrency = 0;
  }
  return NxSuccess;
}

// Ends the execution but keeps what another one needs: parameter bindings, fields, the prepared
// and saved texts, and m_preparedKind, so the next close takes this path again.
NxStatus BaseStatement::resetToPrepared() {
  if (releaseLockedRow() != NxSuccess) return NxFailure;
  if (setToPreparedState() != NxSuccess) return NxFailure;
  emptyCache();
  delete m_textualBinding;
  m_textualBinding = nullptr;
  m_text.unInitialize();
  // The next execution reads long columns from their start.
  m_piece.reset();
  m_lastReadColumn = 0;
  m_state = BaseStmtPrepared;
  m_numRowsCached = -1;
  if ((m_flags1.load() & BaseStmtFlags1::RowModification) != 0) {
    (void)abortRowModification();
    m_flags1.fetch_and(~BaseStmtFlags1::RowModification);
  }
  dropChild();
  return NxSuccess;
}

// Drops the plan and its fields only. The prepared and saved texts and m_preparedKind stay, unlike
// in resetToAllocated, as do the cache, the row lock and the child.
NxStatus BaseStatement::dropPreparedPlan() {
  if (unbindParams(0) != NxSuccess) return NxFailure;
  if (setToAllocatedState(0) != NxSuccess) return NxFailure;
  deleteFields();
  delete m_textualBinding;
  m_textualBinding = nullptr;
  m_text.unInitialize();
  m_state = BaseStmtAllocated;
  m_numRowsCached = -1;
  return NxSuccess;
}

// A statement prepared by a separate call can be executed again after the close; one executed
// directly has nothing to return to and goes back to allocated.
NxStatus BaseStatement::closeCursor() {
  return m_preparedKind == BasePreparedByPrepare ? resetToPrepared() : resetToAllocated(0, 0);
}

NxStatus BaseStatement::releaseLongData() {
  if ((m_flags1.load() & BaseStmtFlags1::RowModification) != 0) {
    // A row modification's sequence ends with the row: the cursor stays open.
    endRowModification(true);
    return NxSuccess;
  }
  if (m_ipd != nullptr) {
    // Record 0 is included and highestRecord() is inclusive; the cast yields null for a missing
    // record, which is skipped.
    for (SQLSMALLINT number = 0; number <= m_ipd->highestRecord(); ++number) {
      if (auto* parameter = dynamic_cast<BaseIXDRecord*>(m_ipd->record(number))) {
        parameter->freeCollection();
      }
    }
  }
  if (m_preparedKind == BasePreparedByPrepare) return resetToPrepared();
  // Prepared in some other way than by BasePreparedByPrepare, and not executed: there is no
  // execution to undo, and a reset would lose the preparation.
  if (m_state == BaseStmtPrepared) return NxSuccess;
  return resetToAllocated(0, 0);
}

NxStatus BaseStatement::resetParams() {
  if ((m_connection->m_workArounds2 & kWa2KeepParams) != 0) return NxSuccess;
  if (unbindParams(1) != NxSuccess) return NxFailure;
  BaseAXD* apd = m_apd.load();
  if (apd != nullptr) {
    for (SQLSMALLINT number = 0; number <= apd->highestRecord(); ++number) {
      BaseRecord* record = apd->record(number);
      // The pointers go before the count is lowered, so even if setCount fails no record still
      // refers to the application's buffers.
      record->m_dataPtr = nullptr;
      record->m_indicatorPtr = nullptr;
      record->m_octetLengthPtr = nullptr;
    }
    if (apd->setCount(0) != NxSuccess) return NxFailure;
  }
  if (m_ipd != nullptr) {
    for (SQLSMALLINT number = 0; number <= m_ipd->highestRecord(); ++number) {
      if (auto* parameter = dynamic_cast<BaseIPDRecord*>(m_ipd->record(number))) {
        parameter->m_paramType = SQL_PARAM_TYPE_UNKNOWN;
      }
    }
  }
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLFreeStmt(SQLUSMALLINT option) {
  if (standardEntrance(BASE_API_SQLFREESTMT, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  NxStatus status = NxSuccess;
  switch (option) {
    case SQL_CLOSE:
      // closeCursor does not check the state, so SQL_CLOSE without an open cursor is no error,
      // whereas SQLCloseCursor reports one.
      status = closeCursor();
      if (status == NxSuccess && (m_connection->m_workArounds & kWaCloseUnbinds) != 0) {
        status = unbindColumns();
      }
      break;
    case SQL_DROP: {
      // If the reset fails, the statement stays linked and alive, and the application can still
      // read its errors from the handle.
      if (resetToAllocated(1, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
      standardExit(SQL_SUCCESS, 0);
      // Out of the list first, so that no walk over the statements reaches it while it is
      // destroyed.
      m_connection->unlinkStatement(this);
      // standardExit has already run because it needs the object; from here on no member may be
      // touched, hence the plain return.
      delete this;
      return SQL_SUCCESS;
    }
    case SQL_UNBIND:
      status = unbindColumns();
      break;
    case SQL_RESET_PARAMS:
      status = resetParams();
      break;
    default:
      break;
  }
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseStatement::SQLCloseCursor() {
  if (standardEntrance(BASE_API_SQLCLOSECURSOR, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  if (m_state != BaseStmtExecuted && m_state != BaseStmtResultOpen) {
    addOdbcError(kStateInvalidCursorState);
    return standardExit(SQL_ERROR, 0);
  }
  // An open result not described yet is described now: only a result with columns is a cursor.
  SQLSMALLINT columns = 0;
  if (getNumResultCols(&columns) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // While the description is pending the column count is not settled. An executed UPDATE, for
  // instance, leaves columns at 0 and is refused here although its state passed the first test.
  if (isOperationPending() || columns < 1) {
    addOdbcError(kStateInvalidCursorState);
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(closeCursor() == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}
