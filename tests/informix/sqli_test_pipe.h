// Test pieces of the Informix client's tests: big-endian byte builders and a pipe that plays a
// script of reads (byte chunks, time-outs, failures) and records every write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "sqli_column.h"
#include "sqli_pipe.h"

namespace sqlitest {

using looptest::Bytes;
using looptest::concat;

inline Bytes be16(std::int32_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline Bytes be32(std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The text and a NUL, as a value buffer holds it.
inline Bytes textz(const std::string& s) { return concat({text(s), {0}}); }
// The bytes of a value in the client's own layout.
template <typename T>
Bytes native(const T& value) {
  Bytes b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}
// A short length, the bytes, and a zero byte when the length is odd.
inline Bytes padded(const std::string& s) {
  Bytes b = concat({be16(static_cast<std::int32_t>(s.size())), text(s)});
  if (s.size() % 2 != 0) b.push_back(0);
  return b;
}

// An error reply: code 13, SQLCODE, a second code, the position, then the text with its pad.
inline Bytes errorReply(std::int16_t sqlCode, std::int16_t position, const std::string& message) {
  return concat({be16(13), be16(sqlCode), be16(0), be16(position), padded(message)});
}

// A column or parameter description with what the codecs look at.
inline SQLIColumnInfo columnInfo(std::uint16_t type, std::int32_t length = 0,
                                 std::int32_t extendedId = 0, std::int32_t sourceType = 0) {
  SQLIColumnInfo c{};
  c.type = type;
  c.length = length;
  c.extendedId = extendedId;
  c.sourceType = sourceType;
  return c;
}

class ScriptedPipe : public SQLIPipe {
 public:
  struct Write {
    Bytes bytes;
    int urgent;
  };

  // open records "host,port" and answers openStatus; close counts the closes of an open pipe.
  SQLIStatus open(const char* host, const char* port) override {
    opens.push_back(std::string(host != nullptr ? host : "(null)") + "," +
                    (port != nullptr ? port : "(null)"));
    open_ = openStatus == SQLI_SUCCESS;
    return openStatus;
  }
  SQLIStatus close() override {
    if (open_) ++closes;
    open_ = false;
    return SQLI_SUCCESS;
  }
  bool scriptedOpen() const { return open_; }

  // The next read delivers `chunk` (in several reads when a read asks for fewer bytes).
  void deliver(const Bytes& chunk) { steps_.push_back({chunk, SQLI_SUCCESS}); }
  // The stream in pieces that end at the given offsets, then the rest.
  void deliverSplit(const Bytes& stream, const std::vector<std::size_t>& ends) {
    std::size_t from = 0;
    for (std::size_t end : ends) {
      deliver(Bytes(stream.begin() + from, stream.begin() + end));
      from = end;
    }
    if (from < stream.size()) deliver(Bytes(stream.begin() + from, stream.end()));
  }
  // The stream one byte per read.
  void deliverBytewise(const Bytes& stream) {
    for (std::uint8_t b : stream) deliver({b});
  }
  // The next read returns `status` without data.
  void fail(SQLIStatus status) { steps_.push_back({{}, status}); }
  // Writes answer `status` from now on.
  void failWrites(SQLIStatus status) { writeStatus_ = status; }

  SQLIStatus write(const void* data, std::uint32_t length, int urgent) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    writes.push_back({Bytes(p, p + length), urgent});
    return writeStatus_;
  }

  // An exhausted script reads as a lost connection.
  SQLIStatus read(void* buffer, std::uint32_t size, int flags, std::uint32_t* received) override {
    EXPECT_EQ(flags, 0);
    EXPECT_GT(size, 0u);
    ++reads;
    *received = 0;
    if (steps_.empty()) return SQLI_PIPE_FAILED;
    Step& step = steps_.front();
    if (step.status != SQLI_SUCCESS) {
      const SQLIStatus status = step.status;
      steps_.pop_front();
      return status;
    }
    const std::size_t n = step.bytes.size() < size ? step.bytes.size() : size;
    std::memcpy(buffer, step.bytes.data(), n);
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    if (step.bytes.empty()) steps_.pop_front();
    *received = static_cast<std::uint32_t>(n);
    return SQLI_SUCCESS;
  }

  bool exhausted() const { return steps_.empty(); }
  // Everything written, in order.
  Bytes written() const {
    Bytes all;
    for (const Write& w : writes) all.insert(all.end(), w.bytes.begin(), w.bytes.end());
    return all;
  }

  std::vector<Write> writes;
  std::size_t reads = 0;
  std::vector<std::string> opens;
  int closes = 0;
  SQLIStatus openStatus = SQLI_SUCCESS;

 private:
  struct Step {
    Bytes bytes;
    SQLIStatus status;
  };
  std::deque<Step> steps_;
  SQLIStatus writeStatus_ = SQLI_SUCCESS;
  bool open_ = false;
};

// The split points worth trying for a stream: every offset, as two reads.
inline std::vector<std::vector<std::size_t>> everySplit(const Bytes& stream) {
  std::vector<std::vector<std::size_t>> splits;
  for (std::size_t k = 1; k < stream.size(); ++k) splits.push_back({k});
  return splits;
}

}  // namespace sqlitest
