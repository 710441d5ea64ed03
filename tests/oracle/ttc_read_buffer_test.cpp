#include "ttc_read_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tns_loopback.h"
#include "ttc_write_buffer.h"

using namespace tnstest;

namespace {

const Bytes kRun = [] {
  Bytes run(40);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(0xA0 + i);
  return run;
}();

// One message with every primitive and its edge values, written by the client's own writer.
void writeMessage(TTCNetWriteBuffer& w) {
  w.reset();
  w.setPacketType(TNS_DATA);
  w.writeFixedUB2(0);
  w.writeUB1(0x7F);
  w.writeFixedUB2(0xBEEF);
  w.writeFixedUB4(0xDEADBEEF);
  w.writeUB2(0);
  w.writeUB2(300);
  w.writeUB2(USHRT_MAX);
  w.writeSB2(-1);
  w.writeSB2(SHRT_MIN);
  w.writeSB2(SHRT_MAX);
  w.writeUB4(0);
  w.writeUB4(1u << 24);
  w.writeUB4(UINT_MAX);
  w.writeSB4(-256);
  w.writeSB4(INT_MIN);
  w.writeSB4(INT_MAX);
  w.writePointer(7);
  w.writePointer(0);
  w.writeString("hello");
  w.writeRaw(kRun.data(), static_cast<std::uint32_t>(kRun.size()));
}

// Reads the message back from a buffer that has just received its first packet.
void readMessage(TTCNetReadBuffer& r) {
  std::uint8_t b = 0;
  std::uint16_t u2 = 0;
  std::int16_t s2 = 0;
  std::uint32_t u4 = 0;
  std::int32_t s4 = 0;
  EXPECT_EQ(r.packetType(), TNS_DATA);
  EXPECT_EQ(r.readFixedUB2(&u2), TTC_SUCCESS);  // the data flags
  EXPECT_EQ(r.readUB1(&b), TTC_SUCCESS);
  EXPECT_EQ(b, 0x7F);
  EXPECT_EQ(r.readFixedUB2(&u2), TTC_SUCCESS);
  EXPECT_EQ(u2, 0xBEEF);
  std::uint8_t fixed4[4];
  EXPECT_EQ(r.readRaw(fixed4, 4), TTC_SUCCESS);
  EXPECT_EQ(Bytes(fixed4, fixed4 + 4), Bytes({0xDE, 0xAD, 0xBE, 0xEF}));
  for (std::uint16_t expected : {0, 300, USHRT_MAX}) {
    EXPECT_EQ(r.readUB2(&u2), TTC_SUCCESS);
    EXPECT_EQ(u2, expected);
  }
  for (std::int16_t expected : {-1, SHRT_MIN, SHRT_MAX}) {
    EXPECT_EQ(r.readSB2(&s2), TTC_SUCCESS);
    EXPECT_EQ(s2, expected);
  }
  for (std::uint32_t expected : {0u, 1u << 24, UINT_MAX}) {
    EXPECT_EQ(r.readUB4(&u4), TTC_SUCCESS);
    EXPECT_EQ(u4, expected);
  }
  for (std::int32_t expected : {-256, INT_MIN, INT_MAX}) {
    EXPECT_EQ(r.readSB4(&s4), TTC_SUCCESS);
    EXPECT_EQ(s4, expected);
  }
  for (std::int32_t expected : {7, 0}) {  // pointers: the flag byte, then the value
    EXPECT_EQ(r.readUB1(&b), TTC_SUCCESS);
    EXPECT_EQ(b, expected != 0 ? 1 : 0);
    EXPECT_EQ(r.readSB4(&s4), TTC_SUCCESS);
    EXPECT_EQ(s4, expected);
  }
  char text[5];
  EXPECT_EQ(r.readRaw(text, 5), TTC_SUCCESS);
  EXPECT_EQ(std::string(text, 5), "hello");
  Bytes run(kRun.size());
  EXPECT_EQ(r.readRaw(run.data(), static_cast<std::uint32_t>(run.size())), TTC_SUCCESS);
  EXPECT_EQ(run, kRun);
  EXPECT_EQ(r.position(), r.length());  // nothing left over
}

// The bytes the writer puts on the wire for the message, in packets of `size` bytes.
Bytes messageStream(std::uint16_t size) {
  Connection<> c;
  if (!c.open()) return {};
  TTCNetWriteBuffer w;
  w.allocate(size);
  w.setPipe(&c.pipe);
  writeMessage(w);
  if (w.status() != TTC_SUCCESS || w.send(0) != TTC_SUCCESS) return {};
  Bytes stream;
  for (;;) {
    Bytes packet = c.peer.receivePacket();
    if (packet.size() < 10) return {};
    stream.insert(stream.end(), packet.begin(), packet.end());
    if (packet[9] == 0) return stream;
  }
}

// Serves `stream` in pieces ending at the given offsets: each piece goes out only when the
// client has taken everything before it.
void serveInPieces(Connection<CountingPipe>& c, const Bytes& stream, std::size_t already,
                   const std::vector<std::size_t>& ends) {
  std::size_t from = 0;
  for (std::size_t end : ends) {
    if (!c.pipe.waitReceived(already + from)) return;
    if (!c.peer.send(stream.data() + from, end - from)) return;
    from = end;
  }
}

struct ReadBufferTest : ::testing::Test {
  Connection<> c;
  TTCNetReadBuffer r;
  void SetUp() override {
    ASSERT_TRUE(c.open());
    ASSERT_EQ(r.allocate(64), TTC_SUCCESS);
    r.setPipe(&c.pipe);
  }
};

}  // namespace

// The whole message in packets of 24 bytes (14 message bytes each), split in two at every
// offset of the stream, and then delivered one byte at a time: each delivery decodes the same.
TEST(TtcReadBuffer, EveryPrimitiveSplitAtEveryOffset) {
  const Bytes stream = messageStream(24);
  ASSERT_GT(stream.size(), 5u * 24);
  Connection<CountingPipe> c;
  ASSERT_TRUE(c.open());
  TTCNetReadBuffer r;
  ASSERT_EQ(r.allocate(24), TTC_SUCCESS);
  r.setPipe(&c.pipe);

  std::vector<std::vector<std::size_t>> deliveries;
  for (std::size_t k = 1; k < stream.size(); ++k) deliveries.push_back({k, stream.size()});
  std::vector<std::size_t> bytewise;
  for (std::size_t k = 1; k <= stream.size(); ++k) bytewise.push_back(k);
  deliveries.push_back(bytewise);

  std::size_t served = 0;
  for (const auto& ends : deliveries) {
    SCOPED_TRACE(ends.size() == 2 ? "split at " + std::to_string(ends[0]) : "bytewise");
    std::thread peer(serveInPieces, std::ref(c), std::cref(stream), served, std::cref(ends));
    EXPECT_EQ(r.receivePacket(0), TTC_SUCCESS);
    readMessage(r);
    peer.join();
    served += stream.size();
    if (::testing::Test::HasFailure()) break;
  }
}

TEST_F(ReadBufferTest, RawRunAcrossPackets) {
  Bytes first(100, 0x11), second(250);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(r.allocate(300), TTC_SUCCESS);
  ASSERT_TRUE(c.peer.send(concat({dataPacket(first, 0x20), dataPacket(second)})));
  ASSERT_EQ(r.receivePacket(0), TTC_SUCCESS);
  ASSERT_EQ(r.readFixedUB2(nullptr), TTC_SUCCESS);
  Bytes got(300);
  ASSERT_EQ(r.readRaw(got.data(), 300), TTC_SUCCESS);
  EXPECT_EQ(got, concat({first, Bytes(second.begin(), second.begin() + 200)}));
  std::uint8_t next = 0;
  EXPECT_EQ(r.readRaw(nullptr, 10), TTC_SUCCESS);  // skipped, not copied
  EXPECT_EQ(r.readUB1(&next), TTC_SUCCESS);
  EXPECT_EQ(next, 210);
}

TEST_F(ReadBufferTest, FixedTwoBytesAcrossAndAtThePacketEnd) {
  ASSERT_TRUE(c.peer.send(concat({dataPacket({0x12}, 0x20), dataPacket({0x34, 0x56, 0x78})})));
  ASSERT_EQ(r.receivePacket(0), TTC_SUCCESS);
  std::uint16_t v = 0;
  ASSERT_EQ(r.readFixedUB2(&v), TTC_SUCCESS);
  EXPECT_EQ(v, 0x20);
  ASSERT_EQ(r.readFixedUB2(&v), TTC_SUCCESS);  // high byte here, low byte in the next packet
  EXPECT_EQ(v, 0x1234);
  ASSERT_EQ(r.readFixedUB2(&v), TTC_SUCCESS);  // the packet's last two bytes
  EXPECT_EQ(v, 0x5678);
  EXPECT_EQ(r.position(), r.length());
}

TEST_F(ReadBufferTest, VariableLengthIntegers) {
  enum Decoder { UB2, SB2, UB4, SB4 };
  struct Case {
    Bytes bytes;  // the encoding, then one sentinel byte
    Decoder decoder;
    TTCStatus status;
    std::int64_t value;
    bool lengthOutOfRange = false;  // the read then stops behind the length byte
  };
  const Case cases[] = {
      {{0x03, 0x01, 0x02, 0x03}, UB2, TTC_OVERFLOW, 0, true},
      {{0x81, 0x05, 0xEE}, SB2, TTC_SUCCESS, -5},
      {{0x81, 0x05, 0xEE}, SB4, TTC_SUCCESS, -5},
      {{0x81, 0x05}, UB2, TTC_OVERFLOW, 0, true},
      {{0x81, 0x05}, UB4, TTC_OVERFLOW, 0, true},
      {{0x05, 0xEE}, UB4, TTC_OVERFLOW, 0, true},
      {{0x83, 0xEE}, SB2, TTC_OVERFLOW, 0, true},
      {{0x85, 0xEE}, SB4, TTC_OVERFLOW, 0, true},
      {{0x02, 0x80, 0x00, 0xEE}, SB2, TTC_OVERFLOW, 0},  // 32768 does not fit
      {{0x82, 0x80, 0x00, 0xEE}, SB2, TTC_SUCCESS, SHRT_MIN},
      {{0x84, 0x80, 0x00, 0x00, 0x00, 0xEE}, SB4, TTC_SUCCESS, INT_MIN},
      {{0x04, 0x80, 0x00, 0x00, 0x00, 0xEE}, SB4, TTC_OVERFLOW, 0},
      {{0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE}, UB4, TTC_SUCCESS, UINT_MAX},
      {{0x80, 0xEE}, SB4, TTC_SUCCESS, 0},  // negative zero
      {{0x00, 0xEE}, UB2, TTC_SUCCESS, 0},
  };
  Bytes body;
  for (const Case& k : cases) body.insert(body.end(), k.bytes.begin(), k.bytes.end());
  ASSERT_LE(body.size() + 10, r.size());
  ASSERT_TRUE(c.peer.send(dataPacket(body)));
  ASSERT_EQ(r.receivePacket(0), TTC_SUCCESS);
  ASSERT_EQ(r.readFixedUB2(nullptr), TTC_SUCCESS);

  std::uint16_t start = r.position();
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.bytes));
    std::int64_t value = 0;
    std::uint16_t u2 = 0;
    std::int16_t s2 = 0;
    std::uint32_t u4 = 0;
    std::int32_t s4 = 0;
    TTCStatus status = TTC_SUCCESS;
    switch (k.decoder) {
      case UB2:
        status = r.readUB2(&u2), value = u2;
        break;
      case SB2:
        status = r.readSB2(&s2), value = s2;
        break;
      case UB4:
        status = r.readUB4(&u4), value = u4;
        break;
      case SB4:
        status = r.readSB4(&s4), value = s4;
        break;
    }
    EXPECT_EQ(status, k.status);
    if (status == TTC_SUCCESS) {
      EXPECT_EQ(value, k.value);
    }
    if (k.lengthOutOfRange) {
      EXPECT_EQ(r.position(), start + 1);
    }
    EXPECT_EQ(r.status(), TTC_SUCCESS);  // an overflow is not sticky
    start = static_cast<std::uint16_t>(start + k.bytes.size());
    EXPECT_EQ(r.readRaw(nullptr, start - r.position()), TTC_SUCCESS);
  }
}

// Malformed streams. Each gives a protocol error, never a read beyond the packet, and the
// error stays: every later read returns it.
TEST(TtcReadBuffer, MalformedStreams) {
  const Bytes good = dataPacket({'A'}, 0x20);
  struct Case {
    const char* name;
    Bytes stream;
    bool failsOnReceive;  // else the first packet is good and the continuation is bad
  };
  const Case cases[] = {
      {"length 0", {0x00, 0x00, 0, 0, 6, 0, 0, 0}, true},
      {"length 1", {0x00, 0x01}, true},
      {"length 4", {0x00, 0x04, 0, 0}, true},
      {"length 7", {0x00, 0x07, 0, 0, 6, 0, 0}, true},
      {"length beyond the buffer", {0x00, 0x41, 0, 0, 6, 0, 0, 0}, true},
      {"length 65535", {0xFF, 0xFF, 0, 0, 6, 0, 0, 0}, true},
      {"continuation of a header only", concat({good, {0, 8, 0, 0, 6, 0, 0, 0}}), false},
      {"continuation cut in its flags", concat({good, {0, 9, 0, 0, 6, 0, 0, 0, 0}}), false},
      {"continuation of flags only", concat({good, dataPacket({})}), false},
      {"continuation that is a marker", concat({good, {0, 11, 0, 0, 12, 0, 0, 0, 1, 0, 1}}), false},
      {"continuation that is a refuse", concat({good, {0, 12, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1}}),
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Connection<> c;
    ASSERT_TRUE(c.open());
    TTCNetReadBuffer r;
    ASSERT_EQ(r.allocate(64), TTC_SUCCESS);
    r.setPipe(&c.pipe);
    ASSERT_TRUE(c.peer.send(k.stream));
    if (k.failsOnReceive) {
      EXPECT_EQ(r.receivePacket(0), TTC_PROTOCOL_ERROR);
    } else {
      ASSERT_EQ(r.receivePacket(0), TTC_SUCCESS);
      std::uint8_t first[3];
      EXPECT_EQ(r.readRaw(first, 3), TTC_SUCCESS);  // flags and 'A'
      EXPECT_EQ(r.readUB1(nullptr), TTC_PROTOCOL_ERROR);
    }
    EXPECT_LE(r.length(), r.size());
    EXPECT_EQ(r.status(), TTC_PROTOCOL_ERROR);
    EXPECT_EQ(r.readUB1(nullptr), TTC_PROTOCOL_ERROR);
    EXPECT_EQ(r.readUB4(nullptr), TTC_PROTOCOL_ERROR);
    EXPECT_EQ(r.readRaw(nullptr, 0), TTC_PROTOCOL_ERROR);
  }
}

TEST_F(ReadBufferTest, EndOfStreamMidMessage) {
  // The message continues beyond its first packet, but the peer closes halfway into the next.
  ASSERT_TRUE(c.peer.send(concat({dataPacket({1, 2}, 0x20), {0, 20, 0, 0, 6, 0, 0, 0, 0, 0, 3}})));
  c.peer.closePeer();
  ASSERT_EQ(r.receivePacket(0), TTC_SUCCESS);
  std::uint8_t bytes[4];
  EXPECT_EQ(r.readRaw(bytes, 4), TTC_SUCCESS);
  EXPECT_EQ(r.readUB1(nullptr), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(r.readUB2(nullptr), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(r.readSB4(nullptr), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(r.readRaw(bytes, 1), TTC_PROTOCOL_ERROR);
  // And the next packet cannot come either.
  EXPECT_EQ(r.receivePacket(0), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(r.readUB1(nullptr), TTC_PROTOCOL_ERROR);
}

TEST_F(ReadBufferTest, PeerClosedBeforeAndInsideHeader) {
  ASSERT_TRUE(c.peer.send(Bytes{0x00}));
  c.peer.closePeer();
  EXPECT_EQ(r.receivePacket(0), TTC_PROTOCOL_ERROR);
  EXPECT_EQ(r.receivePacket(0), TTC_PROTOCOL_ERROR);
}

TEST_F(ReadBufferTest, TimeoutAndNoPipe) {
  c.pipe.setReceiveTimeout(0, 20000);
  EXPECT_EQ(r.receivePacket(0), TTC_TIMEOUT);
  EXPECT_EQ(r.readUB1(nullptr), TTC_TIMEOUT);
  TTCNetReadBuffer detached;
  ASSERT_EQ(detached.allocate(64), TTC_SUCCESS);
  EXPECT_EQ(detached.receivePacket(0), TTC_NO_PIPE);
  EXPECT_EQ(detached.readUB1(nullptr), TTC_NO_PIPE);
  EXPECT_EQ(detached.allocate(TTCNetReadBuffer::MIN_SIZE - 1), TTC_INVALID_ARGUMENT);
  // Packet memory given back is kept for the next buffer of its size: another size needs new
  // memory, and fails cleanly without it.
  ramTestFailNth(1);
  EXPECT_EQ(detached.allocate(77), TTC_NO_MEMORY);
  EXPECT_EQ(detached.memory(), nullptr);
  EXPECT_EQ(detached.size(), 0);
  ramTestFailNth(1);
  ASSERT_EQ(detached.allocate(64), TTC_SUCCESS);
  EXPECT_EQ(detached.size(), 64);
  ramTestFailNth(0);
}

// An urgent byte from the server between the packets of a message leaves the stream intact.
TEST_F(ReadBufferTest, UrgentByteInsideMessage) {
  ASSERT_TRUE(c.peer.send(dataPacket({1, 2, 3}, 0x20)));
  ASSERT_TRUE(c.peer.send("!", 1, MSG_OOB));
  ASSERT_TRUE(c.peer.send(dataPacket({4, 5})));
  ASSERT_TRUE(c.peer.drained());
  ASSERT_EQ(r.receivePacket(0), TTC_SUCCESS);
  ASSERT_EQ(r.readFixedUB2(nullptr), TTC_SUCCESS);
  std::uint8_t got[5];
  ASSERT_EQ(r.readRaw(got, 5), TTC_SUCCESS);
  EXPECT_EQ(Bytes(got, got + 5), Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(r.position(), r.length());
}

// Packets that arrive together are each read by the buffer that asks next, whichever of the
// buffers on the pipe that is: the bytes a receive took past its packet wait in the pipe.
TEST_F(ReadBufferTest, PacketsArrivingTogetherGoToWhicheverBufferReadsNext) {
  TTCNetReadBuffer large;
  ASSERT_EQ(large.allocate(300), TTC_SUCCESS);
  large.setPipe(&c.pipe);
  // The third fills the small buffer exactly.
  const Bytes packets[] = {dataPacket({1}), dataPacket({2, 2}), dataPacket(Bytes(54, 3)),
                           tnsPacket(12, {1, 0, 1}), dataPacket(Bytes(200, 5))};
  ASSERT_TRUE(c.peer.send(concat({packets[0], packets[1], packets[2], packets[3], packets[4]})));
  ASSERT_TRUE(c.peer.drained());
  TTCNetReadBuffer* const readers[] = {&r, &large, &r, &large, &large};
  for (std::size_t i = 0; i < std::size(packets); ++i) {
    SCOPED_TRACE(i);
    TTCNetReadBuffer& reader = *readers[i];
    ASSERT_EQ(reader.receivePacket(0), TTC_SUCCESS);
    EXPECT_EQ(reader.packetLength(), packets[i].size());
    EXPECT_EQ(reader.length(), packets[i].size());
    EXPECT_EQ(reader.packetType(), packets[i][4]);
    EXPECT_EQ(Bytes(reader.memory(), reader.memory() + reader.length()), packets[i]);
  }
  // Nothing is left over or read twice.
  c.pipe.setReceiveTimeout(0, 20000);
  EXPECT_EQ(r.receivePacket(0), TTC_TIMEOUT);
}

// Bytes handed back come out in stream order, in pieces of what is asked, before the pipe
// receives anything; more than the pipe keeps is refused whole.
TEST(TtcPipe, BytesHandedBackComeFirst) {
  TTCPipe pipe;  // never opened: what it receives itself is TTC_NO_PIPE
  Bytes stream(TTCPipe::SPARE_SIZE);
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint32_t split = 100;
  ASSERT_EQ(pipe.giveBack(stream.data() + split, TTCPipe::SPARE_SIZE - split), TTC_SUCCESS);
  ASSERT_EQ(pipe.giveBack(stream.data(), split), TTC_SUCCESS);
  EXPECT_EQ(pipe.giveBack(stream.data(), 1), TTC_PROTOCOL_ERROR);
  Bytes got;
  std::uint8_t piece[300];
  for (std::uint32_t want : {1u, 299u, 300u}) {
    std::uint32_t count = 0;
    ASSERT_EQ(pipe.take(piece, want, &count), TTC_SUCCESS);
    got.insert(got.end(), piece, piece + count);
  }
  EXPECT_EQ(got, stream);
  EXPECT_EQ(pipe.take(piece, sizeof piece, nullptr), TTC_NO_PIPE);
}
