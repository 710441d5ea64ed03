#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/baseconn.h"
#include "threads/mds.h"
#include "testdriver/test_driver.h"

namespace {

using Log = std::vector<std::string>;

// A value of PTH_UNICODE_INFO that a call must displace and give back.
nxUnicodeInfo foreignRecord = {2, 0, 0, 0};

class Entrance : public ::testing::Test {
 protected:
  void SetUp() override {
    NxErrorKeeper::setErrorList(&outer);
    mdsSetPerThreadData(PTH_UNICODE_INFO, &foreignRecord);
  }
  void TearDown() override {
    EXPECT_EQ(NxErrorKeeper::currentList(), &outer) << "the thread's list was not given back";
    EXPECT_EQ(mdsGetPerThreadData(PTH_UNICODE_INFO), &foreignRecord);
    NxErrorKeeper::giveUpErrorList();
    mdsSetPerThreadData(PTH_UNICODE_INFO, nullptr);
  }
  BaseErrorList outer{nullptr};
  TestDriver driver;
  TestConnection& conn = driver.connection;
};

TEST_F(Entrance, ACallShowsItsListAndRecordAndUndoesBothAtTheExit) {
  conn.m_unicodeInfo.mode1 = 2;
  conn.m_errorList.setOutOfMemory(true);  // left over from the previous call
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 1), NxSuccess);
  EXPECT_EQ(NxErrorKeeper::currentList(), &conn.m_errorList);
  EXPECT_FALSE(conn.m_errorList.outOfMemory());
  EXPECT_EQ(conn.m_errorList.m_functionId, BASE_API_SQLGETCONNECTATTR);
  EXPECT_EQ(mdsGetPerThreadData(PTH_UNICODE_INFO), &conn.m_unicodeInfo);
  EXPECT_EQ(conn.m_unicodeInfo.wideCall, 1u);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 1), SQL_SUCCESS);
  EXPECT_EQ(conn.log(), (Log{"driverStandardEntrance", "driverStandardExit"}));
}

TEST_F(Entrance, TheResultReflectsThePostedRecords) {
  struct Case {
    const char* name;
    bool warning, error;
    SQLRETURN rc, expected;
  };
  const Case cases[] = {
      {"warnings only", true, false, SQL_SUCCESS, SQL_SUCCESS_WITH_INFO},
      {"nothing posted", false, false, SQL_SUCCESS, SQL_SUCCESS},
      {"error and warning", true, true, SQL_ERROR, SQL_ERROR},
      {"error with success", false, true, SQL_SUCCESS, SQL_SUCCESS},
      {"warning with no data", true, false, SQL_NO_DATA, SQL_NO_DATA},
      {"warning with need data", true, false, SQL_NEED_DATA, SQL_NEED_DATA},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
    if (c.warning) postWarning();
    if (c.error) postError();
    EXPECT_EQ(conn.standardExit(c.rc, 0), c.expected) << c.name;
  }
  // The exit puts the records in reading order: the error before the warning.
  ASSERT_EQ(conn.m_errorList.count(), 1u);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  postWarning();
  postError();
  conn.standardExit(SQL_ERROR, 0);
  ASSERT_EQ(conn.m_errorList.count(), 2u);
  EXPECT_FALSE(conn.m_errorList.errorAt(0)->isWarning());
  EXPECT_TRUE(conn.m_errorList.errorAt(1)->isWarning());
}

TEST_F(Entrance, ANestedCallTakesNothingAndOnlyTheOuterExitFinishes) {
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLDRIVERCONNECT, 1), NxSuccess);  // wide
  postWarning();
  // The narrow operation run by the wide one, and a narrow call nested in that.
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLDRIVERCONNECT, 0), NxSuccess);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETFUNCTIONS, 0), NxSuccess);
  EXPECT_EQ(conn.m_errorList.count(), 1u) << "a nested entrance must not empty the list";
  EXPECT_EQ(conn.m_errorList.m_functionId, BASE_API_SQLDRIVERCONNECT);
  EXPECT_EQ(conn.m_unicodeInfo.wideCall, 1u);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  EXPECT_EQ(NxErrorKeeper::currentList(), &conn.m_errorList) << "still inside the outer call";
  EXPECT_EQ(mdsGetPerThreadData(PTH_UNICODE_INFO), &conn.m_unicodeInfo);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 1), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(conn.log(), (Log{"driverStandardEntrance", "driverStandardExit"}));
}

TEST_F(Entrance, CallsOnAnotherConnectionNestInsideACall) {
  TestConnection other(&driver.env);
  other.setThreadCapability(ThreadPerConnection);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  postWarning();
  ASSERT_EQ(other.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  EXPECT_EQ(mdsGetPerThreadData(PTH_UNICODE_INFO), &other.m_unicodeInfo);
  EXPECT_EQ(other.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  // The outer call's record, list and warning are back.
  EXPECT_EQ(mdsGetPerThreadData(PTH_UNICODE_INFO), &conn.m_unicodeInfo);
  EXPECT_EQ(NxErrorKeeper::currentList(), &conn.m_errorList);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS_WITH_INFO);
}

TEST_F(Entrance, AFailedDriverEntranceFailsTheCallAndSkipsTheDriverExit) {
  conn.answer("driverStandardEntrance", NxFailure);
  EXPECT_EQ(conn.standardEntrance(BASE_API_SQLCONNECT, 0), NxFailure);
  EXPECT_EQ(conn.standardExit(SQL_ERROR, 0), SQL_ERROR);
  EXPECT_EQ(conn.log(), (Log{"driverStandardEntrance"}));
  // The next call is a normal outer call again.
  conn.answer("driverStandardEntrance", NxSuccess);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLCONNECT, 0), NxSuccess);
  EXPECT_EQ(conn.m_errorList.m_functionId, BASE_API_SQLCONNECT);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
}

TEST_F(Entrance, AFailingExitHookMakesTheCallFail) {
  conn.answer("driverStandardExit", NxFailure);
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  postWarning();
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_ERROR);

  conn.answer("driverStandardExit", NxSuccess);
  conn.answer("dtcStandardExit", NxFailure);
  conn.m_enlistment = BaseEnlistedInXa;
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_ERROR);
}

TEST_F(Entrance, TheDtcHooksPairUpWithTheEnlistmentSeenAtTheEntrance) {
  conn.m_flags1 |= BaseConnFlags1::DtcLockMode;
  // Not enlisted at the entrance, enlisted during the call: the exit releases nothing.
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLSETCONNECTATTR, 0), NxSuccess);
  conn.m_enlistment = BaseEnlistedInDtc;
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("dtcStandardExit"), 0);

  // Enlisted at the entrance, left during the call: the DTC lock taken is released.
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLSETCONNECTATTR, 0), NxSuccess);
  conn.m_enlistment = BaseNotEnlisted;
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("dtcStandardEntrance"), 1);
  EXPECT_EQ(conn.calls("dtcStandardExit"), 1);

  // A failed DTC entrance is not balanced by a DTC exit; the lock stays free.
  conn.m_enlistment = BaseEnlistedInDtc;
  conn.answer("dtcStandardEntrance", NxFailure);
  EXPECT_EQ(conn.standardEntrance(BASE_API_SQLSETCONNECTATTR, 0), NxFailure);
  EXPECT_EQ(conn.standardExit(SQL_ERROR, 0), SQL_ERROR);
  EXPECT_EQ(conn.calls("dtcStandardExit"), 1);
  conn.answer("dtcStandardEntrance", NxSuccess);
  // A lock left taken would hang this call: the binary lock does not nest.
  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLSETCONNECTATTR, 0), NxSuccess);
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
  conn.m_enlistment = BaseNotEnlisted;
}

TEST_F(Entrance, StatementsAndDescriptorsLockByTheCapability) {
  struct Case {
    std::uint32_t capability;
    NxCriticalSection* expected;
  };
  const Case cases[] = {{ThreadSafe, nullptr},
                        {ThreadPerConnection, &conn.m_connectionLock},
                        {ThreadPerDriver, baseDriverLock(OdbcDriverOracle)},
                        {7, nullptr}};
  for (const Case& c : cases) {
    conn.setThreadCapability(c.capability);
    EXPECT_EQ(conn.threadCapabilityLock(), c.expected) << "capability " << c.capability;
  }
}

// Switching the statics off is process-wide and for good; this test runs in a process of its
// own under ctest, and uses no threads.
TEST_F(Entrance, SwitchingLockingOffInsideTheConnectDisablesTheLockOfTheCall) {
  conn.setThreadCapability(ThreadPerDriver);
  TestConnection sibling(&driver.env);
  sibling.setThreadCapability(ThreadPerDriver);
  NxCriticalSection* driverLock = baseDriverLock(OdbcDriverOracle);
  ASSERT_NE(driverLock, nullptr);

  ASSERT_EQ(conn.standardEntrance(BASE_API_SQLDRIVERCONNECT, 0), NxSuccess);
  conn.disableCallLocking();
  EXPECT_TRUE(driverLock->isDisabled());
  EXPECT_TRUE(nxThreadListLock().isDisabled());
  EXPECT_FALSE(conn.m_connectionLock.isDisabled());
  EXPECT_EQ(conn.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);

  // Every later call of the driver's connections runs without that lock.
  ASSERT_EQ(sibling.standardEntrance(BASE_API_SQLGETCONNECTATTR, 0), NxSuccess);
  EXPECT_EQ(sibling.standardExit(SQL_SUCCESS, 0), SQL_SUCCESS);
}

}  // namespace
