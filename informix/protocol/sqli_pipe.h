// The Informix session's TCP connection to its server.
//
// SQLIPipe opens a connection to a host and port through the socket transport, writes whole
// request buffers (optionally as urgent, out-of-band data), reads whatever the server sent with
// an optional receive time-out, and closes. It reports status codes only (sqli_status.h) and
// posts nothing; the session turns a failed open into its error record.
//
// The pipe owns its socket: close() and the destructor close it, and no failure path leaves a
// descriptor open. One thread uses a pipe at a time, except that another thread may write the
// urgent cancel request while the first waits in read. open, close, read and write are virtual so
// that tests and the fuzz targets can serve a session's replies from memory.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstdint>

#include "containers/nxobject.h"
#include "sock.h"
#include "sqli_status.h"

class SQLIPipe : public NxObject {
 public:
  SQLIPipe() = default;
  SQLIPipe(const SQLIPipe&) = delete;
  SQLIPipe& operator=(const SQLIPipe&) = delete;
  // Closes the socket when one is still open.
  ~SQLIPipe() override;

  // Connects to `host` and `port`, joined as "host,port" for the transport. SQLI_FAILED when
  // either is null or the host is empty, or when the connection cannot be made; SQLI_NO_MEMORY
  // when the joined text or the socket holder cannot be allocated. A pipe that is still open is
  // closed first. On failure no socket stays open and the pipe is closed.
  virtual SQLIStatus open(const char* host, const char* port);

  // Closes the socket and frees its holder: 0, also for a pipe that is not open. When the system
  // reports a failure the result is SQLI_FAILED; the descriptor is released all the same (Linux
  // frees it whatever close reports), so the pipe is closed afterwards in either case.
  virtual SQLIStatus close();

  // Sends all `length` bytes, out of band when `urgent` is non-zero: 0, SQLI_NO_PIPE when not
  // open, SQLI_FAILED when not every byte went out.
  virtual SQLIStatus write(const void* data, std::uint32_t length, int urgent);

  // A stretch of bytes of a gathered write or a scattered read, in the system's own form
  // (iov_base, iov_len), which the socket takes as it is. A write's spans are not written to.
  using Span = iovec;
  // Sends the `count` spans (at most IOV_MAX) one after the other, as one stream of bytes, with
  // as few system calls as the socket takes (spans of length 0 send nothing): 0, SQLI_NO_PIPE
  // when not open, SQLI_FAILED when not every byte went out. A pipe without a socket of its own
  // (one that serves another transport, overriding write) receives the spans joined, in one
  // write.
  SQLIStatus writeParts(const Span* parts, std::uint32_t count);

  // Receives at most `size` bytes (above 0) into `buffer` and stores the count in *received (0 on every
  // failure). The wait is bounded by the receive time-out when one is set. Results: 0,
  // SQLI_NO_PIPE, SQLI_PIPE_FAILED (peer closed, connection lost, socket error) or SQLI_TIMEOUT.
  // Out-of-band bytes are not part of the reply stream and are never read. `flags` is reserved
  // and must be 0. While the receive waits, inRead() is true.
  virtual SQLIStatus read(void* buffer, std::uint32_t size, int flags, std::uint32_t* received);

  // Receives what the server sent (at most the spans' total) into the `count` spans (at most
  // IOV_MAX) one after the other, as one stream, with read's wait and results; *received the
  // count. A pipe without a socket of its own (one that serves another transport, overriding
  // read) receives through read into a buffer of its own, whose bytes are then spread over the
  // spans.
  SQLIStatus readParts(const Span* rooms, std::uint32_t count, std::uint32_t* received);

  bool isOpen() const { return m_socket != nullptr; }

  // The receive time-out; 0 and 0 (the default) waits without limit.
  void setReceiveTimeout(std::uint32_t seconds, std::uint32_t microseconds) {
    m_timeoutSeconds = seconds;
    m_timeoutMicroseconds = microseconds;
    m_timeoutApplied = false;
  }
  std::uint32_t timeoutSeconds() const { return m_timeoutSeconds; }
  std::uint32_t timeoutMicroseconds() const { return m_timeoutMicroseconds; }

  // True while a read waits for the server; any thread may ask.
  bool inRead() const { return m_inRead.load(std::memory_order_relaxed) != 0; }

  // The transport's record of the last failed open (operation and system error), for the
  // diagnostic of the session; empty before one failed.
  const SockError& openError() const { return m_openError; }

 private:
  // Frees the socket holder unless it is m_holder; the pipe is then closed.
  void releaseHolder();
  // The receive time-out on the socket, once: SQLI_PIPE_FAILED when it cannot be set.
  SQLIStatus applyTimeout();

  int* m_socket = nullptr;  // the socket holder (m_holder when it fits there); null while closed
  int m_holder = -1;
  std::uint32_t m_timeoutSeconds = 0;
  std::uint32_t m_timeoutMicroseconds = 0;
  bool m_timeoutApplied = false;  // the socket has the time-out: the next read need not set it
  std::atomic<std::uint32_t> m_inRead{0};
  SockError m_openError;
};
