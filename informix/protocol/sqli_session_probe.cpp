// The float probe of a logon: the server sends the SMALLFLOAT value 1.0 in its own byte order,
// which tells whether FLOAT and SMALLFLOAT bytes must be reversed on the way in and out.
#include <cstring>

#include "sqli_codes.h"
#include "sqli_column.h"
#include "sqli_describe.h"
#include "sqli_session.h"

namespace {

constexpr char kProbeSql[] = "select 1::smallfloat from informix.systables";
constexpr char kProbeCursor[] = "floatcursor";
constexpr std::int32_t kProbeFetchSize = 128;

// Reads a tuple after its code 14: a short, the int length and the bytes with their pad; the
// first four bytes go to `value` when it is given (the tuple must then hold them).
SQLIStatus readTuple(SQLICommunication& c, std::uint8_t* value) {
  std::int32_t length = 0;
  SQLIStatus status = c.getShort(nullptr);
  if (status == SQLI_SUCCESS) status = c.getInt(&length);
  if (status != SQLI_SUCCESS) return status;
  if (length < (value != nullptr ? 4 : 0)) return SQLI_FAILED;
  std::uint32_t left = static_cast<std::uint32_t>(length);
  if (value != nullptr) {
    status = c.getBytes(value, 4);
    left -= 4;
  }
  if (status == SQLI_SUCCESS) status = c.skip(left);
  if (status == SQLI_SUCCESS && (length & 1) != 0) status = c.skip(1);
  return status;
}

// Reads the reply codes that may stand between others (transaction state, cost) and returns the
// next code in *code.
SQLIStatus nextCode(SQLICommunication& c, std::int16_t* code) {
  SQLIStatus status = c.getShort(code);
  while (status == SQLI_SUCCESS && (*code == SQLI_REPLY_COST || *code == SQLI_REPLY_TRANSACTION)) {
    status = c.skip(*code == SQLI_REPLY_COST ? 8 : 6);
    if (status == SQLI_SUCCESS) status = c.getShort(code);
  }
  return status;
}

}  // namespace

SQLIStatus SQLIClientAPI::readProbeReply(std::int16_t* statementId, std::uint8_t value[4]) {
  SQLICommunication& c = m_buffer;
  std::int16_t code = 0;
  SQLIStatus status = c.getShort(&code);
  if (status != SQLI_SUCCESS) return status;
  if (code != SQLI_REPLY_DESCRIBE) return SQLI_FAILED;
  SQLIDescribe describe;
  // Only the column's type matters here: the names are not kept, and the one column's two
  // copies stay on the stack.
  SQLIColumnInfo storage[2];
  status = sqliReadDescribe(c, &describe, false, storage, 1);
  if (status != SQLI_SUCCESS) return status;
  *statementId = describe.statementId;
  const bool oneFloat = describe.columns.count == 1 &&
                        sqliBaseType(describe.columns.columns[0].type) == SQLI_SMALLFLOAT;
  sqliFreeDescribe(&describe);
  if (!oneFloat) return SQLI_FAILED;

  // The done reply of the prepare, then the first tuple.
  status = c.getShort(&code);
  if (status == SQLI_SUCCESS && code != SQLI_REPLY_DONE) return SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = c.skip(14);
  if (status == SQLI_SUCCESS) status = nextCode(c, &code);
  if (status == SQLI_SUCCESS && code != SQLI_REPLY_TUPLE) return SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = readTuple(c, value);

  // The rest of the fetch reply: further tuples, its done reply, the end.
  while (status == SQLI_SUCCESS) {
    status = nextCode(c, &code);
    if (status != SQLI_SUCCESS || code == SQLI_CODE_END) break;
    if (code == SQLI_REPLY_TUPLE) {
      status = readTuple(c, nullptr);
    } else if (code == SQLI_REPLY_DONE) {
      status = c.skip(14);
    } else {
      status = SQLI_FAILED;
    }
  }
  return status;
}

SQLIStatus SQLIClientAPI::releaseProbeStatement(std::int16_t statementId) {
  SQLICommunication& c = m_buffer;
  std::int16_t code = 0;
  SQLIStatus status =
      sqliStartRequest(c, {SQLI_REQ_STATEMENT, statementId, SQLI_REQ_CLOSE, SQLI_CODE_END});
  if (status == SQLI_SUCCESS) status = c.flush(true);
  if (status == SQLI_SUCCESS) status = nextCode(c, &code);
  if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  if (status == SQLI_SUCCESS) {
    status =
        sqliStartRequest(c, {SQLI_REQ_STATEMENT, statementId, SQLI_REQ_RELEASE, SQLI_CODE_END});
  }
  if (status == SQLI_SUCCESS) status = c.flush(true);
  if (status == SQLI_SUCCESS) status = c.getShort(&code);
  if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  return status;
}

SQLIStatus SQLIClientAPI::probeSmallFloat() {
  SQLICommunication& c = m_buffer;
  // Prepared, declared, opened and fetched in one request.
  SQLIStatus status = sqliStartRequest(c, {SQLI_REQ_PREPARE, 0});
  if (status == SQLI_SUCCESS) status = c.putStringPadded(kProbeSql);
  if (status == SQLI_SUCCESS) {
    status = c.putShort(SQLI_REQ_DESCRIBE_OPEN);
    if (status == SQLI_SUCCESS) status = c.putShort(SQLI_REQ_DONE);
    if (status == SQLI_SUCCESS) status = c.putShort(SQLI_REQ_CURSOR_NAME);
  }
  if (status == SQLI_SUCCESS) status = c.putStringPadded(kProbeCursor);
  for (std::int32_t code : {std::int32_t{SQLI_REQ_OPEN}, std::int32_t{SQLI_REQ_FETCH},
                            kProbeFetchSize, 0, std::int32_t{SQLI_CODE_END}}) {
    if (status == SQLI_SUCCESS) status = c.putShort(code);
  }
  if (status == SQLI_SUCCESS) status = c.flush(true);
  std::int16_t statementId = 0;
  std::uint8_t value[4] = {};
  if (status == SQLI_SUCCESS) status = readProbeReply(&statementId, value);
  if (status != SQLI_SUCCESS) return SQLI_FAILED;

  float asSent = 0;
  float reversed = 0;
  const std::uint8_t turned[4] = {value[3], value[2], value[1], value[0]};
  std::memcpy(&asSent, value, sizeof asSent);
  std::memcpy(&reversed, turned, sizeof reversed);
  const bool known = asSent == 1.0f || reversed == 1.0f;
  if (known) m_swapFloats = asSent != 1.0f;

  // The server's statement and its cursor are not needed any more.
  status = releaseProbeStatement(statementId);
  return known && status == SQLI_SUCCESS ? SQLI_SUCCESS : SQLI_FAILED;
}
