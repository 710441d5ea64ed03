// The receive side of a TNS connection: whole packets, and TTC primitives decoded from them.
//
// receivePacket takes one packet from the pipe: bytes of the next one that came with it go back
// to the pipe (TTCPipe::giveBack), for the next receive of any buffer on that pipe. The
// decoders read the current DATA packet from the position on and continue transparently into
// the next packet when a message spans several: each continuation must be a DATA packet with
// its two data-flag bytes and at least one byte after them.
//
// Every operation returns a status: 0; the pipe's status (TTC_NO_PIPE, TTC_PROTOCOL_ERROR,
// TTC_TIMEOUT); TTC_PROTOCOL_ERROR for a malformed stream (a length field below 8 or beyond the
// buffer's size, an empty or non-DATA continuation); TTC_OVERFLOW for a variable-length integer
// whose length byte is out of range or whose value does not fit its type. A failure to receive
// a packet becomes the sticky status: every later read returns it until the next
// receivePacket; a receive time-out is not retried here (it ends the read like any other pipe
// failure). TTC_OVERFLOW is returned by the decoder concerned only and is not sticky.
// Out arguments may be null; the value is then discarded. The buffer posts nothing.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <cstring>

#include "tns_packet.h"
#include "tns_pipe.h"

class TTCNetReadBuffer : public TTCNetBuffer {
 public:
  // Smallest buffer the reader accepts: one packet header.
  static constexpr std::uint16_t MIN_SIZE = TNS_HEADER_SIZE;

  // Replaces the packet memory by `size` zero-filled bytes; position, length and sticky status
  // 0. TTC_INVALID_ARGUMENT for a size below MIN_SIZE, TTC_NO_MEMORY when allocation fails.
  TTCStatus allocate(std::uint16_t size);

  // Position, length, packet length and sticky status 0, so that the next read receives afresh.
  void clearState() {
    m_position = 0;
    m_length = 0;
    m_packetLength = 0;
    m_status = TTC_SUCCESS;
  }

  // Receives the next whole packet. Afterwards length equals the packet length (at least 8),
  // the packet type is its byte 4 and the position is 8. The argument is not used.
  // Mostly one receive brings the whole packet and nothing behind it: that is decided inline.
  TTCStatus receivePacket(int = 0) {
    clearState();
    if (m_pipe == nullptr) return fail(TTC_NO_PIPE);
    if (m_memory == nullptr) return fail(TTC_INVALID_ARGUMENT);
    // The length field is asked for with room for more: a short packet mostly comes whole with
    // it.
    const std::uint16_t ahead =
        m_size < TTCPipe::SPARE_SIZE ? m_size : static_cast<std::uint16_t>(TTCPipe::SPARE_SIZE);
    std::uint32_t got = 0;
    const TTCStatus status = m_pipe->take(m_memory, ahead, &got);
    if (status == TTC_SUCCESS && got >= TNS_HEADER_SIZE && got <= ahead &&
        tnsGetUB2(m_memory) == got) {
      m_length = m_packetLength = static_cast<std::uint16_t>(got);
      return packetReceived();
    }
    return receiveRest(status, got, ahead);
  }

  // The byte at the position; the common case (a byte left in the packet, no sticky failure)
  // is decided inline.
  TTCStatus readUB1(std::uint8_t* value) {
    if (m_status == TTC_SUCCESS && m_position < m_length) {
      const std::uint8_t b = m_memory[m_position++];
      if (value != nullptr) *value = b;
      return TTC_SUCCESS;
    }
    return readUB1Across(value);
  }
  // The bytes of the current packet from the position on, for a decoder that takes a whole
  // field at once: *available receives how many there are (0, and null back, while a failure
  // is sticky). The decoder checks each field against *available and moves on with skip(); a
  // field that does not lie whole in the packet goes through the reads above instead.
  const std::uint8_t* inPacket(std::uint32_t* available) const {
    if (m_status != TTC_SUCCESS || m_position >= m_length) {
      *available = 0;
      return nullptr;
    }
    *available = static_cast<std::uint32_t>(m_length - m_position);
    return m_memory + m_position;
  }
  // Moves the position on by n bytes of the current packet; n must not exceed what inPacket
  // reported.
  void skip(std::uint32_t n) { m_position = static_cast<std::uint16_t>(m_position + n); }
  // Two bytes, the high one first; two left in the packet are taken inline.
  TTCStatus readFixedUB2(std::uint16_t* value) {
    if (m_status == TTC_SUCCESS && m_position + 2 <= m_length) {
      const auto v =
          static_cast<std::uint16_t>((m_memory[m_position] << 8) | m_memory[m_position + 1]);
      m_position = static_cast<std::uint16_t>(m_position + 2);
      if (value != nullptr) *value = v;
      return TTC_SUCCESS;
    }
    return readFixedUB2Across(value);
  }
  // Variable-length integers; one that lies whole in the current packet is decoded inline.
  TTCStatus readUB2(std::uint16_t* value) { return readIntegerInPacket(value); }
  TTCStatus readSB2(std::int16_t* value) { return readIntegerInPacket(value); }
  TTCStatus readUB4(std::uint32_t* value) { return readIntegerInPacket(value); }
  TTCStatus readSB4(std::int32_t* value) { return readIntegerInPacket(value); }
  // The next n bytes, copied to `destination` when it is not null, skipped otherwise. Bytes
  // that lie in the current packet are taken inline.
  TTCStatus readRaw(void* destination, std::uint32_t n) {
    if (m_status == TTC_SUCCESS && m_position <= m_length &&
        n <= static_cast<std::uint32_t>(m_length - m_position)) {
      if (destination != nullptr && n > 0) std::memcpy(destination, m_memory + m_position, n);
      m_position = static_cast<std::uint16_t>(m_position + n);
      return TTC_SUCCESS;
    }
    return readRawAcross(destination, n);
  }

 private:
  // readUB1 and readRaw where the packet ends or a failure is sticky.
  TTCStatus readUB1Across(std::uint8_t* value);
  // readFixedUB2 byte by byte.
  TTCStatus readFixedUB2Across(std::uint16_t* value);
  TTCStatus readRawAcross(void* destination, std::uint32_t n);
  // Receives bytes into the packet memory until `target` bytes are there, never more than
  // `limit` (at least `target`) in all.
  TTCStatus fill(std::uint16_t target, std::uint16_t limit);
  // receivePacket after its first take (of at most `ahead` bytes) gave `status` and `got`
  // bytes, and not a whole packet alone.
  TTCStatus receiveRest(TTCStatus status, std::uint32_t got, std::uint16_t ahead);
  // Moves to the next packet when the current one is used up.
  TTCStatus nextByteAvailable();
  // A whole packet of at least a header is in memory: the position goes behind the header and
  // its type is noted. 0.
  TTCStatus packetReceived() {
    m_position = TNS_HEADER_SIZE;
    m_packetType = m_memory[TNS_TYPE_OFFSET];
    return TTC_SUCCESS;
  }
  // A variable-length integer of at most maxBytes value bytes; signed forms take bit 7 of the
  // length byte as the sign.
  TTCStatus readVariable(bool isSigned, std::uint8_t maxBytes, std::uint32_t* magnitude,
                         bool* negative);
  // readVariable into an integer type: 16 or 32 bits, signed or unsigned.
  template <typename T>
  TTCStatus readInteger(T* value);
  TTCStatus readIntegerAcross(std::uint16_t* value);
  TTCStatus readIntegerAcross(std::int16_t* value);
  TTCStatus readIntegerAcross(std::uint32_t* value);
  TTCStatus readIntegerAcross(std::int32_t* value);
  // The integer when its length byte and value bytes lie in the current packet and it is in
  // range; anything else (nothing read yet) goes through readInteger.
  template <typename T>
  TTCStatus readIntegerInPacket(T* value) {
    if (m_status == TTC_SUCCESS && m_position < m_length) {
      const std::uint8_t* at = m_memory + m_position;
      std::uint32_t count = at[0];
      bool negative = false;
      if constexpr (std::is_signed_v<T>) {
        negative = (count & 0x80) != 0;
        count &= 0x7F;
      }
      if (count <= sizeof(T) && count < static_cast<std::uint32_t>(m_length - m_position)) {
        std::uint32_t v = 0;
        for (std::uint32_t i = 1; i <= count; ++i) v = (v << 8) | at[i];
        if constexpr (std::is_signed_v<T>) {
          const std::uint32_t limit =
              static_cast<std::uint32_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
          if (v > limit) return readIntegerAcross(value);
          if (negative) v = 0u - v;
        } else if (v > std::numeric_limits<T>::max()) {
          return readIntegerAcross(value);
        }
        m_position = static_cast<std::uint16_t>(m_position + count + 1);
        if (value != nullptr) *value = static_cast<T>(v);
        return TTC_SUCCESS;
      }
    }
    return readIntegerAcross(value);
  }
};
