#include "tns_pipe.h"

#include <cstring>

#include "memory/ram.h"

TTCPipe::~TTCPipe() { release(); }

void TTCPipe::release() {
  if (m_holder != &m_socket) ramFree(m_holder);
  m_holder = nullptr;
}

TTCStatus TTCPipe::open(const char* host, const char* port) {
  // The transport skips leading separators, so an empty host would take the port for a host.
  if (host == nullptr || port == nullptr || *host == '\0') return TTC_FAILED;
  if (isOpen() && close() != TTC_SUCCESS) return TTC_FAILED;
  m_lost.store(false, std::memory_order_relaxed);
  m_cancelExpired.store(false, std::memory_order_relaxed);
  m_cancel.clear();
  m_spareLength = 0;

  const SockAddressText address(host, port);
  if (address.text() == nullptr) return TTC_NO_MEMORY;

  TTCStatus status = TTC_SUCCESS;
  std::uint32_t holderSize = 0;
  std::uint32_t value = 0;
  sockGetHandleSize(&holderSize, &value);
  m_holder = holderSize <= sizeof m_socket ? &m_socket : static_cast<int*>(ramAlloc(holderSize));
  if (m_holder == nullptr) {
    status = TTC_NO_MEMORY;
  } else if (sockStartup(&value, &m_error) != 0 ||
             sockConnect(m_holder, address.text(), &m_error) != 0) {
    release();  // the transport has closed a socket that did not connect
    status = TTC_FAILED;
  }
  return status;
}

TTCStatus TTCPipe::close() {
  if (!isOpen()) return TTC_SUCCESS;
  if (sockClose(m_holder, &m_error) != 0) return TTC_FAILED;
  release();
  m_spareLength = 0;
  return TTC_SUCCESS;
}

TTCStatus TTCPipe::takeSpare(void* buffer, std::uint32_t capacity, std::uint32_t* count) {
  const std::uint32_t n = capacity < m_spareLength ? capacity : m_spareLength;
  std::memcpy(buffer, m_spare, n);
  m_spareLength -= n;
  std::memmove(m_spare, m_spare + n, m_spareLength);
  if (count != nullptr) *count = n;
  return TTC_SUCCESS;
}

TTCStatus TTCPipe::giveBack(const void* data, std::uint32_t count) {
  if (count > SPARE_SIZE - m_spareLength) return TTC_PROTOCOL_ERROR;
  std::memmove(m_spare + count, m_spare, m_spareLength);
  std::memcpy(m_spare, data, count);
  m_spareLength += count;
  return TTC_SUCCESS;
}

TTCStatus TTCPipe::receive(void* buffer, std::uint32_t capacity, std::uint32_t* count) {
  if (!isOpen()) return TTC_NO_PIPE;
  if (count != nullptr) *count = 0;
  if (capacity == 0) return TTC_SUCCESS;
  const timeval* timeout = m_timeout.tv_sec != 0 || m_timeout.tv_usec != 0 ? &m_timeout : nullptr;
  // An urgent byte would otherwise land in the middle of the packet stream: the transport drops
  // it.
  const SockStatus got =
      sockReceiveStreamCancellable(m_holder, buffer, capacity, &m_error, timeout, m_cancel);
  if (got > 0) {
    if (count != nullptr) *count = static_cast<std::uint32_t>(got);
    return TTC_SUCCESS;
  }
  if (got == SOCK_TIMEOUT) return TTC_TIMEOUT;
  // A server that leaves a break unanswered may still send the rest of the old reply: the
  // stream cannot be followed any more.
  if (got == SOCK_CONNECTION_LOST || got == SOCK_CANCEL_EXPIRED) {
    m_lost.store(true, std::memory_order_relaxed);
  }
  if (got == SOCK_CANCEL_EXPIRED) m_cancelExpired.store(true, std::memory_order_relaxed);
  if (got < 0) return TTC_PROTOCOL_ERROR;
  if (count != nullptr) *count = static_cast<std::uint32_t>(got);
  return TTC_SUCCESS;
}
