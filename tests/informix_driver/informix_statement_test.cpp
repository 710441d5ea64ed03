// Informix statements through the unixODBC Driver Manager against the protocol simulator: they
// allocate on a connection, answer and adjust their attributes, and free (and go with a
// disconnect) without a request to the server for a statement that never ran.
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

SQLULEN attribute(SQLHSTMT stmt, SQLINTEGER which) {
  SQLULEN value = 0;
  EXPECT_EQ(SQLGetStmtAttr(stmt, which, &value, 0, nullptr), SQL_SUCCESS) << stmtDiag(stmt);
  return value;
}

TEST(InformixStatement, AllocatesTakesItsAttributesAndFrees) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim())))) << c.diag().text;
  c.connected = true;
  const std::string before = dsnSim()->log();
  SQLHSTMT first = SQL_NULL_HSTMT;
  SQLHSTMT second = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &first), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &second), SQL_SUCCESS);

  // The driver's attributes 1048 and 1049 answer a 32-bit 0 and write nothing beyond it.
  for (const SQLINTEGER which : {1048, 1049}) {
    SCOPED_TRACE(which);
    std::uint8_t buffer[8];
    std::memset(buffer, 0xAB, sizeof buffer);
    ASSERT_EQ(SQLGetStmtAttr(first, which, buffer, sizeof buffer, nullptr), SQL_SUCCESS)
        << stmtDiag(first);
    const std::uint8_t expected[8] = {0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
  }

  // A static cursor under lock concurrency takes values, with 01S02; the other statement keeps
  // its own attributes.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(first, SQL_ATTR_CONCURRENCY,
                                           reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0)));
  ASSERT_EQ(attribute(first, SQL_ATTR_CONCURRENCY), static_cast<SQLULEN>(SQL_CONCUR_LOCK));
  ASSERT_EQ(SQLSetStmtAttr(first, SQL_ATTR_CURSOR_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS_WITH_INFO);
  std::string state;
  firstRecord(SQL_HANDLE_STMT, first, &state);
  EXPECT_EQ(state, "01S02");
  EXPECT_EQ(attribute(first, SQL_ATTR_CONCURRENCY), static_cast<SQLULEN>(SQL_CONCUR_VALUES));
  EXPECT_EQ(attribute(first, SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_STATIC));
  EXPECT_EQ(attribute(second, SQL_ATTR_CONCURRENCY), static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY));
  EXPECT_EQ(attribute(second, SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY));

  // A statement that never ran frees without a request; the other goes with the disconnect.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, first), SQL_SUCCESS);
  c.connected = false;
  const int logOffs = dsnSim()->count("log off");
  ASSERT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
  ASSERT_TRUE(dsnSim()->waitLog("log off", logOffs + 1));
  const std::string after = dsnSim()->log().substr(before.size());
  for (const char* request : {"prepared #", "closed #", "released #"}) {
    EXPECT_EQ(after.find(request), std::string::npos) << request << " in " << after;
  }
}

// SQLNativeSql answers the Informix text of the escape clauses (the framework writes a blank for
// each clause's opener), on the connection's database; a function the server lacks is 42000.
TEST(InformixStatement, NativeSqlGivesTheInformixText) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim())))) << c.diag().text;
  c.connected = true;
  const struct {
    const char* odbc;
    const char* informix;
  } cases[] = {
      {"SELECT * FROM t WHERE d = {d '2001-02-03'}", "SELECT * FROM t WHERE d =  '02/03/2001'"},
      {"{call p(?)}", " EXECUTE PROCEDURE p(?)"},
      {"{?=call f(?)}", " EXECUTE PROCEDURE ? = f(?)"},
      {"SELECT {fn DATABASE()} FROM t", "SELECT  'stores' FROM t"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.odbc);
    SQLCHAR out[256];
    std::memset(out, 0xAB, sizeof out);
    SQLINTEGER length = -1;
    ASSERT_EQ(SQLNativeSql(c.dbc, text(row.odbc), SQL_NTS, out, sizeof out, &length), SQL_SUCCESS)
        << c.diag().text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), row.informix);
    EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(row.informix)));
  }
  SQLCHAR out[64];
  SQLINTEGER length = 0;
  ASSERT_EQ(
      SQLNativeSql(c.dbc, text("SELECT {fn FLOOR(x)} FROM t"), SQL_NTS, out, sizeof out, &length),
      SQL_ERROR);
  EXPECT_EQ(c.diag().state, "42000");
}

}  // namespace
