// The Oracle driver through the unixODBC Driver Manager with many threads on one environment:
// the Driver Manager hands every thread the same driver environment and, with the odbcinst.ini
// defaults (Threading=0), serialises nothing, so connections are made and freed on one driver
// environment at the same time.
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "odbc_fixture.h"
#include "thread_failures.h"
#include "time_limit.h"

using odbctest::directString;
using odbctest::dsnSim;
using odbctest::firstRecord;
using odbctest::text;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new odbctest::OdbcEnvironment);

// One cycle on `env`: allocate, connect, read the DBMS name, disconnect, free. Every step must
// succeed; false (with the failure recorded) when one does not.
bool cycle(SQLHENV env, const std::string& in, Failures* failures) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
    failures->add("SQLAllocHandle");
    return false;
  }
  bool ok = false;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT))) {
    failures->add("SQLDriverConnect: " + firstRecord(SQL_HANDLE_DBC, dbc));
  } else {
    char name[64] = {};
    SQLSMALLINT length = 0;
    if (SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length) != SQL_SUCCESS ||
        std::string(name) != "Oracle") {
      failures->add("SQLGetInfo: " + std::string(name) + " " + firstRecord(SQL_HANDLE_DBC, dbc));
    } else {
      ok = true;
    }
    if (SQLDisconnect(dbc) != SQL_SUCCESS) {
      failures->add("SQLDisconnect: " + firstRecord(SQL_HANDLE_DBC, dbc));
      ok = false;
    }
  }
  if (SQLFreeHandle(SQL_HANDLE_DBC, dbc) != SQL_SUCCESS) {
    failures->add("SQLFreeHandle");
    ok = false;
  }
  return ok;
}

TEST(OracleThreads, ThirtyTwoThreadsConnectAndDisconnectOnOneEnvironment) {
  constexpr int kThreads = 32;
  constexpr int kCycles = 50;
  withTimeLimit(
      [] {
        SQLHENV env = SQL_NULL_HENV;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        // No connection stays open: whenever none is connected, the Driver Manager frees its
        // driver environment, and the next connect makes a new one.
        const std::string in = directString(*dsnSim());
        const int logoffs = dsnSim()->count("call 9 (log off)");

        Failures failures;
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([&] {
            for (int i = 0; i < kCycles; ++i) {
              if (cycle(env, in, &failures)) ++done;
            }
          });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(failures.count(), 0) << "first: " << failures.first();
        EXPECT_EQ(done.load(), kThreads * kCycles);
        // Every session logged off on the server.
        EXPECT_TRUE(dsnSim()->waitLog("call 9 (log off)", logoffs + kThreads * kCycles));
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
      },
      std::chrono::seconds(500));
}

TEST(OracleThreads, CancelFromAnotherThreadBreaksTheRunningCall) {
  // Opening a cursor takes two seconds on this server; SQLCancel from the test thread reaches
  // it as a break while the statement's thread waits for the reply.
  simtest::OracleSim sim(R"({"users": [{"name": "SCOTT", "password": "TIGER"}], )"
                         R"("call_delays": {"2": 2.0}})");
  ASSERT_TRUE(sim.started());
  withTimeLimit(
      [&] {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        const std::string in = directString(sim);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr,
                                                   0, nullptr, SQL_DRIVER_NOPROMPT)))
            << firstRecord(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        // The session's own set-up opened cursors already.
        const int opened = sim.count("call 2 (open cursor)");
        const int closed = sim.count("call 8 (close cursor)");

        SQLRETURN prepared = SQL_SUCCESS;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
          prepared = SQLPrepare(stmt, text("SELECT 1 FROM dual"), SQL_NTS);
          finished = true;
        });
        // A cancel that comes before the request reaches the server finds nothing running
        // there; the next one does. After each cancel the test waits for the call to end or
        // the server to see the break, so that no later cancel meets the statement while the
        // Driver Manager reads the failed call's diagnostics.
        const auto broken = [&] {
          return finished || sim.count("break received: interrupting the call") > 0;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!broken() && std::chrono::steady_clock::now() < end) {
          EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(stmt)));
          const auto wait = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
          while (!broken() && std::chrono::steady_clock::now() < wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        worker.join();
        EXPECT_EQ(sim.count("break received: interrupting the call"), 1);
        EXPECT_EQ(sim.count("call 2 (open cursor)"), opened);
        EXPECT_EQ(prepared, SQL_ERROR);
        SQLINTEGER native = 0;
        const std::string record = firstRecord(SQL_HANDLE_STMT, stmt, nullptr, &native);
        EXPECT_EQ(record.substr(0, 5), "HY008") << record;
        EXPECT_EQ(native, 1013) << record;

        // The session answered the break and goes on: the statement prepares, and its cursor
        // is closed when it is freed.
        EXPECT_EQ(SQLPrepare(stmt, text("SELECT 1 FROM dual"), SQL_NTS), SQL_SUCCESS)
            << firstRecord(SQL_HANDLE_STMT, stmt, nullptr, &native);
        EXPECT_EQ(sim.count("call 2 (open cursor)"), opened + 1);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        EXPECT_TRUE(sim.waitLog("call 8 (close cursor)", closed + 1));
        EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
      },
      std::chrono::seconds(60));
}

}  // namespace
