// A pipe for the Oracle client's fuzz targets and corruption tests: sends vanish, receives serve
// one byte stream in pieces of at most what is asked for, and at the end of the stream the
// connection reads as gone (the peer closed it).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tns_pipe.h"

class TTCMemoryPipe : public TTCPipe {
 public:
  explicit TTCMemoryPipe(std::vector<std::uint8_t> stream) : m_stream(std::move(stream)) {}

  TTCStatus send(const void*, std::uint32_t, int) override {
    ++m_sends;
    return TTC_SUCCESS;
  }

  TTCStatus receive(void* buffer, std::uint32_t capacity, std::uint32_t* count) override {
    if (count != nullptr) *count = 0;
    if (m_at == m_stream.size()) return TTC_PROTOCOL_ERROR;
    std::size_t n = m_stream.size() - m_at;
    if (n > capacity) n = capacity;
    std::memcpy(buffer, m_stream.data() + m_at, n);
    m_at += n;
    if (count != nullptr) *count = static_cast<std::uint32_t>(n);
    return TTC_SUCCESS;
  }

  // The whole stream has been received.
  bool exhausted() const { return m_at == m_stream.size(); }
  // The number of sends (one per packet the client wrote).
  std::uint32_t sends() const { return m_sends; }

 private:
  std::vector<std::uint8_t> m_stream;
  std::size_t m_at = 0;
  std::uint32_t m_sends = 0;
};
