// The coordinator's requests on threads of their own: prepare, commit and abort through the XA
// switch with the replies for each outcome, the DTC lock between a running call and a prepared
// transaction, two connections in one transaction, the wait for a pending transaction, a
// disconnect during an enlistment (a coordinator that never answers included), the coordinator
// going down, the driver's worker thread, and the enlistment lock after a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "dtc/basedtc.h"
#include "dtc_fixture.h"
#include "time_limit.h"

namespace {

using Replies = std::vector<NxTxResult>;
using namespace std::chrono_literals;

// The XA calls made with `rmid` after the connection's xa_open and xa_start.
Names afterStart(const Names& calls) {
  return calls.size() > 2 ? Names(calls.begin() + 2, calls.end()) : Names{};
}

std::vector<testxa::Call> callsOf(int rmid, const std::string& entry) {
  std::vector<testxa::Call> found;
  for (const testxa::Call& call : testxa::calls()) {
    if (call.rmid == rmid && call.entry == entry) found.push_back(call);
  }
  return found;
}

TEST_F(DtcTest, EachRequestMakesItsXaCallsAndAnswersTheOutcome) {
  struct Case {
    const char* what;
    bool singlePhase;
    std::map<std::string, int> xa;  // scripted XA results
    bool commit;                    // else abort
    NxTxResult prepareReply, endReply;
    Names calls;
  };
  const Case cases[] = {
      {"two-phase commit",
       false,
       {},
       true,
       NX_TX_OK,
       NX_TX_OK,
       {"xa_end", "xa_prepare", "xa_commit"}},
      {"one-phase commit", true, {}, true, NX_TX_OK, NX_TX_OK, {"xa_end", "xa_commit"}},
      // A read-only branch is complete at the prepare: nothing is left to commit or roll back.
      {"read-only, commit",
       false,
       {{"xa_prepare", XA_RDONLY}},
       true,
       NX_TX_READ_ONLY,
       NX_TX_OK,
       {"xa_end", "xa_prepare"}},
      {"read-only, abort",
       false,
       {{"xa_prepare", XA_RDONLY}},
       false,
       NX_TX_READ_ONLY,
       NX_TX_OK,
       {"xa_end", "xa_prepare"}},
      {"abort after a prepare",
       false,
       {},
       false,
       NX_TX_OK,
       NX_TX_OK,
       {"xa_end", "xa_prepare", "xa_end", "xa_rollback"}},
      // A prepare that fails is a no vote, never a success: the branch is rolled back at once
      // (unless the server has done it) and the later abort or commit finds nothing to do.
      {"failed end",
       false,
       {{"xa_end", XAER_RMERR}},
       false,
       NX_TX_RESOURCE_FAILED,
       NX_TX_OK,
       {"xa_end", "xa_rollback"}},
      {"failed prepare, commit",
       false,
       {{"xa_prepare", -7}},
       true,
       NX_TX_RESOURCE_FAILED,
       NX_TX_RESOURCE_FAILED,
       {"xa_end", "xa_prepare", "xa_rollback"}},
      {"rolled back by the server",
       false,
       {{"xa_prepare", 100}},
       false,
       NX_TX_UNEXPECTED,
       NX_TX_OK,
       {"xa_end", "xa_prepare"}},
      {"mixed heuristic outcome",
       false,
       {{"xa_commit", 5}},
       true,
       NX_TX_OK,
       NX_TX_HEURISTIC_DAMAGE,
       {"xa_end", "xa_prepare", "xa_commit"}},
      {"failed rollback",
       false,
       {{"xa_rollback", -7}},
       false,
       NX_TX_OK,
       NX_TX_RESOURCE_FAILED,
       {"xa_end", "xa_prepare", "xa_end", "xa_rollback"}},
  };
  withTimeLimit([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      testxa::reset();
      XaConnection x(&env);
      x.connect();
      FakeTransaction t(1);
      ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
      for (const auto& [entry, result] : c.xa) testxa::answer(entry, result);
      const int rmid = static_cast<int>(x.conn.m_xaRmId);

      EXPECT_EQ(coordinator.prepare(&t, c.singlePhase), Replies{c.prepareReply});
      EXPECT_EQ(c.commit ? coordinator.commit(&t) : coordinator.abort(&t), Replies{c.endReply});
      // The transaction completes and gives the connection back.
      EXPECT_TRUE(waitUntil([&] { return x.dtcLockFree(); }));
      EXPECT_TRUE(x.conn.isDTCTransComplete());
      EXPECT_GE(x.conn.calls("dtcTranCompleted"), 1);
      EXPECT_EQ(afterStart(xaCalls(rmid)), c.calls);
      // The branch is the enlisted one; the ends and the commit carry their flags.
      for (const testxa::Call& call : testxa::calls()) {
        if (call.entry == "xa_open" || call.entry == "xa_close") continue;
        EXPECT_EQ(call.text, "4711:tx1/rm" + std::to_string(x.conn.m_rmCookie)) << call.entry;
        if (call.entry == "xa_end") {
          EXPECT_EQ(call.flags, TMSUCCESS);
        } else if (call.entry == "xa_commit") {
          EXPECT_EQ(call.flags, c.singlePhase ? TMONEPHASE : TMNOFLAGS);
        } else {
          EXPECT_EQ(call.flags, TMNOFLAGS) << call.entry;
        }
      }
      EXPECT_EQ(x.conn.calls("preXaEndEntry"), !c.commit && c.calls.size() == 4 ? 1 : 0);
      // Leaving waits for nothing; the disconnect closes the resource manager.
      ASSERT_EQ(x.leave(), SQL_SUCCESS);
      ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
      EXPECT_EQ(xaCalls(rmid).back(), "xa_close");
      EXPECT_EQ(coordinator.branches(&t).size(), 0u);
    }
  });
}

TEST_F(DtcTest, ARequestWaitsForARunningCallAndCallsWaitForAPreparedBranch) {
  withTimeLimit([&] {
    XaConnection x(&env);
    x.connect();
    FakeTransaction t(1);
    ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
    const int rmid = static_cast<int>(x.conn.m_xaRmId);

    // A call on the enlisted connection that is still running when the prepare arrives.
    std::atomic<bool> inside{false}, letGo{false};
    x.conn.onHook("driverStandardExit", [&] {
      inside = true;
      while (!letGo) std::this_thread::sleep_for(1ms);
    });
    std::thread call([&] {
      SQLUINTEGER value = 0;
      EXPECT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, sizeof value, nullptr),
                SQL_SUCCESS);
    });
    ASSERT_TRUE(waitUntil([&] { return inside.load(); }));
    std::atomic<bool> prepared{false};
    std::thread dtc([&] {
      EXPECT_EQ(coordinator.prepare(&t), Replies{NX_TX_OK});
      prepared = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(prepared.load());
    EXPECT_EQ(callsOf(rmid, "xa_end").size(), 0u);
    letGo = true;
    call.join();
    dtc.join();
    x.conn.onHook("driverStandardExit", [] {});

    // From the prepare until the commit a call waits.
    std::atomic<bool> returned{false};
    std::thread later([&] {
      SQLUINTEGER value = 0;
      EXPECT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, sizeof value, nullptr),
                SQL_SUCCESS);
      returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(coordinator.commit(&t), Replies{NX_TX_OK});
    later.join();
    EXPECT_EQ(callsOf(rmid, "xa_commit").size(), 1u);
    ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
  });
}

TEST_F(DtcTest, TwoConnectionsTakePartInOneTransaction) {
  withTimeLimit([&] {
    XaConnection a(&env), b(&env);
    a.connect();
    b.connect();
    FakeTransaction t(7);
    ASSERT_EQ(a.enlist(&t), SQL_SUCCESS);
    ASSERT_EQ(b.enlist(&t), SQL_SUCCESS);
    const int rmA = static_cast<int>(a.conn.m_xaRmId), rmB = static_cast<int>(b.conn.m_xaRmId);
    ASSERT_NE(rmA, rmB);
    EXPECT_EQ(coordinator.prepare(&t), (Replies{NX_TX_OK, NX_TX_OK}));
    EXPECT_FALSE(a.dtcLockFree());
    EXPECT_FALSE(b.dtcLockFree());
    EXPECT_EQ(coordinator.commit(&t), (Replies{NX_TX_OK, NX_TX_OK}));
    for (XaConnection* x : {&a, &b}) {
      const int rmid = static_cast<int>(x->conn.m_xaRmId);
      EXPECT_TRUE(waitUntil([&] { return x->dtcLockFree(); }));
      EXPECT_EQ(afterStart(xaCalls(rmid)), (Names{"xa_end", "xa_prepare", "xa_commit"}));
      // Each branch of the transaction is the connection's own.
      EXPECT_EQ(callsOf(rmid, "xa_commit")[0].text,
                "4711:tx7/rm" + std::to_string(x->conn.m_rmCookie));
      ASSERT_EQ(x->conn.SQLDisconnect(), SQL_SUCCESS);
    }
  });
}

TEST_F(DtcTest, MovingToAnotherTransactionWaitsForThePendingOneToEnd) {
  withTimeLimit([&] {
    XaConnection x(&env);
    x.connect(300);
    FakeTransaction t1(1), t2(2);
    ASSERT_EQ(x.enlist(&t1), SQL_SUCCESS);
    // Nothing ends the first: after EnlistRetryTimeout the move fails and the first stays.
    EXPECT_EQ(x.enlist(&t2), SQL_ERROR);
    EXPECT_EQ(x.records(), (Records{{"25000", 0}}));
    EXPECT_EQ(x.conn.m_enlistment, BaseEnlistedInDtc);
    SQLPOINTER back = nullptr;
    ASSERT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_ENLIST_IN_DTC, &back, sizeof back, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(back, &t1);
    EXPECT_TRUE(x.dtcLockFree());

    // The wait gives the DTC lock up: the coordinator ends the first meanwhile.
    x.conn.m_enlistRetryTimeout = 20000;
    std::thread dtc([&] {
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(coordinator.prepare(&t1), Replies{NX_TX_OK});
      EXPECT_EQ(coordinator.commit(&t1), Replies{NX_TX_OK});
    });
    EXPECT_EQ(x.enlist(&t2), SQL_SUCCESS);
    dtc.join();
    ASSERT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_ENLIST_IN_DTC, &back, sizeof back, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(back, &t2);
    // One resource manager for both.
    EXPECT_EQ(callsOf(static_cast<int>(x.conn.m_xaRmId), "xa_open").size(), 1u);
    EXPECT_EQ(coordinator.abort(&t2), Replies{NX_TX_OK});
    EXPECT_TRUE(waitUntil([&] { return x.dtcLockFree(); }));
    ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
  });
}

TEST_F(DtcTest, ADisconnectDuringAnEnlistmentNeverHangs) {
  withTimeLimit([&] {
    XaConnection x(&env);
    x.connect(300);
    FakeTransaction t(1);
    ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
    const int rmid = static_cast<int>(x.conn.m_xaRmId);
    // Pending: refused at once, the connection stays as it is.
    EXPECT_EQ(x.conn.SQLDisconnect(), SQL_ERROR);
    EXPECT_EQ(x.records(), (Records{{"25000", 0}}));

    // Prepared, and the coordinator does not come back: refused after EnlistRetryTimeout.
    EXPECT_EQ(coordinator.prepare(&t), Replies{NX_TX_OK});
    EXPECT_EQ(x.conn.SQLDisconnect(), SQL_ERROR);
    EXPECT_EQ(x.records(), (Records{{"25000", 0}}));
    EXPECT_TRUE(x.conn.isConnected());
    EXPECT_FALSE(x.dtcLockFree());

    // A commit still running when the disconnect comes: the disconnect waits for it, then
    // closes the resource manager; the request's thread has ended with it.
    x.conn.m_enlistRetryTimeout = 20000;
    std::atomic<bool> committing{false}, letGo{false};
    testxa::onCall([&](const testxa::Call& call) {
      if (call.entry != "xa_commit") return;
      committing = true;
      while (!letGo) std::this_thread::sleep_for(1ms);
    });
    ASSERT_EQ(coordinator.branches(&t).size(), 1u);
    FakeBranch branch = coordinator.branches(&t)[0];
    ASSERT_EQ(branch.resource->commitRequest(), NX_TX_OK);
    ASSERT_TRUE(waitUntil([&] { return committing.load(); }));
    std::atomic<bool> disconnected{false};
    std::thread app([&] {
      EXPECT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
      disconnected = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(disconnected.load());
    letGo = true;
    app.join();
    testxa::onCall(nullptr);
    EXPECT_EQ(branch.enlistment->wait("commit"), NX_TX_OK);
    EXPECT_EQ(afterStart(xaCalls(rmid)), (Names{"xa_end", "xa_prepare", "xa_commit", "xa_close"}));
    EXPECT_EQ(branch.enlistment->releases(), 1);
    EXPECT_EQ(coordinator.resourceManagersInUse(), 0);
    EXPECT_EQ(x.conn.m_transactionResource, nullptr);
    EXPECT_FALSE(x.conn.isConnected());
  });
}

TEST_F(DtcTest, TheCoordinatorGoingDownGivesTheConnectionBack) {
  withTimeLimit([&] {
    XaConnection x(&env);
    x.connect();
    FakeTransaction t(1);
    ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
    EXPECT_EQ(coordinator.prepare(&t), Replies{NX_TX_OK});
    EXPECT_FALSE(x.dtcLockFree());
    EXPECT_EQ(coordinator.branches(&t)[0].resource->tmDown(), NX_TX_OK);
    EXPECT_TRUE(x.dtcLockFree());
    EXPECT_TRUE(x.conn.isDTCTransComplete());
    ASSERT_EQ(x.leave(), SQL_SUCCESS);
    ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
    // The prepared branch is left to the server's recovery: never committed or rolled back here.
    const int rmid = static_cast<int>(testxa::calls()[0].rmid);
    EXPECT_EQ(afterStart(xaCalls(rmid)), (Names{"xa_end", "xa_prepare", "xa_close"}));
  });
}

TEST_F(DtcTest, TheDriversWorkerThreadMakesEveryXaCall) {
  withTimeLimit([&] {
    BaseWorkerThread worker;
    {
      XaConnection x(&env);
      x.conn.worker = &worker;
      x.conn.m_flags2 |= BaseConnFlags2::XaOnWorkerThread;
      x.connect();
      FakeTransaction t(1);
      ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
      EXPECT_EQ(worker.state(), NxWorkerThread::Running);
      EXPECT_EQ(x.conn.calls("xaWorkerPreStart"), 1);
      EXPECT_EQ(x.conn.calls("xaWorkerPostStart"), 1);
      EXPECT_EQ(coordinator.prepare(&t), Replies{NX_TX_OK});
      EXPECT_EQ(coordinator.commit(&t), Replies{NX_TX_OK});
      EXPECT_TRUE(waitUntil([&] { return x.dtcLockFree(); }));
      // With the worker every leave closes the resource manager, and stops the worker.
      ASSERT_EQ(x.leave(), SQL_SUCCESS);
      EXPECT_EQ(worker.state(), NxWorkerThread::Stopped);
      EXPECT_EQ(testxa::entries(),
                (Names{"xa_open", "xa_start", "xa_end", "xa_prepare", "xa_commit", "xa_close"}));
      for (const testxa::Call& call : testxa::calls()) {
        EXPECT_EQ(call.thread, testxa::calls()[0].thread) << call.entry;
        EXPECT_NE(call.thread, std::this_thread::get_id()) << call.entry;
      }
      EXPECT_EQ(coordinator.resourceManagersInUse(), 0);
      ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
    }
    worker.exit();
  });
}

TEST_F(DtcTest, AFailedEnlistmentLeavesTheEnlistmentLockToOtherThreads) {
  withTimeLimit([&] {
    XaConnection failing(&env), other(&env);
    failing.connect();
    other.connect();
    FakeTransaction transactions[] = {FakeTransaction(1), FakeTransaction(2)};
    for (bool noTexts : {true, false}) {
      SCOPED_TRACE(noTexts ? "no XA texts" : "xa_open failed");
      FakeTransaction& t = transactions[noTexts ? 0 : 1];
      if (noTexts) {
        failing.conn.xaLibrary.clear();
      } else {
        failing.conn.xaLibrary = DRVBASE_TEST_XA;
        testxa::answer("xa_open", XAER_RMERR);
      }
      EXPECT_EQ(failing.enlist(&t), SQL_ERROR);
      testxa::answer("xa_open", XA_OK);
      // Another thread's enlistment needs the lock for its resource-manager number.
      std::thread elsewhere([&] {
        EXPECT_EQ(other.enlist(&t), SQL_SUCCESS);
        EXPECT_EQ(coordinator.abort(&t), Replies{NX_TX_OK});
        EXPECT_TRUE(waitUntil([&] { return other.dtcLockFree(); }));
        EXPECT_EQ(other.leave(), SQL_SUCCESS);
      });
      elsewhere.join();
    }
    ASSERT_EQ(other.conn.SQLDisconnect(), SQL_SUCCESS);
    ASSERT_EQ(failing.conn.SQLDisconnect(), SQL_SUCCESS);
  });
}

}  // namespace
