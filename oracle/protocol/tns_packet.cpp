#include "tns_packet.h"

#include <cstring>

#include "memory/ram.h"

TTCNetBuffer::~TTCNetBuffer() { release(); }

void TTCNetBuffer::release() {
  ramFree(m_memory);
  m_memory = nullptr;
  m_size = 0;
  m_position = 0;
  m_length = 0;
}

TTCStatus TTCNetBuffer::allocateMemory(std::uint16_t size) {
  release();
  // Only the bytes before the first message byte are sent without being written (the header's
  // checksums and flags): they are zeroed. Everything else is written before it is sent, and
  // received before it is read, so the rest of a packet buffer need not be cleared.
  m_memory = static_cast<std::uint8_t*>(ramAlloc(size));
  if (m_memory == nullptr) return TTC_NO_MEMORY;
  std::memset(m_memory, 0, size < TNS_DATA_OFFSET ? size : TNS_DATA_OFFSET);
  m_size = size;
  return TTC_SUCCESS;
}
