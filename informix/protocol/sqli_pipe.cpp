#include "sqli_pipe.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>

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

  // The address text "host,port" for the transport: on the stack when it fits.
  char local[128];
  char* address = local;
  if (!sockJoinAddress(host, port, local, sizeof local)) {
    address = sockJoinAddress(host, port);
    if (address == nullptr) return SQLI_NO_MEMORY;
  }

  m_timeoutApplied = false;  // a new socket has no time-out of its own yet
  SQLIStatus status = SQLI_SUCCESS;
  std::uint32_t holderSize = 0;
  std::uint32_t value = 0;
  sockGetHandleSize(&holderSize, &value);
  m_socket = holderSize <= sizeof m_holder ? &m_holder : static_cast<int*>(ramAlloc(holderSize));
  if (m_socket == nullptr) {
    status = SQLI_NO_MEMORY;
  } else if (sockStartup(&value, &m_openError) != 0 ||
             sockConnect(m_socket, address, &m_openError) != 0) {
    // The transport has closed a socket that did not connect; the number it leaves in the
    // holder may already belong to another descriptor, so it must never be closed again.
    releaseHolder();
    status = SQLI_FAILED;
  }
  if (address != local) ramFree(address);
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

SQLIStatus SQLIPipe::read(void* buffer, std::uint32_t size, int, std::uint32_t* received) {
  *received = 0;
  if (m_socket == nullptr) return SQLI_NO_PIPE;
  // The socket keeps the time-out: one receive call waits for the reply and bounds the wait.
  if (!m_timeoutApplied) {
    const timeval limit{static_cast<time_t>(m_timeoutSeconds),
                        static_cast<suseconds_t>(m_timeoutMicroseconds)};
    SockError error;
    if (sockSetReceiveTimeout(m_socket, limit, &error) != 0) return SQLI_PIPE_FAILED;
    m_timeoutApplied = true;
  }
  m_inRead.store(1, std::memory_order_relaxed);
  ssize_t got = 0;
  do {
    got = recv(*m_socket, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  m_inRead.store(0, std::memory_order_relaxed);
  if (got > 0) {
    *received = static_cast<std::uint32_t>(got);
    return SQLI_SUCCESS;
  }
  // Nothing within the socket's time-out; otherwise the peer closed or the socket failed.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return SQLI_TIMEOUT;
  return SQLI_PIPE_FAILED;
}
