// The exported ODBC entry points that both drivers compile (the environment, connection and
// diagnostic functions). Each forwards to the handle's operation (after refusing a null handle
// with SQL_INVALID_HANDLE) or to the entry logic of odbc_handles.h and odbc_diag.h. Nothing inside the libraries calls these
// names; under the Driver Manager such a call could bind to the manager's function of the same
// name. Which of them a library exports is fixed by its linker version script.
#include <sql.h>
#include <sqlext.h>

#include "baseconn.h"
#include "baseenv.h"
#include "odbc_diag.h"
#include "odbc_handles.h"

#define ODBC_EXPORT extern "C" __attribute__((visibility("default")))

ODBC_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input,
                                             SQLHANDLE* output) {
  return odbcAllocHandle(type, input, output);
}

ODBC_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  return odbcFreeHandle(type, handle);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (env == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcEnv(env)->SQLGetEnvAttr(attribute, value, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER stringLength) {
  if (env == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcEnv(env)->SQLSetEnvAttr(attribute, value, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC connection, SQLCHAR* dsn, SQLSMALLINT dsnLength,
                                         SQLCHAR* uid, SQLSMALLINT uidLength, SQLCHAR* pwd,
                                         SQLSMALLINT pwdLength) {
  return odbcConnect(connection, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND window, SQLCHAR* in,
                                               SQLSMALLINT inLength, SQLCHAR* out,
                                               SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                               SQLUSMALLINT completion) {
  return odbcDriverConnect(connection, window, in, inLength, out, outMax, outLength, completion);
}

ODBC_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLDisconnect();
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute,
                                                SQLPOINTER value, SQLINTEGER bufferLength,
                                                SQLINTEGER* stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLGetConnectAttr(attribute, value, bufferLength,
                                                       stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute,
                                                SQLPOINTER value, SQLINTEGER stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLSetConnectAttr(attribute, value, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT type,
                                         SQLPOINTER buffer, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLGetInfo(type, buffer, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC connection, SQLUSMALLINT functionId,
                                              SQLUSMALLINT* supported) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLGetFunctions(functionId, supported);
}

ODBC_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC connection, SQLCHAR* in, SQLINTEGER inLength,
                                           SQLCHAR* out, SQLINTEGER outMax,
                                           SQLINTEGER* outLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLNativeSql(in, inLength, out, outMax, outLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle,
                                         SQLSMALLINT completion) {
  return odbcEndTran(type, handle, completion);
}

ODBC_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC connection, SQLHSTMT statement,
                                       SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return odbcError(env, connection, statement, state, native, text, bufferLength, textLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle,
                                            SQLSMALLINT record, SQLCHAR* state,
                                            SQLINTEGER* native, SQLCHAR* text,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return odbcGetDiagRec(type, handle, record, state, native, text, bufferLength, textLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle,
                                              SQLSMALLINT record, SQLSMALLINT identifier,
                                              SQLPOINTER value, SQLSMALLINT bufferLength,
                                              SQLSMALLINT* stringLength) {
  return odbcGetDiagField(type, handle, record, identifier, value, bufferLength, stringLength);
}
