// The Informix driver's statement handle.
//
// InfStatement embeds one server statement of its connection's session (SQLICMDStatement) and
// keeps what preparing, executing, fetching and binding share: the result and parameter value
// lists exchanged with the protocol client, the statement texts, and the structures that
// emulate scrollable cursors (a keyset of ROWIDs, a temporary-file cache of rows). It makes the
// Informix descriptors (infdesc.h), answers and adjusts its statement attributes, closes its
// server cursor and releases its server statement in the two resets, and names its cursor.
//
// It prepares and describes statements (infprepare.cpp), executes them (infexecute.cpp), binds
// their parameters (infbind.cpp), fetches rows (inffetch.cpp) and reads their values
// (infgetdata.cpp).
//
// Diagnostics: the session's error chain is shared by every statement of the connection. Each
// request the statement makes leaves the chain empty when it returns: its records are posted on
// the handle's list, or dropped where a failure is not reported (the release of a reset).
//
// Cancel: SQLCancel from another thread runs cancelServerOp while this statement's request
// waits for its reply. The waiting read wakes every CANCEL_POLL_MS, sees the cancel, sends the
// session's urgent cancel request, and waits for the server to end the request (an error
// reply, read in step). A server that has not answered CANCEL_GRACE_MS later is given up: the
// read is abandoned, which loses the connection but ends the call. Either way the call fails
// with HY008 as its first record; a call whose connection ended reports only that (the loss
// would rank first), and later calls report the loss (08S01). A cancel that meets a request the
// server answers at once (a release, a close) is ignored by the server.
//
// Every hook runs inside the framework's call bracket on the statement, except cancelServerOp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "containers/nxarray.h"
#include "infdesc.h"
#include "sqli_statement.h"
#include "statement/basestmt.h"
#include "tempstore/tmp.h"

class InfConnection;
class NxString;
class BaseSqlString;
class SQLIClientAPI;
struct SQLIColumnInfo;
struct SQLIDescribeInfo;
class InfProcColParser;

// A literal of the statement text that the prepare moved into a parameter.
struct InfLiteralParam : NxObject {
  ~InfLiteralParam() override;
  char* text = nullptr;  // ramAlloc, owned: the characters, doubled quotes made single
  std::uint32_t length = 0;
  std::uint16_t number = 0;  // 0-based position among the markers of the prepared text
  std::uint16_t type = 0;    // Informix type of the target column (0, character)
  std::uint32_t offset = 0;  // of its marker in the prepared text
};

// One column of the table of SQLStatistics, found by the column query.
struct InfStatColumn : NxObject {
  ~InfStatColumn() override;
  char* name = nullptr;  // ramAlloc, owned: the whole name
  std::uint16_t coltype = 0;
  std::uint16_t collength = 0;
};

class InfStatement : public BaseStatement {
 public:
  // The page cache of the row cache, in bytes.
  static constexpr std::uint16_t ROW_CACHE_PAGES = 32768;
  // How often a read that waits for the server looks for a cancel, and how long after its
  // cancel request the server has to end the request.
  static constexpr std::uint32_t CANCEL_POLL_MS = 50;
  static constexpr std::uint32_t CANCEL_GRACE_MS = 5000;
  // "CURS" and eight hexadecimal digits.
  static constexpr std::size_t CURSOR_NAME_LENGTH = 12;

  // Takes the connection's session, names the cursor with the process's next number (names
  // repeat only after 2^32 statements) and arms the server statement's cancel callback.
  explicit InfStatement(InfConnection* connection);
  // Frees what the statement owns (the framework has reset it first, which released the server
  // statement).
  ~InfStatement() override;

  // ---- Preparation (infprepare.cpp).

  // Prepares the text on the server and describes its result columns into the IRD; a failure
  // releases what the server holds for the statement.
  NxStatus prepareCompile(BaseSqlString* text) override;
  // Prepares `sql` on the server with the application's and the moved literals' markers (through
  // the translation library when one is loaded); *sqlCode receives the prepare's result. Then
  // the description becomes describeInfo and a statement with result columns other than an
  // INSERT names its cursor (a scroll hold cursor for a static SELECT without long columns, a
  // hold cursor otherwise). Failures post the session's errors with index 60.
  NxStatus prepareOnServer(const char* sql, std::int32_t* sqlCode);
  // After the server refused a literal (SQLCODE `code`, with the position on the session's
  // chain): the literal becomes a marker of `sql` and an InfLiteralParam, and every marker is
  // numbered again. A position that names no literal posts the session's errors (index 60).
  NxStatus moveLiteral(NxString* sql, std::int32_t code);
  // For an UPDATE whose literal at `literalStart` of `text` moved: the type of the column the
  // literal is assigned to (the word before its '='), from the server's description of that
  // column of the table the text updates (its second word); 0 when the server describes none.
  NxStatus probeLiteralColumn(const char* text, std::uint32_t literalStart, std::uint16_t* type);
  // A positioned statement naming a keyset cursor that stands on a row of its keyset: WHERE
  // CURRENT OF becomes " ROWID = ?", a marker after every other, whose value each execution
  // takes from the row the cursor stands on then (bindCurrentRowId). Otherwise the framework's
  // emulation by key columns (infpositioned.cpp).
  NxStatus replaceCOfCClause(BaseStatement* cursorStatement, BaseSqlString* text) override;
  // For a statement positioned by ROWID: the ROWID of the row the cursor stands on now into the
  // last parameter slot. A cursor that is gone or stands on no row of its keyset: 24000.
  NxStatus bindCurrentRowId();
  // The markers the server's text holds: the application's, the moved literals' and the ROWID
  // of a statement positioned by it.
  std::int16_t serverMarkers() const;
  // For a keyset cursor: keysetQuery and rowQuery from `sql` (infkeyset_text.h), and a trial
  // prepare of the keyset query; *possible false when the text cannot have a keyset (GROUP BY,
  // UNION, several tables, DISTINCT, an aggregate, at the text's own level) or the server
  // refused the keyset query.
  NxStatus setUpKeyset(const BaseSqlString& text, const NxString& sql, bool* possible);
  // The first `columns` columns of describeInfo into the IRD; the result counts as described.
  NxStatus describeResult(std::uint16_t columns);
  // The parameter value slots: the server's description of an INSERT, UPDATE or DELETE that
  // described every parameter, else a list of the statement's own with types unknown.
  NxStatus makeParamValues(std::uint16_t resultColumns);
  // One described column into `record`: ODBC type, size, precision and scale, nullability,
  // name, searchability, updatability and type-information row. A type the driver does not
  // handle: index 60 with message 1207.
  NxStatus describeColumn(InfIRDRecord& record, const SQLIColumnInfo& column);

  // ---- Catalog functions (infcatalog.cpp).

  // Each hook reads its arguments from the current catalog result, lower-cases the names the
  // server keeps in lower case (owners only outside ANSI databases), refuses a catalog that is
  // no database name (message 1230) before anything is sent, and runs its system-table query
  // on this statement (runCatalogQuery); the fetch and getCatalogData then give its rows in the
  // layout of the ODBC result.
  NxStatus executeTables(BaseInString* tableTypes) override;
  NxStatus executeColumns() override;
  NxStatus executeStatistics(std::uint16_t nestedCall) override;
  NxStatus executeSpecial(std::uint16_t* noRows) override;
  NxStatus executePrimary() override;
  NxStatus executeForeign() override;
  NxStatus executeProcedures() override;
  NxStatus executeProcCols() override;
  NxStatus executeTablePriv() override;
  NxStatus executeColPriv() override;
  // Prepares `sql` and executes it with value buffers for its first catalogColumnCount
  // columns. A database the server does not have or cannot reach (-329, -908, -926), a text the
  // server refuses to read (-202) and an empty text give an empty result (catalogEmpty) and no
  // diagnostic; any other failure is posted and fails.
  NxStatus runCatalogQuery(const NxString& sql);
  // ODBC column `column` of the current catalog row in C type `cType`.
  NxStatus getCatalogData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out);

  // ---- Execution (infexecute.cpp).

  // Runs the prepared statement for the current parameter set: the keyset of a keyset cursor,
  // or the cursor opened (a statement with result columns) or the statement executed; then the
  // result columns' value buffers, and for a static cursor with long columns every row read into
  // the row cache. Without result columns on an ANSI database under autocommit the execution is
  // committed, unless another statement of the connection still has its cursor open.
  NxStatus executePreparedStmt() override;
  // The rows the server reported for the last execution.
  NxStatus rowCount(SQLLEN* count) override;
  // After the server refused a long value for a smart large object (-9634): the long
  // parameters of the UPDATE's SET list whose columns are smart large objects are marked BLOB
  // or CLOB, and the statement runs again once; a second refusal is an error (index 60).
  NxStatus fixAndExecuteLongParam(std::uint16_t errorOffset);
  // The moved literals whose value slots have no value yet take their literal's text (a BYTE
  // target its bytes from the hexadecimal text).
  NxStatus completeLiterals();
  // Opens the cursor or executes, with the parameter values when there are any; *sqlCode the
  // server's answer. -9634 for a statement without result columns is left on the session's
  // chain unposted; any other failure is posted (index 60).
  NxStatus executeOnServer(std::int32_t* sqlCode);
  // A call whose value goes to parameter 1 (infretvalue.cpp): the server answers the function's
  // value as a one-row result. The cursor is opened, its first row's first column goes into
  // parameter 1 when the application bound it for output (NULL when there is no row or no
  // column), the cursor is closed, and the statement is left without a result.
  NxStatus executeReturnValueCall();
  // The prepared call's value goes to parameter 1: the escape's "? =" or the text's own.
  bool returnsValue() const {
    return isExecuteProcedure != 0 && (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  }
  // Each result column's value and indicator buffer; the DATETIME and INTERVAL text positions
  // of its IRD record. A described column larger than the driver takes is an error (1216).
  NxStatus giveResultBuffers();
  // The keyset of a keyset cursor: every ROWID of the keyset query, read on a server statement
  // of its own; the result's row count becomes the keyset's.
  NxStatus buildKeyset();
  // Every row of the open cursor into the row cache.
  NxStatus cacheRows();

  // ---- Fetch (inffetch.cpp).

  // The next row of the current result (a catalog result: the next row the catalog function
  // delivers, see fetchCatalogRow). The long values of the row before are freed first. At the
  // end of the result the cursor is closed (with the close's commit) and *noRow is 1. A failed
  // fetch posts the session's errors with index 60; an EXECUTE PROCEDURE whose fetch failed
  // before reports the end instead.
  NxStatus fetchRow(std::uint16_t* noRow) override;
  // Positions a scrollable result on `row` (from 1): from the row cache (a static cursor with
  // long columns), by the keyset's ROWID (*status 1 when the row is gone) or with the server's
  // scroll cursor (without a request for the row it stands on, or a row past one found
  // missing); *status 3 when there is no such row.
  NxStatus fetchRandomRow(SQLULEN row, std::uint16_t* status, std::uint16_t lock) override;
  // The number of rows of a scrollable result: on the server's scroll cursor without probing
  // when its scroll fetches have found its last row and the row after it missing, else found by
  // the framework's probing.
  NxStatus getNumRows(SQLULEN* rows) override;
  // What the scroll fetches since the server's cursor was opened have found (its rows are
  // numbered from 1 without gaps): every row up to scrollRowsPresent, none from
  // scrollRowsMissing on (0 while none was found missing), and the row whose values the column
  // buffers hold from the last of them, the cursor standing on it (0 when none).
  SQLULEN scrollRowsPresent = 0;
  SQLULEN scrollRowsMissing = 0;
  SQLULEN scrollRowHeld = 0;
  void forgetScrollRows() { scrollRowsPresent = scrollRowsMissing = scrollRowHeld = 0; }
  // The server's next row, as fetchRow takes it but without the catalog expansion, the long
  // values and the translation (the row cache and the catalog queries read through it too).
  NxStatus nextRow(std::uint16_t* noRow);
  // Frees the long values of the current row of every result column.
  void releaseLongValues();

  // The rows of a catalog result (kinds of BaseCatalogKind), expanded from the server's rows of
  // the catalog query; the catalog's value reader reads the fields below to make each row:
  // - SpecialColumns: one row, the first fetch sets specialRowGiven.
  // - Statistics: one row per part of each index; ordinalCounter is the part's ordinal (0 for a
  //   row without parts, delivered once: the table's own row) and statisticsPart() the value of
  //   its part column.
  // - ColumnPrivileges and TablePrivileges: one row per privilege letter of the row's authority
  //   string (positions 0, 1, 2, 3, 4 and 7: a table's letters and a column's);
  //   privilegePosition is the letter's position.
  // - Tables with catalogEnumeration 2: catalogRowsLeft rows without a server row.
  // - ProcedureColumns: one row per argument and returned value of each routine's text
  //   (procColParser holds the row).
  // - any other kind: the server's rows.
  // Nothing with catalogEmpty.
  NxStatus fetchCatalogRow(std::uint16_t* noRow);
  // The part column's value of the index part that the last Statistics row delivered; 0 when
  // it has none.
  std::int32_t statisticsPart() const;
  // The first server row column (0-based) of the Statistics parts.
  static constexpr std::uint16_t STATISTICS_FIRST_PART = 5;

  // Column `index` (0-based) of the server's current row as an integer (0 for NULL or a column
  // that is not an integer) and as text (null for NULL or a column that is not text).
  std::int32_t serverInteger(std::int16_t index) const;
  const char* serverText(std::int16_t index) const;

  // ---- Column values (infgetdata.cpp).

  // Column `column` of the current row in C type `cType` through the framework's conversions;
  // BYTE, TEXT and smart-large-object values are read whole from the server at the first read
  // of the column in the row and served in pieces. A type the driver does not read: index 60
  // with message 1207.
  NxStatus getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;
  // The general path of getData, through the value's internal form (kept out of line: the
  // pairs delivered directly need none of its frame).
  [[gnu::noinline]] NxStatus getDataConverted(std::uint16_t column, InfIRDRecord& record,
                                              SQLSMALLINT cType, BaseOutString* out);
  // Reads the long value of column `column` (0-based) into its IRD record's buffer, whole.
  NxStatus readLongValue(std::int16_t column, InfIRDRecord& record);

  // ---- SQLProcedureColumns' parser (infproccol.cpp, inffetch.cpp).

  // The next row of the routine's text in procColParser: 1 when one was produced.
  std::uint16_t InfParseProcCol();
  // One item of the current list into procColParser's row: 1 when a row was produced.
  std::uint16_t InfFillProcCol(const std::string& item, bool returning);

  // ---- Parameter binding (infbind.cpp).

  // One parameter value (or one piece of a value sent at execution) into its value slot.
  NxStatus bindParam(std::uint16_t parameter, const void* data, SQLLEN length,
                     ParamBindChunkType chunk) override;
  // A later set of a run: the leading values that go in directly, in the slots and forms the
  // run's first set settled.
  void bindParamRow(const BaseParamColumn* columns, std::uint16_t count, SQLULEN set,
                    std::uint16_t* taken) override;
  // bindParam's work but for a later set of a run whose value goes in directly: the slot
  // looked up (and set up), the value converted.
  NxStatus bindParamInSlot(std::uint16_t parameter, const void* data, SQLLEN length,
                           ParamBindChunkType chunk);
  // Frees the application parameters' slot buffers and long-value buffers.
  NxStatus unbindParams(std::uint16_t reset) override;
  // The slot's type, length word and zeroed buffers for the parameter's SQL type and the
  // server's description of it: a character or binary value for a BLOB, CLOB, TEXT or BYTE
  // column takes the column's own form, whatever SQL type the application declared, and a
  // value of any other SQL type for such a column is refused (07006); 1207 (index 102) for an
  // SQL type without an Informix form.
  NxStatus setUpSlot(SQLIColumnInfo& slot, const BaseIPDRecord& record);

  // What the server described a parameter's column as (infbind_long.cpp): a smart large object,
  // TEXT, BYTE, a character column, or anything else (or nothing described).
  enum class ParamColumn : std::uint8_t { Other, SmartLob, Text, Byte, Character };
  // The column of `slot`'s parameter, by the description its first set-up noted.
  static ParamColumn paramColumnOf(const SQLIColumnInfo& slot);
  // The server's description of a parameter as its slot's first set-up notes it in
  // driverUse[3] (0 while not noted): its type + 1 in the low 32 bits, its encoded length above
  // them. noteDescription notes the slot's own type and length once; the others read it back.
  static void noteDescription(SQLIColumnInfo& slot) {
    if (slot.driverUse[3] != 0) return;
    slot.driverUse[3] = static_cast<std::uintptr_t>(
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot.length)) << 32 |
        (static_cast<std::uint32_t>(slot.type) + 1));
  }
  static std::uint16_t describedType(const SQLIColumnInfo& slot) {
    return static_cast<std::uint16_t>((slot.driverUse[3] & 0xFFFFFFFFu) - 1);
  }
  static std::int32_t describedLength(const SQLIColumnInfo& slot) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(slot.driverUse[3]) >> 32);
  }
  // The most bytes the VARCHAR, NVARCHAR or LVARCHAR column of `slot`'s parameter holds; 0 for
  // any other column.
  static std::uint32_t paramColumnBytes(const SQLIColumnInfo& slot);
  // Whether a value of SQL type `sqlType` in `slot` is gathered by bindLongValue: a BYTE, TEXT
  // or smart-large-object slot, or a character column's slot whose value is long or binary.
  static bool gathersValue(const SQLIColumnInfo& slot, SQLSMALLINT sqlType);
  // Whether a value of SQL type `sqlType` for a parameter whose column is `column` is gathered
  // as a character column's text: a long or binary value for a character column.
  static bool gathersCharacterValue(ParamColumn column, SQLSMALLINT sqlType);
  // A value or piece gathered into the parameter's buffer (infbind_long.cpp). What the
  // application means by it follows ODBC: a character SQL type is text (SQL_C_CHAR as it is,
  // SQL_C_WCHAR converted into the 8-bit text the server takes, SQL_C_BINARY its bytes as they
  // are), a binary SQL type bytes (SQL_C_CHAR and SQL_C_WCHAR pairs of hexadecimal digits,
  // joined across pieces; an odd count of them is 22018). A BYTE, TEXT or smart-large-object
  // slot gets the bytes as they are; a character column's slot gets them as its text, where a
  // NUL byte is 22018 and, in an INSERT, more bytes than the column holds 22001. A whole value
  // that needs no conversion is not copied: the slot points at the application's bytes, which
  // stay in place until the execution that binds them has sent them.
  NxStatus bindLongValue(std::uint16_t parameter, BaseIPDRecord& record, SQLIColumnInfo& slot,
                         const void* data, SQLLEN length, ParamBindChunkType chunk);
  // The gathered value into its slot, once the last piece came.
  NxStatus finishGathered(std::uint16_t parameter, InfIPDRecord& record, SQLIColumnInfo& slot);
  // The record's long-value buffer at least `size` bytes, its contents kept.
  NxStatus growLongBuffer(InfIPDRecord& record, std::uint64_t size);
  // How a parameter's values can go into its slot without the general conversion: text into
  // CHAR and VARCHAR, SQL_C_SLONG into INTEGER, a short double into DECIMAL, a timestamp into
  // DATETIME.
  enum class DirectForm : std::uint8_t { None, Integer, Char, Varchar, Decimal, DateTime };
  // The form for a parameter of C type `cType` in `slot` (None with a translation library).
  DirectForm directFormOf(const BaseIPDRecord& record, SQLSMALLINT cType,
                          const SQLIColumnInfo& slot) const;
  // The value (not null) copied into the slot in `form` where that gives the same value and no
  // diagnostic as the general conversion; false for every other value (a text too long, a
  // double with more digits, a timestamp with a fraction or out of range), which the general
  // conversion then takes.
  bool bindDirect(DirectForm form, const BaseIPDRecord& record, SQLIColumnInfo& slot,
                  const void* data, SQLLEN length);
  // The slot's value through the translation library, when one is loaded.
  NxStatus translateValue(const BaseIPDRecord& record, SQLIColumnInfo& slot);

  // ---- Descriptors (infdesc.h).
  NxStatus allocIRD(BaseIRD** ird) override;
  NxStatus allocIPD(BaseIPD** ipd) override;

  // ---- Resets.

  // Closes the server cursor and keeps the prepared statement (closeServerCursor).
  NxStatus setToPreparedState() override;
  // Forgets the prepared statement: the keyset and row cache, the texts, the literal and
  // parameter values, the result's value buffers; closes an open cursor and releases the server
  // statement (their failures are not reported and leave nothing on the session's chain), then
  // commits as the close does. The result is that of the commit.
  NxStatus setToAllocatedState(std::uint16_t drop) override;

  // ---- Attributes and names.

  // cursorName: the name the server knows the cursor by.
  const char* getDriverCursorName() override;
  // Attributes 1048 and 1049 answer the 32-bit value 0; the others are the framework's.
  NxStatus getStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* stringLength) override;
  // SQL_ATTR_CURSOR_TYPE sets the connection's FOR UPDATE and positioned-statement
  // capabilities for a forward-only cursor (unless EmulateCofC begins with '1') and clears
  // them for a scrollable one; a static cursor whose concurrency is lock or row versions takes
  // values (01S02). Then the framework's handling.
  NxStatus setStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) override;
  // The ODBC 2 scroll options: forward only sets the capabilities (the positioned ones only
  // when EmulateCofC is "0"); a scrollable cursor is set through setStmtOption as the cursor
  // type it asks for (a keyset size above 0 as keyset-driven within that keyset), then the
  // framework's scroll options with that cursor and the concurrency setStmtOption left.
  NxStatus setScrollOptions(std::uint16_t concurrency, SQLLEN keysetSize,
                            std::uint16_t rowsetSize) override;

  // ---- Cancel and the call bracket.

  // From the thread of SQLCancel: marks the waiting request cancelled (see the file comment).
  void cancelServerOp() override;
  // A call starts without a cancel of an earlier call.
  NxStatus driverStandardEntrance() override;

  // ---- Requests (for the preparation, execution and fetch).

  // Before each request of the statement: the server statement takes the connection's current
  // session, the pipe wakes its reads for the cancel poll, and an earlier cancel of this call
  // fails the request before anything is sent (requestCancelled).
  NxStatus beginRequest();
  // Its first part: the session and the cancel poll, without the look at an earlier cancel.
  void attachRequest();
  // After a request failed: its records on the handle's list with `defaultIndex` (the session's
  // error chain emptied), or requestCancelled when the call was cancelled; NxFailure, to return.
  NxStatus requestFailed(std::uint16_t defaultIndex);
  // A request of a cancelled call failed: HY008, once in the call (the server's -213 record, or
  // the driver's own before the session's other records, or alone when the connection ended);
  // for an ODBC 2 application nothing, as the framework's exit posts HY008. The session's chain
  // is emptied. NxFailure.
  NxStatus requestCancelled();
  // Empties the session's error chain without posting (a failure that is not reported).
  void dropSessionErrors();

  InfConnection* connection() const;
  // The connection's current session (a switch of the database replaces it); null before a
  // logon.
  SQLIClientAPI* session() const;
  InfIRD* ird() const { return static_cast<InfIRD*>(m_ird); }

  // Frees a list of paramValues of the statement's own (its buffers too); forgets it.
  void freeParamValues();

  // ---- Fields, shared by the preparation, execution, fetch, binding and catalog work.

  SQLICMDStatement sqliStatement;
  // The catalog queries' state.
  std::uint16_t catalogColumnCount = 0;
  std::uint32_t catalogRowsLeft = 0;
  std::uint16_t indexPartCount = 1;
  std::uint32_t ordinalCounter = 0;
  NxArray statisticsColumns;  // InfStatColumn, owned: SQLStatistics' table columns in order
  // privilegePosition while no server row is current.
  static constexpr std::uint16_t NO_PRIVILEGE_POSITION = 0xFFFF;
  std::uint16_t privilegePosition = NO_PRIVILEGE_POSITION;
  std::uint16_t specialRowGiven = 0;
  std::uint16_t catalogEmpty = 0;
  // 2: SQLTables lists catalogRowsLeft rows that no server row carries.
  std::uint16_t catalogEnumeration = 0;
  // The result columns of the last prepare (the server statement's list); the value and
  // indicator pointers of its columns hold the current row, in buffers of std::malloc.
  SQLIDescribeInfo* describeInfo = nullptr;
  // The parameter values of open and execute: its own list (std::malloc, list, columns and
  // buffers) unless it is describeInfo.
  SQLIDescribeInfo* paramValues = nullptr;
  NxArray literalParams;                  // InfLiteralParam, owned
  std::uint16_t* paramNumbers = nullptr;  // ramAlloc: each parameter's marker position
  std::uint16_t applicationParams = 0;    // the markers of the application's text but a "? ="
  char cursorName[CURSOR_NAME_LENGTH + 1] = {};
  char* sqlText = nullptr;                    // ramAlloc: the text before any rewriting
  InfProcColParser* procColParser = nullptr;  // owned: SQLProcedureColumns' parse state
  std::uint32_t isSelect = 0;
  std::uint32_t isInsert = 0;
  std::uint32_t isExecuteProcedure = 0;
  std::uint32_t fetchFailed = 0;
  std::uint32_t isPrepared = 0;      // the server holds a prepared statement
  std::uint32_t cursorDeclared = 0;  // the prepared statement returns rows and has a cursor name
  std::uint32_t cursorOpen = 0;
  char* keysetQuery = nullptr;  // ramAlloc: all ROWIDs of the result
  char* rowQuery = nullptr;     // ramAlloc: one row by its ROWID
  std::uint16_t keysetMode = 0;
  std::uint16_t scrollMode = 0;
  std::uint16_t hasLongColumns = 0;
  std::uint16_t keysetFilled = 0;
  NxArrayU32 keysetRowIds;
  // The keyset cursor whose current ROWID a statement positioned by ROWID takes; compared with
  // the framework's referenced cursor, never followed on its own.
  const InfStatement* cofcStatement = nullptr;
  std::uint32_t cachedRowCount = 0;
  NxTmpFile rowCache{ROW_CACHE_PAGES, 0};
  NxArrayU32 cachedRowOffsets;

 private:
  // When isPrepared: closes an open cursor (failure posted with index 60), then commitAfterClose.
  NxStatus closeServerCursor();
  // On an ANSI database with autocommit on, the commit after a close or a statement without
  // result (failure posted with index 60). The cursors other statements have open stay open:
  // every cursor of the driver is declared with hold.
  NxStatus commitAfterClose();
  void releaseDescribeValues();

  // The catalog queries' pieces (infcatalog.cpp).
  struct CatalogValue;
  // Column q's text, right-trimmed (null for NULL).
  const char* catalogText(std::uint16_t q, std::uint32_t* length) const;
  // The context of a catalog function on `catalog` (refused when that is no database name), with
  // `names` lower-cased in place as the server keeps them, and `owners` too outside an ANSI
  // database, whose owners keep their case.
  NxStatus catalogContext(char* catalog, struct InfCatalogContext* context,
                          std::initializer_list<char*> names = {},
                          std::initializer_list<char*> owners = {});
  NxStatus loadStatisticsColumns(const struct InfCatalogContext& context, const char* schema,
                                 const char* table);
  NxStatus catalogValue(std::uint16_t column, CatalogValue* value);
  // runCatalogQuery of `sql` with `columns` value buffers, once the builder's result `built`
  // says the text was made (memory error otherwise).
  NxStatus runBuiltQuery(NxStatus built, const NxString& sql, std::uint16_t columns);

  // The server statement's cancel callback, on the thread whose read waits: 1 abandons the read.
  static int cancelWaitingRead(std::uintptr_t argument);

  std::atomic<bool> m_cancelRequested{false};
  // HY008 was posted in this call.
  bool m_cancelReported = false;
  // Written only by the thread whose read waits.
  bool m_cancelSent = false;
  std::chrono::steady_clock::time_point m_cancelSentAt;
  // The read was abandoned because the server did not end the cancelled request in time.
  bool m_cancelGaveUp = false;
};
