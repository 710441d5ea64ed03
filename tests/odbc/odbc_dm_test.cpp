// The framework through the real unixODBC Driver Manager: the test driver library registered in
// a private odbcinst.ini, connected by data source and by connection string, information values
// of each kind, connection attributes, diagnostics, many connects in one process, statements and
// explicit descriptors.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dm_fixture.h"

namespace {

[[maybe_unused]] ::testing::Environment* const files =
    ::testing::AddGlobalTestEnvironment(new DriverManagerFiles);

SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// An environment and a connection handle of the Driver Manager.
class DriverManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  // A test may end connected or not: the disconnect's answer depends on that, the frees must
  // succeed either way.
  void TearDown() override {
    SQLDisconnect(dbc);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }
  // The SQLSTATEs of the connection's records, read to the end (SQL_NO_DATA).
  std::vector<std::string> states() {
    std::vector<std::string> result;
    for (SQLSMALLINT i = 1;; ++i) {
      SQLCHAR state[6] = {};
      SQLCHAR message[600];
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      SQLRETURN rc =
          SQLGetDiagRec(SQL_HANDLE_DBC, dbc, i, state, &native, message, sizeof message, &length);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc) || i > 50) {
        ADD_FAILURE() << "diagnostic loop did not end";
        break;
      }
      result.push_back(reinterpret_cast<char*>(state));
      lastMessage = reinterpret_cast<char*>(message);
    }
    return result;
  }
  std::string infoText(SQLUSMALLINT type, SQLSMALLINT room = 256,
                       SQLRETURN expected = SQL_SUCCESS) {
    std::vector<char> buffer(static_cast<std::size_t>(room) + 1, 'x');
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetInfo(dbc, type, buffer.data(), room, &length), expected) << type;
    lastLength = length;
    return buffer.data();
  }
  template <typename T>
  T info(SQLUSMALLINT type) {
    T value = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
    return value;
  }
  SQLUINTEGER attr(SQLINTEGER attribute) {
    SQLUINTEGER value = 0xDEAD;
    EXPECT_EQ(SQLGetConnectAttr(dbc, attribute, &value, sizeof value, nullptr), SQL_SUCCESS)
        << attribute;
    return value;
  }

  // Connects to the data source and executes `sql` on a new statement whose result the test
  // driver's script gives (its private statement attribute 16385).
  void executeScripted(const char* script, const char* sql, SQLHSTMT* stmt) {
    ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << (states(), lastMessage);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(*stmt, 16385, text(script), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(*stmt, text(sql), SQL_NTS), SQL_SUCCESS);
  }

  // The SQLSTATE of a statement's first record, "" without one.
  static std::string firstState(SQLHSTMT stmt) {
    SQLCHAR state[6] = {};
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, nullptr, nullptr, 0, nullptr);
    return std::string(reinterpret_cast<char*>(state));
  }

  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC dbc = SQL_NULL_HANDLE;
  std::string lastMessage;
  SQLSMALLINT lastLength = 0;
};

TEST_F(DriverManager, ConnectsByDataSourceAndAnswersInformationOfEachKind) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  // Texts: a driver resource text, the driver's file name, derived answers, the default table.
  EXPECT_EQ(infoText(SQL_DBMS_NAME), "TST");
  EXPECT_EQ(infoText(SQL_DBMS_VER), "01.00.0000");
  EXPECT_EQ(infoText(SQL_DRIVER_NAME), "libdrvtest.so");
  EXPECT_EQ(infoText(SQL_DATA_SOURCE_NAME), "drvtest");
  EXPECT_EQ(infoText(SQL_USER_NAME), "scott");
  EXPECT_EQ(infoText(SQL_SEARCH_PATTERN_ESCAPE), "\\");
  // A cut text: the Driver Manager passes the warning and the full length on.
  EXPECT_EQ(infoText(SQL_DBMS_VER, 4, SQL_SUCCESS_WITH_INFO), "01.");
  EXPECT_EQ(lastLength, 10);
  EXPECT_EQ(states(), (std::vector<std::string>{"01004"}));
  // 16-bit and 32-bit numbers and masks.
  EXPECT_EQ(info<SQLUSMALLINT>(SQL_TXN_CAPABLE), SQL_TC_DML);
  EXPECT_EQ(info<SQLUSMALLINT>(SQL_MAX_CATALOG_NAME_LEN), 0);
  EXPECT_EQ(info<SQLUINTEGER>(SQL_DEFAULT_TXN_ISOLATION),
            static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
  EXPECT_EQ(info<SQLUINTEGER>(SQL_GETDATA_EXTENSIONS), 11u);

  // The Driver Manager answers SQLGetFunctions from the exports and the driver's answer.
  SQLUSMALLINT supported = 7;
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLGETINFO, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLFETCH, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLBULKOPERATIONS, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);
}

TEST_F(DriverManager, ConnectsByStringAndReturnsTheCompletedString) {
  SQLCHAR out[512] = {};
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, text("DRIVER=DrvTest;UID=u;PWD={p;w};SRV=host1"),
                             SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS)
      << (states(), lastMessage);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "DRIVER=DrvTest;UID=u;PWD={p;w};SRV=host1");
  EXPECT_EQ(infoText(SQL_USER_NAME), "u");
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  // An attribute nobody reads comes back as a warning.
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, text("DSN=drvtest;Colour=blue"), SQL_NTS, out,
                             sizeof out, &length, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(), (std::vector<std::string>{"01S00"}));
  EXPECT_NE(lastMessage.find("Colour"), std::string::npos) << lastMessage;
}

TEST_F(DriverManager, AMissingPasswordFailsWithoutPrompting) {
  SQLCHAR out[256];
  SQLSMALLINT length = 0;
  for (SQLUSMALLINT completion : {SQL_DRIVER_NOPROMPT, SQL_DRIVER_COMPLETE}) {
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, text("DSN=nologon;UID=u"), SQL_NTS, out, sizeof out,
                               &length, completion),
              SQL_ERROR);
    EXPECT_EQ(states(), (std::vector<std::string>{"28000"}));
  }
  EXPECT_EQ(SQLConnect(dbc, text("nologon"), SQL_NTS, text("u"), SQL_NTS, text("p"), SQL_NTS),
            SQL_SUCCESS);
}

TEST_F(DriverManager, AttributesSetBeforeAndAfterConnecting) {
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(7), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  EXPECT_EQ(attr(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(attr(SQL_ATTR_LOGIN_TIMEOUT), 7u);
  EXPECT_EQ(attr(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                              reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0),
            SQL_SUCCESS);
  EXPECT_EQ(attr(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                              reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0),
            SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"HYC00"}));
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS);
  EXPECT_EQ(attr(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
}

TEST_F(DriverManager, BrowsesToAConnectionAndADisconnectEndsABrowse) {
  SQLCHAR out[512] = {};
  SQLSMALLINT length = 0;
  auto browse = [&](const char* in) {
    out[0] = '\0';
    return SQLBrowseConnect(dbc, text(in), SQL_NTS, out, sizeof out, &length);
  };
  const std::string prompt = "SRV:Server=?;UID:LogonID=?;*MODE:Mode={fast,safe};PWD:Password=?;";
  ASSERT_EQ(browse("DSN=drvtest"), SQL_NEED_DATA) << (states(), lastMessage);
  EXPECT_EQ(reinterpret_cast<char*>(out), prompt);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(prompt.size()));
  // Part of the level: the rest is asked for.
  ASSERT_EQ(browse("SRV=host1"), SQL_NEED_DATA);
  EXPECT_STREQ(reinterpret_cast<char*>(out),
               "UID:LogonID=?;*MODE:Mode={fast,safe};PWD:Password=?;");
  ASSERT_EQ(browse("UID=u;PWD={p;w}"), SQL_SUCCESS) << (states(), lastMessage);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "SRV=host1;UID=u;PWD={p;w};DSN=drvtest;");
  EXPECT_EQ(infoText(SQL_USER_NAME), "u");
  EXPECT_EQ(infoText(SQL_DATA_SOURCE_NAME), "drvtest");
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  // A disconnect in the middle of a browse ends it; the next browse starts again.
  ASSERT_EQ(browse("DSN=drvtest;SRV=host2"), SQL_NEED_DATA);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
  ASSERT_EQ(browse("DSN=drvtest"), SQL_NEED_DATA);
  EXPECT_EQ(reinterpret_cast<char*>(out), prompt);
}

TEST_F(DriverManager, NativeSqlReturnsTheTextTheDriverWouldSend) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLUSMALLINT supported = 0;
  ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLNATIVESQL, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);

  // Without escape clauses the text comes back as it is; a cut text keeps its full length.
  const char* plain = "SELECT a FROM t WHERE b = '{d x}' -- {fn y}";
  SQLCHAR out[64];
  SQLINTEGER length = 0;
  ASSERT_EQ(SQLNativeSql(dbc, text(plain), SQL_NTS, out, sizeof out, &length), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(out), plain);
  EXPECT_EQ(length, 43);
  EXPECT_EQ(SQLNativeSql(dbc, text(plain), SQL_NTS, out, 10, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "SELECT a ");
  EXPECT_EQ(length, 43);
  EXPECT_EQ(states(), (std::vector<std::string>{"01004"}));

  // The test driver writes no native escapes: the framework says so; a malformed clause is a
  // syntax error.
  EXPECT_EQ(SQLNativeSql(dbc, text("SELECT {d '2001-12-31'}"), SQL_NTS, out, sizeof out, &length),
            SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"42000"}));
  EXPECT_EQ(SQLNativeSql(dbc, text("SELECT {fn UCASE(a)"), SQL_NTS, out, sizeof out, &length),
            SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"42000"}));
}

TEST_F(DriverManager, ManyConnectsInOneProcessLoadAndReleaseTheDriver) {
  // Each round makes and frees the Driver Manager's environment, so the driver's environment and
  // connection are made and freed each time; the sanitizer build watches for leaks.
  TearDown();
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    SQLRETURN rc = round % 2 == 0
                       ? SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0)
                       : SQLDriverConnect(dbc, nullptr, text("DRIVER=DrvTest;UID=u;PWD=p"), SQL_NTS,
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    ASSERT_EQ(rc, SQL_SUCCESS) << "round " << round;
    ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << "round " << round;
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }
  SetUp();
}

// The statement's four descriptors as the Driver Manager hands them out.
SQLHDESC descriptorOf(SQLHSTMT statement, SQLINTEGER attribute) {
  SQLHDESC descriptor = SQL_NULL_HDESC;
  EXPECT_EQ(SQLGetStmtAttr(statement, attribute, &descriptor, 0, nullptr), SQL_SUCCESS);
  return descriptor;
}

TEST_F(DriverManager, ColumnsAreBoundThroughAnExplicitDescriptor) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  SQLHDESC desc = SQL_NULL_HDESC;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);

  // The binding of column 1 goes into the explicit descriptor; a copy into the statement's own
  // ARD takes it over. The implementation row descriptor cannot be read before anything was
  // prepared.
  SQLINTEGER values[7] = {};
  SQLLEN lengths[7] = {};
  SQLLEN offset = 0;
  ASSERT_EQ(
      SQLSetDescRec(desc, 1, SQL_C_LONG, 0, sizeof(SQLINTEGER), 0, 0, values, lengths, lengths),
      SQL_SUCCESS);
  const SQLHDESC implicitArd = descriptorOf(stmt, SQL_ATTR_APP_ROW_DESC);
  ASSERT_EQ(SQLCopyDesc(desc, implicitArd), SQL_SUCCESS);
  SQLPOINTER data = nullptr;
  ASSERT_EQ(SQLGetDescField(implicitArd, 1, SQL_DESC_DATA_PTR, &data, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(data, values);
  SQLSMALLINT count = 0;
  EXPECT_EQ(SQLGetDescField(descriptorOf(stmt, SQL_ATTR_IMP_ROW_DESC), 0, SQL_DESC_COUNT, &count, 0,
                            nullptr),
            SQL_ERROR);

  ASSERT_EQ(SQLSetDescField(desc, 0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(7), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(desc, 0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  SQLSMALLINT allocType = 0;
  ASSERT_EQ(SQLGetDescField(desc, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(allocType, SQL_DESC_ALLOC_USER);

  // The statement's rows now go through it: the driver answers the row attributes from the
  // descriptor the statement uses.
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS);
  EXPECT_EQ(descriptorOf(stmt, SQL_ATTR_APP_ROW_DESC), desc);
  SQLULEN arraySize = 0;
  SQLPOINTER offsetPtr = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offsetPtr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(arraySize, 7u);
  EXPECT_EQ(offsetPtr, &offset);

  // Freed while in use: the statement goes back to its own descriptor.
  ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
  EXPECT_EQ(descriptorOf(stmt, SQL_ATTR_APP_ROW_DESC), implicitArd);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offsetPtr, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(arraySize, 1u);
  EXPECT_EQ(offsetPtr, nullptr);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

TEST_F(DriverManager, StatementsAreClosedCancelledScriptedAndFreed) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  auto stmtStates = [&] {
    std::vector<std::string> result;
    for (SQLSMALLINT i = 1; i < 50; ++i) {
      SQLCHAR state[6] = {};
      if (!SQL_SUCCEEDED(
              SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, state, nullptr, nullptr, 0, nullptr))) {
        break;
      }
      result.push_back(reinterpret_cast<char*>(state));
    }
    return result;
  };
  // Nothing open: no cursor to close; cancel and close succeed and change nothing.
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
  EXPECT_EQ(stmtStates(), (std::vector<std::string>{"24000"}));
  EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  // The test driver's statements take a script through a private attribute.
  EXPECT_EQ(SQLSetStmtAttr(stmt, 16385, text("columns=ID:4;rows=1,2;rowcount=2"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(SQLSetStmtAttr(stmt, 16385, text("colour=blue"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmtStates(), (std::vector<std::string>{"HY000"}));
  // An implementation descriptor is not the application's to set or free.
  EXPECT_EQ(
      SQLSetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, descriptorOf(stmt, SQL_ATTR_APP_ROW_DESC), 0),
      SQL_ERROR);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, descriptorOf(stmt, SQL_ATTR_APP_ROW_DESC)), SQL_ERROR);

  // A disconnect frees the statements and descriptors still open.
  SQLHSTMT second = SQL_NULL_HSTMT;
  SQLHDESC desc = SQL_NULL_HDESC;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &second), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(second, SQL_ATTR_APP_PARAM_DESC, desc, 0), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

// The SQLSTATEs of a statement's (or another handle's) records, read to the end.
std::vector<std::string> statementStates(SQLHANDLE statement,
                                         SQLSMALLINT handleType = SQL_HANDLE_STMT) {
  std::vector<std::string> result;
  for (SQLSMALLINT i = 1; i < 50; ++i) {
    SQLCHAR state[6] = {};
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(handleType, statement, i, state, nullptr, nullptr, 0, nullptr))) {
      break;
    }
    result.push_back(reinterpret_cast<char*>(state));
  }
  return result;
}

TEST_F(DriverManager, StatementAttributesScrollOptionsAndCursorNames) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLHSTMT other = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
  const std::vector<std::string> changed = {"01S02"};

  // An SQLULEN attribute keeps bits above 32 and is written whole, in the ODBC 3 form and in
  // the ODBC 2 form that the Driver Manager maps onto it.
  const SQLULEN wide = 0x100000005ull;
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(wide), 0),
            SQL_SUCCESS);
  SQLULEN value = ~SQLULEN{0};
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, wide);
  ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 7), SQL_SUCCESS);
  value = ~SQLULEN{0};
  ASSERT_EQ(SQLGetStmtOption(stmt, SQL_ROWSET_SIZE, &value), SQL_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(SQLSetStmtOption(stmt, SQL_KEYSET_SIZE, 100), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statementStates(stmt), changed);
  value = ~SQLULEN{0};
  ASSERT_EQ(SQLGetStmtOption(stmt, SQL_KEYSET_SIZE, &value), SQL_SUCCESS);
  EXPECT_EQ(value, 0u);

  // The test driver offers forward-only cursors, read-only and optimistic (values)
  // concurrency.
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                           reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statementStates(stmt), changed);
  EXPECT_EQ(
      SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0),
      SQL_SUCCESS_WITH_INFO);
  value = 0;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY));
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, static_cast<SQLULEN>(SQL_CONCUR_VALUES));
  ASSERT_EQ(SQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 10),
            SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(SQLSetScrollOptions(stmt, SQL_CONCUR_LOCK, SQL_SCROLL_FORWARD_ONLY, 1), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HYC00"}));

  // Cursor names: a statement without one answers the name the driver gives it ("SQL_CUR" and
  // eight hexadecimal digits), and keeps it through an execution; one per connection in any
  // letter case; a cut name keeps its full length.
  SQLCHAR name[16] = {};
  SQLSMALLINT length = -1;
  ASSERT_EQ(SQLGetCursorName(other, name, sizeof name, &length), SQL_SUCCESS);
  const std::string generated = reinterpret_cast<char*>(name);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(generated.rfind("SQL_CUR", 0), 0u) << generated;
  EXPECT_EQ(generated.find_first_not_of("0123456789ABCDEF", 7), std::string::npos) << generated;
  ASSERT_EQ(SQLSetStmtAttr(other, 16385, text("columns=ID:4:10:10;rows=1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(other, text("SELECT id FROM t"), SQL_NTS), SQL_SUCCESS);
  std::memset(name, 0, sizeof name);
  ASSERT_EQ(SQLGetCursorName(other, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(name), generated);
  ASSERT_EQ(SQLFreeStmt(other, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLSetCursorName(stmt, text("MyCursor"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLSetCursorName(other, text("MYCURSOR"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(statementStates(other), (std::vector<std::string>{"34000"}));
  EXPECT_EQ(SQLSetCursorName(other, text("SQL_CUR1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(statementStates(other), (std::vector<std::string>{"34000"}));
  EXPECT_EQ(SQLGetCursorName(stmt, name, 5, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "MyCu");
  EXPECT_EQ(length, 8);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"01004"}));
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLSetCursorName(other, text("mycursor"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, other), SQL_SUCCESS);
}

TEST_F(DriverManager, APreparedStatementOpensTheTransactionThatSQLEndTranEnds) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLPrepare(stmt, text("UPDATE t SET a = ? WHERE CURRENT OF nosuch"), SQL_NTS),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "34000");
  EXPECT_EQ(SQLPrepare(stmt, text("SELECT {fn NOSUCH(a)} FROM t"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "42000");
  ASSERT_EQ(SQLPrepare(stmt, text("UPDATE t SET a = ?"), SQL_NTS), SQL_SUCCESS);

  // The prepare began a transaction, which keeps the connection until it ends.
  EXPECT_EQ(SQLDisconnect(dbc), SQL_ERROR);
  EXPECT_EQ(states(), (std::vector<std::string>{"25000"}));
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, text("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

TEST_F(DriverManager, ParametersAreBoundCountedAndDescribed) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO t VALUES (?, ?, 'x?')"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT count = -1;
  ASSERT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);

  // The test driver takes no output parameters: input-output is bound as input, and reads back
  // as asked.
  char value[16] = "it's";
  SQLLEN length = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, value,
                             sizeof value, &length),
            SQL_SUCCESS);
  SQLHDESC ipd = SQL_NULL_HDESC;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
  SQLSMALLINT direction = 0;
  ASSERT_EQ(SQLGetDescField(ipd, 2, SQL_DESC_PARAMETER_TYPE, &direction, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(direction, SQL_PARAM_INPUT_OUTPUT);
  SQLLEN octets = 0;
  ASSERT_EQ(SQLGetDescField(ipd, 2, SQL_DESC_LENGTH, &octets, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(octets, 15);
  EXPECT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, value,
                             sizeof value, &length),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "HY105");
  EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, value, -2,
                             &length),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "HY090");

  // Nothing describes the parameters, and no execution waits for data.
  SQLSMALLINT type = 0;
  EXPECT_EQ(SQLDescribeParam(stmt, 1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "HYC00");
  EXPECT_EQ(SQLDescribeParam(stmt, 3, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "07009");
  SQLPOINTER token = nullptr;
  EXPECT_EQ(SQLParamData(stmt, &token), SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "HY010");
  EXPECT_EQ(SQLPutData(stmt, value, 1), SQL_ERROR);
  EXPECT_EQ(firstState(stmt), "HY010");
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

TEST_F(DriverManager, ExecutionOverAParameterArrayAndItsRowCounts) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  SQLLEN count = -99;

  // A direct UPDATE: its count; a DELETE that touched nothing: SQL_NO_DATA and 0.
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, text("rowcount=3"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, text("rowcount=0"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, text("DELETE FROM t WHERE a = 9"), SQL_NTS), SQL_NO_DATA);
  ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 0);

  // Three parameter sets through the descriptors; the second fails at the driver.
  SQLINTEGER values[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, 4, 4};
  SQLUSMALLINT statuses[3] = {99, 99, 99};
  SQLULEN processed = 0;
  SQLHDESC apd = SQL_NULL_HDESC;
  SQLHDESC ipd = SQL_NULL_HDESC;
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescRec(apd, 1, SQL_C_LONG, 0, 4, 0, 0, values, lengths, lengths), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescRec(ipd, 1, SQL_INTEGER, 0, 4, 10, 0, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, text("rowcounts=1|2|3"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << (states(), lastMessage);
  EXPECT_EQ(processed, 3u);
  EXPECT_EQ(statuses[0], SQL_PARAM_SUCCESS);
  EXPECT_EQ(statuses[2], SQL_PARAM_SUCCESS);
  ASSERT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 6);
  // The statement's seventh execution is the second set of this run (five ran before).
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, text("rowcount=1;fail=executePreparedStmt@7"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  EXPECT_EQ(processed, 2u);
  EXPECT_EQ(statuses[0], SQL_PARAM_SUCCESS);
  EXPECT_EQ(statuses[1], SQL_PARAM_ERROR);
  EXPECT_EQ(statuses[2], SQL_PARAM_UNUSED);
  SQLLEN row = 0;
  ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

TEST_F(DriverManager, CatalogFunctionsInTheirAnsiAndWideForms) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  const auto wide = [](const char16_t* text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
  };

  // A catalog result is an open cursor with a generated name; another catalog call must wait
  // for it to close.
  ASSERT_EQ(SQLTables(stmt, nullptr, 0, text("S%"), SQL_NTS, text("%"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS)
      << statementStates(stmt).size();
  SQLCHAR name[32] = {};
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQLGetCursorName(stmt, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name)).rfind("SQL_CUR", 0), 0u);
  EXPECT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, text("EMP"), SQL_NTS, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"24000"}));
  // The driver keeps its cursor open, while the Driver Manager, after the failed call, counts
  // the statement as allocated and answers SQLCloseCursor itself; SQL_CLOSE reaches the driver.
  EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(
      SQLColumns(stmt, nullptr, 0, text("S"), SQL_NTS, text("EMP"), SQL_NTS, text("%"), SQL_NTS),
      SQL_SUCCESS);
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

  // The argument checks reach the application: a name one character over the maximum, a
  // catalog enumeration of a data source without catalogs, a null name under metadata id.
  const std::string longName(31, 'T');
  EXPECT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, text(longName.c_str()), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY090"}));
  EXPECT_EQ(SQLTables(stmt, text("%"), SQL_NTS, text(""), SQL_NTS, text(""), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HYC00"}));
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY009"}));
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0),
            SQL_SUCCESS);

  // The wide forms: the same answers. The limit counts the bytes of the driver's text, UTF-8
  // here, in which each of these characters takes two: fifteen of them are at the limit.
  const std::u16string atLimit(15, u'\u00C4');
  const std::u16string overLimit(16, u'\u00C4');
  ASSERT_EQ(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, wide(atLimit.c_str()), SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, wide(overLimit.c_str()), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY090"}));
  ASSERT_EQ(
      SQLTablesW(stmt, wide(u""), SQL_NTS, wide(u"%"), SQL_NTS, wide(u""), SQL_NTS, nullptr, 0),
      SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

TEST_F(DriverManager, CatalogResultsDescribeTheirColumns) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  // Name, type and nullability of each column as an application describes it; an ANSI
  // application gets the text columns as SQL_VARCHAR.
  const auto describe = [&](std::vector<std::string>* names, std::vector<SQLSMALLINT>* types,
                            std::vector<SQLSMALLINT>* nullables) {
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
      SQLCHAR name[64] = {};
      SQLSMALLINT type = 0, nullable = -1, digits = -1;
      SQLULEN size = 0;
      ASSERT_EQ(
          SQLDescribeCol(stmt, c, name, sizeof name, nullptr, &type, &size, &digits, &nullable),
          SQL_SUCCESS);
      names->push_back(reinterpret_cast<char*>(name));
      types->push_back(type);
      nullables->push_back(nullable);
    }
  };
  std::vector<std::string> names;
  std::vector<SQLSMALLINT> types, nullables;
  ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  describe(&names, &types, &nullables);
  EXPECT_EQ(names, (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE",
                                             "REMARKS"}));
  EXPECT_EQ(types, std::vector<SQLSMALLINT>(5, SQL_VARCHAR));
  EXPECT_EQ(nullables, std::vector<SQLSMALLINT>(5, SQL_NULLABLE));
  ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

  names.clear();
  types.clear();
  nullables.clear();
  ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  describe(&names, &types, &nullables);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                       "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",
                       "NUM_PREC_RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE",
                       "DATETIME_CODE", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"}));
  EXPECT_EQ(types, (std::vector<SQLSMALLINT>{12, 12, 12, 12, 5, 12, 4, 4, 5, 5, 5, 12, 12, 5, 4, 4,
                                             4, 12}));
  EXPECT_EQ(nullables,
            (std::vector<SQLSMALLINT>{1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// A result executed and fetched through the Driver Manager: a bound rowset with its statuses and
// count, a long value read in pieces after asking its length, and the end of the result.
TEST_F(DriverManager, AnExecutedResultIsFetchedInRowsetsAndPieces) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(
      SQLSetStmtAttr(stmt, 16385, text("columns=ID:4:10:10,DOC:-1:100;rows=1|abcdefghij,2|klm,3|~"),
                     SQL_NTS),
      SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("SELECT id, doc FROM t"), SQL_NTS), SQL_SUCCESS);

  SQLINTEGER ids[3] = {-7, -7, -7};
  SQLLEN idLengths[3] = {};
  SQLUSMALLINT statuses[3] = {99, 99, 99};
  SQLULEN fetched = 0;
  ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_LONG, ids, 0, idLengths), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], -7);
  EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[1], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[2], 99);
  // A forward-only cursor in blocks neither scrolls nor reads unbound columns.
  EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY106"}));
  char piece[8] = {};
  SQLLEN length = 0;
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY109"}));

  // One row at a time: the last rowset, short; the long value asked for its length first.
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("SELECT id, doc FROM t"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  // The Driver Manager refuses a null buffer itself; a zero-length one asks the length.
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, nullptr, 0, &length), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY009"}));
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, 0, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(length, 10);
  std::string doc;
  SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
  while (rc == SQL_SUCCESS_WITH_INFO) {
    rc = SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length);
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << rc;
    doc += piece;
  }
  EXPECT_EQ(doc, "abcdefghij");
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length), SQL_NO_DATA);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

// A row whose bound column was cut is fetched with information: its entry in the row-status
// array says so, the rows beside it (an exact fit, a NULL, one character short) keep their own.
TEST_F(DriverManager, ARowFetchedWithAWarningIsMarkedSoInTheRowStatusArray) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_NO_FATAL_FAILURE(
      executeScripted("columns=ID:4:10:10,NAME:12:20;rows=1|abcdefghij,2|klm,3|~,4|abcd",
                      "SELECT id, name FROM t", &stmt));

  char names[4][4];
  std::memset(names, 'x', sizeof names);
  SQLLEN lengths[4] = {};
  SQLUSMALLINT statuses[5] = {99, 99, 99, 99, 99};
  SQLULEN fetched = 0;
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], lengths), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"01004", "01004"}));
  EXPECT_EQ(fetched, 4u);
  const SQLUSMALLINT expected[5] = {SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS,
                                    SQL_ROW_SUCCESS_WITH_INFO, 99};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(statuses[row], expected[row]) << row;
  EXPECT_EQ(std::string(names[0], 4), std::string("abc\0", 4));
  EXPECT_EQ(std::string(names[1], 4), std::string("klm\0", 4));
  // (A NULL row's buffer is left undefined by ODBC.)
  EXPECT_EQ(std::string(names[3], 4), std::string("abc\0", 4));
  EXPECT_EQ(lengths[0], 10);
  EXPECT_EQ(lengths[1], 3);
  EXPECT_EQ(lengths[2], SQL_NULL_DATA);
  EXPECT_EQ(lengths[3], 4);

  // The same through SQLExtendedFetch's own status array.
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, reinterpret_cast<SQLPOINTER>(4), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("SELECT id, name FROM t"), SQL_NTS), SQL_SUCCESS);
  SQLUSMALLINT extended[4] = {99, 99, 99, 99};
  SQLULEN rows = 0;
  ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, extended), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(rows, 4u);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(extended[row], expected[row]) << row;
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);

  // ODBC 2 has no status for it: an ODBC 2 application's cut row is fetched with success.
  SQLHENV env2 = SQL_NULL_HENV;
  SQLHDBC dbc2 = SQL_NULL_HDBC;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env2), SQL_SUCCESS);
  ASSERT_EQ(
      SQLSetEnvAttr(env2, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
      SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env2, &dbc2), SQL_SUCCESS);
  ASSERT_EQ(SQLConnect(dbc2, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc2, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, text("columns=ID:4:10:10,NAME:12:20;rows=1|abcdefghij,2|k"),
                           SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, 2), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], lengths), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("SELECT id, name FROM t"), SQL_NTS), SQL_SUCCESS);
  std::fill(std::begin(extended), std::end(extended), 99);
  ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &rows, extended), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(extended[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(extended[1], SQL_ROW_SUCCESS);
  EXPECT_EQ(extended[2], 99);
  EXPECT_EQ(std::string(names[0], 4), std::string("abc\0", 4));
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc2), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc2), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env2), SQL_SUCCESS);
}

// Records are walked until SQL_NO_DATA; a name cut by the caller's buffer is reported.
TEST_F(DriverManager, DescriptorRecordsEndWithNoDataAndCutNamesWarn) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_NO_FATAL_FAILURE(
      executeScripted("columns=ID:4:10:10,NAME:12:20;rows=1|a", "SELECT id, name FROM t", &stmt));
  const SQLHDESC ird = descriptorOf(stmt, SQL_ATTR_IMP_ROW_DESC);
  const SQLHDESC ard = descriptorOf(stmt, SQL_ATTR_APP_ROW_DESC);

  std::vector<std::string> names;
  for (SQLSMALLINT number = 1; number < 10; ++number) {
    SQLCHAR name[32] = {};
    SQLSMALLINT length = -1;
    const SQLRETURN rc = SQLGetDescRec(ird, number, name, sizeof name, &length, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    if (rc == SQL_NO_DATA) break;
    ASSERT_EQ(rc, SQL_SUCCESS) << number;
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(reinterpret_cast<char*>(name))));
    names.emplace_back(reinterpret_cast<char*>(name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "NAME"}));
  // Past the count, through both functions and on a descriptor without records; the outputs
  // stay untouched. A negative number and a header field on a record stay errors.
  SQLSMALLINT type = 77;
  char field[8] = "xxxxxxx";
  SQLINTEGER fieldLength = 77;
  EXPECT_EQ(SQLGetDescField(ird, 3, SQL_DESC_NAME, field, sizeof field, &fieldLength), SQL_NO_DATA);
  EXPECT_EQ(SQLGetDescField(ard, 1, SQL_DESC_TYPE, &type, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(SQLGetDescRec(ard, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            SQL_NO_DATA);
  EXPECT_STREQ(field, "xxxxxxx");
  EXPECT_EQ(fieldLength, 77);
  EXPECT_EQ(type, 77);
  EXPECT_EQ(SQLGetDescField(ird, -1, SQL_DESC_NAME, field, sizeof field, &fieldLength), SQL_ERROR);
  EXPECT_EQ(SQLGetDescField(ard, 3, SQL_DESC_COUNT, &type, 0, nullptr), SQL_ERROR);

  // "NAME" in buffers of 5 (exact fit), 4 (one short) and 1 byte; a null buffer asks the length.
  struct Case {
    SQLSMALLINT room;
    SQLRETURN rc;
    const char* text;
  };
  for (const Case& c : {Case{5, SQL_SUCCESS, "NAME"}, Case{4, SQL_SUCCESS_WITH_INFO, "NAM"},
                        Case{1, SQL_SUCCESS_WITH_INFO, ""}}) {
    char name[8] = "xxxxxxx";
    SQLINTEGER length = -1;
    EXPECT_EQ(SQLGetDescField(ird, 2, SQL_DESC_NAME, name, c.room, &length), c.rc) << c.room;
    // The text and its terminator, the rest of the buffer as it was.
    const std::size_t cut = std::strlen(c.text);
    EXPECT_EQ(std::string(name, 8), std::string(c.text) + '\0' + std::string(6 - cut, 'x') + '\0')
        << c.room;
    EXPECT_EQ(length, 4);
    EXPECT_EQ(statementStates(ird, SQL_HANDLE_DESC),
              c.rc == SQL_SUCCESS ? std::vector<std::string>{} : std::vector<std::string>{"01004"});
    char recName[8] = "xxxxxxx";
    SQLSMALLINT recLength = -1;
    EXPECT_EQ(SQLGetDescRec(ird, 2, reinterpret_cast<SQLCHAR*>(recName), c.room, &recLength,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              c.rc)
        << c.room;
    EXPECT_EQ(std::string(recName, 8), std::string(name, 8)) << c.room;
    EXPECT_EQ(recLength, 4);
  }
  SQLINTEGER length = -1;
  EXPECT_EQ(SQLGetDescField(ird, 2, SQL_DESC_NAME, nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// AppCodePage names the code page of the application's 8-bit text (the wide tests read what it
// changes): an ANSI application's bytes stay its own; a number that names no code page the
// system converts fails the connect with a clear message.
TEST_F(DriverManager, AppCodePageIsACodePageTheSystemConverts) {
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, text("DSN=drvtest;AppCodePage=1252"), SQL_NTS, nullptr,
                             0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, text("columns=NAME:12:20;rows=\x80\xE9"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("SELECT name FROM t"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  char bytes[8] = "xxxxxxx";
  SQLLEN length = 0;
  ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, bytes, sizeof bytes, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(bytes, 4), std::string("\x80\xE9\0x", 4));
  EXPECT_EQ(length, 2);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);

  for (const char* refused : {"DSN=drvtest;AppCodePage=12345", "DSN=drvtest;ACP=-5"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, text(refused), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_EQ(states(), (std::vector<std::string>{"HY000"}));
    EXPECT_NE(lastMessage.find(std::string("AppCodePage ") + (std::strrchr(refused, '=') + 1) +
                               " names no code page"),
              std::string::npos)
        << lastMessage;
  }
}

TEST_F(DriverManager, KeysTypesAndRowIdentifiersThroughTheDriverManager) {
  ASSERT_EQ(SQLConnect(dbc, text("drvtest"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << (states(), lastMessage);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  // The new catalog entries reach the driver through the Driver Manager.
  const char* script = "rows=C|S|EMP|B|2|PK,C|S|EMP|A|1|PK";
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, const_cast<char*>(script), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLPrimaryKeys(stmt, nullptr, 0, text("S"), SQL_NTS, text("EMP"), SQL_NTS),
            SQL_SUCCESS);

  // The result is an open cursor (rows are fetched once fetching is exported).
  SQLCHAR name[32] = {};
  SQLSMALLINT length = 0;
  ASSERT_EQ(SQLGetCursorName(stmt, name, sizeof name, &length), SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name)).rfind("SQL_CUR", 0), 0u);
  EXPECT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"24000"}));
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

  // A type code outside ODBC that no row has; a table name the driver needs.
  ASSERT_EQ(SQLSetStmtAttr(stmt, 16385, const_cast<char*>("rows="), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLGetTypeInfo(stmt, 50), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY004"}));
  EXPECT_EQ(SQLColumnPrivileges(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(statementStates(stmt), (std::vector<std::string>{"HY009"}));
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

}  // namespace
