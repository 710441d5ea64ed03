// The exported ODBC entry points that both drivers compile (the environment, connection,
// statement, column, descriptor and diagnostic functions). Each forwards to the handle's operation (after refusing a null handle
// with SQL_INVALID_HANDLE) or to the entry logic of odbc_handles.h and odbc_diag.h. Nothing inside the libraries calls these
// names; under the Driver Manager such a call could bind to the manager's function of the same
// name. Which of them a library exports is fixed by its linker version script.
#include <sql.h>
#include <sqlext.h>

#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "connection/baseenv.h"
#include "statement/basestmt.h"
#include "odbc_diag.h"
#include "odbc_handles.h"

// Gives a driver library its C-callable ODBC surface: a handle comes in as an opaque value, is
// turned into the driver's object and the arguments go on to it unchanged. Calls that work on one
// known kind of object test the handle here and use the member of the same name. Calls whose
// handle may be null or of several kinds, and the two connects, go to free functions with the
// handle untested. No state is kept and each return code passes straight back. The macro gives a
// function an unmangled name, as lookup by name needs, and keeps it visible under a hidden
// default.
#define ODBC_EXPORT extern "C" __attribute__((visibility("default")))

// No null test here, since a null `input` is normal: an environment has no parent, so allocating
// one passes SQL_NULL_HANDLE. Which types need a parent is for odbcAllocHandle to decide.
ODBC_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  return odbcAllocHandle(type, input, output);
}

// The handle is untyped, so `type` alone tells which class of object it stands for. The caller
// must pass the type the handle was allocated with.
ODBC_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  return odbcFreeHandle(type, handle);
}

ODBC_EXPORT SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // The test must come before odbcEnv, because a member call through a null object is undefined.
  // It catches null alone, so the caller still has to pass a live environment.
  if (env == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  // Called through the object, this is the class's member and not the exported function of the
  // same name, so it neither recurses nor goes through the exported symbol. The other forwards
  // rely on this too.
  return odbcEnv(env)->SQLGetEnvAttr(attribute, value, bufferLength, stringLength);
}

// `value` often carries an integer in the pointer itself: for SQL_ATTR_ODBC_VERSION an ODBC 3
// application passes the number 3 cast to a pointer. It must therefore not be dereferenced before
// the attribute is known.
ODBC_EXPORT SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value,
                                            SQLINTEGER stringLength) {
  if (env == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcEnv(env)->SQLSetEnvAttr(attribute, value, stringLength);
}

// The lengths go on as given, because a negative one can be meaningful: SQL_NTS (-3) marks a
// null-terminated string. odbcConnect receives the handle untested.
ODBC_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC connection, SQLCHAR* dsn, SQLSMALLINT dsnLength,
                                         SQLCHAR* uid, SQLSMALLINT uidLength, SQLCHAR* pwd,
                                         SQLSMALLINT pwdLength) {
  return odbcConnect(connection, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

// `window` and `completion` belong together: the first is the parent for a prompt, the second says
// whether prompting is allowed. Neither is looked at here, and a null window is passed on like any
// other.
ODBC_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND window, SQLCHAR* in,
                                               SQLSMALLINT inLength, SQLCHAR* out,
                                               SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                               SQLUSMALLINT completion) {
  return odbcDriverConnect(connection, window, in, inLength, out, outMax, outLength, completion);
}

// Unlike the other two connect calls this one goes straight to the connection object, hence the
// null test here. Browsing takes several rounds, with SQL_NEED_DATA asking for the next one, so
// that code must reach the caller as it is.
ODBC_EXPORT SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC connection, SQLCHAR* in,
                                               SQLSMALLINT inLength, SQLCHAR* out,
                                               SQLSMALLINT outMax, SQLSMALLINT* outLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLBrowseConnect(in, inLength, out, outMax, outLength);
}

// Ends the session but not the handle: the connection object is released separately, through
// SQLFreeHandle.
ODBC_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLDisconnect();
}

// Whether `value` receives a number or a string depends on `attribute`, so the buffer's size can
// be judged only by the member that knows the attribute.
ODBC_EXPORT SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute,
                                                SQLPOINTER value, SQLINTEGER bufferLength,
                                                SQLINTEGER* stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)
      ->SQLGetConnectAttr(attribute, value, bufferLength, stringLength);
}

// A null `value` must not be refused here: switching SQL_ATTR_AUTOCOMMIT to SQL_AUTOCOMMIT_OFF
// passes the integer 0, which arrives as a null pointer.
ODBC_EXPORT SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute,
                                                SQLPOINTER value, SQLINTEGER stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLSetConnectAttr(attribute, value, stringLength);
}

// `type` decides what is written to `buffer`: a string, a 16-bit number or a wider one. The caller
// has to supply room for the kind it asks for.
ODBC_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT type, SQLPOINTER buffer,
                                         SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLGetInfo(type, buffer, bufferLength, stringLength);
}

// `supported` is one element or an array, depending on `functionId`: SQL_API_ALL_FUNCTIONS fills
// 100 elements and SQL_API_ODBC3_ALL_FUNCTIONS a bitmap of 250. A caller asking for those must not
// pass a single variable.
ODBC_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC connection, SQLUSMALLINT functionId,
                                              SQLUSMALLINT* supported) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLGetFunctions(functionId, supported);
}

// The lengths are SQLINTEGER, not the SQLSMALLINT of most string arguments, so SQL text may exceed
// 32767 bytes. Narrowing them on the way would cut long statements.
ODBC_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC connection, SQLCHAR* in, SQLINTEGER inLength,
                                           SQLCHAR* out, SQLINTEGER outMax, SQLINTEGER* outLength) {
  if (connection == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  return odbcConnection(connection)->SQLNativeSql(in, inLength, out, outMax, outLength);
}

// The handle may be an environment or a connection, so no single cast fits here; odbcEndTran gets
// `type` along with the handle to choose.
ODBC_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle,
                                         SQLSMALLINT completion) {
  return odbcEndTran(type, handle, completion);
}

// Null handles are part of normal use, for example a null statement when the connection's errors
// are wanted. Refusing them here would break such calls, so odbcError does the choosing.
ODBC_EXPORT SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC connection, SQLHSTMT statement,
                                       SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return odbcError(env, connection, statement, state, native, text, bufferLength, textLength);
}

// The caller names the record, counting from 1, so asking twice for record 1 reads the same entry,
// where SQLError would move on to the next.
ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                            SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return odbcGetDiagRec(type, handle, record, state, native, text, bufferLength, textLength);
}

// Fields such as SQL_DIAG_NUMBER belong to the list as a whole and not to a record, so a `record`
// of 0 is legitimate and goes on untested. `identifier` also decides whether `value` receives a
// number or a string.
ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle,
                                              SQLSMALLINT record, SQLSMALLINT identifier,
                                              SQLPOINTER value, SQLSMALLINT bufferLength,
                                              SQLSMALLINT* stringLength) {
  return odbcGetDiagField(type, handle, record, identifier, value, bufferLength, stringLength);
}

// With the option SQL_DROP the statement itself is given up, so nothing here may read the handle
// again after the member returns. The other options keep the handle usable.
ODBC_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
  // SQL_NULL_HSTMT and SQL_NULL_HANDLE are both zero, so this is the same test as for environments
  // and connections under another name.
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLFreeStmt(option);
}

// ODBC lets a second thread cancel a call still running on the statement. A lock taken around
// these wrappers would make the cancel wait for the very call it is meant to stop.
ODBC_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT statement) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLCancel();
}

// Kept apart from SQLFreeStmt with SQL_CLOSE because ODBC treats a missing cursor differently: an
// error for this call, no error for the other.
ODBC_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT statement) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLCloseCursor();
}

// `length` counts bytes or is SQL_NTS, so a negative value cannot simply be rejected here.
ODBC_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLPrepare(text, length);
}

// SQL_NEED_DATA is a possible answer and not a failure: the application then goes on with
// SQLParamData and SQLPutData on the same statement. Folding the result into success or error
// would break that exchange.
ODBC_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLExecute();
}

// Prepares and runs in one call, so it has its own member instead of calling the two exported
// functions in turn, whose names could bind to the Driver Manager's.
ODBC_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLExecDirect(text, length);
}

// SQLLEN is as wide as a pointer on 64-bit platforms, so `count` must point to a full SQLLEN; a
// 32-bit variable there would be overrun.
ODBC_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT statement, SQLLEN* count) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLRowCount(count);
}

// SQL_NO_DATA is how the application learns that no result is left, so callers loop until they see
// it and do not treat it as an error.
ODBC_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT statement) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLMoreResults();
}

// For the catalog functions a null name and an empty one differ: null leaves that part
// unrestricted, while "" asks for objects without one. Both pointer and length go on untouched so
// that the member can tell them apart.
ODBC_EXPORT SQLRETURN SQL_API SQLTables(SQLHSTMT statement, SQLCHAR* catalog,
                                        SQLSMALLINT catalogLength, SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, SQLCHAR* table,
                                        SQLSMALLINT tableLength, SQLCHAR* types,
                                        SQLSMALLINT typesLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLTables(catalog, catalogLength, schema, schemaLength, table,
                                             tableLength, types, typesLength);
}

// The name arguments and their lengths run in pairs of identical types. The compiler would accept
// two swapped pairs, so the order here has to match the member's exactly.
ODBC_EXPORT SQLRETURN SQL_API SQLColumns(SQLHSTMT statement, SQLCHAR* catalog,
                                         SQLSMALLINT catalogLength, SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, SQLCHAR* table,
                                         SQLSMALLINT tableLength, SQLCHAR* column,
                                         SQLSMALLINT columnLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColumns(catalog, catalogLength, schema, schemaLength, table,
                                              tableLength, column, columnLength);
}

// Takes no buffers: the row goes to whatever SQLBindCol bound earlier on the same statement, and
// unbound columns are left for SQLGetData.
ODBC_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT statement) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLFetch();
}

// `offset` is signed because a relative move may go backwards: SQL_FETCH_RELATIVE with -5 asks for
// the rowset starting five rows earlier.
ODBC_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT statement, SQLSMALLINT orientation,
                                             SQLLEN offset) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLFetchScroll(orientation, offset);
}

// The older form of scrolling: the row count and status array come as arguments, where
// SQLFetchScroll uses pointers set as statement attributes. `rowStatus` needs one element for each
// row of the rowset.
ODBC_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT statement, SQLUSMALLINT orientation,
                                               SQLLEN offset, SQLULEN* rowCount,
                                               SQLUSMALLINT* rowStatus) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLExtendedFetch(orientation, offset, rowCount, rowStatus);
}

// A long value may be read in pieces by repeating the call for the same column, so each call can
// move the read position. Calling the member twice here would lose a piece.
ODBC_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType,
                                         SQLPOINTER buffer, SQLLEN bufferLength,
                                         SQLLEN* lengthOrIndicator) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetData(column, cType, buffer, bufferLength,
                                              lengthOrIndicator);
}

// A `row` of 0 addresses the whole rowset and 1 its first row, so zero is a valid argument and is
// not filtered out.
ODBC_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT statement, SQLSETPOSIROW row,
                                        SQLUSMALLINT operation, SQLUSMALLINT lockType) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSetPos(row, operation, lockType);
}

ODBC_EXPORT SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT statement, SQLSMALLINT operation) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  // ODBC declares the operation signed while the member takes it unsigned. The defined codes are
  // small positive numbers, SQL_ADD being 4, and come through unchanged; a negative one wraps, so
  // -1 becomes 65535.
  return odbcStatement(statement)->SQLBulkOperations(static_cast<SQLUSMALLINT>(operation));
}

// The answer is a result set on the statement, as for the other catalog functions, so it is read
// by fetching and not through output arguments here.
ODBC_EXPORT SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT statement, SQLCHAR* catalog,
                                             SQLSMALLINT catalogLength, SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, SQLCHAR* table,
                                             SQLSMALLINT tableLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLPrimaryKeys(catalog, catalogLength, schema, schemaLength,
                                                  table, tableLength);
}

// The first three names describe the table holding the primary key, the last three the one holding
// the foreign key. Swapping the groups compiles but turns the question around, from who refers to
// a table to what that table refers to.
ODBC_EXPORT SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT statement, SQLCHAR* pkCatalog,
                                             SQLSMALLINT pkCatalogLength, SQLCHAR* pkSchema,
                                             SQLSMALLINT pkSchemaLength, SQLCHAR* pkTable,
                                             SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog,
                                             SQLSMALLINT fkCatalogLength, SQLCHAR* fkSchema,
                                             SQLSMALLINT fkSchemaLength, SQLCHAR* fkTable,
                                             SQLSMALLINT fkTableLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLForeignKeys(
      pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength, fkCatalog,
      fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength);
}

// Has no column argument; privileges on single columns are asked for through SQLColumnPrivileges.
ODBC_EXPORT SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT statement, SQLCHAR* catalog,
                                                 SQLSMALLINT catalogLength, SQLCHAR* schema,
                                                 SQLSMALLINT schemaLength, SQLCHAR* table,
                                                 SQLSMALLINT tableLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLTablePrivileges(catalog, catalogLength, schema, schemaLength,
                                                      table, tableLength);
}

// The column pair comes last, after the table it belongs to, and may be null to leave the columns
// unrestricted.
ODBC_EXPORT SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT statement, SQLCHAR* catalog,
                                                  SQLSMALLINT catalogLength, SQLCHAR* schema,
                                                  SQLSMALLINT schemaLength, SQLCHAR* table,
                                                  SQLSMALLINT tableLength, SQLCHAR* column,
                                                  SQLSMALLINT columnLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColumnPrivileges(catalog, catalogLength, schema, schemaLength,
                                                       table, tableLength, column, columnLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLProcedures(SQLHSTMT statement, SQLCHAR* catalog,
                                            SQLSMALLINT catalogLength, SQLCHAR* schema,
                                            SQLSMALLINT schemaLength, SQLCHAR* procedure,
                                            SQLSMALLINT procedureLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLProcedures(catalog, catalogLength, schema, schemaLength,
                                                 procedure, procedureLength);
}

// `procedure` and `column` are separate filters, each with its own length, so one may be null
// while the other is given.
ODBC_EXPORT SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT statement, SQLCHAR* catalog,
                                                  SQLSMALLINT catalogLength, SQLCHAR* schema,
                                                  SQLSMALLINT schemaLength, SQLCHAR* procedure,
                                                  SQLSMALLINT procedureLength, SQLCHAR* column,
                                                  SQLSMALLINT columnLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLProcedureColumns(catalog, catalogLength, schema, schemaLength,
                                                       procedure, procedureLength, column,
                                                       columnLength);
}

// `unique` and `accuracy` have the same type and both use 0 and 1, so exchanging them would go
// unnoticed by the compiler and by any range check: SQL_INDEX_ALL and SQL_ENSURE are both 1.
ODBC_EXPORT SQLRETURN SQL_API SQLStatistics(SQLHSTMT statement, SQLCHAR* catalog,
                                            SQLSMALLINT catalogLength, SQLCHAR* schema,
                                            SQLSMALLINT schemaLength, SQLCHAR* table,
                                            SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                            SQLUSMALLINT accuracy) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLStatistics(catalog, catalogLength, schema, schemaLength,
                                                 table, tableLength, unique, accuracy);
}

// `identifierType` stands before the names and chooses the question: the columns that best
// identify a row (SQL_BEST_ROWID) or those that change with each update (SQL_ROWVER).
ODBC_EXPORT SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT statement, SQLUSMALLINT identifierType,
                                                SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                SQLCHAR* table, SQLSMALLINT tableLength,
                                                SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSpecialColumns(identifierType, catalog, catalogLength, schema,
                                                     schemaLength, table, tableLength, scope,
                                                     nullable);
}

// Both zero and negative types are valid: SQL_ALL_TYPES is 0 and SQL_BIGINT is -5. The type must
// therefore stay signed on its way to the member.
ODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT statement, SQLSMALLINT dataType) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetTypeInfo(dataType);
}

// The value may be a handle as well as a number: SQL_ATTR_APP_ROW_DESC yields a descriptor handle,
// which the descriptor functions further down accept.
ODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute,
                                             SQLPOINTER value, SQLINTEGER bufferLength,
                                             SQLINTEGER* stringLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetStmtAttr(attribute, value, bufferLength, stringLength);
}

// As with connection attributes, `value` may be a number in pointer form: a rowset size of 10
// arrives as the address 10. Other attributes pass a real address that the statement uses later.
ODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute,
                                             SQLPOINTER value, SQLINTEGER stringLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSetStmtAttr(attribute, value, stringLength);
}

// `keysetSize` is signed because negative values name cursor kinds, such as SQL_SCROLL_DYNAMIC
// (-2), while positive ones give a size in rows.
ODBC_EXPORT SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT statement, SQLUSMALLINT concurrency,
                                                  SQLLEN keysetSize, SQLUSMALLINT rowsetSize) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSetScrollOptions(concurrency, keysetSize, rowsetSize);
}

// `nameLength` reports the full length of the name, so on truncation it can exceed what was
// written to the buffer. Callers must not use it as an index into `name` without comparing it
// first.
ODBC_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT statement, SQLCHAR* name,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* nameLength) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLGetCursorName(name, bufferLength, nameLength);
}

ODBC_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT statement, SQLCHAR* name,
                                               SQLSMALLINT length) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLSetCursorName(name, length);
}

// A count of 0 is a proper answer, given for a statement that returns no result set, and lets an
// application tell an update from a query.
ODBC_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLNumResultCols(count);
}

// Columns count from 1, and 0 stands for the bookmark column, so 0 is left for the member to
// judge.
ODBC_EXPORT SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT column, SQLCHAR* name,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                             SQLSMALLINT* dataType, SQLULEN* columnSize,
                                             SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLDescribeCol(column, name, bufferLength, nameLength, dataType,
                                                  columnSize, decimalDigits, nullable);
}

// A field has one of two outlets: text goes to `characterAttribute`, numbers to
// `numericAttribute`. Only `field` tells which, so neither pointer can be required here.
ODBC_EXPORT SQLRETURN SQL_API SQLColAttribute(SQLHSTMT statement, SQLUSMALLINT column,
                                              SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                              SQLLEN* numericAttribute) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColAttribute(column, field, characterAttribute, bufferLength,
                                                   stringLength, numericAttribute);
}

// The ODBC 2 form keeps its own member because some field codes differ: the column name is 1 as
// SQL_COLUMN_NAME but 1011 as SQL_DESC_NAME. Forwarding to SQLColAttribute without translation
// would ask for the wrong field.
ODBC_EXPORT SQLRETURN SQL_API SQLColAttributes(SQLHSTMT statement, SQLUSMALLINT column,
                                               SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                               SQLLEN* numericAttribute) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLColAttributes(column, field, characterAttribute, bufferLength,
                                                    stringLength, numericAttribute);
}

// The two pointers are kept for later fetches and not filled now, so the application's buffers
// must outlive this call. A null `targetValue` is a request to unbind the column, not an error.
ODBC_EXPORT SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT column,
                                         SQLSMALLINT targetType, SQLPOINTER targetValue,
                                         SQLLEN bufferLength, SQLLEN* strLenOrInd) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLBindCol(column, targetType, targetValue, bufferLength,
                                              strLenOrInd);
}

// `valuePtr` and `strLenOrIndPtr` are used at execution, so they must still be valid then.
// `ioType`, `valueType` and `parameterType` share one type and stand side by side, so a swap
// between them compiles silently.
ODBC_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT number,
                                               SQLSMALLINT ioType, SQLSMALLINT valueType,
                                               SQLSMALLINT parameterType, SQLULEN columnSize,
                                               SQLSMALLINT decimalDigits, SQLPOINTER valuePtr,
                                               SQLLEN bufferLength, SQLLEN* strLenOrIndPtr) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLBindParameter(number, ioType, valueType, parameterType,
                                                    columnSize, decimalDigits, valuePtr,
                                                    bufferLength, strLenOrIndPtr);
}

// Describes the parameter as the data source sees it, not as SQLBindParameter set it, so it is of
// use before anything is bound.
ODBC_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT statement, SQLUSMALLINT number,
                                               SQLSMALLINT* dataType, SQLULEN* size,
                                               SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLDescribeParam(number, dataType, size, decimalDigits,
                                                    nullable);
}

ODBC_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT statement, SQLSMALLINT* count) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLNumParams(count);
}

// After SQL_NEED_DATA, `value` receives the pointer bound for the parameter now wanted, which the
// application uses to recognise it. The call is repeated after each parameter's data until
// execution completes.
ODBC_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT statement, SQLPOINTER* value) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLParamData(value);
}

// Sends data for the parameter that the last SQLParamData announced, in several pieces if need be.
// `strLenOrInd` may be negative with a meaning, such as SQL_NULL_DATA (-1), so it is passed on as
// it is.
ODBC_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT statement, SQLPOINTER data, SQLLEN strLenOrInd) {
  if (statement == SQL_NULL_HSTMT) return SQL_INVALID_HANDLE;
  return odbcStatement(statement)->SQLPutData(data, strLenOrInd);
}

// Both handles are tested because both are turned into objects.
ODBC_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target) {
  if (source == SQL_NULL_HDESC || target == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  // The roles turn round here: the exported call names the source first, but the member runs on
  // the target and takes the source as its argument. Exchanging them would overwrite the
  // descriptor meant to be read.
  return odbcDescriptor(target)->SQLCopyDesc(odbcDescriptor(source));
}

// Record 0 is the bookmark record, and header fields such as SQL_DESC_COUNT belong to no record at
// all, so `record` is not checked against a lower bound of 1.
ODBC_EXPORT SQLRETURN SQL_API SQLGetDescField(SQLHDESC descriptor, SQLSMALLINT record,
                                              SQLSMALLINT field, SQLPOINTER value,
                                              SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)
      ->SQLGetDescField(record, field, value, bufferLength, stringLength);
}

// `value` holds either an address or a number in pointer form, depending on `field`; a
// SQL_DESC_COUNT of 3 arrives as the address 3.
ODBC_EXPORT SQLRETURN SQL_API SQLSetDescField(SQLHDESC descriptor, SQLSMALLINT record,
                                              SQLSMALLINT field, SQLPOINTER value,
                                              SQLINTEGER bufferLength) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)->SQLSetDescField(record, field, value, bufferLength);
}

// Reads several fields of one record at once, each through its own output pointer. `type` and
// `subType` are separate because date, time and interval types need both to be identified.
ODBC_EXPORT SQLRETURN SQL_API SQLGetDescRec(SQLHDESC descriptor, SQLSMALLINT record, SQLCHAR* name,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                            SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                            SQLSMALLINT* precision, SQLSMALLINT* scale,
                                            SQLSMALLINT* nullable) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)
      ->SQLGetDescRec(record, name, bufferLength, stringLength, type, subType, length, precision,
                      scale, nullable);
}

// Not the mirror of SQLGetDescRec: it takes no name or nullability, but adds the data, length and
// indicator addresses. Those three are stored for later use, so the buffers must stay valid as
// long as the record refers to them.
ODBC_EXPORT SQLRETURN SQL_API SQLSetDescRec(SQLHDESC descriptor, SQLSMALLINT record,
                                            SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                                            SQLSMALLINT precision, SQLSMALLINT scale,
                                            SQLPOINTER data, SQLLEN* stringLength,
                                            SQLLEN* indicator) {
  if (descriptor == SQL_NULL_HDESC) return SQL_INVALID_HANDLE;
  return odbcDescriptor(descriptor)
      ->SQLSetDescRec(record, type, subType, length, precision, scale, data, stringLength,
                      indicator);
}
