// Message codes of the SQLI protocol. Every request and every reply is a run of 16-bit codes, each
// followed by its fields; a request ends with SQLI_CODE_END. The codes here are those the session
// and its statements send and read.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "sqli_communication.h"

enum SQLICode : std::int16_t {
  SQLI_CODE_END = 12,  // ends every request and most replies

  // Requests.
  SQLI_REQ_PREPARE = 2,
  SQLI_REQ_CURSOR_NAME = 3,
  SQLI_REQ_STATEMENT = 4,  // the statement id of the request follows
  SQLI_REQ_BIND = 5,       // the bind block of the parameter values (sqli_bind.h)
  SQLI_REQ_OPEN = 6,
  SQLI_REQ_EXECUTE = 7,
  SQLI_REQ_FETCH = 9,
  SQLI_REQ_CLOSE = 10,
  SQLI_REQ_RELEASE = 11,
  SQLI_REQ_COMMIT = 19,
  SQLI_REQ_ROLLBACK = 20,
  SQLI_REQ_DESCRIBE = 22,  // after a prepare: send the describe reply
  SQLI_REQ_SCROLL = 23,    // a fetch at a position: short kind (6, absolute), int position, size
  SQLI_REQ_SCROLL_CURSOR = 24,
  SQLI_REQ_BEGIN = 35,
  SQLI_REQ_CANCEL = 40,
  SQLI_REQ_HOLD_CURSOR = 43,
  SQLI_REQ_DONE = 49,  // after a prepare: send the done reply
  SQLI_REQ_EXIT = 56,
  SQLI_REQ_LOG_OFF = 84,
  SQLI_REQ_OUTPUT_TYPES = 100,   // the types a fetch wants its extended columns in
  SQLI_REQ_DESCRIBE_OPEN = 111,  // after a prepare that declares, opens and fetches at once

  // Replies.
  SQLI_REPLY_DESCRIBE = 8,
  SQLI_REPLY_ERROR = 13,
  SQLI_REPLY_TUPLE = 14,
  SQLI_REPLY_DONE = 15,         // short, then three ints: the first the rows processed
  SQLI_REPLY_POSITION = 25,     // int: the row number of a scroll fetch
  SQLI_REPLY_COST = 55,         // two ints: estimated rows and cost
  SQLI_REPLY_EXTRA = 94,        // a short and a long, which the client does not use
  SQLI_REPLY_TRANSACTION = 99,  // three shorts: the event, the levels after and before it
};

// The only position kind of a scroll fetch the client sends: an absolute row number.
constexpr std::int16_t SQLI_SCROLL_ABSOLUTE = 6;

// Starts a request in `c` and writes `codes`, each as a short: 0 or SQLI_NO_MEMORY.
inline SQLIStatus sqliStartRequest(SQLICommunication& c,
                                   std::initializer_list<std::int32_t> codes) {
  c.startRequest();
  for (std::int32_t code : codes) {
    const SQLIStatus status = c.putShort(code);
    if (status != SQLI_SUCCESS) return status;
  }
  return SQLI_SUCCESS;
}
