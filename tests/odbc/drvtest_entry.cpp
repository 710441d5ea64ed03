// The exported ODBC entry points of the test driver library: each forwards to the handle's
// operation. Nothing in the library calls an exported SQL* name (under unixODBC such a call
// could bind to the Driver Manager's function).
#include "drvtest_handles.h"

// C linkage keeps the names unmangled, since the Driver Manager finds a driver's functions by
// their plain names. Default visibility keeps them in the library's dynamic symbol table even in a
// build that hides symbols by default.
#define DRVTEST_EXPORT extern "C" __attribute__((visibility("default")))

// The input handle is not checked here because null is correct for an environment, which has no
// parent. drvtestAllocHandle decides by type whether a null is an error.
DRVTEST_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input,
                                                SQLHANDLE* output) {
  return drvtestAllocHandle(type, input, output);
}
// The type must match the handle: it selects the class through which the object is deleted.
DRVTEST_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  return drvtestFreeHandle(type, handle);
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER length) {
  // The handle is the object's own address, cast without a lookup, so null has to be turned away
  // before the member call. Any other value must be an environment from SQLAllocHandle that has
  // not been freed.
  return env != nullptr ? drvtestEnv(env)->SQLSetEnvAttr(attribute, value, length)
                        : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                               SQLINTEGER bufferLength, SQLINTEGER* length) {
  return env != nullptr ? drvtestEnv(env)->SQLGetEnvAttr(attribute, value, bufferLength, length)
                        : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsnLength,
                                            SQLCHAR* uid, SQLSMALLINT uidLength, SQLCHAR* pwd,
                                            SQLSMALLINT pwdLength) {
  // Names and lengths go on unchanged, so a length of SQL_NTS or a null user name is left for the
  // connection to interpret.
  return dbc != nullptr
             ? drvtestConnection(dbc)->SQLConnect(dsn, dsnLength, uid, uidLength, pwd, pwdLength)
             : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in,
                                                  SQLSMALLINT inLength, SQLCHAR* out,
                                                  SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                                  SQLUSMALLINT completion) {
  // ODBC's window handle is an untyped pointer while the framework's method takes a WinWindow*. A
  // null window stays null through the cast.
  return dbc != nullptr ? drvtestConnection(dbc)->SQLDriverConnect(static_cast<WinWindow*>(window),
                                                                   in, inLength, out, outMax,
                                                                   outLength, completion)
                        : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  // Disconnecting leaves the connection object allocated; the handle stays valid until
  // SQLFreeHandle deletes it.
  return dbc != nullptr ? drvtestConnection(dbc)->SQLDisconnect() : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* length) {
  return dbc != nullptr ? drvtestConnection(dbc)->SQLGetInfo(type, value, bufferLength, length)
                        : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC dbc, SQLUSMALLINT function,
                                                 SQLUSMALLINT* supported) {
  // The connection answers from the list its constructor installed, so an entry point added to
  // this file also needs its id in drvtestFunctions.
  return dbc != nullptr ? drvtestConnection(dbc)->SQLGetFunctions(function, supported)
                        : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute,
                                                   SQLPOINTER value, SQLINTEGER bufferLength,
                                                   SQLINTEGER* length) {
  return dbc != nullptr
             ? drvtestConnection(dbc)->SQLGetConnectAttr(attribute, value, bufferLength, length)
             : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute,
                                                   SQLPOINTER value, SQLINTEGER length) {
  // Depending on the attribute, value is a real pointer or an integer carried in one, such as a
  // login timeout of 7, so it must not be dereferenced here.
  return dbc != nullptr ? drvtestConnection(dbc)->SQLSetConnectAttr(attribute, value, length)
                        : SQL_INVALID_HANDLE;
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle,
                                               SQLSMALLINT record, SQLCHAR* state,
                                               SQLINTEGER* native, SQLCHAR* text,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  // No null check is needed here: drvtestGetDiagRec needs the type to find the error list and
  // answers a null handle itself.
  return drvtestGetDiagRec(type, handle, record, state, native, text, bufferLength, textLength);
}
DRVTEST_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle,
                                                 SQLSMALLINT record, SQLSMALLINT identifier,
                                                 SQLPOINTER value, SQLSMALLINT bufferLength,
                                                 SQLSMALLINT* length) {
  return drvtestGetDiagField(type, handle, record, identifier, value, bufferLength, length);
}
