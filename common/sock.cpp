#include "sock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "memory/ram.h"

namespace {

SockStatus fail(SockError* error, SockOperation operation, int systemError) {
  error->operation = operation;
  error->systemError = systemError;
  return SOCK_FAILED;
}

// The errors that mean the connection is gone, whatever the call.
bool isConnectionLost(int err) {
  switch (err) {
    case ENOTSOCK:
    case EBADF:
    case ECONNABORTED:
    case ECONNRESET:
    case ESHUTDOWN:
    case EPIPE:
      return true;
    default:
      return false;
  }
}

SockStatus failTransfer(SockError* error, SockOperation operation, int err) {
  fail(error, operation, err);
  return isConnectionLost(err) ? SOCK_CONNECTION_LOST : SOCK_FAILED;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }
bool isSkippable(char c) { return c == ' ' || c == '\t' || c == ','; }

// Copies the run of non-separators at *text into part (at most SOCK_MAX_PART characters) and
// advances *text behind it. False when the run is longer.
bool takePart(const char** text, char (&part)[SOCK_MAX_PART + 1]) {
  std::size_t n = 0;
  const char* p = *text;
  while (*p != '\0' && !isSeparator(*p)) {
    if (n == SOCK_MAX_PART) return false;
    part[n++] = *p++;
  }
  part[n] = '\0';
  *text = p;
  return true;
}

// Milliseconds left of a time-out for poll; -1 waits without limit.
int remainingMillis(const timeval* timeout, std::chrono::steady_clock::time_point deadline) {
  if (timeout == nullptr) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now() + std::chrono::microseconds(999));
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The whole of a time-out for poll, rounded up as remainingMillis rounds what is left; -1 waits
// without limit.
int wholeMillis(const timeval* timeout) {
  if (timeout == nullptr) return -1;
  const std::int64_t whole = static_cast<std::int64_t>(timeout->tv_sec) * 1000 +
                             (static_cast<std::int64_t>(timeout->tv_usec) + 999) / 1000;
  return whole > 0 ? static_cast<int>(whole) : 0;
}

// Waits for an interrupted connect to finish, as a blocking connect would.
int finishInterruptedConnect(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

SockStatus sockGetHandleSize(std::uint32_t* holderSize, std::uint32_t* value) {
  *holderSize = sizeof(int);
  *value = 0;
  return 0;
}

SockStatus sockStartup(std::uint32_t* value, SockError*) {
  *value = 100;
  return 0;
}

SockStatus sockCreate(int* holder, SockError* error) {
  *holder = -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(error, SOCK_OP_CREATE, errno);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *holder = fd;
  return fd;
}

bool sockIsNumericAddress(const char* text) {
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if ((*p < '0' || *p > '9') && *p != '.') return false;
  }
  return true;
}

SockStatus sockResolveAddress(const char* host, const char* port, sockaddr_in* address,
                              SockError* error) {
  if (sockIsNumericAddress(host)) {
    // A dotted quad of plain decimal parts, the common form, by the cheaper reader (which takes
    // no other form); the rest (fewer parts, parts with a leading zero) as inet_addr reads them.
    in_addr parsed{};
    in_addr_t a = inet_pton(AF_INET, host, &parsed) == 1 ? parsed.s_addr : inet_addr(host);
    if (a == INADDR_NONE) return fail(error, SOCK_OP_ADDRESS, 0);
    address->sin_addr.s_addr = a;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
      return fail(error, SOCK_OP_RESOLVE, rc == EAI_SYSTEM ? errno : rc);
    }
    address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  // The leading decimal digits; none gives 0. A number beyond the port range is not a port.
  unsigned long value = 0;
  for (const char* p = port; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > 65535) return fail(error, SOCK_OP_ADDRESS, 0);
  }
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<std::uint16_t>(value));
  return 0;
}

SockStatus sockParseAddress(const char* text, sockaddr_in* address, SockError* error) {
  char host[SOCK_MAX_PART + 1];
  char port[SOCK_MAX_PART + 1];
  while (isSkippable(*text)) ++text;
  if (!takePart(&text, host) || host[0] == '\0') return fail(error, SOCK_OP_ADDRESS, 0);
  while (isSkippable(*text)) ++text;
  if (!takePart(&text, port)) return fail(error, SOCK_OP_ADDRESS, 0);
  std::memset(address, 0, sizeof *address);
  return sockResolveAddress(host, port, address, error);
}

bool sockJoinAddress(const char* host, const char* port, char* out, std::size_t room) {
  const std::size_t hostLength = std::strlen(host);
  const std::size_t portLength = std::strlen(port);
  if (hostLength + portLength + 2 > room) return false;
  std::memcpy(out, host, hostLength);
  out[hostLength] = ',';
  std::memcpy(out + hostLength + 1, port, portLength + 1);
  return true;
}

char* sockJoinAddress(const char* host, const char* port) {
  const std::size_t room = std::strlen(host) + std::strlen(port) + 2;
  char* address = static_cast<char*>(ramAlloc(room));
  if (address != nullptr) sockJoinAddress(host, port, address, room);
  return address;
}

SockAddressText::SockAddressText(const char* host, const char* port)
    : m_text(sockJoinAddress(host, port, m_local, sizeof m_local) ? m_local
                                                                  : sockJoinAddress(host, port)) {}

SockAddressText::~SockAddressText() {
  if (m_text != m_local && m_text != nullptr) ramFree(m_text);
}

SockStatus sockConnect(int* holder, const char* address, SockError* error) {
  if (sockCreate(holder, error) < 0) return SOCK_FAILED;
  sockaddr_in target;
  SockError scratch;
  if (sockParseAddress(address, &target, error) != 0) {
    sockClose(holder, &scratch);
    return SOCK_FAILED;
  }
  int err = 0;
  if (connect(*holder, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    err = errno == EINTR ? finishInterruptedConnect(*holder) : errno;
  }
  if (err != 0) {
    fail(error, SOCK_OP_CONNECT, err);
    sockClose(holder, &scratch);
    return SOCK_FAILED;
  }
  return 0;
}

void sockDescribeConnectFailure(const char* host, const char* port, const SockError& error,
                                char* out, std::size_t room) {
  char words[256];
  const char* reason = words;
  if (error.operation == SOCK_OP_RESOLVE && error.systemError < 0) {
    reason = gai_strerror(error.systemError);  // a lookup's own code (EAI_*)
  } else {
    const int code =
        error.operation == SOCK_OP_ADDRESS || error.systemError == 0 ? EINVAL : error.systemError;
    reason = strerror_r(code, words, sizeof words);
  }
  std::snprintf(out, room, "%s (host %s, port %s)", reason, host != nullptr ? host : "",
                port != nullptr ? port : "");
}

SockStatus sockSendRest(int fd, const void* data, std::uint32_t length, int flags, ssize_t sent,
                        SockError* error) {
  // A peer that has gone must not end the application with SIGPIPE (flags has MSG_NOSIGNAL).
  const auto* p = static_cast<const char*>(data);
  std::uint32_t done = 0;
  for (;;) {
    if (sent < 0) {
      if (errno != EINTR) return failTransfer(error, SOCK_OP_SEND, errno);
    } else {
      done += static_cast<std::uint32_t>(sent);
    }
    if (done >= length) return static_cast<SockStatus>(done);
    sent = send(fd, p + done, length - done, flags);
  }
}

namespace {

// Waits until the socket has data or urgent data, or the time-out (none: no limit) from
// `start` has passed: 0 with the poll events in *events, SOCK_TIMEOUT, or SOCK_CONNECTION_LOST
// (recorded) when the wait fails. With `startIsNow` (the caller has just read the clock) the
// first poll waits the whole time-out without reading the clock again.
SockStatus waitReadable(int fd, const timeval* timeout, std::chrono::steady_clock::time_point start,
                        bool startIsNow, short* events, SockError* error) {
  auto deadline = start;
  if (timeout != nullptr) {
    deadline += std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
  }
  pollfd p{fd, POLLIN | POLLPRI, 0};
  int millis = startIsNow ? wholeMillis(timeout) : remainingMillis(timeout, deadline);
  for (;;) {
    const int ready = poll(&p, 1, millis);
    if (ready > 0) break;
    if (ready == 0) return SOCK_TIMEOUT;
    if (errno != EINTR) {
      fail(error, SOCK_OP_RECEIVE, errno);
      return SOCK_CONNECTION_LOST;
    }
    millis = remainingMillis(timeout, deadline);
  }
  *events = p.revents;
  return 0;
}

}  // namespace

SockStatus sockReceive(int* holder, void* buffer, std::uint32_t length, int* urgent,
                       SockError* error, const timeval* timeout) {
  short events = 0;
  const SockStatus waited =
      waitReadable(*holder, timeout, std::chrono::steady_clock::now(), true, &events, error);
  if (waited != 0) return waited;
  if (events & POLLNVAL) return failTransfer(error, SOCK_OP_RECEIVE, EBADF);

  int flags = 0;
  if (events & POLLPRI) {
    *urgent = 1;  // urgent data is pending: it is read first
    flags = MSG_OOB;
  }
  for (;;) {
    ssize_t n = recv(*holder, buffer, length, flags);
    if (n > 0) return static_cast<SockStatus>(n);
    if (n == 0) {
      fail(error, SOCK_OP_RECEIVE, 0);
      return SOCK_CONNECTION_LOST;
    }
    if (errno != EINTR) return failTransfer(error, SOCK_OP_RECEIVE, errno);
  }
}

SockStatus sockSetReceiveTimeout(int* holder, const timeval& timeout, SockError* error) {
  if (setsockopt(*holder, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
    return fail(error, SOCK_OP_RECEIVE, errno);
  return 0;
}

SockStatus sockReceiveFailed(SockError* error, ssize_t n, int err) {
  if (n == 0) {
    fail(error, SOCK_OP_RECEIVE, 0);
    return SOCK_CONNECTION_LOST;
  }
  return failTransfer(error, SOCK_OP_RECEIVE, err);
}

namespace {

// What a wait found besides the stream's bytes: a socket that is no longer one fails, and an
// urgent byte, no part of the stream, is taken out of the way and dropped. 0 or the failure.
SockStatus settleWait(int fd, short events, SockError* error) {
  if (events & POLLNVAL) return failTransfer(error, SOCK_OP_RECEIVE, EBADF);
  if (events & POLLPRI) {
    char urgent = 0;
    (void)recv(fd, &urgent, 1, MSG_OOB | MSG_DONTWAIT);
  }
  return 0;
}

}  // namespace

SockStatus sockReceiveStream(int* holder, void* buffer, std::uint32_t length, SockError* error,
                             const timeval* timeout) {
  // The clock is read only once there is something to wait for.
  std::chrono::steady_clock::time_point start{};
  bool waiting = false;
  for (;;) {
    const SockStatus got = sockReceiveAvailable(*holder, buffer, length, error);
    if (got != SOCK_TIMEOUT) return got;
    // Nothing there yet: wait for it.
    const bool startIsNow = !waiting;
    if (!waiting) {
      start = std::chrono::steady_clock::now();
      waiting = true;
    }
    short events = 0;
    SockStatus waited = waitReadable(*holder, timeout, start, startIsNow, &events, error);
    if (waited == 0) waited = settleWait(*holder, events, error);
    if (waited != 0) return waited;
  }
}

namespace {

std::int64_t steadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SockCancel::note() { m_notedAt.store(steadyMillis() + 1, std::memory_order_relaxed); }

std::int64_t SockCancel::millisLeftOf(std::int64_t noted) const {
  const std::int64_t left = noted - 1 + m_waitMillis - steadyMillis();
  return left > 0 ? left : 0;
}

SockStatus sockReceiveCancellable(int* holder, void* buffer, std::uint32_t length, int* urgent,
                                  SockError* error, const timeval* timeout,
                                  const SockCancel& cancel) {
  const std::int64_t limit =
      timeout != nullptr ? timeout->tv_sec * 1000 + (timeout->tv_usec + 999) / 1000 : -1;
  const std::int64_t start = limit >= 0 ? steadyMillis() : 0;
  for (;;) {
    std::int64_t slice = SockCancel::SLICE_MILLIS;
    const std::int64_t cancelLeft = cancel.millisLeft();
    if (cancelLeft == 0) {
      fail(error, SOCK_OP_RECEIVE, ETIMEDOUT);
      return SOCK_CANCEL_EXPIRED;
    }
    if (cancelLeft > 0 && cancelLeft < slice) slice = cancelLeft;
    if (limit >= 0) {
      const std::int64_t left = limit - (steadyMillis() - start);
      if (left <= 0) return SOCK_TIMEOUT;
      if (left < slice) slice = left;
    }
    if (urgent != nullptr) {
      const timeval wait{static_cast<time_t>(slice / 1000),
                         static_cast<suseconds_t>((slice % 1000) * 1000)};
      const SockStatus got = sockReceive(holder, buffer, length, urgent, error, &wait);
      if (got != SOCK_TIMEOUT) return got;
      continue;
    }
    // The stream's bytes as sockReceiveStream takes them, waiting one slice at a time: the
    // limits above are measured from the start, so a slice needs no clock of its own (one
    // that a signal cuts short ends early). The wait comes first, as a reply is mostly still
    // on its way (one that is there ends it at once), and what it finds is received before
    // the limits are looked at again.
    pollfd p{*holder, POLLIN | POLLPRI, 0};
    const int ready = poll(&p, 1, static_cast<int>(slice));
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) {
      fail(error, SOCK_OP_RECEIVE, errno);
      return SOCK_CONNECTION_LOST;
    }
    SockStatus got = settleWait(*holder, p.revents, error);
    if (got == 0) got = sockReceiveAvailable(*holder, buffer, length, error);
    if (got != SOCK_TIMEOUT) return got;
  }
}

SockStatus sockClose(int* holder, SockError* error) {
  // On Linux the descriptor is released even when close reports EINTR.
  if (close(*holder) != 0 && errno != EINTR) return fail(error, SOCK_OP_CLOSE, errno);
  return 0;
}
