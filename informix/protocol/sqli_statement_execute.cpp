// Opening the statement's cursor and executing it, with or without parameter values.
#include "memory/ram.h"
#include "sqli_bind.h"
#include "sqli_codes.h"
#include "sqli_error.h"
#include "sqli_session.h"
#include "sqli_statement.h"

SQLIStatus SQLICMDStatement::putParams(const SQLIDescribeInfo* params,
                                       const SQLIDescribeInfo* described) {
  if (params == nullptr) return SQLI_SUCCESS;
  if (described != nullptr && described->count <= 0) described = nullptr;
  return sqliWriteBindBlock(m_buffer, params, described, m_session->swapFloats(), m_lobLocators);
}

SQLIStatus SQLICMDStatement::sendParams(const SQLIDescribeInfo* params,
                                        const SQLIDescribeInfo* described) {
  if (params == nullptr || params->count <= 0 || params->columns == nullptr) return SQLI_SUCCESS;
  if (described != nullptr && described->count <= 0) described = nullptr;
  return writeSmartLobs(params, described);
}

SQLIStatus SQLICMDStatement::runWithParams(const SQLIDescribeInfo* params,
                                           const SQLIDescribeInfo* described, bool open,
                                           bool closeAfter) {
  // The smart large objects go first: the request carries their locators.
  SQLIStatus status = sendParams(params, described);
  if (status != SQLI_SUCCESS) return status;
  status = open ? runOpen(params) : runExecute(params, closeAfter);
  if (m_lobLocators == nullptr) return status;
  // Once the request ran the objects are no longer needed: the row holds its own copy.
  const SQLIStatus released =
      m_session->pipe() != nullptr ? releaseLobParams(params->count) : SQLI_SUCCESS;
  ramFree(m_lobLocators);
  m_lobLocators = nullptr;
  return status != SQLI_SUCCESS && status != SQLI_NO_DATA ? status
         : released != SQLI_SUCCESS                       ? released
                                                          : status;
}

// ---- open

SQLIStatus SQLICMDStatement::runOpen(const SQLIDescribeInfo* params) {
  clearFetchState();
  SQLIStatus status = sqliStartRequest(m_buffer, {SQLI_REQ_STATEMENT, m_describe.statementId});
  if (status == SQLI_SUCCESS) status = putCursorPart();
  // A query's description lists its result columns, which tell nothing about its parameters.
  if (status == SQLI_SUCCESS) status = putParams(params, nullptr);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_REQ_OPEN);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_CODE_END);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  if (status == SQLI_SUCCESS) status = readBareEnd(true);
  return status == SQLI_SUCCESS ? status : replyFailed(status);
}

SQLIStatus SQLICMDStatement::openCursor() {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  return end(runOpen(nullptr));
}

SQLIStatus SQLICMDStatement::openCursorWithParams(const SQLIDescribeInfo* params) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  // A query's description lists its result columns, which tell nothing about its parameters.
  return end(runWithParams(params, nullptr, true, false));
}

// ---- execute

SQLIStatus SQLICMDStatement::readExecuteReply(bool* closeNeeded, bool* overflow) {
  std::int16_t code = 0;
  bool more = false;  // the reply carried 99, a tuple or 94
  SQLIStatus status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code == SQLI_REPLY_TRANSACTION) {
    more = true;
    status = m_buffer.skip(6);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  }
  if (status == SQLI_SUCCESS && code == SQLI_REPLY_TUPLE) {
    more = true;
    if (hasColumns() && !newTupleBuffer()) return SQLI_NO_MEMORY;
    status = readTuple(Tuples::FIRST, overflow);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  }
  if (status == SQLI_SUCCESS && code == SQLI_REPLY_EXTRA) {
    more = true;
    status = m_buffer.getShort(nullptr);
    if (status == SQLI_SUCCESS) status = m_buffer.getLong(nullptr);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  }
  if (status != SQLI_SUCCESS) return status;
  if (code == SQLI_REPLY_DONE) {
    status = readDone(&m_rowCount);
    if (status == SQLI_SUCCESS) status = readCostIfPresent(&code);
    if (status != SQLI_SUCCESS) return status;
  } else if (code == SQLI_CODE_END && !more && m_describe.statementType == 6) {
    // A positioned UPDATE that changed its row answers with the end alone.
    m_rowCount = 1;
  }
  if (code != SQLI_CODE_END) return SQLI_FAILED;
  *closeNeeded = !more;
  return SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::runExecute(const SQLIDescribeInfo* params, bool closeAfter) {
  clearFetchState();
  SQLIStatus status = sqliStartRequest(m_buffer, {SQLI_REQ_STATEMENT, m_describe.statementId});
  // The description of an INSERT, UPDATE or DELETE describes its parameters.
  if (status == SQLI_SUCCESS) status = putParams(params, &m_describe.serverColumns);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_REQ_EXECUTE);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_CODE_END);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  if (status == SQLI_NO_DATA && m_buffer.sqlCode() == SQLI_NO_DATA) {
    // No row to work on is not an error.
    m_rowCount = 0;
    return SQLI_NO_DATA;
  }
  bool closeNeeded = false;
  bool overflow = false;
  if (status == SQLI_SUCCESS) status = readExecuteReply(&closeNeeded, &overflow);
  if (status != SQLI_SUCCESS) return replyFailed(status);
  if (overflow) return refusedReply();
  return closeAfter && closeNeeded ? runClose() : SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::execute(bool closeAfter) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  return end(runExecute(nullptr, closeAfter));
}

SQLIStatus SQLICMDStatement::executeWithParams(const SQLIDescribeInfo* params, bool closeAfter) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  return end(runWithParams(params, &m_describe.serverColumns, false,
                           closeAfter && !m_session->hasCapability()));
}
