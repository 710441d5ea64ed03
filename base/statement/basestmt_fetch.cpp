// Fetching: SQLFetch, SQLFetchScroll and SQLExtendedFetch over one fetch core that positions the
// rowset, fetches its rows through the driver (or the static cache), fills the bound columns and
// writes the row-status and rows-fetched arrays.
#include <limits>

#include "catalog/basecatalog.h"
#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

// Moves a rowset over the open result and delivers its rows. The three entry points differ in
// where they take the rowset size, the row-count pointer and the status array, then meet in
// fetchCore. That runs fetchPreamble to settle bindings, positionRowset to compute the first row,
// and a loop that fetches and fills each row. Forward-only cursors read through fetchNextRow,
// others through fetchRowByNumber. Row numbers count from 1, with 0 for before the start and
// BASE_AFTER_LAST for past the end. An unfinished row fetch saves its progress on the resume stack
// and continues in the repeated call.
constexpr std::uint16_t kStateRowError = 8;
constexpr std::uint16_t kStateBeforeStart = 13;
constexpr std::uint16_t kStateBadColumn = 19;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateFetchType = 96;
constexpr std::uint16_t kStateRowValue = 97;
constexpr std::uint16_t kStateBadBookmark = 101;
constexpr std::uint16_t kMsgBoundBeyondResult = 6033;
constexpr std::uint16_t kMsgForwardOnly = 6064;

constexpr std::uint16_t kCallerFetch = 1;
constexpr std::uint16_t kCallerFetchScroll = 2;
constexpr std::uint16_t kCallerExtendedFetch = 3;

constexpr std::uint16_t kRowSuccess = 0;
constexpr std::uint16_t kRowDeleted = 1;
constexpr std::uint16_t kRowUpdated = 2;
constexpr std::uint16_t kRowMissing = 3;
constexpr std::uint16_t kRowError = 5;
constexpr std::uint16_t kRowSuccessWithInfo = 6;

// Cursor capabilities: bookmarks are row numbers.
constexpr std::uint32_t kRowNumberBookmarks = 0x400000;

// No record of a failing row has been kept as an error yet.
constexpr std::uintptr_t kNoPosition = static_cast<std::uintptr_t>(-1);

// Marks the records from index `from` on as warnings.
void warnFrom(BaseErrorList& list, std::uint32_t from) {
  // Nothing happens when from equals the count, so passing the index after a row's only record is
  // fine.
  for (std::uint32_t i = from; i < list.count(); ++i) list.errorAt(i)->setType(ErrorTypeWarning);
}

// a + b, held at the largest value instead of wrapping.
std::int64_t addHeld(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    // A sum overflows only if both operands have the same sign, so the sign of b alone tells which
    // limit was crossed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

}  // namespace

// True only when the application asked for a static cursor and the connection's mask leaves that
// cursor to the framework. fetchRowByNumber and SQLMoreResults both decide by it, so they agree on
// where the rows are.
bool BaseStatement::usesStaticCache() const {
  constexpr std::uint32_t kFrameworkStaticCursor = 0x800000;
  return m_stmtOptions.cursorType == SQL_CURSOR_STATIC &&
         (m_connection->m_staticCursorMask & kFrameworkStaticCursor) != 0;
}

// The size in force follows the kind of fetch: the statement option while the ODBC 2 flag is set,
// otherwise the row descriptor's array size. Zero is read as 1, so callers can rely on at least
// one row.
SQLULEN BaseStatement::currentRowsetSize() const {
  SQLULEN size = 1;
  if ((m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus) != 0) {
    size = m_stmtOptions.rowsetSize;
  } else if (BaseAXD* ard = m_ard.load(); ard != nullptr) {
    size = ard->m_arraySize;
  }
  return size == 0 ? 1 : size;
}

// Writes a row's status to the driver's own array, if the row lies within it, and to the
// application's array if there is one. The application's array is not range-checked, so row must
// lie within the rowset.
void BaseStatement::setRowStatus(SQLULEN row, std::uint16_t status) {
  if (m_ird == nullptr) return;
  if (row < m_ird->m_rowStatusSize) m_ird->m_rowStatus[row] = status;
  SQLUSMALLINT* application = (m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus) != 0
                                  ? m_odbc2RowStatus
                                  : m_ird->m_arrayStatusPtr;
  if (application != nullptr) application[row] = status;
}

// Checks that a result is open and brings the bindings up to date before a fresh fetch; a resumed
// fetch skips it. The Rebind flag and each record's NewBinding mark are cleared only on success,
// so a refused binding is refused again at the next fetch.
NxStatus BaseStatement::fetchPreamble() {
  if (m_state != BaseStmtResultOpen || m_numResultCols < 1) {
    addOdbcError(kStateInvalidCursorState);
    return NxFailure;
  }
  BaseAXD* ard = m_ard.load();
  // Whether this statement is on the descriptor's user list: known without the list's lock
  // while the mark under which it last found itself there stands. The mark is read before the
  // list, so that a removal after the look renews it.
  bool registering = false;
  const std::uint64_t mark = ard->userListMark();
  if (ard != m_listedArd || mark != m_listedMark) {
    registering = !ard->isUsedByStatement(this);
    // While registration is outstanding the remembered descriptor stays null, so a fetch that
    // fails before addStatement makes the next one look at the list again.
    m_listedArd = registering ? nullptr : ard;
    m_listedMark = mark;
  }
  if (registering) m_flags1.fetch_or(BaseStmtFlags1::Rebind);
  bool failed = false;
  if ((m_flags1.load() & BaseStmtFlags1::Rebind) != 0) {
    // Bindings changed (or the descriptor did): the fill works them out again.
    m_boundPlanReady = false;
    // Record 0 is the bookmark column; newly binding it is an error while bookmarks are switched
    // off.
    const BaseRecord* bookmark = ard->record(0);
    if (bookmark != nullptr && bookmark->m_dataPtr != nullptr &&
        (bookmark->m_recordFlags & BaseRecordFlags::NewBinding) != 0 &&
        m_stmtOptions.useBookmarks == SQL_UB_OFF) {
      addOdbcError(kStateBadColumn);
      failed = true;
    }
    const bool ansi = (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
    const bool singleRow = currentRowsetSize() == 1;
    const SQLSMALLINT described = m_ird->highestRecord();
    // Recounted from scratch, because an unbound column may have been the highest. Columns beyond
    // the described ones are counted too, so that the check after the loop can refuse them.
    m_highestBoundColumn = 0;
    for (SQLSMALLINT c = 1; c <= ard->highestRecord(); ++c) {
      auto* record = static_cast<BaseAXDRecord*>(ard->record(c));
      if (record->m_dataPtr != nullptr) m_highestBoundColumn = static_cast<std::uint16_t>(c);
      if (c > described || (record->m_recordFlags & BaseRecordFlags::NewBinding) == 0) continue;
      // SQL_C_DEFAULT stays in the application's descriptor: the filler resolves it by the
      // column's type at every fetch, so that a later result of other types reads correctly.
      const SQLSMALLINT sqlType = m_ird->record(c)->m_type;
      const SQLSMALLINT cType = record->m_conciseType == SQL_C_DEFAULT
                                    ? BaseMapSqlTypeToCType(sqlType, ansi)
                                    : record->m_conciseType;
      if (BaseCheckSqlToCConversion(c, sqlType, cType) != NxSuccess) {
        // The binding stays marked, so that every fetch refuses it until it is changed.
        failed = true;
        continue;
      }
      // Binding a column directly is tried only for single-row rowsets.
      if (singleRow && bindFld(static_cast<std::uint16_t>(c)) != NxSuccess) {
        failed = true;
        continue;
      }
      record->m_recordFlags &= ~BaseRecordFlags::NewBinding;
    }
    if (!failed) m_flags1.fetch_and(~BaseStmtFlags1::Rebind);
  }
  // Done last, so that a statement with refused bindings does not join the descriptor's user list.
  if (registering && !failed) {
    if (ard->addStatement(this) != NxSuccess) return NxFailure;
    m_listedArd = ard;
  }
  if (failed) return NxFailure;
  // Hidden columns do not count as bindable: with 5 result columns, 1 of them hidden, a binding on
  // column 5 is refused.
  if (m_highestBoundColumn > m_numResultCols - m_hiddenColumns) {
    addOdbcError(kStateBadColumn, kMsgBoundBeyondResult);
    return NxFailure;
  }
  m_piece.reset();
  m_lastReadColumn = 0;
  return NxSuccess;
}

// Works out the number of the rowset's first row from the old position and stores it. Having no
// data is a success with noData set, not a failure. The old m_rowsetSize is needed to step
// forward, so the caller stores the new size only afterwards.
NxStatus BaseStatement::positionRowset(std::uint16_t orientation, SQLLEN offset, SQLULEN rowsetSize,
                                       std::uint16_t caller, bool* noData) {
  const SQLULEN old = m_rowsetFirstRow;
  const bool beforeStart = old == 0;
  const bool afterEnd = old == BASE_AFTER_LAST;
  const auto n = static_cast<std::int64_t>(rowsetSize);
  const auto k = static_cast<std::int64_t>(offset);
  const auto f = static_cast<std::int64_t>(old);
  auto rows = [this](std::int64_t* count) {
    SQLULEN known = 0;
    if (getNumRowsCached(&known) != NxSuccess) return NxFailure;
    *count = static_cast<std::int64_t>(known);
    return NxSuccess;
  };
  std::int64_t total = 0;
  std::int64_t first = f;
  switch (orientation) {
    case SQL_FETCH_NEXT:
      // The position stays past the end, so repeated SQL_FETCH_NEXT calls keep answering no data.
      if (afterEnd) {
        *noData = true;
        return NxSuccess;
      }
      // Steps over the previous rowset by its own size, not the new one: from row 11 with an old
      // size of 10 the next rowset starts at 21, even if 5 rows are now requested.
      first = beforeStart ? 1 : addHeld(f, static_cast<std::int64_t>(m_rowsetSize));
      break;
    case SQL_FETCH_FIRST:
      first = 1;
      break;
    case SQL_FETCH_LAST:
      if (rows(&total) != NxSuccess) return NxFailure;
      // With 25 rows and a rowset of 10 this gives 16, so the rowset covers rows 16 to 25. With 3
      // rows it gives -6, which is raised to 1 below without a warning.
      first = total - n + 1;
      break;
    case SQL_FETCH_PRIOR:
      if (beforeStart) {
        *noData = true;
        return NxSuccess;
      }
      if (afterEnd) {
        if (rows(&total) != NxSuccess) return NxFailure;
        first = total - n + 1;
      } else {
        // Steps back by the new rowset size: from row 21 with 10 rows the rowset starts at 11.
        first = f - n;
      }
      break;
    case SQL_FETCH_ABSOLUTE:
      if (k == 0) {
        m_rowsetFirstRow = 0;
        *noData = true;
        return NxSuccess;
      }
      if (k < 0) {
        if (rows(&total) != NxSuccess) return NxFailure;
        // A negative offset counts from the end: with 25 rows, -1 gives row 25 and -3 gives row
        // 23.
        first = addHeld(total + 1, k);
      } else {
        first = k;
      }
      break;
    case SQL_FETCH_RELATIVE:
      // Moving further away from the result, or staying put outside it, finds nothing; only a move
      // back towards the rows goes on.
      if ((beforeStart && k <= 0) || (afterEnd && k >= 0)) {
        *noData = true;
        return NxSuccess;
      }
      if (beforeStart) {
        first = k;
      } else if (afterEnd) {
        if (rows(&total) != NxSuccess) return NxFailure;
        first = addHeld(total + 1, k);
      } else {
        first = addHeld(f, k);
      }
      break;
    case SQL_FETCH_BOOKMARK:
      if (m_stmtOptions.useBookmarks == SQL_UB_OFF) {
        addOdbcError(kStateFetchType);
        return NxFailure;
      }
      // Without row-number bookmarks the framework cannot compute a row here, so first keeps the
      // old position.
      if ((cursorCapabilities() & kRowNumberBookmarks) == 0) break;
      if (caller == kCallerFetchScroll) {
        // The framework's bookmarks are row numbers in a 32-bit SQL_C_BOOKMARK value.
        const auto* bookmark = static_cast<const std::uint32_t*>(m_stmtOptions.fetchBookmarkPtr);
        if (bookmark == nullptr) {
          addOdbcError(kStateBadBookmark);
          return NxFailure;
        }
        // SQLFetchScroll adds its offset to the bookmark, so bookmark 12 with offset -2 starts at
        // row 10. The other callers pass the row number itself as the offset.
        first = addHeld(k, static_cast<std::int64_t>(*bookmark));
      } else {
        first = k;
      }
      if (first == 0) {
        m_rowsetFirstRow = 0;
        *noData = true;
        return NxSuccess;
      }
      break;
    default:
      break;
  }
  if (first <= 0) {
    // The target lies before row 1. Moving back from row 1, or by more than a whole rowset or the
    // whole result, gives no data. Otherwise the rowset is cut to begin at row 1: with 10 rows
    // requested from row 5, an offset of -7 gives -2 and becomes 1 with a warning, whereas -11
    // gives no data.
    if ((old == 1 && orientation == SQL_FETCH_PRIOR) ||
        (orientation == SQL_FETCH_RELATIVE && -k > n) ||
        (orientation == SQL_FETCH_ABSOLUTE && -k > total)) {
      m_rowsetFirstRow = 0;
      *noData = true;
      return NxSuccess;
    }
    first = 1;
    if (orientation != SQL_FETCH_LAST) addOdbcWarning(kStateBeforeStart);
  }
  m_rowsetFirstRow = static_cast<SQLULEN>(first);
  return NxSuccess;
}

// Gets the next row of a forward-only result and sets noRow at the end or at the row limit. When
// the driver is still working it returns success with the operation pending, which the caller must
// test before using the result.
NxStatus BaseStatement::fetchNextRow(SQLULEN i, bool* noRow) {
  *noRow = false;
  const SQLULEN maxRows = m_stmtOptions.maxRows;
  // With maxRows 25 and a rowset starting at row 21, index 4 is row 25 and is fetched, while index
  // 5 would be row 26 and is not. A resumed row passed this test before it was suspended.
  if (!isOperationPending() && maxRows != 0 && m_rowsetFirstRow + i > maxRows) {
    *noRow = true;
    return NxSuccess;
  }
  std::uint16_t end = 0;
  if (m_preparedKind == BaseCatalogResult && m_catalogInfo != nullptr) {
    if (m_catalogInfo->fetchNext(&end) != NxSuccess) return NxFailure;
    *noRow = end != 0;
    return NxSuccess;
  }
  if ((m_flags1.load() & BaseStmtFlags1::EndOfData) != 0) {
    *noRow = true;
    return NxSuccess;
  }
  if (fetchRow(&end) != NxSuccess) return NxFailure;
  // The end indicator must not be read until the driver has finished, otherwise the end of data
  // could be missed or noted too early.
  if (isOperationPending()) return NxSuccess;
  if (end != 0) {
    m_flags1.fetch_or(BaseStmtFlags1::EndOfData);
    *noRow = true;
  }
  return NxSuccess;
}

// Fetches one row by number and reports through status whether it is there. A row past the limit
// or the end is kRowMissing with a successful return; failure is kept for real errors.
NxStatus BaseStatement::fetchRowByNumber(SQLULEN row, std::uint16_t* status, std::uint16_t lock) {
  *status = kRowSuccess;
  const SQLULEN maxRows = m_stmtOptions.maxRows;
  if (!isOperationPending() && maxRows != 0 && maxRows < row) {
    *status = kRowMissing;
    return NxSuccess;
  }
  if (m_preparedKind == BaseCatalogResult && m_catalogInfo != nullptr) {
    // The catalog takes a 32-bit number; without this test row 4294967297 would wrap round to row
    // 1.
    if (row > 0xFFFFFFFFu) {
      *status = kRowMissing;
      return NxSuccess;
    }
    return m_catalogInfo->fetchAbsolute(static_cast<std::uint32_t>(row), status);
  }
  const NxStatus fetched =
      usesStaticCache() ? fetchStaticRow(row, status, lock) : fetchRandomRow(row, status, lock);
  if (fetched != NxSuccess) return NxFailure;
  // Remembered only once the row has really been fetched under a lock, not while the fetch is
  // pending or when the row is missing or deleted.
  if (lock != 0 && !isOperationPending() && (*status == kRowSuccess || *status == kRowUpdated)) {
    m_lockedRow = row;
  }
  return NxSuccess;
}

// Fetches a whole rowset for any of the entry points. The row in progress is tracked in
// m_rowInRowset and the rowset in m_rowsetSize, so a suspended fetch needs only three more values
// on the resume stack. One failing row does not end the fetch; it is given an error status and the
// loop goes on.
NxStatus BaseStatement::fetchCore(std::uint16_t orientation, SQLLEN offset, SQLULEN rowsetSize,
                                  std::uint16_t caller, SQLULEN* rowsFetched, bool* noData) {
  *noData = false;
  SQLULEN n = rowsetSize;
  SQLULEN i = 0;
  std::uintptr_t firstErrorPos = kNoPosition;
  std::uintptr_t resumedBefore = kNoPosition;
  // Only a row's fetch resumes (it left three values); the positioning, the row count and the
  // rowset's final positioning are answered by the driver at once.
  if (isOperationPending() && resumeDepth() >= 3) {
    // A resumed fetch skips the preamble that would see a descriptor changed meanwhile: its
    // fills work the bindings out afresh.
    m_boundPlanReady = false;
    // Popped in the reverse order of the pushes in the loop; changing one side means changing the
    // other. The pointer given to the first call replaces the one passed now.
    rowsFetched = reinterpret_cast<SQLULEN*>(resumePop());
    resumedBefore = resumePop();
    firstErrorPos = resumePop();
    n = m_rowsetSize;
    i = m_rowInRowset;
  } else {
    if (fetchPreamble() != NxSuccess) return NxFailure;
    // SQLFetch past the end answers at once, before any lock is released or the driver is called.
    if (caller == kCallerFetch && m_rowsetFirstRow == BASE_AFTER_LAST) {
      if (rowsFetched != nullptr) *rowsFetched = 0;
      *noData = true;
      return NxSuccess;
    }
    // A keyset smaller than the rowset is refused; a keyset size of 0 sets no limit.
    if (m_stmtOptions.cursorType == SQL_CURSOR_KEYSET_DRIVEN && m_stmtOptions.keysetSize != 0 &&
        m_stmtOptions.keysetSize < n) {
      addOdbcError(kStateRowValue);
      return NxFailure;
    }
    if (isForwardOnly() && orientation != SQL_FETCH_NEXT) {
      addOdbcError(kStateFetchType, kMsgForwardOnly);
      return NxFailure;
    }
    if (releaseLockedRow() != NxSuccess) return NxFailure;
    if (m_ird->reserveRowStatus(n) != NxSuccess) return NxFailure;
    // Rows that the loop does not reach keep this status, which is how a short last rowset is
    // reported.
    for (SQLULEN row = 0; row < n; ++row) m_ird->m_rowStatus[row] = kRowMissing;
    // Called while m_rowsetFirstRow and m_rowsetSize still describe the previous rowset.
    if (extendedFetch(orientation, offset) != NxSuccess) return NxFailure;
    if (positionRowset(orientation, offset, n, caller, noData) != NxSuccess) return NxFailure;
    if (*noData) {
      if (rowsFetched != nullptr) *rowsFetched = 0;
      return NxSuccess;
    }
    m_rowsetSize = n;
  }

  const bool lockRows =
      (m_flags2 & BaseStmtFlags2::ForUpdate) != 0 || m_stmtOptions.concurrency == SQL_CONCUR_LOCK;
  const bool retrieve = (m_stmtOptions.flags & BaseStmtOptions::RetrieveData) != 0;
  m_errorList.m_currentRow = &m_diagRow;
  for (; i < n; ++i) {
    m_rowInRowset = i;
    m_diagRow = static_cast<std::int32_t>(i);
    // Records from this index on belong to the current row. A resumed row takes the index saved
    // when it began; the rows after it take the present count.
    const auto before = resumedBefore != kNoPosition ? static_cast<std::uint32_t>(resumedBefore)
                                                     : m_errorList.count();
    resumedBefore = kNoPosition;
    std::uint16_t status = kRowSuccess;
    NxStatus fetched = NxSuccess;
    bool noRow = false;
    if (isForwardOnly()) {
      fetched = fetchNextRow(i, &noRow);
    } else {
      // Only a single-row rowset is locked while being fetched; larger ones ask for the lock when
      // the first row is fetched again at the end.
      fetched = fetchRowByNumber(m_rowsetFirstRow + i, &status, n == 1 && lockRows ? 1 : 0);
      noRow = fetched == NxSuccess && status == kRowMissing;
    }
    if (fetched == NxSuccess && isOperationPending()) {
      if (resumePush(firstErrorPos) != NxSuccess || resumePush(before) != NxSuccess ||
          resumePush(reinterpret_cast<std::uintptr_t>(rowsFetched)) != NxSuccess) {
        m_errorList.m_currentRow = nullptr;
        return NxFailure;
      }
      // The list must not go on pointing at the row counter after the call; each way out of the
      // loop clears the pointer.
      m_errorList.m_currentRow = nullptr;
      return NxSuccess;
    }
    if (noRow) break;
    if (fetched == NxSuccess && retrieve && status != kRowDeleted) fetched = fillBoundColumns(i);
    if (fetched != NxSuccess) {
      status = kRowError;
      // SQLExtendedFetch puts a general row-error record ahead of the row's own records and marks
      // them all as warnings. For the others, the first failing row with a record keeps its first
      // one as an error, and later records become warnings.
      if (caller == kCallerExtendedFetch) {
        addOdbcWarning(kStateRowError);
        m_errorList.moveLastErrorToPos(before);
        warnFrom(m_errorList, before);
      } else if (firstErrorPos == kNoPosition && m_errorList.count() > before) {
        firstErrorPos = before;
        warnFrom(m_errorList, before + 1);
      } else {
        warnFrom(m_errorList, before);
      }
    } else if (status == kRowSuccess && m_errorList.count() > before && !isOdbc2()) {
      // A row fetched with a warning (a column cut, ...); ODBC 2 has no status for it.
      status = kRowSuccessWithInfo;
    }
    m_ird->m_rowStatus[i] = status;
  }
  m_errorList.m_currentRow = nullptr;

  const SQLULEN processed = i;
  bool anySucceeded = false;
  for (SQLULEN row = 0; row < processed; ++row) {
    if (m_ird->m_rowStatus[row] != kRowError) anySucceeded = true;
  }
  // A rowset with at least one row that did not fail counts as a success, so the error kept so far
  // is lowered to a warning too.
  if (anySucceeded && firstErrorPos != kNoPosition && firstErrorPos < m_errorList.count()) {
    m_errorList.errorAt(static_cast<std::uint32_t>(firstErrorPos))->setType(ErrorTypeWarning);
  }
  if (rowsFetched != nullptr) *rowsFetched = processed;
  if (processed == 0) {
    // Not even one row was found, so the rowset is now past the end. The application's status
    // array is left untouched in this case.
    m_rowsetFirstRow = BASE_AFTER_LAST;
    m_rowInRowset = 0;
    *noData = true;
    return NxSuccess;
  }
  SQLUSMALLINT* application = (m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus) != 0
                                  ? m_odbc2RowStatus
                                  : m_ird->m_arrayStatusPtr;
  if (application != nullptr) {
    // Copies all n entries, not just the processed ones: with 10 requested and 4 found, the last 6
    // are written as missing.
    for (SQLULEN row = 0; row < n; ++row) application[row] = m_ird->m_rowStatus[row];
  }
  m_rowInRowset = 0;
  // The loop left the cursor on the last row it asked for. Fetching the first row again puts it
  // back where m_rowInRowset says it is, and takes the lock if rows are to be locked.
  if (!isForwardOnly() && n > 1) {
    std::uint16_t status = kRowSuccess;
    if (fetchRowByNumber(m_rowsetFirstRow, &status, lockRows ? 1 : 0) != NxSuccess) {
      return NxFailure;
    }
  }
  // Fails only when each processed row ended in an error.
  return anySucceeded ? NxSuccess : NxFailure;
}

// Turns the core's outcome into a return code. A failure comes first, and a pending operation
// comes before noData, which has no meaning until the fetch is complete.
SQLRETURN BaseStatement::fetchExit(NxStatus status, bool noData) {
  if (status != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (isOperationPending()) return standardExit(SQL_STILL_EXECUTING, 0);
  return standardExit(noData ? SQL_NO_DATA : SQL_SUCCESS, 0);
}

// Fetches the next rowset with the row descriptor's array size, an unset size counting as 1. On a
// resumed call fetchCore replaces the size and pointer with those of the first call.
SQLRETURN BaseStatement::SQLFetch() {
  if (standardEntrance(BASE_API_SQLFETCH, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  bool noData = false;
  BaseAXD* ard = m_ard.load();
  const SQLULEN size = ard->m_arraySize == 0 ? 1 : ard->m_arraySize;
  const NxStatus status =
      fetchCore(SQL_FETCH_NEXT, 0, size, kCallerFetch, m_ird->m_rowsProcessedPtr, &noData);
  return fetchExit(status, noData);
}

// Does the same as SQLFetch for any orientation. The orientation is passed on unchecked here;
// fetchCore refuses anything but SQL_FETCH_NEXT on a forward-only cursor.
SQLRETURN BaseStatement::SQLFetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  if (standardEntrance(BASE_API_SQLFETCHSCROLL, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  bool noData = false;
  BaseAXD* ard = m_ard.load();
  const SQLULEN size = ard->m_arraySize == 0 ? 1 : ard->m_arraySize;
  const NxStatus status = fetchCore(static_cast<std::uint16_t>(orientation), offset, size,
                                    kCallerFetchScroll, m_ird->m_rowsProcessedPtr, &noData);
  return fetchExit(status, noData);
}

// The ODBC 2 form: size and status array come from the statement option and the arguments, not
// from the descriptors.
SQLRETURN BaseStatement::SQLExtendedFetch(SQLUSMALLINT orientation, SQLLEN offset,
                                          SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
  if (standardEntrance(BASE_API_SQLEXTENDEDFETCH, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // A repeated call that resumes a pending fetch must not replace the status array the fetch began
  // with.
  if (!isOperationPending()) {
    m_odbc2RowStatus = rowStatus;
    m_flags1.fetch_or(BaseStmtFlags1::Odbc2RowStatus);
  }
  bool noData = false;
  const SQLULEN size = m_stmtOptions.rowsetSize == 0 ? 1 : m_stmtOptions.rowsetSize;
  const NxStatus status =
      fetchCore(orientation, offset, size, kCallerExtendedFetch, rowCount, &noData);
  return fetchExit(status, noData);
}
