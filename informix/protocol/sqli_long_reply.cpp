// The pieces of a long value in a reply (TEXT/BYTE reads, smart-large-object transfers), read
// into a buffer that grows with them, and that buffer's memory.
//
// Pieces that the buffer of the message already holds are copied out of it. Once it is used up,
// the rest is received straight into the value: the pipe is offered, one after the other, room
// for what is left of the current piece and then, for each of the pieces to come, room for its
// head and room for its bytes in their place in the value, as long as the pieces before it
// were; a piece of another length (the last one, or a server that changes its pieces) ends the
// prediction, and what came after it is put back into the buffer to be read from there.
#include <sys/mman.h>

#include <cstring>

#include "memory/ram.h"
#include "sqli_communication.h"

namespace {

// From this capacity on, a long value's buffer is a mapping of its own, grown by remapping.
constexpr std::uint64_t kMappedFrom = 128 * 1024;
// The pieces one read from the pipe is offered room for.
constexpr std::uint32_t kPredicted = 32;

std::uint64_t pageRounded(std::uint64_t size) {
  constexpr std::uint64_t kPage = 4096;
  return (size + kPage - 1) / kPage * kPage;
}


}  // namespace

bool sqliReserveLong(SQLILongBuffer* buffer, std::uint64_t size) {
  if (size <= buffer->capacity && buffer->data != nullptr) return true;
  if (size > UINT32_MAX) return false;
  std::uint64_t capacity = buffer->capacity < 4096 ? 4096 : std::uint64_t{buffer->capacity} * 2;
  if (capacity < size) capacity = size;
  if (capacity >= kMappedFrom) capacity = pageRounded(capacity);
  if (capacity > UINT32_MAX) capacity = pageRounded(size) <= UINT32_MAX ? pageRounded(size) : size;
  void* grown = nullptr;
  if (capacity < kMappedFrom) {
    grown = buffer->data;
    if (ramResize(&grown, static_cast<std::size_t>(capacity)) != NxSuccess) return false;
  } else if (buffer->capacity >= kMappedFrom) {
    grown =
        mremap(buffer->data, buffer->capacity, static_cast<std::size_t>(capacity), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
  } else {
    grown = mmap(nullptr, static_cast<std::size_t>(capacity), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return false;
    if (buffer->length > 0) std::memcpy(grown, buffer->data, buffer->length);
    ramFree(buffer->data);
  }
  buffer->data = grown;
  buffer->capacity = static_cast<std::uint32_t>(capacity);
  return true;
}

void sqliFreeLong(SQLILongBuffer* buffer) {
  if (buffer->capacity >= kMappedFrom) {
    munmap(buffer->data, buffer->capacity);
  } else {
    ramFree(buffer->data);
  }
  *buffer = SQLILongBuffer{};
}

struct SQLICommunication::PieceState {
  std::int16_t code;
  std::uint32_t head;  // the bytes before a piece's own: its code and its length
  std::uint64_t due;
  SQLILongBuffer* into;
  std::uint64_t got = 0;        // bytes of pieces read, stored or dropped
  std::uint32_t pieceLeft = 0;  // of the current piece, still to come
  bool padLeft = false;         // its pad byte still to come
  std::uint32_t predicted = 0;  // the length of the last piece: that of the next ones, likely
  bool noMemory = false;        // the value cannot grow: the rest is dropped
  bool ended = false;           // the piece of length 0 was read
};

SQLIStatus SQLICommunication::getPieces(std::int16_t code, std::uint64_t due, SQLILongBuffer* into,
                                        bool* ended) {
  *ended = false;
  PieceState state{code, code >= 0 ? 4u : 2u, due, into};
  SQLIStatus status = m_readFailure;
  while (status == SQLI_SUCCESS && !state.ended) {
    if (state.pieceLeft > 0) {
      const std::uint32_t held = buffered();
      if (held == 0 && !state.noMemory && m_pipe != nullptr) {
        status = receivePieces(state);
        continue;
      }
      // What was received of the piece (or, when dropping, all of it through the readers).
      const std::uint32_t n = held > 0 && held < state.pieceLeft ? held : state.pieceLeft;
      status = getBytes(
          state.noMemory ? nullptr : static_cast<std::uint8_t*>(into->data) + into->length, n);
      if (status != SQLI_SUCCESS) break;
      if (!state.noMemory) into->length += n;
      state.got += n;
      state.pieceLeft -= n;
      continue;
    }
    if (state.padLeft) {
      status = getBytes(nullptr, 1);
      state.padLeft = false;
      continue;
    }
    if (state.got == due) break;
    if (buffered() == 0 && !state.noMemory && m_pipe != nullptr && state.predicted > 0 &&
        state.predicted % 2 == 0 && state.got + state.predicted <= due) {
      status = receivePieces(state);
      continue;
    }
    // The next piece's head, through the readers.
    std::int16_t n = 0;
    if (code >= 0) {
      std::int16_t given = 0;
      status = getShort(&given);
      if (status == SQLI_SUCCESS && given != code) status = failRead(SQLI_FAILED);
    }
    if (status == SQLI_SUCCESS) status = getShort(&n);
    if (status != SQLI_SUCCESS) break;
    if (n < 0 || (n > 0 && state.got + static_cast<std::uint16_t>(n) > due)) {
      status = failRead(SQLI_FAILED);
      break;
    }
    if (n == 0) {
      state.ended = true;
      break;
    }
    state.pieceLeft = static_cast<std::uint32_t>(n);
    state.padLeft = (n & 1) != 0;
    state.predicted = state.pieceLeft;
    if (!state.noMemory && !sqliReserveLong(into, into->length + state.pieceLeft)) {
      state.noMemory = true;
    }
  }
  *ended = state.ended;
  if (status == SQLI_SUCCESS && state.noMemory) return SQLI_NO_MEMORY;
  return status;
}

SQLIStatus SQLICommunication::receivePieces(PieceState& state) {
  SQLILongBuffer& into = *state.into;
  const std::uint32_t length = state.predicted;
  // The pieces to come that are offered room: as long as the last one, and within `due`.
  std::uint32_t pieces = 0;
  if (length > 0 && length % 2 == 0) {
    const std::uint64_t afterCurrent = state.got + state.pieceLeft;
    const std::uint64_t fit = afterCurrent < state.due ? (state.due - afterCurrent) / length : 0;
    pieces = fit < kPredicted ? static_cast<std::uint32_t>(fit) : kPredicted;
  }
  const std::uint64_t start = std::uint64_t{into.length} + state.pieceLeft;  // of the first
  while (pieces > 0 && !sqliReserveLong(&into, start + std::uint64_t{pieces} * length)) pieces /= 2;
  if (pieces == 0 && state.pieceLeft == 0) {
    // No room to offer: the next head comes through the readers.
    state.predicted = 0;
    return SQLI_SUCCESS;
  }
  auto* data = static_cast<std::uint8_t*>(into.data);

  std::uint8_t heads[kPredicted][4];
  std::uint8_t pad = 0;
  SQLIPipe::Span rooms[2 + 2 * kPredicted];
  std::uint32_t count = 0;
  if (state.pieceLeft > 0) {
    rooms[count++] = {data + into.length, state.pieceLeft};
    if (state.padLeft) rooms[count++] = {&pad, 1};
  }
  for (std::uint32_t i = 0; i < pieces; ++i) {
    rooms[count++] = {heads[i], state.head};
    rooms[count++] = {data + start + std::uint64_t{i} * length, length};
  }
  std::uint32_t r = 0;
  const SQLIStatus status = receiveRooms(rooms, count, &r);
  if (status != SQLI_SUCCESS) return status;

  // The rest of the current piece.
  std::uint32_t take = r < state.pieceLeft ? r : state.pieceLeft;
  into.length += take;
  state.got += take;
  state.pieceLeft -= take;
  r -= take;
  if (state.pieceLeft > 0) return SQLI_SUCCESS;
  if (state.padLeft && r > 0) {
    --r;
    state.padLeft = false;
  }
  // The pieces that came, each checked against what its room expected.
  for (std::uint32_t i = 0; i < pieces && r > 0; ++i) {
    if (r < state.head) {
      // A head the read cut: its bytes are read again from the buffer.
      const std::uint8_t* part = heads[i];
      return keepReceived(&part, &r, 1);
    }
    const std::uint8_t* head = heads[i];
    if (state.code >= 0 && bigEndianShort(head) != state.code) return failRead(SQLI_FAILED);
    const std::int16_t n = bigEndianShort(head + state.head - 2);
    r -= state.head;
    if (n < 0 || state.got + static_cast<std::uint16_t>(n) > state.due)
      return failRead(SQLI_FAILED);
    // The piece's own bytes in its room (before its end or the read's).
    std::uint32_t placed = static_cast<std::uint32_t>(n);
    if (placed > length) placed = length;
    if (placed > r) placed = r;
    into.length += placed;
    state.got += placed;
    r -= placed;
    state.pieceLeft = static_cast<std::uint32_t>(n) - placed;
    state.padLeft = (n & 1) != 0;
    if (n == static_cast<std::int16_t>(length)) continue;
    // A piece of another length: what came after its bytes is the reply's next, read from the
    // buffer; the pieces after it are expected as long as it is.
    const std::uint8_t* after[1 + 2 * kPredicted];
    std::uint32_t lengths[1 + 2 * kPredicted];
    std::uint32_t k = 0;
    std::uint32_t left = r;
    const auto add = [&](const std::uint8_t* p, std::uint32_t size) {
      const std::uint32_t some = size < left ? size : left;
      if (some == 0) return;
      after[k] = p;
      lengths[k++] = some;
      left -= some;
    };
    add(data + start + std::uint64_t{i} * length + placed, length - placed);
    for (std::uint32_t j = i + 1; j < pieces; ++j) {
      add(heads[j], state.head);
      add(data + start + std::uint64_t{j} * length, length);
    }
    SQLIStatus kept = keepReceived(after, lengths, k);
    if (n == 0) state.ended = true;
    state.predicted = static_cast<std::uint32_t>(n);
    if (kept == SQLI_SUCCESS && state.pieceLeft > 0 &&
        !sqliReserveLong(&into, std::uint64_t{into.length} + state.pieceLeft)) {
      state.noMemory = true;
    }
    return kept;
  }
  return SQLI_SUCCESS;
}

SQLIStatus SQLICommunication::receiveRooms(const SQLIPipe::Span* rooms, std::uint32_t count,
                                           std::uint32_t* received) {
  for (;;) {
    const SQLIStatus status = m_pipe->readParts(rooms, count, received);
    if (status == SQLI_SUCCESS && *received > 0) return SQLI_SUCCESS;
    // A pipe that reports success without a byte would make the reader wait for ever.
    if (status != SQLI_TIMEOUT) return failRead(status != SQLI_SUCCESS ? status : SQLI_PIPE_FAILED);
    if (m_cancelCallback != nullptr && m_cancelCallback(m_cancelArgument) != 0)
      return failRead(SQLI_CANCELLED);
  }
}

SQLIStatus SQLICommunication::keepReceived(const std::uint8_t* const* parts,
                                           const std::uint32_t* lengths, std::uint32_t count) {
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) total += lengths[i];
  if (total > m_capacity) {
    if (total > UINT32_MAX || ramResize(&m_buffer, static_cast<std::size_t>(total)) != NxSuccess)
      return failRead(SQLI_FAILED);
    m_capacity = static_cast<std::uint32_t>(total);
  }
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(m_buffer + at, parts[i], lengths[i]);
    at += lengths[i];
  }
  m_position = 0;
  m_end = at;
  return SQLI_SUCCESS;
}
