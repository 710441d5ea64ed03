/*
 * Checks how BaseEnv shares process-wide state, stores the ODBC version, brackets its calls and
 * tracks its connections. Two per-task slots carry the shared part: one holds the number of living
 * environments, the other the driver lock table, which appears with the first environment and goes
 * with the last. The slots outlive a single test, so the tests that count environments first
 * assert an empty start, and an environment left alive by one test would fail them. The remaining
 * tests use a local BaseEnv and read its list, version and connection chain directly.
 */
#include "connection/baseenv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "diagnostics/baseres.h"
#include "threads/mds.h"
#include "testdriver/test_driver.h"

namespace {

// The slot's pointer value is itself the count and points to nothing, so the cast yields the
// number and an untouched null slot reads as 0.
std::uintptr_t envCountSlot() {
  return reinterpret_cast<std::uintptr_t>(mdsGetPerTaskData(PTD_ENV_COUNT));
}

TEST(BaseEnv, TheFirstEnvironmentTakesTheProcessResourcesAndTheLastReleasesThem) {
  ASSERT_EQ(envCountSlot(), 0u) << "an environment of another test is still alive";
  ASSERT_EQ(mdsGetPerTaskData(PTD_DRIVER_LOCKS), nullptr);

  auto first = std::make_unique<BaseEnv>(OdbcDriverOracle);
  void* table = mdsGetPerTaskData(PTD_DRIVER_LOCKS);
  EXPECT_NE(table, nullptr);
  EXPECT_NE(baseResources(), nullptr) << "libdrvbaseR.so beside libdrvbase.so";
  // The cast makes the additions step by whole NxCriticalSection elements: Oracle's lock is
  // element 14 and Informix's is element 7 of the same block. Number 27 has no lock and must yield
  // null, not an address computed from the table.
  EXPECT_EQ(baseDriverLock(OdbcDriverOracle), static_cast<NxCriticalSection*>(table) + 14);
  EXPECT_EQ(baseDriverLock(OdbcDriverInformix), static_cast<NxCriticalSection*>(table) + 7);
  EXPECT_EQ(baseDriverLock(static_cast<OdbcDriverNumber>(27)), nullptr);

  // A second environment, of the other driver, shares the table.
  auto second = std::make_unique<BaseEnv>(OdbcDriverInformix);
  EXPECT_EQ(envCountSlot(), 2u);
  EXPECT_EQ(mdsGetPerTaskData(PTD_DRIVER_LOCKS), table);

  // The creator goes first on purpose. The table belongs to the count, not to the environment that
  // made it, so the second environment must still find it at the same address.
  first.reset();
  EXPECT_EQ(envCountSlot(), 1u);
  EXPECT_EQ(mdsGetPerTaskData(PTD_DRIVER_LOCKS), table);
  EXPECT_NE(baseResources(), nullptr);

  second.reset();
  EXPECT_EQ(envCountSlot(), 0u);
  EXPECT_EQ(mdsGetPerTaskData(PTD_DRIVER_LOCKS), nullptr);
  // Once the table is gone the lookup must answer null; a pointer kept from before would lead into
  // freed memory.
  EXPECT_EQ(baseDriverLock(OdbcDriverOracle), nullptr);
  EXPECT_EQ(baseResources(), nullptr);

  // A third environment makes them again.
  BaseEnv third(OdbcDriverOracle);
  EXPECT_EQ(envCountSlot(), 1u);
  EXPECT_NE(mdsGetPerTaskData(PTD_DRIVER_LOCKS), nullptr);
  EXPECT_NE(baseResources(), nullptr);
}

TEST(BaseEnv, AFailedLockTableLeavesTheSlotEmptyAndCountsTheEnvironment) {
  ASSERT_EQ(envCountSlot(), 0u);
  // Fail the first, second, ... allocation of the construction until the table's is hit.
  bool tableFailed = false;
  // Each round arms one allocation, builds a driver and disarms at once, so the checks below
  // allocate normally. If another allocation was hit, the table exists and `continue` destroys the
  // driver, bringing the count back to 0 before the next n.
  for (std::uint32_t n = 1; n <= 8 && !tableFailed; ++n) {
    ramTestFailNth(n);
    TestDriver driver(ThreadPerDriver);
    ramTestFailNth(0);
    if (ramTestFailures() == 0) GTEST_SKIP() << "built without fault injection";
    if (mdsGetPerTaskData(PTD_DRIVER_LOCKS) != nullptr) continue;
    tableFailed = true;
    // The environment is counted although its table failed; its destructor then brings the count
    // to the 0 expected at the end of the test.
    EXPECT_EQ(envCountSlot(), 1u);
    // ThreadPerDriver falls back to the connection's own lock.
    EXPECT_EQ(driver.connection.threadCapabilityLock(), &driver.connection.m_connectionLock);
    ASSERT_EQ(driver.connection.standardEntrance(BASE_API_SQLGETFUNCTIONS, 0), NxSuccess);
    EXPECT_EQ(driver.connection.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  }
  EXPECT_TRUE(tableFailed);
  EXPECT_EQ(envCountSlot(), 0u);
}

TEST(BaseEnv, TheOdbcVersionFollowsTheLastSetting) {
  BaseEnv env(OdbcDriverOracle);
  struct Case {
    std::intptr_t set;
    SQLINTEGER expected;
  };
  // Each setting that should read as ODBC 3 follows an ODBC 2 one, so a call that was ignored
  // would show. Both SQL_OV_ODBC3_80 and 0 read back as SQL_OV_ODBC3.
  const Case cases[] = {{SQL_OV_ODBC2, SQL_OV_ODBC2}, {SQL_OV_ODBC3, SQL_OV_ODBC3},
                        {SQL_OV_ODBC2, SQL_OV_ODBC2}, {SQL_OV_ODBC3_80, SQL_OV_ODBC3},
                        {SQL_OV_ODBC2, SQL_OV_ODBC2}, {0, SQL_OV_ODBC3}};
  for (const Case& c : cases) {
    EXPECT_EQ(env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(c.set), 0),
              SQL_SUCCESS);
    SQLINTEGER value = -1;
    EXPECT_EQ(env.SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, c.expected) << "after setting " << c.set;
    // The environment's own diagnostics answer by the same behaviour.
    EXPECT_EQ(env.m_errorList.isOdbc2(), c.expected == SQL_OV_ODBC2);
  }
}

TEST(BaseEnv, OtherAttributesAreAcceptedAndAnsweredWithFixedValues) {
  BaseEnv env(OdbcDriverOracle);
  env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  // Setting anything else changes nothing.
  EXPECT_EQ(env.SQLSetEnvAttr(SQL_ATTR_OUTPUT_NTS, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0),
            SQL_SUCCESS);
  EXPECT_EQ(env.SQLSetEnvAttr(SQL_ATTR_CONNECTION_POOLING,
                              reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER), 0),
            SQL_SUCCESS);
  EXPECT_EQ(env.SQLSetEnvAttr(4711, nullptr, 0), SQL_SUCCESS);
  EXPECT_TRUE(env.isOdbc2());

  SQLINTEGER value = -1;
  EXPECT_EQ(env.SQLGetEnvAttr(SQL_ATTR_OUTPUT_NTS, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, SQL_TRUE);
  value = -1;
  EXPECT_EQ(env.SQLGetEnvAttr(SQL_ATTR_CONNECTION_POOLING, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(env.SQLGetEnvAttr(SQL_ATTR_ODBC_VERSION, nullptr, 0, nullptr), SQL_SUCCESS);
}

TEST(BaseEnv, TheBracketMakesItsListCurrentAndTurnsWarningsIntoSuccessWithInfo) {
  BaseEnv env(OdbcDriverOracle);
  BaseErrorList outer(nullptr);
  // An outer list is made current first, so the exit can be seen restoring the previous list
  // instead of merely clearing it.
  NxErrorKeeper::setErrorList(&outer);

  ASSERT_EQ(env.standardEntrance(BASE_API_SQLSETENVATTR, 0), NxSuccess);
  EXPECT_EQ(NxErrorKeeper::currentList(), &env.m_errorList);
  EXPECT_EQ(env.m_errorList.m_functionId, BASE_API_SQLSETENVATTR);
  postWarning();
  EXPECT_EQ(env.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(NxErrorKeeper::currentList(), &outer);
  EXPECT_EQ(env.m_errorList.count(), 1u) << "the records stay until the next call";

  // The next call starts empty.
  ASSERT_EQ(env.standardEntrance(BASE_API_SQLGETENVATTR, 0), NxSuccess);
  EXPECT_EQ(env.m_errorList.count(), 0u);
  EXPECT_EQ(env.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  // `outer` is a local, so the keeper has to let go of it before the scope ends.
  NxErrorKeeper::giveUpErrorList();
}

TEST(BaseEnv, ConnectionsLinkThemselvesInAndOut) {
  BaseEnv env(OdbcDriverOracle);
  {
    TestConnection a(&env);
    {
      TestConnection b(&env);
      EXPECT_EQ(env.m_connectionCount, 2u);
      EXPECT_EQ(env.m_connections.first(), &a);
      EXPECT_EQ(env.m_connections.nodeAfter(&a), &b);
    }
    EXPECT_EQ(env.m_connectionCount, 1u);
    // Unlinking twice (the driver's free, then the destructor) counts once.
    env.delConnection(&a);
    EXPECT_EQ(env.m_connectionCount, 0u);
  }
  EXPECT_EQ(env.m_connectionCount, 0u);
  EXPECT_EQ(env.m_connections.count(), 0u);
}

}  // namespace
