// The statement's side of the catalog functions: the entry bracket, the result columns, the
// result chain, the row loop over the driver's query and the serving of the rows.
#include <cstring>

#include "catalog/basecatalog.h"
#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "errors/err.h"

namespace {

// Carries a catalog function from its entry to the serving of its rows. catalogEntry brackets the
// call and keeps its arguments on the resume stack while the driver still works. The head on top
// of the m_catalogInfo chain collects the rows: runCatalogQuery runs the driver's hook, fetches
// through readCatalogRows and sorts, and the head reads columns with getCatalogColumn.
// getCatalogData then serves the current row. Resume values come back last in, first out, and
// NxSuccess can also mean that work is pending, so callers test isOperationPending before they go
// on.
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateTruncated = 4;

// Room of one piece of a text column read from the driver.
constexpr std::size_t kPieceRoom = 256;

// The wide form of a character type, for applications that read the catalog in wide text.
SQLSMALLINT wideFormOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
      return SQL_WCHAR;
    case SQL_VARCHAR:
      return SQL_WVARCHAR;
    case SQL_LONGVARCHAR:
      return SQL_WLONGVARCHAR;
    default:
      return type;
  }
}

// The long character types are not listed, so getCatalogColumn leaves its text null for such a
// column.
bool isCharacterType(SQLSMALLINT type) {
  return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
}

// Whether the last record of the calling thread's current list is the truncation warning a
// piece of text posts.
bool lastIsTruncation(BaseErrorList& list) {
  // The cast gives null for an empty list and for a record of another class, and both count as no
  // truncation.
  const auto* last = dynamic_cast<const BaseError*>(list.getLastError());
  return last != nullptr && last->isWarning() && last->stateIndex() == kStateTruncated;
}

}  // namespace

// ---- The entry bracket.

SQLRETURN BaseStatement::catalogEntry(std::uint16_t functionId, std::uintptr_t* arguments,
                                      std::uint32_t count, CatalogRun run) {
  if (standardEntrance(functionId, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (startCatalogFunction() != NxSuccess) return standardExit(SQL_ERROR, 0);
  // The saved arguments replace those of the repeated call. They were pushed first to last, so
  // they are popped last to first, which leaves the inner function's resume point on top for it to
  // pop.
  if (isOperationPending()) {
    for (std::uint32_t i = count; i > 0; --i) arguments[i - 1] = resumePop();
  }
  bool failed = run(*this, arguments) != NxSuccess;
  // The inner function has pushed its resume point by now, so the arguments go above it. A push
  // that fails turns the whole call into a failure, because a half-filled stack could not be
  // resumed.
  if (!failed && isOperationPending()) {
    for (std::uint32_t i = 0; i < count && !failed; ++i) {
      failed = resumePush(arguments[i]) != NxSuccess;
    }
    if (!failed) return standardExit(SQL_STILL_EXECUTING, 0);
  }
  if (failed) {
    // Nothing of the failed call may be resumed.
    setOperationPending(false);
    while (resumeDepth() > 0) (void)resumePop();
    (void)resetToAllocated(0, 0);
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(SQL_SUCCESS, 0);
}

// A pending call keeps its state untouched, since a reset would lose the query it waits for. An
// open result is refused, and any other state than allocated is reset first.
NxStatus BaseStatement::startCatalogFunction() {
  if (isOperationPending()) return NxSuccess;
  if (m_state == BaseStmtResultOpen) {
    addOdbcError(kStateInvalidCursorState);
    return NxFailure;
  }
  if (m_state != BaseStmtAllocated && resetToAllocated(0, 0) != NxSuccess) return NxFailure;
  m_preparedKind = BaseCatalogResult;
  return NxSuccess;
}

// ---- The result's columns and the chain of results.

NxStatus BaseStatement::setCatalogColumns(std::uint16_t count, const BaseCatalogColumn* table,
                                          int catalogColumn) {
  if (allocArrays(count, 0x1) != NxSuccess) return NxFailure;
  // Wide types are described only when a Unicode mode is on and the application is not an ANSI
  // one; the types in the table are the narrow ones.
  const bool wide = (m_connection->m_flags2 & BaseConnFlags2::UnicodeModes) != 0 &&
                    (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) == 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const BaseCatalogColumn& column = table[i];
    auto* record = static_cast<BaseIRDRecord*>(m_ird->record(static_cast<SQLSMALLINT>(i + 1)));
    // A name left from an earlier result is freed only if the record owns it. The new name points
    // into the caller's column table, so it is marked as not owned and that table must outlive the
    // record.
    if ((record->m_recordFlags & BaseRecordFlags::NameNotOwned) == 0) ramFreeIfSet(record->m_name);
    record->m_name = const_cast<char*>(column.name);
    record->m_recordFlags |= BaseRecordFlags::NameNotOwned;
    record->m_type = wide ? wideFormOf(column.type) : column.type;
    record->m_precision = column.size;
    record->m_length = static_cast<SQLULEN>(column.size);
    record->m_octetLength = baseIsLengthType(record->m_type) ? column.size : 0;
    record->m_nullable = column.nullable;
    record->m_scale = 0;
    record->m_flags = 0;
    record->m_searchable = 0;
    record->m_updatable = 0;
    record->m_irdFlags &= ~BaseIRDRecord::KeyColumn;
  }
  // catalogColumn counts from 1, and 0 says that the result has no catalog column to widen.
  if ((m_connection->m_flags1 & BaseConnFlags1::UseLongQualifiers) != 0 && catalogColumn > 0 &&
      catalogColumn <= count) {
    m_ird->record(static_cast<SQLSMALLINT>(catalogColumn))->m_precision = 255;
  }
  m_numResultCols = static_cast<SQLSMALLINT>(count);
  m_hiddenColumns = 0;
  m_flags2 |= BaseStmtFlags2::ResultDescribed;
  applyDefaultPrecisions();
  m_flags2 |= BaseStmtFlags2::CaptureParamDescriptions;
  return NxSuccess;
}

// Takes ownership of the head even on failure, so the caller must not touch it after NxFailure.
// The first head describes its columns in the statement's own IRD; a nested one gets a fresh IRD
// and keeps the outer one, with its column count, for popCatalogResult.
NxStatus BaseStatement::pushCatalogResult(BaseCatalogInfo* head) {
  head->m_savedColumnCount = m_numResultCols;
  if (m_catalogInfo != nullptr) {
    BaseIRD* fresh = nullptr;
    if (allocIRD(&fresh) != NxSuccess) {
      delete head;
      return NxFailure;
    }
    head->m_savedIrd = m_ird;
    head->m_hasSavedIrd = true;
    m_ird = fresh;
  }
  m_numResultCols = 0;
  m_hiddenColumns = 0;
  m_flags2 &= ~BaseStmtFlags2::ResultDescribed;
  head->m_next = m_catalogInfo;
  m_catalogInfo = head;
  return NxSuccess;
}

void BaseStatement::popCatalogResult() {
  BaseCatalogInfo* head = m_catalogInfo;
  if (head == nullptr) return;
  // The head is unlinked before it is deleted, so m_catalogInfo does not point at a dying object
  // while the destructor runs.
  m_catalogInfo = head->m_next;
  head->m_next = nullptr;
  // The head's destructor deletes the IRD in use and puts the saved one back.
  delete head;
  m_flags2 |= BaseStmtFlags2::ResultDescribed;
}

NxStatus BaseStatement::finishCatalogFunction() {
  executeFinalize();
  // A name the statement already has is kept, and a result without described columns gets none.
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0 &&
      m_cursorName == nullptr) {
    return generateCursorName();
  }
  return NxSuccess;
}

// The sense is inverted against the other operations: true means that the reset failed.
bool BaseStatement::resetCatalogStatement() { return setToAllocatedState(0) != NxSuccess; }

// ---- Reading the driver's rows.

NxStatus BaseStatement::readCatalogRows(BaseCatalogInfo* head) {
  for (;;) {
    std::uint16_t noMoreRows = 0;
    if (fetchRow(&noMoreRows) != NxSuccess) return NxFailure;
    // Tested before noMoreRows, because a pending fetch has not yet said whether there is a row.
    // The 2 tells the resumed call to go on fetching without running the query again.
    if (isOperationPending()) return resumePush(2);
    if (noMoreRows != 0) return NxSuccess;
    if (head->readDriverRow() != NxSuccess) return NxFailure;
  }
}

BaseCatalogInfo* BaseStatement::resumedCatalogHead(std::uintptr_t* resumePoint) {
  *resumePoint = 0;
  if (!isOperationPending()) return nullptr;
  *resumePoint = resumePop();
  return m_catalogInfo;
}

NxStatus BaseStatement::runCatalogQuery(BaseCatalogInfo* head, std::uintptr_t resumePoint,
                                        CatalogHook hook) {
  // 0 is a first call and 1 a hook that was still pending, which is called again. With 2 the query
  // has already run and only the fetching goes on.
  if (resumePoint <= 1) {
    if ((this->*hook)() != NxSuccess) return NxFailure;
    if (isOperationPending()) return resumePush(1);
    if (finishCatalogFunction() != NxSuccess) return NxFailure;
  }
  if (readCatalogRows(head) != NxSuccess) return NxFailure;
  if (isOperationPending()) return NxSuccess;
  // The rows are held by the head, so the driver's query can be closed before they are sorted.
  if (resetCatalogStatement()) return NxFailure;
  if (baseSortCatalogRows(head, false) != NxSuccess) return NxFailure;
  executeFinalize();
  return NxSuccess;
}

NxStatus BaseStatement::getCatalogColumn(std::uint16_t column, char** text) {
  *text = nullptr;
  // A column that the driver's query lacks or returns in another type reads as NULL and is no
  // error.
  const BaseRecord* record = column <= m_ird->highestRecord() ? m_ird->record(column) : nullptr;
  if (record == nullptr || !isCharacterType(record->m_type)) return NxSuccess;
  // A new column is read from its start, in pieces until the driver has delivered the whole
  // value: no text is cut at a fixed size.
  m_piece.reset();
  m_lastReadColumn = 0;
  NxString value;
  for (;;) {
    char buffer[kPieceRoom];
    SQLLEN length = 0;
    BaseOutString out(buffer, sizeof buffer);
    out.m_lengthLen = &length;
    // The count shows whether this getData posted a record, so a warning that was there before is
    // never removed.
    const std::int32_t before = m_errorList.recordCount();
    if (getData(column, SQL_C_CHAR, &out) != NxSuccess) return NxFailure;
    // NULL leaves the text null, while an empty value ends in an allocated empty text, so the two
    // stay distinct.
    if (length == SQL_NULL_DATA) return NxSuccess;
    const std::size_t written = strnlen(buffer, sizeof buffer);
    if (value.concat(buffer, static_cast<std::uint32_t>(written)) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // length is what was left before this piece. A text of 600 bytes gives 600, 345 and 90 against
    // 255, 255 and 90 bytes written, so the third piece is the last.
    const bool more =
        length == SQL_NO_TOTAL || (length > 0 && static_cast<std::size_t>(length) > written);
    // A piece that brings no bytes also ends the loop, which would otherwise never finish.
    if (!more || written == 0) break;
    // The cut of this piece is not the application's concern.
    if (m_errorList.recordCount() > before && lastIsTruncation(m_errorList)) {
      NxErrorKeeper::clearLastError();
    }
  }
  *text = ramAllocStr(value.text() != nullptr ? value.text() : "", value.length());
  if (*text == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseStatement::getCatalogColumn(std::uint16_t column, std::int32_t* value, bool* isNull) {
  *value = 0;
  *isNull = true;
  const BaseRecord* record = column <= m_ird->highestRecord() ? m_ird->record(column) : nullptr;
  // Only INTEGER and SMALLINT columns are read; any other type, like a column that is not there,
  // reports isNull with the value 0.
  if (record == nullptr || (record->m_type != SQL_INTEGER && record->m_type != SQL_SMALLINT)) {
    return NxSuccess;
  }
  m_piece.reset();
  m_lastReadColumn = 0;
  SQLINTEGER number = 0;
  SQLLEN length = 0;
  BaseOutString out(&number, sizeof number);
  out.m_lengthLen = &length;
  if (getData(column, SQL_C_SLONG, &out) != NxSuccess) return NxFailure;
  if (length == SQL_NULL_DATA) return NxSuccess;
  *isNull = false;
  *value = record->m_type == SQL_SMALLINT ? static_cast<std::int16_t>(number) : number;
  return NxSuccess;
}

// ---- Serving the rows.

NxStatus BaseStatement::getCatalogData(std::uint16_t column, SQLSMALLINT cType,
                                       BaseOutString* out) {
  BaseCatalogInfo* head = m_catalogInfo;
  // Rows count from 1, and 0 means that none is current. This check lets getColumnData index its
  // rows with m_currentRow - 1 unchecked.
  if (head == nullptr || head->m_currentRow == 0 || head->m_currentRow > head->rowCount()) {
    addOdbcError(kStateInvalidCursorState);
    return NxFailure;
  }
  // Comes before the head is asked, so a workaround hides the value even when the row has one.
  if (BaseCatalogInfo::isNulledByWorkarounds(head->m_kind, column, m_connection->m_workArounds)) {
    return out->setNull(cType == SQL_C_WCHAR ? 2 : 1);
  }
  return head->getColumnData(column, cType, out);
}

// Folds the null flag into the value: a NULL column gives nullValue, which the caller must choose
// outside the column's real values. On failure *out keeps what it had.
NxStatus baseReadCatalogNumber16(BaseStatement& statement, std::uint16_t column,
                                 std::int16_t nullValue, std::int16_t* out) {
  std::int32_t value = 0;
  bool isNull = true;
  if (statement.getCatalogColumn(column, &value, &isNull) != NxSuccess) return NxFailure;
  *out = isNull ? nullValue : static_cast<std::int16_t>(value);
  return NxSuccess;
}
