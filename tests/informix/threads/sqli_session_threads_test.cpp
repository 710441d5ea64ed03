// Sessions used from several threads at once against the protocol simulator: logons and logoffs
// under the process-wide logon lock, and one session whose requests come from eight threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "informix_sim.h"
#include "sqli_session.h"

namespace {

constexpr int kThreads = 8;

TEST(SessionThreads, EightThreadsLogOnAndOffAtOnce) {
  simtest::InformixSim sim(simtest::informixConfig());
  ASSERT_TRUE(sim.started());
  const std::string port = sim.portText();
  constexpr int kRounds = 5;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SQLIClientAPI session;
      for (int round = 0; round < kRounds; ++round) {
        SQLIStatus status = SQLI_SUCCESS;
        {
          NxLockGuard logon(SQLIClientAPI::logonLock());
          status = session.connect("127.0.0.1", port.c_str(), "ol_sim",
                                   t % 2 == 0 ? "stores" : "ansidb", "tester", "secret");
        }
        if (status == SQLI_SUCCESS && session.hasCapability() != (t % 2 == 1)) status = -100;
        // A logged database needs a begun transaction; an ANSI one is always in one.
        if (status == SQLI_SUCCESS && t % 2 == 0) status = session.beginWork();
        if (status == SQLI_SUCCESS) status = session.commitWork();
        if (status == SQLI_SUCCESS) {
          NxLockGuard logoff(SQLIClientAPI::logonLock());
          status = session.disconnect();
        }
        if (status != SQLI_SUCCESS) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(sim.waitLog("exit", kThreads * kRounds));
  EXPECT_EQ(sim.count("log off"), kThreads * kRounds);
  EXPECT_EQ(sim.count("released #1"), kThreads * kRounds);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

// The lock keeps each request and its reply together: eight threads commit on one session (an
// ANSI database accepts every commit), and every reply reaches the thread that asked.
TEST(SessionThreads, EightThreadsShareOneSession) {
  simtest::InformixSim sim(simtest::informixConfig());
  ASSERT_TRUE(sim.started());
  SQLIClientAPI session;
  ASSERT_EQ(
      session.connect("127.0.0.1", sim.portText().c_str(), "ol_sim", "ansidb", "tester", "secret"),
      SQLI_SUCCESS);
  constexpr int kCommits = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCommits; ++i) {
        if (session.commitWork() != SQLI_SUCCESS) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(session.disconnect(), SQLI_SUCCESS);
  EXPECT_TRUE(sim.waitLog("exit"));
  EXPECT_EQ(sim.count("commit: transaction ended"), kThreads * kCommits);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
}

}  // namespace
