// The SQLI message buffer: where every request is built and every reply is taken apart.
//
// A request is written into a growable buffer as big-endian fields (shorts of 2 bytes, ints of
// 4, longs of 8) and sent to the server in one write by flush. Long values need not be copied
// into it: a request may refer to bytes held elsewhere (putReference), which flush sends in
// their place in the same gathered write. The reply is then received into
// the same buffer and read field by field; whenever the bytes received so far are used up, the
// next read refills the buffer from the pipe. A refill keeps the last bytes already read in front
// of the new ones, so that a reader may step back over up to MAX_STEP_BACK bytes it has just
// read, whichever read delivered them.
//
// Writers return 0 or SQLI_NO_MEMORY (the bytes before the failing one stay written). Readers
// return 0 or the failure of the read: SQLI_FAILED for a malformed reply (a negative length, a
// step back or position beyond the bytes at hand, a buffer that cannot grow), SQLI_CANCELLED,
// SQLI_NO_PIPE, SQLI_PIPE_FAILED, or another failure of the pipe. A read failure sticks: every
// later read returns it until the next flush, init or reset, so a reply is never resumed in the
// middle after a failure. Out arguments of the readers may be null; the value is then dropped.
//
// The buffer also decodes the server's error reply (code 13) and keeps its SQLCODE, position and
// text until the next request is flushed, so that the error of one request is never reported
// with another. No locking of its own: the session's lock serialises the requests on one pipe.
// The cancel callback runs on the thread that is blocked in the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "containers/nxobject.h"
#include "sqli_pipe.h"
#include "sqli_status.h"

// A long value read whole: the bytes from the start of `data`, `length` of them, in room for
// `capacity`. The memory is the buffer's own: sqliReserveLong grows it (contents kept) and
// sqliFreeLong frees it; a large one is a mapping of its own, which grows without its bytes
// being copied. An empty buffer has data null and capacity 0.
struct SQLILongBuffer {
  void* data = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t length = 0;
};
// Room for at least `size` bytes (at most 2^32 - 1): true, or false without memory (the buffer
// as it was).
bool sqliReserveLong(SQLILongBuffer* buffer, std::uint64_t size);
// Frees the memory: the buffer empty.
void sqliFreeLong(SQLILongBuffer* buffer);

// Called when a read times out, with the buffer's cancel argument; a non-zero answer abandons
// the read (SQLI_CANCELLED), zero waits again.
using SQLICancelCallback = int (*)(std::uintptr_t argument);

class SQLICommunication : public NxObject {
 public:
  static constexpr std::uint32_t INITIAL_SIZE = 32768;
  static constexpr std::uint32_t GROW_STEP = 16384;
  static constexpr std::uint32_t MAX_STEP_BACK = 8;
  static constexpr std::size_t ERROR_TEXT_SIZE = 4096;  // the terminator included

  // Message codes that the buffer itself knows.
  static constexpr std::int16_t CODE_END = 12;    // ends every request and many replies
  static constexpr std::int16_t CODE_ERROR = 13;  // the server's error reply

  // The error text starts empty; the rest of its field is written before it is read.
  SQLICommunication() { m_errorText[0] = '\0'; }
  SQLICommunication(const SQLICommunication&) = delete;
  SQLICommunication& operator=(const SQLICommunication&) = delete;
  ~SQLICommunication() override;  // reset

  // Replaces the buffer by one of `size` bytes, not cleared (the default outside tests; at least
  // MAX_STEP_BACK + 8); position and end 0, the next read starts a new reply. SQLI_NO_MEMORY
  // when the allocation fails (the buffer is then empty), SQLI_FAILED for a smaller size.
  // Keeps the pipe and the cancel callback.
  SQLIStatus init(std::uint32_t size = INITIAL_SIZE);

  // Frees the buffer and forgets the last server error; the next read starts a new reply.
  // Keeps the pipe and the cancel callback.
  void reset();

  // The session's pipe; not owned.
  void setPipe(SQLIPipe* pipe) { m_pipe = pipe; }
  SQLIPipe* pipe() const { return m_pipe; }

  void setCancelCallback(SQLICancelCallback callback) { m_cancelCallback = callback; }
  void setCancelArgument(std::uintptr_t argument) { m_cancelArgument = argument; }
  std::uintptr_t cancelArgument() const { return m_cancelArgument; }

  // Starts a request: position and end 0, no references.
  void startRequest() {
    if (m_end > m_usedEnd) m_usedEnd = m_end;
    m_position = m_end = 0;
    m_referenceCount = 0;
  }

  // While writing: moves the position back to p (to overwrite bytes already written); a p above
  // end, or 0x7FFFFFFF, moves it to end. Never back before a reference.
  void setPosition(std::uint32_t p);

  // Appends `n` bytes at `data` to the request without copying them: the next flush sends them
  // from where they are, after the bytes written before this call and before those written
  // after it. They must stay unchanged until then. When MAX_REFERENCES are pending, what the
  // request holds so far is sent first (flush without a reply), so that a request that refers
  // to many values goes out in several writes. 0, SQLI_NO_MEMORY, or the failure of that send.
  static constexpr std::uint32_t MAX_REFERENCES = 128;
  SQLIStatus putReference(const void* data, std::uint32_t n);

  std::uint32_t position() const { return m_position; }
  std::uint32_t end() const { return m_end; }
  std::uint32_t capacity() const { return m_capacity; }
  const std::uint8_t* data() const { return m_buffer; }

  // Writers: each appends at the position and advances it, raising end when it passes it.
  // The common case, room in the buffer, is written here; growing the buffer is putBytesGrowing.
  SQLIStatus putByte(std::uint8_t b) { return putBytes(&b, 1); }
  SQLIStatus putShort(std::int32_t v) {  // the low 16 bits
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return putBytes(b, 2);
  }
  SQLIStatus putInt(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u >> 24),
                               static_cast<std::uint8_t>(u >> 16),
                               static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    return putBytes(b, 4);
  }
  SQLIStatus putLong(std::uint32_t low, std::uint32_t high);  // high's four bytes first
  SQLIStatus putBytes(const void* bytes, std::uint32_t n) {
    if (m_buffer == nullptr || n == 0 || n > m_capacity - m_position) {
      return putBytesGrowing(bytes, n);
    }
    std::memcpy(m_buffer + m_position, bytes, n);
    m_position += n;
    if (m_position > m_end) m_end = m_position;
    return SQLI_SUCCESS;
  }
  SQLIStatus putString(const char* s);        // short strlen, the bytes
  SQLIStatus putStringZ(const char* s);       // short strlen + 1, the bytes and a NUL
  SQLIStatus putStringPadded(const char* s);  // short strlen, the bytes, a zero when odd
  // Makes room for n more bytes at the position (growing by whole GROW_STEPs).
  SQLIStatus ensureRoom(std::uint32_t n);
  // For a writer that stores its bytes itself: room for n bytes at the position, and where they
  // go; null when the buffer cannot grow (SQLI_NO_MEMORY). Nothing is written until commit.
  std::uint8_t* reserve(std::uint32_t n) {
    if (m_buffer != nullptr && n <= m_capacity - m_position) return m_buffer + m_position;
    return ensureRoom(n) == SQLI_SUCCESS ? m_buffer + m_position : nullptr;
  }
  // Takes the bytes stored from the position up to `to` (within the room the last reserve
  // gave) as written: the position moves there, and the end with it when it passes it.
  void commit(const std::uint8_t* to) {
    m_position = static_cast<std::uint32_t>(to - m_buffer);
    if (m_position > m_end) m_end = m_position;
  }

  // Readers.
  SQLIStatus getByte(std::uint8_t* out);
  // The common case, the bytes already received, is read here; the rest goes through getBytes.
  SQLIStatus getShort(std::int16_t* out) {
    const std::uint8_t* b = received(2);
    if (b == nullptr) return getShortReading(out);
    if (out != nullptr) *out = bigEndianShort(b);
    return SQLI_SUCCESS;
  }
  SQLIStatus getInt(std::int32_t* out) {
    const std::uint8_t* b = received(4);
    if (b == nullptr) return getIntReading(out);
    if (out != nullptr) *out = bigEndianInt(b);
    return SQLI_SUCCESS;
  }
  SQLIStatus getLong(std::int64_t* out);
  // n raw bytes into `bytes` (skipped when null).
  SQLIStatus getBytes(void* bytes, std::uint32_t n) {
    const std::uint8_t* b = received(n);
    if (b == nullptr) return getBytesReading(bytes, n);
    if (bytes != nullptr && n > 0) std::memcpy(bytes, b, n);
    return SQLI_SUCCESS;
  }
  // The same, then one pad byte when n is odd.
  SQLIStatus getBytesPadded(void* bytes, std::uint32_t n);
  // The pieces of a long value, appended to `into` (from into->length on, grown as they need):
  // each a 16-bit `code` (unless it is negative), a 16-bit length n, n bytes and a pad byte after
  // an odd n. The reading ends once `due` bytes of pieces were read, or with a piece of length 0
  // (*ended set), which is read with its code. Bytes that are not yet received go from the pipe
  // straight into `into` where the pieces' lengths are what the pieces before them had, so that
  // a long value is not copied on its way. A negative length, a code other than `code` or a
  // piece that would pass `due`: SQLI_FAILED, sticky as every read failure. When `into` cannot
  // grow the rest of the pieces is read and dropped (into->length the bytes stored) and the
  // result, once the pieces end, is SQLI_NO_MEMORY, the reply still in step.
  SQLIStatus getPieces(std::int16_t code, std::uint64_t due, SQLILongBuffer* into, bool* ended);

  // A short length n, then n bytes. At most dstSize - 1 of them are stored in `dst`, followed by
  // a NUL (nothing is stored when dst is null or dstSize 0); the rest is read and dropped, so a
  // long text never overruns the field and the reply stays in step. *length receives n. A
  // negative n is a malformed reply.
  SQLIStatus getString(char* dst, std::size_t dstSize, std::int16_t* length = nullptr);
  // As getString, then one pad byte when n is odd.
  SQLIStatus getStringPadded(char* dst, std::size_t dstSize, std::int16_t* length = nullptr);
  // Reads and drops n bytes.
  SQLIStatus skip(std::uint32_t n) { return getBytes(nullptr, n); }
  // Steps back over the last n bytes read (at most MAX_STEP_BACK, and no further than the start
  // of the reply), so that they are read again. SQLI_FAILED otherwise.
  SQLIStatus stepBack(std::uint32_t n);

  // Sends bytes 0 to end - 1 and the references among them in one write (out of band when
  // `urgent`), then position and end 0 and no references;
  // the previous request's server error and read failure are forgotten, and the next read starts
  // a new reply. SQLI_NO_PIPE without a pipe, SQLI_PIPE_FAILED when the write fails. With
  // `readReply` the first code of the reply is read at once: a read failure is returned; an
  // error reply (13) is decoded and its SQLCODE returned; any other code is left unread and the
  // result is 0, so the caller reads the reply from its first code.
  SQLIStatus flush(bool readReply, int urgent = 0);

  // After a flush without `readReply`: the first bytes of the reply, received now, without
  // consuming them; *n the count (above 0). Null, with *n 0, when the read fails (the failure,
  // as readFailure() gives it, sticks as for any read). A caller that recognises a whole
  // answer among them takes it with consume; anything else is read by startReply and the
  // readers, as after flush(true).
  const std::uint8_t* peekReply(std::uint32_t* n);
  void consume(std::uint32_t n) { m_position += n; }
  // What flush(true) does once the request is sent: reads the reply's first code; an error
  // reply is decoded and its SQLCODE returned; another code is left unread (0).
  SQLIStatus startReply();

  // Overwrites with zeros, in a way the compiler keeps, every byte that requests have written
  // into the buffer since it was made or last wiped (those sent and those still unsent), and the
  // reply bytes up to the end: called once a request that carried a secret has been sent (or
  // given up). Position, end and the reply state stay.
  void wipe();

  // Decodes an error reply after its code 13 was read: SQLCODE, a dropped short, the error
  // position, two more shorts (the first 0) or six more bytes for SQLCODEs 0 and -937, then the
  // text with its pad byte. 0 or the read failure.
  SQLIStatus readServerError();

  // The last server error reply of the current request (0, 0 and "" when there was none).
  std::int16_t sqlCode() const { return m_sqlCode; }
  std::int16_t errorPosition() const { return m_errorPosition; }
  const char* errorText() const { return m_errorText; }

  // The sticky read failure, 0 when reads may go on.
  SQLIStatus readFailure() const { return m_readFailure; }

 private:
  // The next n bytes when they are already in the buffer (the position moves past them); null
  // when they must be read first or reading failed.
  const std::uint8_t* received(std::uint32_t n) {
    if (m_readFailure != SQLI_SUCCESS || m_needRead || m_position > m_end || m_end - m_position < n)
      return nullptr;
    const std::uint8_t* at = m_buffer + m_position;
    m_position += n;
    return at;
  }
  static std::int16_t bigEndianShort(const std::uint8_t* b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((b[0] << 8) | b[1]));
  }
  static std::int32_t bigEndianInt(const std::uint8_t* b) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(b[0]) << 24) |
                                     (static_cast<std::uint32_t>(b[1]) << 16) |
                                     (static_cast<std::uint32_t>(b[2]) << 8) | b[3]);
  }
  // The readers when bytes must come from the pipe first.
  SQLIStatus getShortReading(std::int16_t* out);
  SQLIStatus getIntReading(std::int32_t* out);
  SQLIStatus getBytesReading(void* bytes, std::uint32_t n);
  // putBytes when the buffer must be made or grown first (or n is 0).
  SQLIStatus putBytesGrowing(const void* bytes, std::uint32_t n);
  // Receives the next bytes of the reply; the fill state and the failure as for getByte.
  SQLIStatus refill();
  // Reads from the pipe into the buffer behind its first `keep` bytes until something comes,
  // asking the cancel callback at every time-out; the end follows the bytes received.
  SQLIStatus receive(std::uint32_t keep);
  SQLIStatus failRead(SQLIStatus status);
  void clearServerError();
  // The buffer's bytes with the references in their places, in one gathered write.
  SQLIStatus writeWithReferences();
  // The bytes received and not yet read (0 once reading has failed or a new reply is due).
  std::uint32_t buffered() const {
    return m_readFailure == SQLI_SUCCESS && !m_needRead && m_position < m_end ? m_end - m_position
                                                                              : 0;
  }
  // Receives into the rooms from the pipe, asking the cancel callback at every time-out; the
  // failure sticks.
  SQLIStatus receiveRooms(const SQLIPipe::Span* rooms, std::uint32_t count,
                          std::uint32_t* received);
  // getPieces' read straight from the pipe, with the buffer used up (sqli_long_reply.cpp).
  struct PieceState;
  SQLIStatus receivePieces(PieceState& state);
  // Puts `n` bytes received elsewhere into the empty buffer, to be read as the reply's next.
  SQLIStatus keepReceived(const std::uint8_t* const* parts, const std::uint32_t* lengths,
                          std::uint32_t count);

  // Bytes of a request sent from where they are: `at` is the buffer position they follow.
  struct Reference {
    std::uint32_t at;
    std::uint32_t length;
    const void* data;
  };

  SQLIPipe* m_pipe = nullptr;
  std::uint8_t* m_buffer = nullptr;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_position = 0;
  std::uint32_t m_end = 0;
  // The furthest end the buffer had when a request was sent or a new one began, since it was
  // made or last wiped: what wipe clears besides the bytes up to the end.
  std::uint32_t m_usedEnd = 0;
  bool m_needRead = true;  // the next read starts a new reply from the pipe
  SQLIStatus m_readFailure = SQLI_SUCCESS;
  SQLICancelCallback m_cancelCallback = nullptr;
  std::uintptr_t m_cancelArgument = 0;
  std::int16_t m_sqlCode = 0;
  std::int16_t m_errorPosition = 0;
  char m_errorText[ERROR_TEXT_SIZE];  // a NUL-terminated text
  Reference* m_references = nullptr;  // ramAlloc, MAX_REFERENCES entries once a request needs them
  std::uint32_t m_referenceCount = 0;
};
