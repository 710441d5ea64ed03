#include "ttc_write_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "tns_loopback.h"

using namespace tnstest;

namespace {

// A DATA message begun in a buffer of `size` bytes.
void beginData(TTCNetWriteBuffer& w) {
  w.reset();
  w.setPacketType(TNS_DATA);
  w.writeFixedUB2(0);
}

Bytes written(const TTCNetWriteBuffer& w) {
  return Bytes(w.memory() + TNS_DATA_OFFSET, w.memory() + w.length());
}

}  // namespace

TEST(TtcWriteBuffer, PrimitiveEncodings) {
  struct Case {
    const char* name;
    std::function<TTCStatus(TTCNetWriteBuffer&)> write;
    Bytes bytes;
  };
  const Case cases[] = {
      {"ub1", [](auto& w) { return w.writeUB1(0xAB); }, {0xAB}},
      {"fixed ub2", [](auto& w) { return w.writeFixedUB2(0x1234); }, {0x12, 0x34}},
      {"fixed ub4", [](auto& w) { return w.writeFixedUB4(0xDEADBEEF); }, {0xDE, 0xAD, 0xBE, 0xEF}},
      {"ub2 0", [](auto& w) { return w.writeUB2(0); }, {0x00}},
      {"ub2 255", [](auto& w) { return w.writeUB2(255); }, {0x01, 0xFF}},
      {"ub2 300", [](auto& w) { return w.writeUB2(300); }, {0x02, 0x01, 0x2C}},
      {"sb2 -1", [](auto& w) { return w.writeSB2(-1); }, {0x81, 0x01}},
      {"sb2 min", [](auto& w) { return w.writeSB2(SHRT_MIN); }, {0x82, 0x80, 0x00}},
      {"sb2 max", [](auto& w) { return w.writeSB2(SHRT_MAX); }, {0x02, 0x7F, 0xFF}},
      {"ub4 0", [](auto& w) { return w.writeUB4(0); }, {0x00}},
      {"ub4 65535", [](auto& w) { return w.writeUB4(65535); }, {0x02, 0xFF, 0xFF}},
      {"ub4 2^16", [](auto& w) { return w.writeUB4(65536); }, {0x03, 0x01, 0x00, 0x00}},
      {"ub4 2^24", [](auto& w) { return w.writeUB4(1u << 24); }, {0x04, 0x01, 0x00, 0x00, 0x00}},
      {"ub4 2^24-1", [](auto& w) { return w.writeUB4((1u << 24) - 1); }, {0x03, 0xFF, 0xFF, 0xFF}},
      {"ub4 max", [](auto& w) { return w.writeUB4(UINT_MAX); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"sb4 -5", [](auto& w) { return w.writeSB4(-5); }, {0x81, 0x05}},
      {"sb4 -256", [](auto& w) { return w.writeSB4(-256); }, {0x82, 0x01, 0x00}},
      {"sb4 min", [](auto& w) { return w.writeSB4(INT_MIN); }, {0x84, 0x80, 0x00, 0x00, 0x00}},
      {"pointer 7", [](auto& w) { return w.writePointer(7); }, {0x01, 0x01, 0x07}},
      {"pointer 0", [](auto& w) { return w.writePointer(0); }, {0x00, 0x00}},
      {"bytes", [](auto& w) { return w.writeBytes("ab\0c", 4); }, {'a', 'b', 0, 'c'}},
      {"string", [](auto& w) { return w.writeString("xyz"); }, {'x', 'y', 'z'}},
  };
  TTCNetWriteBuffer w;
  ASSERT_EQ(w.allocate(64), TTC_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    beginData(w);
    EXPECT_EQ(c.write(w), TTC_SUCCESS);
    EXPECT_EQ(written(w), c.bytes);
    EXPECT_EQ(w.position(), w.length());
  }
}

TEST(TtcWriteBuffer, MissingPacketTypeIsSticky) {
  TTCNetWriteBuffer w;
  ASSERT_EQ(w.allocate(64), TTC_SUCCESS);
  EXPECT_EQ(w.writeRaw("x", 0), TTC_SUCCESS);  // a count of 0 writes nothing, type or not
  EXPECT_EQ(w.writeUB1(1), TTC_NO_PACKET_TYPE);
  w.setPacketType(TNS_DATA);
  EXPECT_EQ(w.writeUB2(5), TTC_NO_PACKET_TYPE);
  EXPECT_EQ(w.writeRaw("x", 0), TTC_NO_PACKET_TYPE);
  EXPECT_EQ(w.length(), TNS_HEADER_SIZE);
  TTCPipe pipe;  // never opened: the sticky status wins and nothing is sent
  w.setPipe(&pipe);
  EXPECT_EQ(w.send(0), TTC_NO_PACKET_TYPE);
  beginData(w);
  EXPECT_EQ(w.writeUB1(1), TTC_SUCCESS);
}

TEST(TtcWriteBuffer, ArgumentsAndAllocation) {
  TTCNetWriteBuffer w;
  EXPECT_EQ(w.allocate(TTCNetWriteBuffer::MIN_SIZE - 1), TTC_INVALID_ARGUMENT);
  EXPECT_EQ(w.memory(), nullptr);
  ramTestFailNth(1);
  EXPECT_EQ(w.allocate(64), TTC_NO_MEMORY);
  ramTestFailNth(0);
  EXPECT_EQ(w.size(), 0);

  ASSERT_EQ(w.allocate(64), TTC_SUCCESS);
  EXPECT_EQ(w.send(0), TTC_NO_PIPE);
  beginData(w);
  static const std::uint8_t big[TTCNetWriteBuffer::MAX_BYTES + 1] = {};
  EXPECT_EQ(w.writeBytes(big, sizeof big), TTC_INVALID_ARGUMENT);
  EXPECT_EQ(w.writeUB1(1), TTC_INVALID_ARGUMENT);

  // A full packet that cannot go out ends the message with the pipe's status.
  TTCPipe closed;
  w.setPipe(&closed);
  beginData(w);
  EXPECT_EQ(w.writeRaw(big, 100), TTC_NO_PIPE);
  EXPECT_EQ(w.writeUB1(1), TTC_NO_PIPE);
}

// Packets of 16 bytes hold 6 message bytes behind header and data flags.
TEST(TtcWriteBuffer, ExactFillAndContinuation) {
  Connection<> c;
  ASSERT_TRUE(c.open());
  TTCNetWriteBuffer w;
  ASSERT_EQ(w.allocate(16), TTC_SUCCESS);
  w.setPipe(&c.pipe);

  beginData(w);
  ASSERT_EQ(w.writeRaw("abcdef", 6), TTC_SUCCESS);
  ASSERT_EQ(w.send(0), TTC_SUCCESS);
  EXPECT_EQ(c.peer.receivePacket(), dataPacket({'a', 'b', 'c', 'd', 'e', 'f'}));

  beginData(w);
  ASSERT_EQ(w.writeRaw("abcdefg", 7), TTC_SUCCESS);
  ASSERT_EQ(w.send(0), TTC_SUCCESS);
  EXPECT_EQ(c.peer.receivePacket(), dataPacket({'a', 'b', 'c', 'd', 'e', 'f'}, 0x0020));
  EXPECT_EQ(c.peer.receivePacket(), dataPacket({'g'}));

  // A multi-byte primitive is cut wherever the packet fills; a long run spans many packets.
  Bytes run(40);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<std::uint8_t>(i);
  beginData(w);
  ASSERT_EQ(w.writeRaw("abcd", 4), TTC_SUCCESS);
  ASSERT_EQ(w.writeFixedUB4(0x01020304), TTC_SUCCESS);
  ASSERT_EQ(w.writeRaw(run.data(), 40), TTC_SUCCESS);
  ASSERT_EQ(w.send(0), TTC_SUCCESS);
  Bytes message;
  for (;;) {
    Bytes packet = c.peer.receivePacket();
    ASSERT_GE(packet.size(), 11u);
    EXPECT_EQ(packet[4], TNS_DATA);
    message.insert(message.end(), packet.begin() + 10, packet.end());
    if (packet[9] == 0) break;
    EXPECT_EQ(packet.size(), 16u);
    EXPECT_EQ(packet[9], 0x20);
  }
  EXPECT_EQ(message, concat({{'a', 'b', 'c', 'd', 1, 2, 3, 4}, run}));

  // A fixed two-byte field with one byte of room is cut after its high byte; one that fills
  // the packet exactly stays in it.
  beginData(w);
  ASSERT_EQ(w.writeRaw("abcde", 5), TTC_SUCCESS);
  ASSERT_EQ(w.writeFixedUB2(0x0102), TTC_SUCCESS);
  ASSERT_EQ(w.writeRaw("xyz", 3), TTC_SUCCESS);
  ASSERT_EQ(w.writeFixedUB2(0x0304), TTC_SUCCESS);
  ASSERT_EQ(w.send(0), TTC_SUCCESS);
  EXPECT_EQ(c.peer.receivePacket(), dataPacket({'a', 'b', 'c', 'd', 'e', 0x01}, 0x0020));
  EXPECT_EQ(c.peer.receivePacket(), dataPacket({0x02, 'x', 'y', 'z', 0x03, 0x04}));
}

TEST(TtcWriteBuffer, MarkerPacket) {
  Connection<> c;
  ASSERT_TRUE(c.open());
  TTCNetWriteBuffer w;
  ASSERT_EQ(w.allocate(64), TTC_SUCCESS);
  w.setPipe(&c.pipe);
  w.reset();
  w.setPacketType(TNS_MARKER);
  w.writeUB1(TNS_MARKER_KIND);
  w.writeUB1(0);
  w.writeUB1(TNS_MARKER_BREAK);
  ASSERT_EQ(w.send(0), TTC_SUCCESS);
  EXPECT_EQ(c.peer.receivePacket(), Bytes({0, 11, 0, 0, 12, 0, 0, 0, 1, 0, 1}));
}

// Only the header is cleared when the memory is allocated: a buffer given memory that held
// other bytes still sends zero checksums and flags, and every byte of the packet is one written.
TEST(TtcWriteBuffer, HeaderIsZeroOnReusedMemory) {
  Connection<> c;
  ASSERT_TRUE(c.open());
  TTCNetWriteBuffer w;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The first round leaves its memory full of 0xFF for the allocator to hand out again.
    ASSERT_EQ(w.allocate(64), TTC_SUCCESS);
    std::memset(w.memory(), 0xFF, w.size());
    ASSERT_EQ(w.allocate(64), TTC_SUCCESS);
    w.setPipe(&c.pipe);
    w.setPacketType(TNS_DATA);
    w.writeFixedUB2(TNS_DATA_FLAG_NONE);
    w.writeUB1(0x5A);
    ASSERT_EQ(w.send(0), TTC_SUCCESS);
    EXPECT_EQ(c.peer.receivePacket(), Bytes({0, 11, 0, 0, TNS_DATA, 0, 0, 0, 0, 0, 0x5A}));
  }
}
