// The shared ODBC entry points in-process, without a Driver Manager, over a stub driver: the
// test connection of the framework's tests, whose answer for SQL_MAX_DRIVER_CONNECTIONS the test
// chooses. Checks handle allocation, the connection shared within the process with its use
// count, the WorkArounds value taken from outside input, and the diagnostic readers.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_driver.h"
#include "testdriver/test_driver.h"

namespace {

// The stub driver's connection: counts its objects, and answers 1 for SQL_MAX_DRIVER_CONNECTIONS
// when `answersOne` is set (the framework's default table answers 0).
int g_created = 0;
// Neither counter is reset between tests, so a test that uses them takes their value first and
// checks the difference.
int g_destroyed = 0;
// Read only when a StubConnection is constructed. A test must set it before the allocation it is
// meant for; changing it later has no effect on a connection that exists.
bool g_answersOne = true;

// The table has one entry and names the framework's own table beside it. Both objects are static
// because a connection keeps the table's address in m_infoTable, so the table has to outlive every
// connection that points to it.
const BaseInfoTable& oneConnectionTable() {
  static const BaseInfoEntry entries[] = {baseInfoNumber16(SQL_MAX_DRIVER_CONNECTIONS, 1)};
  static const BaseInfoTable table = {1, &testDriverInfoTable(), entries};
  return table;
}

class StubConnection : public TestConnection {
 public:
  // The base constructor runs first, so the assignment here replaces whatever table pointer it
  // left. With the flag false that pointer stays as the base set it.
  explicit StubConnection(BaseEnv* env) : TestConnection(env) {
    ++g_created;
    if (g_answersOne) m_infoTable = &oneConnectionTable();
  }
  // Counting here lets a test tell a free that destroyed the object from one that only dropped a
  // holder, since both return SQL_SUCCESS.
  ~StubConnection() override { ++g_destroyed; }
};

// The ODBC prototypes take SQLCHAR* even for input texts, hence the cast that drops const. A
// string literal passed through here may be read but not written; an output argument needs a real
// buffer, as `buffer` is in the null-handle test.
SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

}  // namespace

// This function and the next are defined outside the unnamed namespace, which is closed and
// reopened around them: they need external linkage so that the shared entry points can link to
// them.
OdbcDriverNumber odbcDriverNumber() { return OdbcDriverOracle; }
// Gives the entry points a StubConnection wherever they need a connection. The object belongs to
// them from then on: no test deletes it, the free by its last holder does.
BaseConnection* odbcNewConnection(BaseEnv* env) { return new StubConnection(env); }

namespace {

// The names of the Oracle driver's version script (its `global:` entries).
std::vector<std::string> exportedNames() {
  // DRVORA_MAP is the path of the script, set by the build. The reader goes line by line, starts
  // to collect at `global:` and stops at `local:`. An indented line `SQLFetch;` gives the name
  // `SQLFetch`; a line that does not start with SQL or does not end in a semicolon is passed over,
  // so the script must keep one name to a line.
  std::ifstream script(DRVORA_MAP);
  // EXPECT and not ASSERT, because an ASSERT can only be used in a function returning void. An
  // unreadable script gives an empty list, and the caller's counts then fail as well.
  EXPECT_TRUE(script.good()) << DRVORA_MAP;
  std::vector<std::string> names;
  std::string line;
  bool global = false;
  while (std::getline(script, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    // Only spaces count as indentation here. Since the line has a character other than a space
    // from this point on, `entry` is never empty and the call of back() below is valid.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string entry = line.substr(first);
    if (entry == "global:") global = true;
    // Tested before the line could be collected, so nothing from the `local:` part gets into the
    // list.
    if (entry == "local:") break;
    if (global && entry.rfind("SQL", 0) == 0 && entry.back() == ';') {
      names.push_back(entry.substr(0, entry.size() - 1));
    }
  }
  return names;
}

// The cast relies on SQLWCHAR being two bytes wide, like char16_t. As with text(), the result may
// only be read when it comes from a literal.
SQLWCHAR* wideText(const char16_t* s) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s));
}

// Every wide entry point of the shared source with a null handle where it takes one.
std::vector<std::pair<std::string, std::function<SQLRETURN()>>> wideCalls() {
  // These variables are static because the returned lambdas run after this function has ended. A
  // static is not captured by [=] but used in place, so the addresses taken in the calls stay
  // valid; `name` is copied, and the literal it points to lives as long as the program.
  static SQLWCHAR out[16];
  static SQLSMALLINT length;
  static SQLINTEGER number;
  static SQLLEN wide;
  static SQLSMALLINT small;
  SQLWCHAR* const name = wideText(u"T");
  // The first member of each pair must be the exact exported name: the null-handle test compares
  // it with the version script. An entry point added to the driver needs a line here or in the
  // 8-bit list.
  return {
      {"SQLConnectW",
       [=] { return SQLConnectW(SQL_NULL_HDBC, name, SQL_NTS, name, SQL_NTS, name, SQL_NTS); }},
      {"SQLDriverConnectW",
       [=] {
         return SQLDriverConnectW(SQL_NULL_HDBC, nullptr, wideText(u"DSN=x"), SQL_NTS, out, 16,
                                  &length, SQL_DRIVER_NOPROMPT);
       }},
      {"SQLBrowseConnectW",
       [=] {
         return SQLBrowseConnectW(SQL_NULL_HDBC, wideText(u"DSN=x"), SQL_NTS, out, 16, &length);
       }},
      {"SQLGetConnectAttrW",
       [=] { return SQLGetConnectAttrW(SQL_NULL_HDBC, SQL_ATTR_AUTOCOMMIT, &number, 0, nullptr); }},
      {"SQLSetConnectAttrW",
       [=] { return SQLSetConnectAttrW(SQL_NULL_HDBC, SQL_ATTR_AUTOCOMMIT, nullptr, 0); }},
      {"SQLGetInfoW", [=] { return SQLGetInfoW(SQL_NULL_HDBC, SQL_DBMS_NAME, out, 32, &length); }},
      {"SQLNativeSqlW",
       [=] { return SQLNativeSqlW(SQL_NULL_HDBC, name, SQL_NTS, out, 16, &number); }},
      {"SQLGetDiagRecW",
       [=] {
         return SQLGetDiagRecW(SQL_HANDLE_STMT, SQL_NULL_HANDLE, 1, out, &number, out, 16, &length);
       }},
      {"SQLGetDiagFieldW",
       [=] {
         // The length is in bytes here, 32 for the 16 two-byte units of `out`. SQLGetDiagRecW
         // above counts characters and so gets 16 for the same buffer. Keep the two apart when
         // changing the size.
         return SQLGetDiagFieldW(SQL_HANDLE_DESC, SQL_NULL_HANDLE, 1, SQL_DIAG_MESSAGE_TEXT, out,
                                 32, &length);
       }},
      {"SQLPrepareW", [=] { return SQLPrepareW(SQL_NULL_HSTMT, name, SQL_NTS); }},
      {"SQLExecDirectW", [=] { return SQLExecDirectW(SQL_NULL_HSTMT, name, SQL_NTS); }},
      {"SQLDescribeColW",
       [=] {
         // A local is enough here, because its address is needed only while this one call runs.
         SQLULEN size = 0;
         return SQLDescribeColW(SQL_NULL_HSTMT, 1, out, 16, &length, &small, &size, &small, &small);
       }},
      {"SQLColAttributeW",
       [=] { return SQLColAttributeW(SQL_NULL_HSTMT, 1, SQL_DESC_NAME, out, 32, &length, &wide); }},
      {"SQLGetStmtAttrW",
       [=] { return SQLGetStmtAttrW(SQL_NULL_HSTMT, SQL_ATTR_CURSOR_TYPE, &wide, 0, nullptr); }},
      {"SQLSetStmtAttrW",
       [=] { return SQLSetStmtAttrW(SQL_NULL_HSTMT, SQL_ATTR_CURSOR_TYPE, nullptr, 0); }},
      {"SQLGetCursorNameW", [=] { return SQLGetCursorNameW(SQL_NULL_HSTMT, out, 16, &length); }},
      {"SQLSetCursorNameW", [=] { return SQLSetCursorNameW(SQL_NULL_HSTMT, name, SQL_NTS); }},
      {"SQLGetDescFieldW",
       [=] { return SQLGetDescFieldW(SQL_NULL_HDESC, 1, SQL_DESC_NAME, out, 32, &number); }},
      {"SQLSetDescFieldW",
       [=] { return SQLSetDescFieldW(SQL_NULL_HDESC, 1, SQL_DESC_NAME, name, SQL_NTS); }},
      {"SQLGetDescRecW",
       [=] {
         return SQLGetDescRecW(SQL_NULL_HDESC, 1, out, 16, &length, &small, &small, &wide, &small,
                               &small, &small);
       }},
      {"SQLTablesW",
       [=] {
         return SQLTablesW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr, 0);
       }},
      {"SQLColumnsW",
       [=] {
         return SQLColumnsW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr, 0);
       }},
      {"SQLPrimaryKeysW",
       [=] { return SQLPrimaryKeysW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS); }},
      {"SQLForeignKeysW",
       [=] {
         return SQLForeignKeysW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr, 0,
                                nullptr, 0, nullptr, 0);
       }},
      {"SQLTablePrivilegesW",
       [=] { return SQLTablePrivilegesW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS); }},
      {"SQLColumnPrivilegesW",
       [=] {
         return SQLColumnPrivilegesW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr,
                                     0);
       }},
      {"SQLProceduresW",
       [=] { return SQLProceduresW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS); }},
      {"SQLProcedureColumnsW",
       [=] {
         return SQLProcedureColumnsW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr,
                                     0);
       }},
      {"SQLStatisticsW",
       [=] {
         return SQLStatisticsW(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, name, SQL_NTS, SQL_INDEX_ALL,
                               SQL_QUICK);
       }},
      {"SQLSpecialColumnsW",
       [=] {
         return SQLSpecialColumnsW(SQL_NULL_HSTMT, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name,
                                   SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
       }},
      {"SQLGetTypeInfoW", [=] { return SQLGetTypeInfoW(SQL_NULL_HSTMT, SQL_ALL_TYPES); }},
  };
}

// The handle is an untyped pointer to the BaseConnection, so the cast goes back to that type first
// and only then down to the stub. Use it only on a connection handle that has not had its last
// free; after that the pointer refers to a destroyed object.
StubConnection* stub(SQLHDBC handle) {
  return static_cast<StubConnection*>(static_cast<BaseConnection*>(handle));
}

// One environment of the stub driver (ODBC 3 unless told), freed at the end with any
// connection handles the test left.
class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test may have left the flag false, as the last case of the registration test does, so each
    // test starts again from true.
    g_answersOne = true;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    setVersion(SQL_OV_ODBC3);
  }
  void TearDown() override {
    // Connections go before the environment they were allocated from. EXPECT keeps the loop going
    // after a failure, so the environment is still freed.
    for (SQLHDBC dbc : open) EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }
  void setVersion(SQLINTEGER version) {
    // The attribute's value travels in the pointer argument itself, not in memory it points to. It
    // is widened to SQLLEN first so that the integer has the width of a pointer before the cast.
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(version)), 0),
              SQL_SUCCESS);
  }
  // The handle returned is not always a new one: while a shared connection is registered, this
  // returns that connection with one more holder. Each successful call therefore needs one
  // SQLFreeHandle of its own, even when two calls returned equal handles. The handle is not put
  // into `open`; the test does that if it wants TearDown to free it.
  SQLHDBC alloc() {
    SQLHDBC dbc = SQL_NULL_HDBC;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    return dbc;
  }
  // Connects without any prompt and returns the plain result, so that a caller can also expect a
  // failure. The completed connection string goes into a local buffer and is dropped.
  SQLRETURN connect(SQLHDBC dbc, const std::string& in) {
    SQLCHAR out[512];
    SQLSMALLINT length = 0;
    return SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, out, sizeof out, &length,
                            SQL_DRIVER_NOPROMPT);
  }
  // The SQLSTATE of the handle's first record by SQLGetDiagRec; "<none>" without one.
  static std::string firstState(SQLSMALLINT type, SQLHANDLE handle) {
    // Five characters of SQLSTATE and the terminating zero.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512];
    SQLSMALLINT length = 0;
    if (SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length) !=
        SQL_SUCCESS) {
      return "<none>";
    }
    return reinterpret_cast<char*>(state);
  }
  // Frees every holder of a connection: `holders` frees, each a success.
  void freeAll(SQLHDBC dbc, int holders) {
    // All holders have the same handle value, so the same handle is freed again and again. After
    // the last round it must not be used any more.
    for (int i = 0; i < holders; ++i) EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  }

  SQLHENV env = SQL_NULL_HENV;
  // Handles for TearDown to free, one free for each element. A handle that the test frees itself
  // must not be in here, or it would be freed twice.
  std::vector<SQLHDBC> open;
};

// The types 0 and 5 are the neighbours of the valid range, SQL_HANDLE_ENV (1) to SQL_HANDLE_DESC
// (4). The environment handle passed is a good one, so the type alone causes the refusal, and the
// later alloc() shows that the refused free did not release it.
TEST_F(Entries, HandleTypesOutsideOneToFourAreRefused) {
  for (SQLSMALLINT type : {0, 5}) {
    // A marker value that no call would return: finding it afterwards proves that the refused
    // allocation did not write to its output.
    SQLHANDLE output = reinterpret_cast<SQLHANDLE>(0x1234);
    EXPECT_EQ(SQLAllocHandle(type, env, &output), SQL_ERROR) << type;
    EXPECT_EQ(output, reinterpret_cast<SQLHANDLE>(0x1234)) << type;
    EXPECT_EQ(SQLFreeHandle(type, env), SQL_ERROR) << type;
  }
  // Ending a transaction on a statement or descriptor handle does nothing.
  SQLHDBC dbc = alloc();
  // The handle passed is really a connection. The call has to return by the type alone, without
  // reading the handle as a statement, and the zero calls below show that no transaction was ended
  // through it.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_STMT, dbc, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DESC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(stub(dbc)->calls("commit") + stub(dbc)->calls("rollback"), 0);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

// Runs both lists of calls and expects SQL_INVALID_HANDLE from each, then compares the names in
// the lists with those in the driver's version script. An entry point that is exported but not
// listed makes the test fail, so the lists cannot fall behind the driver unnoticed.
TEST_F(Entries, NullHandlesAreInvalid) {
  SQLINTEGER number = 0;
  SQLSMALLINT length = 0;
  SQLINTEGER textLength = 0;
  SQLUSMALLINT supported = 0;
  SQLCHAR state[6] = {};
  SQLLEN wide = 0;
  SQLSMALLINT small = 0;
  char buffer[16] = {};
  // One buffer serves the calls below both as input text and as output. The lambdas capture by
  // reference, which is fine here because they run before this test returns.
  SQLCHAR* out = text(buffer);
  // Every 8-bit entry point of the shared source, each with a null handle where it takes one.
  const std::vector<std::pair<const char*, std::function<SQLRETURN()>>> calls = {
      {"SQLFreeHandle ENV", [&] { return SQLFreeHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE); }},
      {"SQLFreeHandle DBC", [&] { return SQLFreeHandle(SQL_HANDLE_DBC, SQL_NULL_HANDLE); }},
      {"SQLFreeHandle STMT", [&] { return SQLFreeHandle(SQL_HANDLE_STMT, SQL_NULL_HANDLE); }},
      {"SQLFreeHandle DESC", [&] { return SQLFreeHandle(SQL_HANDLE_DESC, SQL_NULL_HANDLE); }},
      {"SQLAllocHandle STMT",
       [&] {
         // `wide` only lends its storage for the output handle; SQLLEN is as wide as a pointer on
         // the platforms where this cast is used.
         return SQLAllocHandle(SQL_HANDLE_STMT, SQL_NULL_HANDLE,
                               reinterpret_cast<SQLHANDLE*>(&wide));
       }},
      {"SQLGetEnvAttr",
       [&] { return SQLGetEnvAttr(SQL_NULL_HENV, SQL_ATTR_ODBC_VERSION, &number, 0, nullptr); }},
      {"SQLSetEnvAttr",
       [&] { return SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_ODBC_VERSION, nullptr, 0); }},
      {"SQLConnect",
       [&] { return SQLConnect(SQL_NULL_HDBC, out, SQL_NTS, out, SQL_NTS, out, SQL_NTS); }},
      {"SQLDriverConnect",
       [&] {
         return SQLDriverConnect(SQL_NULL_HDBC, nullptr, text("DSN=x"), SQL_NTS, out, sizeof buffer,
                                 &length, SQL_DRIVER_NOPROMPT);
       }},
      {"SQLDisconnect", [&] { return SQLDisconnect(SQL_NULL_HDBC); }},
      {"SQLBrowseConnect",
       [&] {
         return SQLBrowseConnect(SQL_NULL_HDBC, text("DSN=ora"), SQL_NTS, out, sizeof buffer,
                                 &length);
       }},
      {"SQLGetConnectAttr",
       [&] { return SQLGetConnectAttr(SQL_NULL_HDBC, SQL_ATTR_AUTOCOMMIT, &number, 0, nullptr); }},
      {"SQLSetConnectAttr",
       [&] { return SQLSetConnectAttr(SQL_NULL_HDBC, SQL_ATTR_AUTOCOMMIT, nullptr, 0); }},
      {"SQLGetInfo",
       [&] { return SQLGetInfo(SQL_NULL_HDBC, SQL_DBMS_NAME, buffer, sizeof buffer, &length); }},
      {"SQLGetFunctions",
       [&] { return SQLGetFunctions(SQL_NULL_HDBC, SQL_API_SQLCONNECT, &supported); }},
      {"SQLNativeSql",
       [&] {
         return SQLNativeSql(SQL_NULL_HDBC, text("SELECT 1"), SQL_NTS, out, sizeof buffer,
                             &textLength);
       }},
      {"SQLEndTran", [&] { return SQLEndTran(SQL_HANDLE_DBC, SQL_NULL_HANDLE, SQL_COMMIT); }},
      {"SQLError",
       [&] {
         return SQLError(SQL_NULL_HENV, SQL_NULL_HDBC, SQL_NULL_HSTMT, state, &number, out,
                         sizeof buffer, &length);
       }},
      {"SQLGetDiagRec STMT",
       [&] {
         return SQLGetDiagRec(SQL_HANDLE_STMT, SQL_NULL_HANDLE, 1, state, &number, out,
                              sizeof buffer, &length);
       }},
      {"SQLGetDiagRec DESC",
       [&] {
         return SQLGetDiagRec(SQL_HANDLE_DESC, SQL_NULL_HANDLE, 1, state, &number, out,
                              sizeof buffer, &length);
       }},
      {"SQLGetDiagField STMT",
       [&] {
         // Header fields are asked for with record number 0. The row count belongs to statements
         // alone, which is why the environment's call below asks for the number of records
         // instead.
         return SQLGetDiagField(SQL_HANDLE_STMT, SQL_NULL_HANDLE, 0, SQL_DIAG_ROW_COUNT, &wide, 0,
                                &length);
       }},
      {"SQLGetDiagField ENV",
       [&] {
         return SQLGetDiagField(SQL_HANDLE_ENV, SQL_NULL_HANDLE, 0, SQL_DIAG_NUMBER, &number, 0,
                                &length);
       }},
      {"SQLFreeStmt", [&] { return SQLFreeStmt(SQL_NULL_HSTMT, SQL_CLOSE); }},
      {"SQLCancel", [&] { return SQLCancel(SQL_NULL_HSTMT); }},
      {"SQLCloseCursor", [&] { return SQLCloseCursor(SQL_NULL_HSTMT); }},
      {"SQLPrepare", [&] { return SQLPrepare(SQL_NULL_HSTMT, text("SELECT 1"), SQL_NTS); }},
      {"SQLGetStmtAttr",
       [&] { return SQLGetStmtAttr(SQL_NULL_HSTMT, SQL_ATTR_CURSOR_TYPE, &wide, 0, nullptr); }},
      {"SQLSetStmtAttr",
       [&] { return SQLSetStmtAttr(SQL_NULL_HSTMT, SQL_ATTR_CURSOR_TYPE, nullptr, 0); }},
      {"SQLSetScrollOptions",
       [&] { return SQLSetScrollOptions(SQL_NULL_HSTMT, SQL_CONCUR_READ_ONLY, 0, 1); }},
      {"SQLGetCursorName",
       [&] { return SQLGetCursorName(SQL_NULL_HSTMT, out, sizeof buffer, &length); }},
      {"SQLSetCursorName", [&] { return SQLSetCursorName(SQL_NULL_HSTMT, text("C"), SQL_NTS); }},
      {"SQLCopyDesc", [&] { return SQLCopyDesc(SQL_NULL_HDESC, SQL_NULL_HDESC); }},
      {"SQLGetDescField",
       [&] { return SQLGetDescField(SQL_NULL_HDESC, 0, SQL_DESC_COUNT, &small, 0, nullptr); }},
      {"SQLSetDescField",
       [&] { return SQLSetDescField(SQL_NULL_HDESC, 0, SQL_DESC_COUNT, nullptr, 0); }},
      {"SQLGetDescRec",
       [&] {
         return SQLGetDescRec(SQL_NULL_HDESC, 1, out, sizeof buffer, &length, &small, &small, &wide,
                              &small, &small, &small);
       }},
      {"SQLSetDescRec",
       [&] {
         return SQLSetDescRec(SQL_NULL_HDESC, 1, SQL_CHAR, 0, 10, 0, 0, nullptr, nullptr, nullptr);
       }},
      {"SQLExecute", [&] { return SQLExecute(SQL_NULL_HSTMT); }},
      {"SQLExecDirect", [&] { return SQLExecDirect(SQL_NULL_HSTMT, text("SELECT 1"), SQL_NTS); }},
      {"SQLRowCount", [&] { return SQLRowCount(SQL_NULL_HSTMT, &wide); }},
      {"SQLMoreResults", [&] { return SQLMoreResults(SQL_NULL_HSTMT); }},
      {"SQLNumResultCols", [&] { return SQLNumResultCols(SQL_NULL_HSTMT, &small); }},
      {"SQLDescribeCol",
       [&] {
         SQLULEN size = 0;
         return SQLDescribeCol(SQL_NULL_HSTMT, 1, out, sizeof buffer, &length, &small, &size,
                               &small, &small);
       }},
      {"SQLColAttribute",
       [&] {
         return SQLColAttribute(SQL_NULL_HSTMT, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &wide);
       }},
      {"SQLColAttributes",
       [&] {
         return SQLColAttributes(SQL_NULL_HSTMT, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &wide);
       }},
      {"SQLBindCol",
       [&] { return SQLBindCol(SQL_NULL_HSTMT, 1, SQL_C_CHAR, buffer, sizeof buffer, &wide); }},
      {"SQLBindParameter",
       [&] {
         return SQLBindParameter(SQL_NULL_HSTMT, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0,
                                 buffer, sizeof buffer, &wide);
       }},
      {"SQLDescribeParam",
       [&] {
         SQLULEN size = 0;
         return SQLDescribeParam(SQL_NULL_HSTMT, 1, &small, &size, &small, &small);
       }},
      {"SQLNumParams", [&] { return SQLNumParams(SQL_NULL_HSTMT, &small); }},
      {"SQLParamData",
       [&] {
         SQLPOINTER value = nullptr;
         return SQLParamData(SQL_NULL_HSTMT, &value);
       }},
      {"SQLPutData", [&] { return SQLPutData(SQL_NULL_HSTMT, buffer, 1); }},
      {"SQLFetch", [&] { return SQLFetch(SQL_NULL_HSTMT); }},
      {"SQLFetchScroll", [&] { return SQLFetchScroll(SQL_NULL_HSTMT, SQL_FETCH_NEXT, 0); }},
      {"SQLExtendedFetch",
       [&] {
         SQLULEN rows = 0;
         SQLUSMALLINT status = 0;
         return SQLExtendedFetch(SQL_NULL_HSTMT, SQL_FETCH_NEXT, 0, &rows, &status);
       }},
      {"SQLGetData",
       [&] { return SQLGetData(SQL_NULL_HSTMT, 1, SQL_C_CHAR, buffer, sizeof buffer, &wide); }},
      {"SQLSetPos", [&] { return SQLSetPos(SQL_NULL_HSTMT, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE); }},
      {"SQLBulkOperations", [&] { return SQLBulkOperations(SQL_NULL_HSTMT, SQL_ADD); }},
      {"SQLTables",
       [&] {
         return SQLTables(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0);
       }},
      {"SQLColumns",
       [&] {
         return SQLColumns(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0);
       }},
      {"SQLPrimaryKeys",
       [&] { return SQLPrimaryKeys(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS); }},
      {"SQLForeignKeys",
       [&] {
         return SQLForeignKeys(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr,
                               0, nullptr, 0, nullptr, 0);
       }},
      {"SQLTablePrivileges",
       [&] {
         return SQLTablePrivileges(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS);
       }},
      {"SQLColumnPrivileges",
       [&] {
         return SQLColumnPrivileges(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS,
                                    nullptr, 0);
       }},
      {"SQLProcedures",
       [&] { return SQLProcedures(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("P"), SQL_NTS); }},
      {"SQLProcedureColumns",
       [&] {
         return SQLProcedureColumns(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("P"), SQL_NTS,
                                    nullptr, 0);
       }},
      {"SQLStatistics",
       [&] {
         return SQLStatistics(SQL_NULL_HSTMT, nullptr, 0, nullptr, 0, text("T"), SQL_NTS,
                              SQL_INDEX_ALL, SQL_QUICK);
       }},
      {"SQLSpecialColumns",
       [&] {
         return SQLSpecialColumns(SQL_NULL_HSTMT, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("T"),
                                  SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
       }},
      {"SQLGetTypeInfo", [&] { return SQLGetTypeInfo(SQL_NULL_HSTMT, SQL_ALL_TYPES); }},
  };
  // The label is streamed after each check, because all the calls share this one line and a
  // failure would not tell which of them it was.
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), SQL_INVALID_HANDLE) << name;
  for (const auto& [name, call] : wideCalls()) EXPECT_EQ(call(), SQL_INVALID_HANDLE) << name;

  // The lists above hold every name the driver exports.
  std::set<std::string> tested;
  for (const auto& [name, call] : calls) {
    const std::string entry = name;
    // Cuts the handle type off labels such as "SQLFreeHandle ENV", which leaves "SQLFreeHandle";
    // the set then holds the name once for its four labels. Without a space, find() gives npos and
    // substr() keeps the whole name.
    tested.insert(entry.substr(0, entry.find(' ')));
  }
  for (const auto& [name, call] : wideCalls()) tested.insert(name);
  const std::vector<std::string> exported = exportedNames();
  // The comparison goes one way: each exported name must have been tested, while a tested name
  // that is not exported passes. The two counts below guard the script itself, for instance
  // against names lost from it.
  for (const std::string& name : exported) EXPECT_EQ(tested.count(name), 1u) << name;
  // The driver's list: 61 8-bit names and 31 wide ones.
  const auto wideNames = std::count_if(exported.begin(), exported.end(),
                                       [](const std::string& name) { return name.back() == 'W'; });
  // Both counts must be changed along with the version script: a new 8-bit name raises this one, a
  // new name ending in W the next.
  EXPECT_EQ(exported.size() - static_cast<std::size_t>(wideNames), 61u);
  EXPECT_EQ(wideNames, 31);
  // The environment of the fixture still works: no reference was released by the null free.
  SQLHDBC dbc = alloc();
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
}

TEST_F(Entries, RowCountOfAStatementNotExecutedIsAnError) {
  SQLHDBC dbc = alloc();
  // Left to TearDown, so the handle is freed even if one of the ASSERTs below ends the test early.
  open.push_back(dbc);
  ASSERT_EQ(connect(dbc, "UID=u;PWD=p"), SQL_SUCCESS);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  // Allocated, then prepared: no row count; the header's other fields still answer.
  for (const char* step : {"allocated", "prepared"}) {
    SCOPED_TRACE(step);
    // Made a std::string so that the characters are compared; comparing two char pointers would
    // compare addresses. The second round goes on with the same statement, now prepared.
    if (std::string(step) == "prepared") {
      ASSERT_EQ(SQLPrepare(stmt, text("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
    }
    // 77 is a marker: the failing call must leave the caller's variable as it was.
    SQLLEN count = 77;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &count, 0, nullptr),
              SQL_ERROR);
    EXPECT_EQ(count, 77);
    // Starts at -1 so that the 0 expected below must have been written by the call. That 0 also
    // shows that the refused read of the row count left no record on the statement.
    SQLINTEGER records = -1;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(records, 0);
  }
  // The statement is freed before its connection is disconnected.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
}

TEST_F(Entries, RegistrationNeedsBitFourAndOneDriverConnection) {
  // WorkArounds of the connection string, whether the driver's table answers 1 for
  // SQL_MAX_DRIVER_CONNECTIONS, and whether the next allocation shares the connection. With
  // bit 0x100 the framework answers 1 where the table says 0.
  struct Case {
    const char* workArounds;
    bool answersOne;
    bool shared;
  };
  // In hexadecimal, 260 is 0x104 and 256 is 0x100. So 260 has both bit 4 and the bit that turns
  // the table's 0 into a 1, and the connection is shared. 256 has the answer 1 but lacks bit 4,
  // and 0 with a table of 1 fails for the same reason; 4 with a table of 0 lacks the answer.
  const Case cases[] = {{"4", true, true},
                        {"4", false, false},
                        {"260", false, true},
                        {"0", true, false},
                        {"256", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("WA=") + c.workArounds + (c.answersOne ? " table 1" : " table 0"));
    // Has to come before alloc(), since the connection picks its table in its constructor.
    g_answersOne = c.answersOne;
    SQLHDBC first = alloc();
    ASSERT_EQ(connect(first, std::string("UID=u;PWD=p;WA=") + c.workArounds), SQL_SUCCESS);
    // Allocated only after the connect: the WorkArounds value becomes known there, so before it
    // there is nothing to share.
    SQLHDBC second = alloc();
    EXPECT_EQ(second == first, c.shared);
    // A second connection of its own is freed at once. A shared one is the same handle as `first`,
    // and its free is left to freeAll() at the end, which then counts two holders.
    if (second != first) {
      EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, second), SQL_SUCCESS);
    }
    // In the shared cases two holders still count at this point, so the call succeeds but leaves
    // the session alone. The two frees that follow must then succeed without another disconnect.
    EXPECT_EQ(SQLDisconnect(first), SQL_SUCCESS);
    freeAll(first, c.shared ? 2 : 1);
  }
}

TEST_F(Entries, SharedConnectionLivesUntilItsLastFree) {
  const int createdBefore = g_created;
  const int destroyedBefore = g_destroyed;
  SQLHDBC first = alloc();
  ASSERT_EQ(connect(first, "UID=u;PWD=p;WA=4"), SQL_SUCCESS);
  SQLHDBC second = alloc();
  // An ASSERT, because everything below counts on two holders of one object; with two separate
  // connections the frees would not add up.
  ASSERT_EQ(second, first);
  EXPECT_EQ(g_created, createdBefore + 1);

  // While another holder counts, connect and disconnect leave the session alone and a free
  // only drops the holder.
  EXPECT_EQ(connect(second, "UID=u;PWD=p;WA=4"), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(second), SQL_SUCCESS);
  // Still 1 after the second connect: the logon of the first one is the only one that took place.
  EXPECT_EQ(stub(first)->calls("connectLogon"), 1);
  EXPECT_EQ(stub(first)->calls("setToAllocatedState"), 0);
  EXPECT_TRUE(stub(first)->isConnected());
  // Two holders become one. The object must survive this, since `first` is used again right below.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, second), SQL_SUCCESS);
  EXPECT_EQ(g_destroyed, destroyedBefore);

  // The last holder disconnects for real; its free destroys the connection and clears the
  // registration.
  EXPECT_EQ(SQLDisconnect(first), SQL_SUCCESS);
  // The object can still be asked here because disconnecting does not destroy it; only the free on
  // the next line does.
  EXPECT_FALSE(stub(first)->isConnected());
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, first), SQL_SUCCESS);
  EXPECT_EQ(g_destroyed, destroyedBefore + 1);

  // A new object, which shows that the registration went with the old one. If it were still set,
  // this allocation would hand out a destroyed connection.
  SQLHDBC fresh = alloc();
  EXPECT_EQ(g_created, createdBefore + 2);
  EXPECT_FALSE(stub(fresh)->isConnected());
  EXPECT_EQ(stub(fresh)->calls("connectLogon"), 0);
  // `fresh` has not been connected, so it is not registered and the next allocation gets an object
  // of its own. Registration comes with a connect, not with an allocation.
  SQLHDBC other = alloc();
  EXPECT_NE(other, fresh);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, other), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, fresh), SQL_SUCCESS);
}

// The number of extra holders is kept in bits 12 to 15 of m_workArounds, so each one adds 0x1000
// and 15 is the most that fits. The first holder is not counted there: sixteen holders in all are
// possible.
TEST_F(Entries, SixteenthExtraHolderIsRefused) {
  const int destroyedBefore = g_destroyed;
  SQLHDBC shared = alloc();
  ASSERT_EQ(connect(shared, "UID=u;PWD=p;WA=4"), SQL_SUCCESS);
  for (int i = 1; i <= 15; ++i) ASSERT_EQ(alloc(), shared) << i;
  // 15 times 0x1000 is 0xF000, and the 4 from the connection string stays below it.
  EXPECT_EQ(stub(shared)->m_workArounds, 0xF004u);

  // A sixteenth would carry into bit 16 and wrap the count to 0.
  SQLHDBC refused = reinterpret_cast<SQLHDBC>(0x1234);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &refused), SQL_ERROR);
  // The marker is gone: a refused connection allocation sets the output to null, whereas a wrong
  // handle type leaves it untouched.
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(stub(shared)->m_workArounds, 0xF004u);
  // There is no new connection to hold the error record, so it is read from the environment.
  EXPECT_EQ(firstState(SQL_HANDLE_ENV, env), "HY000");

  // Takes away the 15 extra holders only. The count bits fall back from 0xF004 to 0x0004 and one
  // holder is left, for whom the disconnect below does its full work.
  freeAll(shared, 15);
  EXPECT_EQ(g_destroyed, destroyedBefore);
  EXPECT_EQ(stub(shared)->m_workArounds, 0x4u);
  EXPECT_EQ(SQLDisconnect(shared), SQL_SUCCESS);
  // Must be read before the last free, which destroys the stub along with its call counts.
  EXPECT_EQ(stub(shared)->calls("setToAllocatedState"), 1);
  freeAll(shared, 1);
  EXPECT_EQ(g_destroyed, destroyedBefore + 1);
}

// The data source "counted" in a private odbc.ini, named before the first profile read of the
// process (libodbcinst reads the variables once) and removed at the end.
class ProfileEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // six X characters.
    char pattern[] = "/tmp/odbc-entry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anyone reads it. The library path need not exist: the tests call the entry points
    // directly and nothing loads a driver by this name.
    std::ofstream(dir_ + "/odbcinst.ini") << "[Stub]\nDriver=/nonexistent/libstub.so\n";
    std::ofstream(dir_ + "/odbc.ini")
        << "[counted]\nDriver=Stub\nLogonID=u\nPassword=p\nWorkArounds=61444\n";
    // ODBCSYSINI names the directory and ODBCINSTINI a file within it, while ODBCINI takes the
    // full path. The last argument, 1, replaces values the user's environment may already have, so
    // that the user's own data sources stay out of the tests.
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    // dir_ is empty when the directory could not be made, and then nothing may be removed. The
    // error_code form does not throw, so a failed cleanup does not fail the run.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::string dir_;
};
// The variable exists only to have the registration run while statics are initialised, before the
// tests start. GoogleTest owns the object and deletes it; do not delete it here.
const auto* const profileEnvironment = ::testing::AddGlobalTestEnvironment(new ProfileEnvironment);

// The value comes in under the short key, from the data source and under the long key, and must be
// masked on each of these ways. If the count bits got through, the connection would seem to have
// 15 more holders, and the disconnect and the free would do no more than they do for a shared one.
TEST_F(Entries, UseCountBitsOfAGivenWorkAroundsAreIgnored) {
  // 61444 = 0xF004: sharing asked for, with a use count of 15 that only the driver may set.
  for (const char* in : {"UID=u;PWD=p;WA=61444", "DSN=counted", "UID=u;PWD=p;WorkArounds=61440"}) {
    SCOPED_TRACE(in);
    // Taken anew in each round, because each round destroys a connection of its own.
    const int destroyedBefore = g_destroyed;
    SQLHDBC dbc = alloc();
    ASSERT_EQ(connect(dbc, in), SQL_SUCCESS);
    // Only the four count bits are checked. The third input, 61440, is 0xF000: count bits alone,
    // without the bit that asks for sharing.
    EXPECT_EQ(stub(dbc)->m_workArounds & 0xF000u, 0u);
    EXPECT_EQ(stub(dbc)->calls("connectLogon"), 1);
    // Disconnect and free do their work.
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(stub(dbc)->calls("setToAllocatedState"), 1);
    EXPECT_FALSE(stub(dbc)->isConnected());
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(g_destroyed, destroyedBefore + 1);
  }
}

// Records of the connection after a connect whose attribute reading posted two general errors
// (HY000, ODBC 2 S1000) and failed.
class Diagnostics : public Entries {
 protected:
  void failConnect(SQLHDBC dbc) {
    // Makes the stub's connectInit report failure, while the hook set next posts the records
    // during that call. Both are set before connect(), and the function may be used again on the
    // same handle, as the first test below does.
    stub(dbc)->answer("connectInit", NxFailure);
    stub(dbc)->onHook("connectInit", [] {
      addOdbcError(60) << "first";
      addOdbcError(60) << "second";
    });
    EXPECT_EQ(connect(dbc, "UID=u;PWD=p"), SQL_ERROR);
  }
  // What SQLError gives on the connection: its states until it stops, and how it stopped.
  std::vector<std::string> walk(SQLHDBC dbc, SQLRETURN* last) {
    std::vector<std::string> states;
    // The limit keeps a reader that never reports an end from looping for ever. In that case *last
    // stays a success, and the callers that expect SQL_NO_DATA fail.
    for (int i = 0; i < 10; ++i) {
      SQLCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLCHAR message[512];
      SQLSMALLINT length = 0;
      *last = SQLError(env, dbc, SQL_NULL_HSTMT, state, &native, message, sizeof message, &length);
      // Accepts SQL_SUCCESS_WITH_INFO as well, so a message cut to the buffer does not end the
      // walk.
      if (!SQL_SUCCEEDED(*last)) break;
      states.push_back(reinterpret_cast<char*>(state));
    }
    return states;
  }
};

// SQLError keeps its place between calls, so a first walk reads the records to their end and a
// second one finds nothing. Only another call on the connection, here a connect that fails again,
// sets it back to the start.
TEST_F(Diagnostics, SqlErrorWalksTheRecordsThenRestartsAfterANewCall) {
  SQLHDBC dbc = alloc();
  open.push_back(dbc);
  failConnect(dbc);
  SQLRETURN last = SQL_SUCCESS;
  const std::vector<std::string> first = walk(dbc, &last);
  EXPECT_EQ(last, SQL_NO_DATA);
  // At least two, not exactly two: the hook posts two, and the test leaves room for records added
  // by others on the way.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(walk(dbc, &last).size(), 0u);
  EXPECT_EQ(last, SQL_NO_DATA);

  // A new call on the handle starts again at the first record.
  failConnect(dbc);
  // Equal to the first walk also in length, so the records of the earlier connect were dropped and
  // not added to.
  EXPECT_EQ(walk(dbc, &last), first);
  EXPECT_EQ(last, SQL_NO_DATA);
}

// The same failure is read through SQLGetDiagRec, SQLGetDiagField and SQLError under each version.
// The SQLError walk comes last because it moves on through the records, while the other two name
// the record they want.
TEST_F(Diagnostics, OdbcTwoApplicationsGetOdbcTwoStatesFromTheAnsiReaders) {
  struct Case {
    SQLINTEGER version;
    const char* state;
  };
  for (const Case& c : {Case{SQL_OV_ODBC2, "S1000"}, Case{SQL_OV_ODBC3, "HY000"}}) {
    SCOPED_TRACE(c.version);
    // Set on the fixture's environment, replacing the ODBC 3 of SetUp, and before the connection
    // is allocated from it.
    setVersion(c.version);
    SQLHDBC dbc = alloc();
    failConnect(dbc);
    EXPECT_EQ(firstState(SQL_HANDLE_DBC, dbc), c.state);
    SQLSMALLINT length = 0;
    // Room for the five characters and the terminating zero; a smaller size would cut the state
    // and change the result from SQL_SUCCESS.
    char field[6] = {};
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_SQLSTATE, field, sizeof field, &length),
        SQL_SUCCESS);
    EXPECT_STREQ(field, c.state);
    SQLRETURN last = SQL_SUCCESS;
    const std::vector<std::string> states = walk(dbc, &last);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0], c.state);
    // Freed in the loop and not through `open`, so no connection is left when the next round
    // changes the version. The connect failed, so there is no session to disconnect first.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  }
}

}  // namespace
