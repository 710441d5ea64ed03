#include "sqli_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loopback_peer.h"
#include "open_descriptors.h"
#include "memory/ram.h"

using looptest::Bytes;
using looptest::LoopbackPeer;
using looptest::openDescriptors;

namespace {

// A port on which nothing listens (a listener that was opened and closed again).
std::string deadPort() {
  LoopbackPeer gone;
  return gone.port();
}

struct PipeTest : ::testing::Test {
  LoopbackPeer peer;
  SQLIPipe pipe;
  void open() {
    ASSERT_EQ(pipe.open("127.0.0.1", peer.port().c_str()), SQLI_SUCCESS);
    ASSERT_TRUE(pipe.isOpen());
    pipe.setReceiveTimeout(looptest::kWaitMillis / 1000, 0);
    ASSERT_TRUE(peer.accept());
  }
  // Reads until n bytes have come.
  Bytes readBytes(std::size_t n) {
    Bytes got(n);
    std::size_t at = 0;
    while (at < n) {
      std::uint32_t count = 0;
      EXPECT_EQ(pipe.read(got.data() + at, static_cast<std::uint32_t>(n - at), 0, &count),
                SQLI_SUCCESS);
      if (count == 0) break;
      at += count;
    }
    got.resize(at);
    return got;
  }
};

}  // namespace

TEST_F(PipeTest, WritesAndReadsWholeBuffers) {
  open();
  ASSERT_EQ(pipe.write("\x00\x23\x00\x0C", 4, 0), SQLI_SUCCESS);
  std::uint8_t got[4];
  ASSERT_TRUE(peer.receive(got, 4));
  EXPECT_EQ(Bytes(got, got + 4), Bytes({0x00, 0x23, 0x00, 0x0C}));
  ASSERT_TRUE(peer.send(Bytes{0x00, 0x63, 0x00, 0x0C}));
  EXPECT_EQ(readBytes(4), Bytes({0x00, 0x63, 0x00, 0x0C}));
  EXPECT_FALSE(pipe.inRead());
}

// Parts go out as one stream in their order, empty ones sending nothing, also where the socket
// takes fewer bytes than a call offers (the peer reads while the parts are sent); a pipe that is
// not open sends nothing.
TEST_F(PipeTest, PartsGoOutInOrderAsOneStream) {
  open();
  std::vector<Bytes> stretches;
  for (std::size_t i = 0; i < 300; ++i) {
    Bytes b(i % 7 == 0 ? 0 : (i % 5 == 0 ? 20000 : i % 13));
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(i + k);
    stretches.push_back(b);
  }
  std::vector<SQLIPipe::Span> parts;
  Bytes expected;
  for (Bytes& b : stretches) {
    parts.push_back({b.data(), b.size()});
    expected.insert(expected.end(), b.begin(), b.end());
  }
  SQLIStatus status = SQLI_FAILED;
  std::thread writer(
      [&] { status = pipe.writeParts(parts.data(), static_cast<std::uint32_t>(parts.size())); });
  Bytes got(expected.size());
  const bool received = peer.receive(got.data(), got.size());
  writer.join();
  EXPECT_EQ(status, SQLI_SUCCESS);
  ASSERT_TRUE(received);
  EXPECT_TRUE(got == expected);

  ASSERT_EQ(pipe.close(), SQLI_SUCCESS);
  EXPECT_EQ(pipe.writeParts(parts.data(), 2), SQLI_NO_PIPE);
}

// A scattered read spreads what came over its rooms in order, and takes no more than they hold.
TEST_F(PipeTest, ReadsSpreadOverTheirRooms) {
  open();
  ASSERT_TRUE(peer.send(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::uint8_t a[2] = {};
  std::uint8_t b[3] = {};
  std::uint8_t c[2] = {};
  const SQLIPipe::Span rooms[] = {{a, 2}, {b, 0}, {b, 3}, {c, 2}};
  // The peer's one send arrives whole on the loopback.
  std::uint32_t taken = 0;
  ASSERT_EQ(pipe.readParts(rooms, 4, &taken), SQLI_SUCCESS);
  ASSERT_EQ(taken, 7u);
  Bytes got(a, a + 2);
  got.insert(got.end(), b, b + 3);
  got.insert(got.end(), c, c + 2);
  EXPECT_EQ(got, Bytes({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(readBytes(2), Bytes({8, 9}));
  ASSERT_EQ(pipe.close(), SQLI_SUCCESS);
  std::uint32_t received = 9;
  EXPECT_EQ(pipe.readParts(rooms, 4, &received), SQLI_NO_PIPE);
  EXPECT_EQ(received, 0u);
}

TEST_F(PipeTest, HostNamesAreJoinedWithThePort) {
  ASSERT_EQ(pipe.open("localhost", peer.port().c_str()), SQLI_SUCCESS);
  EXPECT_TRUE(peer.accept());
}

TEST_F(PipeTest, UrgentWritesGoOutOfBand) {
  open();
  ASSERT_EQ(pipe.write("\x00\x28\x00\x0C", 4, 1), SQLI_SUCCESS);
  std::uint8_t normal[3];
  ASSERT_TRUE(peer.receive(normal, 3));
  EXPECT_EQ(Bytes(normal, normal + 3), Bytes({0x00, 0x28, 0x00}));
  std::uint8_t urgent = 0;
  ASSERT_TRUE(peer.receiveUrgent(&urgent));  // TCP carries the last byte of an urgent send apart
  EXPECT_EQ(urgent, 0x0C);
}

TEST_F(PipeTest, UrgentBytesFromTheServerAreDropped) {
  open();
  ASSERT_TRUE(peer.send(Bytes{'a', 'b'}));
  ASSERT_TRUE(peer.send(Bytes{'!'}, MSG_OOB));
  ASSERT_TRUE(peer.send(Bytes{'c', 'd'}));
  ASSERT_TRUE(peer.drained());
  EXPECT_EQ(readBytes(4), Bytes({'a', 'b', 'c', 'd'}));
}

TEST_F(PipeTest, TimeOutAndPeerClose) {
  open();
  pipe.setReceiveTimeout(0, 100000);
  std::uint8_t buffer[8];
  std::uint32_t count = 99;
  EXPECT_EQ(pipe.read(buffer, sizeof buffer, 0, &count), SQLI_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(pipe.timeoutMicroseconds(), 100000u);
  peer.closePeer();
  count = 99;
  EXPECT_EQ(pipe.read(buffer, sizeof buffer, 0, &count), SQLI_PIPE_FAILED);
  EXPECT_EQ(count, 0u);
  // A write to a peer that has gone fails without a signal ending the test.
  SQLIStatus status = SQLI_SUCCESS;
  for (int i = 0; i < 100 && status == SQLI_SUCCESS; ++i) status = pipe.write("xxxx", 4, 0);
  EXPECT_EQ(status, SQLI_FAILED);
}

// A time-out set between reads bounds the next read: a short one gives up, a longer one set
// after it waits for bytes that come later than the short one allowed.
TEST_F(PipeTest, EachReadWaitsAsLongAsTheTimeOutSetBeforeIt) {
  open();
  std::uint8_t buffer[8];
  std::uint32_t count = 99;
  pipe.setReceiveTimeout(0, 50000);
  EXPECT_EQ(pipe.read(buffer, sizeof buffer, 0, &count), SQLI_TIMEOUT);
  pipe.setReceiveTimeout(looptest::kWaitMillis / 1000, 0);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(peer.send(Bytes{1, 2, 3}));
  });
  EXPECT_EQ(pipe.read(buffer, sizeof buffer, 0, &count), SQLI_SUCCESS);
  late.join();
  EXPECT_EQ(Bytes(buffer, buffer + count), Bytes({1, 2, 3}));
}

TEST_F(PipeTest, ClosedPipe) {
  std::uint8_t buffer[4];
  std::uint32_t count = 99;
  EXPECT_EQ(pipe.close(), SQLI_SUCCESS);
  EXPECT_EQ(pipe.write("x", 1, 0), SQLI_NO_PIPE);
  EXPECT_EQ(pipe.read(buffer, sizeof buffer, 0, &count), SQLI_NO_PIPE);
  EXPECT_EQ(count, 0u);
  open();
  EXPECT_EQ(pipe.close(), SQLI_SUCCESS);
  EXPECT_FALSE(pipe.isOpen());
  EXPECT_EQ(pipe.close(), SQLI_SUCCESS);
  EXPECT_EQ(pipe.write("x", 1, 0), SQLI_NO_PIPE);
  EXPECT_EQ(pipe.read(buffer, sizeof buffer, 0, &count), SQLI_NO_PIPE);
}

// No way out of a pipe leaves a descriptor behind: failed opens, a second open over a first,
// close, and destruction without close (the peer then sees the connection end).
TEST(SqliPipe, NoDescriptorOutlivesThePipe) {
  LoopbackPeer peer;
  const int before = openDescriptors();
  ASSERT_GT(before, 0);
  {
    SQLIPipe pipe;
    EXPECT_EQ(pipe.open(nullptr, peer.port().c_str()), SQLI_FAILED);
    EXPECT_EQ(pipe.open("127.0.0.1", nullptr), SQLI_FAILED);
    EXPECT_EQ(pipe.open("", peer.port().c_str()), SQLI_FAILED);
    EXPECT_EQ(pipe.open("127.0.0.1", ""), SQLI_FAILED);  // port 0
    EXPECT_EQ(pipe.open("127.0.0.1", deadPort().c_str()), SQLI_FAILED);
    EXPECT_FALSE(pipe.isOpen());
    EXPECT_EQ(openDescriptors(), before);

    // An address text too long for the stack is the one allocation an open makes.
    const std::string longHost(200, 'h');
    ramTestFailNth(1);
    EXPECT_EQ(pipe.open(longHost.c_str(), peer.port().c_str()), SQLI_NO_MEMORY);
    ramTestFailNth(0);
    EXPECT_FALSE(pipe.isOpen());
    EXPECT_EQ(openDescriptors(), before);
    const std::uint32_t failuresBefore = ramTestFailures();
    ramTestFailNth(1);
    EXPECT_EQ(pipe.open("127.0.0.1", deadPort().c_str()), SQLI_FAILED);
    ramTestFailNth(0);
    EXPECT_EQ(ramTestFailures(), failuresBefore);  // a short address takes no memory

    ASSERT_EQ(pipe.open("127.0.0.1", peer.port().c_str()), SQLI_SUCCESS);
    ASSERT_TRUE(peer.accept());
    peer.closePeer();
    ASSERT_EQ(pipe.open("127.0.0.1", peer.port().c_str()), SQLI_SUCCESS);  // closes the first
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(openDescriptors(), before + 2);  // the pipe's socket and the peer's
    EXPECT_EQ(pipe.close(), SQLI_SUCCESS);
    EXPECT_EQ(openDescriptors(), before + 1);
    peer.closePeer();

    ASSERT_EQ(pipe.open("127.0.0.1", peer.port().c_str()), SQLI_SUCCESS);
    ASSERT_TRUE(peer.accept());
  }  // destroyed while open
  std::uint8_t byte = 0;
  EXPECT_FALSE(peer.receive(&byte, 1));  // the connection has ended
  peer.closePeer();
  EXPECT_EQ(openDescriptors(), before);
}
