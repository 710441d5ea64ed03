/*
 * Builds big-endian request messages in one growable buffer, sends them through a pipe, and takes
 * the replies apart in that same buffer. Position and end serve both directions, so a request must
 * be flushed before its reply is read: flush sets both to 0 and marks the next read as the start
 * of a new reply. Readers take bytes at the position and call refill when it reaches the end. A
 * failed read is remembered and returned by later reads until flush, init or reset clears it.
 * Error replies are decoded into a code, a position and a text that last until the next flush.
 */
#include "sqli_communication.h"

#include <cstring>

#include "connection/basesecret.h"
#include "memory/ram.h"

SQLICommunication::~SQLICommunication() { reset(); }

SQLIStatus SQLICommunication::init(std::uint32_t size) {
  // The old buffer is gone even when the size is then refused. The smallest size, 16, leaves room
  // to receive 8 bytes behind the 8 that refill may keep.
  reset();
  if (size < MAX_STEP_BACK + 8) return SQLI_FAILED;
  // Not cleared: nothing is read from the buffer but what was written or received into it.
  m_buffer = static_cast<std::uint8_t*>(ramAlloc(size));
  if (m_buffer == nullptr) return SQLI_NO_MEMORY;
  m_capacity = size;
  return SQLI_SUCCESS;
}

void SQLICommunication::reset() {
  ramFree(m_buffer);
  m_buffer = nullptr;
  ramFree(m_references);
  m_references = nullptr;
  m_referenceCount = 0;
  // With no buffer and capacity 0 the object is still usable: ensureRoom allocates INITIAL_SIZE at
  // the next write or read.
  m_capacity = m_position = m_end = m_usedEnd = 0;
  m_needRead = true;
  m_readFailure = SQLI_SUCCESS;
  clearServerError();
}

void SQLICommunication::clearServerError() {
  m_sqlCode = 0;
  m_errorPosition = 0;
  m_errorText[0] = '\0';
}

void SQLICommunication::setPosition(std::uint32_t p) {
  m_position = p <= m_end && p != 0x7FFFFFFF ? p : m_end;
  // Bytes before the last reference are fixed, since its place in the request is the recorded
  // offset. With a reference at 40 and end 60, setPosition(10) gives 40.
  if (m_referenceCount > 0 && m_position < m_references[m_referenceCount - 1].at) {
    m_position = m_references[m_referenceCount - 1].at;
  }
}

SQLIStatus SQLICommunication::putReference(const void* data, std::uint32_t n) {
  if (n == 0) return SQLI_SUCCESS;
  if (m_references == nullptr) {
    m_references = static_cast<Reference*>(ramAlloc(MAX_REFERENCES * sizeof(Reference)));
    if (m_references == nullptr) return SQLI_NO_MEMORY;
  }
  if (m_referenceCount == MAX_REFERENCES) {
    // This flush sets the end and the reference count to 0, so the new reference is recorded at
    // offset 0 of the next write. It also clears the server error and the read failure.
    const SQLIStatus status = flush(false);
    if (status != SQLI_SUCCESS) return status;
  }
  // The reference follows what was written; anything written later follows it.
  m_position = m_end;
  m_references[m_referenceCount++] = Reference{m_end, n, data};
  return SQLI_SUCCESS;
}

SQLIStatus SQLICommunication::writeWithReferences() {
  // Each reference needs the buffer bytes before it and its own span, and one last span takes the
  // tail: 257 at most. With 10 bytes written, a reference of 5000 and 4 more bytes, the spans are
  // 10, 5000 and 4 long. Two references in a row have an empty span between them.
  SQLIPipe::Span parts[2 * MAX_REFERENCES + 1];
  std::uint32_t count = 0;
  std::uint32_t from = 0;
  for (std::uint32_t i = 0; i < m_referenceCount; ++i) {
    const Reference& r = m_references[i];
    parts[count++] = SQLIPipe::Span{m_buffer + from, r.at - from};
    parts[count++] = SQLIPipe::Span{const_cast<void*>(r.data), r.length};
    from = r.at;
  }
  parts[count++] = SQLIPipe::Span{m_buffer + from, m_end - from};
  // Cleared before the write, so the references are dropped whether or not it succeeds.
  m_referenceCount = 0;
  return m_pipe->writeParts(parts, count);
}

// ---- writing

SQLIStatus SQLICommunication::ensureRoom(std::uint32_t n) {
  if (m_buffer == nullptr) {
    m_buffer = static_cast<std::uint8_t*>(ramAlloc(INITIAL_SIZE));
    if (m_buffer == nullptr) return SQLI_NO_MEMORY;
    m_capacity = INITIAL_SIZE;
    m_position = m_end = 0;
  }
  // The subtraction cannot wrap as long as the position stays within the capacity; position + n
  // could.
  if (n <= m_capacity - m_position) return SQLI_SUCCESS;
  // Whole steps are added for all of n, without counting the room still free. For n = 20000 at
  // capacity 32768 that is 2 steps, giving 65536. The 64-bit arithmetic lets the limit check below
  // see an overflow.
  const std::uint64_t steps = (static_cast<std::uint64_t>(n) + GROW_STEP - 1) / GROW_STEP;
  const std::uint64_t grown = m_capacity + steps * GROW_STEP;
  if (grown > UINT32_MAX) return SQLI_NO_MEMORY;
  // The buffer may move here, so a pointer obtained from reserve or data must not be used after a
  // call that can grow it.
  if (ramResize(&m_buffer, static_cast<std::size_t>(grown)) != NxSuccess) return SQLI_NO_MEMORY;
  std::memset(m_buffer + m_capacity, 0, static_cast<std::size_t>(grown - m_capacity));
  m_capacity = static_cast<std::uint32_t>(grown);
  return SQLI_SUCCESS;
}

SQLIStatus SQLICommunication::putBytesGrowing(const void* bytes, std::uint32_t n) {
  if (n == 0) return SQLI_SUCCESS;
  if (ensureRoom(n) != SQLI_SUCCESS) return SQLI_NO_MEMORY;
  std::memcpy(m_buffer + m_position, bytes, n);
  m_position += n;
  if (m_position > m_end) m_end = m_position;
  return SQLI_SUCCESS;
}


SQLIStatus SQLICommunication::putLong(std::uint32_t low, std::uint32_t high) {
  // The high half goes first to keep the eight bytes big-endian: low 2 and high 1 are written as
  // 00 00 00 01 00 00 00 02. If the second putInt fails, the first four bytes stay written.
  SQLIStatus status = putInt(static_cast<std::int32_t>(high));
  return status != SQLI_SUCCESS ? status : putInt(static_cast<std::int32_t>(low));
}

namespace {

// Texts on the wire carry a 16-bit length: longer ones cannot be sent.
bool shortLength(const char* s, std::size_t extra, std::uint16_t* length) {
  const std::size_t n = std::strlen(s) + extra;
  // The limit is that of a signed short, because getString takes a negative length for a malformed
  // reply. The check comes before anything is written, so a text that is too long leaves the
  // request unchanged.
  if (n > 0x7FFF) return false;
  *length = static_cast<std::uint16_t>(n);
  return true;
}

}  // namespace

SQLIStatus SQLICommunication::putString(const char* s) {
  std::uint16_t n = 0;
  if (!shortLength(s, 0, &n)) return SQLI_FAILED;
  SQLIStatus status = putShort(n);
  return status != SQLI_SUCCESS ? status : putBytes(s, n);
}

SQLIStatus SQLICommunication::putStringZ(const char* s) {
  std::uint16_t n = 0;
  if (!shortLength(s, 1, &n)) return SQLI_FAILED;
  SQLIStatus status = putShort(n);
  return status != SQLI_SUCCESS ? status : putBytes(s, n);  // the NUL of s included
}

SQLIStatus SQLICommunication::putStringPadded(const char* s) {
  SQLIStatus status = putString(s);
  // The pad is not counted in the length: "abc" goes out as 00 03, the three letters and a zero.
  if (status == SQLI_SUCCESS && (std::strlen(s) & 1) != 0) status = putByte(0);
  return status;
}

// ---- reading

SQLIStatus SQLICommunication::failRead(SQLIStatus status) {
  m_readFailure = status;
  return status;
}

// Inline in its two callers: the common case is one read.
[[gnu::always_inline]] inline SQLIStatus SQLICommunication::receive(std::uint32_t keep) {
  for (;;) {
    std::uint32_t received = 0;
    // A count of 0, or one larger than the room offered, is treated as a pipe failure even when
    // the status is success.
    const SQLIStatus status = m_pipe->read(m_buffer + keep, m_capacity - keep, 0, &received);
    if (status == SQLI_SUCCESS && received > 0 && received <= m_capacity - keep) {
      m_end = keep + received;
      return SQLI_SUCCESS;
    }
    // A pipe that reports success without a byte would make the reader wait for ever.
    if (status != SQLI_TIMEOUT) return failRead(status != SQLI_SUCCESS ? status : SQLI_PIPE_FAILED);
    // Without a callback a time-out just waits again, with no limit on the number of rounds.
    if (m_cancelCallback != nullptr && m_cancelCallback(m_cancelArgument) != 0)
      return failRead(SQLI_CANCELLED);
  }
}

SQLIStatus SQLICommunication::refill() {
  if (m_pipe == nullptr) return failRead(SQLI_NO_PIPE);
  std::uint32_t keep = 0;
  // The buffer still holds the request at this point, so nothing is kept: stepBack must not reach
  // request bytes as if they were part of the reply.
  if (m_needRead) {
    if (m_buffer == nullptr && ensureRoom(0) != SQLI_SUCCESS) return failRead(SQLI_FAILED);
    m_needRead = false;
  } else {
    // A read that filled the whole buffer is followed by a larger one.
    if (m_end == m_capacity) {
      const std::uint64_t grown = static_cast<std::uint64_t>(m_capacity) + GROW_STEP;
      if (grown > UINT32_MAX || ramResize(&m_buffer, static_cast<std::size_t>(grown)) != NxSuccess)
        return failRead(SQLI_FAILED);
      m_capacity = static_cast<std::uint32_t>(grown);
    }
    // The last bytes read stay in front of the new ones, for stepBack.
    keep = m_position < MAX_STEP_BACK ? m_position : MAX_STEP_BACK;
    // With position 100, bytes 92 to 99 move to the front and new bytes land from offset 8. After
    // fewer than 8 bytes, all of them are kept. The ranges can overlap, hence memmove.
    std::memmove(m_buffer, m_buffer + m_position - keep, keep);
  }
  m_position = m_end = keep;
  return receive(keep);
}

SQLIStatus SQLICommunication::getBytesReading(void* bytes, std::uint32_t n) {
  if (m_readFailure != SQLI_SUCCESS) return m_readFailure;
  auto* out = static_cast<std::uint8_t*>(bytes);
  while (n > 0) {
    if (m_needRead || m_position == m_end) {
      const SQLIStatus status = refill();
      if (status != SQLI_SUCCESS) return status;
    } else if (m_position > m_end) {
      // consume moves the position without checking it against the end, so it can land past the
      // bytes received.
      return failRead(SQLI_FAILED);
    }
    // A field may be split between reads: an int with one byte left takes that byte, refills, then
    // takes the other three.
    std::uint32_t take = m_end - m_position;
    if (take > n) take = n;
    if (out != nullptr) {
      std::memcpy(out, m_buffer + m_position, take);
      out += take;
    }
    m_position += take;
    n -= take;
  }
  return SQLI_SUCCESS;
}

SQLIStatus SQLICommunication::getByte(std::uint8_t* out) {
  // The common case, a byte already received, without the general loop.
  if (m_readFailure == SQLI_SUCCESS && !m_needRead && m_position < m_end) {
    if (out != nullptr) *out = m_buffer[m_position];
    ++m_position;
    return SQLI_SUCCESS;
  }
  return getBytes(out, 1);
}

SQLIStatus SQLICommunication::getShortReading(std::int16_t* out) {
  std::uint8_t b[2];
  const SQLIStatus status = getBytesReading(b, 2);
  if (status == SQLI_SUCCESS && out != nullptr) *out = bigEndianShort(b);
  return status;
}

SQLIStatus SQLICommunication::getIntReading(std::int32_t* out) {
  std::uint8_t b[4];
  const SQLIStatus status = getBytesReading(b, 4);
  if (status == SQLI_SUCCESS && out != nullptr) *out = bigEndianInt(b);
  return status;
}

SQLIStatus SQLICommunication::getLong(std::int64_t* out) {
  std::uint8_t b[8];
  const SQLIStatus status = getBytes(b, 8);
  if (status == SQLI_SUCCESS && out != nullptr) {
    std::uint64_t v = 0;
    for (std::uint8_t byte : b) v = (v << 8) | byte;
    *out = static_cast<std::int64_t>(v);
  }
  return status;
}

SQLIStatus SQLICommunication::getBytesPadded(void* bytes, std::uint32_t n) {
  // The common case, the bytes and their pad already received: one copy.
  const std::uint32_t padded = n + (n & 1);
  // For n = 0xFFFFFFFF the padded size wraps to 0; the test padded >= n sends that case to the
  // general path.
  if (m_readFailure == SQLI_SUCCESS && !m_needRead && m_position <= m_end &&
      m_end - m_position >= padded && padded >= n) {
    if (bytes != nullptr && n > 0) std::memcpy(bytes, m_buffer + m_position, n);
    m_position += padded;
    return SQLI_SUCCESS;
  }
  SQLIStatus status = getBytes(bytes, n);
  if (status == SQLI_SUCCESS && (n & 1) != 0) status = getBytes(nullptr, 1);
  return status;
}

SQLIStatus SQLICommunication::getString(char* dst, std::size_t dstSize, std::int16_t* length) {
  std::int16_t n = 0;
  SQLIStatus status = getShort(&n);
  if (status != SQLI_SUCCESS) return status;
  if (length != nullptr) *length = n;
  if (n < 0) return failRead(SQLI_FAILED);
  const auto count = static_cast<std::uint32_t>(n);
  std::uint32_t kept = 0;
  // With dstSize 10 and a text of 25 bytes, 9 are stored, 16 are dropped and the NUL goes to
  // dst[9].
  if (dst != nullptr && dstSize > 0)
    kept = count < dstSize - 1 ? count : static_cast<std::uint32_t>(dstSize - 1);
  status = getBytes(dst, kept);
  if (status == SQLI_SUCCESS) status = getBytes(nullptr, count - kept);
  // A text cut short by a read failure becomes an empty string. When the length itself fails or is
  // negative, dst is not touched.
  if (dst != nullptr && dstSize > 0) dst[status == SQLI_SUCCESS ? kept : 0] = '\0';
  return status;
}

SQLIStatus SQLICommunication::getStringPadded(char* dst, std::size_t dstSize,
                                              std::int16_t* length) {
  std::int16_t n = 0;
  SQLIStatus status = getString(dst, dstSize, &n);
  if (length != nullptr) *length = n;
  if (status == SQLI_SUCCESS && (n & 1) != 0) status = getBytes(nullptr, 1);
  return status;
}

SQLIStatus SQLICommunication::stepBack(std::uint32_t n) {
  if (m_readFailure != SQLI_SUCCESS) return m_readFailure;
  // Unlike the readers' failures, this one does not stick, and the position stays where it was.
  if (m_needRead || n > MAX_STEP_BACK || n > m_position) return SQLI_FAILED;
  m_position -= n;
  return SQLI_SUCCESS;
}

// ---- exchange

SQLIStatus SQLICommunication::flush(bool readReply, int urgent) {
  if (m_pipe == nullptr) return SQLI_NO_PIPE;
  m_needRead = true;
  m_readFailure = SQLI_SUCCESS;
  clearServerError();
  // Recorded before the end is set to 0, since wipe has no other trace of how far this request
  // reached.
  if (m_end > m_usedEnd) m_usedEnd = m_end;
  const SQLIStatus written =
      m_referenceCount > 0 ? writeWithReferences() : m_pipe->write(m_buffer, m_end, urgent);
  // Done even when the write failed, so the next request does not begin behind the unsent bytes.
  m_position = m_end = 0;
  if (written != SQLI_SUCCESS) return SQLI_PIPE_FAILED;
  return readReply ? startReply() : SQLI_SUCCESS;
}

const std::uint8_t* SQLICommunication::peekReply(std::uint32_t* n) {
  *n = 0;
  if (m_readFailure != SQLI_SUCCESS) return nullptr;
  // Receives directly only when pipe and buffer exist; otherwise refill makes the buffer or
  // records the failure. Bytes already waiting are returned again without a read.
  if (m_needRead && m_pipe != nullptr && m_buffer != nullptr) {
    // The reply's first bytes, at the start of the buffer.
    m_needRead = false;
    m_position = m_end = 0;
    if (receive(0) != SQLI_SUCCESS) return nullptr;
  } else if ((m_needRead || m_position >= m_end) && refill() != SQLI_SUCCESS) {
    return nullptr;
  }
  if (m_position > m_end) return nullptr;
  *n = m_end - m_position;
  return m_buffer + m_position;
}

SQLIStatus SQLICommunication::startReply() {
  std::int16_t code = 0;
  SQLIStatus status = getShort(&code);
  if (status != SQLI_SUCCESS) return status;
  if (code == CODE_ERROR) {
    status = readServerError();
    return status != SQLI_SUCCESS ? status : m_sqlCode;
  }
  // The two bytes are at hand even if the code was split between reads, because refill keeps the
  // bytes just read.
  return stepBack(2);
}

void SQLICommunication::wipe() {
  // No request since the last wipe wrote past the furthest end recorded, or the current one.
  const std::uint32_t used = m_usedEnd > m_end ? m_usedEnd : m_end;
  // After a 500-byte request is flushed the end is 0, and the recorded 500 is what gets the
  // request cleared.
  baseWipe(m_buffer, used < m_capacity ? used : m_capacity);
  m_usedEnd = 0;
}

SQLIStatus SQLICommunication::readServerError() {
  std::int16_t sqlCode = 0;
  std::int16_t position = 0;
  SQLIStatus status = getShort(&sqlCode);
  if (status == SQLI_SUCCESS) status = getShort(nullptr);
  if (status == SQLI_SUCCESS) status = getShort(&position);
  if (status != SQLI_SUCCESS) return status;
  // Stored before the text is read, so the code and position remain available if the rest of the
  // reply fails.
  m_sqlCode = sqlCode;
  m_errorPosition = position;
  if (sqlCode == 0 || sqlCode == -937) {
    std::int16_t more = 0;
    status = getShort(&more);
    // A zero short is followed by six more bytes to drop before the text. A non-zero one is
    // already the text's length, so it is put back for getStringPadded to read.
    if (status == SQLI_SUCCESS) status = more == 0 ? skip(6) : stepBack(2);
    if (status != SQLI_SUCCESS) return status;
  }
  // The pad byte follows the length on the wire, whatever part of the text the field keeps.
  return getStringPadded(m_errorText, sizeof m_errorText);
}
