#include "sock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "memory/ram.h"

namespace {

// A listener on a free loopback port that accepts one connection.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) close(peer_);
    close(fd_);
  }
  int accept() {
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    peer_ = ::accept(fd_, nullptr, nullptr);
    return peer_;
  }
  void closePeer() {
    close(peer_);
    peer_ = -1;
  }
  std::string address() const { return "127.0.0.1," + std::to_string(port_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

const timeval kWait{10, 0};  // no test waits longer than this for data

// A client socket connected to the listener, and the listener's side of it.
class SockTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sockConnect(&holder, listener.address().c_str(), &e), 0);
    peer = listener.accept();
    ASSERT_GE(peer, 0);
  }
  Listener listener;
  int holder = -1;
  int peer = -1;
  SockError e;
};

}  // namespace

TEST(SockAddress, SeparatorsAndResolution) {
  const char* forms[] = {"127.0.0.1,1521",   "127.0.0.1 1521", "  127.0.0.1\t1521",
                         ",127.0.0.1,,1521", "localhost,1521", "127.0.0.1,1521\nrest"};
  for (const char* text : forms) {
    SCOPED_TRACE(text);
    sockaddr_in a;
    SockError e;
    ASSERT_EQ(sockParseAddress(text, &a, &e), 0);
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(ntohs(a.sin_port), 1521);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
  }
}

// A numeric host in each of the forms of inet_addr (POSIX): one to four parts, a leading 0 for
// an octal part, the last part filling the bytes that are left.
TEST(SockAddress, NumericHostsTakeEveryFormOfTheirNotation) {
  const struct {
    const char* text;
    std::uint32_t address;
  } cases[] = {
      {"10.1.2.3,1", 0x0A010203}, {"255.255.255.254,1", 0xFFFFFFFE}, {"127.1,1", 0x7F000001},
      {"10.1.515,1", 0x0A010203}, {"167838211,1", 0x0A010203},       {"010.0.0.011,1", 0x08000009},
      {"0.0.0.0,1", 0x00000000},  {"1.2.3.04,1", 0x01020304},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sockaddr_in a;
    SockError e;
    ASSERT_EQ(sockParseAddress(c.text, &a, &e), 0);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), c.address);
  }
  for (const char* text : {"1.2.3.256,1", "1.2.3.4.5,1", "09.1.1.1,1", "1..2,1"}) {
    SCOPED_TRACE(text);
    sockaddr_in a;
    SockError e;
    EXPECT_EQ(sockParseAddress(text, &a, &e), SOCK_FAILED);
    EXPECT_EQ(e.operation, SOCK_OP_ADDRESS);
  }
}

TEST(SockAddress, JoinedIntoABufferOnlyWhenTheWholeTextFits) {
  char out[14];
  std::memset(out, 'x', sizeof out);
  // "127.0.0.1,15" and its terminator: 13 bytes.
  EXPECT_FALSE(sockJoinAddress("127.0.0.1", "15", out, 12));
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'x'));
  ASSERT_TRUE(sockJoinAddress("127.0.0.1", "15", out, 13));
  EXPECT_EQ(std::string(out, 14), std::string("127.0.0.1,15\0x", 14));
  char* joined = sockJoinAddress("h", "");
  ASSERT_NE(joined, nullptr);
  EXPECT_STREQ(joined, "h,");
  ramFree(joined);
}

TEST(SockAddress, BadTextsAreAddressErrors) {
  const std::string longHost(SOCK_MAX_PART + 1, '1');
  const std::string longHostText = longHost + ",1521";
  const std::string longPortText = "127.0.0.1," + std::string(SOCK_MAX_PART + 1, '1');
  const char* texts[] = {"",
                         " , ,\t",
                         "\n127.0.0.1,1521",
                         "255.255.255.255,1521",
                         "127.0.0.1,65536",
                         longHostText.c_str(),
                         longPortText.c_str()};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    sockaddr_in a;
    SockError e;
    EXPECT_EQ(sockParseAddress(text, &a, &e), SOCK_FAILED);
    EXPECT_EQ(e.operation, SOCK_OP_ADDRESS);
    EXPECT_EQ(e.systemError, 0);
  }
  EXPECT_TRUE(sockIsNumericAddress("10.0.0.1"));
  EXPECT_FALSE(sockIsNumericAddress("10.0.0.a"));
}

TEST(SockConnect, HostWithoutPortFailsToConnect) {
  sockaddr_in a;
  SockError e;
  ASSERT_EQ(sockParseAddress("127.0.0.1", &a, &e), 0);
  EXPECT_EQ(a.sin_port, 0);
  int holder = -1;
  EXPECT_EQ(sockConnect(&holder, "127.0.0.1", &e), SOCK_FAILED);
  EXPECT_EQ(e.operation, SOCK_OP_CONNECT);
  EXPECT_NE(e.systemError, 0);
}

TEST(SockConnect, StartupAndHandleSize) {
  std::uint32_t size = 0, value = 7;
  SockError e;
  EXPECT_EQ(sockGetHandleSize(&size, &value), 0);
  EXPECT_EQ(size, sizeof(int));
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(sockStartup(&value, &e), 0);
  EXPECT_EQ(value, 100u);
}

TEST_F(SockTransfer, RoundTripTimeoutAndPeerClose) {

  char buf[16];
  int urgent = 0;
  const timeval zero{0, 0};
  EXPECT_EQ(sockReceive(&holder, buf, sizeof buf, &urgent, &e, &zero), SOCK_TIMEOUT);

  EXPECT_EQ(sockSend(&holder, "ping", 4, 0, &e), 4);
  char got[4];
  ASSERT_EQ(recv(peer, got, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(got, 4), "ping");

  ASSERT_EQ(send(peer, "pong", 4, 0), 4);
  EXPECT_EQ(sockReceive(&holder, buf, sizeof buf, &urgent, &e, &kWait), 4);
  EXPECT_EQ(urgent, 0);

  listener.closePeer();
  EXPECT_EQ(sockReceive(&holder, buf, sizeof buf, &urgent, &e, &kWait), SOCK_CONNECTION_LOST);
  EXPECT_EQ(e.operation, SOCK_OP_RECEIVE);

  // Sending to the closed peer reports the lost connection and raises no SIGPIPE.
  SockStatus status = 0;
  for (int i = 0; i < 100 && status >= 0; ++i) status = sockSend(&holder, "x", 1, 0, &e);
  EXPECT_EQ(status, SOCK_CONNECTION_LOST);
  EXPECT_EQ(e.operation, SOCK_OP_SEND);
  EXPECT_EQ(sockClose(&holder, &e), 0);
}

// The stream's own bytes: what is there comes without a wait, up to the room asked for; nothing
// there waits up to the time-out, an urgent byte never lands in the stream, a closed peer is
// a lost connection.
TEST_F(SockTransfer, TheStreamReceiveTakesWhatIsThereAndDropsUrgentData) {
  char buf[16];
  const timeval zero{0, 0};
  EXPECT_EQ(sockReceiveStream(&holder, buf, sizeof buf, &e, &zero), SOCK_TIMEOUT);

  ASSERT_EQ(send(peer, "ab", 2, 0), 2);
  ASSERT_EQ(send(peer, "cd", 2, 0), 2);
  pollfd arrived{holder, POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, 10000), 1);
  std::string got;
  for (int i = 0; i < 100 && got.size() < 4; ++i) {
    const SockStatus n = sockReceiveStream(&holder, buf, sizeof buf, &e, &kWait);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "abcd");
  // Exactly the room asked for, the rest left for the next call.
  ASSERT_EQ(send(peer, "efgh", 4, 0), 4);
  EXPECT_EQ(sockReceiveStream(&holder, buf, 3, &e, &kWait), 3);
  EXPECT_EQ(std::string(buf, 3), "efg");
  EXPECT_EQ(sockReceiveStream(&holder, buf, sizeof buf, &e, &kWait), 1);
  EXPECT_EQ(buf[0], 'h');

  ASSERT_EQ(send(peer, "!", 1, MSG_OOB), 1);
  ASSERT_EQ(send(peer, "ij", 2, 0), 2);
  got.clear();
  for (int i = 0; i < 100 && got.size() < 2; ++i) {
    const SockStatus n = sockReceiveStream(&holder, buf, sizeof buf, &e, &kWait);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "ij");
  EXPECT_EQ(sockReceiveStream(&holder, buf, sizeof buf, &e, &zero), SOCK_TIMEOUT);

  listener.closePeer();
  EXPECT_EQ(sockReceiveStream(&holder, buf, sizeof buf, &e, &kWait), SOCK_CONNECTION_LOST);
  EXPECT_EQ(e.operation, SOCK_OP_RECEIVE);
}

TEST_F(SockTransfer, UrgentDataIsReadFirst) {
  ASSERT_EQ(send(peer, "ab", 2, 0), 2);
  ASSERT_EQ(send(peer, "!", 1, MSG_OOB), 1);
  // Let the urgent byte arrive before the first receive looks.
  pollfd pending{holder, POLLPRI, 0};
  ASSERT_EQ(poll(&pending, 1, 10000), 1);

  char buf[8];
  int urgent = 0;
  ASSERT_EQ(sockReceive(&holder, buf, sizeof buf, &urgent, &e, &kWait), 1);
  EXPECT_EQ(urgent, 1);
  EXPECT_EQ(buf[0], '!');
  urgent = 0;
  ASSERT_EQ(sockReceive(&holder, buf, sizeof buf, &urgent, &e, &kWait), 2);
  EXPECT_EQ(urgent, 0);
  EXPECT_EQ(std::string(buf, 2), "ab");

  // And the urgent flag sends one urgent byte that the peer reads out of band.
  ASSERT_EQ(sockSend(&holder, "U", 1, 1, &e), 1);
  char oob = 0;
  for (int i = 0; i < 200 && recv(peer, &oob, 1, MSG_OOB | MSG_DONTWAIT) != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(oob, 'U');
  sockClose(&holder, &e);
}

TEST_F(SockTransfer, ACancelEndsAReceiveThatThePeerLeavesUnanswered) {
  char buf[16];
  int urgent = 0;
  SockCancel cancel;
  cancel.setWaitMillis(200);
  EXPECT_EQ(cancel.millisLeft(), -1);

  // Without a cancel the caller's own time-out ends the wait.
  const timeval short_{0, 150000};
  EXPECT_EQ(sockReceiveCancellable(&holder, buf, sizeof buf, &urgent, &e, &short_, cancel),
            SOCK_TIMEOUT);

  // Bytes the peer sent are received whether or not a cancel is pending.
  ASSERT_EQ(send(peer, "ab", 2, 0), 2);
  cancel.note();
  EXPECT_TRUE(cancel.pending());
  EXPECT_EQ(sockReceiveCancellable(&holder, buf, sizeof buf, &urgent, &e, &kWait, cancel), 2);

  // A cancel noted by another thread while the receive waits: nothing arrives within its wait,
  // so the receive gives up long before the caller's 10 seconds.
  cancel.clear();
  EXPECT_FALSE(cancel.pending());
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.note();
  });
  EXPECT_EQ(sockReceiveCancellable(&holder, buf, sizeof buf, &urgent, &e, &kWait, cancel),
            SOCK_CANCEL_EXPIRED);
  canceller.join();
  EXPECT_EQ(e.operation, SOCK_OP_RECEIVE);
  EXPECT_EQ(cancel.millisLeft(), 0);
  // An expired cancel ends the next receive at once, until it is cleared.
  EXPECT_EQ(sockReceiveCancellable(&holder, buf, sizeof buf, &urgent, &e, &kWait, cancel),
            SOCK_CANCEL_EXPIRED);

  // The peer's answer within the wait is received.
  cancel.clear();
  cancel.setWaitMillis(5000);
  std::thread answer([&] {
    cancel.note();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    send(peer, "x", 1, 0);
  });
  EXPECT_EQ(sockReceiveCancellable(&holder, buf, sizeof buf, &urgent, &e, &kWait, cancel), 1);
  answer.join();
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(sockClose(&holder, &e), 0);
}

// The stream receive without a time-out of the caller's ends as the cancellable receive does for
// each thing the peer does: bytes come up to the room asked for, an urgent byte never lands in
// the stream, an orderly close and a reset are a lost connection with the receive's error
// (none for the close), and a cancel the peer leaves unanswered expires.
TEST(SockStreamCancellable, EndsAsTheCancellableReceiveForEachPeerEvent) {
  const struct {
    const char* what;
    void (*act)(Listener& listener, int peer);
    bool cancelled;
    SockStatus result;
    const char* bytes;         // what a successful receive brings
    std::int32_t systemError;  // of a failure; -1 not checked
  } table[] = {
      {"bytes", [](Listener&, int peer) { ASSERT_EQ(send(peer, "abc", 3, 0), 3); }, false, 2, "ab",
       0},
      {"urgent byte first",
       [](Listener&, int peer) {
         ASSERT_EQ(send(peer, "!", 1, MSG_OOB), 1);
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         ASSERT_EQ(send(peer, "ij", 2, 0), 2);
       },
       false, 2, "ij", 0},
      {"orderly close", [](Listener& listener, int) { listener.closePeer(); }, false,
       SOCK_CONNECTION_LOST, "", 0},
      {"reset",
       [](Listener& listener, int peer) {
         const linger abort{1, 0};
         ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
         listener.closePeer();
       },
       false, SOCK_CONNECTION_LOST, "", ECONNRESET},
      {"cancel unanswered", [](Listener&, int) {}, true, SOCK_CANCEL_EXPIRED, "", -1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    Listener listener;
    int holder = -1;
    SockError e;
    ASSERT_EQ(sockConnect(&holder, listener.address().c_str(), &e), 0);
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    SockCancel cancel;
    cancel.setWaitMillis(100);
    if (row.cancelled) cancel.note();
    row.act(listener, peer);
    char buf[2] = {};
    const SockStatus got =
        sockReceiveStreamCancellable(&holder, buf, sizeof buf, &e, nullptr, cancel);
    EXPECT_EQ(got, row.result);
    if (got > 0) {
      EXPECT_EQ(std::string(buf, static_cast<std::size_t>(got)), row.bytes);
    } else {
      EXPECT_EQ(e.operation, SOCK_OP_RECEIVE);
      if (row.systemError >= 0) EXPECT_EQ(e.systemError, row.systemError);
    }
    EXPECT_EQ(sockClose(&holder, &e), 0);
  }
}
