#include "odbc_diag.h"

#include "baseconn.h"
#include "baseenv.h"
#include "baseerr.h"
#include "odbc_handles.h"

namespace {

// The list of a handle and whether its application behaves as ODBC 2; null list for a type
// without one. Statements and descriptors join with the statement layer.
BaseErrorList* listOf(SQLSMALLINT type, SQLHANDLE handle, bool* odbc2) {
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
    default:
      return nullptr;
  }
}

}  // namespace

SQLRETURN odbcError(SQLHENV env, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* state,
                    SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                    SQLSMALLINT* textLength) {
  bool odbc2 = false;
  BaseErrorList* list = nullptr;
  if (statement != SQL_NULL_HSTMT) {
    list = listOf(SQL_HANDLE_STMT, statement, &odbc2);
  } else if (connection != SQL_NULL_HDBC) {
    list = listOf(SQL_HANDLE_DBC, connection, &odbc2);
  } else {
    list = listOf(SQL_HANDLE_ENV, env, &odbc2);
  }
  if (list == nullptr) return SQL_INVALID_HANDLE;
  return list->SQLError(odbc2, state, native, text, bufferLength, textLength);
}

SQLRETURN odbcGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                         SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
                         SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return SQL_ERROR;
  return baseGetDiagRec(*list, odbc2, record, state, native, text, bufferLength, textLength);
}

SQLRETURN odbcGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                           SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                           SQLSMALLINT* stringLength) {
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return SQL_ERROR;
  return baseGetDiagField(*list, odbc2, record, identifier, value, bufferLength, stringLength);
}
