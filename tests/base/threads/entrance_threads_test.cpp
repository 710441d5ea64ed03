#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "connection/baseconn.h"
#include "testdriver/test_driver.h"
#include "time_limit.h"

namespace {

// Runs one call on `conn` that posts a warning and runs `inside` between the brackets; checks
// the call's own result.
template <typename Inside>
void oneCall(TestConnection& conn, Inside inside) {
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  postWarning();
  inside();
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS_WITH_INFO);
}

// True when `lock` is held by another thread: a helper that enters it must wait until `holder`
// ends its call. The helper checks, once inside, that the holder had finished; a lock that was
// not held lets it in at once and the check fails. (When the helper is slow to start, the check
// passes without having proved anything; it never fails wrongly.)
void expectHeldDuringTheCall(TestConnection& conn, NxCriticalSection& lock, const char* what) {
  std::atomic<bool> callEnded{false}, helperInside{false};
  bool sawEnd = false;
  std::thread helper;
  oneCall(conn, [&] {
    helper = std::thread([&] {
      lock.enter();
      sawEnd = callEnded.load();
      helperInside = true;
      lock.leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    callEnded = true;
  });
  helper.join();
  EXPECT_TRUE(helperInside.load());
  EXPECT_TRUE(sawEnd) << what << " was not held during the call";
}

TEST(EntranceThreads, EachCapabilityHoldsItsLockForTheWholeCallAndReleasesIt) {
  withTimeLimit([] {
    for (std::uint32_t capability : {ThreadSafe, ThreadPerConnection, ThreadPerDriver}) {
      SCOPED_TRACE(capability);
      TestDriver driver(capability);
      NxCriticalSection& lock = capability == ThreadPerDriver ? *baseDriverLock(OdbcDriverOracle)
                                                              : driver.connection.m_connectionLock;
      expectHeldDuringTheCall(driver.connection, lock, "the capability's lock");
    }
  });
}

// Two threads make calls on one connection; no two calls may overlap, and each call's
// diagnostics must stay its own (the plain counter and the shared list are what the sanitizer
// watches).
TEST(EntranceThreads, TwoThreadsOnOneConnectionTakeTurnsUnderEveryCapability) {
  withTimeLimit([] {
    for (std::uint32_t capability : {ThreadSafe, ThreadPerConnection, ThreadPerDriver}) {
      SCOPED_TRACE(capability);
      TestDriver driver(capability);
      std::atomic<int> inside{0};
      std::atomic<bool> overlapped{false};
      long calls = 0;  // guarded by the connection's call lock only
      auto body = [&] {
        for (int i = 0; i < 300; ++i) {
          oneCall(driver.connection, [&] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            ++calls;
            EXPECT_EQ(driver.connection.m_errorList.count(), 1u);
            inside.fetch_sub(1);
          });
        }
      };
      std::thread a(body), b(body);
      a.join();
      b.join();
      EXPECT_FALSE(overlapped.load());
      EXPECT_EQ(calls, 600);
    }
  });
}

TEST(EntranceThreads, PerDriverLockingSerialisesOneDriverButNotTwo) {
  withTimeLimit([] {
    // Connections of two different drivers: both calls can be inside at once (the barrier would
    // never open otherwise).
    TestDriver oracle(ThreadPerDriver, OdbcDriverOracle);
    TestDriver informix(ThreadPerDriver, OdbcDriverInformix);
    std::barrier<> bothInside(2);
    std::thread a([&] { oneCall(oracle.connection, [&] { bothInside.arrive_and_wait(); }); });
    std::thread b([&] { oneCall(informix.connection, [&] { bothInside.arrive_and_wait(); }); });
    a.join();
    b.join();

    // Two connections of one driver: the second waits for the first.
    TestConnection sibling(&oracle.env);
    sibling.setThreadCapability(ThreadPerDriver);
    std::atomic<bool> firstEnded{false};
    bool sawEnd = false;
    std::thread second;
    oneCall(oracle.connection, [&] {
      second = std::thread([&] { oneCall(sibling, [&] { sawEnd = firstEnded.load(); }); });
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      firstEnded = true;
    });
    second.join();
    EXPECT_TRUE(sawEnd) << "two connections of one driver ran at once";
  });
}

// Each check below would hang (and hit the time limit) if a lock were left taken.
void expectFree(NxCriticalSection& lock) {
  std::thread other([&] {
    lock.enter();
    lock.leave();
  });
  other.join();
}

TEST(EntranceThreads, TheExitReleasesTheLockItsEntranceTookWhenTheCapabilityChanged) {
  withTimeLimit([] {
    TestDriver driver(ThreadPerConnection);
    TestConnection& conn = driver.connection;
    NxCriticalSection& driverLock = *baseDriverLock(OdbcDriverOracle);
    ASSERT_EQ(conn.standardEntrance(BASE_API_SQLDRIVERCONNECT, 0), NxSuccess);
    conn.setThreadCapability(ThreadPerDriver);  // the connection string said so
    EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
    expectFree(conn.m_connectionLock);
    expectFree(driverLock);
    // The next call takes the driver's lock.
    expectHeldDuringTheCall(conn, driverLock, "the driver's lock");
  });
}

TEST(EntranceThreads, AFailedEntranceIsBalancedByItsExit) {
  withTimeLimit([] {
    TestDriver driver(ThreadPerConnection);
    TestConnection& conn = driver.connection;
    conn.answer("driverStandardEntrance", NxFailure);
    std::thread caller([&] {
      EXPECT_EQ(conn.standardEntrance(BASE_API_SQLCONNECT, 0), NxFailure);
      EXPECT_EQ(conn.standardExit(SQL_ERROR, 0), SQL_ERROR);
    });
    caller.join();
    expectFree(conn.m_connectionLock);
  });
}

TEST(EntranceThreads, AnExitOnAThreadWithoutACallReleasesNothing) {
  withTimeLimit([] {
    TestDriver driver(ThreadPerConnection);
    TestConnection& conn = driver.connection;
    ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
    std::thread stray([&] { EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS); });
    stray.join();
    EXPECT_EQ(conn.calls("driverStandardExit"), 0);
    EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
    expectFree(conn.m_connectionLock);
  });
}

}  // namespace
