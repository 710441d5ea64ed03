#include "tns_packet.h"

#include <cstring>
#include <mutex>

#include "memory/ram.h"

namespace {

// Packet memory given back, kept for the next buffer of its size: a connect takes four packet
// buffers (the session's two and those of its settings cursor) and a disconnect gives them back,
// and getting and freeing blocks of a packet's size costs far more than taking them from here.
// At most kKept blocks are kept; their bytes are not cleared, as freed memory is not (every byte
// of a packet is written before it is sent and received before it is read).
class PacketMemory {
 public:
  std::uint8_t* take(std::uint16_t size) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::size_t i = m_count; i-- > 0;) {
      if (m_sizes[i] != size) continue;
      std::uint8_t* block = m_blocks[i];
      --m_count;
      m_blocks[i] = m_blocks[m_count];
      m_sizes[i] = m_sizes[m_count];
      return block;
    }
    return nullptr;
  }
  // False when the block is not kept (the caller frees it).
  bool keep(std::uint8_t* block, std::uint16_t size) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_count == kKept) return false;
    m_blocks[m_count] = block;
    m_sizes[m_count] = size;
    ++m_count;
    return true;
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex m_lock;
  std::uint8_t* m_blocks[kKept] = {};
  std::uint16_t m_sizes[kKept] = {};
  std::size_t m_count = 0;
};

PacketMemory& packetMemory() {
  static PacketMemory memory;
  return memory;
}

}  // namespace

TTCNetBuffer::~TTCNetBuffer() { release(); }

void TTCNetBuffer::release() {
  if (m_memory != nullptr && !packetMemory().keep(m_memory, m_size)) ramFree(m_memory);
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
  m_memory = packetMemory().take(size);
  if (m_memory == nullptr) m_memory = static_cast<std::uint8_t*>(ramAlloc(size));
  if (m_memory == nullptr) return TTC_NO_MEMORY;
  std::memset(m_memory, 0, size < TNS_DATA_OFFSET ? size : TNS_DATA_OFFSET);
  m_size = size;
  return TTC_SUCCESS;
}
