// TNS packet layout and the packet buffer that the send and receive sides share.
//
// A TNS packet is an 8-byte header followed by a body; all multi-byte numbers are big-endian:
//   0-1 packet length, header included; 2-3 packet checksum (0); 4 packet type; 5 flags (0);
//   6-7 header checksum (0).
// The body of a DATA packet begins with 16-bit data flags; the TTC message bytes follow.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"
#include "ttc_status.h"

class TTCPipe;

enum TnsPacketType : std::uint8_t {
  TNS_CONNECT = 1,
  TNS_ACCEPT = 2,
  TNS_REFUSE = 4,
  TNS_REDIRECT = 5,
  TNS_DATA = 6,
  TNS_RESEND = 11,
  TNS_MARKER = 12,
};

constexpr std::uint16_t TNS_HEADER_SIZE = 8;
constexpr std::uint16_t TNS_TYPE_OFFSET = 4;
constexpr std::uint16_t TNS_DATA_FLAGS_SIZE = 2;
// Offset of the first TTC message byte of a DATA packet.
constexpr std::uint16_t TNS_DATA_OFFSET = TNS_HEADER_SIZE + TNS_DATA_FLAGS_SIZE;

// Data flags of a DATA packet.
constexpr std::uint16_t TNS_DATA_FLAG_NONE = 0x0000;       // ordinary packet, last of a message
constexpr std::uint16_t TNS_DATA_FLAG_CONTINUED = 0x0020;  // full, continued in the next packet
constexpr std::uint16_t TNS_DATA_FLAG_EOF = 0x0040;        // end of the connection

// MARKER packet body: {kind, 0, value}.
constexpr std::uint8_t TNS_MARKER_KIND = 1;
constexpr std::uint8_t TNS_MARKER_BREAK = 1;
constexpr std::uint8_t TNS_MARKER_RESET = 2;

// Big-endian 16-bit number at p.
inline std::uint16_t tnsGetUB2(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline void tnsPutUB2(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

// The packet memory of one direction of a connection and its fill state. The buffer owns its
// memory (never grown; only the header bytes are zeroed when it is allocated) and uses a pipe
// it does not own. Objects are used by one thread at a time.
class TTCNetBuffer : public NxObject {
 public:
  TTCNetBuffer() = default;
  TTCNetBuffer(const TTCNetBuffer&) = delete;
  TTCNetBuffer& operator=(const TTCNetBuffer&) = delete;
  ~TTCNetBuffer() override;

  // Frees the packet memory; size, position and length become 0. The pipe stays.
  void release();

  // The pipe through which packets go; null detaches.
  void setPipe(TTCPipe* pipe) { m_pipe = pipe; }
  TTCPipe* pipe() const { return m_pipe; }

  // The packet memory (null before allocation) and its size in bytes.
  std::uint8_t* memory() const { return m_memory; }
  std::uint16_t size() const { return m_size; }
  // Send side: offset of the next byte to write; receive side: of the next byte to decode.
  std::uint16_t position() const { return m_position; }
  // Send side: bytes filled, header included; receive side: bytes received of the packet.
  std::uint16_t length() const { return m_length; }
  // Send side: the type written into the header (0 after a reset); receive side: the type of
  // the packet last received.
  std::uint8_t packetType() const { return m_packetType; }
  // Receive side: the length field of the packet last received.
  std::uint16_t packetLength() const { return m_packetLength; }
  // The first failure since the last reset or receive; while set, every write or read returns it.
  TTCStatus status() const { return m_status; }

 protected:
  // Replaces the packet memory by `size` bytes, the header's zeroed; TTC_NO_MEMORY (and no
  // memory, size 0) when that fails.
  TTCStatus allocateMemory(std::uint16_t size);
  // Makes `status` the sticky status and returns it.
  TTCStatus fail(TTCStatus status) {
    m_status = status;
    return status;
  }

  TTCPipe* m_pipe = nullptr;
  std::uint8_t* m_memory = nullptr;
  std::uint16_t m_size = 0;
  std::uint16_t m_position = 0;
  std::uint16_t m_length = 0;
  std::uint8_t m_packetType = TNS_DATA;
  std::uint16_t m_packetLength = 0;
  TTCStatus m_status = TTC_SUCCESS;
  std::uint16_t m_dataFlags = 0;  // send side: the flags of a full packet that is continued
};
