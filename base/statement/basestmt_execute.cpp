// Executing a statement: SQLExecute, SQLExecDirect, SQLRowCount and SQLMoreResults, and what
// follows a successful execution (the statement's state, the outputs' defaults, the cursor's
// concurrency).
#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

// Runs a statement, reports its row count and steps through further results. SQLExecute and
// SQLExecDirect share one shape: standardEntrance, a loop over prepareCore and execute,
// applyOutputDefaults, changeCursorConcurrency, and standardExit on each way out, even after a
// failed entrance. While the driver is still working they push a resume point and return
// SQL_STILL_EXECUTING; the repeated call pops it and goes on from there. SQLExecute does not reset
// the statement when execute fails, whereas SQLExecDirect does, and it also owns a text object
// that each of its exits must delete or push.
constexpr std::uint16_t kStateOptionChanged = 9;
constexpr std::uint16_t kStateNotBound = 15;
constexpr std::uint16_t kStateIndicatorRequired = 33;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kStateSequence = 67;
constexpr std::uint16_t kStateBadParamType = 95;

constexpr std::uint16_t kMsgNotBound = 6012;

// WorkArounds: statements prepared again after a commit destroyed them; SQLRowCount reports 1
// for an unknown count.
constexpr std::uint32_t kWaPrepareAgainAfterCommit = 0x1;
constexpr std::uint32_t kWaUnknownCountIsOne = 0x8;

// Where SQLExecute and SQLExecDirect continue: preparing (again), executing.
constexpr std::uintptr_t kResumePrepare = 1;
constexpr std::uintptr_t kResumeExecute = 2;

}  // namespace

// Moves the statement to its state after a new result. Only a described result with at least one
// column opens a cursor; otherwise the statement is merely executed, which makes fetchPreamble
// refuse a fetch. SQLMoreResults uses it for each following result.
void BaseStatement::executeFinalize() {
  m_flags2 &= ~BaseStmtFlags2::CaptureParamDescriptions;
  m_flags1.fetch_and(~BaseStmtFlags1::Odbc2RowStatus);
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0) {
    m_state = BaseStmtResultOpen;
    // Zero stands for "before the first row" in positionRowset, so the first SQL_FETCH_NEXT starts
    // at row 1.
    m_rowsetFirstRow = 0;
    m_rowInRowset = 0;
    m_rowsetSize = 0;
    // Left set from an earlier result, this flag would make fetchNextRow report no row without
    // asking the driver.
    m_flags1.fetch_and(~BaseStmtFlags1::EndOfData);
    m_odbc2RowStatus = nullptr;
  } else {
    m_state = BaseStmtExecuted;
  }
}

// Lowers the requested concurrency to read-only when the result cannot be updated. The text is
// judged first: grouping, union or intersection rules updates out, and so do several tables unless
// the connection has UpdatableJoins. The described columns are judged second. ODBC 2 applications
// and statements that are already read-only are left alone.
void BaseStatement::changeResultConcurrency() {
  if (m_stmtOptions.concurrency == SQL_CONCUR_READ_ONLY || isOdbc2()) return;
  bool updatable = (m_textShape & (BaseStmtTextShape::GroupBy | BaseStmtTextShape::Union |
                                   BaseStmtTextShape::Intersect)) == 0 &&
                   ((m_textShape & BaseStmtTextShape::SeveralTables) == 0 ||
                    (m_connection->m_flags2 & BaseConnFlags2::UpdatableJoins) != 0);
  if (updatable) {
    // The text allows updates, but one column still has to bear it out; unknown updatability
    // counts as updatable. If no described column qualifies, the result becomes read-only.
    updatable = false;
    for (SQLSMALLINT n = 1; n <= m_numResultCols && n <= m_ird->highestRecord(); ++n) {
      const auto* column = dynamic_cast<const BaseIRDRecord*>(m_ird->record(n));
      if (column != nullptr && (column->m_updatable == SQL_ATTR_WRITE ||
                                column->m_updatable == SQL_ATTR_READWRITE_UNKNOWN)) {
        updatable = true;
        break;
      }
    }
  }
  if (updatable) return;
  // Zero means that nothing is kept yet, so the first lowering keeps the value in force before it
  // and a later one does not overwrite it.
  if (m_stmtOptions.ownConcurrency == 0) m_stmtOptions.ownConcurrency = m_stmtOptions.concurrency;
  m_stmtOptions.concurrency = SQL_CONCUR_READ_ONLY;
  addOdbcWarning(kStateOptionChanged);
}

// Refuses a first parameter that is missing or purely an output. The check applies only where the
// statement has markers, none of them is a return value, and the connection does not have
// OutputParameters. It needs the marker count, so callers run it after preparing.
NxStatus BaseStatement::checkFirstParameter() {
  if (m_paramMarkers == 0 || (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0 ||
      (m_connection->m_flags1 & BaseConnFlags1::OutputParameters) != 0) {
    return NxSuccess;
  }
  auto* first = m_ipd->highestRecord() >= 1 ? m_ipd->param(1) : nullptr;
  if (first == nullptr) {
    addOdbcError(kStateNotBound, kMsgNotBound) << std::uint32_t{1};
    return NxFailure;
  }
  if (first->m_effectiveParamType == SQL_PARAM_OUTPUT) {
    addOdbcError(kStateBadParamType);
    return NxFailure;
  }
  return NxSuccess;
}

// Runs after a successful execution that needs no more data, and checks the application's buffers
// for outputs and the return value. A parameter that either descriptor lacks is skipped rather
// than refused.
NxStatus BaseStatement::applyOutputDefaults() {
  // Plain inputs only: nothing to check or set.
  if (m_plainInputs) return NxSuccess;
  BaseAXD* apd = m_apd.load();
  const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  const bool asInputs = (m_flags1.load() & BaseStmtFlags1::OutputsAsInputs) != 0;
  const SQLSMALLINT highest =
      apd->highestRecord() < m_ipd->highestRecord() ? apd->highestRecord() : m_ipd->highestRecord();
  // The smallest of the three bounds wins: with 5 application records, 3 implementation records
  // and 4 markers, parameters 1 to 3 are visited.
  for (SQLSMALLINT n = 1; n <= highest && n <= static_cast<SQLSMALLINT>(m_paramMarkers); ++n) {
    auto* parameter = m_ipd->param(n);
    if (parameter == nullptr) continue;
    const SQLSMALLINT type = parameter->m_effectiveParamType;
    const bool output = type == SQL_PARAM_OUTPUT || type == SQL_PARAM_INPUT_OUTPUT;
    const bool nulled = asInputs && (parameter->m_ipdFlags & BaseIPDRecord::BoundAsInput) != 0;
    // A plain input has nothing to check or set.
    if (!output && !nulled && !(returnValue && n == 1)) continue;
    auto* application = static_cast<BaseAXDRecord*>(apd->record(n));
    if (application == nullptr) continue;
    const bool lengthOrIndicator =
        application->m_octetLengthPtr != nullptr || application->m_indicatorPtr != nullptr;
    // The return value is settled here alone; the continue keeps it out of the output checks
    // below.
    if (returnValue && n == 1) {
      // The driver delivers the return value; its buffer needs a length or an indicator.
      if (!lengthOrIndicator) {
        addOdbcError(kStateIndicatorRequired);
        return NxFailure;
      }
      continue;
    }
    // An output needs at least one of the three pointers: a data buffer alone passes, and so does
    // a length or indicator alone.
    if (output && !lengthOrIndicator && application->m_dataPtr == nullptr) {
      addOdbcError(kStateIndicatorRequired);
      return NxFailure;
    }
    // An output the connection could only take as an input never comes back: NULL.
    if (nulled) {
      if (application->m_indicatorPtr != nullptr) *application->m_indicatorPtr = 1;
      if (application->m_octetLengthPtr != nullptr) *application->m_octetLengthPtr = SQL_NULL_DATA;
    }
  }
  return NxSuccess;
}

// Builds a new text object from the statement's saved text. On success the caller owns it and must
// delete it or push it for resuming; on failure the pointer is null, so there is nothing to
// delete.
NxStatus BaseStatement::prepareSavedText(BaseSqlString** text) {
  *text = nullptr;
  auto* made = new BaseSqlString(reinterpret_cast<SQLCHAR*>(m_savedText), m_savedTextLength);
  if (made == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (!made->valid()) {
    delete made;
    return NxFailure;
  }
  *text = made;
  return NxSuccess;
}

// Executes a statement prepared by SQLPrepare. It normally starts at the execute step and prepares
// first only if the plan was lost or execute asks for it. A local text object exists just for such
// a preparation and is deleted as soon as that ends.
SQLRETURN BaseStatement::SQLExecute() {
  if (standardEntrance(BASE_API_SQLEXECUTE, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  BaseSqlString* text = nullptr;
  std::uintptr_t point = kResumeExecute;
  if (isOperationPending()) {
    // Values come off in the reverse order of pushing. A suspended preparation left its text below
    // the point; a suspended execution left the point alone, because its text was already deleted.
    point = resumePop();
    if (point == kResumePrepare) text = reinterpret_cast<BaseSqlString*>(resumePop());
  } else {
    if (m_preparedKind != BasePreparedByPrepare) {
      addOdbcError(kStateSequence);
      return standardExit(SQL_ERROR, 0);
    }
    if (m_state == BaseStmtResultOpen) {
      addOdbcError(kStateInvalidCursorState);
      return standardExit(SQL_ERROR, 0);
    }
    if ((m_flags1.load() & BaseStmtFlags1::PrepareAgain) != 0 &&
        (m_connection->m_workArounds & kWaPrepareAgainAfterCommit) != 0) {
      // The plan went with a commit: back to the allocated state, the application's text kept.
      char* saved = m_savedText;
      const SQLINTEGER savedLength = m_savedTextLength;
      // Detached so that the reset cannot free the application's text. Whatever the reset leaves
      // in the field is freed before the saved pointer returns.
      m_savedText = nullptr;
      const NxStatus reset = resetToAllocated(0, 0);
      ramFreeIfSet(m_savedText);
      m_savedText = saved;
      m_savedTextLength = savedLength;
      // Tested only after the text is back in place, so a failed reset does not lose it.
      if (reset != NxSuccess) return standardExit(SQL_ERROR, 0);
      point = kResumePrepare;
    }
    // Only a fresh call starts at the first parameter set; a resumed one keeps its index.
    m_paramSetIndex = 0;
  }

  for (;;) {
    if (point == kResumePrepare) {
      // A resumed preparation already has its text from the resume stack and must not build a
      // second one.
      if (text == nullptr && prepareSavedText(&text) != NxSuccess) {
        return standardExit(SQL_ERROR, 0);
      }
      m_preparedKind = BasePreparedByPrepare;
      if (prepareCore(text) != NxSuccess) {
        delete text;
        return standardExit(SQL_ERROR, 0);
      }
      if (isOperationPending()) {
        // The text goes first and the point last, since resuming pops the point to learn whether a
        // text follows.
        if (resumePush(reinterpret_cast<std::uintptr_t>(text)) == NxSuccess &&
            resumePush(kResumePrepare) == NxSuccess) {
          return standardExit(SQL_STILL_EXECUTING, 0);
        }
        // The suspended work could not be recorded, so the pending mark is withdrawn; otherwise
        // the next call would pop values that were not all pushed.
        setOperationPending(false);
        delete text;
        (void)resetToAllocated(0, 0);
        return standardExit(SQL_ERROR, 0);
      }
      delete text;
      text = nullptr;
      m_preparedKind = BasePreparedByPrepare;
      m_paramSetIndex = 0;
      // A new preparation may have changed the markers and their descriptions, so the check is
      // repeated.
      if (checkFirstParameter() != NxSuccess) return standardExit(SQL_ERROR, 0);
    } else if (!isOperationPending() && checkFirstParameter() != NxSuccess) {
      return standardExit(SQL_ERROR, 0);
    }

    std::uint16_t needData = 0;
    if (execute(0, &needData, nullptr) != NxSuccess) return standardExit(SQL_ERROR, 0);
    if ((m_flags1.load() & BaseStmtFlags1::ExecuteAgain) != 0) {
      // Cleared before looping, so that only a new request from execute causes another round. The
      // text is null here, so the next round builds it from the saved text.
      m_flags1.fetch_and(~BaseStmtFlags1::ExecuteAgain);
      point = kResumePrepare;
      continue;
    }
    if (isOperationPending()) {
      if (resumePush(kResumeExecute) != NxSuccess) {
        setOperationPending(false);
        return standardExit(SQL_ERROR, 0);
      }
      return standardExit(SQL_STILL_EXECUTING, 0);
    }
    // Execution is not finished while data is awaited, so the output checks must not run yet.
    if (needData != 0) return standardExit(SQL_NEED_DATA, 0);
    break;
  }
  if (applyOutputDefaults() != NxSuccess) return standardExit(SQL_ERROR, 0);
  changeCursorConcurrency();
  // The application may still receive SQL_NO_DATA: finishHeader substitutes it for an ODBC 3
  // searched change whose row count is 0.
  return standardExit(SQL_SUCCESS, 0);
}

// Prepares and executes a text in one call. On a resumed call the arguments are ignored, because
// the text object made by the first call comes from the resume stack.
SQLRETURN BaseStatement::SQLExecDirect(SQLCHAR* statementText, SQLINTEGER length) {
  if (standardEntrance(BASE_API_SQLEXECDIRECT, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  BaseSqlString* text = nullptr;
  std::uintptr_t point = kResumePrepare;
  if (isOperationPending()) {
    point = resumePop();
    // Unlike SQLExecute, the text is pushed under both resume points, because it stays alive until
    // execute has finished.
    text = reinterpret_cast<BaseSqlString*>(resumePop());
  } else {
    if (m_state == BaseStmtResultOpen) {
      addOdbcError(kStateInvalidCursorState);
      return standardExit(SQL_ERROR, 0);
    }
    if (statementText == nullptr) {
      addOdbcError(kStateNullPointer);
      return standardExit(SQL_ERROR, 0);
    }
    // Whatever an earlier statement left is cleared before the new text is taken.
    if (m_state != BaseStmtAllocated && resetToAllocated(0, 0) != NxSuccess) {
      return standardExit(SQL_ERROR, 0);
    }
    m_preparedKind = BaseExecDirectText;
    text = new BaseSqlString(statementText, length);
    if (text == nullptr) {
      NxErrorKeeper::addMemoryError();
      return standardExit(SQL_ERROR, 0);
    }
    if (!text->valid()) {
      delete text;
      return standardExit(SQL_ERROR, 0);
    }
  }

  // Keeps the text while the driver is still working; on failure nothing is left behind.
  auto suspend = [this, &text](std::uintptr_t at) {
    if (resumePush(reinterpret_cast<std::uintptr_t>(text)) == NxSuccess &&
        resumePush(at) == NxSuccess) {
      return standardExit(SQL_STILL_EXECUTING, 0);
    }
    setOperationPending(false);
    delete text;
    (void)resetToAllocated(0, 0);
    return standardExit(SQL_ERROR, 0);
  };

  for (;;) {
    if (point == kResumePrepare) {
      if (prepareCore(text) != NxSuccess) {
        delete text;
        return standardExit(SQL_ERROR, 0);
      }
      if (isOperationPending()) return suspend(kResumePrepare);
      m_paramSetIndex = 0;
      if (checkFirstParameter() != NxSuccess) {
        delete text;
        (void)resetToAllocated(0, 0);
        return standardExit(SQL_ERROR, 0);
      }
    }
    // A call resumed at the execute step skips preparing once; if execute then asks for another
    // round, that round has to prepare.
    point = kResumePrepare;

    std::uint16_t needData = 0;
    if (execute(0, &needData, nullptr) != NxSuccess) {
      delete text;
      (void)resetToAllocated(0, 0);
      return standardExit(SQL_ERROR, 0);
    }
    if ((m_flags1.load() & BaseStmtFlags1::ExecuteAgain) != 0) {
      // The same text again, as the application wrote it.
      m_flags1.fetch_and(~BaseStmtFlags1::ExecuteAgain);
      // The old object goes before its replacement is built. If building fails, prepareSavedText
      // has nulled the pointer, so the error path has nothing to delete.
      delete text;
      if (prepareSavedText(&text) != NxSuccess) {
        (void)resetToAllocated(0, 0);
        return standardExit(SQL_ERROR, 0);
      }
      continue;
    }
    if (isOperationPending()) return suspend(kResumeExecute);
    // From here the text is no longer needed, not even when the application still has to supply
    // data.
    delete text;
    if (needData != 0) return standardExit(SQL_NEED_DATA, 0);
    break;
  }
  if (applyOutputDefaults() != NxSuccess) return standardExit(SQL_ERROR, 0);
  changeCursorConcurrency();
  m_stmtOptions.flags &= ~BaseStmtOptions::CursorAttrsSet;
  return standardExit(SQL_SUCCESS, 0);
}

// Reports the changed rows, or -1 for an open result whose count the driver does not supply. A
// null pointer is accepted and nothing is written.
SQLRETURN BaseStatement::SQLRowCount(SQLLEN* count) {
  if (standardEntrance(BASE_API_SQLROWCOUNT, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (count == nullptr) return standardExit(SQL_SUCCESS, 0);
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0) {
    if ((m_connection->m_flags1 & BaseConnFlags1::DriverRowCount) != 0 &&
        m_preparedKind != BaseCatalogResult) {
      if (rowCount(count) != NxSuccess) return standardExit(SQL_ERROR, 0);
    } else {
      *count = -1;
    }
    return standardExit(SQL_SUCCESS, 0);
  }
  *count = m_rowCountSum == -1 && (m_connection->m_workArounds & kWaUnknownCountIsOne) != 0
               ? 1
               : m_rowCountSum;
  return standardExit(SQL_SUCCESS, 0);
}

// Closes the current result and opens the next. A statement that is neither executed nor open has
// no results and answers SQL_NO_DATA, unless a pending call is being resumed.
SQLRETURN BaseStatement::SQLMoreResults() {
  if (standardEntrance(BASE_API_SQLMORERESULTS, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  const bool pending = isOperationPending();
  if (!pending && m_state != BaseStmtExecuted && m_state != BaseStmtResultOpen) {
    return standardExit(SQL_NO_DATA, 0);
  }
  // Starts as "no more", which is the answer for a catalog result, since the driver is not asked
  // about those.
  std::uint16_t noMore = 1;
  if (m_preparedKind != BaseCatalogResult) {
    m_paramSetIndex = 0;
    if (moreResults(&noMore) != NxSuccess) return standardExit(SQL_ERROR, 0);
    if (isOperationPending()) return standardExit(SQL_STILL_EXECUTING, 0);
  }
  if (noMore != 0) {
    // finishHeader copies this sum into the diagnostic header, so the closing call reports 0 rows.
    m_rowCountSum = 0;
    if (closeCursor() != NxSuccess) return standardExit(SQL_ERROR, 0);
    return standardExit(SQL_NO_DATA, 0);
  }
  SQLLEN n = 0;
  if (rowCount(&n) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // Any count below -1 is folded into -1, the one value for unknown: -5 becomes -1, while 0 and 7
  // stay.
  m_rowCountSum = n < -1 ? -1 : n;
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0) applyDefaultPrecisions();
  executeFinalize();
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0 &&
      usesStaticCache() && cacheStaticRows() != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(SQL_SUCCESS, 0);
}
