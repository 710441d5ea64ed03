// The shared ODBC entry points in-process under threads, over a stub driver: environments made
// and freed on many threads at once (the first and the last of the process take and drop the
// resource libraries), and one environment whose calls and diagnostics many threads use.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "odbc_driver.h"
#include "testdriver/test_driver.h"
#include "time_limit.h"

OdbcDriverNumber odbcDriverNumber() { return OdbcDriverOracle; }
BaseConnection* odbcNewConnection(BaseEnv* env) { return new TestConnection(env); }

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 300;

// Runs `body` on kThreads threads at once; the number of rounds that did not succeed.
template <typename Body>
int onThreads(Body body) {
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (!body()) ++failed;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return failed.load();
}

TEST(OdbcEntryThreads, EnvironmentsAreMadeAndFreedOnManyThreadsAtOnce) {
  withTimeLimit([] {
    const int failed = onThreads([] {
      SQLHENV env = SQL_NULL_HENV;
      SQLHDBC dbc = SQL_NULL_HDBC;
      bool ok = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) == SQL_SUCCESS;
      ok = ok && SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS;
      ok = ok && SQLFreeHandle(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS;
      ok = ok && SQLFreeHandle(SQL_HANDLE_ENV, env) == SQL_SUCCESS;
      return ok;
    });
    EXPECT_EQ(failed, 0);
    // The last environment released the per-driver lock table.
    EXPECT_EQ(baseDriverLock(OdbcDriverOracle), nullptr);
  });
}

TEST(OdbcEntryThreads, OneEnvironmentServesManyThreadsAtOnce) {
  withTimeLimit([] {
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    // Each round: the environment's attributes, its diagnostics (none: SQL_NO_DATA) and a
    // connection made and freed; all share the environment's list of records.
    const int failed = onThreads([env] {
      SQLINTEGER version = 0;
      bool ok = SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr) == SQL_SUCCESS &&
                version == SQL_OV_ODBC3;
      SQLCHAR state[6];
      SQLINTEGER native = 0;
      SQLCHAR text[64];
      SQLSMALLINT length = 0;
      ok = ok && SQLGetDiagRec(SQL_HANDLE_ENV, env, 1, state, &native, text, sizeof text,
                               &length) == SQL_NO_DATA;
      SQLHDBC dbc = SQL_NULL_HDBC;
      ok = ok && SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS;
      ok = ok && SQLFreeHandle(SQL_HANDLE_DBC, dbc) == SQL_SUCCESS;
      return ok;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  });
}

}  // namespace
