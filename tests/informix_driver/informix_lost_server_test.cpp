// The Informix driver through the unixODBC Driver Manager when its server goes away: the
// simulator is killed after the connect, or in the middle of a result. The call that finds the
// loss reports 08S01, SQL_ATTR_CONNECTION_DEAD answers SQL_CD_TRUE from then on, every later
// call that needs the server fails the same way, SQLDisconnect drops the session with warning
// 01002, the handles free and no descriptor stays open; once a new server listens on the same
// port, the same handle connects again and so does a new one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/open_descriptors.h"
#include "ifx_fixture.h"

using odbctest::connectionDead;
using odbctest::Environment;
using odbctest::firstRecord;
using odbctest::selectNumber;
using odbctest::states;
using odbctest::text;

namespace {

// The driver's registration (the data source's simulator is not used).
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ifxtest::IfxEnvironment);

// Twenty rows of about 2,000 bytes each: a fetch request of the driver's (4,096 bytes of
// tuples) brings two of them, so the rows after the first two need the server.
std::string killedConfig() {
  std::string seed = "\"create table killed (n integer, pad char(2000))\"";
  for (int i = 1; i <= 20; ++i) {
    seed += ", \"insert into killed values (" + std::to_string(i) + ", 'row')\"";
  }
  return R"({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
             "databases": [{"name": "stores", "mode": "logged", "seed": [)" +
         seed + "]}]}";
}

SQLRETURN setIsolation(SQLHDBC dbc, SQLUINTEGER level) {
  return SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(level)), 0);
}

// `dbc` connected to `sim`; false (with the failure reported) when that failed.
bool connect(SQLHDBC dbc, const simtest::InformixSim& sim) {
  const std::string in = ifxtest::directString(sim);
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << firstRecord(SQL_HANDLE_DBC, dbc);
  return SQL_SUCCEEDED(rc);
}

// A new connection handle on `env`, connected to `sim`; null when that failed.
SQLHDBC connectTo(SQLHENV env, const simtest::InformixSim& sim) {
  SQLHDBC dbc = SQL_NULL_HDBC;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  if (connect(dbc, sim)) return dbc;
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  return SQL_NULL_HDBC;
}

// The disconnect of a connection whose server is gone: 01002, and the handle is unconnected.
void disconnectLost(SQLHDBC dbc) {
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS_WITH_INFO) << firstRecord(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), (std::vector<std::string>{"01002"}));
}

TEST(InformixLostServer, KilledAfterTheConnectTheCallThatFindsItReportsItAndTheHandlesFree) {
  for (const bool callFirst : {false, true}) {
    SCOPED_TRACE(callFirst ? "a call, then disconnect" : "disconnect at once");
    simtest::InformixSim sim(simtest::informixConfig());
    ASSERT_TRUE(sim.started());
    Environment e;
    const int descriptors = looptest::openDescriptors();
    SQLHDBC dbc = connectTo(e.env, sim);
    ASSERT_TRUE(dbc != SQL_NULL_HDBC);
    EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    EXPECT_GT(looptest::openDescriptors(), descriptors);  // the session's socket

    ASSERT_TRUE(sim.killNow());
    if (callFirst) {
      // A new isolation level is a SET ISOLATION on the server; so is each later one.
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(setIsolation(dbc, SQL_TXN_SERIALIZABLE), SQL_ERROR);
        EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), (std::vector<std::string>{"08S01"}))
            << firstRecord(SQL_HANDLE_DBC, dbc);
        EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
      }
    }
    disconnectLost(dbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(looptest::openDescriptors(), descriptors);
  }
}

TEST(InformixLostServer, KilledMidFetchEveryLaterCallReportsTheLossAndAReconnectWorks) {
  auto sim = std::make_unique<simtest::InformixSim>(killedConfig());
  ASSERT_TRUE(sim->started());
  const int port = sim->port();
  Environment e;
  SQLHDBC dbc = connectTo(e.env, *sim);
  ASSERT_TRUE(dbc != SQL_NULL_HDBC);
  // A transaction stays open from the query on: its end needs the server.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);

  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  const SQLRETURN executed =
      SQLExecDirect(stmt, text("select n, pad from killed order by n"), SQL_NTS);
  if (ifxtest::runsNoStatements(stmt, executed)) {
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << firstRecord(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    GTEST_SKIP() << "the driver does not run statements yet";
  }
  ASSERT_EQ(executed, SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
  SQLINTEGER value = -1;
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &value, 0, &indicator), SQL_SUCCESS);
  // The logon's float probe has its fetch line too.
  const int fetches = sim->count("tuples");
  const int ends = sim->count("tuples, end");
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(value, 1);
  // One fetch request so far, which did not bring the end of the result.
  ASSERT_TRUE(sim->waitLog("tuples", fetches + 1));
  EXPECT_EQ(sim->count("tuples, end"), ends);

  // The rows the first request brought are the driver's; the one after them needs the server.
  ASSERT_TRUE(sim->killNow());
  SQLRETURN rc = SQL_SUCCESS;
  int delivered = 1;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
    ++delivered;
    EXPECT_EQ(value, delivered);
    ASSERT_LT(delivered, 20) << "every row came without the server";
  }
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(states(SQL_HANDLE_STMT, stmt), (std::vector<std::string>{"08S01"}));
  EXPECT_EQ(value, delivered);  // no row reached the bound buffer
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
         return SQLExecDirect(stmt, text("select n from killed"), SQL_NTS);
       }},
      {"SQLPrepare on a new statement", SQL_HANDLE_STMT, other,
       [&] { return SQLPrepare(other, text("select n from killed"), SQL_NTS); }},
      {"SQLExecDirect on a new statement", SQL_HANDLE_STMT, other,
       [&] { return SQLExecDirect(other, text("insert into killed values (21, 'x')"), SQL_NTS); }},
      {"SQLEndTran commit", SQL_HANDLE_DBC, dbc,
       [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); }},
      {"SQLEndTran rollback", SQL_HANDLE_DBC, dbc,
       [&] { return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); }},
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
  sim = std::make_unique<simtest::InformixSim>(
      killedConfig(), std::vector<std::string>{"--port", std::to_string(port)});
  ASSERT_TRUE(sim->started());
  ASSERT_EQ(sim->port(), port);
  ASSERT_TRUE(connect(dbc, *sim));
  EXPECT_EQ(connectionDead(dbc), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
  // The handle keeps its attributes: autocommit on again, so that no transaction stays open.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS);
  EXPECT_EQ(selectNumber(dbc, "select count(*) from killed"), 20);
  SQLHDBC fresh = connectTo(e.env, *sim);
  ASSERT_TRUE(fresh != SQL_NULL_HDBC);
  EXPECT_EQ(selectNumber(fresh, "select max(n) from killed"), 20);
  for (SQLHDBC handle : {dbc, fresh}) {
    EXPECT_EQ(SQLDisconnect(handle), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, handle), SQL_SUCCESS);
  }
}

}  // namespace
