// The handles of the test driver library: environments are BaseEnv objects, connections the
// test driver's connection, handed out as the objects themselves. Statements and descriptors
// are not offered.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <vector>

#include "baseconn.h"
#include "baseenv.h"

// The ODBC function ids the library exports; its connections report exactly these as supported.
extern const std::vector<std::uint16_t> drvtestFunctions;

inline BaseEnv* drvtestEnv(SQLHANDLE handle) { return static_cast<BaseEnv*>(handle); }
inline BaseConnection* drvtestConnection(SQLHANDLE handle) {
  return static_cast<BaseConnection*>(handle);
}

// SQLAllocHandle and SQLFreeHandle for environments and connections; other types are refused
// (statements with HYC00 on the connection, anything else with SQL_ERROR).
SQLRETURN drvtestAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
SQLRETURN drvtestFreeHandle(SQLSMALLINT type, SQLHANDLE handle);

// The diagnostics of an environment or a connection.
SQLRETURN drvtestGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                            SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                            SQLSMALLINT* textLength);
SQLRETURN drvtestGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                              SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                              SQLSMALLINT* stringLength);
