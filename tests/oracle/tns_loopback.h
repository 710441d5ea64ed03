// The Oracle side of the loopback tests: the generic peer with a TNS packet reader, plus a pipe
// wrapper that reports how many bytes the client has taken, so that a peer can deliver a stream
// in exactly the pieces a test chooses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "tns_pipe.h"

namespace tnstest {

using looptest::Bytes;
using looptest::concat;
using looptest::kWaitMillis;

class LoopbackPeer : public looptest::LoopbackPeer {
 public:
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
  Bytes p = {static_cast<std::uint8_t>(length >> 8),
             static_cast<std::uint8_t>(length),
             0,
             0,
             type,
             0,
             0,
             0};
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// A DATA packet: header, data flags, then the body.
inline Bytes dataPacket(const Bytes& body, std::uint16_t flags = 0) {
  Bytes data = {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)};
  data.insert(data.end(), body.begin(), body.end());
  return tnsPacket(6, data);
}

}  // namespace tnstest
