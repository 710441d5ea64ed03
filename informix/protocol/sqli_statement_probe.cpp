// The column probe: what the server describes a table's column as, from a query that returns no
// rows and is never executed.
#include <cstring>

#include "memory/ram.h"
#include "sqli_codes.h"
#include "sqli_error.h"
#include "sqli_session.h"
#include "sqli_statement.h"

SQLIStatus SQLICMDStatement::probeColumn(const char* text, std::uint16_t* type,
                                         std::int32_t* length) {
  SQLIStatus status = sqliStartRequest(m_buffer, {SQLI_REQ_PREPARE, 0});
  if (status == SQLI_SUCCESS) status = m_buffer.putStringPadded(text);
  for (std::int32_t code : {std::int32_t{SQLI_REQ_DESCRIBE}, std::int32_t{SQLI_REQ_DONE},
                            std::int32_t{SQLI_CODE_END}}) {
    if (status == SQLI_SUCCESS) status = m_buffer.putShort(code);
  }
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  // A text the server refuses (an unknown table or column) describes nothing; its error reply
  // ends there.
  if (status < 0 && status == m_buffer.sqlCode()) return SQLI_NO_DATA;

  // The probe's own statement: its description is read and dropped, the statement's stays.
  SQLIDescribe probe;
  std::int16_t code = 0;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != SQLI_REPLY_DESCRIBE) status = SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = sqliReadDescribe(m_buffer, &probe);
  if (status != SQLI_SUCCESS) return replyFailed(status);
  const std::int16_t id = probe.statementId;
  const std::int16_t count = probe.serverColumns.count;
  std::uint16_t lastType = 0;
  std::int32_t lastLength = 0;
  if (count > 0) {
    lastType = probe.serverColumns.columns[count - 1].type;
    lastLength = probe.serverColumns.columns[count - 1].length;
  }
  sqliFreeDescribe(&probe);

  // [94 short long], 15 short three ints, [55 two ints], 12.
  status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code == SQLI_REPLY_EXTRA) {
    status = m_buffer.skip(10);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  }
  if (status == SQLI_SUCCESS && code != SQLI_REPLY_DONE) status = SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = m_buffer.skip(14);
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code == SQLI_REPLY_COST) {
    status = m_buffer.skip(8);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  }
  if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  if (status != SQLI_SUCCESS) return replyFailed(status);

  status = statementRequest(id, SQLI_REQ_CLOSE, true);
  if (status == SQLI_SUCCESS) status = statementRequest(id, SQLI_REQ_RELEASE, false);
  if (status != SQLI_SUCCESS) return status;
  if (count == 0) return SQLI_NO_DATA;
  if (type != nullptr) *type = lastType;
  if (length != nullptr) *length = lastLength;
  return SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::describeColumn(const char* table, const char* column,
                                            std::uint16_t* type, std::int32_t* length) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  if (table == nullptr || column == nullptr) {
    m_errors->add(SQLI_MSG_NO_SQL_TEXT, 0, 0, this);
    return end(SQLI_FAILED);
  }
  // "select <column> from <table> where 0=1", built to its exact length.
  const char* parts[] = {"select ", column, " from ", table, " where 0=1"};
  std::size_t size = 0;
  for (const char* part : parts) size += std::strlen(part);
  char* text = static_cast<char*>(ramAlloc(size + 1));
  if (text == nullptr) return end(requestFailed(SQLI_NO_MEMORY));
  std::size_t at = 0;
  for (const char* part : parts) {
    const std::size_t n = std::strlen(part);
    std::memcpy(text + at, part, n);
    at += n;
  }
  text[at] = '\0';
  status = probeColumn(text, type, length);
  ramFree(text);
  return end(status);
}
