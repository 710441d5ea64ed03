/*
 * Answers the ODBC diagnostic calls by finding the error list that belongs to a handle and passing
 * the request on to it. The entry points share one path: pick or check the handle, take the
 * environment's lock if it is an environment, find the list, then delegate. The lock is a local
 * object taken before the list is looked up, so it is held until the list has been read and the
 * function returns. The wide variants also pass the conversion modes of the handle's connection.
 */
#include "odbc_diag.h"

#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "connection/baseenv.h"
#include "diagnostics/baseerr.h"
#include "statement/basestmt.h"
#include "wide/basewide.h"
#include "odbc_handles.h"

namespace {

// The list of a handle and whether its application behaves as ODBC 2; null list for a type
// without one.
BaseErrorList* listOf(SQLSMALLINT type, SQLHANDLE handle, bool* odbc2) {
  // odbcError relies on this check, since it may be called with all three handles null.
  if (handle == SQL_NULL_HANDLE) return nullptr;
  switch (type) {
    case SQL_HANDLE_ENV: {
      BaseEnv* env = odbcEnv(handle);
      *odbc2 = env->isOdbc2();
      return &env->m_errorList;
    }
    case SQL_HANDLE_DBC: {
      BaseConnection* connection = odbcConnection(handle);
      *odbc2 = connection->isOdbc2();
      return &connection->m_errorList;
    }
    case SQL_HANDLE_STMT: {
      BaseStatement* statement = odbcStatement(handle);
      *odbc2 = statement->isOdbc2();
      return &statement->m_errorList;
    }
    // A descriptor's ODBC version is that of the connection it belongs to.
    case SQL_HANDLE_DESC: {
      BaseDescriptor* descriptor = odbcDescriptor(handle);
      *odbc2 = descriptor->m_connection->isOdbc2();
      return &descriptor->m_errorList;
    }
    // *odbc2 is left untouched here and for a null handle, which is why callers set it to false
    // beforehand.
    default:
      return nullptr;
  }
}

// The modes a wide reader of the handle's list converts by.
nxUnicodeInfo modesOf(SQLSMALLINT type, SQLHANDLE handle) {
  // Statements and descriptors use the modes of their connection. The callers have already turned
  // away null handles and types without a list.
  switch (type) {
    case SQL_HANDLE_DBC:
      return baseWideModes(*odbcConnection(handle));
    case SQL_HANDLE_STMT:
      return baseWideModes(*odbcStatement(handle)->m_connection);
    case SQL_HANDLE_DESC:
      return baseWideModes(*odbcDescriptor(handle)->m_connection);
    // In practice this is the environment, which has no single connection to take modes from, so
    // fixed ones are used.
    default:
      return nxUnicodeInfo{0, 1, 1, 0};
  }
}

// A statement that has not been executed has no row count to report.
bool noRowCount(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT identifier) {
  // The comparison depends on the order of the state values: Prepared and everything below it
  // count as not executed. Other identifiers, and other handle types, pass through.
  return type == SQL_HANDLE_STMT && identifier == SQL_DIAG_ROW_COUNT &&
         odbcStatement(handle)->m_state <= BaseStmtPrepared;
}

// Holds an environment's call lock while its diagnostics are read: other threads' calls on the
// environment empty and fill the same list. Other handles are read without a lock.
class EnvReadLock {
 public:
  // The lock is taken only for a non-null environment; otherwise the pointer stays null and both
  // constructor and destructor do nothing. Static lock analysis cannot follow such a conditional
  // hold, so it is turned off for the pair.
  EnvReadLock(SQLSMALLINT type, SQLHANDLE handle) NX_NO_THREAD_SAFETY_ANALYSIS
      : m_lock(type == SQL_HANDLE_ENV && handle != SQL_NULL_HANDLE ? &odbcEnv(handle)->callLock()
                                                                   : nullptr) {
    if (m_lock != nullptr) m_lock->enter();
  }
  ~EnvReadLock() NX_NO_THREAD_SAFETY_ANALYSIS {
    if (m_lock != nullptr) m_lock->leave();
  }
  // A copy would leave the critical section a second time.
  EnvReadLock(const EnvReadLock&) = delete;
  EnvReadLock& operator=(const EnvReadLock&) = delete;

 private:
  NxCriticalSection* m_lock;
};

}  // namespace

SQLRETURN odbcError(SQLHENV env, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* state,
                    SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                    SQLSMALLINT* textLength) {
  SQLSMALLINT type = SQL_HANDLE_ENV;
  SQLHANDLE handle = env;
  // The most specific handle wins: with an environment and a statement both given, the statement's
  // list is read. The environment is used only when the other two are null.
  if (statement != SQL_NULL_HSTMT) {
    type = SQL_HANDLE_STMT;
    handle = statement;
  } else if (connection != SQL_NULL_HDBC) {
    type = SQL_HANDLE_DBC;
    handle = connection;
  }
  EnvReadLock lock(type, handle);
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  // The type is one of three that have a list, so a null list can only mean that no handle was
  // given.
  if (list == nullptr) return SQL_INVALID_HANDLE;
  return list->SQLError(odbc2, state, native, text, bufferLength, textLength);
}

SQLRETURN odbcGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                         SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                         SQLSMALLINT* textLength) {
  // Tested apart from the list lookup so the two failures stay distinct: a null handle gives
  // SQL_INVALID_HANDLE, an unsupported type SQL_ERROR.
  if (handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  EnvReadLock lock(type, handle);
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return SQL_ERROR;
  return baseGetDiagRec(*list, odbc2, record, state, native, text, bufferLength, textLength);
}

SQLRETURN odbcGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                           SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                           SQLSMALLINT* stringLength) {
  if (handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  // Runs before the lock because it concerns statements only, and those are read without one.
  if (noRowCount(type, handle, identifier)) return SQL_ERROR;
  EnvReadLock lock(type, handle);
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return SQL_ERROR;
  return baseGetDiagField(*list, odbc2, record, identifier, value, bufferLength, stringLength);
}

SQLRETURN odbcGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                          SQLINTEGER* native, SQLWCHAR* text, SQLSMALLINT bufferLength,
                          SQLSMALLINT* textLength) {
  if (handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  EnvReadLock lock(type, handle);
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return SQL_ERROR;
  // Text leaves in wide characters, so the list needs to know how this handle's connection
  // converts.
  return list->SQLGetDiagRecW(modesOf(type, handle), record, state, native, text, bufferLength,
                              textLength);
}

SQLRETURN odbcGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                            SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                            SQLSMALLINT* stringLength) {
  if (handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  // The same refusal as in the narrow call, so both report SQL_ERROR for the row count of a
  // statement that is only prepared.
  if (noRowCount(type, handle, identifier)) return SQL_ERROR;
  EnvReadLock lock(type, handle);
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return SQL_ERROR;
  return list->SQLGetDiagFieldW(modesOf(type, handle), record, identifier, value, bufferLength,
                                stringLength);
}
