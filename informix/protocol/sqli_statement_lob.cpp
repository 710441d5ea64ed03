// TEXT/BYTE reads (38) and the transfers of smart large objects (97): reads into the driver's
// buffer, and the objects created and written for the parameters of an open or execute.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "memory/ram.h"
#include "sqli_bind.h"
#include "sqli_codes.h"
#include "sqli_error.h"
#include "sqli_lob.h"
#include "sqli_session.h"
#include "sqli_statement.h"

namespace {

constexpr std::int16_t kBlobRequest = 38;
constexpr std::int16_t kBlobPiece = 39;
constexpr std::int16_t kTransfer = 97;
constexpr std::int16_t kReadFrom = 0;  // a read from the descriptor's position
constexpr std::int16_t kReadAt = 2;    // a read at the offset that follows; also every write
constexpr std::int16_t kOffsetMark = 0x1300;

// Copies what of a piece's `n` bytes still fits below `length` in `buffer`, and reads and drops
// the rest and the pad byte of an odd length.
SQLIStatus takePiece(SQLICommunication& c, std::uint8_t* buffer, std::uint64_t stored,
                     std::uint64_t length, std::uint32_t n) {
  std::uint32_t kept = 0;
  if (buffer != nullptr && stored < length) {
    kept = length - stored < n ? static_cast<std::uint32_t>(length - stored) : n;
  }
  SQLIStatus status = c.getBytes(kept > 0 ? buffer + stored : nullptr, kept);
  if (status == SQLI_SUCCESS) status = c.skip(n - kept + n % 2);
  return status;
}

bool locatorSet(const std::uint8_t* locator) {
  for (std::uint32_t i = 0; i < SQLI_LOCATOR_SIZE; ++i) {
    if (locator[i] != 0) return true;
  }
  return false;
}

}  // namespace

// ---- TEXT and BYTE

// Where the pieces of a TEXT or BYTE value go: the first `length` bytes into `buffer` (the rest
// read and dropped), or, with `growing`, all of them into a buffer that grows as they come.
struct SQLICMDStatement::BlobTarget {
  std::uint8_t* buffer = nullptr;
  std::uint64_t length = 0;
  SQLILongBuffer* growing = nullptr;
};

SQLIStatus SQLICMDStatement::readBlob(const std::uint8_t* descriptor, BlobTarget& target,
                                      std::uint64_t* received) {
  *received = 0;
  if (descriptor == nullptr) {
    m_errors->add(SQLI_MSG_CANNOT_SEND, 0, 0, this);
    return SQLI_FAILED;
  }
  SQLIStatus status =
      sqliStartRequest(m_buffer, {SQLI_REQ_STATEMENT, m_describe.statementId, kBlobRequest});
  if (status == SQLI_SUCCESS) status = m_buffer.putBytes(descriptor, SQLI_BLOB_DESCRIPTOR_SIZE);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_CODE_END);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  std::uint64_t got = 0;
  bool noMemory = false;
  if (status == SQLI_SUCCESS && target.growing != nullptr) {
    // A TEXT or BYTE value holds at most 2^31 - 1 bytes: a server that sends more is refused
    // rather than read for ever.
    const std::uint32_t before = target.growing->length;
    bool ended = false;
    status = m_buffer.getPieces(kBlobPiece, INT32_MAX, target.growing, &ended);
    if (status == SQLI_NO_MEMORY) {
      noMemory = true;
      status = SQLI_SUCCESS;
    }
    if (status == SQLI_SUCCESS && !ended) status = SQLI_FAILED;
    got = target.growing->length - before;
    std::int16_t code = 0;
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
    if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  }
  while (status == SQLI_SUCCESS && target.growing == nullptr) {
    std::int16_t code = 0;
    std::int16_t n = 0;
    status = m_buffer.getShort(&code);
    if (status == SQLI_SUCCESS && code != kBlobPiece) status = SQLI_FAILED;
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&n);
    if (status != SQLI_SUCCESS) break;
    if (n == 0) {
      // The end of the value, and of the reply.
      status = m_buffer.getShort(&code);
      if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
      break;
    }
    if (n < 0 || got + static_cast<std::uint16_t>(n) > INT32_MAX) {
      status = SQLI_FAILED;
      break;
    }
    status = takePiece(m_buffer, target.buffer, got, target.length, static_cast<std::uint32_t>(n));
    got += static_cast<std::uint32_t>(n);
  }
  if (status != SQLI_SUCCESS) return replyFailed(status);
  *received = got;
  // The reply was read to its end: the connection stays in step.
  if (noMemory) return requestFailed(SQLI_NO_MEMORY);
  return SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::fetchBlob(const std::uint8_t* descriptor, void* buffer,
                                       std::uint32_t length, std::uint32_t* total,
                                       std::uint32_t* whole) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  if (total != nullptr) *total = 0;
  if (whole != nullptr) *whole = 0;
  BlobTarget target;
  target.buffer = static_cast<std::uint8_t*>(buffer);
  target.length = length;
  std::uint64_t received = 0;
  status = readBlob(descriptor, target, &received);
  if (status != SQLI_SUCCESS) return end(status);
  if (total != nullptr) {
    *total = static_cast<std::uint32_t>(buffer == nullptr   ? 0
                                        : received < length ? received
                                                            : length);
  }
  if (whole != nullptr) *whole = static_cast<std::uint32_t>(received);
  return end(SQLI_SUCCESS);
}

SQLIStatus SQLICMDStatement::fetchBlob(const std::uint8_t* descriptor, SQLILongBuffer* into) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  if (into == nullptr) {
    m_errors->add(SQLI_MSG_CANNOT_SEND, 0, 0, this);
    return end(SQLI_FAILED);
  }
  into->length = 0;
  BlobTarget target;
  target.growing = into;
  // The value's pieces lengthen into->length as they come.
  std::uint64_t received = 0;
  status = readBlob(descriptor, target, &received);
  return end(status);
}

// ---- smart-large-object reads

SQLIStatus SQLICMDStatement::runSmartLobRead(SQLISmartLob* lob, std::uint64_t start,
                                             bool offsetGiven, std::uint8_t* buffer,
                                             std::uint32_t length, SQLILongBuffer* into) {
  SQLIStatus status =
      sqliStartRequest(m_buffer, {kTransfer, offsetGiven ? kReadAt : kReadFrom, lob->descriptor});
  if (status == SQLI_SUCCESS) status = m_buffer.putInt(static_cast<std::int32_t>(length));
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_LO_READ_PIECE);
  if (status == SQLI_SUCCESS && offsetGiven) {
    status = m_buffer.putShort(kOffsetMark);
    if (status == SQLI_SUCCESS) {
      status = m_buffer.putLong(static_cast<std::uint32_t>(start),
                                static_cast<std::uint32_t>(start >> 32));
    }
  }
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_CODE_END);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  std::int16_t code = 0;
  std::int32_t size = 0;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != kTransfer) status = SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(nullptr);
  if (status == SQLI_SUCCESS) status = m_buffer.getInt(&size);
  if (status == SQLI_SUCCESS && size < 0) status = SQLI_FAILED;
  if (status != SQLI_SUCCESS) return replyFailed(status);
  lob->size = size;
  lob->received = 0;
  // What the read brings: its length, or what the object holds from the start on. Knowing it
  // tells a piece of 12 bytes from the end code, and keeps every byte within the buffer.
  const std::uint64_t left = start < static_cast<std::uint64_t>(size) ? size - start : 0;
  const std::uint32_t due = left < length ? static_cast<std::uint32_t>(left) : length;
  std::uint32_t received = 0;
  bool noMemory = false;
  if (into != nullptr) {
    // The buffer takes the whole object from its start, so that a read of the rest needs no
    // more room; the pieces go straight into it.
    const std::uint32_t before = into->length;
    if (!sqliReserveLong(into, static_cast<std::uint64_t>(size) > before ? size : before)) {
      noMemory = true;
    }
    bool ended = false;
    status = m_buffer.getPieces(-1, due, into, &ended);
    if (status == SQLI_NO_MEMORY) {
      noMemory = true;
      status = SQLI_SUCCESS;
    }
    // A piece of length 0 while bytes are due would make no progress.
    if (status == SQLI_SUCCESS && ended) status = SQLI_FAILED;
    received = noMemory ? due : into->length - before;
  }
  while (into == nullptr && status == SQLI_SUCCESS && received < due) {
    std::int16_t n = 0;
    status = m_buffer.getShort(&n);
    // A piece of length 0 or less while bytes are due would make no progress, and one longer
    // than what is due would run past the buffer: either reply is refused.
    if (status == SQLI_SUCCESS && (n <= 0 || static_cast<std::uint32_t>(n) > due - received))
      status = SQLI_FAILED;
    if (status == SQLI_SUCCESS) {
      status = m_buffer.getBytesPadded(buffer + received, static_cast<std::uint32_t>(n));
      received += static_cast<std::uint32_t>(n);
    }
  }
  // Then the end code, after an empty piece or not.
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code == 0) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  if (status != SQLI_SUCCESS) return replyFailed(status);
  lob->received = static_cast<std::int32_t>(received);
  lob->position = static_cast<std::int64_t>(start + received);
  if (noMemory) return requestFailed(SQLI_NO_MEMORY);
  return SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::readSmartLob(SQLISmartLob* lob, std::uint32_t first,
                                          SQLILongBuffer* into) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  if (lob == nullptr || into == nullptr || lob->descriptor < 0 || lob->descriptor > 0xFFFF ||
      first == 0 || first > INT32_MAX) {
    m_errors->add(SQLI_MSG_CANNOT_SEND, 0, 0, this);
    return end(SQLI_FAILED);
  }
  into->length = 0;
  status = runSmartLobRead(lob, 0, false, nullptr, first, into);
  // The rest, when the object has more, from where the first read ended.
  if (status == SQLI_SUCCESS && lob->size > lob->received) {
    const auto rest = static_cast<std::uint32_t>(lob->size - lob->received);
    status =
        runSmartLobRead(lob, static_cast<std::uint64_t>(lob->position), false, nullptr, rest, into);
  }
  return end(status);
}

SQLIStatus SQLICMDStatement::readSmartLob(SQLISmartLob* lob, std::uint32_t offsetLow,
                                          std::uint32_t offsetHigh, void* buffer,
                                          std::uint32_t length, std::uint32_t* read,
                                          std::int32_t* total) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  if (read != nullptr) *read = 0;
  if (lob == nullptr || (buffer == nullptr && length > 0) || length > INT32_MAX ||
      lob->descriptor < 0 || lob->descriptor > 0xFFFF) {
    m_errors->add(SQLI_MSG_CANNOT_SEND, 0, 0, this);
    return end(SQLI_FAILED);
  }
  const bool offsetGiven = offsetLow != 0 || offsetHigh != 0;
  const std::uint64_t start =
      offsetGiven ? (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow
                  : static_cast<std::uint64_t>(lob->position > 0 ? lob->position : 0);
  status =
      runSmartLobRead(lob, start, offsetGiven, static_cast<std::uint8_t*>(buffer), length, nullptr);
  if (status != SQLI_SUCCESS) return end(status);
  if (read != nullptr) *read = static_cast<std::uint32_t>(lob->received);
  if (total != nullptr) *total = lob->size;
  return end(SQLI_SUCCESS);
}

// ---- smart large objects of parameters

SQLIStatus SQLICMDStatement::sendLobWrite(std::int32_t descriptor, const SQLIBlobValue& value) {
  SQLIStatus status = sqliStartRequest(m_buffer, {kTransfer, kReadAt, descriptor});
  if (status == SQLI_SUCCESS) status = m_buffer.putInt(static_cast<std::int32_t>(value.length));
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_LO_WRITE_PIECE);
  // Pieces of 32000 bytes, the last one shorter; a length that is a whole multiple of 32000 (0
  // included) sends no empty piece after them. The pieces go from the value itself.
  for (std::uint32_t at = 0; status == SQLI_SUCCESS && at < value.length;) {
    const std::uint32_t n =
        value.length - at < SQLI_LO_WRITE_PIECE ? value.length - at : SQLI_LO_WRITE_PIECE;
    status = m_buffer.putShort(static_cast<std::int32_t>(n));
    if (status == SQLI_SUCCESS) status = m_buffer.putReference(value.data + at, n);
    if (status == SQLI_SUCCESS && n % 2 != 0) status = m_buffer.putByte(0);
    at += n;
  }
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_CODE_END);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  // The reply: the code, a short, the bytes written, the end.
  std::int16_t code = 0;
  std::int32_t written = 0;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != kTransfer) status = SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(nullptr);
  if (status == SQLI_SUCCESS) status = m_buffer.getInt(&written);
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  if (status != SQLI_SUCCESS) return replyFailed(status);
  // A server that took fewer bytes than were sent must not pass for a complete write.
  if (written != static_cast<std::int32_t>(value.length)) return refusedReply();
  return SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::writeSmartLob(std::int16_t index, const SQLIBlobValue& value) {
  RoutineResult created;
  SQLIStatus status = callRoutine(Routine::CREATE, nullptr, 0, &created);
  if (status != SQLI_SUCCESS) return status;
  std::memcpy(m_lobLocators + static_cast<std::size_t>(index) * SQLI_LOCATOR_SIZE, created.locator,
              SQLI_LOCATOR_SIZE);
  if (created.value < 0 || created.value > 0xFFFF) return refusedReply();
  status = sendLobWrite(created.value, value);
  // The descriptor is closed after a failed write too, as long as the connection still can,
  // so that the server keeps no open descriptor of an object about to be released.
  if (status != SQLI_SUCCESS && m_session->pipe() == nullptr) return status;
  RoutineResult closed;
  const SQLIStatus closeStatus = callRoutine(Routine::CLOSE, nullptr, created.value, &closed);
  return status != SQLI_SUCCESS ? status : closeStatus;
}

SQLIStatus SQLICMDStatement::writeSmartLobs(const SQLIDescribeInfo* params,
                                            const SQLIDescribeInfo* described) {
  std::int16_t count = 0;
  // Every value is checked before the first object is made.
  for (std::int16_t i = 0; i < params->count; ++i) {
    if (!sqliIsSmartLobParam(*params, described, i)) continue;
    const auto* value = static_cast<const SQLIBlobValue*>(params->columns[i].data);
    if (!sqliIsLongValueType(params->columns[i].type) || value == nullptr ||
        (value->data == nullptr && value->length > 0) || value->length > INT32_MAX) {
      m_errors->add(SQLI_MSG_CANNOT_SEND, 0, 0, this);
      return SQLI_FAILED;
    }
    ++count;
  }
  if (count == 0) return SQLI_SUCCESS;
  m_lobLocators = static_cast<std::uint8_t*>(
      ramAllocZ(static_cast<std::size_t>(params->count) * SQLI_LOCATOR_SIZE));
  if (m_lobLocators == nullptr) return requestFailed(SQLI_NO_MEMORY);
  for (std::int16_t i = 0; i < params->count; ++i) {
    if (!sqliIsSmartLobParam(*params, described, i)) continue;
    const SQLIStatus status =
        writeSmartLob(i, *static_cast<const SQLIBlobValue*>(params->columns[i].data));
    if (status != SQLI_SUCCESS) {
      if (m_session->pipe() != nullptr) releaseLobParams(params->count);
      ramFree(m_lobLocators);
      m_lobLocators = nullptr;
      return status;
    }
  }
  return SQLI_SUCCESS;
}

SQLIStatus SQLICMDStatement::releaseLobParams(std::int16_t count) {
  SQLIStatus result = SQLI_SUCCESS;
  for (std::int16_t i = 0; m_lobLocators != nullptr && i < count; ++i) {
    const std::uint8_t* locator = m_lobLocators + static_cast<std::size_t>(i) * SQLI_LOCATOR_SIZE;
    if (!locatorSet(locator) || m_session->pipe() == nullptr) continue;
    const SQLIStatus status = releaseSmartLob(locator);
    if (status != SQLI_SUCCESS && result == SQLI_SUCCESS) result = status;
  }
  ramFree(m_lobLocators);
  m_lobLocators = nullptr;
  return result;
}
