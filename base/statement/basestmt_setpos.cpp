// SQLSetPos and SQLBulkOperations: their checks and the core that walks the rows of the range.
//
// Which way an operation takes is read from the capability word of the statement's cursor type:
// each operation has a bit for the driver's own handling and one for the framework's emulation
// (an INSERT, or an UPDATE or DELETE ... WHERE CURRENT OF, on a child statement). The driver is
// asked first (setPosition); when it does not handle the call the framework runs the core.
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "errors/err.h"

namespace {

constexpr std::uint16_t kStateRowError = 8;
constexpr std::uint16_t kStateNoColumn = 31;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateReadOnly = 84;
constexpr std::uint16_t kStateRowValue = 97;
constexpr std::uint16_t kStateCursorPosition = 99;
constexpr std::uint16_t kStateNotCapable = 102;

// These codes share the m_rowStatus array with SQL_ROW_ADDED, SQL_ROW_UPDATED and SQL_ROW_DELETED,
// so they must keep ODBC's numbering.
constexpr std::uint16_t kRowSuccess = 0;
constexpr std::uint16_t kRowDeleted = 1;
constexpr std::uint16_t kRowMissing = 3;
constexpr std::uint16_t kRowError = 5;
constexpr std::uint16_t kRowSuccessWithInfo = 6;

// Where a row of the range goes on: its fetch again, or its emulated INSERT, DELETE or UPDATE
// left pending (resume points), or the modification that stopped for data at execution.
constexpr std::uintptr_t kResumeRefetch = 0;
// For the three modification points modifySetPosRow merely tests that the point differs from
// kNoPoint; which operation goes on is read from m_setPosOperation.
constexpr std::uintptr_t kResumeInsert = 1;
constexpr std::uintptr_t kResumeDelete = 2;
constexpr std::uintptr_t kResumeUpdate = 3;
constexpr std::uintptr_t kContinueData = 4;
// Marks a row that starts from the beginning, as opposed to one being resumed.
constexpr std::uintptr_t kNoPoint = 5;

// The capability bits of an operation: the driver's own, and the framework's emulation.
struct OperationBits {
  std::uint32_t native;
  // The same operation's native bit shifted left by 16: for SQL_UPDATE 0x1 becomes 0x10000.
  std::uint32_t emulated;
};

// An unknown operation yields no bits, so the callers' mask test comes out zero and they refuse it
// as not capable.
OperationBits operationBits(std::uint16_t operation) {
  switch (operation) {
    case SQL_POSITION:
      return {0x8, 0x80000};
    case SQL_REFRESH:
      return {0x4, 0x40000};
    case SQL_UPDATE:
      return {0x1, 0x10000};
    case SQL_DELETE:
      return {0x2, 0x20000};
    case SQL_ADD:
      return {0x10, 0x100000};
    default:
      return {0, 0};
  }
}

// The capability bits that allow a lock type.
std::uint32_t lockBits(std::uint16_t lockType) {
  // SQL_LOCK_NO_CHANGE is allowed by either of two bits, 0x20 or the same bit shifted by 16; an
  // unknown lock type matches nothing and is refused.
  switch (lockType) {
    case SQL_LOCK_NO_CHANGE:
      return 0x20 | 0x200000;
    case SQL_LOCK_EXCLUSIVE:
      return 0x80;
    case SQL_LOCK_UNLOCK:
      return 0x100;
    default:
      return 0;
  }
}

// SQL_POSITION and SQL_REFRESH are left out, so they pass on read-only cursors and start no
// transaction.
bool modifies(std::uint16_t operation) {
  return operation == SQL_UPDATE || operation == SQL_DELETE || operation == SQL_ADD;
}

// Marks the records from index `from` on as warnings.
void warnFrom(BaseErrorList& list, std::uint32_t from) {
  for (std::uint32_t i = from; i < list.count(); ++i) list.errorAt(i)->setType(ErrorTypeWarning);
}

}  // namespace

// Operations that change no data pass at once. The others need a concurrency that is not read-only
// and a result that did not come from a catalog function.
NxStatus BaseStatement::checkModification(std::uint16_t operation) {
  if (!modifies(operation)) return NxSuccess;
  if (m_stmtOptions.concurrency == SQL_CONCUR_READ_ONLY) {
    addOdbcError(kStateReadOnly);
    return NxFailure;
  }
  if (m_preparedKind == BaseCatalogResult) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLSetPos(SQLSETPOSIROW row, SQLUSMALLINT operation,
                                   SQLUSMALLINT lockType) {
  if (standardEntrance(BASE_API_SQLSETPOS, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // A call that finds an operation pending skips the checks and ignores its arguments: the core
  // goes on with the row and operation stored by the first call.
  if (!isOperationPending()) {
    // SQL_ADD needs no open rowset, because its values come from the bound buffers and not from a
    // fetched row.
    if (operation != SQL_ADD) {
      if (m_state != BaseStmtResultOpen || m_rowsetFirstRow == 0 ||
          m_rowsetFirstRow == BASE_AFTER_LAST) {
        addOdbcError(kStateInvalidCursorState);
        return standardExit(SQL_ERROR, 0);
      }
      if (isForwardOnly()) {
        addOdbcError(kStateCursorPosition);
        return standardExit(SQL_ERROR, 0);
      }
    }
    const std::uint32_t caps = cursorCapabilities();
    const OperationBits bits = operationBits(operation);
    // Both masks must hit. An SQL_UPDATE with SQL_LOCK_NO_CHANGE needs 0x1 or 0x10000 for the
    // operation and 0x20 or 0x200000 for the lock.
    if ((caps & (bits.native | bits.emulated)) == 0 || (caps & lockBits(lockType)) == 0) {
      addOdbcError(kStateNotCapable);
      return standardExit(SQL_ERROR, 0);
    }
    if (checkModification(operation) != NxSuccess) return standardExit(SQL_ERROR, 0);
    // Insert and update take their values from bound columns, so without a binding there is
    // nothing to write; a delete needs none.
    if ((operation == SQL_ADD || operation == SQL_UPDATE) && m_highestBoundColumn == 0) {
      addOdbcError(kStateNoColumn);
      return standardExit(SQL_ERROR, 0);
    }
    // Row 0 stands for the whole rowset, and a cursor can be positioned on just one row.
    if (row == 0 && operation == SQL_POSITION) {
      addOdbcError(kStateCursorPosition);
      return standardExit(SQL_ERROR, 0);
    }
    // A row of SQL_ADD is taken from the bound arrays, which hold the rowset the application
    // set; every other operation works on a row of the rowset fetched.
    if (row > (operation == SQL_ADD ? currentRowsetSize() : m_rowsetSize)) {
      addOdbcError(kStateRowValue);
      return standardExit(SQL_ERROR, 0);
    }
    // 0 means the driver did the work, 1 that it failed; with another answer the call goes on to
    // the core below.
    switch (setPosition(static_cast<std::uint16_t>(row), operation, lockType)) {
      case 0:
        return standardExit(SQL_SUCCESS, 0);
      case 1:
        return standardExit(SQL_ERROR, 0);
      default:
        break;
    }
    // With the driver out of it, row 0 is accepted for update and delete just when the rowset has
    // a single row; SQL_ADD and SQL_REFRESH may still cover many.
    if (row == 0 && currentRowsetSize() >= 2 &&
        (operation == SQL_UPDATE || operation == SQL_DELETE)) {
      addOdbcError(kStateNotCapable);
      return standardExit(SQL_ERROR, 0);
    }
    // Kept in the statement because a resumed or continued call reads them back instead of its own
    // arguments.
    m_setPosRow = row;
    m_setPosOperation = operation;
  }
  bool needData = false;
  if (setPosCore(false, &needData) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (isOperationPending()) return standardExit(SQL_STILL_EXECUTING, 0);
  return standardExit(needData ? SQL_NEED_DATA : SQL_SUCCESS, 0);
}

SQLRETURN BaseStatement::SQLBulkOperations(SQLUSMALLINT operation) {
  if (standardEntrance(BASE_API_SQLBULKOPERATIONS, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  if (!isOperationPending()) {
    const OperationBits bits = operationBits(SQL_ADD);
    // SQL_ADD is the one bulk operation accepted here, and it goes straight to the core without
    // asking setPosition.
    if (operation != SQL_ADD || (cursorCapabilities() & (bits.native | bits.emulated)) == 0) {
      addOdbcError(kStateNotCapable);
      return standardExit(SQL_ERROR, 0);
    }
    if (checkModification(operation) != NxSuccess) return standardExit(SQL_ERROR, 0);
    if (m_highestBoundColumn == 0) {
      addOdbcError(kStateNoColumn);
      return standardExit(SQL_ERROR, 0);
    }
    m_setPosRow = 0;
    m_setPosOperation = SQL_ADD;
  }
  bool needData = false;
  if (setPosCore(false, &needData) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (isOperationPending()) return standardExit(SQL_STILL_EXECUTING, 0);
  return standardExit(needData ? SQL_NEED_DATA : SQL_SUCCESS, 0);
}

// Entered in three ways: a fresh call, a pending operation resumed, or, with `continuing`, a row
// that had waited for data. All three settle first, end and point, then share one loop.
NxStatus BaseStatement::setPosCore(bool continuing, bool* needData) {
  *needData = false;
  const std::uint16_t operation = m_setPosOperation;
  const bool odbc2 = (m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus) != 0;
  SQLULEN n = currentRowsetSize();
  if (n == 0) n = 1;
  // Entries added by growing the array start as missing, so a row that was never fetched is not
  // taken for a usable one.
  if (m_ird->m_rowStatusSize < n) {
    const SQLULEN had = m_ird->m_rowStatusSize;
    if (m_ird->reserveRowStatus(n) != NxSuccess) return failRowModification();
    for (SQLULEN r = had; r < n; ++r) m_ird->m_rowStatus[r] = kRowMissing;
  }

  // A row left pending or waiting for data goes on where it stopped; the range's end was kept.
  SQLULEN first = 0;
  SQLULEN end = 0;
  std::uintptr_t point = kNoPoint;
  if (isOperationPending()) {
    // Popped in the reverse of the order in which the loop pushes: the point comes off first, then
    // the end.
    point = resumePop();
    end = static_cast<SQLULEN>(resumePop());
    first = m_rowInRowset;
  } else if (continuing) {
    point = kContinueData;
    end = m_setPosEnd;
    first = m_rowInRowset;
  } else {
    m_flags1.fetch_and(~BaseStmtFlags1::RowModification);
    // endRowModification puts this state back if the statement is left in one of its
    // data-at-execution states.
    m_stateBeforeData = m_state;
    if (fetchPreamble() != NxSuccess) return NxFailure;
    // The application counts rows from 1, the loop from 0 with an exclusive end: row 3 gives first
    // 2 and end 3.
    if (m_setPosRow > 0) {
      first = m_setPosRow - 1;
      end = m_setPosRow;
    } else if (operation == SQL_ADD && !odbc2) {
      const BaseAXD* ard = m_ard.load();
      end = ard->m_arraySize == 0 ? 1 : ard->m_arraySize;
    } else {
      end = m_rowsetSize;
    }
    if (modifies(operation) && m_connection->startTransactionIfNecessary() != NxSuccess) {
      return NxFailure;
    }
    // The loop overwrites m_rowInRowset with each row it works on, so the cursor's own row is
    // saved in a member, which also outlives a pending return.
    m_setPosRemembered = m_setPosRow > 0 ? first : m_rowInRowset;
  }
  const bool named = m_setPosRow > 0;
  const std::uint32_t caps = cursorCapabilities();
  const bool lockRows =
      (m_flags2 & BaseStmtFlags2::ForUpdate) != 0 || m_stmtOptions.concurrency == SQL_CONCUR_LOCK;

  // The first record of the first failing row stays an error unless another row succeeds.
  std::uint32_t firstError = 0;
  bool anyFailed = false;
  bool anySucceeded = false;
  // Points the error list at the row number of the loop; each way out resets it to null, so later
  // records are not tied to a row.
  m_errorList.m_currentRow = &m_diagRow;
  for (SQLULEN i = first; i < end; ++i) {
    m_diagRow = static_cast<std::int32_t>(i);
    const std::uint32_t before = m_errorList.count();
    bool failed = false;
    std::uintptr_t stopped = kResumeRefetch;
    // A stopped modification is re-entered directly, without a second fetch of its row. A row
    // stopped in its fetch takes the normal path again, as do the rows after the first.
    const NxStatus status = i == first && point != kNoPoint && point != kResumeRefetch
                                ? modifySetPosRow(i, caps, point, &failed, &stopped, needData)
                                : setPosRowOperation(i, named, caps, &failed, &stopped, needData);
    if (status != NxSuccess) {
      m_errorList.m_currentRow = nullptr;
      return failRowModification();
    }
    if (*needData) {
      // The row waits for data at execution: SQLParamData and SQLPutData go on with it.
      m_setPosEnd = end;
      m_errorList.m_currentRow = nullptr;
      return NxSuccess;
    }
    if (isOperationPending()) {
      m_errorList.m_currentRow = nullptr;
      // m_rowInRowset already names the stopped row, so the end of the range and the point are
      // enough to resume.
      if (resumePush(end) != NxSuccess || resumePush(stopped) != NxSuccess) {
        return failRowModification();
      }
      return NxSuccess;
    }
    // Rows that were skipped count here too, since they leave `failed` unset.
    if (!failed) {
      anySucceeded = true;
      continue;
    }
    if (named) {
      // The row's failure has already aborted its modification.
      m_errorList.m_currentRow = nullptr;
      endRowModification(false);
      return NxFailure;
    }
    // The general row error is added last and then moved in front of the row's own records.
    if (odbc2) {
      addOdbcWarning(kStateRowError);
      m_errorList.moveLastErrorToPos(before);
    }
    // If the list held 2 records and the first failing row adds 3, record 2 stays an error and
    // records 3 and 4 become warnings. Later failing rows become warnings entirely.
    if (!anyFailed && !odbc2 && m_errorList.count() > before) {
      firstError = before;
      warnFrom(m_errorList, before + 1);
    } else {
      warnFrom(m_errorList, before);
    }
    anyFailed = true;
  }
  m_errorList.m_currentRow = nullptr;
  endRowModification(false);
  // When no row succeeded, the remaining error makes the call fail; otherwise it is lowered to a
  // warning and the call succeeds. With ODBC 2 row status the records are already warnings, so
  // this step is passed over.
  if (anyFailed && !odbc2 && firstError < m_errorList.count()) {
    if (!anySucceeded) return NxFailure;
    m_errorList.errorAt(firstError)->setType(ErrorTypeWarning);
  }

  if (named) {
    m_rowInRowset = first;
    return NxSuccess;
  }
  // Back to the row the cursor stood on, with the driver positioned on it.
  const SQLULEN remembered = m_setPosRemembered;
  m_rowInRowset = remembered;
  // A remembered row that was just updated or deleted has another status and is not fetched again.
  // After SQL_ADD the fetch is needed if a locked row is held.
  const bool again = operation == SQL_ADD
                         ? m_lockedRow != 0
                         : remembered < m_ird->m_rowStatusSize &&
                               (m_ird->m_rowStatus[remembered] == kRowSuccess ||
                                m_ird->m_rowStatus[remembered] == kRowSuccessWithInfo);
  if (again && m_rowsetFirstRow != 0 && m_rowsetFirstRow != BASE_AFTER_LAST) {
    const std::uint32_t before = m_errorList.count();
    std::uint16_t status = kRowSuccess;
    const std::uint16_t lock = operation != SQL_ADD && operation != SQL_REFRESH && lockRows ? 1 : 0;
    // Rows of the result count from 1: a rowset starting at row 11 with index 2 fetches row 13. A
    // failure here marks the row and leaves warnings, but the call still succeeds.
    if (fetchRowByNumber(m_rowsetFirstRow + remembered, &status, lock) != NxSuccess) {
      setRowStatus(remembered, kRowError);
      if (odbc2) {
        addOdbcWarning(kStateRowError);
        m_errorList.moveLastErrorToPos(before);
      }
      warnFrom(m_errorList, before);
    }
  }
  return NxSuccess;
}

// The flag makes this safe to repeat: once it is cleared, a further call returns at once. It must
// be cleared before the rest runs.
void BaseStatement::endRowModification(bool abort) {
  if ((m_flags1.load() & BaseStmtFlags1::RowModification) == 0) return;
  m_flags1.fetch_and(~BaseStmtFlags1::RowModification);
  if (abort) {
    (void)abortRowModification();
    dropChild();
  }
  auto* column =
      m_needDataParam != 0 && m_needDataParam <= m_ird->highestRecord()
          ? dynamic_cast<BaseIXDRecord*>(m_ird->record(static_cast<SQLSMALLINT>(m_needDataParam)))
          : nullptr;
  if (column != nullptr) column->freeCollection();
  m_needDataParam = 0;
  // Other states are left alone, since the statement did not stop for data.
  if (m_state == BaseStmtNeedData || m_state == BaseStmtParamData || m_state == BaseStmtPutData) {
    m_state = m_stateBeforeData;
  }
}

// Returns NxFailure in every case, so callers can abort and return in one statement.
NxStatus BaseStatement::failRowModification() {
  endRowModification(true);
  return NxFailure;
}

// A row's failure is reported through `failed` while the result stays NxSuccess; that lets the
// caller carry on with the next row.
NxStatus BaseStatement::setPosRowOperation(SQLULEN i, bool named, std::uint32_t caps, bool* failed,
                                           std::uintptr_t* stopped, bool* needData) {
  const std::uint16_t operation = m_setPosOperation;
  // Refreshing the whole rowset neither releases a locked row nor asks for a lock on the rows it
  // fetches.
  const bool wideRefresh = operation == SQL_REFRESH && !named;
  *stopped = kResumeRefetch;
  auto fail = [this, i, failed]() {
    setRowStatus(i, kRowError);
    *failed = true;
    return NxSuccess;
  };

  if (m_lockedRow != 0 && operation != SQL_ADD && !wideRefresh && releaseLockedRow() != NxSuccess) {
    addOdbcError(kStateCursorPosition);
    return fail();
  }
  if (operation != SQL_ADD) {
    const std::uint16_t status = i < m_ird->m_rowStatusSize ? m_ird->m_rowStatus[i] : kRowMissing;
    // There is no row to work on: a named update or delete reports it, while otherwise the row is
    // passed over with its status unchanged.
    if (status == kRowDeleted || status == kRowMissing || status == kRowError) {
      if (named && (operation == SQL_UPDATE || operation == SQL_DELETE)) {
        addOdbcError(kStateCursorPosition);
        return fail();
      }
      return NxSuccess;
    }
    // Set before the fetch, because a fetch left pending is resumed at the row this member names.
    m_rowInRowset = i;
    const bool lockRows =
        (m_flags2 & BaseStmtFlags2::ForUpdate) != 0 || m_stmtOptions.concurrency == SQL_CONCUR_LOCK;
    std::uint16_t fetched = kRowSuccess;
    if (fetchRowByNumber(m_rowsetFirstRow + i, &fetched, !wideRefresh && lockRows ? 1 : 0) !=
        NxSuccess) {
      return fail();
    }
    // `stopped` still holds kResumeRefetch, so the resumed call comes back to this fetch.
    if (isOperationPending()) return NxSuccess;
    if (fetched == kRowDeleted || fetched == kRowMissing) {
      if (operation == SQL_REFRESH) setRowStatus(i, fetched);
      return NxSuccess;
    }
    if (operation == SQL_REFRESH) {
      // The status is stored after the bound buffers are filled, so a failed conversion leaves the
      // row marked as an error.
      if (fillBoundColumns(i) != NxSuccess) return fail();
      setRowStatus(i, fetched);
      return NxSuccess;
    }
  } else {
    m_rowInRowset = i;
  }

  if (operation == SQL_ADD && !named) {
    // Rows the application marked to be left out, on either path.
    const SQLUSMALLINT* ignore = (m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus) != 0
                                     ? m_odbc2RowStatus
                                     : m_ard.load()->m_arrayStatusPtr;
    if (ignore != nullptr && ignore[i] == SQL_ROW_IGNORE) return NxSuccess;
  }
  // SQL_POSITION ends here: fetching the row has already placed the cursor.
  if (!modifies(operation)) return NxSuccess;
  return modifySetPosRow(i, caps, kNoPoint, failed, stopped, needData);
}

// Also the entry for a stopped row, where any point but kNoPoint tells the steps below to go on
// rather than start over.
NxStatus BaseStatement::modifySetPosRow(SQLULEN i, std::uint32_t caps, std::uintptr_t point,
                                        bool* failed, std::uintptr_t* stopped, bool* needData) {
  const std::uint16_t operation = m_setPosOperation;
  const bool emulated = (caps & operationBits(operation).emulated) != 0;
  const bool resume = point != kNoPoint;
  // ADD gives a status only to rows inside the rowset.
  const bool insideRowset = operation != SQL_ADD || i < m_rowsetSize;
  // kRowSuccess as the status means "leave the row's entry as it is"; a failure marks the entry as
  // an error and sets `failed`.
  auto finish = [&](bool ok, std::uint16_t status) {
    if (!ok) {
      if (insideRowset) setRowStatus(i, kRowError);
      *failed = true;
    } else if (status != kRowSuccess && insideRowset) {
      setRowStatus(i, status);
    }
    return NxSuccess;
  };
  const std::uint16_t done = operation == SQL_ADD      ? SQL_ROW_ADDED
                             : operation == SQL_UPDATE ? SQL_ROW_UPDATED
                                                       : SQL_ROW_DELETED;
  if (emulated) {
    bool touched = false;
    const NxStatus status = emulateRowStatement(i, operation, resume, &touched, needData);
    // Pending is tested before the result is recorded, as the row has no outcome yet; the point
    // tells the next call to re-enter here.
    if (status == NxSuccess && isOperationPending()) {
      *stopped = operation == SQL_ADD      ? kResumeInsert
                 : operation == SQL_DELETE ? kResumeDelete
                                           : kResumeUpdate;
      return NxSuccess;
    }
    if (status == NxSuccess && *needData) return NxSuccess;
    // If the child statement touched no row, the status entry is left as it was and the row does
    // not count as failed.
    return finish(status == NxSuccess, touched ? done : kRowSuccess);
  }
  if (operation == SQL_DELETE) return finish(deleteRow() == NxSuccess, done);
  const bool insert = operation == SQL_ADD;
  // Preparation is skipped on resume, because the modification is already under way and its
  // earlier columns have been handled.
  if (!resume && (insert ? prepareForInsert() : prepareForUpdate()) != NxSuccess) {
    return finish(false, kRowSuccess);
  }
  const NxStatus status = modifyRowByColumns(i, insert, resume, needData);
  // A row waiting for data gets no status yet; the call that completes it comes through here again
  // and sets it.
  if (status == NxSuccess && *needData) return NxSuccess;
  return finish(status == NxSuccess, done);
}
