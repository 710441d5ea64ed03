// The exported wide-character (UCS-2) ODBC entry points that both drivers compile. Each forwards
// to the handle's wide operation (after refusing a null handle with SQL_INVALID_HANDLE) or to the
// entry logic of odbc_handles.h and odbc_diag.h, like the 8-bit entry points of
// odbc_exports.cpp. Which of them a library exports is fixed by its linker version script: a
// driver that exports none receives wide applications converted by the Driver Manager.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "statement/basestmt.h"
#include "odbc_diag.h"
#include "odbc_handles.h"

#define ODBC_EXPORT extern "C" __attribute__((visibility("default")))

ODBC_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC connection, SQLWCHAR* dsn, SQLSMALLINT dsnLength,
                                          SQLWCHAR* uid, SQLSMALLINT uidLength, SQLWCHAR* pwd,
                                          SQLSMALLINT pwdLength) {
  return odbcConnectW(connection, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR* in,
                                                SQLSMALLINT inLength, SQLWCHAR* out,
                                                SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                                SQLUSMALLINT completion) {
  return odbcDriverConnectW(connection, window, in, inLength, out, outMax, outLength, completion);
}

ODBC_EXPORT SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC connection, SQLWCHAR* in,
                                                SQLSMALLINT inLength, SQLWCHAR* out,
                                                SQLSMALLINT outMax, SQLSMALLINT* outLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLBrowseConnectW(in, inLength, out, outMax, outLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute,
                                                 SQLPOINTER value, SQLINTEGER bufferLength,
                                                 SQLINTEGER* stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)
      ->SQLGetConnectAttrW(attribute, value, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute,
                                                 SQLPOINTER value, SQLINTEGER stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLSetConnectAttrW(attribute, value, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC connection, SQLUSMALLINT type, SQLPOINTER buffer,
                                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLGetInfoW(type, buffer, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC connection, SQLWCHAR* in, SQLINTEGER inLength,
                                            SQLWCHAR* out, SQLINTEGER outMax,
                                            SQLINTEGER* outLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLNativeSqlW(in, inLength, out, outMax, outLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                             SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* text,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return odbcGetDiagRecW(type, handle, record, state, native, text, bufferLength, textLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle,
                                               SQLSMALLINT record, SQLSMALLINT identifier,
                                               SQLPOINTER value, SQLSMALLINT bufferLength,
                                               SQLSMALLINT* stringLength) {
  return odbcGetDiagFieldW(type, handle, record, identifier, value, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLPrepareW(text, length);
}

ODBC_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT statement, SQLWCHAR* text,
                                             SQLINTEGER length) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLExecDirectW(text, length);
}

ODBC_EXPORT SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT statement, SQLUSMALLINT column,
                                              SQLWCHAR* name, SQLSMALLINT bufferLength,
                                              SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                              SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                              SQLSMALLINT* nullable) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLDescribeColW(column, name, bufferLength, nameLength, dataType,
                                                   columnSize, decimalDigits, nullable);
}

ODBC_EXPORT SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT statement, SQLUSMALLINT column,
                                               SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                               SQLLEN* numericAttribute) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColAttributeW(column, field, characterAttribute, bufferLength,
                                                    stringLength, numericAttribute);
}

ODBC_EXPORT SQLRETURN SQL_API SQLTablesW(SQLHSTMT statement, SQLWCHAR* catalog,
                                         SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                         SQLSMALLINT schemaLength, SQLWCHAR* table,
                                         SQLSMALLINT tableLength, SQLWCHAR* types,
                                         SQLSMALLINT typesLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLTablesW(catalog, catalogLength, schema, schemaLength, table,
                                              tableLength, types, typesLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLColumnsW(SQLHSTMT statement, SQLWCHAR* catalog,
                                          SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                          SQLSMALLINT schemaLength, SQLWCHAR* table,
                                          SQLSMALLINT tableLength, SQLWCHAR* column,
                                          SQLSMALLINT columnLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColumnsW(catalog, catalogLength, schema, schemaLength, table,
                                               tableLength, column, columnLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT statement, SQLWCHAR* catalog,
                                              SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                              SQLSMALLINT schemaLength, SQLWCHAR* table,
                                              SQLSMALLINT tableLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLPrimaryKeysW(catalog, catalogLength, schema, schemaLength,
                                                   table, tableLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT statement, SQLWCHAR* pkCatalog,
                                              SQLSMALLINT pkCatalogLength, SQLWCHAR* pkSchema,
                                              SQLSMALLINT pkSchemaLength, SQLWCHAR* pkTable,
                                              SQLSMALLINT pkTableLength, SQLWCHAR* fkCatalog,
                                              SQLSMALLINT fkCatalogLength, SQLWCHAR* fkSchema,
                                              SQLSMALLINT fkSchemaLength, SQLWCHAR* fkTable,
                                              SQLSMALLINT fkTableLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLForeignKeysW(
      pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength, fkCatalog,
      fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT statement, SQLWCHAR* catalog,
                                                  SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                                  SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                  SQLSMALLINT tableLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLTablePrivilegesW(catalog, catalogLength, schema, schemaLength,
                                                       table, tableLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT statement, SQLWCHAR* catalog,
                                                   SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                                   SQLSMALLINT schemaLength, SQLWCHAR* table,
                                                   SQLSMALLINT tableLength, SQLWCHAR* column,
                                                   SQLSMALLINT columnLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColumnPrivilegesW(
      catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLProceduresW(SQLHSTMT statement, SQLWCHAR* catalog,
                                             SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                             SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                             SQLSMALLINT procedureLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLProceduresW(catalog, catalogLength, schema, schemaLength,
                                                  procedure, procedureLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT statement, SQLWCHAR* catalog,
                                                   SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                                   SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                                   SQLSMALLINT procedureLength, SQLWCHAR* column,
                                                   SQLSMALLINT columnLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLProcedureColumnsW(catalog, catalogLength, schema,
                                                        schemaLength, procedure, procedureLength,
                                                        column, columnLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT statement, SQLWCHAR* catalog,
                                             SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                             SQLSMALLINT schemaLength, SQLWCHAR* table,
                                             SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                             SQLUSMALLINT accuracy) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLStatisticsW(catalog, catalogLength, schema, schemaLength,
                                                  table, tableLength, unique, accuracy);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT statement, SQLUSMALLINT identifierType,
                                                 SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                                 SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                                 SQLWCHAR* table, SQLSMALLINT tableLength,
                                                 SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSpecialColumnsW(identifierType, catalog, catalogLength,
                                                      schema, schemaLength, table, tableLength,
                                                      scope, nullable);
}

// The type list has no text argument: the wide form is the 8-bit operation itself.
ODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT statement, SQLSMALLINT dataType) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetTypeInfo(dataType);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT statement, SQLINTEGER attribute,
                                              SQLPOINTER value, SQLINTEGER bufferLength,
                                              SQLINTEGER* stringLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetStmtAttrW(attribute, value, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT statement, SQLINTEGER attribute,
                                              SQLPOINTER value, SQLINTEGER stringLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSetStmtAttrW(attribute, value, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT statement, SQLWCHAR* name,
                                                SQLSMALLINT bufferLength, SQLSMALLINT* nameLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetCursorNameW(name, bufferLength, nameLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT statement, SQLWCHAR* name,
                                                SQLSMALLINT length) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSetCursorNameW(name, length);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC descriptor, SQLSMALLINT record,
                                               SQLSMALLINT field, SQLPOINTER value,
                                               SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)
      ->SQLGetDescFieldW(record, field, value, bufferLength, stringLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC descriptor, SQLSMALLINT record,
                                               SQLSMALLINT field, SQLPOINTER value,
                                               SQLINTEGER bufferLength) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)->SQLSetDescFieldW(record, field, value, bufferLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC descriptor, SQLSMALLINT record,
                                             SQLWCHAR* name, SQLSMALLINT bufferLength,
                                             SQLSMALLINT* stringLength, SQLSMALLINT* type,
                                             SQLSMALLINT* subType, SQLLEN* length,
                                             SQLSMALLINT* precision, SQLSMALLINT* scale,
                                             SQLSMALLINT* nullable) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)
      ->SQLGetDescRecW(record, name, bufferLength, stringLength, type, subType, length, precision,
                       scale, nullable);
}
