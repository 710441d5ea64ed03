// Transactions: commit and rollback on a connection and on an environment, with the cursor
// behaviour the driver reports applied to every statement, and the start of a transaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/baseinfo.h"
#include "desc_fixture.h"

namespace {

using Log = std::vector<std::string>;

// The driver's cursor behaviours (information items 23 and 24).
class CursorBehaviours {
 public:
  void install(TestConnection& connection, BaseInfoEntry commit, BaseInfoEntry rollback) {
    m_override.install(connection, {commit, rollback});
  }
  void install(TestConnection& connection, std::uint16_t commit, std::uint16_t rollback) {
    install(connection, baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, commit),
            baseInfoNumber16(SQL_CURSOR_ROLLBACK_BEHAVIOR, rollback));
  }

 private:
  TestInfoOverride m_override;
};

class Transactions : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    for (TestStatement*& s : statements) s = newStatement();
  }
  // A transaction open with autocommit off; the hook log cleared.
  void openTransaction(TestConnection& connection) {
    connection.m_autocommit = 0;
    connection.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
    connection.clearLog();
  }
  static bool isOpen(const TestConnection& connection) {
    return (connection.m_flags1 & BaseConnFlags1::LocalTransactionOpen) != 0;
  }
  // The four statements where each case starts: allocated; prepared by SQLPrepare; a result of
  // SQLExecDirect; a result of a statement prepared by SQLPrepare.
  void placeStatements() {
    const std::uint32_t where[4][2] = {{BaseStmtAllocated, BaseNothingPrepared},
                                       {BaseStmtPrepared, BasePreparedByPrepare},
                                       {BaseStmtResultOpen, BaseExecDirectText},
                                       {BaseStmtResultOpen, BasePreparedByPrepare}};
    for (int i = 0; i < 4; ++i) {
      statements[i]->m_state = where[i][0];
      statements[i]->m_preparedKind = where[i][1];
      statements[i]->m_flags1.fetch_and(~BaseStmtFlags1::PrepareAgain);
      statements[i]->clearLog();
    }
  }
  // "state" or "state again" (marked to be prepared again) of each statement.
  std::vector<std::string> outcome() const {
    std::vector<std::string> result;
    for (TestStatement* s : statements) {
      std::string text = std::to_string(s->m_state);
      if ((s->m_flags1.load() & BaseStmtFlags1::PrepareAgain) != 0) text += " again";
      result.push_back(text);
    }
    return result;
  }

  CursorBehaviours behaviours;
  TestStatement* statements[4] = {};
};

TEST_F(Transactions, EachCursorBehaviourTreatsTheOpenStatementsAfterTheServerEnded) {
  struct Case {
    SQLSMALLINT completion;
    std::uint16_t commitBehaviour, rollbackBehaviour;
    std::uint32_t workArounds;
    std::vector<std::string> states;  // of the four statements afterwards
  };
  // Each case reads only the item of its own completion: the other one says the opposite.
  const Case cases[] = {
      {SQL_COMMIT, SQL_CB_DELETE, SQL_CB_PRESERVE, 0, {"0", "0", "0", "0"}},
      {SQL_COMMIT, SQL_CB_DELETE, SQL_CB_PRESERVE, 0x1, {"0", "1 again", "0", "1 again"}},
      {SQL_COMMIT, SQL_CB_CLOSE, SQL_CB_PRESERVE, 0, {"0", "1", "0", "1"}},
      {SQL_COMMIT, SQL_CB_CLOSE, SQL_CB_DELETE, 0x1, {"0", "1", "0", "1"}},
      {SQL_COMMIT, SQL_CB_PRESERVE, SQL_CB_DELETE, 0, {"0", "1", "6", "6"}},
      {SQL_COMMIT, SQL_CB_PRESERVE, SQL_CB_DELETE, 0x1, {"0", "1", "6", "6"}},
      {SQL_ROLLBACK, SQL_CB_PRESERVE, SQL_CB_DELETE, 0, {"0", "0", "0", "0"}},
      {SQL_ROLLBACK, SQL_CB_PRESERVE, SQL_CB_DELETE, 0x1, {"0", "1 again", "0", "1 again"}},
      {SQL_ROLLBACK, SQL_CB_PRESERVE, SQL_CB_CLOSE, 0, {"0", "1", "0", "1"}},
      {SQL_ROLLBACK, SQL_CB_DELETE, SQL_CB_CLOSE, 0x1, {"0", "1", "0", "1"}},
      {SQL_ROLLBACK, SQL_CB_DELETE, SQL_CB_PRESERVE, 0, {"0", "1", "6", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        std::string(c.completion == SQL_COMMIT ? "commit" : "rollback") + " behaviour " +
        std::to_string(c.completion == SQL_COMMIT ? c.commitBehaviour : c.rollbackBehaviour) +
        " workarounds " + std::to_string(c.workArounds));
    behaviours.install(conn, c.commitBehaviour, c.rollbackBehaviour);
    conn.m_workArounds = c.workArounds;
    placeStatements();
    openTransaction(conn);
    // The statements are untouched while the server ends the transaction.
    std::vector<std::string> duringEnd;
    const char* hook = c.completion == SQL_COMMIT ? "commit" : "rollback";
    conn.onHook(hook, [&] { duringEnd = outcome(); });
    ASSERT_EQ(conn.SQLTransact(static_cast<std::uint16_t>(c.completion)), SQL_SUCCESS);
    EXPECT_EQ(conn.log(), (Log{"driverStandardEntrance", hook, "driverStandardExit"}));
    EXPECT_EQ(duringEnd, (std::vector<std::string>{"0", "1", "6", "6"}));
    EXPECT_EQ(outcome(), c.states);
    EXPECT_FALSE(isOpen(conn));
    // The allocated statement is never touched; under "preserve" none is, otherwise each went
    // through the driver's close or discard as its new state says.
    const std::uint16_t behaviour =
        c.completion == SQL_COMMIT ? c.commitBehaviour : c.rollbackBehaviour;
    EXPECT_TRUE(statements[0]->log().empty());
    for (int i = 1; i < 4; ++i) {
      if (behaviour == SQL_CB_PRESERVE) {
        EXPECT_TRUE(statements[i]->log().empty()) << i;
      } else if (c.states[i][0] == '1') {
        EXPECT_EQ(statements[i]->log(), (Log{"setToPreparedState"})) << i;
      } else {
        EXPECT_EQ(statements[i]->log(), (Log{"unbindParams", "setToAllocatedState"})) << i;
      }
    }
    conn.onHook(hook, nullptr);
  }
}

TEST_F(Transactions, NothingReachesTheDriverWithoutAnOpenTransaction) {
  behaviours.install(conn, SQL_CB_DELETE, SQL_CB_DELETE);
  placeStatements();
  // Autocommit on, even with the mark set; autocommit off without a transaction.
  conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
  conn.clearLog();
  for (std::uint32_t autocommit : {1u, 0u}) {
    conn.m_autocommit = autocommit;
    if (autocommit == 0) conn.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
    for (std::uint16_t completion : {SQL_COMMIT, SQL_ROLLBACK}) {
      EXPECT_EQ(conn.SQLTransact(completion), SQL_SUCCESS);
      EXPECT_EQ(driver.env.SQLTransact(completion), SQL_SUCCESS);
    }
  }
  EXPECT_EQ(conn.calls("commit") + conn.calls("rollback"), 0);
  EXPECT_EQ(outcome(), (std::vector<std::string>{"0", "1", "6", "6"}));
  for (TestStatement* s : statements) EXPECT_TRUE(s->log().empty());
}

TEST_F(Transactions, AFailureBeforeTheServerEndedLeavesTheTransactionAndTheStatements) {
  struct Case {
    const char* what;
    BaseInfoEntry commit;
    bool driverFails;
    int commits;  // calls of the driver's commit
  };
  const Case cases[] = {
      {"driver fails", baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_DELETE), true, 1},
      // A behaviour the tables answer as text cannot be read: the server is not asked.
      {"behaviour unreadable", baseInfoText(SQL_CURSOR_COMMIT_BEHAVIOR, "delete"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    behaviours.install(conn, c.commit, baseInfoNumber16(SQL_CURSOR_ROLLBACK_BEHAVIOR, 0));
    placeStatements();
    openTransaction(conn);
    conn.answer("commit", c.driverFails ? NxFailure : NxSuccess);
    conn.onHook("commit", c.driverFails ? std::function<void()>(postError) : nullptr);
    EXPECT_EQ(conn.SQLTransact(SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(states(conn.m_errorList), (std::vector<std::string>{"HY000"}));
    EXPECT_EQ(conn.calls("commit"), c.commits);
    EXPECT_TRUE(isOpen(conn));
    EXPECT_EQ(outcome(), (std::vector<std::string>{"0", "1", "6", "6"}));
    for (TestStatement* s : statements) EXPECT_TRUE(s->log().empty());
  }
}

TEST_F(Transactions, AStatementThatCannotBeResetStopsNoOther) {
  behaviours.install(conn, SQL_CB_DELETE, SQL_CB_DELETE);
  placeStatements();
  openTransaction(conn);
  statements[1]->script().failAt["setToAllocatedState"] = 1;
  EXPECT_EQ(conn.SQLTransact(SQL_ROLLBACK), SQL_ERROR);
  EXPECT_EQ(conn.m_errorList.recordCount(), 1);
  // The transaction has ended; the failing statement stays where its reset stopped.
  EXPECT_EQ(conn.calls("rollback"), 1);
  EXPECT_FALSE(isOpen(conn));
  EXPECT_EQ(outcome(), (std::vector<std::string>{"0", "1", "0", "0"}));
}

TEST_F(Transactions, SwitchingAutocommitOnCommitsWithTheCursorBehaviour) {
  behaviours.install(conn, SQL_CB_CLOSE, SQL_CB_DELETE);
  conn.m_flags1 |= BaseConnFlags1::Connected;
  placeStatements();
  openTransaction(conn);
  ASSERT_EQ(conn.SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(conn.calls("commit"), 1);
  EXPECT_EQ(conn.m_autocommit, 1u);
  EXPECT_FALSE(isOpen(conn));
  EXPECT_EQ(outcome(), (std::vector<std::string>{"0", "1", "0", "1"}));
}

TEST_F(Transactions, AnEnvironmentEndsEveryConnectionAndReportsTheFailure) {
  // Three connections of the environment, each with an open transaction and a result open of a
  // statement prepared by SQLPrepare; the second one's driver fails.
  TestConnection second(&driver.env);
  TestConnection third(&driver.env);
  TestConnection* connections[] = {&conn, &second, &third};
  CursorBehaviours tables[3];
  std::vector<TestStatement*> cursors;
  for (int i = 0; i < 3; ++i) {
    tables[i].install(*connections[i], SQL_CB_CLOSE, SQL_CB_CLOSE);
    BaseStatement* made = nullptr;
    ASSERT_EQ(connections[i]->allocStatement(&made), NxSuccess);
    auto* cursor = static_cast<TestStatement*>(made);
    cursor->m_state = BaseStmtResultOpen;
    cursor->m_preparedKind = BasePreparedByPrepare;
    cursors.push_back(cursor);
    openTransaction(*connections[i]);
  }
  second.answer("commit", NxFailure);
  second.onHook("commit", [] { addNativeError(60, 1234, "commit refused"); });

  EXPECT_EQ(driver.env.SQLTransact(SQL_COMMIT), SQL_ERROR);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(connections[i]->calls("commit"), 1);
    // The connections were not entered.
    EXPECT_EQ(connections[i]->calls("driverStandardEntrance"), 0);
    EXPECT_EQ(isOpen(*connections[i]), i == 1);
    EXPECT_EQ(cursors[i]->m_state, i == 1 ? BaseStmtResultOpen : BaseStmtPrepared);
    EXPECT_EQ(connections[i]->m_errorList.recordCount(), 0);
  }
  ASSERT_EQ(states(driver.env.m_errorList), (std::vector<std::string>{"HY000"}));
  SQLINTEGER native = 0;
  ASSERT_EQ(driver.env.m_errorList.SQLGetDiagRec(1, nullptr, &native, nullptr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(native, 1234);
}

TEST_F(Transactions, ATransactionStartsOnlyWhenAutocommitIsOffAndNoneIsOpen) {
  struct Case {
    const char* what;
    std::uint32_t autocommit;
    bool open;
    std::uint32_t enlistment;
    NxStatus hookAnswer;
    NxStatus result;
    int starts;
    bool openAfter;
  };
  const Case cases[] = {
      {"autocommit on", 1, false, BaseNotEnlisted, NxSuccess, NxSuccess, 0, false},
      {"already open", 0, true, BaseNotEnlisted, NxSuccess, NxSuccess, 0, true},
      {"in DTC", 0, false, BaseEnlistedInDtc, NxSuccess, NxSuccess, 0, false},
      {"in XA", 0, false, BaseEnlistedInXa, NxSuccess, NxSuccess, 0, false},
      {"started", 0, false, BaseNotEnlisted, NxSuccess, NxSuccess, 1, true},
      {"refused", 0, false, BaseNotEnlisted, NxFailure, NxFailure, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conn.m_autocommit = c.autocommit;
    conn.m_enlistment = c.enlistment;
    if (c.open) {
      conn.m_flags1 |= BaseConnFlags1::LocalTransactionOpen;
    } else {
      conn.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
    }
    conn.answer("startTransaction", c.hookAnswer);
    conn.clearLog();
    EXPECT_EQ(conn.startTransactionIfNecessary(), c.result);
    EXPECT_EQ(conn.calls("startTransaction"), c.starts);
    EXPECT_EQ(isOpen(conn), c.openAfter);
  }
  conn.m_enlistment = BaseNotEnlisted;
}

}  // namespace
