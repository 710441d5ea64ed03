#include "tns_packet.h"

#include "ram.h"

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
  m_memory = static_cast<std::uint8_t*>(ramAllocZ(size));
  if (m_memory == nullptr) return TTC_NO_MEMORY;
  m_size = size;
  return TTC_SUCCESS;
}
