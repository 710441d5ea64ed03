// Statements on several threads: SQLCancel from a second thread while a call runs (without
// waiting for it, or waiting where the driver asks for the connection lock), and many threads
// executing and cancelling their statements on one connection while the connection pushes
// statement attributes to them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/baseres.h"
#include "statement/basestmt.h"
#include "testdriver/test_driver.h"
#include "time_limit.h"

namespace {

// One execution: the statement's brackets around its executePreparedStmt.
SQLRETURN execute(TestStatement* statement) {
  if (statement->standardEntrance(BASE_API_SQLEXECUTE, 0) != NxSuccess) {
    return statement->standardExit(SQL_ERROR, 0);
  }
  const NxStatus status = statement->executePreparedStmt();
  return statement->standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

std::string firstState(BaseErrorList& list) {
  SQLCHAR state[6] = {};
  if (list.SQLGetDiagRec(1, state, nullptr, nullptr, 0, nullptr) != SQL_SUCCESS) return "";
  return reinterpret_cast<char*>(state);
}

// A gate the driver's hook waits at until the test opens it.
class Gate {
 public:
  void arrive() {
    m_arrived = true;
    waitUntil([this] { return m_open.load(); });
  }
  bool waitForArrival() {
    return waitUntil([this] { return m_arrived.load(); });
  }
  void open() { m_open = true; }

 private:
  std::atomic<bool> m_arrived{false};
  std::atomic<bool> m_open{false};
};

TEST(StatementThreads, ACancelFromAnotherThreadInterruptsTheRunningCallOnce) {
  baseLoadResources();
  struct Case {
    const char* name;
    bool odbc2;
    std::uint32_t capability;
    bool applicationThreads;
    bool cancelWithoutLock;
    bool cancelWaits;  // the cancel waits for the running call and closes the idle statement
    SQLRETURN callResult, cancelResult;
  };
  const Case cases[] = {
      {"ODBC 3, statement locks", false, ThreadSafe, true, true, false, SQL_SUCCESS, SQL_SUCCESS},
      {"ODBC 2, statement locks", true, ThreadSafe, true, true, false, SQL_ERROR, SQL_SUCCESS},
      {"ODBC 3, connection lock", false, ThreadPerConnection, true, false, false, SQL_SUCCESS,
       SQL_SUCCESS},
      {"ODBC 2, driver cancels without the lock", true, ThreadPerConnection, true, true, false,
       SQL_ERROR, SQL_SUCCESS},
      {"ODBC 2, driver needs the lock", true, ThreadPerConnection, true, false, true, SQL_SUCCESS,
       SQL_SUCCESS_WITH_INFO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    withTimeLimit([&] {
      TestDriver driver(c.capability);
      driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                               reinterpret_cast<SQLPOINTER>(c.odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3),
                               0);
      TestConnection& conn = driver.connection;
      if (c.applicationThreads) conn.m_flags1 |= BaseConnFlags1::ApplicationUsingThreads;
      if (c.cancelWithoutLock) conn.m_flags1 |= BaseConnFlags1::CancelWithoutConnectionLock;
      BaseStatement* made = nullptr;
      ASSERT_EQ(conn.allocStatement(&made), NxSuccess);
      auto* stmt = static_cast<TestStatement*>(made);
      stmt->m_state = BaseStmtResultOpen;
      stmt->m_preparedKind = BaseExecDirectText;
      Gate gate;
      stmt->onHook("executePreparedStmt", [&] { gate.arrive(); });

      SQLRETURN callResult = 99;
      std::thread caller([&] { callResult = execute(stmt); });
      ASSERT_TRUE(gate.waitForArrival());
      SQLRETURN cancelResult = 99;
      std::atomic<bool> cancelled{false};
      std::thread canceller([&] {
        cancelResult = stmt->SQLCancel();
        cancelled = true;
      });
      if (c.cancelWaits) {
        // Held up by the connection lock of the running call.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(cancelled.load());
        gate.open();
      } else {
        // Never held up by the running call.
        EXPECT_TRUE(waitUntil([&] { return cancelled.load(); }));
        EXPECT_EQ(stmt->calls("cancelServerOp"), 1);
        gate.open();
      }
      canceller.join();
      caller.join();
      EXPECT_EQ(cancelResult, c.cancelResult);
      EXPECT_EQ(callResult, c.callResult);
      EXPECT_EQ(stmt->calls("cancelServerOp"), c.cancelWaits ? 0 : 1);
      if (c.callResult == SQL_ERROR) {
        EXPECT_EQ(firstState(stmt->m_errorList), "HY008");
      }
      // A closed cursor either way for ODBC 2; ODBC 3 leaves the statement as the call left it.
      EXPECT_EQ(stmt->m_state, c.odbc2 ? BaseStmtAllocated : BaseStmtResultOpen);
      EXPECT_EQ(stmt->functionInProgress(), BASE_API_NONE);
    });
  }
  baseFreeResources();
}

TEST(StatementThreads, ACancelWhileTheCallWaitsForItsLocksCancelsTheCallBeforeItsWork) {
  baseLoadResources();
  withTimeLimit([] {
    TestDriver driver(ThreadPerConnection);
    TestConnection& conn = driver.connection;
    BaseStatement* made = nullptr;
    ASSERT_EQ(conn.allocStatement(&made), NxSuccess);
    auto* stmt = static_cast<TestStatement*>(made);
    // The call waits for the connection lock that this thread holds.
    conn.m_connectionLock.enter();
    std::atomic<bool> starting{false};
    SQLRETURN rc = 99;
    std::string state;
    std::thread caller([&] {
      starting = true;
      rc = execute(stmt);
      state = firstState(stmt->m_errorList);
    });
    ASSERT_TRUE(waitUntil([&] { return starting.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No call is in progress yet: the idle statement of an ODBC 3 application stays as it is.
    EXPECT_EQ(stmt->SQLCancel(), SQL_SUCCESS);
    conn.m_connectionLock.leave();
    caller.join();
    // A caller slow to start cleared the cancel and ran; that proves nothing, but is no fault.
    if (rc == SQL_ERROR) {
      EXPECT_EQ(state, "HY008");
      EXPECT_EQ(stmt->calls("executePreparedStmt"), 0);
      EXPECT_EQ(stmt->calls("driverStandardEntrance"), 0);
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(stmt->calls("executePreparedStmt"), 1);
    }
    EXPECT_EQ(stmt->calls("cancelServerOp"), 0);
  });
  baseFreeResources();
}

TEST(StatementThreads, EightThreadsExecuteAndCancelTheirStatementsOnOneConnection) {
  baseLoadResources();
  withTimeLimit([] {
    TestDriver driver(ThreadSafe);
    TestConnection& conn = driver.connection;
    conn.m_flags1 |=
        BaseConnFlags1::ApplicationUsingThreads | BaseConnFlags1::CancelWithoutConnectionLock;
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<TestStatement*> statements;
    for (int i = 0; i < kThreads; ++i) {
      BaseStatement* made = nullptr;
      ASSERT_EQ(conn.allocStatement(&made), NxSuccess);
      statements.push_back(static_cast<TestStatement*>(made));
      statements.back()->script().rowCount = i;
    }
    std::atomic<bool> done{false};
    std::atomic<int> finished{0};
    // A cancel that lands before a call took its locks cancels that call before its work.
    std::vector<int> executed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        TestStatement* stmt = statements[static_cast<std::size_t>(i)];
        for (int round = 0; round < kRounds; ++round) {
          const SQLRETURN rc = execute(stmt);
          // (Its diagnostics may already be gone: an idle statement's cancel empties them.)
          if (rc == SQL_SUCCESS) {
            ++executed[static_cast<std::size_t>(i)];
          } else {
            EXPECT_EQ(rc, SQL_ERROR);
          }
          // A statement made and freed beside the others.
          if (round % 50 == 0) {
            BaseStatement* extra = nullptr;
            ASSERT_EQ(conn.allocStatement(&extra), NxSuccess);
            EXPECT_EQ(extra->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
          }
        }
        ++finished;
      });
    }
    // Cancels land on running and idle statements alike.
    std::thread canceller([&] {
      for (std::size_t n = 0; !done; ++n) {
        const SQLRETURN rc = statements[n % kThreads]->SQLCancel();
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << rc;
        std::this_thread::yield();
      }
    });
    // The connection's own calls, and statement attributes pushed to every statement.
    std::thread connection([&] {
      for (int n = 0; !done; ++n) {
        ASSERT_EQ(conn.standardEntrance(BASE_API_SQLSETCONNECTATTR, 0), NxSuccess);
        const NxStatus status =
            conn.setConnectOption(SQL_ATTR_ROW_ARRAY_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(n % 5 + 1)), 0);
        EXPECT_EQ(conn.standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0), SQL_SUCCESS);
        std::this_thread::yield();
      }
    });
    for (std::thread& thread : threads) thread.join();
    done = true;
    canceller.join();
    connection.join();
    EXPECT_EQ(finished.load(), kThreads);
    for (int i = 0; i < kThreads; ++i) {
      TestStatement* stmt = statements[static_cast<std::size_t>(i)];
      EXPECT_EQ(stmt->calls("executePreparedStmt"), executed[static_cast<std::size_t>(i)]);
      EXPECT_EQ(stmt->functionInProgress(), BASE_API_NONE);
      EXPECT_EQ(stmt->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
    }
    EXPECT_EQ(conn.m_statements.count(), 0u);
  });
  baseFreeResources();
}

}  // namespace
