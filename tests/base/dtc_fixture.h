// Shared pieces of the distributed-transaction tests: a test connection of a driver that enlists
// through XA (DTC-lock mode unless the test says otherwise), connected to the private data
// source "sales", with the tests' XA switch library as its XA library, the fake coordinator
// installed, and helpers that enlist, leave and read the diagnostics back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect_fixture.h"
#include "testdriver/fake_coordinator.h"
#include "testdriver/test_xa_switch.h"

// The open string the test driver names; it carries a password, which must never show.
constexpr const char* kXaOpenString = "DB=sales;USER=scott;PASSWD=tiger";

// One connection as a driver with the XA hooks sets it up.
struct XaConnection {
  explicit XaConnection(BaseEnv* env, bool lockMode = true) : conn(env) {
    conn.setThreadCapability(ThreadPerConnection);
    conn.m_flags1 |= BaseConnFlags1::DtcThroughXa;
    if (lockMode) conn.m_flags1 |= BaseConnFlags1::DtcLockMode;
    conn.xaOpenString = kXaOpenString;
    conn.xaLibrary = DRVBASE_TEST_XA;
  }
  // Connects to "sales" and sets a short EnlistRetryTimeout.
  void connect(std::uint32_t retryMilliseconds = 300) {
    SQLCHAR out[512];
    SQLSMALLINT length = 0;
    ASSERT_EQ(
        conn.SQLDriverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>("DSN=sales")),
                              SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
        SQL_SUCCESS);
    conn.m_enlistRetryTimeout = retryMilliseconds;
    conn.clearLog();
  }
  SQLRETURN enlist(FakeTransaction* transaction) {
    return conn.SQLSetConnectAttr(SQL_ATTR_ENLIST_IN_DTC, transaction, SQL_IS_POINTER);
  }
  SQLRETURN leave() { return conn.SQLSetConnectAttr(SQL_ATTR_ENLIST_IN_DTC, nullptr, 0); }
  // The SQLSTATE and message number of each record, in reading order.
  std::vector<std::pair<std::string, std::uint16_t>> records() {
    std::vector<std::pair<std::string, std::uint16_t>> found;
    for (std::uint32_t i = 0; i < conn.m_errorList.count(); ++i) {
      auto* record = static_cast<BaseError*>(conn.m_errorList.errorAt(i));
      found.emplace_back(record->sqlState(), record->messageNumber());
    }
    return found;
  }
  // True when the DTC lock is free (it is taken and given back at once).
  bool dtcLockFree() {
    if (!conn.m_dtcLock.takeFor(0)) return false;
    conn.m_dtcLock.release();
    return true;
  }
  TestConnection conn;
};

// The coordinator is made before the connections and outlives them.
class DtcTest : public ::testing::Test {
 protected:
  DtcTest() {
    PrivateOdbcFiles::get();
    testxa::reset();
  }
  ~DtcTest() override { testxa::reset(); }

  // The entries of the XA calls made with resource-manager id `rmid`.
  static std::vector<std::string> xaCalls(int rmid) {
    std::vector<std::string> found;
    for (const testxa::Call& call : testxa::calls()) {
      if (call.rmid == rmid) found.push_back(call.entry);
    }
    return found;
  }

  FakeCoordinator coordinator;
  InstalledCoordinator installed{&coordinator};
  BaseResources resources;
  BaseEnv env{OdbcDriverInformix};
};

using Records = std::vector<std::pair<std::string, std::uint16_t>>;
using Names = std::vector<std::string>;
