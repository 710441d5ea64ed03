// The Oracle driver's wide (UCS-2) entry points through the unixODBC Driver Manager against the
// simulator: information into buffers of every size (nothing written past the buffer, which the
// Driver Manager's own conversion of an 8-bit answer did), a statement prepared, described and
// executed with UCS-2 texts, and every wide catalog function answering with a diagnostic of its
// own when it fails.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "odbc_fixture.h"

using odbctest::Connection;

namespace {

SQLWCHAR* wide(const char16_t* text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
}
std::u16string unitsOf(const SQLWCHAR* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Connects through SQLDriverConnectW (a wide application) or SQLDriverConnect (an ANSI one).
SQLRETURN connect(Connection& c, bool wideConnect) {
  SQLRETURN rc;
  if (wideConnect) {
    SQLWCHAR out[512];
    SQLSMALLINT length = 0;
    rc = SQLDriverConnectW(c.dbc, nullptr, wide(u"DSN=ora;UID=scott;PWD=tiger"), SQL_NTS, out, 512,
                           &length, SQL_DRIVER_NOPROMPT);
    c.connected = SQL_SUCCEEDED(rc);
  } else {
    rc = c.driverConnect("DSN=ora;UID=scott;PWD=tiger");
  }
  return rc;
}

// The handle's first record through SQLGetDiagRecW: its state and message ("" without one).
std::pair<std::u16string, std::u16string> firstRecord(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {};
  SQLWCHAR message[512] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, nullptr, message, 512, &length))) {
    return {};
  }
  return {unitsOf(state), unitsOf(message)};
}

TEST(OracleWide, InformationIntoBuffersOfEverySize) {
  constexpr std::size_t kCanary = 0xAB;
  const std::u16string name = u"Oracle";
  for (const bool wideConnect : {false, true}) {
    SCOPED_TRACE(wideConnect ? "wide connect" : "ANSI connect");
    Connection c;
    ASSERT_TRUE(SQL_SUCCEEDED(connect(c, wideConnect))) << c.diag().text;
    for (SQLSMALLINT size = 0; size <= 16; ++size) {
      SCOPED_TRACE(size);
      unsigned char buffer[40];
      std::memset(buffer, kCanary, sizeof buffer);
      SQLSMALLINT length = -1;
      const SQLRETURN rc = SQLGetInfoW(c.dbc, SQL_DBMS_NAME, buffer, size, &length);
      for (std::size_t i = static_cast<std::size_t>(size); i < sizeof buffer; ++i) {
        ASSERT_EQ(buffer[i], kCanary) << "byte " << i << " written";
      }
      if (size % 2 != 0) {
        // A wide buffer holds whole characters: an odd length is refused.
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(firstRecord(SQL_HANDLE_DBC, c.dbc).first, u"HY090");
        continue;
      }
      EXPECT_EQ(length, 12);  // the whole name in bytes, however much fitted
      // Characters that fit beside the terminator.
      const std::size_t room = size == 0 ? 0 : static_cast<std::size_t>(size / 2 - 1);
      const std::size_t fits = std::min(room, name.size());
      if (room >= name.size()) {
        EXPECT_EQ(rc, SQL_SUCCESS);
      } else {
        EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(firstRecord(SQL_HANDLE_DBC, c.dbc).first, u"01004");
      }
      if (size == 0) continue;
      std::u16string got(reinterpret_cast<const char16_t*>(buffer), size / 2);
      EXPECT_EQ(got, name.substr(0, fits) + u'\0' + std::u16string(size / 2 - fits - 1, u'\xABAB'));
    }
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetInfoW(c.dbc, SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 12);
  }
}

TEST(OracleWide, AStatementPreparedDescribedAndExecutedInUcs2) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(connect(c, true))) << c.diag().text;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepareW(stmt, wide(u"SELECT DUMMY FROM DUAL"), SQL_NTS), SQL_SUCCESS)
      << std::string(firstRecord(SQL_HANDLE_STMT, stmt).first.begin(),
                     firstRecord(SQL_HANDLE_STMT, stmt).first.end());
  SQLWCHAR name[16] = {};
  SQLSMALLINT length = -1;
  SQLSMALLINT type = 0;
  ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 16, &length, &type, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(name), u"DUMMY");
  EXPECT_EQ(length, 5);
  SQLWCHAR label[16] = {};
  SQLSMALLINT bytes = -1;
  ASSERT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_NAME, label, sizeof label, &bytes, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(unitsOf(label), u"DUMMY");
  EXPECT_EQ(bytes, 10);
  EXPECT_EQ(SQLExecute(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

  // A statement the server refuses: its error read in UCS-2.
  EXPECT_EQ(SQLExecDirectW(stmt, wide(u"SELECT * FROM NO_SUCH_TABLE_\u00c4"), SQL_NTS), SQL_ERROR);
  const auto record = firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(record.first.size(), 5u);
  EXPECT_NE(record.second.find(u"ORA-"), std::u16string::npos);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// Each wide catalog function reaches the driver; one that fails tells why with a record of its
// own (never the Driver Manager's "did not supply an error").
TEST(OracleWide, CatalogFunctionsAnswerWithTheirOwnDiagnostics) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(connect(c, true))) << c.diag().text;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  SQLWCHAR* const schema = wide(u"SCOTT");
  SQLWCHAR* const table = wide(u"EMP");
  const std::vector<std::pair<const char*, std::function<SQLRETURN()>>> calls = {
      {"SQLTablesW",
       [&] { return SQLTablesW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, nullptr, 0); }},
      {"SQLColumnsW",
       [&] { return SQLColumnsW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, nullptr, 0); }},
      {"SQLPrimaryKeysW",
       [&] { return SQLPrimaryKeysW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS); }},
      {"SQLForeignKeysW",
       [&] {
         return SQLForeignKeysW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, nullptr, 0,
                                nullptr, 0, nullptr, 0);
       }},
      {"SQLTablePrivilegesW",
       [&] { return SQLTablePrivilegesW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS); }},
      {"SQLColumnPrivilegesW",
       [&] {
         return SQLColumnPrivilegesW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, nullptr, 0);
       }},
      {"SQLProceduresW",
       [&] { return SQLProceduresW(stmt, nullptr, 0, schema, SQL_NTS, nullptr, 0); }},
      {"SQLProcedureColumnsW",
       [&] {
         return SQLProcedureColumnsW(stmt, nullptr, 0, schema, SQL_NTS, nullptr, 0, nullptr, 0);
       }},
      {"SQLStatisticsW",
       [&] {
         return SQLStatisticsW(stmt, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, SQL_INDEX_ALL,
                               SQL_QUICK);
       }},
      {"SQLSpecialColumnsW",
       [&] {
         return SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, schema, SQL_NTS, table,
                                   SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
       }},
      {"SQLGetTypeInfoW", [&] { return SQLGetTypeInfoW(stmt, SQL_ALL_TYPES); }},
  };
  for (const auto& [function, call] : calls) {
    SCOPED_TRACE(function);
    const SQLRETURN rc = call();
    if (rc == SQL_ERROR) {
      const auto record = firstRecord(SQL_HANDLE_STMT, stmt);
      EXPECT_EQ(record.first.size(), 5u);
      EXPECT_EQ(record.second.find(u"did not supply"), std::u16string::npos);
    } else {
      EXPECT_TRUE(SQL_SUCCEEDED(rc)) << rc;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

}  // namespace
