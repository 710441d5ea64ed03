// Statements of one session used from several threads against the protocol simulator: each
// request keeps its reply under the session's lock, and the cancel request goes out while
// another thread waits for a reply.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "informix_sim.h"
#include "sqli_session.h"
#include "sqli_statement.h"

namespace {

const char kRows[] = R"json(, "statements": [
  {"sql": "select id from items",
   "columns": [{"name": "id", "type": "INTEGER"}], "rows": [[1], [2], [3]]}])json";

// Prepares, opens, fetches every row, closes and releases; the count of rows, or -1.
int readAll(SQLIClientAPI& session) {
  SQLICMDStatement stmt;
  if (session.prepare(&stmt, "select id from items", 0) != SQLI_SUCCESS) return -1;
  std::int32_t id = 0;
  std::int16_t indicator = 0;
  SQLIDescribeInfo* info = session.getDescribeInfo(&stmt);
  info->columns[0].data = &id;
  info->columns[0].dataSize = sizeof id;
  info->columns[0].indicator = &indicator;
  if (session.openCursor(&stmt) != SQLI_SUCCESS) return -1;
  int rows = 0;
  SQLIStatus status = SQLI_SUCCESS;
  while ((status = session.fetch(&stmt)) == SQLI_SUCCESS) {
    if (id != rows + 1) return -1;
    ++rows;
  }
  if (status != SQLI_NO_DATA) return -1;
  // The column probe takes the lock as every other request does.
  std::uint16_t type = 0;
  std::int32_t length = 0;
  SQLICMDStatement probe;
  if (session.describeColumn(&probe, "items", "id", &type, &length) != SQLI_NO_DATA) return -1;
  if (session.closeCursor(&stmt) != SQLI_SUCCESS) return -1;
  if (session.releaseStatement(&stmt) != SQLI_SUCCESS) return -1;
  return rows;
}

TEST(StatementThreads, FourThreadsShareOneSession) {
  simtest::InformixSim sim(simtest::informixConfig(kRows));
  ASSERT_TRUE(sim.started());
  SQLIClientAPI session;
  ASSERT_EQ(
      session.connect("127.0.0.1", sim.portText().c_str(), "ol_sim", "stores", "tester", "secret"),
      SQLI_SUCCESS);
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (readAll(session) != 3) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(session.disconnect(), SQLI_SUCCESS);
  EXPECT_TRUE(sim.waitLog("exit"));
  EXPECT_EQ(sim.count("fetch #"), kThreads * kRounds);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

// The cancel request is written while the fetch waits for its (delayed) reply under the lock;
// the server reads it after that reply, and the session goes on.
TEST(StatementThreads, CancelWhileAFetchWaits) {
  simtest::InformixSim sim(simtest::informixConfig(
      std::string(kRows) + R"(, "faults": [{"step": "fetch", "times": 1, "delay": 1}])"));
  ASSERT_TRUE(sim.started());
  SQLIClientAPI session;
  ASSERT_EQ(
      session.connect("127.0.0.1", sim.portText().c_str(), "ol_sim", "stores", "tester", "secret"),
      SQLI_SUCCESS);
  SQLICMDStatement stmt;
  ASSERT_EQ(session.prepare(&stmt, "select id from items", 0), SQLI_SUCCESS);
  ASSERT_EQ(session.openCursor(&stmt), SQLI_SUCCESS);
  std::atomic<SQLIStatus> fetched{1};
  std::thread fetcher([&] { fetched = session.fetch(&stmt); });
  ASSERT_TRUE(sim.waitLog("fault: reply delayed"));
  EXPECT_EQ(session.cancel(&stmt), SQLI_SUCCESS);
  fetcher.join();
  EXPECT_EQ(fetched.load(), SQLI_SUCCESS);
  EXPECT_TRUE(sim.waitLog("cancel request: nothing is running, ignored"));
  EXPECT_EQ(session.closeCursor(&stmt), SQLI_SUCCESS);
  EXPECT_EQ(session.disconnect(), SQLI_SUCCESS);
  EXPECT_TRUE(sim.waitLog("exit"));
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

}  // namespace
