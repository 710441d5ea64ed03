/*
 * Manages the life of an Oracle statement: it releases and resets what the statement holds,
 * interrupts a running request and decides whether parameter arrays may be used. The cursor in
 * ttcStatement can be swapped for another while preparedTtcStatement keeps the prepared one, so
 * the resets put the prepared one back before they cancel or close anything. Cursors returned
 * through procedure arguments are closed before the statement's own, and a cursor that cannot be
 * closed stops the reset. The search for long parameters leaves its result in longParamIndex,
 * where -1 means not yet asked; the full reset restores that value.
 */
#include "or8stmt.h"

#include <cstring>
#include <new>

#include "connection/baseconn.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8sqlparser.h"
#include "memory/ram.h"
#include "ttc_lob.h"
#include "ttc_server.h"
#include "ttc_statement.h"

namespace {

// The driver's form of the ODBC 2 row-status attribute; at most this many bytes are cleared.
constexpr SQLINTEGER ATTR_ROW_STATUS_FORM = 1048;
constexpr SQLINTEGER ROW_STATUS_FORM_SIZE = 18;

// Takes the pointer by reference and sets it to null, so that no later release or test meets the
// freed block.
template <typename T>
void freeBlock(T*& block) {
  ramFree(block);
  block = nullptr;
}

// Goes by the SQL type alone; the length of a parameter plays no part.
bool isLongSqlType(SQLSMALLINT type) {
  return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

}  // namespace

Or8Statement::Or8Statement(Or8Connection* connection) : BaseStatement(connection) {
  keyset.setFlags(NxArray::OwnsObjects);
}

Or8Statement::~Or8Statement() {
  // The framework's reset released all of this before; a reset that failed half-way leaves the
  // rest to be freed here.
  releaseLobParams();
  releaseProcColsState();
  // The prepared statement goes back first, because only ttcStatement is deleted below.
  if (preparedTtcStatement != nullptr) {
    ttcStatement = preparedTtcStatement;
    preparedTtcStatement = nullptr;
  }
  (void)releaseProcedure();
  delete sqlParser;
  // Has to follow releaseProcedure, which sets ttcStatement to null when it is one of the argument
  // cursors it closes.
  delete ttcStatement;
  freeBlock(keptSql);
  freeBlock(sqlText);
  freeBlock(refetchRowId);
  freeBlock(returnValue);
  freeBlock(cachePage);
  ramFree(serverText);
}

Or8BindState* Or8Statement::newArgumentValues(std::uint16_t count) {
  // A count of 0 still gets one element, so null means only that memory ran out. The array form of
  // new is matched by delete[] in releaseProcedure.
  auto* values = new (std::nothrow) Or8BindState[count == 0 ? 1 : count];
  if (values == nullptr) NxErrorKeeper::addMemoryError();
  return values;
}

Or8Connection* Or8Statement::connection() const {
  return static_cast<Or8Connection*>(m_connection);
}

// ---- Resets.

NxStatus Or8Statement::closeCursor(TTCStatement** slot) {
  // The connection's errors are posted here, so callers only have to pass the failure on.
  if (releaseInternalCursor(slot) == NxSuccess) return NxSuccess;
  connection()->postErrors();
  return NxFailure;
}

// Keeps the analyser, the procedure description and the prepared cursor for another execution; the
// row cache positions, the long data and the cursor's open result are dropped.
NxStatus Or8Statement::setToPreparedState() {
  if (preparedTtcStatement != nullptr) {
    ttcStatement = preparedTtcStatement;
    preparedTtcStatement = nullptr;
  }
  cacheWriteOffset = 0;
  cacheRowsWritten = 0;
  longDataFile.tmpTruncate(0);
  if (ttcStatement != nullptr) {
    TTCStatus status = 0;
    do {
      // Repeated while the answer is OR8_WOULD_BLOCK, so the call returns only once the cancel has
      // finished or failed.
      status = connection()->checkStatus(ttcStatement->cancelCursor());
    } while (status == OR8_WOULD_BLOCK);
    if (status != 0) return NxFailure;
  }
  bindCount = 0;
  return NxSuccess;
}

void Or8Statement::releaseLobParams() {
  // What the records point to is freed one by one, since the records are plain blocks and no
  // destructor would do it.
  for (std::uint32_t i = 0; i < lobParams.count(); ++i) {
    auto* param = static_cast<Or8LobParam*>(lobParams.at(i));
    if (param == nullptr) continue;
    ramFree(param->buffer);
    delete param->lob;
    ramFree(param->second);
    ramFree(param->targetColumn);
  }
  // The records themselves are blocks of ramAlloc, which the array frees.
  lobParams.deleteContents();
}

void Or8Statement::releaseProcColsState() {
  delete procColsState;
  procColsState = nullptr;
}

// The argument counts from 0, and procDesc with its arguments must exist; releaseProcedure checks
// both before it asks.
bool Or8Statement::isRefCursor(std::uint16_t argument) const {
  const std::uint16_t type = procDesc->arguments[argument].oracleType;
  return type == Or8Type::Cursor || type == Or8Type::ResultSet;
}

NxStatus Or8Statement::releaseProcedure() {
  NxStatus status = NxSuccess;
  if (procDesc != nullptr) {
    if (procArgValues != nullptr && procDesc->arguments != nullptr) {
      for (std::uint16_t i = 0; i < procDesc->argumentCount; ++i) {
        if (!isRefCursor(i) || procArgValues[i].cursor == nullptr) continue;
        // ttcStatement may point at this same cursor, so it is cleared before the cursor is
        // released.
        if (ttcStatement == procArgValues[i].cursor) ttcStatement = nullptr;
        // A failure returns before the description and the values are freed, so a later call can
        // still find the cursors that remain.
        if (closeCursor(&procArgValues[i].cursor) != NxSuccess) return NxFailure;
      }
    }
    ramFree(procDesc->arguments);
    ramFree(procDesc->buffer);
    ramFree(procDesc->resolvedName);
    delete procDesc;
    procDesc = nullptr;
  }
  stmtFlags &= ~Or8StmtFlags::FunctionResult;
  delete[] procArgValues;
  procArgValues = nullptr;
  return status;
}

NxStatus Or8Statement::setToAllocatedState(std::uint16_t) {
  releaseLobParams();
  freeBlock(keptSql);
  stmtFlags = (stmtFlags & ~Or8StmtFlags::LobParameter) | Or8StmtFlags::LongAsLong;
  // Makes determineParamArray examine the parameters afresh for the next statement.
  longParamIndex = -1;
  releaseProcColsState();
  if (preparedTtcStatement != nullptr) {
    ttcStatement = preparedTtcStatement;
    preparedTtcStatement = nullptr;
  }
  // Comes before the close below, so that ttcStatement is already null if it was one of the
  // argument cursors.
  if (releaseProcedure() != NxSuccess) return NxFailure;
  delete sqlParser;
  sqlParser = nullptr;
  if (closeCursor(&ttcStatement) != NxSuccess) return NxFailure;
  freeBlock(refetchRowId);
  stmtFlags &= ~(Or8StmtFlags::ClearedByUnprepare | Or8StmtFlags::LongColumns);
  cofcStatement = nullptr;
  bindCount = 0;
  if (keysetFilled != 0) {
    keyset.deleteContents();
    keysetFilled = 0;
  }
  useKeyset = 0;
  useStaticCursor = 0;
  cachedRowCount = 0;
  boundArraySize = 0;
  cacheWriteOffset = 0;
  cacheRowsWritten = 0;
  definePending = false;
  describeAgain = false;
  longDataFile.tmpTruncate(0);
  return NxSuccess;
}

// ---- Options and cancel.

NxStatus Or8Statement::getStmtOption(SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (attribute == ATTR_ROW_STATUS_FORM && value != nullptr) {
    // Clears at most 18 bytes: a length of 100 gives 18, 4 gives 4, and a negative one gives 0.
    SQLINTEGER clear = bufferLength < 0 ? 0 : bufferLength;
    if (clear > ROW_STATUS_FORM_SIZE) clear = ROW_STATUS_FORM_SIZE;
    std::memset(value, 0, static_cast<std::size_t>(clear));
  }
  return BaseStatement::getStmtOption(attribute, value, bufferLength, stringLength);
}

NxStatus Or8Statement::setStmtOption(SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER stringLength) {
  return BaseStatement::setStmtOption(attribute, value, stringLength);
}

void Or8Statement::cancelServerOp() {
  TTCServer* session = connection()->session();
  // The result is ignored, so cancelAsyncOp reports success even when the break could not be sent.
  if (session != nullptr) (void)session->sendBreak();
}

NxStatus Or8Statement::cancelAsyncOp() {
  cancelServerOp();
  return NxSuccess;
}

// ---- Parameter arrays.

std::uint32_t Or8Statement::determineParamArray() {
  if ((m_clauses & BaseStmtClauses::ProcedureCall) != 0) return 0;
  // An analysed INSERT or UPDATE asks once which of its parameters feed long columns.
  if (sqlParser != nullptr && sqlParser->analysed() && longParamIndex == -1) {
    const std::uint16_t count = getNumParams();
    // Ends at the first long parameter, or one past the count: of three parameters with the second
    // long it is 2, with none long it is 4.
    std::uint16_t found = 1;
    while (found <= count) {
      const BaseRecord* record = getParam(found);
      if (record != nullptr && isLongSqlType(record->m_type)) break;
      ++found;
    }
    const bool match = found <= count;
    if (!match && lobParams.count() == 0) {
      longParamIndex = 0;
      stmtFlags = (stmtFlags & ~Or8StmtFlags::LobParameter) | Or8StmtFlags::LongAsLong;
    } else if (connection()->serverBelow("8.0")) {
      longParamIndex = static_cast<std::int16_t>(found);
    } else {
      // The describe of the target's columns tells which parameters feed LONG, CLOB or BLOB
      // columns; without it the long parameter goes as a LONG.
      NxErrorList* list = NxErrorKeeper::currentList();
      // Remembers how many errors were there before, so that a failed describe loses only the
      // errors it added itself.
      const std::uint32_t before = list != nullptr ? list->count() : 0;
      if (describeLongParamColumns() != NxSuccess) {
        while (list != nullptr && list->count() > before) NxErrorKeeper::clearLastError();
        longParamIndex = static_cast<std::int16_t>(found);
      }
    }
  }
  if ((connection()->m_optionFlags & Or8Option::ParamArray) == 0) return 0;
  // With the option on, a longParamIndex of 0 or -1 allows arrays, while a positive one or a LOB
  // parameter rules them out.
  return (stmtFlags & Or8StmtFlags::LobParameter) == 0 && longParamIndex < 1 ? 1 : 0;
}

// ---- Descriptors.

NxStatus Or8Statement::allocIRD(BaseIRD** ird) {
  // This and the two functions below give the framework the driver's own classes, tied to this
  // connection and statement.
  return baseMakeHandlePart<Or8IRD>(ird, m_connection, this);
}
NxStatus Or8Statement::allocIPD(BaseIPD** ipd) {
  return baseMakeHandlePart<Or8IPD>(ipd, m_connection, this);
}
NxStatus Or8Statement::allocCofC(BaseCofC** cofc) {
  return baseMakeHandlePart<Or8CofC>(cofc, m_connection, this);
}
