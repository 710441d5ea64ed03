// Shared pieces of the statement and large-object tests: a logged-on session against the
// simulator with a seed script, and a scripted loopback server that answers whole requests
// with replies a test composes (for the hostile replies the simulator never sends).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "oracle_sim.h"
#include "tns_loopback.h"
#include "ttc_number.h"
#include "ttc_statement.h"
#include "ttc_value_fixture.h"

namespace sttest {

using tnstest::Bytes;

#define ASSERT_SIM(sim) ASSERT_TRUE((sim).started()) << "the simulator did not start"

// The simulator's settings: the test user and any further "key": value pairs.
inline std::string config(const std::string& extra = "") {
  std::string c = R"({"users": [{"name": "SCOTT", "password": "TIGER"}])";
  if (!extra.empty()) c += ", " + extra;
  return c + "}";
}

// A seed script in a private file for --seed, removed with the object.
class SeedFile {
 public:
  explicit SeedFile(const std::string& sql) {
    char pattern[] = "/tmp/oracle-seed-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
      close(fd);
      path_ = pattern;
      std::ofstream(path_) << sql;
    }
  }
  ~SeedFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  SeedFile(const SeedFile&) = delete;
  SeedFile& operator=(const SeedFile&) = delete;
  std::vector<std::string> args() const { return {"--seed", path_}; }

 private:
  std::string path_;
};

// A session and its error stack.
struct Session {
  TTCErrorHandler errors{nullptr};
  TTCServer server{&errors};

  ~Session() { server.detach(); }

  // Attach and log on as SCOTT.
  bool open(const simtest::OracleSim& sim) {
    const std::string address = sim.address();
    if (server.attach(address.c_str(), static_cast<std::uint32_t>(address.size()), "ORCL") != 0) {
      return false;
    }
    server.setAttribute("SCOTT", 5, TTC_ATTR_USER);
    server.setAttribute("TIGER", 5, TTC_ATTR_PASSWORD);
    return server.beginSession(TTC_CREDENTIALS_PASSWORD) == TTC_SUCCESS;
  }
  TTCError* newest() const { return errors.getError(); }
  TTCStatus newestCode() const { return newest() != nullptr ? newest()->nativeCode() : 0; }
  std::string newestText() const {
    const char* t = newest() != nullptr ? newest()->getText() : nullptr;
    return t != nullptr ? t : "";
  }
  int depth() const {
    int n = 0;
    for (TTCError* e = errors.getError(); e != nullptr; e = e->older()) ++n;
    return n;
  }
};

// Sets the text (and the PL/SQL mark of a block) and executes it.
inline TTCStatus run(TTCStatement& s, const std::string& sql, std::uint32_t iterations = 1,
                     std::uint32_t mode = TTCStatement::MODE_EXECUTE) {
  TTCStatus status = s.prepare(sql.c_str(), static_cast<std::uint32_t>(sql.size()));
  if (status != TTC_SUCCESS) return status;
  s.setPlsql(sql.rfind("begin", 0) == 0 || sql.rfind("BEGIN", 0) == 0);
  return s.execute(iterations, mode);
}

// ---- Scripted loopback server ----

// The body of the client's next whole message (its packets up to one that is not continued),
// without the packet headers and data flags; empty when none comes in time.
inline Bytes readMessage(tnstest::LoopbackPeer& peer) {
  Bytes message;
  for (;;) {
    Bytes packet = peer.receivePacket();
    if (packet.size() < TNS_DATA_OFFSET) return {};
    message.insert(message.end(), packet.begin() + TNS_DATA_OFFSET, packet.end());
    if ((packet[8] << 8 | packet[9]) != TNS_DATA_FLAG_CONTINUED) return message;
  }
}

// A session attached to a loopback listener; play() answers each of the client's next
// messages with the next reply, on a thread of its own, and keeps the requests.
struct RawServer : ttctest::ScriptedSession {
  std::thread thread;
  std::vector<Bytes> requests;

  void play(std::vector<Bytes> replies) {
    thread = std::thread([this, replies] {
      for (const Bytes& reply : replies) {
        Bytes request = readMessage(listener.peer);
        if (request.empty()) return;
        requests.push_back(request);
        if (!listener.peer.send(tnstest::dataPacket(reply))) return;
      }
    });
  }
  void finish() {
    if (thread.joinable()) thread.join();
  }
  ~RawServer() { finish(); }

  TTCStatus newestCode() const {
    return errors.getError() != nullptr ? errors.getError()->nativeCode() : 0;
  }
};

// Message 4: the count, an error number (0: a plain status) with its text.
inline Bytes status(std::uint32_t count, std::uint16_t error = 0, const std::string& text = "") {
  return ttctest::statusMessage(error, ttctest::clr(text), 0, 0, count);
}

// An INTEGER out-value or column value: the NUMBER bytes as a counted string, indicator 0.
inline Bytes numberValue(std::int32_t v) {
  std::uint8_t number[TTCCountedNumberMaxLength];
  ttcIntToNumber(v, number);
  Bytes b(number, number + number[0] + 1);
  b.push_back(0);
  return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) { return tnstest::concat(parts); }

const Bytes kOpenReply = {8, 1, 1, 9};  // cursor 1
const Bytes kEndOfCall = {9};

}  // namespace sttest
