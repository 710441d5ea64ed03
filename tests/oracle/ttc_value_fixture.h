// Shared pieces of the descriptor, describe and value tests: a statement stand-in that owns an
// error stack and resolves large-object and cursor elements, a write buffer whose message bytes
// can be read back, a read buffer fed by a loopback peer, and a session attached to a scripted
// loopback listener.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tns_loopback.h"
#include "ttc_desc.h"
#include "ttc_server.h"

namespace ttctest {

using tnstest::Bytes;

// A large-object element: a locator block, or none.
struct FakeLob {
  std::uint8_t locator[86] = {};
  bool hasLocator = true;
};

// A cursor element: the cursor number and state a returned cursor gives it.
struct FakeCursor {
  std::int16_t cursor = 0;
  int state = 0;
};

// The statement side of the descriptors: pushes on its own stack, or on the session's when a
// test points `stack` there.
struct FakeOwner : TTCDescOwner {
  TTCErrorHandler errors{nullptr};
  TTCErrorHandler* stack = &errors;

  TTCError* addError(TTCStatus nativeCode) override { return stack->addError(nativeCode, 0); }
  std::uint8_t* lobLocator(void* element, std::uint32_t* size) override {
    auto* lob = static_cast<FakeLob*>(element);
    *size = lob->hasLocator ? sizeof lob->locator : 0;
    return lob->hasLocator ? lob->locator : nullptr;
  }
  void receiveCursor(void* element, std::int16_t cursor) override {
    auto* target = static_cast<FakeCursor*>(element);
    target->cursor = cursor;
    target->state = 32;
  }

  TTCError* newest() const { return stack->getError(); }
  TTCStatus newestCode() const { return newest() != nullptr ? newest()->nativeCode() : 0; }
  std::string newestText() const {
    const char* t = newest() != nullptr ? newest()->getText() : nullptr;
    return t != nullptr ? t : "";
  }
};

// A DATA message under construction; bytes() is what follows the data flags.
struct Message {
  TTCNetWriteBuffer w;
  Message() {
    w.allocate(32767);
    w.reset();
    w.setPacketType(TNS_DATA);
    w.writeFixedUB2(0);
  }
  Bytes bytes() const {
    return Bytes(w.memory() + TNS_DATA_OFFSET, w.memory() + w.position());
  }
};

// A read buffer over a loopback pipe; feed() delivers one DATA packet and positions the buffer
// after its data flags.
struct Feed {
  tnstest::Connection<> connection;
  TTCNetReadBuffer r;
  bool ready = false;
  Feed() {
    ready = connection.open() && r.allocate(4086) == TTC_SUCCESS;
    r.setPipe(&connection.pipe);
  }
  bool feed(const Bytes& body) {
    r.clearState();
    return ready && connection.peer.send(tnstest::dataPacket(body)) &&
           r.receivePacket() == TTC_SUCCESS && r.readFixedUB2(nullptr) == TTC_SUCCESS;
  }
};

// Wire helpers.
inline Bytes var(std::uint32_t v, bool negative = false) {
  Bytes b;
  for (std::uint32_t rest = v; rest != 0; rest >>= 8) b.insert(b.begin(), static_cast<std::uint8_t>(rest));
  b.insert(b.begin(), static_cast<std::uint8_t>(b.size() | (negative ? 0x80 : 0)));
  return b;
}
inline Bytes sb(std::int32_t v) {
  return v < 0 ? var(static_cast<std::uint32_t>(-static_cast<std::int64_t>(v)), true)
               : var(static_cast<std::uint32_t>(v));
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Message 4 with error number `error` (0: a plain status) and, for an error, its text.
inline Bytes statusMessage(std::uint16_t error = 0, const std::string& message = "") {
  Bytes m = {4};
  for (const Bytes& part : {var(0), var(error), var(0), var(0), var(0), var(0), Bytes{0, 0}, var(0),
                            var(0), Bytes{0, 0}, var(0), var(0), Bytes{0}, var(0), var(0), var(0),
                            Bytes{0, 0}, var(0), var(0)}) {
    m.insert(m.end(), part.begin(), part.end());
  }
  if (error != 0) {
    m.push_back(static_cast<std::uint8_t>(message.size() + 1));
    m.insert(m.end(), message.begin(), message.end());
    m.push_back('\n');
  }
  return m;
}

// A message as DATA packets of at most `size` bytes, all but the last marked as continued.
inline Bytes dataPackets(const Bytes& body, std::size_t size = 4086) {
  Bytes all;
  const std::size_t room = size - TNS_DATA_OFFSET;
  for (std::size_t at = 0; at < body.size(); at += room) {
    const std::size_t n = std::min(room, body.size() - at);
    const Bytes packet = tnstest::dataPacket(Bytes(body.begin() + at, body.begin() + at + n),
                                             at + n < body.size() ? TNS_DATA_FLAG_CONTINUED : 0);
    all.insert(all.end(), packet.begin(), packet.end());
  }
  return all;
}

inline Bytes tnsPacket(std::uint8_t type, const Bytes& body) {
  const std::size_t length = 8 + body.size();
  Bytes p = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0, 0, type,
             0, 0, 0};
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

// A session attached to a loopback listener through RESEND and ACCEPT. exchange() queues one
// reply, runs `call` (which makes one round trip) and returns the request it sent.
struct ScriptedSession {
  TTCErrorHandler errors{nullptr};
  TTCServer server{&errors};
  tnstest::LoopbackPeer peer;
  bool attached = false;

  ScriptedSession() {
    std::thread listener([this] {
      if (!peer.accept()) return;
      const Bytes replies[] = {tnsPacket(TNS_RESEND, {}),
                               tnsPacket(TNS_ACCEPT, {1, 44, 0, 0, 0x0F, 0xF6, 0x7F, 0xFF, 1, 0})};
      for (const Bytes& reply : replies) {
        if (peer.receivePacket().empty() || !peer.send(reply)) return;
      }
    });
    const std::string address = "127.0.0.1," + peer.port();
    attached = server.attach(address.c_str(), static_cast<std::uint32_t>(address.size()), "ORCL") ==
               TTC_SUCCESS;
    listener.join();
    server.pipe()->setReceiveTimeout(tnstest::kWaitMillis / 1000, 0);
  }
  ~ScriptedSession() { server.detach(); }

  // The body (after the data flags) of the client's next request, empty when none came.
  Bytes request() {
    Bytes packet = peer.receivePacket();
    return packet.size() >= TNS_DATA_OFFSET ? Bytes(packet.begin() + TNS_DATA_OFFSET, packet.end())
                                            : Bytes{};
  }
};

}  // namespace ttctest
