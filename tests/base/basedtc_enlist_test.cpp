// Enlisting a connection in a distributed transaction through the coordinator and the XA switch,
// without the coordinator's requests: the resource manager opened once and kept, the branch
// started, leaving and disconnecting, no coordinator installed, every step's failure, the
// coordinator's replies for the XA results, and the SQL_ATTR_ENLIST_IN_XA pairing of the DTC lock.
#include <gtest/gtest.h>

#include "dtc/basedtc.h"
#include "statement/basestmt.h"
#include "dtc_fixture.h"

namespace {

TEST_F(DtcTest, WithoutACoordinatorEnlistmentIsNotAvailable) {
  txSetCoordinator(nullptr);
  XaConnection x(&env);
  x.connect();
  FakeTransaction t(1);
  EXPECT_EQ(x.enlist(&t), SQL_ERROR);
  EXPECT_EQ(x.records(), (Records{{"HY000", 902}}));
  // Nothing was asked of the driver or the XA library, and the connection goes on.
  EXPECT_EQ(x.conn.calls("getXaStr"), 0);
  EXPECT_EQ(testxa::calls().size(), 0u);
  EXPECT_EQ(x.conn.m_enlistment, BaseNotEnlisted);
  EXPECT_TRUE(x.dtcLockFree());
  EXPECT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(DtcTest, ADriverThatNamesNoXaLibraryCannotEnlist) {
  XaConnection x(&env);
  x.conn.xaLibrary.clear();
  x.connect();
  FakeTransaction t(1);
  EXPECT_EQ(x.enlist(&t), SQL_ERROR);
  EXPECT_EQ(x.records(), (Records{{"HYC00", 0}}));
  EXPECT_EQ(coordinator.log(), Names{});
  EXPECT_EQ(x.conn.m_enlistment, BaseNotEnlisted);
  EXPECT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
}

TEST_F(DtcTest, TheFirstEnlistmentOpensAResourceManagerThatLaterOnesReuse) {
  XaConnection x(&env, false);  // mapper mode: the coordinator drives the ends itself
  x.connect();
  FakeTransaction t1(1), t2(2);
  ASSERT_EQ(x.enlist(&t1), SQL_SUCCESS) << x.records().size();
  const int rmid = static_cast<int>(x.conn.m_xaRmId);
  ASSERT_NE(rmid, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(rmid), BaseConnection::getConnectionID());
  // From the enlistment on the call counts as enlisted: its exit runs the DTC exit hook.
  EXPECT_EQ(x.conn.log(),
            (Names{"driverStandardEntrance", "getXaStr", "dtcPreConnect", "dtcPostConnect",
                   "finalEnlistInDtc", "driverStandardExit", "dtcStandardExit"}));
  EXPECT_EQ(coordinator.log(),
            (Names{"getDtcToXa mapper", std::string("createResourceManager ") + DRVBASE_TEST_XA,
                   "transactionToXid 101", "enlist 101"}));
  // The XA library gets the driver's open string and the new id; the branch is the
  // coordinator's id for the transaction.
  std::vector<testxa::Call> calls = testxa::calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].entry, "xa_open");
  EXPECT_EQ(calls[0].text, kXaOpenString);
  EXPECT_EQ(calls[0].flags, TMNOFLAGS);
  EXPECT_EQ(calls[1].entry, "xa_start");
  EXPECT_EQ(calls[1].text, "4711:tx1/rm101");
  EXPECT_EQ(calls[1].rmid, rmid);
  EXPECT_EQ(calls[1].flags, TMNOFLAGS);
  EXPECT_EQ(coordinator.openStrings(), (Names{kXaOpenString}));
  EXPECT_EQ(x.conn.m_enlistment, BaseEnlistedInDtc);
  EXPECT_FALSE(x.conn.isDTCTransComplete());
  EXPECT_NE(x.conn.getXASwitch(), nullptr);
  EXPECT_NE(x.conn.getHXAServerLib(), nullptr);

  // A pending transaction keeps the connection from disconnecting.
  EXPECT_EQ(x.conn.SQLDisconnect(), SQL_ERROR);
  EXPECT_EQ(x.records(), (Records{{"25000", 0}}));

  // Leaving keeps the resource manager; the next transaction reuses it without a new open.
  ASSERT_EQ(x.leave(), SQL_SUCCESS);
  EXPECT_EQ(x.conn.m_enlistment, BaseNotEnlisted);
  ASSERT_EQ(x.enlist(&t2), SQL_SUCCESS);
  EXPECT_EQ(xaCalls(rmid), (Names{"xa_open", "xa_start", "xa_start"}));
  EXPECT_EQ(testxa::calls().back().text, "4711:tx2/rm101");
  EXPECT_EQ(testxa::switchRequests(), 1);
  EXPECT_EQ(coordinator.resourceManagersInUse(), 1);

  // Moving to a third transaction leaves the second first.
  FakeTransaction t3(3);
  ASSERT_EQ(x.enlist(&t3), SQL_SUCCESS);
  EXPECT_EQ(testxa::calls().back().text, "4711:tx3/rm101");
  EXPECT_EQ(x.conn.calls("finalUnenlistInDtc"), 2);

  // The disconnect closes the resource manager and gives everything back.
  ASSERT_EQ(x.leave(), SQL_SUCCESS);
  coordinator.clearLog();
  ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(xaCalls(rmid).back(), "xa_close");
  EXPECT_EQ(testxa::calls().back().text, kXaOpenString);
  EXPECT_EQ(coordinator.log(), (Names{"releaseResourceManager 101", "release interface"}));
  EXPECT_EQ(coordinator.resourceManagersInUse(), 0);
  EXPECT_EQ(coordinator.interfacesInUse(), 0);
  EXPECT_EQ(x.conn.m_xaRmId, 0u);
}

TEST_F(DtcTest, EachConnectionGetsAResourceManagerOfItsOwn) {
  XaConnection a(&env, false), b(&env, false);
  a.connect();
  b.connect();
  FakeTransaction t(1);
  ASSERT_EQ(a.enlist(&t), SQL_SUCCESS);
  ASSERT_EQ(b.enlist(&t), SQL_SUCCESS);
  EXPECT_NE(a.conn.m_xaRmId, b.conn.m_xaRmId);
  EXPECT_NE(a.conn.m_rmCookie, b.conn.m_rmCookie);
  EXPECT_EQ(coordinator.branches(&t).size(), 2u);
  // One library, one switch for the process.
  EXPECT_EQ(a.conn.getXASwitch(), b.conn.getXASwitch());
  for (XaConnection* x : {&a, &b}) {
    ASSERT_EQ(x->leave(), SQL_SUCCESS);
    ASSERT_EQ(x->conn.SQLDisconnect(), SQL_SUCCESS);
  }
  EXPECT_EQ(coordinator.resourceManagersInUse(), 0);
}

// A failure at each step leaves the connection as before the enlistment: not enlisted, no
// resource manager open at the XA library or the coordinator, the DTC lock free, and the
// specific record followed by the general one.
TEST_F(DtcTest, AFailureAtAnyStepLeavesNothingOpen) {
  struct Case {
    const char* what;
    std::function<void(XaConnection&)> arrange;
    Records records;
    Names xa;  // the XA calls made
  };
  const std::string library = DRVBASE_TEST_XA;
  const Case cases[] = {
      {"no XA integration",
       [&](XaConnection&) { coordinator.offerSinglePipe = false; },
       {{"HY000", 902}, {"HY000", 900}},
       {}},
      {"no XA library",
       [](XaConnection& x) { x.conn.xaLibrary = "/nonexistent/libnoxa.so"; },
       {{"HY000", 901}, {"HY000", 900}},
       {}},
      {"dtcPreConnect",
       [](XaConnection& x) {
         x.conn.answer("dtcPreConnect", NxFailure);
         x.conn.onHook("dtcPreConnect", postError);
       },
       {{"HY000", 0}, {"HY000", 900}},
       {}},
      {"xa_open",
       [](XaConnection&) { testxa::answer("xa_open", XAER_RMERR); },
       {{"HY000", 904}, {"HY000", 900}},
       {"xa_open"}},
      {"dtcPostConnect",
       [](XaConnection& x) {
         x.conn.answer("dtcPostConnect", NxFailure);
         x.conn.onHook("dtcPostConnect", postError);
       },
       {{"HY000", 0}, {"HY000", 900}},
       {"xa_open", "xa_close"}},
      {"resource manager",
       [&](XaConnection&) { coordinator.answer("createResourceManager", NX_TX_FAIL); },
       {{"HY000", 903}, {"HY000", 900}},
       {"xa_open", "xa_close"}},
      {"branch id",
       [&](XaConnection&) { coordinator.answer("transactionToXid", NX_TX_FAIL); },
       {{"HY000", 905}, {"HY000", 900}},
       {"xa_open", "xa_close"}},
      {"branch id too long",
       [&](XaConnection&) { coordinator.bqualLengthOverride = 65; },
       {{"HY000", 905}, {"HY000", 900}},
       {"xa_open", "xa_close"}},
      {"xa_start",
       [](XaConnection&) { testxa::answer("xa_start", XAER_PROTO); },
       {{"HY000", 907}, {"HY000", 900}},
       {"xa_open", "xa_start", "xa_close"}},
      {"enlist",
       [&](XaConnection&) { coordinator.answer("enlist", NX_TX_FAIL); },
       {{"HY000", 906}, {"HY000", 900}},
       {"xa_open", "xa_start", "xa_end", "xa_close"}},
      {"finalEnlistInDtc",
       [](XaConnection& x) {
         x.conn.answer("finalEnlistInDtc", NxFailure);
         x.conn.onHook("finalEnlistInDtc", postError);
       },
       {{"HY000", 0}, {"HY000", 900}},
       {"xa_open", "xa_start", "xa_end", "xa_close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testxa::reset();
    coordinator.offerSinglePipe = true;
    coordinator.bqualLengthOverride = -1;
    for (const char* operation : {"createResourceManager", "transactionToXid", "enlist"}) {
      coordinator.answer(operation, NX_TX_OK);
    }
    XaConnection x(&env);
    x.connect();
    c.arrange(x);
    FakeTransaction t(1);
    EXPECT_EQ(x.enlist(&t), SQL_ERROR);
    EXPECT_EQ(x.records(), c.records);
    EXPECT_EQ(testxa::entries(), c.xa);
    if (!c.xa.empty()) {
      EXPECT_EQ(testxa::calls()[0].text, kXaOpenString);
    }
    EXPECT_EQ(x.conn.m_enlistment, BaseNotEnlisted);
    EXPECT_EQ(x.conn.m_xaRmId, 0u);
    EXPECT_TRUE(x.conn.isDTCTransComplete());
    EXPECT_EQ(coordinator.resourceManagersInUse(), 0);
    EXPECT_EQ(coordinator.interfacesInUse(), 0);
    EXPECT_EQ(x.conn.m_transactionResource, nullptr);
    EXPECT_TRUE(x.dtcLockFree());
    // The open string holds a password: no record shows it.
    for (std::uint32_t i = 0; i < x.conn.m_errorList.count(); ++i) {
      EXPECT_EQ(std::string(x.conn.m_errorList.errorAt(i)->getErrorText()).find("tiger"),
                std::string::npos);
    }
    EXPECT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
  }

  // Once the cause is gone, the same connection enlists.
  testxa::reset();
  XaConnection x(&env);
  x.connect();
  testxa::answer("xa_start", XAER_PROTO);
  FakeTransaction t(2);
  EXPECT_EQ(x.enlist(&t), SQL_ERROR);
  testxa::answer("xa_start", XA_OK);
  EXPECT_EQ(x.enlist(&t), SQL_SUCCESS);
  EXPECT_EQ(x.conn.m_enlistment, BaseEnlistedInDtc);
}

TEST_F(DtcTest, TheEnlistedTransactionIsReadBackWhilePending) {
  XaConnection x(&env);
  x.connect();
  FakeTransaction t(1);
  SQLPOINTER back = reinterpret_cast<SQLPOINTER>(1);
  ASSERT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_ENLIST_IN_DTC, &back, sizeof back, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(back, nullptr);
  ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
  // The call's exit gave back the DTC lock the enlistment took.
  EXPECT_TRUE(x.dtcLockFree());
  ASSERT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_ENLIST_IN_DTC, &back, sizeof back, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(back, &t);
  EXPECT_TRUE(x.dtcLockFree());
  EXPECT_NE(x.conn.m_transactionResource, nullptr);
  // The calls of an enlisted connection go through the DTC hooks.
  EXPECT_EQ(x.conn.calls("dtcStandardEntrance"), 1);
  EXPECT_EQ(x.conn.calls("dtcStandardExit"), 2);
}

TEST_F(DtcTest, ABranchOfTheResourceStartsWithTheStatementsAllocated) {
  for (bool lockMode : {true, false}) {
    SCOPED_TRACE(lockMode ? "DTC-lock mode" : "mapper mode");
    XaConnection x(&env, lockMode);
    x.connect();
    BaseStatement* statement = nullptr;
    ASSERT_EQ(x.conn.allocStatement(&statement), NxSuccess);
    statement->m_state = BaseStmtResultOpen;
    FakeTransaction t(1);
    ASSERT_EQ(x.enlist(&t), SQL_SUCCESS);
    // In DTC-lock mode the branch starts with no statement prepared or open; otherwise they stay.
    EXPECT_EQ(statement->m_state, lockMode ? BaseStmtAllocated : BaseStmtResultOpen);
    if (!lockMode) {
      ASSERT_EQ(x.leave(), SQL_SUCCESS);
      ASSERT_EQ(x.conn.SQLDisconnect(), SQL_SUCCESS);
    }
  }
}

TEST_F(DtcTest, AnXaEnlistmentHoldsTheDtcLockOnlyDuringCalls) {
  XaConnection x(&env);
  x.connect();
  ASSERT_EQ(x.conn.SQLSetConnectAttr(SQL_ATTR_ENLIST_IN_XA, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  EXPECT_EQ(x.conn.m_enlistment, BaseEnlistedInXa);
  EXPECT_TRUE(x.dtcLockFree());
  SQLUINTEGER on = 0;
  ASSERT_EQ(x.conn.SQLGetConnectAttr(SQL_ATTR_ENLIST_IN_XA, &on, sizeof on, nullptr), SQL_SUCCESS);
  EXPECT_EQ(on, 1u);
  ASSERT_EQ(x.conn.SQLSetConnectAttr(SQL_ATTR_ENLIST_IN_XA, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(x.conn.m_enlistment, BaseNotEnlisted);
  EXPECT_TRUE(x.dtcLockFree());
  EXPECT_EQ(x.conn.calls("enlistInXa"), 1);
  EXPECT_EQ(x.conn.calls("unEnlistInXa"), 1);
}

TEST(DtcReplies, EachXaResultGivesTheCoordinatorItsOutcome) {
  struct Case {
    int xa;
    NxTxResult reply;
  };
  const Case cases[] = {
      {0, NX_TX_OK},                // XA_OK
      {9, NX_TX_OK},                // XA_NOMIGRATE
      {3, NX_TX_READ_ONLY},         // XA_RDONLY
      {6, NX_TX_HEURISTIC_ABORT},   // XA_HEURRB
      {7, NX_TX_HEURISTIC_COMMIT},  // XA_HEURCOM
      {5, NX_TX_HEURISTIC_DAMAGE},  // XA_HEURMIX: never a clean outcome
      {8, NX_TX_HEURISTIC_DANGER},  // XA_HEURHAZ
      {100, NX_TX_UNEXPECTED},      // XA_RBROLLBACK
      {106, NX_TX_UNEXPECTED},      // XA_RBTIMEOUT
      {107, NX_TX_UNEXPECTED},      // XA_RBTRANSIENT
      {-4, NX_TX_NO_TRANSACTION},   // XAER_NOTA
      {-6, NX_TX_PROTOCOL},         // XAER_PROTO
      {-3, NX_TX_RESOURCE_FAILED},  // XAER_RMERR
      {-7, NX_TX_RESOURCE_FAILED},  // XAER_RMFAIL
      {-8, NX_TX_DUPLICATE},        // XAER_DUPID
      {4, NX_TX_FAIL},              // XA_RETRY: not done
      {-5, NX_TX_FAIL},             // XAER_INVAL
      {-9, NX_TX_FAIL},             // XAER_OUTSIDE
      {-2, NX_TX_FAIL},             // XAER_ASYNC
      {1, NX_TX_FAIL},              // not an XA result
      {108, NX_TX_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(baseXaReply(c.xa), c.reply) << c.xa;
}

}  // namespace
