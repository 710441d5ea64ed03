// Positioned UPDATE and DELETE through the unixODBC Driver Manager against the simulator: over
// a keyset cursor the statement reaches the server as a condition on the current row's ROWID,
// taken at each execution; over a forward-only cursor the framework's key emulation serves.
#include <cstring>
#include <map>
#include <string>

#include "odbc_fixture.h"

using odbctest::Connection;
using odbctest::dsnSim;
using odbctest::stmtDiag;
using odbctest::text;

namespace {

class OraclePositioned : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect("DSN=ora;UID=scott;PWD=tiger"))) << c.diag().text;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &cursor), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &change), SQL_SUCCESS);
    exec(change, "CREATE TABLE PC (A NUMBER(5), B VARCHAR2(10), C CLOB)");
    for (const char* row :
         {"(1, 'one', NULL)", "(2, 'two', NULL)", "(3, 'three', NULL)", "(4, 'four', NULL)"}) {
      exec(change, std::string("INSERT INTO PC VALUES ") + row);
    }
  }
  void TearDown() override {
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, cursor), SQL_SUCCESS);
    exec(change, "DROP TABLE PC");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, change), SQL_SUCCESS);
  }

  void exec(SQLHSTMT stmt, const std::string& sql) {
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    const SQLRETURN rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << sql << ": " << stmtDiag(stmt);
  }
  // Opens the cursor "PCUR" of `type` over PC in key order, FOR UPDATE.
  void openCursor(SQLULEN type) {
    ASSERT_EQ(SQLSetStmtAttr(cursor, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetCursorName(cursor, text("PCUR"), SQL_NTS), SQL_SUCCESS);
    const SQLRETURN rc =
        SQLExecDirect(cursor, text("SELECT A, B FROM PC ORDER BY A FOR UPDATE"), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmtDiag(cursor);
    SQLULEN actual = 0;
    ASSERT_EQ(SQLGetStmtAttr(cursor, SQL_ATTR_CURSOR_TYPE, &actual, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(actual, type);
  }
  // Moves the cursor to the next row, which must be the row of key `key`.
  void next(int key) {
    ASSERT_EQ(SQLFetchScroll(cursor, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmtDiag(cursor);
    SQLINTEGER a = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(cursor, 1, SQL_C_SLONG, &a, 0, &length), SQL_SUCCESS) << stmtDiag(cursor);
    ASSERT_EQ(a, key);
  }
  // The table's rows as key -> B, and "/" and C when C is not NULL, read on a statement of
  // their own.
  std::map<int, std::string> rows() {
    std::map<int, std::string> result;
    SQLHSTMT read = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &read), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(read, text("SELECT A, B, C FROM PC"), SQL_NTS), SQL_SUCCESS)
        << stmtDiag(read);
    while (SQLFetch(read) == SQL_SUCCESS) {
      SQLINTEGER a = 0;
      char b[16] = {};
      std::string clob(8000, '\0');
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetData(read, 1, SQL_C_SLONG, &a, 0, &length), SQL_SUCCESS);
      EXPECT_EQ(SQLGetData(read, 2, SQL_C_CHAR, b, sizeof b, &length), SQL_SUCCESS);
      result[a] = b;
      EXPECT_EQ(
          SQLGetData(read, 3, SQL_C_CHAR, clob.data(), static_cast<SQLLEN>(clob.size()), &length),
          SQL_SUCCESS);
      if (length > 0) result[a] += "/" + clob.substr(0, static_cast<std::size_t>(length));
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, read), SQL_SUCCESS);
    return result;
  }
  // Binds text `v` (copied into `value`) as parameter 1 of the second statement.
  void bindValue(const char* v) {
    std::strcpy(value, v);
    ASSERT_EQ(SQLBindParameter(change, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value,
                               sizeof value, &valueLength),
              SQL_SUCCESS);
  }
  // How often the server was given exactly `sql`.
  static int received(const std::string& sql) { return dsnSim()->count("text '" + sql + "'"); }

  Connection c;
  SQLHSTMT cursor = SQL_NULL_HSTMT;
  SQLHSTMT change = SQL_NULL_HSTMT;
  char value[11] = {};
  SQLLEN valueLength = SQL_NTS;
};

TEST_F(OraclePositioned, OverAKeysetCursorTheCurrentRowIsFoundByItsRowId) {
  openCursor(SQL_CURSOR_KEYSET_DRIVEN);
  next(1);
  next(2);
  // Prepared once on row 2; each execution takes the row the cursor is on then.
  bindValue("TWO");
  ASSERT_EQ(SQLPrepare(change, text("UPDATE PC SET B = ? WHERE CURRENT OF PCUR"), SQL_NTS),
            SQL_SUCCESS)
      << stmtDiag(change);
  ASSERT_EQ(SQLExecute(change), SQL_SUCCESS) << stmtDiag(change);
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(change, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  next(3);
  std::strcpy(value, "THREE");  // into the bound buffer
  const int reruns = dsnSim()->count("call 4 re-execute");
  ASSERT_EQ(SQLExecute(change), SQL_SUCCESS) << stmtDiag(change);
  // The text went once; the second execution runs it again with its new values.
  EXPECT_EQ(received("UPDATE PC SET B = :V1 WHERE  ROWID = :COFC1"), 1);
  EXPECT_EQ(dsnSim()->count("call 4 re-execute") - reruns, 1);
  ASSERT_EQ(SQLFreeStmt(change, SQL_RESET_PARAMS), SQL_SUCCESS);

  // A large object written back goes into the same row.
  const std::string clob(5000, 'c');
  SQLLEN clobLength = static_cast<SQLLEN>(clob.size());
  ASSERT_EQ(SQLBindParameter(change, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, clob.size(),
                             0, const_cast<char*>(clob.data()), 0, &clobLength),
            SQL_SUCCESS);
  exec(change, "UPDATE PC SET C = ? WHERE CURRENT OF PCUR");
  EXPECT_EQ(received("SELECT \"C\" FROM PC WHERE ROWID = :RDD1 FOR UPDATE"), 1);
  ASSERT_EQ(SQLFreeStmt(change, SQL_RESET_PARAMS), SQL_SUCCESS);

  next(4);
  exec(change, "DELETE FROM PC WHERE CURRENT OF PCUR");
  ASSERT_EQ(SQLRowCount(change, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(received("DELETE FROM PC WHERE  ROWID = :COFC1"), 1);
  const std::map<int, std::string> expected = {{1, "one"}, {2, "TWO"}, {3, "THREE/" + clob}};
  EXPECT_EQ(rows(), expected);

  // A cursor that has left its rows gives the positioned statement nothing to change.
  ASSERT_EQ(SQLFetchScroll(cursor, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
  ASSERT_EQ(SQLPrepare(change, text("DELETE FROM PC WHERE CURRENT OF PCUR"), SQL_NTS), SQL_SUCCESS)
      << stmtDiag(change);
  EXPECT_EQ(SQLExecute(change), SQL_ERROR);
  EXPECT_EQ(stmtDiag(change).substr(0, 5), "24000") << stmtDiag(change);
  EXPECT_EQ(rows(), expected);
}

TEST_F(OraclePositioned, OverAForwardOnlyCursorTheKeyColumnsAreCompared) {
  openCursor(SQL_CURSOR_FORWARD_ONLY);
  next(1);
  next(2);
  bindValue("TWO");
  const std::string::size_type before = dsnSim()->log().size();
  exec(change, "UPDATE PC SET B = ? WHERE CURRENT OF PCUR");
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(change, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  const std::string log = dsnSim()->log().substr(before);
  EXPECT_EQ(log.find(":COFC1"), std::string::npos) << log;
  EXPECT_NE(log.find("text 'UPDATE PC SET B = :V1 WHERE (\"A\" ="), std::string::npos) << log;
  const std::map<int, std::string> expected = {{1, "one"}, {2, "TWO"}, {3, "three"}, {4, "four"}};
  EXPECT_EQ(rows(), expected);
}

}  // namespace
