// Feeds arbitrary reply streams to the SQLI message buffer's readers.
//
// Input layout: byte 0 chooses the buffer size (16 + 16 * value); byte 1 the largest piece the
// pipe delivers at a time (low 7 bits, 0: as much as is asked for) and, with bit 7, a time-out
// before every piece (a cancel callback abandons every third); byte 2 the length n of a reader
// program of the next n bytes; the rest is the stream as the server would send it. Each program
// byte picks a reader (low 4 bits) and a count (high 4 bits). The program runs over the stream
// again and again until the stream fails.
//
// Checked beyond the sanitizers: the fill state never leaves the buffer, the server's error text
// stays within its field, a long value's pieces stay within its buffer and what was due, and a
// read failure once met is returned by every later read until the next request is flushed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sqli_communication.h"
#include "sqli_memory_pipe.h"

namespace {

int cancelCalls = 0;
int cancelEveryThird(std::uintptr_t) { return ++cancelCalls % 3 == 0 ? 1 : 0; }

void check(bool condition) {
  if (!condition) std::abort();
}

void checkState(const SQLICommunication& c) {
  check(c.position() <= c.end());
  check(c.end() <= c.capacity());
  check(std::strlen(c.errorText()) < SQLICommunication::ERROR_TEXT_SIZE);
}

// Runs one reader; the result, or 0 for the operations that are not reads.
SQLIStatus run(SQLICommunication& c, std::uint8_t op) {
  static std::uint8_t sink[15 * 41 + 1];
  static char field[64];
  const std::uint32_t count = op >> 4;
  switch (op & 15) {
    case 0:
      return c.getByte(nullptr);
    case 1:
      return c.getShort(nullptr);
    case 2:
      return c.getInt(nullptr);
    case 3:
      return c.getLong(nullptr);
    case 4:
      return c.getBytes(sink, count * 41);
    case 5:
      return c.getBytesPadded(sink, count);
    case 6:
      return c.getString(field, sizeof field);
    case 7:
      return c.getStringPadded(field, 1 + count);
    case 8:
      return c.getString(nullptr, 0);
    case 9:
      return c.skip(count * 257);
    case 10:
      return c.readServerError();
    case 11:
      c.stepBack(count);  // may be refused without failing the reply
      return c.readFailure();
    case 12: {
      // A new request whose reply is the rest of the stream.
      c.startRequest();
      c.putShort(12);
      c.flush(true);  // a server error reply is not a read failure
      return c.readFailure();
    }
    case 13:
    case 14: {
      // A long value's pieces: TEXT/BYTE pieces until their end mark (at most a count's
      // kilobytes when the count is not 15), or those of a transfer of a count's 500 bytes.
      SQLILongBuffer into;
      bool ended = false;
      const bool text = (op & 15) == 13;
      const std::uint64_t due = text ? (count == 15 ? INT32_MAX : count * 1024u)
                                     : static_cast<std::uint64_t>(count) * 500;
      const SQLIStatus status = c.getPieces(text ? 39 : -1, due, &into, &ended);
      check(into.length <= into.capacity && into.length <= due);
      sqliFreeLong(&into);
      return status == SQLI_NO_MEMORY ? SQLI_SUCCESS : status;
    }
    default: {
      std::uint8_t b = 0;
      return c.getByte(&b);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t bufferSize = 16 + 16u * data[0];
  const std::uint32_t piece = data[1] & 0x7F;
  const bool timeouts = (data[1] & 0x80) != 0;
  std::size_t programLength = data[2];
  if (programLength > size - 3) programLength = size - 3;
  const std::uint8_t* program = data + 3;
  const std::uint8_t* stream = program + programLength;
  const std::size_t streamLength = size - 3 - programLength;
  if (programLength == 0) return 0;

  SQLIMemoryPipe pipe(stream, streamLength, piece, timeouts);
  SQLICommunication c;
  if (c.init(bufferSize) != SQLI_SUCCESS) return 0;
  c.setPipe(&pipe);
  if (timeouts) c.setCancelCallback(cancelEveryThird);

  // Every pass takes at least one byte of the stream, or ends it, or reads nothing at all.
  for (std::size_t pass = 0; pass <= streamLength; ++pass) {
    for (std::size_t i = 0; i < programLength; ++i) {
      const SQLIStatus status = run(c, program[i]);
      checkState(c);
      if (status < 0) {
        // The failure sticks until the next request.
        check(c.readFailure() == status);
        check(c.getByte(nullptr) == status && c.getString(nullptr, 0) == status);
        check(c.stepBack(1) == status);
        return 0;
      }
    }
  }
  return 0;
}
