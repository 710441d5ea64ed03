// The Oracle driver through the unixODBC Driver Manager when the server goes away after the
// connect: the simulator drops its connections, or is killed. The call that finds the loss
// reports 08S01, SQL_ATTR_CONNECTION_DEAD answers SQL_CD_TRUE from then on, SQLDisconnect drops
// the session with warning 01002, the handles free, and nothing stays behind: no descriptor
// (counted in /proc/self/fd) and no memory (the allocator's count of bytes in use) over many
// cycles. A server killed in the middle of a result fails the next fetch and every later call
// that needs it with 08S01; once a new server listens, the same handle connects again.
#include <malloc.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "odbc_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes in use (its allocator interface; g++ ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using odbctest::connectionDead;
using odbctest::directString;
using odbctest::Environment;
using odbctest::selectNumber;
using odbctest::simConfig;
using odbctest::states;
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


SQLRETURN setIsolation(SQLHDBC dbc, SQLUINTEGER level) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(level)), 0);
}

// A connection to `sim`, connected; null (with the failure reported) when that failed.
SQLHDBC connectTo(SQLHENV env, const simtest::OracleSim& sim, const std::string& extra = "") {
  SQLHDBC dbc = SQL_NULL_HDBC;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string in = directString(sim, extra);
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << (states(SQL_HANDLE_DBC, dbc).empty()
                                         ? ""
                                         : states(SQL_HANDLE_DBC, dbc)[0]);
  if (SQL_SUCCEEDED(rc)) return dbc;
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  return SQL_NULL_HDBC;
}

// A disconnect of a connection whose server is gone: 01002, and the handle is unconnected.
void disconnectLost(SQLHDBC dbc) {
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), (std::vector<std::string>{"01002"}));
}

// The same, then the free.
void disconnectAndFree(SQLHDBC dbc) {
  disconnectLost(dbc);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

// Runs `sql` on a statement of its own; every step must succeed.
void execute(SQLHDBC dbc, const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS), SQL_SUCCESS) << sql;
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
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
      EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), (std::vector<std::string>{"08S01"}));
      EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
      // So does every later call that needs the server.
      EXPECT_EQ(setIsolation(dbc, SQL_TXN_SERIALIZABLE), SQL_ERROR);
      EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), (std::vector<std::string>{"08S01"}));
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

TEST(OracleLostServer, KilledMidFetchEveryLaterCallReportsTheLossAndAReconnectWorks) {
  auto sim = std::make_unique<simtest::OracleSim>(simConfig());
  ASSERT_TRUE(sim->started());
  const int port = sim->port();
  Environment e;
  // One row a fetch block: every SQLFetch asks the server for the next block.
  SQLHDBC dbc = connectTo(e.env, *sim, ";ArraySize=1");
  ASSERT_TRUE(dbc != SQL_NULL_HDBC);
  execute(dbc, "CREATE TABLE KILLED (N NUMBER(9))");
  // The rows are inserted in a transaction that stays open: its end needs the server.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  for (int i = 1; i <= 20; ++i)
    execute(dbc, "INSERT INTO KILLED VALUES (" + std::to_string(i) + ")");

  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("SELECT N FROM KILLED ORDER BY N"), SQL_NTS), SQL_SUCCESS);
  SQLINTEGER value = -1;
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &value, 0, &indicator), SQL_SUCCESS);
  const int fetches = sim->count(" defines ");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(sim->count(" defines "), fetches + 1);  // the first block, of the twenty

  ASSERT_TRUE(sim->killNow());
  value = -1;
  EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
  EXPECT_EQ(states(SQL_HANDLE_STMT, stmt), (std::vector<std::string>{"08S01"}));
  EXPECT_EQ(value, -1);  // no row reached the bound buffer
  EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_TRUE));

  // Every later call that needs the server fails the same way, on the statement, on a new
  // statement and on the connection.
  SQLHSTMT other = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
  struct Call {
    const char* name;
    SQLSMALLINT type;
    SQLHANDLE handle;
    std::function<SQLRETURN()> run;
  };
  const Call calls[] = {
      {"SQLFetch again", SQL_HANDLE_STMT, stmt, [&] { return SQLFetch(stmt); }},
      {"SQLExecDirect on the fetching statement", SQL_HANDLE_STMT, stmt,
       [&] {
         EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(stmt, SQL_CLOSE)));
         return SQLExecDirect(stmt, text("SELECT N FROM KILLED"), SQL_NTS);
       }},
      {"SQLPrepare on a new statement", SQL_HANDLE_STMT, other,
       [&] { return SQLPrepare(other, text("SELECT N FROM KILLED"), SQL_NTS); }},
      {"SQLExecDirect on a new statement", SQL_HANDLE_STMT, other,
       [&] { return SQLExecDirect(other, text("INSERT INTO KILLED VALUES (21)"), SQL_NTS); }},
      {"SQLTables", SQL_HANDLE_STMT, other,
       [&] {
         return SQLTables(other, nullptr, 0, nullptr, 0, text("KILLED"), SQL_NTS, nullptr, 0);
       }},
      {"SQLEndTran commit", SQL_HANDLE_DBC, dbc,
       [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); }},
      {"SQLEndTran rollback", SQL_HANDLE_DBC, dbc,
       [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); }},
      // Autocommit on commits the open transaction first.
      {"autocommit on", SQL_HANDLE_DBC, dbc,
       [&] {
         return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(call.run(), SQL_ERROR);
    EXPECT_EQ(states(call.type, call.handle), (std::vector<std::string>{"08S01"}));
    EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
  }
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, other), SQL_SUCCESS);
  disconnectLost(dbc);

  // A new server on the same port: the same handle connects again, and so does a new one.
  sim.reset();
  sim = std::make_unique<simtest::OracleSim>(
      simConfig(), std::vector<std::string>{"--port", std::to_string(port)});
  ASSERT_TRUE(sim->started());
  ASSERT_EQ(sim->port(), port);
  const std::string in = directString(*sim);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)));
  EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
  EXPECT_EQ(selectNumber(dbc, "SELECT 7 FROM dual"), 7);
  SQLHDBC fresh = connectTo(e.env, *sim);
  ASSERT_TRUE(fresh != SQL_NULL_HDBC);
  EXPECT_EQ(selectNumber(fresh, "SELECT 8 FROM dual"), 8);
  for (SQLHDBC handle : {dbc, fresh}) {
    EXPECT_EQ(SQLDisconnect(handle), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, handle), SQL_SUCCESS);
  }
}

}  // namespace
