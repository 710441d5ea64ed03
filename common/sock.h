// TCP socket transport shared by both drivers.
//
// Free functions over a caller-owned socket-handle holder and error record; the module keeps no
// state and takes no lock. One connection is used by one thread at a time, except that another
// thread may send on the socket (a cancel or break) while the first waits in sockReceive.
// Failures are reported by the result and the error record only; nothing is posted to the
// diagnostic lists here. The record is written only on failure.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

// Operation codes of SockError.
enum SockOperation : std::uint32_t {
  SOCK_OP_CLOSE = 3,
  SOCK_OP_ADDRESS = 4,
  SOCK_OP_CONNECT = 5,
  SOCK_OP_RECEIVE = 9,
  SOCK_OP_SEND = 10,
  SOCK_OP_CREATE = 12,
  SOCK_OP_RESOLVE = 13,
  SOCK_OP_STARTUP = 16,
};

struct SockError {
  std::uint32_t operation = 0;   // SockOperation that failed
  std::int32_t systemError = 0;  // errno at the failure; 0 for address errors; a getaddrinfo code
                                 // (EAI_*) for host-name resolution
};

// 0 or more: success (bytes transferred, or the socket handle for sockCreate).
using SockStatus = std::int32_t;
constexpr SockStatus SOCK_FAILED = -1;
constexpr SockStatus SOCK_TIMEOUT = -2;
constexpr SockStatus SOCK_CANCEL_EXPIRED = -3;  // the peer did not answer a cancel in time
constexpr SockStatus SOCK_CONNECTION_LOST = -13;

// Longest host or port part of an address text.
constexpr int SOCK_MAX_PART = 63;

// The holder is one socket handle (a file descriptor).
SockStatus sockGetHandleSize(std::uint32_t* holderSize, std::uint32_t* value);
// Nothing to start on POSIX; writes 100 to *value as the socket library's version answer.
SockStatus sockStartup(std::uint32_t* value, SockError* error);
// Makes a blocking IPv4 stream socket with keep-alive, address reuse and no Nagle delay.
SockStatus sockCreate(int* holder, SockError* error);
// Splits "host<sep>port" (separators: blanks, tabs, commas, line feeds) and resolves it.
SockStatus sockParseAddress(const char* text, sockaddr_in* address, SockError* error);
// Fills family, IPv4 address and port (0 to 65535; empty or no leading digits gives 0).
SockStatus sockResolveAddress(const char* host, const char* port, sockaddr_in* address,
                              SockError* error);
// True when the text holds only decimal digits and dots.
bool sockIsNumericAddress(const char* text);
// The address text "host,port" in a new block of the shared allocator (ram.h), for sockConnect;
// the caller frees it. Null when memory runs out.
char* sockJoinAddress(const char* host, const char* port);
// The same into the `room` bytes at `out`; false, nothing written, when the text does not fit.
bool sockJoinAddress(const char* host, const char* port, char* out, std::size_t room);
// The address text "host,port" for sockConnect, on the stack when it fits, else in a block of
// the shared allocator that goes with the object; text() is null when memory ran out.
class SockAddressText {
 public:
  SockAddressText(const char* host, const char* port);
  ~SockAddressText();
  SockAddressText(const SockAddressText&) = delete;
  SockAddressText& operator=(const SockAddressText&) = delete;
  char* text() { return m_text; }
  const char* text() const { return m_text; }

 private:
  char m_local[128];
  char* m_text;
};
// sockCreate, sockParseAddress and connect; the socket is closed again on failure.
SockStatus sockConnect(int* holder, const char* address, SockError* error);
// What a failed connect to `host` and `port` met, for a diagnostic: the system's words for
// `error` (the connect's, the name lookup's, or those of an invalid address) and where, as
// "<reason> (host <host>, port <port>)", cut to fit out[room] (room above 0).
void sockDescribeConnectFailure(const char* host, const char* port, const SockError& error,
                                char* out, std::size_t room);
// sockSend after its first send() of the `length` bytes at `data` with `flags` returned `sent`
// (short, or -1): the rest, resumed after a short count or an interruption. Its results.
SockStatus sockSendRest(int fd, const void* data, std::uint32_t length, int flags, ssize_t sent,
                        SockError* error);
// Sends all `length` bytes (MSG_OOB when urgent) without raising SIGPIPE; the byte count,
// SOCK_FAILED or SOCK_CONNECTION_LOST. Mostly the whole packet goes in one send, decided here
// inline; a short count, an interruption or a failure goes on in sockSendRest.
inline SockStatus sockSend(int* holder, const void* data, std::uint32_t length, int urgent,
                           SockError* error) {
  if (length == 0) return 0;
  const int flags = MSG_NOSIGNAL | (urgent != 0 ? MSG_OOB : 0);
  const ssize_t sent = send(*holder, data, length, flags);
  if (sent == static_cast<ssize_t>(length)) return static_cast<SockStatus>(sent);
  return sockSendRest(*holder, data, length, flags, sent, error);
}

// Waits for data (no limit when timeout is null), receives pending urgent data first (setting
// *urgent to 1; the caller clears it beforehand), then at most `length` bytes. The byte count,
// SOCK_TIMEOUT, SOCK_FAILED, or SOCK_CONNECTION_LOST (also for an orderly close by the peer).
SockStatus sockReceive(int* holder, void* buffer, std::uint32_t length, int* urgent,
                       SockError* error, const timeval* timeout);
// Sets the time-out that bounds a blocking receive on the socket; 0 and 0 waits without limit.
// 0 or SOCK_FAILED.
SockStatus sockSetReceiveTimeout(int* holder, const timeval& timeout, SockError* error);
// The stream's bytes alone, for a caller that drops urgent data: receives at most `length`
// bytes of what is there in one call, and waits (no limit when timeout is null) only when
// nothing is; urgent data met while waiting is read and dropped. The byte count, SOCK_TIMEOUT,
// SOCK_FAILED, or SOCK_CONNECTION_LOST (also for an orderly close by the peer).
SockStatus sockReceiveStream(int* holder, void* buffer, std::uint32_t length, SockError* error,
                             const timeval* timeout);
// A cancel of the call that waits in sockReceiveCancellable on another thread: the cancelling
// thread notes when its cancel (a break, an urgent request) went out, and from then on the
// waiting receive gives the reply up when the peer has sent nothing more within the wait. The
// waiting side polls in slices of SLICE_MILLIS so that it sees a cancel noted meanwhile; no
// descriptor and no signal is involved. Any thread may note, the receiving thread clears.
class SockCancel {
 public:
  static constexpr std::int64_t SLICE_MILLIS = 100;
  static constexpr std::int64_t DEFAULT_WAIT_MILLIS = 5000;

  // A cancel went out now: a wait that is running, or begins before clear, ends at most the
  // wait after this moment.
  void note();
  // A new call begins: no cancel is pending.
  void clear() { m_notedAt.store(0, std::memory_order_relaxed); }
  bool pending() const { return m_notedAt.load(std::memory_order_relaxed) != 0; }
  // How long the peer may take to answer a cancel (at least 1 millisecond).
  void setWaitMillis(std::int64_t millis) { m_waitMillis = millis > 0 ? millis : 1; }
  // Milliseconds left until a noted cancel expires: -1 without a cancel, 0 once it has expired.
  std::int64_t millisLeft() const {
    const std::int64_t noted = m_notedAt.load(std::memory_order_relaxed);
    return noted == 0 ? -1 : millisLeftOf(noted);
  }

 private:
  // millisLeft of a cancel noted at `noted` (not 0).
  std::int64_t millisLeftOf(std::int64_t noted) const;

  std::atomic<std::int64_t> m_notedAt{0};  // steady-clock milliseconds (+1); 0: none
  std::int64_t m_waitMillis = DEFAULT_WAIT_MILLIS;
};

// sockReceive (with `urgent` null: sockReceiveStream) for a connection whose waiting call
// another thread may cancel through `cancel`: the same results, and SOCK_CANCEL_EXPIRED when a
// cancel was noted and nothing arrived within its wait. The caller's own time-out (null: none)
// still applies.
SockStatus sockReceiveCancellable(int* holder, void* buffer, std::uint32_t length, int* urgent,
                                  SockError* error, const timeval* timeout,
                                  const SockCancel& cancel);
// A receive that found nothing (n, 0) or failed (n < 0, errno `err`) for a reason other than an
// interruption or an empty socket: the failure recorded, and SOCK_CONNECTION_LOST (also for an
// orderly close by the peer) or SOCK_FAILED.
SockStatus sockReceiveFailed(SockError* error, ssize_t n, int err);
// One receive of what the stream holds now, without waiting: the byte count,
// SOCK_CONNECTION_LOST or SOCK_FAILED (recorded), or SOCK_TIMEOUT when nothing is there yet.
inline SockStatus sockReceiveAvailable(int fd, void* buffer, std::uint32_t length,
                                       SockError* error) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, length, MSG_DONTWAIT);
    if (n > 0) return static_cast<SockStatus>(n);
    const int err = errno;
    if (n < 0 && err == EINTR) continue;
    if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) return SOCK_TIMEOUT;
    return sockReceiveFailed(error, n, err);
  }
}
// sockReceiveCancellable for the stream's bytes alone (`urgent` null), with the common case
// decided inline: without a time-out of the caller's and a cancel noted, the first wait of one
// slice finds the stream's bytes alone and one receive takes some of them. Every other case
// goes on in sockReceiveCancellable, which waits again and finds the same; the results are its.
inline SockStatus sockReceiveStreamCancellable(int* holder, void* buffer, std::uint32_t length,
                                               SockError* error, const timeval* timeout,
                                               const SockCancel& cancel) {
  if (timeout == nullptr && !cancel.pending()) {
    pollfd p{*holder, POLLIN | POLLPRI, 0};
    if (poll(&p, 1, static_cast<int>(SockCancel::SLICE_MILLIS)) == 1 && p.revents == POLLIN) {
      const SockStatus got = sockReceiveAvailable(*holder, buffer, length, error);
      if (got != SOCK_TIMEOUT) return got;
    }
  }
  return sockReceiveCancellable(holder, buffer, length, nullptr, error, timeout, cancel);
}
// Closes the socket; the holder is not changed.
SockStatus sockClose(int* holder, SockError* error);
