// An ODBC client of the unixODBC Driver Manager for tests of either driver: an environment, a
// connection with its information answers and diagnostics, and the first record of a handle.
// Every call that must succeed is checked.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace odbctest {

inline SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// The first diagnostic record of a handle as "STATE (native) text", for a failure message; its
// state and native number also in *state and *native when given. "(no record)" without one.
inline std::string firstRecord(SQLSMALLINT type, SQLHANDLE handle, std::string* state = nullptr,
                               SQLINTEGER* native = nullptr) {
  SQLCHAR code[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER number = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(
          SQLGetDiagRec(type, handle, 1, code, &number, message, sizeof message, &length))) {
    return "(no record)";
  }
  if (state != nullptr) *state = reinterpret_cast<char*>(code);
  if (native != nullptr) *native = number;
  return std::string(reinterpret_cast<char*>(code)) + " (" + std::to_string(number) + ") " +
         reinterpret_cast<char*>(message);
}

// The first diagnostic record of a statement, for a failure message.
inline std::string stmtDiag(SQLHSTMT stmt) { return firstRecord(SQL_HANDLE_STMT, stmt); }

// An ODBC 3 environment of the Driver Manager, freed at the end; each call must succeed.
class Environment {
 public:
  Environment() {
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    EXPECT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
  }
  ~Environment() { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  SQLHENV env = SQL_NULL_HENV;
};

// An environment and one connection handle, freed at the end.
class Connection : public Environment {
 public:
  Connection() { EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS); }
  // A connection still open is disconnected; every step must succeed (a failed disconnect
  // would leave the handles unfreeable).
  ~Connection() {
    if (connected) {
      EXPECT_TRUE(SQL_SUCCEEDED(SQLDisconnect(dbc)));
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLRETURN driverConnect(const std::string& text) {
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                         SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    connected = SQL_SUCCEEDED(rc);
    if (connected) outString.assign(reinterpret_cast<char*>(out));
    return rc;
  }

  // Information answers; a call that does not succeed fails the test (and answers "<error>"
  // or 0).
  std::string infoText(SQLUSMALLINT type) {
    char buffer[512] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetInfo(dbc, type, buffer, sizeof buffer, &length);
    EXPECT_EQ(rc, SQL_SUCCESS) << "SQLGetInfo " << type;
    if (!SQL_SUCCEEDED(rc)) return "<error>";
    return buffer;
  }
  template <typename T>
  T infoNumber(SQLUSMALLINT type) {
    T value = 0;
    const SQLRETURN rc = SQLGetInfo(dbc, type, &value, sizeof value, nullptr);
    EXPECT_EQ(rc, SQL_SUCCESS) << "SQLGetInfo " << type;
    return SQL_SUCCEEDED(rc) ? value : 0;
  }

  // The first diagnostic record of the connection.
  struct Diag {
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
    SQLRETURN rc = SQL_NO_DATA;
  };
  Diag diag(SQLSMALLINT record = 1) {
    Diag d;
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    d.rc = SQLGetDiagRec(SQL_HANDLE_DBC, dbc, record, state, &d.native, text, sizeof text, &length);
    d.state = reinterpret_cast<char*>(state);
    d.text = reinterpret_cast<char*>(text);
    return d;
  }

  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  std::string outString;
};

// The SQLSTATEs of a handle's records, read to the end.
inline std::vector<std::string> states(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<std::string> result;
  for (SQLSMALLINT i = 1; i <= 20; ++i) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
    if (rc == SQL_NO_DATA) return result;
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "record " << i;
    if (!SQL_SUCCEEDED(rc)) return result;
    result.push_back(reinterpret_cast<char*>(state));
  }
  ADD_FAILURE() << "the diagnostic records do not end";
  return result;
}

// SQL_ATTR_CONNECTION_DEAD of a connection (99 when the call fails).
inline SQLUINTEGER connectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = 99;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  return dead;
}

// The one number that `sql` selects, read on a statement of its own; -1 (with the failure
// reported) when a step fails.
inline SQLINTEGER selectNumber(SQLHDBC dbc, const char* sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) {
    ADD_FAILURE() << "SQLAllocHandle";
    return -1;
  }
  SQLINTEGER value = -1;
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLExecDirect(stmt, text(sql), SQL_NTS), SQL_SUCCESS)
      << sql << ": " << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &value, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  return value;
}

}  // namespace odbctest
