#include "sqli_pipe.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "memory/ram.h"
#include "sock.h"

SQLIPipe::~SQLIPipe() {
  close();
  m_inRead.store(0, std::memory_order_relaxed);
}

SQLIStatus SQLIPipe::open(const char* host, const char* port) {
  // The transport skips leading separators, so an empty host would take the port for a host.
  if (host == nullptr || port == nullptr || *host == '\0') return SQLI_FAILED;
  close();

  const SockAddressText address(host, port);
  if (address.text() == nullptr) return SQLI_NO_MEMORY;

  m_timeoutApplied = false;  // a new socket has no time-out of its own yet
  SQLIStatus status = SQLI_SUCCESS;
  std::uint32_t holderSize = 0;
  std::uint32_t value = 0;
  sockGetHandleSize(&holderSize, &value);
  m_socket = holderSize <= sizeof m_holder ? &m_holder : static_cast<int*>(ramAlloc(holderSize));
  if (m_socket == nullptr) {
    status = SQLI_NO_MEMORY;
  } else if (sockStartup(&value, &m_openError) != 0 ||
             sockConnect(m_socket, address.text(), &m_openError) != 0) {
    // The transport has closed a socket that did not connect; the number it leaves in the
    // holder may already belong to another descriptor, so it must never be closed again.
    releaseHolder();
    status = SQLI_FAILED;
  }
  return status;
}

void SQLIPipe::releaseHolder() {
  if (m_socket != &m_holder) ramFree(m_socket);
  m_socket = nullptr;
}

SQLIStatus SQLIPipe::close() {
  if (m_socket == nullptr) return SQLI_SUCCESS;
  SockError error;
  const SockStatus closed = sockClose(m_socket, &error);
  releaseHolder();
  return closed == 0 ? SQLI_SUCCESS : SQLI_FAILED;
}

SQLIStatus SQLIPipe::write(const void* data, std::uint32_t length, int urgent) {
  if (m_socket == nullptr) return SQLI_NO_PIPE;
  SockError error;
  const SockStatus sent = sockSend(m_socket, data, length, urgent, &error);
  return sent >= 0 && static_cast<std::uint32_t>(sent) == length ? SQLI_SUCCESS : SQLI_FAILED;
}

SQLIStatus SQLIPipe::writeParts(const Span* parts, std::uint32_t count) {
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) total += parts[i].iov_len;
  if (m_socket == nullptr) {
    // One write of the parts joined, as the socket would have sent them.
    if (total > UINT32_MAX) return SQLI_FAILED;
    auto* joined = static_cast<std::uint8_t*>(ramAlloc(static_cast<std::size_t>(total)));
    if (joined == nullptr) return SQLI_FAILED;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (parts[i].iov_len > 0) std::memcpy(joined + at, parts[i].iov_base, parts[i].iov_len);
      at += parts[i].iov_len;
    }
    const SQLIStatus status = write(joined, static_cast<std::uint32_t>(total), 0);
    ramFree(joined);
    return status;
  }
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(parts);
  message.msg_iovlen = count;
  // A peer that has gone must not end the application with SIGPIPE.
  ssize_t sent = 0;
  do {
    sent = sendmsg(*m_socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return SQLI_FAILED;
  if (static_cast<std::uint64_t>(sent) == total) return SQLI_SUCCESS;
  // The socket took fewer bytes: the rest from the byte it reached, in batches of copies of the
  // spans.
  constexpr std::uint32_t kBatch = 64;
  iovec vectors[kBatch];
  std::uint32_t next = 0;     // the first part not sent whole
  std::uint32_t skipped = 0;  // bytes of parts[next] sent already
  auto advance = [&](std::size_t bytes) {
    while (next < count) {
      const std::size_t rest = parts[next].iov_len - skipped;
      if (bytes < rest) {
        skipped += static_cast<std::uint32_t>(bytes);
        return;
      }
      bytes -= rest;
      skipped = 0;
      ++next;
    }
  };
  advance(static_cast<std::size_t>(sent));
  while (next < count) {
    std::uint32_t n = 0;
    for (std::uint32_t i = next; i < count && n < kBatch; ++i) {
      const std::uint32_t from = i == next ? skipped : 0;
      if (parts[i].iov_len == from) continue;
      vectors[n].iov_base = static_cast<std::uint8_t*>(parts[i].iov_base) + from;
      vectors[n].iov_len = parts[i].iov_len - from;
      ++n;
    }
    if (n == 0) break;
    message.msg_iov = vectors;
    message.msg_iovlen = n;
    sent = sendmsg(*m_socket, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return SQLI_FAILED;
    advance(static_cast<std::size_t>(sent));
  }
  return SQLI_SUCCESS;
}

SQLIStatus SQLIPipe::applyTimeout() {
  // The socket keeps the time-out: one receive call waits for the reply and bounds the wait.
  if (m_timeoutApplied) return SQLI_SUCCESS;
  const timeval limit{static_cast<time_t>(m_timeoutSeconds),
                      static_cast<suseconds_t>(m_timeoutMicroseconds)};
  SockError error;
  if (sockSetReceiveTimeout(m_socket, limit, &error) != 0) return SQLI_PIPE_FAILED;
  m_timeoutApplied = true;
  return SQLI_SUCCESS;
}

namespace {

// The result of a receive call that returned `got`.
SQLIStatus receiveResult(ssize_t got, std::uint32_t* received) {
  if (got > 0) {
    *received = static_cast<std::uint32_t>(got);
    return SQLI_SUCCESS;
  }
  // Nothing within the socket's time-out; otherwise the peer closed or the socket failed.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SQLI_TIMEOUT;
  return SQLI_PIPE_FAILED;
}

}  // namespace

SQLIStatus SQLIPipe::read(void* buffer, std::uint32_t size, int, std::uint32_t* received) {
  *received = 0;
  if (m_socket == nullptr) return SQLI_NO_PIPE;
  if (applyTimeout() != SQLI_SUCCESS) return SQLI_PIPE_FAILED;
  m_inRead.store(1, std::memory_order_relaxed);
  ssize_t got = 0;
  do {
    got = recv(*m_socket, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  m_inRead.store(0, std::memory_order_relaxed);
  return receiveResult(got, received);
}

SQLIStatus SQLIPipe::readParts(const Span* rooms, std::uint32_t count, std::uint32_t* received) {
  *received = 0;
  if (m_socket == nullptr) {
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) total += rooms[i].iov_len;
    std::uint8_t bytes[16384];
    std::uint32_t got = 0;
    const SQLIStatus status = read(
        bytes, static_cast<std::uint32_t>(total < sizeof bytes ? total : sizeof bytes), 0, &got);
    if (status != SQLI_SUCCESS) return status;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count && at < got; ++i) {
      const std::size_t n = got - at < rooms[i].iov_len ? got - at : rooms[i].iov_len;
      std::memcpy(rooms[i].iov_base, bytes + at, n);
      at += n;
    }
    *received = got;
    return SQLI_SUCCESS;
  }
  if (applyTimeout() != SQLI_SUCCESS) return SQLI_PIPE_FAILED;
  m_inRead.store(1, std::memory_order_relaxed);
  ssize_t got = 0;
  do {
    got = readv(*m_socket, rooms, static_cast<int>(count));
  } while (got < 0 && errno == EINTR);
  m_inRead.store(0, std::memory_order_relaxed);
  return receiveResult(got, received);
}
