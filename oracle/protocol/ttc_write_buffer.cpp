#include "ttc_write_buffer.h"

#include <cstring>

TTCStatus TTCNetWriteBuffer::allocate(std::uint16_t size) {
  m_dataFlags = TNS_DATA_FLAG_CONTINUED;
  TTCStatus status = TTC_INVALID_ARGUMENT;
  if (size < MIN_SIZE) {
    release();
  } else {
    status = allocateMemory(size);
  }
  // Freeing the old memory cleared position and length: the buffer starts out reset.
  reset();
  return status;
}

TTCStatus TTCNetWriteBuffer::writeDataFlags() {
  if (m_memory == nullptr) return TTC_INVALID_ARGUMENT;
  tnsPutUB2(m_memory + TNS_HEADER_SIZE, m_dataFlags);
  return TTC_SUCCESS;
}

TTCStatus TTCNetWriteBuffer::checkRoom(std::uint32_t n) const {
  return m_position + n > m_size ? TTC_NO_ROOM : TTC_SUCCESS;
}

TTCStatus TTCNetWriteBuffer::continuePacket() {
  const std::uint8_t type = m_packetType;
  writeDataFlags();
  TTCStatus status = send(0);
  if (status != TTC_SUCCESS) return fail(status);
  reset();
  m_packetType = type;
  // The continuation's own data flags: 0 unless it fills up in turn.
  m_memory[TNS_HEADER_SIZE] = 0;
  m_memory[TNS_HEADER_SIZE + 1] = 0;
  m_position = m_length = TNS_DATA_OFFSET;
  return TTC_SUCCESS;
}

TTCStatus TTCNetWriteBuffer::prepareByte() {
  if (m_status != TTC_SUCCESS) return m_status;
  if (m_packetType == 0) return fail(TTC_NO_PACKET_TYPE);
  if (m_memory == nullptr) return fail(TTC_INVALID_ARGUMENT);
  if (checkRoom(1) != TTC_SUCCESS) return continuePacket();
  return TTC_SUCCESS;
}

TTCStatus TTCNetWriteBuffer::writeByteAcross(std::uint8_t b) {
  TTCStatus status = prepareByte();
  if (status != TTC_SUCCESS) return status;
  m_memory[m_position++] = b;
  m_length = m_position;
  return TTC_SUCCESS;
}

TTCStatus TTCNetWriteBuffer::writeFixedUB2Across(std::uint16_t v) {
  TTCStatus status = writeByte(static_cast<std::uint8_t>(v >> 8));
  return status != TTC_SUCCESS ? status : writeByte(static_cast<std::uint8_t>(v));
}

TTCStatus TTCNetWriteBuffer::writeFixedUB4(std::uint32_t v) {
  TTCStatus status = writeFixedUB2(static_cast<std::uint16_t>(v >> 16));
  return status != TTC_SUCCESS ? status : writeFixedUB2(static_cast<std::uint16_t>(v));
}

TTCStatus TTCNetWriteBuffer::writeVariableAcross(std::uint32_t magnitude, bool negative) {
  std::uint8_t n = 0;
  for (std::uint32_t rest = magnitude; rest != 0; rest >>= 8) ++n;
  TTCStatus status = writeByte(static_cast<std::uint8_t>(n | (negative ? 0x80 : 0)));
  while (status == TTC_SUCCESS && n > 0) {
    --n;
    status = writeByte(static_cast<std::uint8_t>(magnitude >> (8 * n)));
  }
  return status;
}


TTCStatus TTCNetWriteBuffer::writeBytes(const void* data, std::uint32_t n) {
  if (m_status != TTC_SUCCESS) return m_status;
  if (n > MAX_BYTES) return fail(TTC_INVALID_ARGUMENT);
  return writeRaw(data, n);
}

TTCStatus TTCNetWriteBuffer::writeString(const char* text) {
  return text == nullptr ? m_status : writeRaw(text, static_cast<std::uint32_t>(std::strlen(text)));
}

TTCStatus TTCNetWriteBuffer::writeRawAcross(const void* data, std::uint32_t n) {
  if (m_status != TTC_SUCCESS || n == 0) return m_status;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    TTCStatus status = prepareByte();
    if (status != TTC_SUCCESS) return status;
    const std::uint32_t room = m_size - m_position;
    const std::uint32_t chunk = n < room ? n : room;
    std::memcpy(m_memory + m_position, p, chunk);
    m_position = static_cast<std::uint16_t>(m_position + chunk);
    m_length = m_position;
    p += chunk;
    n -= chunk;
  }
  return TTC_SUCCESS;
}
