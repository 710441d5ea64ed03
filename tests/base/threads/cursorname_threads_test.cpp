// Cursor names on many threads: statements of one ThreadSafe connection, each on its own
// thread, contend for the same names (in different letter cases), generate names and look
// their own up while others come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/baseres.h"
#include "statement/basestmt.h"
#include "testdriver/test_driver.h"
#include "time_limit.h"

namespace {

TEST(CursorNameThreads, EveryNameBelongsToOneStatementWhateverTheThreadsDo) {
  baseLoadResources();
  withTimeLimit([] {
    TestDriver driver(ThreadSafe);
    TestConnection& conn = driver.connection;
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> taken{0};
    std::atomic<int> refused{0};
    std::atomic<int> lost{0};  // a statement that did not find itself by its own name
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          BaseStatement* statement = nullptr;
          if (conn.allocStatement(&statement) != NxSuccess) {
            ++lost;
            return;
          }
          // Four names for eight threads, written in the thread's own letter case.
          std::string name = "Shared" + std::to_string(round % 4);
          if (t % 2 == 1) {
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          }
          SQLRETURN rc =
              statement->SQLSetCursorName(reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS);
          if (rc == SQL_SUCCESS) {
            ++taken;
          } else {
            ++refused;
            if (statement->generateCursorName() != NxSuccess) ++lost;
            name = statement->m_cursorName;
          }
          // While it holds the name, the name finds this statement and no other.
          if (conn.findStmtByCursorName(NxSubString(
                  name.c_str(), static_cast<std::uint32_t>(name.size()))) != statement) {
            ++lost;
          }
          if (statement->SQLFreeStmt(SQL_DROP) != SQL_SUCCESS) ++lost;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(taken.load() + refused.load(), kThreads * kRounds);
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(conn.m_statements.count(), 0u);
  });
  baseFreeResources();
}

}  // namespace
