// The XA switch: its entry table, the bytes of its messages over a scripted pipe (XID, rmid,
// flags, the close text of servers before 9.2), and every call and transition against the
// simulator's XA branches: open of a new and of an existing rmid, a failed logon that leaves the
// table as it was, start, end, prepare read-only and not, recover, commit, rollback, close on a
// 9.2 and an earlier server, a registered connection session that logs on again after the close,
// and an unknown rmid for every entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/boslib.h"
#include "informix_sim.h"
#include "sqli_params_fixture.h"
#include "sqli_statement_fixture.h"
#include "sqli_xa.h"

using namespace sqlitest;
using simtest::InformixSim;

namespace {

XID xidOf(long formatId, const std::string& gtrid, const std::string& bqual) {
  XID x{};
  x.formatID = formatId;
  x.gtrid_length = static_cast<long>(gtrid.size());
  x.bqual_length = static_cast<long>(bqual.size());
  std::memcpy(x.data, gtrid.data(), gtrid.size());
  std::memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
  return x;
}

Bytes xidBytes(const XID& x) {
  return concat({be32(x.formatID), be32(x.gtrid_length), be32(x.bqual_length),
                 Bytes(x.data, x.data + XIDDATASIZE)});
}

Bytes xaReply(std::int16_t result) { return concat({be16(73), be16(result)}); }

xa_switch_t* theSwitch() {
  xa_switch_t* found = nullptr;
  EXPECT_EQ(GetXaSwitch(0, &found), 0);
  return found;
}

TEST(XaSwitch, HandsOutItsTenEntries) {
  xa_switch_t* s = theSwitch();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "");
  EXPECT_EQ(s->flags, 0);
  EXPECT_EQ(s->version, 0);
  EXPECT_EQ(s->xa_open, &InfXaOpen);
  EXPECT_EQ(s->xa_close, &InfXaClose);
  EXPECT_EQ(s->xa_start, &InfXaStart);
  EXPECT_EQ(s->xa_end, &InfXaEnd);
  EXPECT_EQ(s->xa_rollback, &InfXaRollback);
  EXPECT_EQ(s->xa_prepare, &InfXaPrepare);
  EXPECT_EQ(s->xa_commit, &InfXaCommit);
  EXPECT_EQ(s->xa_recover, &InfXaRecover);
  EXPECT_EQ(s->xa_forget, &InfXaRollback);
  ASSERT_NE(s->xa_complete, nullptr);
  int handle = 0, result = 0;
  EXPECT_EQ(s->xa_complete(&handle, &result, 1, 0), 0);
  EXPECT_EQ(GetXaSwitch(0, nullptr), XAER_INVAL);
}

TEST(XaSwitch, AnRmidWithoutAnEntryFailsEveryEntry) {
  xa_switch_t* s = theSwitch();
  XID x = xidOf(1, "g", "b");
  char open[] = "DB=stores";
  const std::uint32_t before = InfXaConnectionCount();
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"xa_close", s->xa_close(open, 999, 0)},   {"xa_start", s->xa_start(&x, 999, 0)},
      {"xa_end", s->xa_end(&x, 999, TMSUCCESS)}, {"xa_prepare", s->xa_prepare(&x, 999, 0)},
      {"xa_commit", s->xa_commit(&x, 999, 0)},   {"xa_rollback", s->xa_rollback(&x, 999, 0)},
      {"xa_forget", s->xa_forget(&x, 999, 0)},   {"xa_recover", s->xa_recover(&x, 1, 999, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, XAER_RMERR) << c.name;
  // Arguments no message can carry.
  EXPECT_EQ(s->xa_start(nullptr, 999, 0), XAER_INVAL);
  EXPECT_EQ(s->xa_recover(nullptr, 1, 999, 0), XAER_INVAL);
  EXPECT_EQ(s->xa_recover(&x, 0, 999, 0), XAER_INVAL);
  EXPECT_EQ(s->xa_end(&x, 999, 0x100000000L), XAER_INVAL);
  EXPECT_EQ(InfXaConnectionCount(), before);
}

// A connection's own session, registered under an rmid, over a scripted pipe.
struct RegisteredXa : StatementTest {
  static constexpr int kRmid = 41;
  void SetUp() override {
    StatementTest::SetUp();
    ASSERT_EQ(InfXaRegisterSession(&session, kRmid), 0);
    ASSERT_TRUE(InfXaHasConnection(kRmid));
  }
  void TearDown() override {
    InfXaUnregisterSession(&session);
    EXPECT_FALSE(InfXaHasConnection(kRmid));
  }
};

TEST_F(RegisteredXa, BranchMessagesCarryTheXidTheRmidAndTheFlags) {
  XID x = xidOf(0x1234, "global-7", "br");
  x.data[100] = 'z';  // bytes beyond the two parts travel as they stand
  struct Case {
    const char* name;
    int (*entry)(XID*, int, long);
    std::int16_t code;
    long flags;
    std::int16_t result;
  };
  const Case cases[] = {
      {"end", InfXaEnd, 68, TMSUCCESS, 0},
      {"prepare read-only", InfXaPrepare, 70, 0, 3},
      {"commit", InfXaCommit, 67, TMONEPHASE, 0},
      {"rollback", InfXaRollback, 65, 0, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pipe.deliver(xaReply(c.result));
    EXPECT_EQ(c.entry(&x, kRmid, c.flags), c.result);
    EXPECT_EQ(takeWritten(),
              concat({be16(c.code), xidBytes(x), be16(0), be16(kRmid), be32(c.flags), be16(12)}));
    EXPECT_TRUE(pipe.exhausted());
  }
  // Recover sends the caller's array as it stands, with its count less one.
  XID two[2] = {x, xidOf(9, "a", "")};
  pipe.deliver(xaReply(1));
  EXPECT_EQ(InfXaRecover(two, 2, kRmid, 0x01000000), 1);
  EXPECT_EQ(takeWritten(), concat({be16(71), be32(0), be32(1), be32(0x01000000), xidBytes(two[0]),
                                   xidBytes(two[1]), be16(12)}));
  // A reply that is not 73 is a failure, and the rest of it is never read as the next reply.
  pipe.deliver(concat({be16(15), be16(0)}));
  EXPECT_EQ(InfXaEnd(&x, kRmid, TMSUCCESS), XAER_RMERR);
  EXPECT_EQ(session.pipe(), nullptr);
  EXPECT_EQ(InfXaEnd(&x, kRmid, TMSUCCESS), XAER_RMERR);
}

TEST_F(RegisteredXa, CloseOnAServerBefore92SendsTheLogonTextAndTheSessionLogsOnAgain) {
  logOn("IBM Informix Dynamic Server Version 7.31.UD1");
  pipe.deliver(xaReply(0));
  pipe.deliver(concat({be16(84), be16(0), be16(12)}));
  // The new logon: login reply, then the float probe.
  pipe.deliver(loginReply("IBM Informix Dynamic Server Version 7.31.UD1", 0, 1));
  pipe.deliver(probeReply(kOneBig));
  pipe.deliver(endReply());
  pipe.deliver(endReply());
  EXPECT_EQ(InfXaClose(nullptr, kRmid, 0), 0);
  ASSERT_GE(pipe.writes.size(), 3u);
  EXPECT_EQ(pipe.writes[0].bytes,
            concat({be16(66), padded("DB=stores;RM=ol_srv;USER=alice;PASSWD=x"), be16(0),
                    be16(kRmid), be32(0), be16(12)}));
  EXPECT_EQ(pipe.writes[1].bytes, concat({be16(84), be16(12)}));
  EXPECT_EQ(pipe.writes[2].bytes, concat({be16(56), be16(12)}));
  EXPECT_TRUE(pipe.exhausted());
  EXPECT_TRUE(session.isLoggedOn());
  EXPECT_STREQ(session.database(), "stores");
  EXPECT_STREQ(session.password(), "x");
  // The entry has left the table; the session stays the connection's.
  EXPECT_FALSE(InfXaHasConnection(kRmid));
  // The buffer that sent the password holds it no more.
  const std::string sent(reinterpret_cast<const char*>(session.buffer().data()),
                         session.buffer().capacity());
  EXPECT_EQ(sent.find("PASSWD=x"), std::string::npos);
}

// ---- against the simulator

std::string openString(const InformixSim& sim, const char* database = "stores",
                       const char* password = "secret") {
  return std::string("DB=") + database + ";RM=ol_sim;USER=tester;PASSWD=" + password +
         ";HOST=127.0.0.1;PORT=" + sim.portText() + " ";
}

const char kConfig[] = R"json({"users": [{"name": "tester", "password": "secret"}],
  "servers": ["ol_sim"], "databases": [{"name": "stores", "mode": "logged",
  "seed": ["create table t (a integer)"]}, {"name": "plain", "mode": "unlogged"}]})json";

struct XaSim : ::testing::Test {
  InformixSim sim{kConfig};
  void SetUp() override { ASSERT_TRUE(sim.started()); }
  void TearDown() override { EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log(); }
  int open(int rmid, const std::string& text) {
    std::string copy = text;
    return InfXaOpen(copy.data(), rmid, 0);
  }
};

TEST_F(XaSim, AReadOnlyBranchPreparesAsReadOnlyAndTheCloseOnA92ServerSendsNothing) {
  const std::uint32_t before = InfXaConnectionCount();
  ASSERT_EQ(open(7, openString(sim)), XA_OK);
  EXPECT_TRUE(sim.waitLog("xa_open database stores rmid 7 flags 0x0: 0"));
  EXPECT_EQ(InfXaConnectionCount(), before + 1);
  XID x = xidOf(5, "ro", "1");
  EXPECT_EQ(InfXaStart(&x, 7, TMNOFLAGS), XA_OK);
  EXPECT_TRUE(sim.waitLog("xa_start XID 5/726f/31 flags 0x0: 0"));
  EXPECT_EQ(InfXaEnd(&x, 7, TMSUCCESS), XA_OK);
  EXPECT_EQ(InfXaPrepare(&x, 7, 0), XA_RDONLY);
  // The branch is complete: a commit finds it no more.
  EXPECT_EQ(InfXaCommit(&x, 7, 0), -4);
  EXPECT_EQ(InfXaClose(nullptr, 7, 0), XA_OK);
  EXPECT_TRUE(sim.waitLog("log off"));
  EXPECT_EQ(sim.count("xa_close"), 0);
  EXPECT_EQ(InfXaConnectionCount(), before);
  EXPECT_EQ(InfXaClose(nullptr, 7, 0), XAER_RMERR);
}

TEST_F(XaSim, ARegisteredSessionWorksInABranchThroughPrepareRecoverAndCommit) {
  SQLIClientAPI session;
  ASSERT_EQ(
      session.connect("127.0.0.1", sim.portText().c_str(), "ol_sim", "stores", "tester", "secret"),
      SQLI_SUCCESS);
  ASSERT_EQ(InfXaRegisterSession(&session, 8), 0);
  ASSERT_EQ(open(8, openString(sim)), XA_OK);
  // The open logs the connection's session off and on again in the XA form before it opens.
  EXPECT_TRUE(sim.waitLog("xa_open database stores rmid 8"));
  const std::string log = sim.log();
  EXPECT_LT(log.find("log off"), log.find("xa_open database stores rmid 8"));
  XID x = xidOf(6, "rw", "2");
  ASSERT_EQ(InfXaStart(&x, 8, TMNOFLAGS), XA_OK);
  {
    SQLICMDStatement stmt;
    ASSERT_EQ(session.prepare(&stmt, "insert into t values (?)", 1), SQLI_SUCCESS);
    ParamList params;
    params.integer(42);
    ASSERT_EQ(session.executeWithParams(&stmt, params.info(), false), SQLI_SUCCESS);
    ASSERT_EQ(session.releaseStatement(&stmt), SQLI_SUCCESS);
  }
  EXPECT_EQ(InfXaEnd(&x, 8, TMSUCCESS), XA_OK);
  EXPECT_EQ(InfXaPrepare(&x, 8, 0), XA_OK);
  XID found[4] = {};
  EXPECT_EQ(InfXaRecover(found, 4, 8, 0x01000000 | 0x00800000), 1);
  EXPECT_TRUE(sim.waitLog("xa_recover: XID 6/7277/32"));
  EXPECT_EQ(InfXaCommit(&x, 8, 0), XA_OK);
  EXPECT_EQ(InfXaClose(nullptr, 8, 0), XA_OK);
  EXPECT_FALSE(InfXaHasConnection(8));
  // Back on its database for its connection, which sees the committed row.
  ASSERT_TRUE(session.isLoggedOn());
  SQLICMDStatement stmt;
  ASSERT_EQ(session.prepare(&stmt, "select a from t", 0), SQLI_SUCCESS);
  ColumnBuffers b(*session.getDescribeInfo(&stmt));
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  ASSERT_EQ(session.fetch(&stmt), SQLI_SUCCESS);
  std::int32_t a = 0;
  std::memcpy(&a, b.values[0].data(), sizeof a);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(session.closeCursor(&stmt), SQLI_SUCCESS);
  EXPECT_EQ(session.releaseStatement(&stmt), SQLI_SUCCESS);
  InfXaUnregisterSession(&session);
  EXPECT_EQ(session.disconnect(), SQLI_SUCCESS);
}

TEST_F(XaSim, AnOpenOfAnExistingRmidLogsOnAgainAndAFailedOpenLeavesNoTrace) {
  ASSERT_EQ(open(9, openString(sim)), XA_OK);
  const std::uint32_t count = InfXaConnectionCount();
  ASSERT_EQ(open(9, openString(sim)), XA_OK);
  EXPECT_EQ(InfXaConnectionCount(), count);
  EXPECT_EQ(sim.count("xa_open database stores rmid 9 flags 0x0: 0"), 2);
  EXPECT_EQ(sim.count("log off"), 1);
  // A logon the server refuses, a database without a log, an open string without a database.
  EXPECT_EQ(open(10, openString(sim, "stores", "wrong")), XAER_RMERR);
  EXPECT_EQ(open(11, openString(sim, "plain")), XAER_RMERR);
  EXPECT_EQ(open(12, "RM=ol_sim;USER=tester;PASSWD=secret;HOST=127.0.0.1;PORT=" + sim.portText()),
            XAER_RMERR);
  EXPECT_EQ(InfXaConnectionCount(), count);
  EXPECT_FALSE(InfXaHasConnection(10));
  EXPECT_FALSE(InfXaHasConnection(11));
  // The refused open logged its session off again.
  EXPECT_TRUE(sim.waitLog("xa_open database plain rmid 11 flags 0x0: -3"));
  EXPECT_EQ(InfXaRollback(nullptr, 9, 0), XAER_INVAL);
  XID x = xidOf(1, "r", "");
  EXPECT_EQ(InfXaStart(&x, 9, TMNOFLAGS), XA_OK);
  EXPECT_EQ(InfXaEnd(&x, 9, 0x20000000), 100);  // TMFAIL: rolled back
  EXPECT_EQ(InfXaRollback(&x, 9, 0), XA_OK);
  EXPECT_EQ(InfXaClose(nullptr, 9, 0), XA_OK);
  EXPECT_EQ(InfXaConnectionCount(), count - 1);
}

TEST(XaSimBefore92, CloseSendsTheLogonTextAndItsResultComesBack) {
  InformixSim sim(kConfig, {"--banner", "IBM Informix Dynamic Server Version 7.31.UD1"});
  ASSERT_TRUE(sim.started());
  std::string text = openString(sim);
  ASSERT_EQ(InfXaOpen(text.data(), 13, 0), XA_OK);
  XID x = xidOf(2, "c", "");
  ASSERT_EQ(InfXaStart(&x, 13, TMNOFLAGS), XA_OK);
  // A branch still associated: the server refuses the close, and the resource manager ends.
  EXPECT_EQ(InfXaClose(nullptr, 13, 0), XAER_PROTO);
  EXPECT_TRUE(sim.waitLog("xa_close rmid 13: -6"));
  EXPECT_FALSE(InfXaHasConnection(13));
  ASSERT_EQ(InfXaOpen(text.data(), 14, 0), XA_OK);
  EXPECT_EQ(InfXaClose(nullptr, 14, 0), XA_OK);
  EXPECT_TRUE(sim.waitLog("xa_close rmid 14: 0"));
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
  EXPECT_EQ(sim.log().find("secret"), std::string::npos);
}

}  // namespace

namespace {

// The switch as a transaction manager finds it: the library loaded by its path, the export
// resolved by name, and an XA open and close through the loaded copy.
TEST(XaSwitchLibrary, IsFoundByItsPathAndWorksFromTheLoadedCopy) {
  void* library = bosLoadLibrary(INFORMIX_TEST_XA, 0);
  ASSERT_NE(library, nullptr);
  auto getSwitch =
      reinterpret_cast<BaseGetXaSwitchFunction>(bosGetProcAddress(library, "GetXaSwitch"));
  ASSERT_NE(getSwitch, nullptr);
  EXPECT_EQ(bosGetProcAddress(library, "InfXaOpen"), nullptr);
  xa_switch_t* loaded = nullptr;
  ASSERT_EQ(getSwitch(0, &loaded), 0);
  ASSERT_NE(loaded, nullptr);
  // Its own copy, not the one linked into this program.
  EXPECT_NE(loaded->xa_open, &InfXaOpen);
  InformixSim sim(kConfig);
  ASSERT_TRUE(sim.started());
  std::string text = openString(sim);
  ASSERT_EQ(loaded->xa_open(text.data(), 61, 0), XA_OK);
  EXPECT_FALSE(InfXaHasConnection(61));
  XID x = xidOf(3, "lib", "");
  EXPECT_EQ(loaded->xa_start(&x, 61, TMNOFLAGS), XA_OK);
  EXPECT_EQ(loaded->xa_end(&x, 61, TMSUCCESS), XA_OK);
  EXPECT_EQ(loaded->xa_forget(&x, 61, 0), XA_OK);
  EXPECT_EQ(loaded->xa_close(nullptr, 61, 0), XA_OK);
  EXPECT_TRUE(sim.waitLog("xa_rollback XID 3/6c6962/ flags 0x0: 0"));
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
  bosFreeLibrary(library);
}

}  // namespace
