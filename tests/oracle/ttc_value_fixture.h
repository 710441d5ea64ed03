// Shared pieces of the descriptor, describe and value tests: a statement stand-in that owns an
// error stack and resolves large-object and cursor elements, a write buffer whose message bytes
// can be read back, a read buffer fed by a loopback peer, and a session attached to a scripted
// loopback listener (the wire pieces themselves are in ttc_wire_helpers.h).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tns_loopback.h"
#include "ttc_desc.h"
#include "ttc_server.h"
#include "ttc_wire_helpers.h"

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
  Bytes bytes() const { return Bytes(w.memory() + TNS_DATA_OFFSET, w.memory() + w.position()); }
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

// A session attached to a loopback listener through RESEND and ACCEPT; tests then script the
// replies on `listener.peer`. request() returns the body of the client's next request.
struct ScriptedSession {
  TTCErrorHandler errors{nullptr};
  TTCServer server{&errors};
  ScriptedListener listener;
  bool attached = false;

  ScriptedSession() {
    attached = attachThroughResend(server, listener);
    server.pipe()->setReceiveTimeout(tnstest::kWaitMillis / 1000, 0);
  }
  ~ScriptedSession() { server.detach(); }

  // The body (after the data flags) of the client's next request, empty when none came.
  Bytes request() {
    Bytes packet = listener.peer.receivePacket();
    return packet.size() >= TNS_DATA_OFFSET ? Bytes(packet.begin() + TNS_DATA_OFFSET, packet.end())
                                            : Bytes{};
  }
};

}  // namespace ttctest
