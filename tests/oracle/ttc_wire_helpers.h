// Wire pieces for the protocol-client tests: variable-length integers, CLR texts, status
// messages, a message split into DATA packets, and a loopback listener that plays a script of
// replies on a thread of its own (with the RESEND and ACCEPT of an attach as one such script).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tns_loopback.h"
#include "tns_packet.h"
#include "ttc_server.h"

namespace ttctest {

using tnstest::Bytes;
using tnstest::tnsPacket;

// A variable-length integer: a length byte (0x80 set for a negative value) and the magnitude's
// bytes, most significant first.
inline Bytes var(std::uint32_t v, bool negative = false) {
  Bytes b;
  for (std::uint32_t rest = v; rest != 0; rest >>= 8)
    b.insert(b.begin(), static_cast<std::uint8_t>(rest));
  b.insert(b.begin(), static_cast<std::uint8_t>(b.size() | (negative ? 0x80 : 0)));
  return b;
}
inline Bytes sb(std::int32_t v) {
  return v < 0 ? var(static_cast<std::uint32_t>(-static_cast<std::int64_t>(v)), true)
               : var(static_cast<std::uint32_t>(v));
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A short text in the CLR form, with the trailing byte the client drops.
inline Bytes clr(const std::string& s) {
  Bytes b = {static_cast<std::uint8_t>(s.size() + 1)};
  b.insert(b.end(), s.begin(), s.end());
  b.push_back('\n');
  return b;
}

// Message 4 with error number `error` (0: a plain status), the two flag bytes, the first value
// (a row count), the out record and, for an error only, `errorText` in its wire form (see clr);
// every other field is 0.
inline Bytes statusMessage(std::uint16_t error = 0, const Bytes& errorText = {},
                           std::uint8_t flagA = 0, std::uint8_t flagB = 0, std::uint32_t value1 = 0,
                           const TTCStatusRecord& record = {}) {
  Bytes m = {4};
  for (const Bytes& part :
       {var(value1), var(error), var(0), var(0), var(0), var(0), Bytes{flagA, 0}, var(0), var(0),
        Bytes{0, flagB}, var(record.value1), var(record.value2), Bytes{record.value3},
        var(record.value4), var(record.value5), var(0), Bytes{0, 0}, var(0), var(0)}) {
    m.insert(m.end(), part.begin(), part.end());
  }
  if (error != 0) m.insert(m.end(), errorText.begin(), errorText.end());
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

// A listener on a loopback port that plays a script on a thread of its own: it takes the
// CONNECT and answers with each reply in turn, reading the client's next packet in between;
// `done` is set once every reply went out. Join `thread` before reading `done`; the destructor
// joins it too (every wait of the peer has a time limit).
struct ScriptedListener {
  tnstest::LoopbackPeer peer;
  std::thread thread;
  bool done = false;

  void play(std::vector<Bytes> replies) {
    thread = std::thread([this, replies] {
      if (!peer.accept()) return;
      for (const Bytes& reply : replies) {
        if (peer.receivePacket().empty() || !peer.send(reply)) return;
      }
      done = true;
    });
  }
  std::string address() const { return "127.0.0.1," + peer.port(); }
  ~ScriptedListener() {
    if (thread.joinable()) thread.join();
  }
};

// Attaches `server` to SID "ORCL" through `listener`, which answers with a RESEND and then an
// ACCEPT of packet size 4086; the listener's thread has ended on return. True when the attach
// succeeded.
inline bool attachThroughResend(TTCServer& server, ScriptedListener& listener) {
  listener.play({tnsPacket(TNS_RESEND, {}),
                 tnsPacket(TNS_ACCEPT, {1, 44, 0, 0, 0x0F, 0xF6, 0x7F, 0xFF, 1, 0})});
  const std::string address = listener.address();
  const bool attached = server.attach(address.c_str(), static_cast<std::uint32_t>(address.size()),
                                      "ORCL") == TTC_SUCCESS;
  listener.thread.join();
  return attached;
}

}  // namespace ttctest
