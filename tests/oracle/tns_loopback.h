// A raw loopback peer for the protocol-client tests: a listener on a free 127.0.0.1 port that
// accepts one connection and reads and writes bytes with a time limit on every wait, plus a
// pipe wrapper that reports how many bytes the client has taken, so that a peer can deliver a
// stream in exactly the pieces a test chooses.
#pragma once

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tns_pipe.h"

namespace tnstest {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWaitMillis = 10000;  // no wait of a test lasts longer

class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = std::to_string(ntohs(a.sin_port));
  }
  ~LoopbackPeer() {
    closePeer();
    close(listener_);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  const std::string& port() const { return port_; }

  // Accepts the pending connection; false when none comes in time.
  bool accept() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kWaitMillis) != 1) return false;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  void closePeer() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }

  bool send(const Bytes& bytes, int flags = 0) { return send(bytes.data(), bytes.size(), flags); }
  bool send(const void* data, std::size_t n, int flags = 0) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
      ssize_t sent = ::send(peer_, p, n, flags | MSG_NOSIGNAL);
      if (sent <= 0) return false;
      p += sent;
      n -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  // Exactly n bytes; false on a close, an error or when they do not come in time.
  bool receive(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, kWaitMillis) != 1) return false;
      ssize_t got = ::recv(peer_, out, n, 0);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // One whole TNS packet by its length field; empty on failure.
  Bytes receivePacket() {
    Bytes packet(2);
    if (!receive(packet.data(), 2)) return {};
    const std::size_t length = (packet[0] << 8) | packet[1];
    if (length < 2) return {};
    packet.resize(length);
    if (!receive(packet.data() + 2, length - 2)) return {};
    return packet;
  }

  // Waits until the client's side has acknowledged every byte sent, so that all of them are in
  // its receive queue.
  bool drained() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    while (std::chrono::steady_clock::now() < until) {
      int pending = 0;
      if (ioctl(peer_, SIOCOUTQ, &pending) != 0) return false;
      if (pending == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
  std::string port_;
};

// A pipe that counts the bytes its receives have delivered.
class CountingPipe : public TTCPipe {
 public:
  TTCStatus receive(void* buffer, std::uint32_t capacity, std::uint32_t* count) override {
    std::uint32_t got = 0;
    TTCStatus status = TTCPipe::receive(buffer, capacity, &got);
    if (count != nullptr) *count = got;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_ += got;
    }
    changed_.notify_all();
    return status;
  }

  // Waits until at least n bytes have been received in all; false when they are not in time.
  bool waitReceived(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kWaitMillis),
                             [&] { return received_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t received_ = 0;
};

// A client pipe connected to a peer; every receive of the client has the time limit too.
template <typename Pipe = TTCPipe>
struct Connection {
  LoopbackPeer peer;
  Pipe pipe;
  bool open() {
    if (pipe.open("127.0.0.1", peer.port().c_str()) != TTC_SUCCESS) return false;
    pipe.setReceiveTimeout(kWaitMillis / 1000, 0);
    return peer.accept();
  }
  ~Connection() { pipe.close(); }
};

// A packet of `type`: the eight header bytes (length, zero checksum, type, zero flags and
// header checksum), then the body.
inline Bytes tnsPacket(std::uint8_t type, const Bytes& body) {
  const std::size_t length = 8 + body.size();
  Bytes p = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0, type,
             0, 0, 0};
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// A DATA packet: header, data flags, then the body.
inline Bytes dataPacket(const Bytes& body, std::uint16_t flags = 0) {
  Bytes data = {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)};
  data.insert(data.end(), body.begin(), body.end());
  return tnsPacket(6, data);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace tnstest
