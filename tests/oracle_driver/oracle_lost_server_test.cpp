// The Oracle driver through the unixODBC Driver Manager when the server goes away after the
// connect: the simulator drops its connections, or is killed. The call that finds the loss
// reports 08S01, SQL_ATTR_CONNECTION_DEAD answers SQL_CD_TRUE from then on, SQLDisconnect drops
// the session with warning 01002, the handles free, and nothing stays behind: no descriptor
// (counted in /proc/self/fd) and no memory (the allocator's count of bytes in use) over many
// cycles.
#include <malloc.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "odbc_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes in use (its allocator interface; g++ ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using odbctest::directString;
using odbctest::Environment;
using odbctest::simConfig;
using odbctest::text;

namespace {

// The descriptors the process has open.
int openDescriptors() {
  int count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// Bytes the process's allocator holds for the program (the sanitizer's allocator in a
// sanitizer build).
std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The SQLSTATEs of a connection's records, read to the end.
std::vector<std::string> states(SQLHDBC dbc) {
  std::vector<std::string> result;
  for (SQLSMALLINT i = 1; i <= 20; ++i) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, i, state, &native, message, sizeof message, &length);
    if (rc == SQL_NO_DATA) return result;
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "record " << i;
    if (!SQL_SUCCEEDED(rc)) return result;
    result.push_back(reinterpret_cast<char*>(state));
  }
  ADD_FAILURE() << "the diagnostic records do not end";
  return result;
}

SQLUINTEGER connectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = 99;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  return dead;
}

SQLRETURN setIsolation(SQLHDBC dbc, SQLUINTEGER level) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(level)), 0);
}

// A connection to `sim`, connected; null (with the failure reported) when that failed.
SQLHDBC connectTo(SQLHENV env, const simtest::OracleSim& sim) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string in = directString(sim);
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << (states(dbc).empty() ? "" : states(dbc)[0]);
  if (SQL_SUCCEEDED(rc)) return dbc;
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  return SQL_NULL_HDBC;
}

// A disconnect of a connection whose server is gone, then the free: 01002, and success.
void disconnectAndFree(SQLHDBC dbc) {
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(dbc), (std::vector<std::string>{"01002"}));
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

TEST(OracleLostServer, TheCallThatFindsTheLossReportsItAndTheConnectionStillFrees) {
  struct Case {
    const char* name;
    bool killed;     // the simulator is killed; else it drops its connections
    bool callFirst;  // a call that needs the server runs before the disconnect
  };
  const Case cases[] = {
      {"dropped, then disconnect", false, false},
      {"dropped, a call, then disconnect", false, true},
      {"killed, then disconnect", true, false},
      {"killed, a call, then disconnect", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::OracleSim sim(simConfig());
    ASSERT_TRUE(sim.started());
    Environment e;
    const int descriptors = openDescriptors();
    SQLHDBC dbc = connectTo(e.env, sim);
    ASSERT_TRUE(dbc != SQL_NULL_HDBC);
    EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    EXPECT_GT(openDescriptors(), descriptors);  // the session's socket

    ASSERT_TRUE(c.killed ? sim.killNow() : sim.dropConnections());
    if (c.callFirst) {
      // Changing the isolation is a statement on the server.
      EXPECT_EQ(setIsolation(dbc, SQL_TXN_SERIALIZABLE), SQL_ERROR);
      EXPECT_EQ(states(dbc), (std::vector<std::string>{"08S01"}));
      EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
      // So does every later call that needs the server.
      EXPECT_EQ(setIsolation(dbc, SQL_TXN_SERIALIZABLE), SQL_ERROR);
      EXPECT_EQ(states(dbc), (std::vector<std::string>{"08S01"}));
      EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
    }
    disconnectAndFree(dbc);
    EXPECT_EQ(openDescriptors(), descriptors);
  }
}

TEST(OracleLostServer, TwoHundredLostConnectionsLeaveNothingBehind) {
  simtest::OracleSim sim(simConfig());
  ASSERT_TRUE(sim.started());
  Environment e;
  auto cycle = [&] {
    SQLHDBC dbc = connectTo(e.env, sim);
    if (dbc == SQL_NULL_HDBC) return false;
    EXPECT_TRUE(sim.dropConnections());
    disconnectAndFree(dbc);
    return true;
  };
  // The first cycles settle what the Driver Manager and the libraries keep for the process.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(cycle());
  const int descriptors = openDescriptors();
  const std::size_t bytes = allocatedBytes();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(cycle()) << "cycle " << i;
    ASSERT_EQ(openDescriptors(), descriptors) << "cycle " << i;
  }
  // A session object left behind each time (about 350 bytes, without its buffers) would grow the
  // heap by some 70 KB; the Driver Manager's and the test's own bookkeeping grow it by a few KB
  // whatever the number of cycles.
  const std::size_t after = allocatedBytes();
  EXPECT_LT(after > bytes ? after - bytes : 0, std::size_t{16384})
      << "in use before: " << bytes << ", after: " << after;
}

}  // namespace
