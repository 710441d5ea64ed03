// SQLMoreResults of a procedure call: its REF CURSOR out-arguments, one after the other.
#include <cstring>

#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "ttc_statement.h"

namespace {

// The server's error for a REF CURSOR that the procedure did not open.
constexpr const char* UNOPENED_CURSOR = "ORA-24338";
// The one column of such a result.
constexpr const char* NO_RESULTS = "No Results";

}  // namespace

NxStatus Or8Statement::makeNoResults() {
  stmtFlags |= Or8StmtFlags::ResultEnded;
  if (allocArrays(1, 1) != NxSuccess) return NxFailure;
  BaseRecord* column = m_ird->record(1);
  if (column == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (column->setName(NO_RESULTS, std::strlen(NO_RESULTS)) != NxSuccess) return NxFailure;
  column->m_type = SQL_DOUBLE;
  m_numResultCols = 1;
  definedColumnCount = 1;
  definePending = false;
  m_flags2 |= BaseStmtFlags2::ResultDescribed;
  blockRowCount = 0;
  blockRowIndex = 0;
  rowsFetchedTotal = 0;
  return NxSuccess;
}

NxStatus Or8Statement::moreResults(std::uint16_t* noMore) {
  *noMore = 1;
  if ((m_clauses & BaseStmtClauses::ProcedureCall) == 0 || procDesc == nullptr ||
      (procDesc->flags == 0 && procDesc->refCursorCount == 0) || procArgValues == nullptr ||
      procDesc->arguments == nullptr) {
    return NxSuccess;
  }
  const std::uint16_t count = procDesc->argumentCount;
  std::uint16_t current = 0;
  while (current < count && (!isRefCursor(current) || procArgValues[current].cursor == nullptr ||
                             procArgValues[current].cursor != ttcStatement)) {
    ++current;
  }
  // The first REF CURSOR result is made current by the execution; a current cursor of none of
  // the arguments has no result after it.
  if (current == count) return NxSuccess;
  ttcStatement = nullptr;
  if (closeCursor(&procArgValues[current].cursor) != NxSuccess) return NxFailure;

  std::uint16_t next = current + 1;
  while (next < count && (!isRefCursor(next) || procArgValues[next].cursor == nullptr)) ++next;
  if (next == count) {
    ttcStatement = preparedTtcStatement;
    preparedTtcStatement = nullptr;
    return NxSuccess;
  }
  ttcStatement = procArgValues[next].cursor;
  *noMore = 0;

  stmtFlags &= ~(Or8StmtFlags::ResultEnded | Or8StmtFlags::BlockFetched);
  deleteFields();
  definedColumnCount = NOT_DESCRIBED;
  definePending = true;
  if (defineColumns(false) == NxSuccess) {
    blockRowCount = 0;
    blockRowIndex = 0;
    rowsFetchedTotal = 0;
    return NxSuccess;
  }
  // A cursor the procedure left unopened is an empty result, not an error.
  NxError* last = NxErrorKeeper::getLastError();
  const char* text = last != nullptr ? last->getErrorText() : nullptr;
  if (text == nullptr || std::strstr(text, UNOPENED_CURSOR) == nullptr) return NxFailure;
  NxErrorKeeper::clearLastError();
  return makeNoResults();
}
