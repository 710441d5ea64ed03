// The execution of a prepared Oracle statement: what the preparation left to bind, one execute
// call for every parameter set of the array, the result readied for the fetch, the server
// errors for which the statement has a second way of running, and the large-object values
// written back after an INSERT or UPDATE.
#include <cstring>

#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "errors/err.h"
#include "text/numtext.h"
#include "or8conn.h"
#include "or8sqlparser.h"
#include "or8stmt.h"
#include "memory/ram.h"
#include "ttc_statement.h"

namespace {

// State indexes: general warning, option value changed, general error.
constexpr std::uint16_t STATE_GENERAL_WARNING = 2;
constexpr std::uint16_t STATE_OPTION_CHANGED = 9;
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
// The framework's message for a static cursor that became forward-only.
constexpr std::uint16_t MSG_STATIC_DEGRADED = 6084;
// The driver's message for large-object values that could not be written back.
constexpr std::uint16_t MSG_LOB_WRITE_BACK = 1206;

// Server errors the execution answers.
constexpr std::int32_t ORA_TABLE_OR_VIEW_MISSING = 942;
constexpr std::int32_t ORA_VALUE_TOO_LARGE = 1406;
constexpr std::int32_t ORA_NO_PRIVILEGE = 1031;
constexpr std::int32_t ORA_NO_VIEW_PRIVILEGE = 1039;
constexpr std::int32_t ORA_EMPTY_NAME = 1927;
constexpr std::int32_t ORA_NO_ROWID = 2031;
constexpr std::int32_t ORA_PLSQL_ERROR = 6550;
constexpr std::int32_t ORA_COMPILED_WITH_ERRORS = 24344;
// The PL/SQL texts of a call of the wrong kind.
constexpr const char* PLS_NOT_A_FUNCTION = "PLS-00222";
constexpr const char* PLS_NOT_A_PROCEDURE = "PLS-00221";
constexpr const char* TEXT_CURSOR_NOT_OPENED = "ORA-24338";

// The return-value buffer of a call retried as a function: the longest VARCHAR2 a PL/SQL
// function returns, so that no result (a DATE as text, a long string) overflows it.
constexpr std::uint32_t RETURN_VALUE_SIZE = 32767;

// The 32-bit length in front of a long literal's data.
constexpr std::uint32_t LENGTH_WORD = 4;

bool isWritableLob(std::uint16_t type) { return type == Or8Type::Clob || type == Or8Type::Blob; }

// Whether a dictionary query's failure means only that the user may not read the view: the
// catalog function then has an empty result.
bool isUnreadableView(std::int32_t oracleError) {
  return oracleError == ORA_TABLE_OR_VIEW_MISSING || oracleError == ORA_NO_PRIVILEGE ||
         oracleError == ORA_NO_VIEW_PRIVILEGE;
}

bool lastErrorContains(const char* what) {
  NxError* last = NxErrorKeeper::getLastError();
  const char* text = last != nullptr ? last->getErrorText() : nullptr;
  return text != nullptr && std::strstr(text, what) != nullptr;
}

std::uint32_t recordsNow() {
  NxErrorList* list = NxErrorKeeper::currentList();
  return list != nullptr ? list->count() : 0;
}

void dropRecordsAfter(std::uint32_t count) {
  while (recordsNow() > count) NxErrorKeeper::clearLastError();
}

}  // namespace

NxStatus appendNumber(char* buffer, std::uint16_t n, const char* prefix) {
  if (buffer == nullptr) return NxFailure;
  const std::size_t length = std::strlen(prefix);
  std::memmove(buffer, prefix, length);
  convert(buffer + length, static_cast<std::uint32_t>(n));
  return NxSuccess;
}

NxStatus Or8Statement::rowCount(SQLLEN* count) {
  *count = ttcStatement != nullptr ? static_cast<SQLLEN>(ttcStatement->rowCount) : 0;
  return NxSuccess;
}

// ---- The steps before the execute call.

NxStatus Or8Statement::reopenCursor() {
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->closeCursor());
  } while (status == OR8_WOULD_BLOCK);
  if (status != 0) return NxFailure;
  do {
    status = connection()->checkStatus(ttcStatement->openCursor(connection()->session()));
  } while (status == OR8_WOULD_BLOCK);
  return status == 0 ? NxSuccess : NxFailure;
}

NxStatus Or8Statement::convertKeysetToStatic() {
  m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
  addOdbcWarning(STATE_OPTION_CHANGED);
  if (connection()->serverBelow("8.0") && reopenCursor() != NxSuccess) return NxFailure;
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 &&
      (stmtFlags & Or8StmtFlags::LongColumns) != 0 &&
      (connection()->m_optionFlags & Or8Option::StaticCursorsForLongData) != 0) {
    // A static cursor keeps a part of each long value: the columns are described again.
    deleteFields();
    definedColumnCount = NOT_DESCRIBED;
  }
  if (sqlText == nullptr) {
    addOdbcError(STATE_GENERAL_ERROR);
    return NxFailure;
  }
  if (sendParse(sqlText, static_cast<std::uint32_t>(std::strlen(sqlText))) != NxSuccess) {
    return NxFailure;
  }
  stmtFlags &= ~Or8StmtFlags::Executed;
  useKeyset = 0;
  useStaticCursor = 1;
  return NxSuccess;
}

NxStatus Or8Statement::runStaticCursor(bool* done) {
  *done = false;
  // Without LONG or LOB columns the columns are defined now; with them after the execution.
  definePending = true;
  if (defineColumns(true) != NxSuccess) return NxFailure;
  if ((stmtFlags & Or8StmtFlags::LongColumns) != 0 &&
      (connection()->m_optionFlags & Or8Option::StaticCursorsForLongData) == 0) {
    addOdbcWarning(STATE_OPTION_CHANGED);
    m_stmtOptions.cursorType = SQL_CURSOR_FORWARD_ONLY;
    useStaticCursor = 0;
    return NxSuccess;
  }
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->execute(0, connection()->m_commitMode));
  } while (status == OR8_WOULD_BLOCK);
  if (status != 0 && status != 100) return NxFailure;
  stmtFlags |= Or8StmtFlags::Executed;
  if (defineColumns(false) != NxSuccess) return NxFailure;
  const std::uint32_t before = recordsNow();
  if (cacheLongData() != NxSuccess) return NxFailure;
  if (recordsNow() == before) {
    *done = true;
    return NxSuccess;
  }
  // The rows could not all be kept: the statement runs once more as a forward-only cursor.
  addOdbcWarning(STATE_GENERAL_WARNING, MSG_STATIC_DEGRADED);
  m_stmtOptions.cursorType = SQL_CURSOR_FORWARD_ONLY;
  useStaticCursor = 0;
  cachedRowCount = 0;
  cacheWriteOffset = 0;
  cacheRowsWritten = 0;
  longDataFile.tmpTruncate(0);
  definePending = true;
  return NxSuccess;
}

NxStatus Or8Statement::bindLongLiterals() {
  if (lobParams.count() == 0) return NxSuccess;
  const bool from80 = !connection()->serverBelow("8.0");
  for (std::uint32_t i = 0; i < lobParams.count(); ++i) {
    auto* literal = static_cast<Or8LobParam*>(lobParams.at(i));
    if (from80 && longParamIndex == -1) {
      // Which columns the literals feed; a target that cannot be described leaves them as
      // they are.
      const std::uint32_t before = recordsNow();
      if (describeLongParamColumns() != NxSuccess) dropRecordsAfter(before);
    }
    const auto position = static_cast<std::uint16_t>(m_paramMarkers + i + 1);
    TTCBind* slot = nullptr;
    if (bindParamToServer(position, literal->buffer, LENGTH_WORD + literal->dataLength,
                          literal->oracleType, nullptr, nullptr, nullptr, &slot,
                          &literal->lob) != NxSuccess) {
      return NxFailure;
    }
    // A large object goes in empty and its value is written into the row afterwards.
    if (from80 && isWritableLob(literal->oracleType) && literal->targetColumn != nullptr) {
      stmtFlags &= ~Or8StmtFlags::LongAsLong;
    }
  }
  return NxSuccess;
}

NxStatus Or8Statement::reparseInsert() {
  if (reopenCursor() != NxSuccess) return NxFailure;
  stmtFlags &= ~Or8StmtFlags::InsertReparse;
  // The text as the server was given it (the analysed text before its last edits could still
  // carry the semicolon the preparation dropped).
  if (keptSql != nullptr)
    return sendParse(keptSql, static_cast<std::uint32_t>(std::strlen(keptSql)));
  const NxString& text = sqlParser->analysedText();
  return sendParse(text.text(), text.length());
}

NxStatus Or8Statement::bindRefCursors() {
  if (procArgValues == nullptr) {
    procArgValues = newArgumentValues(procDesc->argumentCount);
    if (procArgValues == nullptr) return NxFailure;
  }
  for (std::uint16_t i = 0; i < procDesc->argumentCount; ++i) {
    if (!isRefCursor(i)) continue;
    Or8BindState& entry = procArgValues[i];
    if (entry.cursor != nullptr) {
      if (ttcStatement == entry.cursor) ttcStatement = nullptr;
      if (closeCursor(&entry.cursor) != NxSuccess) return NxFailure;
    }
    entry.externalType = procDesc->arguments[i].oracleType;
    entry.cursor = new TTCStatement();
    if (entry.cursor == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    TTCStatus status =
        connection()->checkStatus(entry.cursor->attachServer(connection()->session()));
    while (status == 0) {
      status = connection()->checkStatus(ttcStatement->bindByPos(
          &entry.bind, static_cast<std::uint32_t>(i) + 1, entry.cursor, 1,
          static_cast<std::uint8_t>(entry.externalType), &entry.indicator, nullptr, nullptr));
      if (status != OR8_WOULD_BLOCK) break;
    }
    if (status != 0) return NxFailure;
  }
  definedColumnCount = NOT_DESCRIBED;
  m_flags2 &= ~BaseStmtFlags2::ResultDescribed;
  return NxSuccess;
}

NxStatus Or8Statement::bindReturnValue() {
  if (returnValue == nullptr) {
    returnValue = static_cast<char*>(ramAllocZ(RETURN_VALUE_SIZE));
    if (returnValue == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  TTCBind* slot = nullptr;
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->bindByPos(
        &slot, 1, returnValue, RETURN_VALUE_SIZE, Or8Type::Varchar2, nullptr, nullptr, nullptr));
  } while (status == OR8_WOULD_BLOCK);
  return status == 0 ? NxSuccess : NxFailure;
}

NxStatus Or8Statement::chooseExecution(std::uint32_t* iterations, std::uint32_t* mode) {
  *iterations = boundArraySize == 0 ? 1 : boundArraySize;
  if (definedColumnCount != 0) {
    *iterations = procDesc != nullptr && procDesc->refCursorCount != 0 ? 1 : 0;
  }
  *mode = connection()->m_commitMode;
  if (writesLobsBack() && definedColumnCount == 0) {
    // The values go into the rows after the statement: its changes are committed after them.
    *mode = 0;
    if (m_verb == NxVerbUpdate) {
      std::uint16_t found = 0;
      if (fetchTargetRowIds(&found) != NxSuccess) return NxFailure;
      if (found != 0 && keyset.count() == 0) *mode = connection()->m_commitMode;
    }
  }
  return NxSuccess;
}

// ---- The execution.

NxStatus Or8Statement::executePreparedStmt() {
  const bool refCursors = procDesc != nullptr && procDesc->refCursorCount != 0;
  if (refCursors && (m_stmtOptions.cursorType == SQL_CURSOR_KEYSET_DRIVEN ||
                     m_stmtOptions.cursorType == SQL_CURSOR_STATIC)) {
    // The results of a procedure are its cursors, read forward only.
    m_stmtOptions.cursorType = SQL_CURSOR_FORWARD_ONLY;
    addOdbcWarning(STATE_OPTION_CHANGED);
    useKeyset = 0;
    useStaticCursor = 0;
  }
  if (useKeyset != 0 && m_paramMarkers == 0 && lobParams.count() == 0 &&
      addRowIdToSelect() != NxSuccess && convertKeysetToStatic() != NxSuccess) {
    return NxFailure;
  }

  if (bindLongLiterals() != NxSuccess || bindCurrentRowId() != NxSuccess) return NxFailure;

  if (useKeyset != 0) {
    if (fetchKeyset(ttcStatement) != NxSuccess || buildRefetchStatement() != NxSuccess ||
        defineColumns(true) != NxSuccess) {
      return NxFailure;
    }
    stmtFlags &=
        ~(Or8StmtFlags::RetryMarks | Or8StmtFlags::ResultEnded | Or8StmtFlags::BlockFetched);
    blockRowCount = 0;
    blockRowIndex = 0;
    rowsFetchedTotal = 0;
    return NxSuccess;
  }
  if (useStaticCursor != 0) {
    bool done = false;
    if (runStaticCursor(&done) != NxSuccess) return NxFailure;
    if (done) {
      stmtFlags &=
          ~(Or8StmtFlags::RetryMarks | Or8StmtFlags::ResultEnded | Or8StmtFlags::BlockFetched);
      blockRowCount = 0;
      blockRowIndex = 0;
      rowsFetchedTotal = 0;
      return NxSuccess;
    }
  }
  // A cursor that has run its INSERT parses it again; one freshly parsed has nothing to redo.
  if (m_verb == NxVerbInsert && m_paramMarkers == 0 && !isCatalogQuery() &&
      (stmtFlags & Or8StmtFlags::InsertReparse) != 0 && sqlParser != nullptr &&
      ttcStatement->state() != TTCStatement::STATE_NEW && reparseInsert() != NxSuccess) {
    return NxFailure;
  }
  if (refCursors && bindRefCursors() != NxSuccess) return NxFailure;
  if ((stmtFlags & Or8StmtFlags::RetryAsFunction) != 0 && bindReturnValue() != NxSuccess) {
    return NxFailure;
  }

  std::uint32_t iterations = 0;
  std::uint32_t mode = 0;
  if (chooseExecution(&iterations, &mode) != NxSuccess) return NxFailure;
  // Only a catalog query takes back what its execution posted.
  const std::uint32_t before = isCatalogQuery() ? recordsNow() : 0;
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->execute(iterations, mode));
  } while (status == OR8_WOULD_BLOCK);
  if (status != 0 && status != 100) {
    if (isCatalogQuery() && isUnreadableView(status)) {
      // The user may not read the dictionary view: the catalog function has no rows.
      dropRecordsAfter(before);
      (void)ttcStatement->closeCursor();
      stmtFlags |= Or8StmtFlags::ResultEnded;
      return NxSuccess;
    }
    bool asSuccess = false;
    if (executionFailed(status, iterations, &asSuccess) != NxSuccess) return NxFailure;
    if (!asSuccess) return NxSuccess;
  } else if ((m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0 && iterations > 1 &&
             m_ipd->m_arrayStatusPtr != nullptr) {
    for (std::uint32_t i = 0; i < iterations; ++i) m_ipd->m_arrayStatusPtr[i] = SQL_PARAM_SUCCESS;
  }
  return executionSucceeded();
}

NxStatus Or8Statement::runAgainLater() {
  m_flags1.fetch_or(BaseStmtFlags1::ExecuteAgain);
  if (releaseInternalCursor(&ttcStatement) != NxSuccess) {
    connection()->postErrors();
    return NxFailure;
  }
  ramFree(keptSql);
  keptSql = nullptr;
  return unbindParams(0);
}

NxStatus Or8Statement::executionFailed(TTCStatus oracleError, std::uint32_t iterations,
                                       bool* asSuccess) {
  *asSuccess = false;
  const std::uint32_t retries =
      stmtFlags & (Or8StmtFlags::RetryAsProcedure | Or8StmtFlags::RetryAsFunction);
  if (oracleError == ORA_PLSQL_ERROR && retries == 0) {
    if (lastErrorContains(PLS_NOT_A_FUNCTION)) {
      // A procedure called with a return value: once more without it.
      stmtFlags |= Or8StmtFlags::RetryAsProcedure;
      NxErrorKeeper::clearLastError();
      return runAgainLater();
    }
    if (lastErrorContains(PLS_NOT_A_PROCEDURE)) {
      // A function called without one: once more as a function.
      stmtFlags |= Or8StmtFlags::RetryAsFunction;
      NxErrorList* list = NxErrorKeeper::currentList();
      if (list != nullptr && list->getErrorsMix() != ErrorsMixBoth) NxErrorKeeper::clearLastError();
      return runAgainLater();
    }
  }
  if (oracleError == ORA_NO_ROWID && m_verb == NxVerbInsert &&
      (stmtFlags & Or8StmtFlags::InsertRetried) == 0) {
    stmtFlags |= Or8StmtFlags::InsertRetried;
    NxErrorKeeper::clearLastError();
    return runAgainLater();
  }
  if (oracleError == ORA_COMPILED_WITH_ERRORS) {
    stmtFlags &= ~Or8StmtFlags::RetryMarks;
    return NxSuccess;
  }
  if (oracleError == ORA_EMPTY_NAME || oracleError == ORA_VALUE_TOO_LARGE) {
    NxErrorKeeper::clearLastError();
    stmtFlags |= Or8StmtFlags::Executed;
    *asSuccess = true;
    return NxSuccess;
  }
  if ((m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0 && iterations > 1 &&
      m_ipd->m_arrayStatusPtr != nullptr) {
    // The server ran the sets before the failing one; those after it did not run.
    SQLLEN processed = 0;
    (void)rowCount(&processed);
    const auto n = static_cast<std::uint32_t>(processed);
    for (std::uint32_t i = 0; i < iterations; ++i) {
      m_ipd->m_arrayStatusPtr[i] = i < n    ? SQL_PARAM_SUCCESS
                                   : i == n ? SQL_PARAM_ERROR
                                   : n > 0  ? SQL_PARAM_UNUSED
                                            : SQL_PARAM_DIAG_UNAVAILABLE;
    }
  }
  stmtFlags &= ~Or8StmtFlags::RetryMarks;
  return NxFailure;
}

NxStatus Or8Statement::executionSucceeded() {
  // A new result: the end an earlier execution of the kept cursor reached is not its end.
  stmtFlags = (stmtFlags | Or8StmtFlags::Executed) & ~Or8StmtFlags::ResultEnded;
  if ((m_clauses & BaseStmtClauses::ProcedureCall) != 0 && definedColumnCount != 0 &&
      procDesc != nullptr && procDesc->refCursorCount != 0 && procArgValues != nullptr) {
    // The call's results are its cursors: the first one that came back is current. The
    // executed mark stays: the description of a returned cursor comes with it.
    preparedTtcStatement = ttcStatement;
    for (std::uint16_t i = 0; i < procDesc->argumentCount; ++i) {
      if (isRefCursor(i) && procArgValues[i].cursor != nullptr) {
        ttcStatement = procArgValues[i].cursor;
        break;
      }
    }
  }
  if (describeAgain && redescribeResult() != NxSuccess) return NxFailure;
  if (definedColumnCount != 0) {
    definePending = true;
    if (defineColumns(false) != NxSuccess) {
      if ((m_clauses & BaseStmtClauses::ProcedureCall) == 0 ||
          !lastErrorContains(TEXT_CURSOR_NOT_OPENED)) {
        return NxFailure;
      }
      // The procedure did not open its cursor: an empty result.
      NxErrorKeeper::clearLastError();
      if (makeNoResults() != NxSuccess) return NxFailure;
    }
  }
  stmtFlags &= ~(Or8StmtFlags::RetryMarks | Or8StmtFlags::BlockFetched);
  blockRowCount = 0;
  blockRowIndex = 0;
  rowsFetchedTotal = 0;
  if (definedColumnCount == 0) {
    stmtFlags |= Or8StmtFlags::InsertReparse;
    if (writesLobsBack() && finishWriteBack() != NxSuccess) return NxFailure;
  }
  // An execution of plain inputs (the framework's note, which hasOutputParams answers by
  // first) has no output to return.
  return m_plainInputs ? NxSuccess : returnOutputParams();
}

NxStatus Or8Statement::redescribeResult() {
  describeAgain = false;
  // Keyset and static cursors and the results of a procedure are described their own way.
  if (definedColumnCount == 0 || definedColumnCount == NOT_DESCRIBED || useKeyset != 0 ||
      useStaticCursor != 0 || (m_clauses & BaseStmtClauses::ProcedureCall) != 0) {
    return NxSuccess;
  }
  // The server describes the executed cursor as its values now make it; the columns follow.
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->describe());
  } while (status == OR8_WOULD_BLOCK);
  if (status != 0) return NxFailure;
  deleteFields();
  definedColumnCount = NOT_DESCRIBED;
  return NxSuccess;
}

NxStatus Or8Statement::finishWriteBack() {
  Or8Connection* conn = connection();
  const bool autocommit = conn->m_commitMode == OR8_COMMIT_ON_SUCCESS;
  SQLLEN rows = 0;
  if (rowCount(&rows) != NxSuccess) return NxFailure;
  if (rows != 0 && writeLobParams() != NxSuccess) {
    if (autocommit) {
      (void)conn->endTransaction(1);
    } else {
      addOdbcError(STATE_GENERAL_ERROR, MSG_LOB_WRITE_BACK);
    }
    return NxFailure;
  }
  if (autocommit && conn->endTransaction(0) != NxSuccess) return NxFailure;
  return NxSuccess;
}
