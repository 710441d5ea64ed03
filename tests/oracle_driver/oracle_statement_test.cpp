// Statements of the Oracle driver through the unixODBC Driver Manager against the simulator:
// allocation, the implicit descriptors, preparing on a server cursor of the statement's own,
// and the cursor's end when the statement is freed.
#include <string>

#include "odbc_fixture.h"

using odbctest::Connection;
using odbctest::dsnSim;
using odbctest::text;

namespace {

// The first record of a statement: its state, "<none>" without one.
std::string statementState(SQLHSTMT stmt) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[512];
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message,
                                   sizeof message, &length))) {
    return "<none>";
  }
  return reinterpret_cast<char*>(state);
}

SQLHDESC descriptorOf(SQLHSTMT stmt, SQLINTEGER attribute) {
  SQLHDESC descriptor = SQL_NULL_HDESC;
  EXPECT_EQ(SQLGetStmtAttr(stmt, attribute, &descriptor, 0, nullptr), SQL_SUCCESS) << attribute;
  return descriptor;
}

TEST(OracleStatement, AllocatedPreparedAndFreedOnItsOwnCursor) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect("DSN=ora;UID=scott;PWD=tiger"))) << c.diag().text;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS) << c.diag().text;

  // The implicit descriptors; the row descriptor has nothing to tell before a preparation,
  // and an implicit descriptor cannot be freed.
  const SQLINTEGER kinds[] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC,
                              SQL_ATTR_IMP_PARAM_DESC};
  for (SQLINTEGER kind : kinds) {
    SCOPED_TRACE(kind);
    SQLHDESC descriptor = descriptorOf(stmt, kind);
    ASSERT_NE(descriptor, nullptr);
    SQLSMALLINT allocType = 0;
    EXPECT_EQ(SQLGetDescField(descriptor, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(allocType, SQL_DESC_ALLOC_AUTO);
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQLGetDescField(descriptor, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
  }
  SQLHDESC ird = descriptorOf(stmt, SQL_ATTR_IMP_ROW_DESC);
  ASSERT_NE(ird, nullptr);
  SQLSMALLINT columns = -1;
  EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &columns, 0, nullptr), SQL_ERROR);
  SQLCHAR state[6] = {};
  EXPECT_TRUE(
      SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DESC, ird, 1, state, nullptr, nullptr, 0, nullptr)));
  EXPECT_STREQ(reinterpret_cast<char*>(state), "HY007");
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, ird), SQL_ERROR);

  // A parameter described by the application lands in the Oracle parameter descriptor.
  SQLHDESC ipd = descriptorOf(stmt, SQL_ATTR_IMP_PARAM_DESC);
  ASSERT_EQ(SQLSetDescField(ipd, 2, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_VARCHAR), 0),
            SQL_SUCCESS);
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLGetDescField(ipd, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 2);

  // Preparing opens the statement's server cursor; nothing is parsed before the execution.
  const int opened = dsnSim()->count("call 2 (open cursor)");
  const int closed = dsnSim()->count("call 8 (close cursor)");
  ASSERT_EQ(SQLPrepare(stmt, text("SELECT DUMMY FROM DUAL"), SQL_NTS), SQL_SUCCESS)
      << statementState(stmt);
  EXPECT_TRUE(dsnSim()->waitLog("call 2 (open cursor)", opened + 1));
  // The execution opens the result on that cursor; closing the result keeps the cursor.
  EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS) << statementState(stmt);
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  SQLLEN rows = 0;
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &rows, 0, nullptr),
            SQL_ERROR);
  EXPECT_EQ(dsnSim()->count("call 2 (open cursor)"), opened + 1);

  // Freeing the statement closes its cursor on the server.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_TRUE(dsnSim()->waitLog("call 8 (close cursor)", closed + 1));
}

TEST(OracleStatement, DisconnectReleasesTheStatementsCursors) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect("DSN=ora;UID=scott;PWD=tiger"))) << c.diag().text;
  const int closed = dsnSim()->count("call 8 (close cursor)");
  SQLHSTMT first = SQL_NULL_HSTMT;
  SQLHSTMT second = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &first), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &second), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(first, text("SELECT 1 FROM dual"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(second, text("SELECT 2 FROM dual"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
  c.connected = false;
  EXPECT_TRUE(dsnSim()->waitLog("call 8 (close cursor)", closed + 2));
}

}  // namespace
