#include "ttc_read_buffer.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "tns_pipe.h"

TTCStatus TTCNetReadBuffer::allocate(std::uint16_t size) {
  clearState();
  if (size < MIN_SIZE) {
    release();
    return TTC_INVALID_ARGUMENT;
  }
  return allocateMemory(size);
}

TTCStatus TTCNetReadBuffer::fill(std::uint16_t target, std::uint16_t limit) {
  while (m_length < target) {
    std::uint32_t got = 0;
    const std::uint32_t room = limit - m_length;
    TTCStatus status = m_pipe->take(m_memory + m_length, room, &got);
    if (status != TTC_SUCCESS) return status;
    // A pipe that delivers nothing, or more than it was asked for, cannot be followed.
    if (got == 0 || got > room) return TTC_PROTOCOL_ERROR;
    m_length = static_cast<std::uint16_t>(m_length + got);
  }
  return TTC_SUCCESS;
}

TTCStatus TTCNetReadBuffer::receiveRest(TTCStatus status, std::uint32_t got, std::uint16_t ahead) {
  if (status != TTC_SUCCESS) return fail(status);
  // A pipe that delivers nothing, or more than it was asked for, cannot be followed.
  if (got == 0 || got > ahead) return fail(TTC_PROTOCOL_ERROR);
  m_length = static_cast<std::uint16_t>(got);
  status = fill(2, ahead);
  if (status != TTC_SUCCESS) return fail(status);
  m_packetLength = tnsGetUB2(m_memory);
  if (m_packetLength == m_length && m_packetLength >= TNS_HEADER_SIZE) return packetReceived();
  // What came past the packet (past the length field of one that cannot be held) is the
  // pipe's again.
  std::uint16_t end = m_packetLength > m_size ? 2 : m_packetLength;
  if (end < 2) end = 2;
  if (m_length > end) {
    status = m_pipe->giveBack(m_memory + end, m_length - end);
    if (status != TTC_SUCCESS) return fail(status);
    m_length = end;
  }
  // A conforming server never sends more than the negotiated packet size; a longer packet
  // cannot be held and the stream cannot be followed past it.
  if (m_packetLength > m_size) return fail(TTC_PROTOCOL_ERROR);
  status = fill(m_packetLength, m_packetLength);
  if (status != TTC_SUCCESS) return fail(status);
  if (m_packetLength < TNS_HEADER_SIZE) return fail(TTC_PROTOCOL_ERROR);
  return packetReceived();
}

TTCStatus TTCNetReadBuffer::nextByteAvailable() {
  if (m_status != TTC_SUCCESS) return m_status;
  if (m_position < m_length) return TTC_SUCCESS;
  TTCStatus status = receivePacket();
  if (status != TTC_SUCCESS) return status;
  // A continuation is a DATA packet: its data flags, then at least one byte of the message.
  if (m_packetType != TNS_DATA || m_length <= TNS_DATA_OFFSET) return fail(TTC_PROTOCOL_ERROR);
  m_position = TNS_DATA_OFFSET;
  return TTC_SUCCESS;
}

TTCStatus TTCNetReadBuffer::readUB1Across(std::uint8_t* value) {
  TTCStatus status = nextByteAvailable();
  if (status != TTC_SUCCESS) return status;
  const std::uint8_t b = m_memory[m_position++];
  if (value != nullptr) *value = b;
  return TTC_SUCCESS;
}

TTCStatus TTCNetReadBuffer::readFixedUB2Across(std::uint16_t* value) {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  TTCStatus status = readUB1(&high);
  if (status == TTC_SUCCESS) status = readUB1(&low);
  if (status == TTC_SUCCESS && value != nullptr) {
    *value = static_cast<std::uint16_t>((high << 8) | low);
  }
  return status;
}

TTCStatus TTCNetReadBuffer::readVariable(bool isSigned, std::uint8_t maxBytes,
                                         std::uint32_t* magnitude, bool* negative) {
  // The common case: the length byte and the value bytes lie in the current packet.
  std::uint32_t available = 0;
  const std::uint8_t* bytes = inPacket(&available);
  if (available > 0) {
    std::uint8_t count = bytes[0];
    *negative = isSigned && (count & 0x80) != 0;
    if (isSigned) count &= 0x7F;
    if (count > maxBytes) {
      skip(1);
      return TTC_OVERFLOW;
    }
    if (count < available) {
      std::uint32_t v = 0;
      for (std::uint32_t i = 1; i <= count; ++i) v = (v << 8) | bytes[i];
      skip(count + 1u);
      *magnitude = v;
      return TTC_SUCCESS;
    }
  }
  std::uint8_t n = 0;
  TTCStatus status = readUB1(&n);
  if (status != TTC_SUCCESS) return status;
  *negative = isSigned && (n & 0x80) != 0;
  if (isSigned) n &= 0x7F;
  if (n > maxBytes) return TTC_OVERFLOW;
  std::uint32_t v = 0;
  for (; n > 0; --n) {
    std::uint8_t b = 0;
    status = readUB1(&b);
    if (status != TTC_SUCCESS) return status;
    v = (v << 8) | b;
  }
  *magnitude = v;
  return TTC_SUCCESS;
}

// A magnitude beyond the range of a signed type would change its sign when stored: it is an
// overflow, reported after the value bytes have been read.
template <typename T>
TTCStatus TTCNetReadBuffer::readInteger(T* value) {
  constexpr bool isSigned = std::is_signed_v<T>;
  std::uint32_t v = 0;
  bool negative = false;
  TTCStatus status = readVariable(isSigned, sizeof(T), &v, &negative);
  if (status != TTC_SUCCESS) return status;
  if constexpr (isSigned) {
    const std::uint32_t limit =
        static_cast<std::uint32_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    if (v > limit) return TTC_OVERFLOW;
    if (negative) v = 0u - v;  // two's complement; the narrowing below keeps the sign
  }
  if (value != nullptr) *value = static_cast<T>(v);
  return TTC_SUCCESS;
}

TTCStatus TTCNetReadBuffer::readIntegerAcross(std::uint16_t* value) { return readInteger(value); }
TTCStatus TTCNetReadBuffer::readIntegerAcross(std::int16_t* value) { return readInteger(value); }
TTCStatus TTCNetReadBuffer::readIntegerAcross(std::uint32_t* value) { return readInteger(value); }
TTCStatus TTCNetReadBuffer::readIntegerAcross(std::int32_t* value) { return readInteger(value); }

TTCStatus TTCNetReadBuffer::readRawAcross(void* destination, std::uint32_t n) {
  auto* out = static_cast<std::uint8_t*>(destination);
  while (n > 0) {
    TTCStatus status = nextByteAvailable();
    if (status != TTC_SUCCESS) return status;
    const std::uint32_t available = m_length - m_position;
    const std::uint32_t chunk = n < available ? n : available;
    if (out != nullptr) {
      std::memcpy(out, m_memory + m_position, chunk);
      out += chunk;
    }
    m_position = static_cast<std::uint16_t>(m_position + chunk);
    n -= chunk;
  }
  return m_status;
}
