// Opening the statement's cursor and executing it, with or without parameter values.
#include <cstring>

#include "memory/ram.h"
#include "sqli_bind.h"
#include "sqli_codes.h"
#include "sqli_error.h"
#include "sqli_session.h"
#include "sqli_statement.h"

SQLIStatus SQLICMDStatement::putParams(const SQLIDescribeInfo* params) {
  if (params == nullptr || params->count <= 0 || params->columns == nullptr) return SQLI_SUCCESS;
  // runWithParams brought the plan up to date for these parameters.
  return sqliWriteBindBlock(m_buffer, m_bindPlan, *params, m_session->swapFloats(), m_lobLocators);
}

SQLIStatus SQLICMDStatement::runWithParams(const SQLIDescribeInfo* params,
                                           const SQLIDescribeInfo* described, bool open,
                                           bool closeAfter) {
  const bool withValues = params != nullptr && params->count > 0 && params->columns != nullptr;
  if (described != nullptr && described->count <= 0) described = nullptr;
  if (withValues) {
    SQLIStatus status = m_bindPlan.update(*params, described);
    if (status != SQLI_SUCCESS) return requestFailed(status);
    // The smart large objects go first: the request carries their locators.
    if (m_bindPlan.mayHaveSmartLobs()) status = writeSmartLobs(params, described);
    if (status != SQLI_SUCCESS) return status;
  }
  const SQLIStatus status = open ? runOpen(withValues ? params : nullptr)
                                 : runExecute(withValues ? params : nullptr, closeAfter);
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
  if (status == SQLI_SUCCESS) status = putParams(params);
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

bool SQLICMDStatement::takeCommonDone() {
  std::uint32_t n = 0;
  const std::uint8_t* b = m_buffer.peekReply(&n);
  constexpr std::uint32_t kDone = 2 + 2 + 3 * 4;  // 15, its short and its three ints
  constexpr std::uint32_t kCost = 2 + 2 * 4;      // 55 and its two ints
  if (b == nullptr || n < kDone + 2 || b[0] != 0 || b[1] != SQLI_REPLY_DONE) return false;
  const auto shortAt = [b](std::uint32_t at) {
    std::uint16_t v;
    std::memcpy(&v, b + at, sizeof v);
    return static_cast<std::int16_t>(__builtin_bswap16(v));
  };
  const auto intAt = [b](std::uint32_t at) {
    std::uint32_t v;
    std::memcpy(&v, b + at, sizeof v);
    return static_cast<std::int32_t>(__builtin_bswap32(v));
  };
  const bool cost = shortAt(kDone) == SQLI_REPLY_COST;
  const std::uint32_t size = kDone + (cost ? kCost : 0) + 2;
  if (n < size || shortAt(size - 2) != SQLI_CODE_END) return false;
  m_doneShort = shortAt(2);
  m_doneValues[0] = m_rowCount = intAt(4);
  m_doneValues[1] = intAt(8);
  m_doneValues[2] = intAt(12);
  if (cost) {
    m_doneValues[0] = intAt(kDone + 2);
    m_estimatedCost = intAt(kDone + 6);
  }
  m_buffer.consume(size);
  return true;
}

SQLIStatus SQLICMDStatement::runExecute(const SQLIDescribeInfo* params, bool closeAfter) {
  clearFetchState();
  m_buffer.startRequest();
  const auto id = static_cast<std::uint16_t>(m_describe.statementId);
  const std::uint8_t head[4] = {0, SQLI_REQ_STATEMENT, static_cast<std::uint8_t>(id >> 8),
                                static_cast<std::uint8_t>(id)};
  static const std::uint8_t kTail[4] = {0, SQLI_REQ_EXECUTE, 0, SQLI_CODE_END};
  SQLIStatus status = m_buffer.putBytes(head, sizeof head);
  // The description of an INSERT, UPDATE or DELETE describes its parameters.
  if (status == SQLI_SUCCESS) status = putParams(params);
  if (status == SQLI_SUCCESS) status = m_buffer.putBytes(kTail, sizeof kTail);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(false);
  if (status == SQLI_SUCCESS) {
    // The common answer, the rows done, is taken in place; anything else is read field by field.
    if (takeCommonDone()) return closeAfter ? runClose() : SQLI_SUCCESS;
    status = m_buffer.startReply();
  }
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
