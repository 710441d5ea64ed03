/*
 * Drives a `TTCPipe` over a real loopback socket and checks the status each call answers, from
 * open to a peer that goes away. `Connection` opens the pipe, sets its receive time limit and then
 * has the peer accept, so a test must see `open()` succeed before it uses either end. The two ends
 * share only the socket, and data may arrive in several pieces, so the tests gather it in loops.
 */
#include "tns_pipe.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tns_loopback.h"

using namespace tnstest;

TEST(TnsPipe, OpenNeedsHostAndPort) {
  LoopbackPeer peer;
  TTCPipe pipe;
  EXPECT_EQ(pipe.open(nullptr, peer.port().c_str()), TTC_FAILED);
  EXPECT_EQ(pipe.open("127.0.0.1", nullptr), TTC_FAILED);
  EXPECT_FALSE(pipe.isOpen());
  // An empty port is port 0, where nothing listens.
  EXPECT_EQ(pipe.open("127.0.0.1", ""), TTC_FAILED);
  EXPECT_FALSE(pipe.isOpen());
  EXPECT_EQ(pipe.socketError().operation, SOCK_OP_CONNECT);
  EXPECT_EQ(pipe.open("", peer.port().c_str()), TTC_FAILED);
  EXPECT_FALSE(pipe.isOpen());
}

TEST(TnsPipe, ClosedPipe) {
  TTCPipe pipe;
  // Closing a pipe that is not open succeeds, which `Connection` needs: its destructor closes the
  // pipe again after the test below has already done so.
  EXPECT_EQ(pipe.close(), TTC_SUCCESS);
  char buffer[4];
  std::uint32_t count = 99;
  EXPECT_EQ(pipe.send("x", 1, 0), TTC_NO_PIPE);
  EXPECT_EQ(pipe.receive(buffer, sizeof buffer, &count), TTC_NO_PIPE);

  Connection<> c;
  ASSERT_TRUE(c.open());
  EXPECT_EQ(c.pipe.close(), TTC_SUCCESS);
  EXPECT_FALSE(c.pipe.isOpen());
  EXPECT_EQ(c.pipe.send("x", 1, 0), TTC_NO_PIPE);
  EXPECT_EQ(c.pipe.receive(buffer, sizeof buffer, &count), TTC_NO_PIPE);
}

TEST(TnsPipe, SendReceiveTimeoutAndPeerClose) {
  Connection<> c;
  ASSERT_TRUE(c.open());
  ASSERT_EQ(c.pipe.send("ping", 4, 0), TTC_SUCCESS);
  std::uint8_t got[4];
  ASSERT_TRUE(c.peer.receive(got, 4));
  EXPECT_EQ(std::memcmp(got, "ping", 4), 0);

  ASSERT_TRUE(c.peer.send("pong", 4));
  char buffer[16];
  std::uint32_t count = 0;
  std::uint32_t total = 0;
  // TCP keeps no message bounds, so the four bytes may come as 1 and then 3; each receive appends
  // after the bytes already held.
  while (total < 4) {
    ASSERT_EQ(c.pipe.receive(buffer + total, sizeof buffer - total, &count), TTC_SUCCESS);
    total += count;
  }
  EXPECT_EQ(std::string(buffer, 4), "pong");

  // With nothing in flight, the short limit has to end the wait. The long limit returns before the
  // peer closes, so that the next receive reports the close and not a timeout.
  c.pipe.setReceiveTimeout(0, 20000);
  EXPECT_EQ(c.pipe.receive(buffer, sizeof buffer, &count), TTC_TIMEOUT);
  c.pipe.setReceiveTimeout(10, 0);

  c.peer.closePeer();
  EXPECT_EQ(c.pipe.receive(buffer, sizeof buffer, &count), TTC_PROTOCOL_ERROR);
  // A send to the closed peer fails (sooner or later) and never raises SIGPIPE.
  TTCStatus status = TTC_SUCCESS;
  // The system may accept the first bytes before it learns that the peer is gone, so one send
  // proves nothing; the loop stops at the first failure.
  for (int i = 0; i < 100 && status == TTC_SUCCESS; ++i) status = c.pipe.send("x", 1, 0);
  EXPECT_EQ(status, TTC_FAILED);
}

// The server's urgent byte is not part of the TNS stream: the pipe drops it.
TEST(TnsPipe, UrgentByteIsDropped) {
  Connection<> c;
  ASSERT_TRUE(c.open());
  ASSERT_TRUE(c.peer.send("ab", 2));
  ASSERT_TRUE(c.peer.send("!", 1, MSG_OOB));
  ASSERT_TRUE(c.peer.send("cd", 2));
  ASSERT_TRUE(c.peer.drained());  // everything waits on the client's side, the urgent byte too

  char buffer[8];
  std::uint32_t total = 0;
  // A receive may stop at the urgent mark and give only "ab", so the loop goes on to four bytes. A
  // "!" left in the stream would show up in the comparison.
  while (total < 4) {
    std::uint32_t count = 0;
    ASSERT_EQ(c.pipe.receive(buffer + total, sizeof buffer - total, &count), TTC_SUCCESS);
    total += count;
  }
  EXPECT_EQ(std::string(buffer, total), "abcd");
}
