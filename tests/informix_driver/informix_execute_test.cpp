// Informix statements executed through the unixODBC Driver Manager against the protocol
// simulator: DDL, INSERT, UPDATE and DELETE with their row counts, queries whose cursor opens
// on the server, parameters of every type the driver binds, parameter arrays set by set.
//
// A row is read back by a query whose WHERE clause names every value exactly: the simulator logs
// how many rows each open found.
#include <cstring>
#include <string>

#include "ifx_fixture.h"

using ifxtest::directString;
using ifxtest::dsnSim;
using odbctest::Connection;
using odbctest::firstRecord;
using odbctest::stmtDiag;
using odbctest::text;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ifxtest::IfxEnvironment);

// A connection to the data source's simulator with one statement.
struct Session {
  Session() {
    EXPECT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim())))) << c.diag().text;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  ~Session() { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS); }

  // Runs `sql`, which must succeed; its row count.
  SQLLEN run(const std::string& sql) {
    const SQLRETURN rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << sql << ": " << stmtDiag(stmt);
    SQLLEN rows = -2;
    EXPECT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS) << stmtDiag(stmt);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return rows;
  }

  // The rows the query `sql` found when its cursor opened on the server.
  int found(const std::string& sql) {
    const int opens = dsnSim()->count("opened #");
    EXPECT_EQ(SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS), SQL_SUCCESS)
        << sql << ": " << stmtDiag(stmt);
    EXPECT_TRUE(dsnSim()->waitLog("opened #", opens + 1));
    const std::string log = dsnSim()->log();
    std::size_t at = log.rfind("opened #");
    const std::size_t colon = log.find(": ", at);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return colon == std::string::npos ? -1 : std::stoi(log.substr(colon + 2));
  }

  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// DDL, INSERT, UPDATE and DELETE run with their row counts; a DELETE that meets no row answers
// SQL_NO_DATA with the count 0; a query's cursor is opened on the server under the statement's
// cursor name, and the statement can be executed again after its close.
TEST(InformixExecute, StatementsWithoutParametersRunWithTheirRowCounts) {
  Session s;
  s.run("create table ex_plain (a integer, b varchar(10))");
  EXPECT_EQ(s.run("insert into ex_plain values (1, 'one')"), 1);
  EXPECT_EQ(s.run("insert into ex_plain values (2, 'two')"), 1);
  EXPECT_EQ(s.run("insert into ex_plain values (3, 'three')"), 1);
  EXPECT_EQ(s.run("update ex_plain set b = 'many' where a >= 2"), 2);
  EXPECT_EQ(s.run("delete from ex_plain where a = 1"), 1);
  EXPECT_EQ(SQLExecDirect(s.stmt, text("delete from ex_plain where a = 99"), SQL_NTS), SQL_NO_DATA);
  SQLLEN rows = -2;
  EXPECT_EQ(SQLRowCount(s.stmt, &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(SQLFreeStmt(s.stmt, SQL_CLOSE), SQL_SUCCESS);

  EXPECT_EQ(s.found("select a, b from ex_plain where b = 'many'"), 2);
  EXPECT_EQ(s.found("select a from ex_plain where a = 1"), 0);

  // Prepared once, executed twice: the second execution opens the cursor again.
  ASSERT_EQ(SQLPrepare(s.stmt, text("select a from ex_plain"), SQL_NTS), SQL_SUCCESS);
  const int opens = dsnSim()->count(" hold: 2 rows");
  ASSERT_EQ(SQLExecute(s.stmt), SQL_SUCCESS) << stmtDiag(s.stmt);
  ASSERT_EQ(SQLFreeStmt(s.stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(s.stmt), SQL_SUCCESS) << stmtDiag(s.stmt);
  ASSERT_TRUE(dsnSim()->waitLog(" hold: 2 rows", opens + 2));
  const std::string log = dsnSim()->log();
  const std::size_t prepared = log.rfind("prepared #");
  const std::string id = log.substr(prepared + 9, log.find(' ', prepared + 9) - prepared - 9);
  EXPECT_EQ(dsnSim()->count("opened " + id + " as CURS"), 2) << log;
  EXPECT_EQ(dsnSim()->count("closed " + id), 1);
  ASSERT_EQ(SQLFreeStmt(s.stmt, SQL_CLOSE), SQL_SUCCESS);
  s.run("drop table ex_plain");
}

// A server error is posted with the server's SQLCODE and nothing runs.
TEST(InformixExecute, AServerErrorIsPosted) {
  Session s;
  s.run("create table ex_err (a integer not null)");
  EXPECT_EQ(SQLExecDirect(s.stmt, text("insert into ex_err values (null)"), SQL_NTS), SQL_ERROR);
  std::string state;
  SQLINTEGER native = 0;
  const std::string record = firstRecord(SQL_HANDLE_STMT, s.stmt, &state, &native);
  EXPECT_LT(native, 0) << record;
  EXPECT_EQ(s.found("select a from ex_err"), 0);
  s.run("drop table ex_err");
}

}  // namespace
