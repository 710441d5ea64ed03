// The diagnostic entry points: the ODBC 2 record reader SQLError and the ODBC 3 SQLGetDiagRec
// and SQLGetDiagField, over the error list of the handle given.
//
// For an ODBC 2 application (environment attribute SQL_ATTR_ODBC_VERSION 2) the ANSI readers
// give the SQLSTATE in its ODBC 2 form: SQLError and SQLGetDiagRec always, SQLGetDiagField only
// for SQL_DIAG_SQLSTATE.
#pragma once

#include <sql.h>
#include <sqlext.h>

// SQLError: the statement's list when a statement handle is given, else the connection's, else
// the environment's; reads the record at the list's SQLError position (which every call on the
// handle sets back to 1) and advances it; SQL_NO_DATA once the records are exhausted.
SQLRETURN odbcError(SQLHENV env, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* state,
                    SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                    SQLSMALLINT* textLength);

// SQLGetDiagRec and SQLGetDiagField on the list of the handle of `type`: SQL_INVALID_HANDLE
// for a null handle, SQL_ERROR for a type without a list. SQL_DIAG_ROW_COUNT of a statement that
// is only allocated or prepared is SQL_ERROR.
SQLRETURN odbcGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                         SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                         SQLSMALLINT* textLength);
SQLRETURN odbcGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                           SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                           SQLSMALLINT* stringLength);

// The wide forms, with the same rules, converting by the modes of the handle's connection (mode
// word 1 taken as 0 for an environment); no ODBC 2 SQLSTATEs.
SQLRETURN odbcGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                          SQLINTEGER* native, SQLWCHAR* text, SQLSMALLINT bufferLength,
                          SQLSMALLINT* textLength);
SQLRETURN odbcGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                            SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                            SQLSMALLINT* stringLength);
