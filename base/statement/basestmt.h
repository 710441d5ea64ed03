// The ODBC statement handle: the class from which each driver derives its statement.
//
// A driver's BaseConnection::allocStatement makes the driver's statement object (its
// constructor chains to BaseStatement's) and then calls initialize, which makes the implicit
// descriptors and links the statement into the connection's list. The object itself is the
// ODBC handle; it is destroyed through its virtual destructor by SQLFreeStmt(SQL_DROP),
// SQLFreeHandle or the disconnection of its connection.
//
// Its virtual operations are the other half of the contract between the framework and a driver
// (the connection's are in baseconn.h): the driver must implement the pure hooks
// (prepareCompile, executePreparedStmt, fetchRow, getData, rowCount, bindParam) and may replace
// any other, whose bodies here are the framework's defaults. Hooks returning NxStatus give
// NxSuccess, or NxFailure after posting the reason on the calling thread's current error list
// ("without posting" where a default says so). Every hook runs inside a call on the statement,
// under its locks, except cancelServerOp, which runs on the thread that calls SQLCancel while
// another thread is inside a call.
//
// Asynchronous operations: a hook that cannot finish yet sets the operation-pending flag
// (setOperationPending) and returns success. Each framework routine that called it then pushes
// its resume point and the values it needs onto the resume stack and the ODBC function answers
// SQL_STILL_EXECUTING; the next call of the same function pops them in reverse order and goes
// straight back to where it stopped. The driver clears the flag when the operation is done.
//
// Locks, in order (see baseentrance.h): the connection-level lock of the thread capability, the
// statement's call lock (the whole call), its cancel lock (briefly). The two statement locks
// exist only with ApplicationUsingThreads on under ThreadSafe; otherwise they are disabled.
// Code running inside a statement call never enters the connection's own bracket; the
// connection's operations that reach every statement (pushing a statement attribute, the
// disconnect's reset) take each statement's call lock after the connection's lock.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "base_export.h"
#include "descriptor/basedesc.h"
#include "convert/baseconvert.h"
#include "convert/baseconvert_from.h"
#include "connection/baseentrance.h"
#include "diagnostics/baseerr.h"
#include "statement/basestmt_options.h"
#include "sqltext/basesql.h"
#include "wide/basewide.h"
#include "containers/nxarray.h"
#include "threads/nxcriticalsection.h"
#include "containers/nxlist.h"
#include "text/nxstring.h"
#include "tempstore/tmp.h"

class BaseCatalogInfo;
class BaseCofCRecord;
class BaseConnection;
struct BaseCatalogColumn;
struct BaseParamColumnPlan;
struct BaseParamSetPlan;
class BaseStaticCache;
class BaseInString;
class BaseOutString;
class NxReplaceString;
enum EscapeType : int;

// ODBC function ids recorded by the statement's brackets.
constexpr std::uint16_t BASE_API_SQLBINDCOL = 4;
constexpr std::uint16_t BASE_API_SQLCANCEL = 5;
constexpr std::uint16_t BASE_API_SQLCOLATTRIBUTE = 6;
constexpr std::uint16_t BASE_API_SQLDESCRIBECOL = 8;
constexpr std::uint16_t BASE_API_SQLCOLUMNS = 40;
constexpr std::uint16_t BASE_API_SQLGETTYPEINFO = 47;
constexpr std::uint16_t BASE_API_SQLSPECIALCOLUMNS = 52;
constexpr std::uint16_t BASE_API_SQLSTATISTICS = 53;
constexpr std::uint16_t BASE_API_SQLCOLUMNPRIVILEGES = 56;
constexpr std::uint16_t BASE_API_SQLFOREIGNKEYS = 60;
constexpr std::uint16_t BASE_API_SQLPRIMARYKEYS = 65;
constexpr std::uint16_t BASE_API_SQLPROCEDURECOLUMNS = 66;
constexpr std::uint16_t BASE_API_SQLPROCEDURES = 67;
constexpr std::uint16_t BASE_API_SQLTABLEPRIVILEGES = 70;
constexpr std::uint16_t BASE_API_SQLEXECDIRECT = 11;
constexpr std::uint16_t BASE_API_SQLEXECUTE = 12;
constexpr std::uint16_t BASE_API_SQLFETCH = 13;
constexpr std::uint16_t BASE_API_SQLFREESTMT = 16;
constexpr std::uint16_t BASE_API_SQLGETCURSORNAME = 17;
constexpr std::uint16_t BASE_API_SQLNUMRESULTCOLS = 18;
constexpr std::uint16_t BASE_API_SQLPREPARE = 19;
constexpr std::uint16_t BASE_API_SQLROWCOUNT = 20;
constexpr std::uint16_t BASE_API_SQLSETCURSORNAME = 21;
constexpr std::uint16_t BASE_API_SQLBULKOPERATIONS = 24;
constexpr std::uint16_t BASE_API_SQLGETDATA = 43;
constexpr std::uint16_t BASE_API_SQLGETSTMTATTR = 46;
constexpr std::uint16_t BASE_API_SQLPARAMDATA = 48;
constexpr std::uint16_t BASE_API_SQLPUTDATA = 49;
constexpr std::uint16_t BASE_API_SQLDESCRIBEPARAM = 58;
constexpr std::uint16_t BASE_API_SQLTABLES = 54;
constexpr std::uint16_t BASE_API_SQLMORERESULTS = 61;
constexpr std::uint16_t BASE_API_SQLNUMPARAMS = 63;
constexpr std::uint16_t BASE_API_SQLSETPOS = 68;
constexpr std::uint16_t BASE_API_SQLSETSCROLLOPTIONS = 69;
constexpr std::uint16_t BASE_API_SQLBINDPARAMETER = 72;
constexpr std::uint16_t BASE_API_SQLCLOSECURSOR = 1003;
constexpr std::uint16_t BASE_API_SQLSETSTMTATTR = 1020;
constexpr std::uint16_t BASE_API_SQLFETCHSCROLL = 1021;
constexpr std::uint16_t BASE_API_SQLEXTENDEDFETCH = 59;
// The function id of no call in progress.
constexpr std::uint16_t BASE_API_NONE = 0xFFFF;

// Statement states.
enum BaseStmtState : std::uint32_t {
  BaseStmtAllocated = 0,
  BaseStmtPrepared = 1,
  BaseStmtNeedData = 2,   // execution stopped at a data-at-execution parameter
  BaseStmtParamData = 3,  // SQLParamData returned a parameter; SQLPutData expected
  BaseStmtPutData = 4,    // SQLPutData received data for the current parameter
  BaseStmtExecuted = 5,   // executed, no result set
  BaseStmtResultOpen = 6  // executed, a result set is open
};

// The driver-specific statement attribute that writes the number of rows of the open result
// into the 32-bit location its value points at.
constexpr SQLINTEGER BASE_ATTR_RESULT_ROWS = 1047;
// The framework's statement attributes of a result set written as XML: 1053 writes the open
// result to the file its value names, 1054 sets the document type (1 one file, 2 a data file and
// a schema file) of the writes after it.
constexpr SQLINTEGER BASE_ATTR_XML_FILE = 1053;
constexpr SQLINTEGER BASE_ATTR_XML_TYPE = 1054;

// The rowset position of a cursor after its last row.
constexpr SQLULEN BASE_AFTER_LAST = static_cast<SQLULEN>(-1);

// How the statement's text came.
enum BasePreparedKind : std::uint32_t {
  BaseNothingPrepared = 0,
  BasePreparedByPrepare = 1,
  BaseExecDirectText = 2,
  BaseCatalogResult = 3
};

// Bits of flag word 1.
namespace BaseStmtFlags1 {
constexpr std::uint32_t PositionedEmulation = 0x1;
constexpr std::uint32_t Rebind = 0x2;  // bound columns are checked again before the next fetch
constexpr std::uint32_t ColumnExhausted = 0x4;
constexpr std::uint32_t PrepareAgain = 0x8;
constexpr std::uint32_t EndOfData = 0x10;
constexpr std::uint32_t ReturnValueMarker = 0x20;
constexpr std::uint32_t OutputsAsInputs = 0x40;
constexpr std::uint32_t ExecuteAgain = 0x80;
constexpr std::uint32_t OperationPending = 0x100;
constexpr std::uint32_t DriverExecutesArray = 0x200;
constexpr std::uint32_t Odbc2RowStatus = 0x400;
constexpr std::uint32_t RowModification = 0x800;
constexpr std::uint32_t RowCountNotCached = 0x1000;
constexpr std::uint32_t DescribeParam = 0x2000;
}  // namespace BaseStmtFlags1

// Bits of flag word 2.
namespace BaseStmtFlags2 {
constexpr std::uint32_t ResultDescribed = 0x1;
constexpr std::uint32_t PositionedEmulation2 = 0x2;
constexpr std::uint32_t CaptureParamDescriptions = 0x4;
constexpr std::uint32_t ForUpdate = 0x8;
// The driver rewrote WHERE CURRENT OF into a condition on the cursor row's own address and
// binds that address at each execution (the key emulation is not used).
constexpr std::uint32_t PositionedByRowId = 0x10;
}  // namespace BaseStmtFlags2

// Bits of the clause information that the statement analysis leaves.
namespace BaseStmtClauses {
constexpr std::uint32_t CurrentOf = 0x1;      // a positioned UPDATE or DELETE
constexpr std::uint32_t ProcedureCall = 0x2;  // a {call} or {?= call} clause
}  // namespace BaseStmtClauses

// What makes a result read-only, as the analysis of its text found it.
namespace BaseStmtTextShape {
constexpr std::uint32_t GroupBy = 0x1;
constexpr std::uint32_t Union = 0x2;
constexpr std::uint32_t Intersect = 0x4;
constexpr std::uint32_t SeveralTables = 0x8;
}  // namespace BaseStmtTextShape

// The pieces of data at execution that bindParam receives.
enum ParamBindChunkType : std::uint32_t {
  ParamBindWhole = 0,
  ParamBindFirst = 1,
  ParamBindNext = 2,
  ParamBindLast = 3
};

// The length of the terminated text of C type `cType` (SQL_C_WCHAR counts two bytes a unit) at
// `data` (null: 0), never reading past a positive `bufferLength`.
DRVBASE_API SQLLEN BaseTerminatedLength(const void* data, SQLSMALLINT cType, SQLLEN bufferLength);

// One input parameter's values over the sets of a parameter array, as bindParamColumns receives
// them: the addresses of set 0 (the bind offset applied; null when not bound) and the bytes from
// one set to the next, so that set s lies at address + s x stride, as the APD's rows give it.
struct BaseParamColumn {
  BaseIPDRecord* parameter;
  std::uint16_t number;  // the driver's parameter number
  SQLSMALLINT cType;     // the APD's C type, SQL_C_DEFAULT resolved
  const std::uint8_t* data;
  const std::uint8_t* indicator;
  const std::uint8_t* octetLength;
  SQLLEN dataStride;
  SQLLEN indicatorStride;
  SQLLEN lengthStride;
  SQLLEN bufferLength;  // the APD's octet length

  // The value and length of set `set` as bindParam would receive them (SQL_NULL_DATA for a
  // NULL indicator, the octet length, a terminated text measured); false when the set must go
  // to bindParam on its own: a value at execution or a default, a length bindParam would
  // refuse, a value missing.
  bool valueAt(SQLULEN set, const void** value, SQLLEN* length) const {
    const auto s = static_cast<SQLLEN>(set);
    SQLLEN n = SQL_NTS;
    if (indicator != nullptr) {
      SQLLEN flag = 0;
      std::memcpy(&flag, indicator + s * indicatorStride, sizeof flag);
      if (flag == SQL_NULL_DATA) n = SQL_NULL_DATA;
    }
    if (n != SQL_NULL_DATA && octetLength != nullptr) {
      std::memcpy(&n, octetLength + s * lengthStride, sizeof n);
    }
    const std::uint8_t* at = data != nullptr ? data + s * dataStride : nullptr;
    *value = at;
    *length = n;
    // A length as it is: the value is there or missing.
    if (n >= 0) return at != nullptr;
    if (n == SQL_NULL_DATA) return true;
    if (n == SQL_DEFAULT_PARAM || n == SQL_DATA_AT_EXEC || n <= SQL_LEN_DATA_AT_EXEC_OFFSET ||
        at == nullptr) {
      return false;
    }
    if (n < 0 && (cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY)) {
      if (n != SQL_NTS) return false;
      *length = BaseTerminatedLength(at, cType, bufferLength);
    }
    return true;
  }
};

// One value of a driver-side row modification, handed to updateColumn: the column's value in
// the internal form of its SQL type (valid only during the call), its length in bytes, and
// whether it is NULL (then the length is -1 and the pointer null).
class BaseDataValue {
 public:
  const void* m_value = nullptr;
  SQLLEN m_length = 0;
  bool m_null = false;
};

class DRVBASE_API BaseStatement : public NxNode {
 public:
  // Copies the connection's statement attributes and makes the two statement locks (enabled
  // only with ApplicationUsingThreads on under ThreadSafe). State 0, nothing prepared. No
  // descriptor exists, and the statement is not in the connection's list, until initialize.
  explicit BaseStatement(BaseConnection* connection);
  // Leaves the connection's list and every descriptor's user list, frees the cursor name, the
  // implicit descriptors and what the statement owns. It resets nothing on the server: the
  // framework resets a statement (resetToAllocated with drop) before it deletes one.
  ~BaseStatement() override;
  BaseStatement(const BaseStatement&) = delete;
  BaseStatement& operator=(const BaseStatement&) = delete;

  // ---- ODBC operations (basestmt_reset.cpp, basestmt_entrance.cpp, basestmt_attr.cpp).

  // SQL_CLOSE closes the cursor (a statement prepared with SQLPrepare stays prepared); SQL_DROP
  // resets and deletes the statement (the handle is gone when it returns SQL_SUCCESS);
  // SQL_UNBIND unbinds the columns; SQL_RESET_PARAMS unbinds the parameters; any other option
  // does nothing.
  virtual SQLRETURN SQLFreeStmt(SQLUSMALLINT option);
  // Closes an open result set; 24000 when none is open.
  virtual SQLRETURN SQLCloseCursor();
  // May be called from any thread, also while another thread runs a call on the statement,
  // and never waits for that call to end (except for an ODBC 2 application of a driver that
  // does not cancel without the connection lock). A running call is interrupted through
  // cancelServerOp; an idle statement of an ODBC 2 application, or one in a data-at-execution
  // sequence, is closed (SQL_SUCCESS_WITH_INFO, 01S05).
  virtual SQLRETURN SQLCancel();
  // ---- Positioned operations (basestmt_setpos.cpp, basestmt_rowmodify.cpp).

  // SQL_POSITION, SQL_REFRESH, SQL_UPDATE, SQL_DELETE or SQL_ADD on row `row` of the rowset
  // (from 1; 0 every row of it), with lock type SQL_LOCK_NO_CHANGE, _EXCLUSIVE or _UNLOCK. The
  // driver carries the operation out itself (setPosition), column by column through the
  // row-modification hooks, or the framework emulates it with an INSERT, or an UPDATE or DELETE
  // ... WHERE CURRENT OF on a child statement, as the cursor type's capability word says. Row
  // statuses go to the row-status array; a failing named row is SQL_ERROR, the failed rows of a
  // rowset-wide operation are reported by their status and their records become warnings.
  // 24000 without a rowset, HY109 on a forward-only cursor, HYC00 for an operation or lock the
  // cursor does not offer and for a rowset-wide UPDATE or DELETE the driver does not take,
  // HY092 on a read-only concurrency, 21S02 without a bound column, HY107 beyond the rowset.
  // A bound value announced at execution (SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC) stops the row
  // with SQL_NEED_DATA: SQLParamData names the column by its bound data pointer, SQLPutData
  // brings the value, and the next SQLParamData goes on with the row and the rows after it.
  virtual SQLRETURN SQLSetPos(SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lockType);
  // SQL_ADD of the ARD's array size rows; any other operation is HYC00.
  virtual SQLRETURN SQLBulkOperations(SQLUSMALLINT operation);
  // The core of both after their checks (m_setPosRow and m_setPosOperation hold the request):
  // the rows of the range one by one. *needData true when a value waits for data at execution.
  NxStatus setPosCore(bool continuing, bool* needData);

  // ---- Statement attributes and cursor names (basestmt_attr.cpp, basestmt_cursor.cpp,
  // basestmt_cursorname.cpp).

  // Reads a statement attribute through getStmtOption. Every value is written in its ODBC
  // width: integers as SQLULEN, pointers and descriptor handles pointer-sized (*stringLength,
  // when given, receives that width). SQL_ATTR_ROW_NUMBER and SQL_GET_BOOKMARK need an open
  // cursor on a row (24000; HY109 when the row was deleted, is missing or failed); the bookmark
  // also needs SQL_ATTR_USE_BOOKMARKS (HY011).
  virtual SQLRETURN SQLGetStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                   SQLINTEGER* stringLength);
  // The wide-character operations (basestmt_wide.cpp; basewide.h has the rules they share): the
  // file-name attribute of a result written as XML (1053) in UCS-2, lengths in bytes; every
  // other attribute as the 8-bit operation has it.
  virtual SQLRETURN SQLGetStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                    SQLINTEGER* stringLength);
  // Sets a statement attribute through setStmtOption. A value above the driver's maximum
  // becomes the maximum, a cursor type or concurrency the driver does not offer the nearest it
  // does, both with 01S02 (SQL_SUCCESS_WITH_INFO). Attributes the connection does not take are
  // HYC00.
  virtual SQLRETURN SQLSetStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  // A null value passes as it is; for the text attribute a length of SQL_IS_UINTEGER (-5)
  // passes the value as terminated 8-bit text.
  virtual SQLRETURN SQLSetStmtAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER stringLength);
  // The ODBC 2 scroll options through setScrollOptions: HYC00 for a concurrency or keyset size
  // the driver does not offer.
  virtual SQLRETURN SQLSetScrollOptions(SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                        SQLUSMALLINT rowsetSize);
  // The statement's cursor name into `name` (bufferLength bytes, cut with 01004; the full
  // length into *nameLength). HY015 when the statement has none.
  virtual SQLRETURN SQLGetCursorName(SQLCHAR* name, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* nameLength);
  // Lengths in UCS-2 units.
  virtual SQLRETURN SQLGetCursorNameW(SQLWCHAR* name, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* nameLength);
  // Names the statement's cursor (`length` bytes or SQL_NTS, cut at a NUL byte): 1 to 18 bytes,
  // not beginning with "SQLCUR" or "SQL_CUR", and not the name of another statement of the
  // connection in any letter case; else 34000. A null name is HY009, a length of 0 or below
  // (other than SQL_NTS) HY090. A failure keeps the old name.
  virtual SQLRETURN SQLSetCursorName(SQLCHAR* name, SQLSMALLINT length);
  virtual SQLRETURN SQLSetCursorNameW(SQLWCHAR* name, SQLSMALLINT length);

  // ---- Fetching (basestmt_fetch.cpp, basestmt_getdata.cpp, basestmt_static.cpp).
  //
  // The rowset position: m_rowsetFirstRow is 0 before the first row, BASE_AFTER_LAST after the
  // last, otherwise the number (from 1) of the rowset's first row; m_rowInRowset is the current
  // row within the rowset (SQLGetData, SQL_ATTR_ROW_NUMBER and the bound arrays read it).

  // The next rowset (the ARD's array size, at least 1). SQL_NO_DATA at the end; once the cursor
  // is after its end every further call answers SQL_NO_DATA without asking the driver.
  virtual SQLRETURN SQLFetch();
  // The rowset that `orientation` (SQL_FETCH_NEXT, _PRIOR, _FIRST, _LAST, _ABSOLUTE, _RELATIVE,
  // _BOOKMARK) and `offset` name, of the ARD's array size. A forward-only cursor takes only
  // SQL_FETCH_NEXT (HY106). A rowset that would start before the first row starts at row 1 with
  // 01S06, or puts the cursor before the start (SQL_NO_DATA) when it lies wholly before it.
  virtual SQLRETURN SQLFetchScroll(SQLSMALLINT orientation, SQLLEN offset);
  // The ODBC 2 form: the rowset size of SQL_ROWSET_SIZE; *rowCount receives the rows fetched and
  // `rowStatus` (kept as the row-status array until the next execution) their statuses. A row in
  // error adds 01S01 ahead of its own records, which become warnings.
  virtual SQLRETURN SQLExtendedFetch(SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rowCount,
                                     SQLUSMALLINT* rowStatus);
  // Column `column` of the current row in C type `cType` into the buffer; text and binary values
  // come in pieces over repeated calls (the last piece answers SQL_SUCCESS, the call after it
  // SQL_NO_DATA). A null buffer only reports the length and delivers nothing: the next call
  // still reads the value from where it stood. A piece in another C type than the pieces before
  // it is HY003; a column the SQL_GETDATA_EXTENSIONS of the connection do not allow (bound, or
  // below the column read last) is 07009.
  virtual SQLRETURN SQLGetData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                               SQLLEN bufferLength, SQLLEN* lengthOrIndicator);

  // The checks before a fetch: a result with columns (24000), the bound columns' C types
  // (SQL_C_DEFAULT resolved, the conversion allowed; every column is checked before a failure
  // returns), bindFld for each changed column when the rowset size is 1, no bound column beyond
  // the visible result columns (07009); then SQLGetData starts afresh.
  NxStatus fetchPreamble();
  // One column of the current row into `out`: SQL_ARD_TYPE takes the ARD record's C type;
  // SQL_ATTR_MAX_LENGTH limits long columns (without a truncation warning for the limit itself);
  // the static cache or the driver's getData reads the value; the empty-value workarounds apply.
  NxStatus baseGetData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out);
  // The number of rows of a scrollable result: the cached count unless the row count is not to
  // be cached, else getNumRows, whose answer is then kept until the next reset.
  NxStatus getNumRowsCached(SQLULEN* rows);
  // Writes `status` as the internal status of rowset row `row` (from 0) and into the
  // application's row-status array when there is one (the ODBC 2 one while it is in use).
  void setRowStatus(SQLULEN row, std::uint16_t status);
  // Whether the framework serves this statement's cursor from its static cache: a static cursor
  // of a connection whose static-cursor capabilities have the framework static cursor bit.
  bool usesStaticCache() const;

  // The number of rows of a scrollable result, found by probing rows with the row-by-number
  // fetcher (about 2 log2 N probes; at most 2147483647 rows are counted). The driver's position
  // afterwards is undefined. NxFailure when a probe fails.
  virtual NxStatus getNumRows(SQLULEN* rows);

  // ---- The static cursor (basestmt_static.cpp): the whole result read into the four stores of
  // m_cache right after execution, each value in its internal form, so that the framework
  // scrolls and converts without the driver. The stores are private temporary files (owner-only,
  // their names removed at once) and hold the result in the clear; they are emptied by every
  // reset. Values longer than the connection's StaticCursorLongColBuffLen are cut to it without
  // a warning. More than 4 GiB of values or cells fail the fill (message 2714).

  // Reads every row of the driver's current result into the cache (the driver's cursor is at
  // its end afterwards). NxFailure with the driver's or the store's reason posted; the cache is
  // then empty.
  virtual NxStatus cacheStaticRows();
  // Status 3 for a row beyond the cached rows (or row 0), else 0; never locks, never fails.
  virtual NxStatus fetchStaticRow(SQLULEN row, std::uint16_t* status, std::uint16_t lock);
  // The cached value of column `column` of the current row (m_rowsetFirstRow + m_rowInRowset),
  // converted into `cType` through `out` (pieces as with the driver's getData).
  virtual NxStatus getStaticData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out);
  // Column `column` of the driver's current row in internal form: read with the driver's getData
  // in the column's default C type (wide types as SQL_C_WCHAR), cut to StaticCursorLongColBuffLen
  // bytes and converted into `buffer` (bufferLength bytes; at least StaticCursorLongColBuffLen + 1
  // for the cut to hold). *length -1 for NULL; never more than bufferLength. The records the read
  // posted are removed. NxFailure when the read or the conversion fails.
  virtual NxStatus getDataAsInternal(std::uint16_t column, unsigned char* buffer,
                                     SQLULEN bufferLength, SQLLEN* length, InternalType* type);

  // Gives a statement without a cursor name its generated one ("SQL_CUR" and the low four
  // bytes of the handle's address as hexadecimal digits, least significant byte first), made
  // unique within the connection; a statement with a name keeps it. The execution and the
  // catalog functions call it when the result has columns. NxFailure when memory runs out.
  NxStatus generateCursorName();
  // The connection's cursor-capability mask (SQL_CA1_* and the framework's bits) of the
  // statement's cursor type.
  std::uint32_t cursorCapabilities() const;

  // ---- A result set as XML (basestmt_xml.cpp).

  // Writes the open result set, every row from the first, as an XML document of the statement's
  // document type (attribute 1054, 1 unless set) to the file `fileName` names (`length` bytes,
  // or NUL-terminated when negative; 0 or a null name is refused): the rows are read through the
  // fetch core and baseGetData in the writer's C types (mapSqlTypeToPersistCType, xpst.h), with
  // SQL_ATTR_MAX_LENGTH and the cut of long values as reads have them, texts converted to UTF-8.
  // The hidden columns are not written. The application's bound buffers, status arrays and
  // rows-fetched count are not touched; the cursor stands where it stood afterwards (before the
  // first row, on its rowset and row, or after the last row), with SQLGetData starting afresh.
  // The target files are replaced only when the whole document was written. NxFailure with the
  // reason posted (the writer's messages, a fetch's or a read's).
  NxStatus persistAsXML(void* fileName, long length);

  // ---- Preparing (basestmt_prepare.cpp; WHERE CURRENT OF in basestmt_currentof.cpp).

  // ODBC SQLPrepare: the text (`length` bytes, or SQL_NTS) becomes the statement's prepared
  // statement through prepareCore: state 1, prepared kind 1 (a statement in any other state is
  // reset to the allocated state first). 24000 while a result is open, HY009 for a null text,
  // HY090 for a bad length. A statement prepared by SQLPrepare and not executing a parameter
  // sequence, given the same text again (byte for byte), succeeds at once without preparing
  // when the driver's cursors survive a commit (SQL_CURSOR_COMMIT_BEHAVIOR is not 0), no cursor
  // attribute changed since and the text is not a WHERE CURRENT OF statement (which is prepared
  // against its cursor's current result). Any failure leaves the statement in the allocated state.
  // SQL_STILL_EXECUTING while the driver is still preparing; the next call continues.
  virtual SQLRETURN SQLPrepare(SQLCHAR* text, SQLINTEGER length);
  // `length` in UCS-2 units or SQL_NTS.
  virtual SQLRETURN SQLPrepareW(SQLWCHAR* text, SQLINTEGER length);

  // The preparation core of SQLPrepare, SQLExecDirect and SQLExecute's preparing again. The
  // caller has set the prepared kind and owns `text`, which must stay alive while an operation
  // is pending; the first call saves a copy of the application's text when none is saved. Steps:
  // the text workarounds (WorkArounds 0x20000 double quotes outside string literals become back
  // quotes), the escape clauses (unless SQL_ATTR_NOSCAN), the analysis (verb, clauses, every
  // parameter marker whatever the verb; with WorkArounds 0x40000000 a SELECT whose select list
  // is not "*" has its ORDER BY items added as hidden columns), the start of a transaction when
  // autocommit is off, FOR UPDATE (stripped where the driver cannot take it; added to plain
  // SELECTs under WorkArounds 0x80000000, and stripped again when the driver refuses the text
  // with it), WorkArounds2 0x1 back quotes outside string literals removed, WHERE CURRENT OF
  // (the driver's own positioned statement, or the emulation of replaceCOfCClause), then the
  // driver's prepareCompile (not for an emulation, whose text is compiled at execution). On
  // success: state 1, m_paramMarkers counts the markers (the return value of {?= call} included),
  // the analysed text is kept in m_preparedText when the driver binds parameters textually or
  // the statement is an emulation, and the result, when described, has its default precisions.
  // NxFailure after posting the reason; the statement has then been reset to the allocated
  // state. With the operation pending on return (NxSuccess), the next call with the same text
  // continues where it stopped.
  NxStatus prepareCore(BaseSqlString* text);

  // The rewrite of WHERE CURRENT OF for a driver that does not execute the positioned statement
  // itself. The framework's body emulates it by the key columns of `cursorStatement`'s result
  // (IRD records with the key-column mark, a name, and a precision and length of at most 4096):
  // «CURRENT OF <cursor>» becomes one condition per key, «(<name> =     ?)», or for a column
  // searchable only with LIKE «(<name> LIKE  ? ESCAPE '<e>')» with the connection's search
  // pattern escape character, joined by " AND "; names are quoted with the identifier quote
  // (baseAppendIdentifier). The key descriptor (allocCofC; key i is record i, from 0) becomes
  // both extra parameter descriptors; each record holds the source column, the column's type,
  // length, precision and scale, the C type and buffer size of the key value (characters for
  // SQL_C_WCHAR, room for an escaped value under LIKE), the text position of its operator and
  // the LIKE mark; the markers of the keys are appended to the text's marker table and both
  // emulation flags are set. No usable key column: 34000 with message 6039. With the cursor
  // still describing its result, the operation-pending flag of this statement is set and
  // nothing else is done.
  virtual NxStatus replaceCOfCClause(BaseStatement* cursorStatement, BaseSqlString* text);

  // For a driver that positions by the cursor's row identifier: «CURRENT OF <cursor>» in `text`
  // becomes `condition` (`length` bytes) and the statement is marked PositionedByRowId, which
  // the driver's execution reads to bind the current row's identifier. The memory error and
  // NxFailure when the text cannot grow; nothing is marked then.
  NxStatus replaceCurrentOfWithCondition(BaseSqlString* text, const char* condition,
                                         std::uint32_t length);

  // For the execution of an emulated positioned statement: writes key `key`'s condition at its
  // operator position in `text` (the prepared-text copy): «IS NULL» for a null key value,
  // otherwise its comparison and marker; both forms have the same width, so no position of the
  // text moves, and the LIKE mark's escape clause is blanked with the comparison. Error index
  // 60 when the position lies outside the text.
  NxStatus writeKeyCondition(BaseSqlString* text, const BaseCofCRecord& key, bool null);
  // For the same execution: escapes the pattern characters "%", "_" and the escape character
  // of a LIKE key's value (m_value, m_valueLength bytes; SQL_C_CHAR values stepped by
  // characters, SQL_C_WCHAR by 16-bit units), in place, so that LIKE matches the value itself.
  // The buffer (m_bufferSize bytes, twice that for SQL_C_WCHAR) has room for the longest
  // result; a key without the LIKE mark or of another C type is left alone. NxFailure (general
  // error) should the result not fit.
  NxStatus escapeLikeKey(BaseCofCRecord& key);

  // ---- Column description (basestmt_describe.cpp): answers from the IRD, which the driver's
  // calcNumResultCols fills the first time a result is asked about. Column 0 is the bookmark
  // record. A driver still describing makes each answer SQL_STILL_EXECUTING; the next call of
  // the same function continues with the arguments of the first.

  // The number of visible result columns into *count; a null count answers SQL_SUCCESS at once.
  virtual SQLRETURN SQLNumResultCols(SQLSMALLINT* count);
  // The name (through a 16-bit length, cut with 01004), type (ODBC 2: the dates as 9, 10, 11),
  // size, decimal digits and nullability of a column; each output written when given. 07005
  // without result columns, 07009 for a column beyond them.
  virtual SQLRETURN SQLDescribeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                   SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                   SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                   SQLSMALLINT* nullable);
  // The name in UCS-2, its buffer and length in UCS-2 units (basestmt_wide.cpp).
  virtual SQLRETURN SQLDescribeColW(SQLUSMALLINT column, SQLWCHAR* name, SQLSMALLINT bufferLength,
                                    SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                    SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                    SQLSMALLINT* nullable);
  // One attribute of a column: texts through characterAttribute (cut with 01004, the full
  // length in *stringLength), numbers in SQLLEN through numericAttribute; flags as 0 or 1. A
  // field the framework does not know goes to nonStdColAttributes.
  virtual SQLRETURN SQLColAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                    SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                    SQLSMALLINT* stringLength, SQLLEN* numericAttribute);
  // The text fields (the descriptor's text fields and 1901) in UCS-2, lengths in bytes; numbers
  // as the 8-bit operation has them (basestmt_wide.cpp).
  virtual SQLRETURN SQLColAttributeW(SQLUSMALLINT column, SQLUSMALLINT field,
                                     SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* stringLength, SQLLEN* numericAttribute);
  // The ODBC 2 form: SQL_COLUMN_COUNT, SQL_COLUMN_NAME and SQL_COLUMN_NULLABLE are asked as
  // their ODBC 3 fields, every other field as it is.
  SQLRETURN SQLColAttributes(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                             SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                             SQLLEN* numericAttribute);

  // ---- Column binding (basestmt_bind.cpp).

  // Binds column `column` (0: the bookmark, which needs a scrollable cursor: HYC00) to the
  // buffer in the current ARD, or unbinds it with a null targetValue (the record's other fields
  // stay). Fixed-size C types take their own octet length whatever bufferLength says; a negative
  // bufferLength for any other type is HY090. 07009 for a column above 32767.
  virtual SQLRETURN SQLBindCol(SQLUSMALLINT column, SQLSMALLINT targetType, SQLPOINTER targetValue,
                               SQLLEN bufferLength, SQLLEN* strLenOrInd);

  // ---- Parameters (basestmt_param.cpp, basestmt_paramdata.cpp).

  // Binds parameter `number` (from 1) in the current APD and the IPD. Output parameters need a
  // connection that takes them (else input-output is bound as input, output as HY105, except a
  // return value as parameter 1 where the connection takes one).
  virtual SQLRETURN SQLBindParameter(SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT valueType,
                                     SQLSMALLINT parameterType, SQLULEN columnSize,
                                     SQLSMALLINT decimalDigits, SQLPOINTER valuePtr,
                                     SQLLEN bufferLength, SQLLEN* strLenOrIndPtr);
  // The description of parameter `number` through the driver's doDescrParam.
  virtual SQLRETURN SQLDescribeParam(SQLUSMALLINT number, SQLSMALLINT* dataType, SQLULEN* size,
                                     SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
  // The number of parameter markers (a return value included) into *count when given.
  virtual SQLRETURN SQLNumParams(SQLSMALLINT* count);
  // Data at execution (basestmt_paramdata.cpp). The execution stops at a parameter that needs
  // data in state 2 with m_needDataParam its number. SQLParamData in state 2 answers
  // SQL_NEED_DATA with that parameter's APD data pointer in *value (when given) and goes to
  // state 3; in state 4 it hands the value SQLPutData brought to the driver's bindParam and
  // continues the execution (execute with the parameter's number), which stops at the next
  // such parameter (SQL_NEED_DATA again) or ends with the execution's result. HY010 in any
  // other state. A driver still executing makes it SQL_STILL_EXECUTING; the next call goes on.
  virtual SQLRETURN SQLParamData(SQLPOINTER* value);
  // One piece of the current parameter's value, in state 3 or 4 (else HY010); state 4 after it.
  // SQL_NULL_DATA is NULL, SQL_NTS terminated text. A fixed-size value is one piece, handed to
  // the driver at once (a second piece: 22003). Character and binary values are collected in
  // the IPD record's collection buffer up to the parameter's limit (beyond it 22001; an ODBC 2
  // application gets the piece cut, 01004), or streamed to a driver that takes long values in
  // pieces. A piece after NULL, or NULL after a piece: HY020; another negative length: HY090;
  // a null pointer with data to read: HY009.
  //
  // Both functions name the current parameter row in their diagnostics (m_diagParamRow). An
  // error after the state check ends the data-at-execution sequence (releaseLongData): the
  // statement is prepared (SQLPrepare) or allocated (SQLExecDirect) again, as the Driver
  // Manager then takes it to be.
  //
  // For a row modification of SQLSetPos or SQLBulkOperations (row modification in progress)
  // they serve the column the row waits for instead: its value is collected in the IRD
  // record's collection buffer for the driver's own modification, or taken by the emulated
  // statement's parameter; they name the row in their diagnostics, and an error, like
  // SQLCancel, ends the row's modification with the cursor left open on its rowset.
  virtual SQLRETURN SQLPutData(SQLPOINTER data, SQLLEN strLenOrInd);

  // ---- Execution (basestmt_execute.cpp; the parameter sets in basestmt_paramset.cpp).

  // Executes the statement SQLPrepare prepared (HY010 when none was, 24000 while a result is
  // open), over every parameter set of the APD's array, through execute. A statement whose
  // plan a commit destroyed (WorkArounds 0x1) is prepared again from its saved text first, as
  // it is when the driver asks to execute again. SQL_NEED_DATA when a parameter set needs data
  // at execution (SQLParamData continues); SQL_NO_DATA for an ODBC 3 searched UPDATE, DELETE or
  // INSERT that touched no row. A failure keeps the statement prepared.
  // SQL_STILL_EXECUTING while the driver is still preparing or executing; the next call
  // continues.
  virtual SQLRETURN SQLExecute();
  // Prepares the text (`length` bytes or SQL_NTS; HY009 when null) as SQLPrepare does and
  // executes it as SQLExecute does; 24000 while a result is open, and a statement in any other
  // state is reset to the allocated state first. A failure leaves the statement allocated.
  virtual SQLRETURN SQLExecDirect(SQLCHAR* text, SQLINTEGER length);
  // `length` in UCS-2 units or SQL_NTS (basestmt_wide.cpp).
  virtual SQLRETURN SQLExecDirectW(SQLWCHAR* text, SQLINTEGER length);
  // The rows the last execution touched, summed over its parameter sets (-1 when any set did
  // not know, or the sum passes 2147483647; WorkArounds 0x8 reports -1 as 1). For a result set:
  // the driver's count when flag word 1 bit 28 says it counts result rows, else -1. A null
  // count answers SQL_SUCCESS at once.
  virtual SQLRETURN SQLRowCount(SQLLEN* count);
  // Moves to the next result of the execution through the driver's moreResults: SQL_NO_DATA,
  // the cursor closed, when there is none (or the statement has not executed, or holds a
  // catalog result); otherwise the new result becomes current as after an execution.
  virtual SQLRETURN SQLMoreResults();

  // After an execution: clears the capture of parameter descriptions and the ODBC 2 row-status
  // flag; state 5, or for a described result with columns state 6 with the rowset before its
  // first row, the end of data cleared and no ODBC 2 row-status array.
  void executeFinalize();
  // For an ODBC 3 application after a successful execution: a result that cannot be updated
  // (GROUP BY, UNION or INTERSECT; several tables in FROM, unless the driver updates joins,
  // flag word 2 bit 11; or no column that SQL_DESC_UPDATABLE calls writable or unknown) gets
  // read-only concurrency with warning 01S02. The statement's own concurrency comes back at its
  // reset to the allocated state.
  // Inline: most executions have no result with columns.
  void changeCursorConcurrency() {
    if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0) {
      changeResultConcurrency();
    }
  }
  // changeCursorConcurrency's work for a described result with columns.
  void changeResultConcurrency();
  // ---- Catalog functions (basecatalog_stmt.cpp, basecatalog_args.cpp, basecatalog_tables.cpp,
  // basecatalog_columns.cpp; the result heads in basecatalog.h).
  //
  // Each answers a result set that the framework builds from the driver's dictionary query and
  // serves from memory. 24000 while a result set is open (the cursor stays open); a statement
  // in any other state is reset to the allocated state first. A failure leaves the statement
  // allocated. A hook still executing makes the call SQL_STILL_EXECUTING; the next call, with
  // the same arguments, continues where it stopped.

  // Tables, views and other objects of the catalog, schema and table-name patterns and of the
  // table types listed in `types` (commas between names, each name optionally in apostrophes);
  // a catalog of "%" with empty schema and table lists the catalogs, an empty catalog with a
  // schema of "%" and an empty table the schemas, all three empty with types "%" the table
  // types. Rows ordered by type, catalog, schema and name, duplicates removed.
  virtual SQLRETURN SQLTables(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                              SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                              SQLCHAR* types, SQLSMALLINT typesLength);
  // The columns of the tables of the catalog, schema and table-name patterns whose names match
  // the column pattern, in the eighteen columns of ODBC 3 (DATA_TYPE in ODBC 2 codes for an
  // ODBC 2 application); ordered by catalog, schema, table and ordinal position. Beside the
  // driver's rows, tables found through SQLTables are described by preparing a SELECT of them.
  virtual SQLRETURN SQLColumns(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                               SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                               SQLCHAR* column, SQLSMALLINT columnLength);
  // The columns of a table's primary key, ordered by KEY_SEQ. HY009 for a null table.
  virtual SQLRETURN SQLPrimaryKeys(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                   SQLSMALLINT schemaLength, SQLCHAR* table,
                                   SQLSMALLINT tableLength);
  // The foreign keys of a table, or those that refer to a table's primary key; ordered by the
  // primary-key table's names, the foreign-key table's names and KEY_SEQ. The rules SQL_RESTRICT
  // and SQL_NO_ACTION are both shown as SQL_RESTRICT to an ODBC 2 application, as
  // SQL_NO_ACTION to others.
  virtual SQLRETURN SQLForeignKeys(SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                   SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLCHAR* pkTable,
                                   SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog,
                                   SQLSMALLINT fkCatalogLength, SQLCHAR* fkSchema,
                                   SQLSMALLINT fkSchemaLength, SQLCHAR* fkTable,
                                   SQLSMALLINT fkTableLength);
  // The privileges on the tables of the schema and table patterns, ordered by catalog, schema,
  // table and privilege; a privilege "ALL" is shown as its five single privileges.
  virtual SQLRETURN SQLTablePrivileges(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                       SQLSMALLINT schemaLength, SQLCHAR* table,
                                       SQLSMALLINT tableLength);
  // The privileges on the columns of one table that match the column pattern, ordered by column
  // and privilege; "ALL" is shown as its four column privileges, and a privilege the table's
  // owner holds has the grantor "_SYSTEM". HY009 for a null table.
  virtual SQLRETURN SQLColumnPrivileges(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                        SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                        SQLSMALLINT tableLength, SQLCHAR* column,
                                        SQLSMALLINT columnLength);
  // The procedures of the schema and procedure patterns, ordered by catalog, schema and name.
  virtual SQLRETURN SQLProcedures(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                  SQLSMALLINT schemaLength, SQLCHAR* procedure,
                                  SQLSMALLINT procedureLength);
  // The parameters, return values and result columns of the procedures of the patterns whose
  // names match the column pattern; ordered by procedure, then return value, parameters and
  // result columns, then ordinal. Parameters without an ordinal are numbered in arrival order
  // within their procedure.
  virtual SQLRETURN SQLProcedureColumns(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                        SQLCHAR* schema, SQLSMALLINT schemaLength,
                                        SQLCHAR* procedure, SQLSMALLINT procedureLength,
                                        SQLCHAR* column, SQLSMALLINT columnLength);
  // The statistics row of a table and the columns of its indexes (of its unique indexes alone
  // for SQL_INDEX_UNIQUE), the table's row first or last as the server's null collation places
  // NULLs, the index rows by uniqueness, type, qualifier, name and position.
  virtual SQLRETURN SQLStatistics(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                  SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                                  SQLUSMALLINT unique, SQLUSMALLINT accuracy);
  // The columns that identify a row of one table: the driver's answer, or, when the driver has
  // none, the columns of the first unique index whose columns qualify (none for SQL_ROWVER;
  // without nullable columns unless `nullable` is SQL_NULLABLE). HY009 for a null table.
  virtual SQLRETURN SQLSpecialColumns(SQLUSMALLINT identifierType, SQLCHAR* catalog,
                                      SQLSMALLINT catalogLength, SQLCHAR* schema,
                                      SQLSMALLINT schemaLength, SQLCHAR* table,
                                      SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                      SQLUSMALLINT nullable);
  // The data types of the server (SQL_ALL_TYPES) or those of one type, ordered by DATA_TYPE and
  // then the driver's order; from the connection's type table, or from the driver's getTypeInfo
  // query when the connection has none. HY004 for no row of a type that is no ODBC SQL type,
  // HYC00 for no row of a type below -99.
  virtual SQLRETURN SQLGetTypeInfo(SQLSMALLINT dataType);

  // The wide forms (basestmt_wide.cpp): every name argument in UCS-2, its length in UCS-2 units
  // or SQL_NTS; a null argument stays null; the numeric arguments pass unchanged. A name that
  // cannot be converted fails the call before the 8-bit operation runs. SQLGetTypeInfo, which
  // has no text argument, serves both forms.
  virtual SQLRETURN SQLTablesW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                               SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                               SQLWCHAR* types, SQLSMALLINT typesLength);
  virtual SQLRETURN SQLColumnsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                SQLSMALLINT schemaLength, SQLWCHAR* table, SQLSMALLINT tableLength,
                                SQLWCHAR* column, SQLSMALLINT columnLength);
  virtual SQLRETURN SQLPrimaryKeysW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                    SQLSMALLINT schemaLength, SQLWCHAR* table,
                                    SQLSMALLINT tableLength);
  virtual SQLRETURN SQLForeignKeysW(SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                    SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength,
                                    SQLWCHAR* pkTable, SQLSMALLINT pkTableLength,
                                    SQLWCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                                    SQLWCHAR* fkSchema, SQLSMALLINT fkSchemaLength,
                                    SQLWCHAR* fkTable, SQLSMALLINT fkTableLength);
  virtual SQLRETURN SQLTablePrivilegesW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                        SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                                        SQLSMALLINT tableLength);
  virtual SQLRETURN SQLColumnPrivilegesW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                         SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                         SQLWCHAR* table, SQLSMALLINT tableLength, SQLWCHAR* column,
                                         SQLSMALLINT columnLength);
  virtual SQLRETURN SQLProceduresW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                   SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                                   SQLSMALLINT procedureLength);
  virtual SQLRETURN SQLProcedureColumnsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                                         SQLWCHAR* schema, SQLSMALLINT schemaLength,
                                         SQLWCHAR* procedure, SQLSMALLINT procedureLength,
                                         SQLWCHAR* column, SQLSMALLINT columnLength);
  virtual SQLRETURN SQLStatisticsW(SQLWCHAR* catalog, SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                   SQLSMALLINT schemaLength, SQLWCHAR* table,
                                   SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                   SQLUSMALLINT accuracy);
  virtual SQLRETURN SQLSpecialColumnsW(SQLUSMALLINT identifierType, SQLWCHAR* catalog,
                                       SQLSMALLINT catalogLength, SQLWCHAR* schema,
                                       SQLSMALLINT schemaLength, SQLWCHAR* table,
                                       SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                       SQLUSMALLINT nullable);

  // The operations behind the entries, also run nested inside other catalog functions (a new
  // head is pushed on the current one). `everyType` nonzero asks SQLTables for objects of every
  // type (the table-type list is not read). NxFailure with the reason posted.
  virtual NxStatus SQLTablesInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, SQLCHAR* table,
                                     SQLSMALLINT tableLength, SQLCHAR* types,
                                     SQLSMALLINT typesLength, std::uint16_t everyType);
  virtual NxStatus SQLColumnsInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                      SQLSMALLINT schemaLength, SQLCHAR* table,
                                      SQLSMALLINT tableLength, SQLCHAR* column,
                                      SQLSMALLINT columnLength);

  virtual NxStatus SQLPrimaryKeysInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                          SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                          SQLSMALLINT tableLength);
  virtual NxStatus SQLForeignKeysInternal(SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                          SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength,
                                          SQLCHAR* pkTable, SQLSMALLINT pkTableLength,
                                          SQLCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                                          SQLCHAR* fkSchema, SQLSMALLINT fkSchemaLength,
                                          SQLCHAR* fkTable, SQLSMALLINT fkTableLength);
  virtual NxStatus SQLTablePrivilegesInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                              SQLCHAR* schema, SQLSMALLINT schemaLength,
                                              SQLCHAR* table, SQLSMALLINT tableLength);
  virtual NxStatus SQLColumnPrivilegesInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                               SQLCHAR* schema, SQLSMALLINT schemaLength,
                                               SQLCHAR* table, SQLSMALLINT tableLength,
                                               SQLCHAR* column, SQLSMALLINT columnLength);
  virtual NxStatus SQLProceduresInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                         SQLCHAR* schema, SQLSMALLINT schemaLength,
                                         SQLCHAR* procedure, SQLSMALLINT procedureLength);
  virtual NxStatus SQLProcedureColumnsInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                               SQLCHAR* schema, SQLSMALLINT schemaLength,
                                               SQLCHAR* procedure, SQLSMALLINT procedureLength,
                                               SQLCHAR* column, SQLSMALLINT columnLength);

  // `nestedCall` 1 tells executeStatistics that SQLSpecialColumns asks (the table's row is not
  // needed).
  virtual NxStatus SQLStatisticsInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                         SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                         SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                         SQLUSMALLINT accuracy, std::uint16_t nestedCall);
  virtual NxStatus SQLSpecialColumnsInternal(SQLUSMALLINT identifierType, SQLCHAR* catalog,
                                             SQLSMALLINT catalogLength, SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, SQLCHAR* table,
                                             SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                             SQLUSMALLINT nullable);

  // The first step of every catalog function: success at once for a resumed call; 24000 while a
  // result set is open; otherwise the statement is reset to the allocated state when it is not
  // there, and its prepared kind becomes BaseCatalogResult.
  NxStatus startCatalogFunction();
  // Declares `count` result columns from `table` in the IRD: name (not owned), type (the
  // character types in their wide forms when the driver offers the Unicode modes and the
  // application is not an ANSI application), size as precision and length (and octet length of
  // character and binary types), nullability; with UseLongQualifiers the precision of column
  // `catalogColumn` (when not negative) is 255. The result counts as described, with the
  // default precisions of its types. NxFailure (memory) when the IRD cannot grow.
  NxStatus setCatalogColumns(std::uint16_t count, const BaseCatalogColumn* table,
                             int catalogColumn);
  // Normalises one name argument (`length` bytes or SQL_NTS) into newly allocated texts
  // (ramFree): the exact form and, when `patternOut` is given, the search-pattern form; nothing
  // is stored (both null) for a null argument outside SQL_ATTR_METADATA_ID and for a pattern of
  // exactly "%". `infoType` is the SQLGetInfo type of the kind's maximum length
  // (SQL_MAX_CATALOG_NAME_LEN, _SCHEMA_, _TABLE_, _PROCEDURE_, _COLUMN_NAME_LEN);
  // `keepEscapes` leaves escape characters alone (the catalog of SQLTables). Identifier quotes
  // are removed and names upper-cased as SQL_IDENTIFIER_CASE, SQL_ATTR_METADATA_ID and
  // WorkArounds 0x400000 say, by the rules of the connection's text form. Errors: HY009 (a null
  // argument under SQL_ATTR_METADATA_ID where the server has the kind), HY090 (longer in
  // characters than the server's maximum; messages 6016 to 6020), HYC00 (an empty name of a
  // kind the server lacks). On failure nothing is stored.
  NxStatus prepareCatalogArgument(const SQLCHAR* text, SQLSMALLINT length, std::uint16_t infoType,
                                  char** exactOut, char** patternOut, bool keepEscapes = false);
  // Makes `head` (owned from now on) the current catalog result. When a catalog result is
  // already current (a function nested in another), the statement's IRD and column count are
  // saved in `head` and a fresh IRD (allocIRD) takes over; NxFailure when that fails (the head
  // is then deleted). The new result has no columns yet.
  NxStatus pushCatalogResult(BaseCatalogInfo* head);
  // Deletes the current catalog result and gives back what its push saved; the older result
  // becomes current.
  void popCatalogResult();
  // After the driver's hook: the statement holds an open result set (or none without columns);
  // a result with columns gets a cursor name when it has none.
  NxStatus finishCatalogFunction();
  // Reads column `column` of the driver's current row by the type of its IRD record: character
  // columns as SQL_C_CHAR, in as many pieces as the value needs (*text a new ramAlloc copy, null
  // for NULL and for columns of other types); SMALLINT and INTEGER columns as SQL_C_SLONG
  // (*isNull for NULL; *value 0 for NULL and for other types). NxFailure when the driver's
  // getData or memory fails.
  NxStatus getCatalogColumn(std::uint16_t column, char** text);
  NxStatus getCatalogColumn(std::uint16_t column, std::int32_t* value, bool* isNull);
  // The driver's query is done: setToAllocatedState(0). True when that failed.
  bool resetCatalogStatement();
  // The column read of a catalog result (the statement's SQLGetData and bound columns while the
  // prepared kind is BaseCatalogResult): NULL for the columns the workarounds hide, else the
  // current head's getColumnData. Error 24000 without a current row.
  NxStatus getCatalogData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out);

  // ---- Hooks every driver implements.

  // Compiles the analysed text on the server; may set the operation-pending flag.
  virtual NxStatus prepareCompile(BaseSqlString* text) = 0;
  // Executes once per parameter set, after bindParam handed over the values; may set "execute
  // again" (ExecuteAgain) or the operation-pending flag.
  virtual NxStatus executePreparedStmt() = 0;
  // The next row of the current result; *noRow 1 at the end.
  virtual NxStatus fetchRow(std::uint16_t* noRow) = 0;
  // Column `column` of the current row into `out` in C type `cType` (through
  // convertInternalToC); long values continue where m_piece stands; a value that does not fit
  // posts warning 01004.
  virtual NxStatus getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) = 0;
  // The rows the last execution affected, -1 when unknown.
  virtual NxStatus rowCount(SQLLEN* count) = 0;
  // A parameter value of the current set (chunk ParamBindWhole) or a piece of data at
  // execution; `length` as the application gave it (SQL_NULL_DATA, SQL_DEFAULT_PARAM, text
  // lengths resolved).
  virtual NxStatus bindParam(std::uint16_t parameter, const void* data, SQLLEN length,
                             ParamBindChunkType chunk) = 0;

  // ---- Hooks with framework defaults (basestmt_hooks.cpp).

  // SQLDescribeParam of parameter `parameter` (the application's number, from 1): each output
  // written when given. Default: the type, precision (as the size), scale and nullability of
  // the describe-parameter IPD's record; HYC00 when nothing described the parameter.
  virtual NxStatus doDescrParam(std::uint16_t parameter, SQLSMALLINT* type, SQLULEN* size,
                                SQLSMALLINT* digits, SQLSMALLINT* nullable);
  // SQLMoreResults: default *noMore = 1.
  virtual NxStatus moreResults(std::uint16_t* noMore);
  // The driver's dictionary query for a catalog function. Defaults fail without posting.
  virtual NxStatus executeColumns();
  virtual NxStatus executeColPriv();
  virtual NxStatus executeForeign();
  virtual NxStatus executePrimary();
  virtual NxStatus executeProcCols();
  virtual NxStatus executeProcedures();
  virtual NxStatus executeTablePriv();
  // Default: *noRows = 1, success.
  virtual NxStatus executeSpecial(std::uint16_t* noRows);
  virtual NxStatus executeStatistics(std::uint16_t unique);
  virtual NxStatus executeTables(BaseInString* tableTypes);
  // SQLGetTypeInfo without a connection type table. Default fails without posting.
  virtual NxStatus getTypeInfo(SQLSMALLINT sqlType);
  // At the start of every fetch. Default: success, nothing done.
  virtual NxStatus extendedFetch(std::uint16_t orientation, SQLLEN offset);
  // SQLSetPos after its checks: 0 done, 1 failed, 2 not handled (the framework emulates).
  // Default 2.
  virtual std::uint16_t setPosition(std::uint16_t row, std::uint16_t operation,
                                    std::uint16_t lockType);
  // Positions a scrollable result on 1-based `row`: *status 0 (1 deleted, 2 updated), 3 no
  // such row; `lock` nonzero locks the row. Default fails without posting.
  virtual NxStatus fetchRandomRow(SQLULEN row, std::uint16_t* status, std::uint16_t lock);
  // A column attribute the framework does not know (SQLColAttribute, SQLGetDescField on an
  // IRD): text through `out`, numbers through `numeric`. Default posts HY091 and fails.
  virtual NxStatus nonStdColAttributes(std::uint16_t column, std::uint16_t field,
                                       BaseOutString* out, SQLLEN* numeric);
  // Describes the result into the IRD (records and m_numResultCols, then ResultDescribed); may
  // set the operation-pending flag. Default: a statement whose verb yields no result set gets
  // no columns and counts as described; otherwise nothing.
  virtual NxStatus calcNumResultCols();
  // fetchPreamble for each changed bound column when the rowset size is 1. Default success.
  virtual NxStatus bindFld(std::uint16_t column);
  // Before a column or all columns are unbound; a failure keeps the bindings. Default success.
  virtual NxStatus unbindFlds();
  // SQLBindParameter's arguments (the ODBC 2 date codes already made ODBC 3 ones, ioType as it
  // will be bound), before anything is recorded: the driver may refuse the binding with a
  // record posted. Default success.
  virtual NxStatus verifyBindInfo(std::uint16_t parameter, SQLSMALLINT ioType,
                                  SQLSMALLINT valueType, SQLSMALLINT parameterType,
                                  SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                  SQLLEN bufferLength);
  // Never called by the framework. Default success.
  virtual NxStatus earlyBindParam(std::uint16_t parameter);
  // resetToAllocated and dropPreparedPlan (0), SQLFreeStmt(SQL_RESET_PARAMS) (1). Default
  // success.
  virtual NxStatus unbindParams(std::uint16_t reset);
  // At the start of an execution of a statement executed before since it was prepared, for
  // each parameter whose description (parameter type, SQL type, precision or scale) differs
  // from the one the last execution had, which `before` holds; `parameter` has the new one.
  // The application may rebind so between executions: the driver makes whatever it derived
  // from the old description fit the new one (its binds follow at bindParam). A failure (with
  // a record posted) ends the execution before any set runs. Default success.
  virtual NxStatus paramDescriptionChanged(const BaseIPDRecord& parameter,
                                           const BaseIPDRecord::SavedDescription& before);
  // The implementation and current-of-cursor descriptors: defaults make BaseIRDWR, BaseIPDWR
  // and BaseCofC owned by this statement. NxFailure (memory error posted) without memory.
  virtual NxStatus allocIRD(BaseIRD** ird);
  virtual NxStatus allocIPD(BaseIPD** ipd);
  virtual NxStatus allocCofC(BaseCofC** cofc);
  // Closes the server cursor, keeping the prepared statement. Default success.
  virtual NxStatus setToPreparedState();
  // Discards the prepared statement; `drop` 1 when the statement is being freed. Default
  // success.
  virtual NxStatus setToAllocatedState(std::uint16_t drop);
  // The cursor name the server knows, owned by the statement and valid until the name changes
  // or the statement is freed; null when there is none. Default: the ODBC cursor name.
  virtual const char* getDriverCursorName();
  // SQLCancel with an operation pending. Default fails without posting.
  virtual NxStatus cancelAsyncOp();
  // SQLCancel from another thread while a call runs: interrupt the server. Runs concurrently
  // with that call. Default nothing.
  virtual void cancelServerOp();
  // The statement attributes' reader and writer; drivers chain to them for their own.
  virtual NxStatus getStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                 SQLINTEGER* stringLength);
  virtual NxStatus setStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  // The ODBC 2 scroll options: the concurrency (SQL_CONCUR_*) and the keyset size
  // (SQL_SCROLL_FORWARD_ONLY, _KEYSET_DRIVEN, _DYNAMIC, _STATIC, or a keyset size above 1 for a
  // mixed cursor) must be offered by the driver (SQL_SCROLL_CONCURRENCY, SQL_SCROLL_OPTIONS),
  // else HYC00; then they become the concurrency, the cursor type and keyset size, and the
  // rowset size the ODBC 2 rowset size and the ARD's array size.
  virtual NxStatus setScrollOptions(std::uint16_t concurrency, SQLLEN keysetSize,
                                    std::uint16_t rowsetSize);
  // A driver-side row modification failed or the statement is reset. Default success.
  virtual NxStatus abortRowModification();
  // Driver-side positioned operations. Defaults post HYC00 and fail.
  virtual NxStatus deleteRow();
  virtual NxStatus insertRow();
  virtual NxStatus prepareForUpdate();
  virtual NxStatus prepareForInsert();
  virtual NxStatus updateColumn(std::uint16_t column, const BaseDataValue* value);
  virtual NxStatus updateRow();
  // Releases the row fetchRandomRow locked. Default success.
  virtual NxStatus unlockRandomRow(SQLULEN row);
  // Makes the implicit descriptors: ARD, APD (both BaseAXDWR with record 0 of type
  // SQL_C_DEFAULT), the IPD and the IRD through allocIPD and allocIRD, then the
  // describe-parameter IPD; then links the statement into the connection's list. NxFailure when
  // memory runs out (what was made is freed, the statement is not linked). The driver's
  // allocStatement calls it after construction.
  virtual NxStatus initialize();
  // Bit 0: the driver executes the whole parameter array at the last set. Default 0.
  virtual std::uint32_t determineParamArray();
  // For a driver that executes the whole parameter array (determineParamArray bit 0): the
  // values of sets `first` to `end` - 1 of every parameter at once, column by column, in place
  // of a bindParam call for each parameter of each of those sets. `columns` holds the
  // statement's `count` parameters in order, all of them input parameters whose bindings were
  // checked and are not of a long type; set first - 1 (first is at least 1) went through
  // bindParam, and nothing of the bindings or descriptions changes up to `end`. The driver
  // takes the leading sets it can give exactly the result bindParam would, and stops at the
  // first set it cannot (a value that needs the general conversion or would give a diagnostic,
  // a value bindParam must look at before binding): *taken receives the number of sets taken,
  // 0 to end - first, and the framework hands the set after them to bindParam on its own. It
  // posts nothing unless it fails (memory, the server); a failure ends the run like a failed
  // bindParam. Default: *taken = 0, success.
  virtual NxStatus bindParamColumns(const BaseParamColumn* columns, std::uint16_t count,
                                    SQLULEN first, SQLULEN end, SQLULEN* taken);
  // For a parameter set bound parameter by parameter: set `set` of the first `count`
  // parameters at once, in place of a bindParam call for each of them. `columns` holds them in
  // order as bindParamColumns receives them, all input parameters whose bindings were checked
  // and are not of a long type, without a return value's marker, a positioned statement's key
  // values or a textual binding; nothing of the bindings or descriptions changes during the
  // execution. It comes at the later sets of an array, after an earlier set of the execution
  // went through bindParam, and at the only set of a single-set execution whose descriptions
  // all equal those its last execution bound. At the only set of a single-set execution no
  // parameter of the execution has gone through bindParam; the driver takes only parameters
  // whose binds it kept from an earlier execution and can give exactly what bindParam(1..n)
  // would give now, in order. The driver binds the leading parameters it can give exactly the
  // result bindParam would and stops at the first it cannot: *taken receives how many it
  // bound, and the framework hands the rest to bindParam. It posts nothing and changes no
  // description. Default: *taken = 0.
  virtual void bindParamRow(const BaseParamColumn* columns, std::uint16_t count, SQLULEN set,
                            std::uint16_t* taken);
  // The execution core over the parameter sets: `startParam` 0 starts a new execution, a
  // parameter number n continues after parameter n, whose data at execution was just supplied.
  // *needData becomes 1 when the execution stopped at a data-at-execution parameter (state 2,
  // m_needDataParam its number), else 0; *rowsAffected (may be null) 1 when a parameter set
  // touched rows. Each set's values go to bindParam and the set to executePreparedStmt (once,
  // at the last set, when determineParamArray says the driver takes the whole array); the
  // parameter status array gets SQL_PARAM_UNUSED for every set of a new execution, then
  // SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO or SQL_PARAM_ERROR as each set ran or
  // failed; the rows-processed count names the set being processed. A failing set ends the
  // run (the sets after it stay unused). A result with columns ends the run after its first
  // set. An array without result columns under autocommit runs in one transaction when the
  // driver's cursors do not survive a commit, committed at the end; autocommit is then on again
  // whatever happened. May set the operation-pending flag.
  virtual NxStatus execute(std::uint16_t startParam, std::uint16_t* needData,
                           std::uint16_t* rowsAffected);
  // The statement entrance's and exit's part while the connection is enlisted. Defaults: the
  // connection's hooks (which take and release the DTC lock in DTC-lock mode).
  virtual NxStatus dtcStandardEntrance();
  virtual NxStatus dtcStandardExit();
  // The driver's part of every entrance and exit. Defaults success.
  virtual NxStatus driverStandardEntrance();
  virtual NxStatus driverStandardExit();

  // ---- The call bracket (basestmt_entrance.cpp).
  //
  // standardEntrance: a call on a thread already inside a call on this statement takes nothing
  // (nesting is counted, any depth balances). Otherwise: clears the cancel flag, takes the
  // connection-level lock of the thread capability and the call lock, records `functionId` as
  // the call in progress, empties the statement's diagnostics and makes them the thread's
  // current list; a cancel that arrived meanwhile is HY008 and NxFailure; then
  // driverStandardEntrance (NxFailure when it fails), dtcStandardEntrance while enlisted, and
  // PTH_UNICODE_INFO points at the statement's character-set record.
  //
  // standardExit ends that call, also after a failed entrance (callers always call it): the
  // displaced record comes back; SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when only warnings
  // were posted; a cancel of the running call makes it SQL_ERROR with HY008 for an ODBC 2
  // application (its cursor closed) and is only forgotten for ODBC 3; the diagnostic header's
  // row count, cursor row count and dynamic function are set for the function; an ODBC 3
  // searched DELETE, INSERT or UPDATE that touched no row answers SQL_NO_DATA; then it releases
  // exactly the locks the entrance took, and calls driverStandardExit and dtcStandardExit
  // where their entrances ran. A failing exit hook makes the result SQL_ERROR.
  NxStatus standardEntrance(std::uint16_t functionId, std::uint32_t wide);
  SQLRETURN standardExit(SQLRETURN rc, std::uint32_t wide);

  // ---- Resets (basestmt_reset.cpp). Each returns NxFailure when a step failed (the reset then
  // stops, the statement partly reset).

  // Back to state 0: the locked row released, parameters unbound (`unbind` as unbindParams'
  // argument), what preparation and execution left dropped, the driver's setToAllocatedState
  // (`drop` 1 when the statement is freed), the result description and the cache emptied.
  NxStatus resetToAllocated(std::uint16_t drop, std::uint16_t unbind);
  // Closes the cursor and keeps the statement prepared (state 1).
  NxStatus resetToPrepared();
  // Drops the prepared plan (state 0) without the rest of resetToAllocated.
  NxStatus dropPreparedPlan();
  // Frees every IPD record's data-at-execution buffer and closes the cursor as SQL_CLOSE does
  // without unbinding.
  NxStatus releaseLongData();

  // ---- Descriptors and the result description.

  // Grows record arrays to hold `n` records: bit 0 the IRD, bit 1 the current ARD, bit 2 the
  // current APD and the IPD; a descriptor already that large is left alone.
  NxStatus allocArrays(std::uint16_t n, std::uint16_t which);
  // The same for the describe-parameter IPD.
  NxStatus allocDescribeParamArrays(std::uint16_t n);
  // Forgets the result description: IRD count 0, no result columns, not described.
  void deleteFields();
  // Gives the described result columns the precisions and scales of their types.
  void applyDefaultPrecisions();
  // Describes the result when that has not been done (calcNumResultCols, then the default
  // precisions and scales by type) and gives the visible column count. With the driver still
  // executing: NxSuccess, the operation-pending flag set, *count untouched.
  NxStatus getNumResultCols(SQLSMALLINT* count);
  // Makes `descriptor` the statement's ARD (rows) or APD; null gives the implicit one back. The
  // statement leaves the old descriptor's user list; a new ARD makes it rebind its columns.
  void useApplicationDescriptor(bool rows, BaseAXD* descriptor);

  // ---- Parameters for the execution and the drivers (basestmt_param.cpp,
  // basestmt_textual.cpp).
  //
  // Numbering: the application numbers every marker from 1, the return value of {?= call}
  // included (m_paramMarkers counts them all; APD and IPD record n is its parameter n). A
  // driver numbers the markers of its text: from 1 without a return value, from 0 (the return
  // value) with one; the key values of an emulated positioned statement (the records of
  // m_extraParams[1], from record 0) follow its last marker.

  // Checks the binding of the application's parameter `parameter` once per binding (the IPD
  // record's BindingChecked flag, which SQLBindParameter clears; a failed check is made again at
  // the next use): the C type against the SQL type (SQL_C_DEFAULT passes), then by SQL type
  // the length of character and binary types (0 is HY104, unless checkNullRow is set and the
  // parameter's value in the current parameter row, m_paramSetIndex, is SQL_NULL_DATA, read by
  // the APD's bind type and bind offset), the precision and scale of NUMERIC, DECIMAL (a
  // negative scale only where the driver takes one), TIMESTAMP (13, 16, 19 or 20 + scale digits;
  // a scale of 0 with 13 or 16 becomes -4 or -2, with 21 to 29 precision - 20) and GUID, the
  // fixed precision and length of the other numbers; a long value for a driver that binds
  // textually is limited to the server's longest literal (warning 01000). At the end the APD
  // record's octet length becomes that of a fixed-size C type. NxFailure with the reason
  // posted: 07002 unbound, 07006, HY104, HY021.
  NxStatus checkParamBinding(std::uint16_t parameter, bool checkNullRow);
  // The most bytes that data at execution may collect for a value of a long type announced
  // with `length` (SQL_DATA_AT_EXEC, or SQL_LEN_DATA_AT_EXEC(n) from a buffer of `bufferLength`
  // bytes, -1 when the buffer has no length): n, but at most DefaultLongDataBuffLen unless the
  // driver takes long values in pieces; DefaultLongDataBuffLen when nothing is announced.
  // *announced is n, or -1.
  SQLLEN longDataLimit(SQLLEN bufferLength, SQLLEN length, SQLLEN* announced) const;
  // The parameters as the driver counts them (the markers less a return value, plus the key
  // values), and all of them (the return value included).
  std::uint16_t getNumParams() const;
  std::uint16_t getActualNumParams() const;
  // The IPD record of the driver's parameter n, then the key-value records beyond the markers;
  // null out of range.
  BaseIPDRecord* getParam(std::uint16_t n) const;
  // The IPD record of the application's parameter n (from 1), then the key-value records.
  BaseIPDRecord* getActualParam(std::uint16_t n) const;
  // True when one of all the parameters (the return value included) is an output or an
  // input-output one: false lets a driver skip its walk over them after an execution.
  bool hasOutputParams() const;
  // The describe-parameter IPD's record of the driver's parameter n; null out of range.
  BaseIPDRecord* getDescribeParam(std::uint16_t n) const;
  // For a driver that sends values inside the statement text: writes the value of its
  // parameter `parameter` (`value` and `length` as bindParam received them; SQL_NULL_DATA
  // writes NULL) as one SQL literal in place of the parameter's marker of the analysed text
  // (m_preparedText), into the statement text m_text. Parameter 1 starts the text anew from
  // the analysed text; each later call must bind the next parameter. Text is converted into
  // the statement's text form first (wide text too) and quoted with the connection's literal
  // quote, each quote doubled; it is cut to the parameter's length as the conversion cuts
  // (22001; for ODBC 2 01004). Numbers are written by the conversion between blanks; dates,
  // times and timestamps, bits and binary values go through the conversion (which checks them)
  // into the driver's expandNativeEscape form; a date given as text is a quoted string unless
  // it is exactly one {d}, {t} or {ts} escape clause, whose date is then written as a date.
  // Types without a literal (GUID, intervals) and default parameters are HYC00. Deleting
  // m_textualBinding completes the text (the execution does it before executePreparedStmt).
  // NxFailure with the reason posted.
  NxStatus textualBindParam(std::uint16_t parameter, const void* value, SQLLEN length);

  // ---- Column values into the application's buffers (basestmt_convert.cpp).

  // Converts a value of column `column` (its facts from the column's IRD record) into C type
  // `cType` through `out`, reading on where the last piece of the same column ended
  // (m_piece); diagnostics name the column (message 6072). While a fetch fills the bound
  // columns, every value is delivered from its start and diagnostics name the bound column
  // (6073). See BaseConvertInternalToC.
  NxStatus convertInternalToC(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                              const void* value, SQLLEN valueLength, InternalType internalType,
                              bool convertCodePage);
  // The first form without its direct conversions (basestmt_convert.cpp).
  NxStatus convertInternalToCGeneral(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                                     const void* value, SQLLEN valueLength,
                                     InternalType internalType, bool convertCodePage);
  // Converts into the buffer bound to the column in the ARD, at the current row of the rowset
  // (m_rowInRowset) by the ARD's bind type and bind offset; nothing without a bound data
  // pointer. SQL_NULL_DATA is NULL. Diagnostics name the column with message 6073.
  NxStatus convertInternalToC(std::uint16_t column, const void* value, SQLLEN valueLength,
                              InternalType internalType);
  // The same as the first form for long values (see BaseConvertInternalToCHuge).
  NxStatus convertInternalToCHuge(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                                  const void* value, SQLLEN valueLength, InternalType internalType);

  // ---- Application values into internal forms (basestmt_convert.cpp).

  // Converts an application value of C type `cType` for SQL type `sqlType` (column size: the
  // length of character and binary types, else the precision; scale; unsigned flag) into
  // `target`; SQL_C_BINARY asks the connection's isBinaryCTypeHandled for the SQL type.
  // Diagnostics name parameter `number`. See BaseConvertCToInternal.
  NxStatus convertCToInternal(SQLSMALLINT cType, SQLULEN columnSize, SQLSMALLINT scale,
                              bool isUnsigned, const void* value, SQLLEN valueLength,
                              SQLSMALLINT sqlType, const BaseInternalTarget& target,
                              bool convertCodePage, std::uint16_t number = 0);
  // The form the drivers call when binding: the C type from the parameter's APD record (its
  // default C type for SQL_C_DEFAULT), the SQL type, SQL_DESC_LENGTH or SQL_DESC_PRECISION,
  // SQL_DESC_SCALE and the unsigned flag from its IPD record. `value` and `valueLength` are the
  // value's address and its length/indicator as the driver found them for the row being bound.
  // A parameter without an IPD record is 07002 (message 6012).
  NxStatus convertCToInternal(std::uint16_t parameter, const void* value, SQLLEN valueLength,
                              const BaseInternalTarget& target, bool convertCodePage);
  // The same with the parameter's record given, also a key-value record of a positioned
  // statement (which the IPD does not hold); diagnostics name parameter `parameter`.
  NxStatus convertCToInternal(BaseIPDRecord& record, std::uint16_t parameter, const void* value,
                              SQLLEN valueLength, const BaseInternalTarget& target,
                              bool convertCodePage);
  // The form of the positioned updates and bulk operations: the value of bound column `column`
  // into the internal form of its SQL type (BaseInternalTypeOfSqlType, reported in *targetType;
  // target.type is not read), with the facts of its IRD record.
  NxStatus convertCToInternal(std::uint16_t column, SQLSMALLINT cType, const void* value,
                              SQLLEN valueLength, BaseInternalTarget target,
                              InternalType* targetType, bool convertCodePage);

  // ---- The resumable call chain.
  bool isOperationPending() const {
    return (m_flags1.load(std::memory_order_relaxed) & BaseStmtFlags1::OperationPending) != 0;
  }
  void setOperationPending(bool pending) {
    if (pending) {
      m_flags1.fetch_or(BaseStmtFlags1::OperationPending, std::memory_order_relaxed);
    } else {
      m_flags1.fetch_and(~BaseStmtFlags1::OperationPending, std::memory_order_relaxed);
    }
  }
  // Pushes a resume point or a value (pointer-sized). NxFailure (memory error posted) when the
  // stack cannot grow.
  NxStatus resumePush(std::uintptr_t value);
  // Pops the value pushed last; 0 from an empty stack.
  std::uintptr_t resumePop();
  std::uint32_t resumeDepth() const { return m_resumeStack.count(); }

  // ---- Locks and state for the connection, the descriptors and the tests.
  NxCriticalSection& callLock() { return m_callLock; }
  std::uint16_t functionInProgress() const { return m_functionId.load(std::memory_order_acquire); }
  bool isOdbc2() const;

  // ---- Data.

  // The converted names of a wide catalog call that answered SQL_STILL_EXECUTING: the 8-bit
  // operation resumes with pointers into them (basestmt_wide.cpp). Wiped and freed when the call
  // ends, when a later wide catalog call starts afresh, or with the statement.
  BaseWideArgument m_pendingWideNames[BASE_WIDE_CATALOG_NAMES];
  BaseStmtOptions m_stmtOptions;
  BaseConnection* m_connection;
  BaseErrorList m_errorList;
  std::uint32_t m_preparedKind = BaseNothingPrepared;
  std::uint32_t m_state = BaseStmtAllocated;
  // The text as last handed to the driver; the application's text saved for preparing again.
  NxString m_text;
  char* m_savedText = nullptr;  // ramAlloc
  SQLINTEGER m_savedTextLength = 0;
  nxUnicodeInfo m_unicodeInfo = {};
  // The driver's described columns and how many of them are hidden at the end.
  SQLSMALLINT m_numResultCols = 0;
  SQLSMALLINT m_hiddenColumns = 0;
  NxSqlVerb m_verb = NxVerbNotKnown;
  BaseSqlObjectKind m_objectKind = BaseObjectNotKnown;
  std::uint32_t m_clauses = 0;   // BaseStmtClauses
  char* m_cursorName = nullptr;  // ramAlloc
  std::atomic<std::uint32_t> m_flags1{0};
  std::uint32_t m_flags2 = 0;
  SQLLEN m_rowCountSum = -1;
  SQLLEN m_numRowsCached = -1;
  SQLULEN m_paramSetIndex = 0;
  // Data at execution: the application's number of the parameter that needs data, and the
  // parameter row the diagnostics of a parameter set name (the error list's current row points
  // at it while sets run).
  std::uint16_t m_needDataParam = 0;
  std::int32_t m_diagParamRow = 0;
  // True while bindParam receives a set's values: the IPD records' accessors (getParamBuf ...)
  // then answer the addresses of set m_paramSetIndex.
  bool m_paramRowBound = false;
  // Meanwhile the parameter's IPD record (getParam of the number bound) and its C type, as the
  // record's getCType gives it.
  BaseIPDRecord* m_paramRowRecord = nullptr;
  SQLSMALLINT m_paramRowCType = SQL_C_DEFAULT;
  // Set by SQLPutData of a parameter: a collection of its pieces may be held, which the
  // execution frees once it ran the set.
  bool m_paramPieces = false;
  // Noted by the execution's check of its parameters for the rest of the call (false at the
  // entrance and the exit of every call but the fetches and SQLGetData, which execute
  // nothing): every parameter is a plain input one (none output or input-output, none asked
  // for output and bound as input), and there is no return value and no key parameter of an
  // emulated positioned statement. applyOutputDefaults and hasOutputParams then have nothing
  // to look at. The drivers change no parameter's direction while binding.
  bool m_plainInputs = false;
  // Counts the executions that bound parameters, from 1: a driver that keeps what it bound at
  // one parameter set for the later sets of the same array tells by it that a new run started.
  std::uint32_t m_paramRun = 0;
  // What the analysis found in the text that makes a result read-only (BaseStmtTextShape).
  std::uint32_t m_textShape = 0;
  std::uint16_t m_paramMarkers = 0;
  std::uint16_t m_highestBoundColumn = 0;
  SQLULEN m_lockedRow = 0;
  // The rowset: the number of its first row and the current row within it (from 0), and the
  // size of the rowset fetched last.
  SQLULEN m_rowsetFirstRow = 0;
  SQLULEN m_rowInRowset = 0;
  SQLULEN m_rowsetSize = 0;
  SQLUSMALLINT* m_odbc2RowStatus = nullptr;
  // SQL_ATTR_ROW_STATUS_PTR as the application set it (the IRD's array status pointer gets it
  // back at every reset).
  SQLUSMALLINT* m_rowStatusAttr = nullptr;
  // Piecewise reading with SQLGetData: where the column read last stands, and its number.
  BasePieceState m_piece;
  std::uint16_t m_lastReadColumn = 0;
  SQLSMALLINT m_lastReadCType = 0;
  // While the fetch fills bound columns: conversions start every value afresh (no pieces) and
  // name the bound column in their diagnostics.
  bool m_fillingBoundColumns = false;
  // The bound columns as the fills read them (basestmt_fill.cpp): worked out by a fill when
  // none stands, dropped by the entrance of every call other than the fetches and SQLGetData
  // (a new result, a changed attribute) and by a fetch that finds the bindings changed, and
  // worked out again when the descriptor, SQL_ATTR_MAX_LENGTH, the cursor type or the highest
  // bound column differ from what it was worked out for.
  struct BoundColumnPlan {
    const BaseAXDRecord* record = nullptr;
    std::uint16_t column = 0;
    SQLSMALLINT cType = 0;    // SQL_C_DEFAULT resolved by the column's type
    bool direct = false;      // the driver's getData reads it: no long-value rule applies
    SQLSMALLINT sqlType = 0;  // the column's concise SQL type and unsigned flag
    bool isUnsigned = false;
    bool emptyRules = false;  // an empty value of its C type must pass the WorkArounds' rules
  };
  std::unique_ptr<BoundColumnPlan[]> m_boundPlan;
  std::uint32_t m_boundPlanCapacity = 0;
  std::uint32_t m_boundPlanCount = 0;
  bool m_boundPlanReady = false;
  const BaseAXD* m_boundPlanArd = nullptr;
  SQLULEN m_boundPlanMaxLength = 0;
  SQLULEN m_boundPlanCursorType = 0;
  std::uint16_t m_boundPlanHighest = 0;
  // The ARD this statement last found itself on the user list of, and the list's mark then
  // (BaseAXD::userListMark): while both stand, the fetch need not look at the list.
  const BaseAXD* m_listedArd = nullptr;
  std::uint64_t m_listedMark = 0;
  // The column a read in progress converts, with the facts of its IRD record that the direct
  // conversions look at (column 0: none known), so that convertInternalToC need not look
  // them up again.
  struct KnownColumn {
    std::uint16_t column = 0;
    SQLSMALLINT sqlType = 0;
    bool isUnsigned = false;
  };
  KnownColumn m_readColumn;
  // The request of the positioned operation in progress.
  SQLULEN m_setPosRow = 0;
  std::uint16_t m_setPosOperation = 0;
  BaseStatement* m_childStatement = nullptr;  // owned
  BaseSqlString* m_childText = nullptr;       // owned; the child's text while it is prepared
  // While a row waits for data at execution or is left pending: the range's end, the row the
  // cursor stood on before a rowset-wide operation, and the state the cursor returns to.
  SQLULEN m_setPosEnd = 0;
  SQLULEN m_setPosRemembered = 0;
  std::uint32_t m_stateBeforeData = 0;
  // The cursor of a WHERE CURRENT OF statement (not owned); cleared when that statement leaves
  // the connection's list.
  std::atomic<BaseStatement*> m_cursorStatement{nullptr};
  BaseCatalogInfo* m_catalogInfo = nullptr;  // owned; the current catalog result
  BaseSqlString* m_preparedText = nullptr;   // owned; the analysed text kept for execution
  NxObject* m_textualBinding = nullptr;      // owned
  // The key descriptor and the extra parameter descriptor of an emulated positioned statement,
  // whose records follow the markers as parameters (owned; may be the same object twice).
  BaseCofC* m_extraParams[2] = {nullptr, nullptr};
  // Descriptors: the current ARD and APD are the implicit ones or explicit descriptors of the
  // connection (read by other threads when an explicit descriptor is freed).
  std::atomic<BaseAXD*> m_ard{nullptr};
  std::atomic<BaseAXD*> m_apd{nullptr};
  BaseIPD* m_ipd = nullptr;
  BaseIRD* m_ird = nullptr;
  BaseAXD* m_implicitArd = nullptr;
  BaseAXD* m_implicitApd = nullptr;
  BaseIPD* m_describeIpd = nullptr;
  // The static cursor's row stores (no memory or file until used).
  NxTmpFile m_cache[4];
  std::uint32_t m_cachedRows = 0;
  bool m_cacheEmpty = true;
  // The static cursor's pages of the current rows and its value buffer (owned; made by the
  // first fill, freed by every reset).
  BaseStaticCache* m_staticCache = nullptr;
  // The document type of a result written as XML (attribute 1054).
  std::uint32_t m_xmlDocumentType = 1;

 private:
  // Closes the cursor as SQL_CLOSE does.
  NxStatus closeCursor();
  // The parts of prepareCore (basestmt_prepare.cpp) and WHERE CURRENT OF
  // (basestmt_currentof.cpp).
  NxStatus samePreparedText(const BaseSqlString& text, bool* same);
  NxStatus analyseText(BaseSqlString* text, bool* forUpdateAdded);
  NxStatus prepareFromCurrentOf(BaseSqlString* text, bool forUpdateAdded);
  NxStatus compilePrepared(BaseSqlString* text, bool forUpdateAdded);
  NxStatus failPrepare();
  NxStatus resolveCurrentOf(BaseSqlString* text);
  // The connection's search pattern escape character for LIKE key conditions, '\0' when it
  // has none usable. NxFailure when the information cannot be read.
  NxStatus likeEscape(char* escape);
  // The parts of the execution (basestmt_execute.cpp, basestmt_paramset.cpp).
  NxStatus checkFirstParameter();
  NxStatus applyOutputDefaults();
  NxStatus prepareSavedText(BaseSqlString** text);
  // The start of a new execution, in one pass over the parameters: every binding error posted
  // (a parameter without records, without a type, or an input without data and length), then
  // failure; otherwise the driver told of each parameter whose description changed since the
  // last execution bound it (paramDescriptionChanged, in order, up to the first failure);
  // bindParameterSet keeps the descriptions it binds. Notes m_plainInputs. With `plan` (a
  // single set of at most kMostParams parameters) also fills the plan for bindParameterSet.
  NxStatus checkParameters(BaseParamSetPlan* plan);
  NxStatus checkCursorRow();
  // One set's parameter values to the driver's bindParam, from the parameters `plan` keeps for
  // the execution (made at its first call).
  NxStatus bindParameterSet(std::uint16_t startParam, SQLULEN sets, std::uint16_t* needData,
                            BaseParamSetPlan* plan);
  // bindParameterSet's work, with the parameters from `plan` or looked up.
  template <bool planned>
  NxStatus bindSetParameters(std::uint16_t startParam, SQLULEN sets, std::uint16_t* needData,
                             BaseParamSetPlan* plan);
  // Fills `plan` with every parameter of an array of `sets` sets; false for a single set, more
  // parameters than it holds, or a parameter without its records.
  bool planParamSets(BaseParamSetPlan* plan, SQLULEN sets);
  // The sets from m_paramSetIndex up to the last one but one handed to the driver's
  // bindParamColumns when every parameter is a plain input one (basestmt_paramcolumns.h);
  // *taken receives how many sets it took.
  NxStatus bindParamSetsAsColumns(SQLULEN sets, BaseParamColumnPlan* plan, SQLULEN* taken);
  // Fills `plan` with the parameters as columns; false when one of them, or the APD, asks for
  // the set-by-set path.
  bool planColumns(BaseParamColumnPlan* plan);
  NxStatus bindKeyValues(bool compileOnly);
  // What the sets of one execute call share: the call's diagnostic list (null: none), which
  // counts each set's records, and whether the collection buffers of values that came in pieces
  // were freed.
  struct BaseSetCall {
    NxErrorList* list;
    bool collectionsFreed;
  };
  // One set executed by the driver.
  NxStatus runDriver(SQLULEN sets, BaseSetCall* call, std::uint16_t* rowsAffected, bool* leave);
  // Ends a failed run over the parameter sets; the failing set's status is SQL_PARAM_ERROR
  // unless the driver ran the whole array and reported every set (driverReported).
  NxStatus endRunWithError(bool driverReported = false);
  NxStatus switchAutocommit(std::uint32_t on);
  // The autocommit switch around a parameter array (BaseArrayCommit bits).
  std::uint32_t m_arrayCommit = 0;
  // The parts of the catalog functions: the row loop over the driver's query (resume point 2
  // when fetchRow is still executing), the end of an entry, and SQLTables' special forms.
  NxStatus readCatalogRows(BaseCatalogInfo* head);
  // The common road of a catalog function after its head is current and its arguments are
  // prepared: the driver's `hook` (resume point 1), finishCatalogFunction, the row loop, the
  // reset of the driver's query, the sort (keeping equal rows) and the open result.
  using CatalogHook = NxStatus (BaseStatement::*)();
  NxStatus runCatalogQuery(BaseCatalogInfo* head, std::uintptr_t resumePoint, CatalogHook hook);
  // SQLGetTypeInfo behind its entry.
  NxStatus typeInfoResult(SQLSMALLINT dataType);
  // The head of the current call: the current catalog result when the call resumes (the resume
  // point popped into *resumePoint), else null (*resumePoint 0).
  BaseCatalogInfo* resumedCatalogHead(std::uintptr_t* resumePoint);
  // The bracket of a catalog entry over its arguments (pointer-sized, in argument order; a
  // resumed call takes them back from the resume stack, a pending one leaves them there): the
  // entrance, startCatalogFunction, `run`, and the exit (a failure resets the statement).
  using CatalogRun = NxStatus (*)(BaseStatement& statement, const std::uintptr_t* arguments);
  SQLRETURN catalogEntry(std::uint16_t functionId, std::uintptr_t* arguments, std::uint32_t count,
                         CatalogRun run);
  // SQL_UNBIND and SQL_RESET_PARAMS of SQLFreeStmt.
  NxStatus unbindColumns();
  NxStatus resetParams();
  // The parts of the positioned operations: one row of the range, the checks of SQLSetPos and
  // SQLBulkOperations they share, the driver-side column loop, and the emulated statements
  // (`operation` SQL_ADD, SQL_UPDATE or SQL_DELETE; *touched whether a row was changed).
  // A row's operation sets *failed when the row failed (its status then says so), *needData
  // when it waits for data at execution, and *stopped to the resume point of a row left
  // pending; `point` says where a modification resumed or continued goes on.
  NxStatus setPosRowOperation(SQLULEN i, bool named, std::uint32_t caps, bool* failed,
                              std::uintptr_t* stopped, bool* needData);
  NxStatus modifySetPosRow(SQLULEN i, std::uint32_t caps, std::uintptr_t point, bool* failed,
                           std::uintptr_t* stopped, bool* needData);
  NxStatus checkModification(std::uint16_t operation);
  // `resume`: go on after the column that needed data, whose value SQLPutData collected.
  NxStatus modifyRowByColumns(SQLULEN i, bool insert, bool resume, bool* needData);
  // Converts one value of column c into its internal form and hands it to updateColumn.
  NxStatus handColumnValue(std::uint16_t c, SQLSMALLINT cType, const void* data, SQLLEN length,
                           SQLLEN bufferLength);
  // `resume`: the child's preparation or execution left pending, or its execution waiting
  // for the value SQLPutData brought, goes on.
  NxStatus emulateRowStatement(SQLULEN i, std::uint16_t operation, bool resume, bool* touched,
                               bool* needData);
  NxStatus buildRowStatement(SQLULEN i, std::uint16_t operation, BaseStatement* child,
                             NxString* text);
  // Ends a row modification that stopped for data at execution: with `abort` the driver's
  // modification is aborted and the child dropped; the collected value is freed and the cursor
  // is back in the state it had before the operation. failRowModification does it with
  // `abort` and answers NxFailure.
  void endRowModification(bool abort);
  NxStatus failRowModification();
  // SQLParamData and SQLPutData while a row modification waits for data at execution
  // (basestmt_paramdata.cpp).
  SQLRETURN rowModificationParamData(SQLPOINTER* value);
  NxStatus rowModificationPutData(SQLPOINTER data, SQLLEN strLenOrInd);
  // Releases the row the driver holds locked (every reset's first step).
  NxStatus releaseLockedRow();
  // Truncates the cache stores.
  void emptyCache();
  // Resets and deletes the child statement.
  void dropChild();
  // What the column's IRD record says for a conversion; the settings of the connection.
  BaseColumnInfo columnInfo(std::uint16_t column) const;
  BaseConvertSettings convertSettings(SQLSMALLINT sqlType, SQLSMALLINT cType,
                                      std::uint16_t columnMessage);
  // The exit's diagnostic header and SQL_NO_DATA rule.
  SQLRETURN finishHeader(SQLRETURN rc, std::uint16_t functionId);
  // The idle part of SQLCancel.
  SQLRETURN cancelIdle(NxCriticalSection* early);
  // The fetch core of the three fetch functions (basestmt_fetch.cpp): `caller` 1 SQLFetch, 2
  // SQLFetchScroll, 3 SQLExtendedFetch; *noData true when no rowset was fetched.
  NxStatus fetchCore(std::uint16_t orientation, SQLLEN offset, SQLULEN rowsetSize,
                     std::uint16_t caller, SQLULEN* rowsFetched, bool* noData);
  // The new first row of the rowset (step of the fetch core); *noData when the cursor leaves
  // the result.
  NxStatus positionRowset(std::uint16_t orientation, SQLLEN offset, SQLULEN rowsetSize,
                          std::uint16_t caller, bool* noData);
  // The row fetchers: the next row of a forward-only cursor (row i of the rowset), and row `row`
  // of a scrollable one.
  NxStatus fetchNextRow(SQLULEN i, bool* noRow);
  NxStatus fetchRowByNumber(SQLULEN row, std::uint16_t* status, std::uint16_t lock);
  // Fills the bound columns of rowset row i; every column is tried (basestmt_fill.cpp).
  NxStatus fillBoundColumns(SQLULEN i);
  // Works out m_boundPlan for the bindings and the description as they stand; NxFailure (memory
  // error posted) when the plan cannot be held.
  NxStatus planBoundColumns();
  // The WorkArounds' rules for a value that came back empty: NULL (WorkArounds 0x80), or a zero
  // byte written (WorkArounds2 0x1000, the Unicode workarounds).
  NxStatus finishEmptyValue(SQLSMALLINT cType, BaseOutString* out);
  // True when the driver's getData reads a value of SQL type `sqlType` into `cType` without
  // the framework's own sources (catalog results, the static cache) or its long-value rules.
  bool readsDirectly(SQLSMALLINT sqlType, SQLSMALLINT cType) const;
  // Its two rules for the whole result: the driver reads the values (no catalog result, no
  // static cache); the long-value limits apply (SQL_ATTR_MAX_LENGTH, WorkArounds2 0x100).
  bool driverReadsValues() const;
  bool longValueRules() const;
  // Row number `row` as the framework's bookmark (a 32-bit unsigned value) in C type `cType`.
  NxStatus convertBookmark(SQLULEN row, SQLSMALLINT cType, BaseOutString* out);
  // The value of a column for baseGetData: the static cache, the long-column workaround or the
  // driver's getData.
  NxStatus readColumnValue(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out);
  // SQLGetData's facts of reading `column` of SQL type `sqlType` into `cType` (GetDataFacts
  // bits), worked out: the conversion checked (NxFailure, the error posted, when it is not
  // allowed), whether the driver's getData reads it directly, whether an empty value passes the
  // WorkArounds' rules. Kept for the first columns (m_getDataFacts), where SQLGetData looks
  // first.
  NxStatus getDataFacts(std::uint16_t column, SQLSMALLINT sqlType, SQLSMALLINT cType,
                        std::uint8_t* facts);
  // Whether the kept facts were kept under the statement's present SQL_ATTR_MAX_LENGTH and
  // cursor type.
  bool getDataFactsStand() const {
    return m_getDataFactsReady && m_getDataFactsMaxLength == m_stmtOptions.maxLength &&
           m_getDataFactsCursorType == m_stmtOptions.cursorType;
  }
  // What a fetch function answers for the core's outcome.
  SQLRETURN fetchExit(NxStatus status, bool noData);
  // The rowset size of the fetch functions (the ODBC 2 one while SQLExtendedFetch's status array
  // is in use) and whether the cursor moves only forward.
  SQLULEN currentRowsetSize() const;
  bool isForwardOnly() const { return m_stmtOptions.cursorType == SQL_CURSOR_FORWARD_ONLY; }
  // BASE_ATTR_RESULT_ROWS of SQLSetStmtAttr: the open result's row count (getNumRowsCached, at
  // most 4294967295) into *(SQLUINTEGER*)value. 24000 without an open result, HY106 for a
  // forward-only cursor, HY009 for a null location.
  NxStatus writeResultRows(SQLPOINTER value);
  // 1053 and 1054 of SQLSetStmtAttr: a static cursor (else general error with message 6085) of
  // an executed statement (else 24000); then persistAsXML, or the document type stored.
  NxStatus setXmlAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  // SQL_ATTR_ROW_NUMBER and SQL_GET_BOOKMARK of SQLGetStmtAttr.
  NxStatus getRowPosition(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                          SQLINTEGER* stringLength);
  // The parts of SQLPutData and SQLParamData (state checked): one piece of the current
  // parameter, and the collected value handed to the driver.
  NxStatus putDataPiece(SQLPOINTER data, SQLLEN strLenOrInd);
  NxStatus supplyCollectedValue();
  // SQLParamData's answer when the execution stopped at a parameter: its APD data pointer into
  // *value (when given), state 3.
  NxStatus handOutParameter(SQLPOINTER* value);
  // The parts of textualBindParam: the literal of one value of parameter `number` (its record
  // `record`) written to `out`, and a literal's text handed to the driver's escape hook.
  NxStatus writeLiteral(NxReplaceString& out, BaseIPDRecord& record, std::uint16_t number,
                        const void* value, SQLLEN length);
  NxStatus writeEscapedLiteral(NxReplaceString& out, const char* text, std::size_t n,
                               EscapeType escape);
  void freeDescriptors();

  NxArrayInt<std::uintptr_t> m_resumeStack;
  NxCriticalSection m_callLock;
  NxCriticalSection m_cancelLock;
  std::atomic<std::uint32_t> m_cancelFlag{0};
  std::atomic<std::uint16_t> m_functionId{BASE_API_NONE};
  // The row number the error list gives records posted while rowset rows are processed.
  std::int32_t m_diagRow = 0;

  // The running call: written by the thread that holds the call (under its locks).
  std::atomic<std::thread::id> m_callThread{};
  std::uint32_t m_callDepth = 0;
  NxCriticalSection* m_capabilityLock = nullptr;
  bool m_callLockTaken = false;
  bool m_driverEntered = false;
  bool m_dtcEntered = false;
  bool m_unicodeInstalled = false;
  void* m_displacedUnicodeInfo = nullptr;
  // The calling thread's PTH_UNICODE_INFO slot during a call (null when the thread has none).
  void** m_unicodeSlot = nullptr;
  // The per-thread slots of the thread that made the last call (under the call's locks).
  MdsSlotsMemory m_threadSlots;

  // getDataFacts' memory of the first columns: the SQL and C type last read and their facts
  // (0: none kept). Dropped by the entrance of every call other than the fetches and SQLGetData
  // and whenever SQL_ATTR_MAX_LENGTH or the cursor type differ from what they were kept for.
  struct GetDataFacts {
    static constexpr std::uint8_t Checked = 0x1;
    static constexpr std::uint8_t Direct = 0x2;
    static constexpr std::uint8_t EmptyRules = 0x4;
    SQLSMALLINT sqlType = 0;
    SQLSMALLINT cType = 0;
    std::uint8_t facts = 0;
  };
  static constexpr std::uint16_t kKeptGetDataColumns = 16;
  GetDataFacts m_getDataFacts[kKeptGetDataColumns];
  bool m_getDataFactsReady = false;
  SQLULEN m_getDataFactsMaxLength = 0;
  SQLULEN m_getDataFactsCursorType = 0;
};
