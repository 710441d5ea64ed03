// The ODBC connection handle: the class from which each driver derives its connection.
//
// A BaseConnection belongs to one environment (it links itself into the environment's list at
// construction and out at destruction) and owns its diagnostics, its statements and explicit
// descriptors, its attribute values, its locks and its distributed-transaction state.
//
// Its virtual operations are half of the contract between the framework and a driver: the
// driver must implement the pure hooks (allocStatement, getDllName, connectInit, connectLogon,
// setToAllocatedState, connectLogonDialogStart, getDriverResourceStr) and may replace any other,
// whose bodies here are the framework's defaults. Hooks returning NxStatus give NxSuccess, or
// NxFailure after posting the reason on the calling thread's current error list (where a default
// says "without posting", the caller posts or ignores).
//
// Every ODBC operation of the connection runs between standardEntrance and standardExit, which
// serialise it by the thread capability (see baseentrance.h and the comments below).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "base_export.h"
#include "dtc/basedtclock.h"
#include "connection/baseentrance.h"
#include "connection/baseenv.h"
#include "diagnostics/baseerr.h"
#include "convert/baseinternal.h"
#include "statement/basestmt_options.h"
#include "containers/nxarray.h"
#include "threads/nxcriticalsection.h"
#include "containers/nxlist.h"
#include "parse/nxparserkey.h"
#include "text/nxstring.h"
#include "platform/txcoordinator.h"

class BaseInString;
class BaseTransactionResource;
class BaseStatement;
class NxReplaceString;
class NxSubString;
class NxValueParser;
class NxWorkerThread;
class WinWindow;
struct xa_switch_t;
// Kinds of information values, escape clauses, scalar functions and outer-join forms; their
// values are given where the information tables and the escape expansion (odbcesc.h) are
// defined.
enum BaseInfoValType : int;
enum EscapeType : int;
enum EscapeFunctionType : int;
enum BaseOuterJoinTypes : int;
// An information table of a driver (defined with the information values).
struct BaseInfoTable;

// ODBC function ids recorded by the connection's brackets.
constexpr std::uint16_t BASE_API_SQLCONNECT = 7;
constexpr std::uint16_t BASE_API_SQLDISCONNECT = 9;
constexpr std::uint16_t BASE_API_SQLTRANSACT = 23;
constexpr std::uint16_t BASE_API_SQLDRIVERCONNECT = 41;
constexpr std::uint16_t BASE_API_SQLGETFUNCTIONS = 44;
constexpr std::uint16_t BASE_API_SQLSETCONNECTATTR = 50;
constexpr std::uint16_t BASE_API_SQLBROWSECONNECT = 55;
constexpr std::uint16_t BASE_API_SQLNATIVESQL = 62;
constexpr std::uint16_t BASE_API_SQLGETCONNECTATTR = 1007;
constexpr std::uint16_t BASE_API_SQLGETINFO = 45;

// Sources of a configuration value (getConnectionValue).
enum BaseValueSource : std::uint16_t {
  BaseFromConnectionString = 0,
  BaseFromDataSource = 1,
  BaseFromDefault = 2,
  BaseFromNowhere = 3,
  BaseFromDriverSource = 4
};

// One row of a driver's connect-attribute table: how the driver's own connection attributes are
// named, read, browsed and prompted for.
struct BaseConnectAttr {
  const char* longName;
  std::uint16_t attributeId;  // also the resource id of the attribute's label
  std::uint32_t kind;         // 0 text, 2 check box, 4 choice list
  const char* choices;        // kind 4: the list SQLBrowseConnect shows
  const char* shortName;      // may be empty or null
  std::uint16_t browseLevel;
  std::uint32_t optional;  // non-zero: an optional attribute
  const char* defaultValue;
  std::uint32_t maxLength;
};

class BaseBufferedAttr;

// Bits of flag word 1 that the framework reads or writes; the other bits are the drivers'.
namespace BaseConnFlags1 {
constexpr std::uint32_t Connected = 1u << 0;
constexpr std::uint32_t AnsiApplication = 1u << 1;
constexpr std::uint32_t LocalTransactionOpen = 1u << 2;
constexpr std::uint32_t ModifySql = 1u << 3;
constexpr std::uint32_t UserIdFromDataSource = 1u << 4;
constexpr std::uint32_t PasswordFromDataSource = 1u << 5;
constexpr std::uint32_t QuietMode = 1u << 6;
constexpr std::uint32_t NoBrowseInProgress = 1u << 7;
constexpr std::uint32_t UseLongQualifiers = 1u << 8;
constexpr std::uint32_t ApplicationUsingThreads = 1u << 9;
constexpr std::uint32_t CancelWithoutConnectionLock = 1u << 10;
constexpr std::uint32_t SetUnicodeWorkarounds = 1u << 11;
constexpr std::uint32_t NativeParameterBinding = 1u << 12;
constexpr std::uint32_t DefaultParameters = 1u << 13;
constexpr std::uint32_t OutputParameters = 1u << 14;
constexpr std::uint32_t StreamedPutData = 1u << 15;
constexpr std::uint32_t ForUpdate = 1u << 16;
constexpr std::uint32_t PositionedUpdate = 1u << 17;
constexpr std::uint32_t PositionedDelete = 1u << 18;
constexpr std::uint32_t NoForUpdateUnderAutocommit = 1u << 19;
constexpr std::uint32_t NegativeScale = 1u << 20;
constexpr std::uint32_t DriverTakesReturnCall = 1u << 22;
constexpr std::uint32_t ReturnValueParameter = 1u << 23;
constexpr std::uint32_t DriverAnswersAllInfo = 1u << 25;
constexpr std::uint32_t FullOuterJoin = 1u << 26;
constexpr std::uint32_t DriverRowCount = 1u << 28;
constexpr std::uint32_t NativeDtc = 1u << 29;
constexpr std::uint32_t DtcThroughXa = 1u << 30;
constexpr std::uint32_t DtcLockMode = 1u << 31;
}  // namespace BaseConnFlags1

// Bits of flag word 2: capabilities the driver sets, and StaticToKeyset.
namespace BaseConnFlags2 {
constexpr std::uint32_t XaOnWorkerThread = 1u << 0;
constexpr std::uint32_t LoginTimeout = 1u << 2;
constexpr std::uint32_t ConnectionTimeout = 1u << 3;
constexpr std::uint32_t UnicodeModes = 1u << 4;
constexpr std::uint32_t AsyncExecution = 1u << 5;
constexpr std::uint32_t AsyncConnectionOnly = 1u << 6;
constexpr std::uint32_t QueryTimeout = 1u << 7;
constexpr std::uint32_t StaticToKeyset = 1u << 10;
constexpr std::uint32_t UpdatableJoins = 1u << 11;  // a result of several tables can be updated
constexpr std::uint32_t EmulateStaticCursor = 1u << 12;
// Cleared by the constructor.
constexpr std::uint32_t ClearedAtConstruction =
    (1u << 1) | (1u << 3) | (1u << 9) | (1u << 11) | (1u << 12);
}  // namespace BaseConnFlags2

// Enlistment states.
enum BaseEnlistment : std::uint32_t {
  BaseNotEnlisted = 0,
  BaseEnlistedInDtc = 1,
  BaseEnlistedInXa = 2
};

// A distributed-transaction branch id, in the X/Open layout with 32-bit counters (140 bytes).
using BaseXid = NxTxXid;

// Posts, for every attribute of `parser` that nobody looked up, warning 01S00 with message 6015
// naming the attribute's key (never its value).
DRVBASE_API void BaseReportUnusedConnectionAttrs(NxValueParser* parser);

// The entry points of a translation library (SQLDataSourceToDriver, SQLDriverToDataSource).
using BaseTranslateFunction = int (*)(std::uint32_t option, std::int16_t sqlType, void* in,
                                      std::int32_t inLength, void* out, std::int32_t outMax,
                                      std::int32_t* outLength, unsigned char* message,
                                      std::int16_t messageMax, std::int16_t* messageLength);

class DRVBASE_API BaseConnection : public NxNode, public BaseDiagConnection {
 public:
  // Makes the connection and links it into `env` (which must outlive it). Defaults: thread
  // capability ThreadSafe (the drivers' constructors set their own), not enlisted, autocommit
  // on, login timeout 15, connection timeout 0, no browse in progress. Posts nothing.
  explicit BaseConnection(BaseEnv* env);
  // Unlinks the connection from its environment and frees what it owns. It does not
  // disconnect: the driver's SQLFreeHandle disconnects first. Drivers chain to it.
  ~BaseConnection() override;

  BaseConnection(const BaseConnection&) = delete;
  BaseConnection& operator=(const BaseConnection&) = delete;

  // ---- The call bracket.
  //
  // standardEntrance, when the calling thread is not already inside a call on this connection:
  // takes the lock of the thread capability (ThreadPerConnection and ThreadSafe: the connection
  // lock; ThreadPerDriver: the driver's lock, or the connection lock when the table could not be
  // made), empties the connection's diagnostics and makes them the thread's current list with
  // `functionId` recorded, calls driverStandardEntrance, points PTH_UNICODE_INFO at the
  // connection's record with `wide` as its wide-call flag (the displaced value is kept), and
  // while enlisted calls dtcStandardEntrance. NxFailure when a hook failed.
  //
  // A call on a thread that is already inside a call on this connection (a wide operation that
  // runs the narrow one, a nested framework call) takes nothing and changes nothing; its exit
  // returns its code unchanged. Nesting is counted, so any depth balances.
  //
  // standardExit ends the call that the matching entrance began, also after a failed entrance
  // (callers always call it, with SQL_ERROR when the entrance failed): PTH_UNICODE_INFO gets its
  // displaced value back, SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when only warnings were
  // posted, the thread's previous error list becomes current again and the records are sorted;
  // then it releases exactly the lock the entrance took (the capability may have changed during
  // the call), and calls driverStandardExit and dtcStandardExit only where the entrance's
  // matching hook ran and succeeded. A failing exit hook makes the result SQL_ERROR.
  NxStatus standardEntrance(std::uint16_t functionId, std::uint32_t wide);
  SQLRETURN standardExit(SQLRETURN rc, std::uint32_t wide);

  // The connection-level lock of a statement or descriptor call: the connection lock for
  // ThreadPerConnection, the driver's lock for ThreadPerDriver, none (null) otherwise.
  NxCriticalSection* threadCapabilityLock();
  // Takes threadCapabilityLock (held by the caller until it leaves it) and returns it; null when
  // the capability chooses none. The drivers' own capability, the connection lock, is taken
  // inline; the other capabilities, and a capability changed meanwhile, out of line.
  NxCriticalSection* enterThreadCapabilityLock() NX_NO_THREAD_SAFETY_ANALYSIS {
    if (threadCapability() == ThreadPerConnection) {
      m_connectionLock.enter();
      if (threadCapability() == ThreadPerConnection) return &m_connectionLock;
      m_connectionLock.leave();
    }
    return enterChosenCapabilityLock();
  }
  // enterThreadCapabilityLock past its inline case: takes the lock the capability chooses, again
  // until the lock held is the one chosen once it is held.
  NxCriticalSection* enterChosenCapabilityLock();

  // For ApplicationUsingThreads 0, called inside the running connect call: switches off the
  // utility library's static locks and the lock this call holds (left first, then disabled), so
  // that neither the exit nor any later call enters it. A per-driver lock so disabled stays off
  // for every connection of the driver. The caller guarantees that no other thread uses the
  // lock any more.
  void disableCallLocking();

  std::uint32_t threadCapability() const {
    return m_threadCapability.load(std::memory_order_relaxed);
  }
  // Set while reading the connection attributes, inside a call or before any.
  void setThreadCapability(std::uint32_t capability) {
    m_threadCapability.store(capability, std::memory_order_relaxed);
  }
  bool isConnected() const { return (m_flags1 & BaseConnFlags1::Connected) != 0; }

  // The connection to the server is lost: the driver marks it in the call that found the loss
  // (having posted 08S01). From then on SQL_ATTR_CONNECTION_DEAD answers SQL_CD_TRUE, and
  // SQLDisconnect no longer refuses for an open transaction (the server has ended it with the
  // session). The reset to the allocated state clears the mark.
  void markConnectionDead() { m_connectionDead = true; }
  bool isConnectionDead() const { return m_connectionDead; }

  // ---- What the diagnostics ask of the connection.
  const char* getDbmsName() override { return m_dbmsName; }
  const char* getDataSourceName() override { return m_dataSourceName; }
  bool isOdbc2() override { return m_env->isOdbc2(); }

  // ---- Connecting (baseconn_connect.cpp, baseconn_reset.cpp).
  //
  // The ODBC operations return the ODBC code; lengths may be SQL_NTS. Every failing connect
  // resets the connection (resetToAllocated): no half-connected state survives, and the records
  // explaining the failure stay readable. While any of the WorkArounds bits 0xF000 is set (a
  // connection shared within the process) connect and disconnect succeed at once.

  // Connects to the data source `dsn` (none: "Default") with the user id and password given.
  virtual SQLRETURN SQLConnect(SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* uid,
                               SQLSMALLINT uidLength, SQLCHAR* pwd, SQLSMALLINT pwdLength);
  // The wide-character operations (baseconn_wide.cpp; basewide.h has the rules they share): each
  // converts its UCS-2 arguments, runs the 8-bit operation above it and converts its text back.
  // Lengths of names and connection strings count UCS-2 units.
  virtual SQLRETURN SQLConnectW(SQLWCHAR* dsn, SQLSMALLINT dsnLength, SQLWCHAR* uid,
                                SQLSMALLINT uidLength, SQLWCHAR* pwd, SQLSMALLINT pwdLength);
  // Connects with a connection string; `window` is the application's window handle (opaque).
  // The completed connection string goes to `out` (cut with warning 01004). A cancelled logon
  // dialog gives SQL_NO_DATA with the connection reset.
  virtual SQLRETURN SQLDriverConnect(WinWindow* window, SQLCHAR* in, SQLSMALLINT inLength,
                                     SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                     SQLUSMALLINT completion);
  virtual SQLRETURN SQLDriverConnectW(WinWindow* window, SQLWCHAR* in, SQLSMALLINT inLength,
                                      SQLWCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                      SQLUSMALLINT completion);
  // Connects step by step (baseconn_browse.cpp). Each call gives attributes (`in`, null: none)
  // and gets back in `out` (cut with warning 01004) either the attributes still needed, in the
  // ODBC browse form, with SQL_NEED_DATA, or once the last level is done the completed
  // connection string with SQL_SUCCESS. The driver's connect-attribute table gives the levels:
  // a level is done when every attribute it needs is known; processBrowse then does its work.
  // An attribute accepted before must keep its value (01S00, same prompt again); a level whose
  // processBrowse posted errors is asked again with those errors turned into warnings. Any other
  // failure resets the connection (SQL_ERROR). SQLDisconnect ends a browse in progress.
  virtual SQLRETURN SQLBrowseConnect(SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                     SQLSMALLINT outMax, SQLSMALLINT* outLength);
  virtual SQLRETURN SQLBrowseConnectW(SQLWCHAR* in, SQLSMALLINT inLength, SQLWCHAR* out,
                                      SQLSMALLINT outMax, SQLSMALLINT* outLength);
  // The completed string of a browse: the accepted attributes (values braced where they need
  // it), then the data source as "DSN=name;" when the connection has one. `out` is emptied
  // first. NxFailure when memory runs out.
  NxStatus buildBrowseResult(NxString* out, NxValueParser* accepted);
  // Disconnects; refused (25000, still connected) inside a local or distributed transaction,
  // unless the connection is dead. A driver that cannot end its session in order still drops
  // it and reports warning 01002 (SQL_SUCCESS_WITH_INFO): the connection is allocated again.
  virtual SQLRETURN SQLDisconnect();
  // ODBC SQLGetFunctions: id 0 fills 100 entries and 999 the 250-word bit map, both from
  // functionBitmap; any other id one entry, from isFunctionSupported. A null `supported`
  // still asks the driver.
  virtual SQLRETURN SQLGetFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported);

  // Replays the remembered attributes that may be set before logon, logs on (connectLogon) and
  // runs the post-logon steps. Drivers' connectLogonDialogStart calls it once the values are
  // complete. NxFailure when the logon or a post-logon step failed (the caller resets).
  NxStatus finishConnect();
  // After a successful logon: isolation, connected bit, statement defaults, DBMS name, replay
  // of the attributes that need a connection, cursor capability masks.
  NxStatus doPostConnectActivity();
  // Back to the allocated state: the driver logs off, owned texts (the password wiped) and the
  // translation library are released, the defaults restored. Remembered attributes stay.
  NxStatus resetToAllocated();
  // Takes the data-source name (null or empty: none) and checks that ODBC.INI names its driver;
  // without such a data source the name becomes "Default". NxFailure when memory runs out.
  NxStatus setDataSource(const char* name, std::uint32_t length);

  // ---- Configuration values (baseconnvalue.cpp).

  // One value, first from the connection string (`parser`, null for none: short key, then long
  // key; both present is a syntax error; quotes removed), then the data source's section of
  // ODBC.INI (long key; skipped when the string names a DRIVER), then the driver's default
  // source (getDriverValueParser), then `defaultValue`. *value receives an owned copy (ramAlloc;
  // null from nowhere), *source where it came from. NxFailure, *value null, when a lookup or a
  // hook fails or memory runs out.
  NxStatus getConnectionValue(NxValueParser* parser, const char* shortKey, const char* longKey,
                              const char* defaultValue, char** value, std::uint16_t* source);
  // The same without a copy of the default: *value is `defaultValue` itself when the value comes
  // from nowhere else, otherwise the copy in *owned (the caller's to free; null for a default).
  NxStatus getConnectionValue(NxValueParser* parser, const char* shortKey, const char* longKey,
                              const char* defaultValue, const char** value, char** owned,
                              std::uint16_t* source);
  // The same two for keys whose filter bits are known (a table of settings spelled in the
  // program).
  NxStatus getConnectionValue(NxValueParser* parser, const NxParserKey& shortKey,
                              const NxParserKey& longKey, const char* defaultValue, char** value,
                              std::uint16_t* source);
  NxStatus getConnectionValue(NxValueParser* parser, const NxParserKey& shortKey,
                              const NxParserKey& longKey, const char* defaultValue,
                              const char** value, char** owned, std::uint16_t* source);
  // The same within a read of several values that asked getDriverValueParser once beforehand
  // (`driverSource`, its answer, null for none).
  NxStatus getConnectionValue(NxValueParser* parser, NxValueParser* driverSource,
                              const NxParserKey& shortKey, const NxParserKey& longKey,
                              const char* defaultValue, const char** value, char** owned,
                              std::uint16_t* source);
  // The same for the row of the driver's connect-attribute table with `attributeId`; NxFailure
  // without posting when the table has no such row.
  NxStatus getConnectionValue(NxValueParser* parser, std::uint16_t attributeId,
                              const char* defaultValue, char** value, std::uint16_t* source);
  // Reads the framework's configuration attributes (user id, password, ModifySql, WorkArounds
  // ... ConversionTableLocation) in their fixed order; NxFailure at the first that fails.
  NxStatus getConnectionAttributes(NxValueParser* parser);
  // The location of the code-page conversion tables (UCS-2), null before a connect read it.
  const char16_t* getConversionTableLocation() const { return m_conversionTableLocation; }

  // ---- Transactions (basetransact.cpp).
  //
  // With autocommit on, the server commits every statement and nothing is done here. With it
  // off, a local transaction is open (flag word 1 bit 2) from the first statement that needs one
  // until it is committed or rolled back; a connection enlisted in a distributed transaction
  // never opens one.

  // ODBC SQLEndTran (and SQLTransact) for this connection: endTransactionAll between the
  // connection's call brackets (function id 23). SQL_ERROR on failure, else SQL_SUCCESS (with
  // information when warnings were posted). `completion` 0 commits (SQL_COMMIT), any other
  // value rolls back (the Driver Manager admits only SQL_COMMIT and SQL_ROLLBACK).
  virtual SQLRETURN SQLTransact(std::uint16_t completion);
  // Ends the local transaction. Success without calling the driver when autocommit is on or no
  // transaction is open. Otherwise it reads the driver's cursor behaviour for the completion
  // (SQL_CURSOR_COMMIT_BEHAVIOR or SQL_CURSOR_ROLLBACK_BEHAVIOR, as the driver's tables answer
  // it) and calls endTransaction; a failure of either leaves the transaction open and every
  // statement untouched. After the server's transaction has ended the open bit is cleared and
  // every statement that is not in the allocated state, in list order, is treated by the
  // behaviour: SQL_CB_DELETE resets it to the allocated state, or, with WorkArounds bit 0x1,
  // keeps a statement prepared with SQLPrepare prepared and marks it to be prepared again before
  // its next execution; SQL_CB_CLOSE closes its cursor as SQLFreeStmt(SQL_CLOSE) does (a
  // statement prepared with SQLPrepare stays prepared, any other goes back to the allocated
  // state); SQL_CB_PRESERVE leaves it alone. Each statement is treated under its call lock, and
  // one that fails does not stop the others: NxFailure when any failed (the transaction has
  // ended all the same). Runs inside a call on the connection, or inside an environment-wide
  // end that does not enter the connection; the driver's endTransaction must then not rely on
  // the connection's call state.
  NxStatus endTransactionAll(std::uint16_t completion);
  // Begins a local transaction through startTransaction when autocommit is off, none is open
  // and the connection is not enlisted; on success the open bit is set, a failure of the hook
  // is the result. Called inside a statement call before a statement is prepared or executed.
  NxStatus startTransactionIfNecessary();

  // ---- The handle lists (baseconn_handles.cpp).
  //
  // Under the ThreadSafe capability the connection's statements and descriptors are made and
  // freed on several threads at once with no connection-level lock, so m_statements and
  // m_descriptors are changed only under m_handleListLock. It is a leaf lock: taken inside any
  // call (after the call's own locks, see baseentrance.h), held for the list operation alone,
  // never across a driver hook, a network round trip or a handle's destruction, and no other
  // lock is taken while it is held. A statement's initialize links it in with linkStatement (once
  // it is complete) and its destructor takes it out with unlinkStatement; an explicit descriptor
  // uses the descriptor pair the same way, from its constructor. Code that must act on every
  // statement (pushing a statement attribute, resetting the statements before a disconnect) walks
  // them with forEachStatement.

  // Appends a node to the statement or descriptor list.
  void linkStatement(NxNode* statement);
  void linkDescriptor(NxNode* descriptor);
  // Takes a node out of its list; a node that is not in it is left alone. A statement that a
  // walk (forEachStatement) is visiting waits until the walk has moved on, so that no walk
  // reaches a statement being destroyed: the free paths unlink a statement before they delete
  // it. No statement keeps a statement that left as the cursor of its WHERE CURRENT OF.
  void unlinkStatement(NxNode* statement);
  void unlinkDescriptor(NxNode* descriptor);
  // Takes every statement and explicit descriptor out of the lists and destroys them, each
  // outside the lock.
  void deleteHandles();
  // Calls `visit` for every statement in list order without holding the list lock during the
  // call (the statement visited is pinned in the list meanwhile); with `stopAtFailure` the first
  // failing visit ends the walk. `visit` must not free the statement it visits. NxFailure when
  // a visit failed.
  using StatementVisitor = NxStatus (*)(BaseStatement* statement, void* context);
  NxStatus forEachStatement(StatementVisitor visit, void* context, bool stopAtFailure);

  // ---- Cursor names (basestmt_cursorname.cpp).
  //
  // A statement's cursor name (m_cursorName) is read by calls on other statements, so it is
  // changed, and the names of the connection's statements are compared, only under the
  // handle-list lock; the owning statement reads its own name without it.

  // The first statement in list order (the caller included) whose cursor name equals `name`
  // without regard to case: 8-bit names by strEqualCi, a UCS-2 name after its conversion to the
  // ANSI code page. Statements without a name are passed over; null when none has it. The
  // statement stays valid only while the application keeps it.
  BaseStatement* findStmtByCursorName(const NxSubString& name);

  // ---- Connection attributes (baseconnattr.cpp).

  // ODBC SQLGetConnectAttr: SQL_NO_DATA while not connected; else getConnectOption. A null
  // `value` reads into a scratch buffer.
  virtual SQLRETURN SQLGetConnectAttr(SQLINTEGER attribute, SQLPOINTER value,
                                      SQLINTEGER bufferLength, SQLINTEGER* stringLength);
  // The text attributes (SQL_ATTR_TRACEFILE, SQL_ATTR_TRANSLATE_LIB, SQL_ATTR_CURRENT_CATALOG)
  // in UCS-2, lengths in bytes; every other attribute as the 8-bit operation has it.
  virtual SQLRETURN SQLGetConnectAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                       SQLINTEGER bufferLength, SQLINTEGER* stringLength);
  // ODBC SQLSetConnectAttr: applied at once while connected; every attribute set successfully
  // (except the distributed-transaction ones) is remembered and applied again on each connect.
  virtual SQLRETURN SQLSetConnectAttr(SQLINTEGER attribute, SQLPOINTER value,
                                      SQLINTEGER stringLength);
  // A text attribute's value in UCS-2 (`stringLength` bytes or SQL_NTS; a null value passes as
  // it is, a length of 0 passes the value as terminated 8-bit text).
  virtual SQLRETURN SQLSetConnectAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                       SQLINTEGER stringLength);
  // The framework's attribute reader and writer; drivers replace them for their own attributes
  // and chain to these bodies. Integers are SQLUINTEGER, window and transaction handles and
  // statement attributes pointer-sized. Unknown attributes: HYC00.
  virtual NxStatus getConnectOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                    SQLINTEGER* stringLength);
  virtual NxStatus setConnectOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
  // The checks of autocommit and isolation changes, then setConnectOption.
  NxStatus applyConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
  // Applies the remembered attributes that connectAttrCanBeSetNow allows now; a failure leaves
  // warning IM006 with the reason as a warning and forgets the attribute; the connect goes on.
  void applyBufferedAttrs();
  // Whether a statement attribute may be set at connection level, and its maximum (0: none).
  bool getStmtCanDo(SQLINTEGER attribute, SQLULEN* maximum);
  // For SQL_ATTR_CURSOR_TYPE and SQL_ATTR_CONCURRENCY (other attributes pass unchanged): the
  // cursor type or concurrency nearest to *value that the driver offers (SQL_SCROLL_OPTIONS,
  // SQL_SCROLL_CONCURRENCY; forward only and read only are never changed), with 01S02 when it
  // differs. HY024 for a value that is none of ODBC's; NxFailure also when the driver's answer
  // cannot be read. Defined with the statements' cursor attributes (basestmt_cursor.cpp).
  NxStatus adjustCursorAttribute(SQLINTEGER attribute, SQLULEN* value);

  // ---- Text conversion by the Unicode mode words (basetext.cpp).

  // BaseApplyCodePage (basetext.h): the application's and the driver's text forms, by the mode
  // words given (normally m_unicodeInfo, or a copy with a mode word replaced).
  NxStatus applyCodePage(InternalType sourceType, const void* source, SQLLEN sourceLength,
                         InternalType targetType, void** target, SQLLEN* targetLength,
                         SQLLEN sourceOffset, const nxUnicodeInfo& modes, bool towardsServer,
                         bool lengthInCharacters);

  // ---- Translation library (basetranslate.cpp).

  // Loads the library `name` (empty: only frees the current one) with both entry points;
  // IM009 when it cannot be loaded or lacks one.
  NxStatus loadTranslationLibrary(const char* name);
  void freeTranslationLibrary();
  // Translate `length` bytes in place (the length must not change), or from `in` into `out`
  // of `outMax` bytes storing the length written. Without a library the in-place forms do
  // nothing and the copying forms copy (cut with warning 01004).
  NxStatus toDriver(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length);
  NxStatus toDataSource(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length);
  NxStatus toDriver(SQLSMALLINT sqlType, const void* in, SQLINTEGER inLength, void* out,
                    SQLINTEGER outMax, SQLINTEGER* outLength);
  NxStatus toDataSource(SQLSMALLINT sqlType, const void* in, SQLINTEGER inLength, void* out,
                        SQLINTEGER outMax, SQLINTEGER* outLength);

  // ---- Information values (defined with the information tables).

  // The answer for an information type: kind 0 to 2 with the number in *value, or kind 3 with a
  // string pointer, to be freed with ramFree when *mustFree is 1 (mustFree may be null only
  // for numbers). NxFailure with the reason posted.
  NxStatus getInfo(std::uint16_t type, void** value, BaseInfoValType* kind,
                   std::uint32_t* mustFree);
  // ODBC SQLGetInfo over getInfo.
  virtual SQLRETURN SQLGetInfo(SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT bufferLength,
                               SQLSMALLINT* stringLength);
  // Text answers in UCS-2, lengths in bytes, as baseInfoWideForm says; numbers unchanged.
  virtual SQLRETURN SQLGetInfoW(SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT bufferLength,
                                SQLSMALLINT* stringLength);
  // The first character of a text answer ('\0' when it is empty or the lookup fails).
  char getInfoChar(std::uint16_t type);
  // Information answers as a number (kinds 0 to 2), or as an owned copy of the text (kind 3;
  // ramFree); a number answered for a text, or a text for a number, is a general error.
  NxStatus infoNumber(std::uint16_t type, std::uint32_t* value);
  NxStatus infoText(std::uint16_t type, char** text);
  // The same text where it stands (never null): *toFree is what the caller frees (ramFree) once
  // it has read the text, null when nothing.
  NxStatus infoTextView(std::uint16_t type, const char** text, void** toFree);

  // ---- Escape clauses (odbcesc.h; odbcesc*.cpp, SQLNativeSql in baseconn_functions.cpp).

  // ODBC SQLNativeSql: the text (`inLength` bytes or SQL_NTS) with its escape clauses expanded
  // as the driver would send it, into `out` of `outMax` bytes (cut with warning 01004); the
  // full length goes to *outLength. Escape errors are 42000 (37000 for ODBC 2).
  virtual SQLRETURN SQLNativeSql(SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out, SQLINTEGER outMax,
                                 SQLINTEGER* outLength);
  // Lengths in UCS-2 units.
  virtual SQLRETURN SQLNativeSqlW(SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                                  SQLINTEGER outMax, SQLINTEGER* outLength);

  // Rewrites every escape clause of `text` (8-bit) in place, first making the text an owned
  // copy when it is still the caller's. `native` is 1 for SQLNativeSql, 0 for the prepare step.
  // *markerCount (may be null) receives the number of "?" markers outside quotes and outside
  // clauses, counting those the expansion writes; *returnMarker (may be null) is set to 1 when a
  // {?= call} clause goes to the driver as a plain call; *callKind (may be null) becomes 0, 1
  // after a {call} clause or 3 after a {?= call} clause (the last one counts). `reserved` is not
  // used. NxFailure after posting the reason (the text then holds what was expanded up to the
  // failing clause; the caller discards it), or when memory runs out.
  virtual NxStatus expandEscapes(BaseInString* text, std::uint32_t native,
                                 std::uint32_t* markerCount, std::uint32_t* returnMarker,
                                 long reserved, std::uint32_t* callKind);

  // Searches `text` from *position, outside quoted parts (the connection's quote characters) and
  // comments ("--" to the end of the line, "/* */"; "--(*" opens a clause), for the start of a
  // clause (*kind 0 on entry: becomes 1 for "--(*", 2 for "{") or for the end of the clause
  // whose inside begins there (*kind 1 or 2 on entry: the matching "*)--" or "}", nested clauses
  // passed over whole). *position receives the first byte of the opener or closer; *kind
  // becomes 0 when there is none. While looking for a start, each "?" outside quotes and
  // comments raises *markerCount (may be null). NxFailure when memory runs out.
  NxStatus scanForEscape(const NxSubString* text, std::uint32_t* markerCount,
                         std::uint32_t* position, std::uint16_t* kind);

  // For expandNativeEscape hooks: copies argument `argument` (from 1) of the parenthesised
  // argument list that the writer's unread text begins with (*argumentLength bytes) to the
  // output, with the punctuation that `flags` (EscapeArg) asks for. Unless kept, the argument is
  // cut out of the unread text and *argumentLength lowered by its length (the separators stay,
  // so later arguments keep their numbers). Index 51 with message 6040 when there is no such
  // argument, 6041 when EscapeArg::Last finds text behind the list.
  NxStatus copyEscapeArgument(NxReplaceString* writer, std::size_t* argumentLength,
                              std::uint16_t argument, std::uint16_t flags);

  // For expandNativeEscape hooks: rewrites the outer join that the writer's unread text begins
  // with (`argumentLength` bytes, then the clause's closer and the rest of the statement) into
  // `style`, moving each join condition into the statement's WHERE clause. Index 51 with 6046
  // (no join), 6047 (no ON) or 6022 (FULL OUTER JOIN the driver cannot take).
  NxStatus processOuterJoinEscape(NxReplaceString* writer, std::size_t argumentLength,
                                  BaseOuterJoinTypes style);

  // ---- Distributed transactions through XA (basedtc_enlist.cpp).
  //
  // For drivers that set flag word 1 bit 30, SQL_ATTR_ENLIST_IN_DTC goes through the installed
  // transaction coordinator (txcoordinator.h) and the XA switch of the library the driver names
  // (getXaStr). The first enlistment of a connection opens an XA resource manager for it (a new
  // resource-manager id, xa_open, the coordinator's resource manager); later enlistments reuse
  // it until the connection is reset (or, with the worker thread, until it leaves). In DTC-lock
  // mode (bit 31) the connection's BaseTransactionResource answers the coordinator's prepare,
  // commit and abort requests, and the DTC lock keeps ODBC calls out from a prepare until its
  // commit or abort.

  // Enlists in `transaction` (an enlisted connection leaves its transaction first), or with
  // null leaves the transaction. Called inside a call on the connection (the DTC lock is taken
  // and released for that call) or by the driver's worker thread on its behalf. In DTC-lock
  // mode it first waits, up to EnlistRetryTimeout, for a previous transaction to complete
  // (25000 after that). Failures post their reason with HY000 followed by message 900 and leave
  // the connection not enlisted and without an open resource manager; HY000 902 when no
  // coordinator is installed, HYC00 when the driver names no XA library or open string.
  NxStatus enlistInDTC(void* transaction);
  // Whether no distributed transaction is pending (true when none was ever enlisted).
  bool isDTCTransComplete() const { return m_transactionComplete.load() != 0; }
  // The resource-manager number last handed out in the process (what the next xa_open of an
  // enlisting connection uses while the enlistment lock is held, as in dtcPreConnect).
  static std::uint32_t getConnectionID();
  // The XA switch and the XA library's handle the connection uses; null before its first
  // enlistment.
  xa_switch_t* getXASwitch() const { return m_xaSwitch; }
  void* getHXAServerLib() const { return m_xaLibrary; }
  // A new transaction resource for `connection` (DTC-lock mode), owned by the connection; null
  // when memory runs out.
  virtual BaseTransactionResource* allocITransactionResourceAsyncObject(BaseConnection* connection);

  // ---- Hooks every driver implements.

  // Creates a statement of the driver's class for this connection and stores it in *statement.
  virtual NxStatus allocStatement(BaseStatement** statement) = 0;
  // Writes the driver library's file name into `text` (cut to size - 1 bytes and terminated;
  // "" when unknown) and returns its length.
  virtual std::size_t getDllName(char* text, std::size_t size) = 0;
  // Reads the driver's own connection attributes; `parser` is the connection string's, null for
  // SQLConnect. Called after the framework's attributes are read.
  virtual NxStatus connectInit(NxValueParser* parser) = 0;
  // Opens the server session with the attributes read.
  virtual NxStatus connectLogon() = 0;
  // Ends the server session and releases what connectLogon acquired.
  virtual NxStatus setToAllocatedState() = 0;
  // For SQLDriverConnect: decides by the completion mode (0 no prompt, 1 complete, 2 prompt,
  // 3 complete required) and the values present whether a logon dialog is needed, and calls
  // finishConnect; a cancelled dialog returns success with the connection not connected. With
  // mode 0 and required values missing it posts an error and fails. May add attributes to
  // `parser` for the output connection string.
  virtual NxStatus connectLogonDialogStart(WinWindow* window, std::uint16_t completion,
                                           NxValueParser* parser) = 0;
  // (From BaseDiagConnection) the driver resource library's text of `id`.
  std::size_t getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) override = 0;

  // ---- Hooks with framework defaults.

  // Writes the native text of an escape clause. The writer's unread text begins at the clause's
  // argument (`argumentLength` bytes, followed by the rest of the statement); the hook writes
  // with the writer's concat and may read past any part of the argument. `function` is
  // meaningful for EscapeFunction only. Default: NxFailure without posting (not handled; the
  // expansion then posts 42000 with message 6022).
  virtual NxStatus expandNativeEscape(NxReplaceString* writer, std::size_t argumentLength,
                                      EscapeType type, EscapeFunctionType function);
  // Begins a transaction when autocommit is off. Default: success.
  virtual NxStatus startTransaction();
  // Ends the transaction: kind 0 commit, 1 rollback. Default: NxFailure without posting.
  virtual NxStatus endTransaction(std::uint16_t kind);
  // Answers an information type that the driver's table marks as asked. Default: NxFailure
  // without posting.
  virtual NxStatus getAskedForInfo(std::uint16_t infoType, void** value, BaseInfoValType* kind);
  // Whether a remembered attribute may be applied now: 103 (login timeout) and 112 (packet
  // size) only while not connected, 1061 and 1062 (the Unicode modes) always, every other
  // attribute only while connected.
  virtual std::uint32_t connectAttrCanBeSetNow(std::uint32_t connected, SQLINTEGER attribute);
  // Whether the driver takes SQL_C_BINARY data of this C type as it is. Default: 0.
  virtual std::uint16_t isBinaryCTypeHandled(SQLSMALLINT cType);
  // Whether ODBC function `functionId` is supported. Default: writes 1, success.
  virtual NxStatus isFunctionSupported(std::uint16_t functionId, std::uint16_t* supported);
  // The supported functions as the ODBC 3 bit map: SQL_API_ODBC3_ALL_FUNCTIONS_SIZE words, bit
  // id % 16 of word id / 16 set for a supported id. Default: asks isFunctionSupported for each
  // of the 4000 ids; a driver that keeps a table overrides both, and the two must agree.
  virtual NxStatus functionBitmap(std::uint16_t* words);
  // Called right after construction; a failure fails the allocation. Default: success.
  virtual NxStatus initialize();
  // The value text SQLBrowseConnect shows for an attribute it prompts for (as it stands after
  // the "=", for example "{red,blue}"); `key` is the attribute's short name, or its long name
  // when it has none. Default: success, `list` left empty (the attribute's choices in braces
  // for a choice list, else "?").
  virtual NxStatus modifyBrowse(const char* key, NxString* list);
  // Runs a completed browse level with every attribute accepted so far (those of later levels
  // given early included; a level whose attributes were all given early is not run on its own).
  // Errors it posts make the level fail (it is asked again); NxFailure fails the browse.
  // Default: connectInit, and when it succeeded finishConnect (the attributes remembered for
  // before the logon, connectLogon, the post-logon steps); a failed logon or post-logon step
  // shows only through the records it posted, and the driver's session is released again
  // (setToAllocatedState), so that the level can be tried again. Returns connectInit's result.
  // A driver with more than one browse level must replace it (the logon would run at every
  // level).
  virtual NxStatus processBrowse(NxValueParser* parser);
  // Prepares the driver's default source of attribute values before they are read; may report
  // a cancellation through *cancelled. Default: *cancelled = 0 (when given), success.
  virtual NxStatus initDriverValueParser(WinWindow* window, std::uint16_t completion,
                                         std::uint32_t* cancelled, NxValueParser* parser);
  // The driver's default source of attribute values. Default: null, success.
  virtual NxStatus getDriverValueParser(NxValueParser** parser);
  // The XA open string and XA library name, owned by the caller afterwards (ramFree; the open
  // string is wiped first, it may hold logon values). The library is loaded and run in the
  // process: it must be the driver's own module path, never a value taken from the data source
  // or the connection string. Default: null for both, success.
  virtual NxStatus getXaStr(char** openString, char** xaLibraryName);
  // Enlists in (or, with null, leaves) a transaction through the driver's own mechanism.
  // Default: posts state index 102 (driver not capable) and fails.
  virtual NxStatus enlistInNativeDTC(void* transaction);
  // Steps of the enlistment through XA. Defaults: success.
  virtual NxStatus dtcPreConnect();
  virtual NxStatus dtcTranCompleted();
  virtual NxStatus dtcPostConnect(const char* openString);
  virtual NxStatus finalEnlistInDtc();
  virtual NxStatus finalUnenlistInDtc();
  // The driver's part of every entrance and exit. Defaults: success.
  virtual NxStatus driverStandardEntrance();
  virtual NxStatus driverStandardExit();
  // The entrance's and exit's part while enlisted: in DTC-lock mode (flag word 1 bit 31) they
  // take and release the DTC lock for the call. SQLDisconnect waits for the lock at most
  // EnlistRetryTimeout and then fails with 25000 (a transaction that its coordinator never ends
  // holds the lock); every other call waits until the lock is free. Success.
  virtual NxStatus dtcStandardEntrance();
  virtual NxStatus dtcStandardExit();
  // Around the start of the driver's worker thread, and before xa_end of an abort. Success.
  virtual NxStatus xaWorkerPreStart();
  virtual NxStatus xaWorkerPostStart();
  virtual NxStatus preXaEndEntry();
  // The driver's worker thread for XA calls (flag word 2 bit 0), normally a BaseWorkerThread
  // (basedtc.h), which runs the enlistments and the transaction requests. Default: none.
  virtual NxWorkerThread* getWorkerThread();
  // SQL_ATTR_ENLIST_IN_XA on and off. Defaults: post state index 102 and fail.
  virtual NxStatus enlistInXa();
  virtual NxStatus unEnlistInXa();

  // ---- Data.

  // Defaults of the connection's statements (statement attributes set at connection level).
  BaseStmtOptions m_stmtOptions;

  // Connection settings (masks read from the attributes).
  std::uint32_t m_workArounds = 0;
  std::uint32_t m_workArounds2 = 0;
  std::uint32_t m_workArounds3 = 0;
  std::uint32_t m_catalogOptions = 0;

  // The server's data types as SQLGetTypeInfo lists them, in the driver's order, filled by the
  // driver when it connects (not owned; null: the driver answers through getTypeInfo).
  const struct BaseTypeInfoRow* m_typeInfoTable = nullptr;
  std::uint16_t m_typeInfoCount = 0;

  // Distributed-transaction state. Written by the thread in a call on the connection; in
  // DTC-lock mode the request threads of m_transactionResource read the XID, the id, the switch
  // and the enlistment while the DTC lock is held for the transaction, and write the complete
  // flag.
  std::uint32_t m_xaRmId = 0;
  std::uint32_t m_enlistment = BaseNotEnlisted;
  BaseDtcLock m_dtcLock;
  BaseXid m_xid = {};
  NxTransactionEnlistment* m_dtcEnlistmentCallback = nullptr;  // released when leaving
  std::atomic<std::uint32_t> m_transactionComplete{1};
  std::uint32_t m_enlistRetryTimeout = 0;  // milliseconds
  void* m_dtcTransaction = nullptr;
  std::uint32_t m_unenlistReason = 0;
  NxDtcToXa* m_dtcToXaInterface = nullptr;  // released when the resource manager closes
  std::uint32_t m_rmCookie = 0;
  bool m_rmCreated = false;  // m_rmCookie names a resource manager of the coordinator
  BaseTransactionResource* m_transactionResource = nullptr;  // owned
  xa_switch_t* m_xaSwitch = nullptr;  // the process's switch of the connection's XA library
  void* m_xaLibrary = nullptr;        // that library's handle (kept for the process's life)

  BaseEnv* m_env;
  BaseErrorList m_errorList;
  // The connection's handles, changed only through the calls of the handle lists below (under
  // m_handleListLock).
  NxList m_statements;   // BaseStatement nodes
  NxList m_descriptors;  // explicitly allocated BaseDescriptor nodes

  // Owned, NUL-terminated texts; null when absent. The password is wiped before it is freed.
  char* m_dataSourceName = nullptr;
  char* m_userId = nullptr;
  char* m_password = nullptr;
  char* m_databaseName = nullptr;

  // The driver's connect-attribute table, set by its constructor.
  std::uint16_t m_connectAttrCount = 0;
  const BaseConnectAttr* m_connectAttrs = nullptr;

  // Password prompting of SQLBrowseConnect.
  std::uint16_t m_askPassword = 0;
  std::uint16_t m_passwordRequired = 0;
  std::uint16_t m_passwordBrowseLevel = 0;

  // The character-set record shown during calls (modes from attributes 1062 and 1061).
  nxUnicodeInfo m_unicodeInfo = {};

  std::uint16_t m_driverCompatibility = 0;

  // Attribute values.
  std::uint32_t m_accessMode = 0;
  std::uint32_t m_autocommit = 1;
  std::uint32_t m_loginTimeout = 15;
  std::uint32_t m_connectionTimeout = 0;
  std::uint32_t m_txnIsolation = 0;
  WinWindow* m_quietModeWindow = nullptr;  // opaque, never dereferenced
  std::uint32_t m_packetSize = 0;
  // Maxima the driver sets for the statement attributes (0: none).
  SQLULEN m_maxLengthLimit = 0;
  SQLULEN m_queryTimeoutLimit = 0;
  SQLULEN m_maxRowsLimit = 0;
  std::uint32_t m_maxRowsetSize = 0;

  // Browse state.
  std::uint16_t m_browseLevel = 0;
  NxValueParser* m_browseParser = nullptr;  // owned

  std::uint32_t m_flags1 = BaseConnFlags1::NoBrowseInProgress;
  std::uint32_t m_flags2 = 0;

  // Translation library.
  void* m_translationLibrary = nullptr;
  std::uint32_t m_translationOption = 0;
  BaseTranslateFunction m_dataSourceToDriver = nullptr;
  BaseTranslateFunction m_driverToDataSource = nullptr;

  char* m_dbmsName = nullptr;  // owned; the server's product name after logon

  // The driver's first information table (its chain is searched before the default table).
  const BaseInfoTable* m_infoTable = nullptr;

  // What the escape expansion and the statement analysis take from the driver: the quote
  // characters of its SQL (0: none), and further keywords that end a WHERE clause, as phrases
  // ended by an empty one ("CONNECT BY\0MINUS\0"; null: none).
  char m_quoteChars[3] = {'\'', '"', '`'};
  const char* m_clauseKeywords = nullptr;

  // Attributes set with SQLSetConnectAttr, applied again on every connect (owned objects).
  NxArray m_bufferedAttrs;

  NxCriticalSection m_connectionLock;
  // Guards m_statements and m_descriptors (see the handle lists above).
  NxCriticalSection m_handleListLock;

  // Cursor capabilities per cursor type, filled after logon.
  std::uint32_t m_staticCursorMask = 0;
  std::uint32_t m_dynamicCursorMask = 0;
  std::uint32_t m_keysetCursorMask = 0;
  std::uint32_t m_forwardOnlyCursorMask = 0;

  std::uint32_t m_defaultLongDataBuffLen = 0;  // bytes
  std::uint32_t m_staticCursorLongColBuffLen = 0;
  std::uint16_t m_usePositiveScale = 0;
  std::int32_t m_appCodePage = 0;
  char16_t* m_conversionTableLocation = nullptr;  // owned

  // The setting FileHandles as read (Linux keeps the process's descriptor limit as it is).
  std::uint16_t m_fileHandles = 0;

 private:
  // The parts of getConnectionValue: the string and the data source, then the driver's source
  // and the default; *value and *owned are null when they start.
  NxStatus lookUpConnectionValue(NxValueParser* parser, NxValueParser* driverSource,
                                 const NxParserKey& shortKey, const NxParserKey& longKey,
                                 const char* defaultValue, const char** value, char** owned,
                                 std::uint16_t* source);
  NxStatus driverOrDefaultValue(NxValueParser* driverSource, const NxParserKey& shortKey,
                                const NxParserKey& longKey, const char* defaultValue,
                                const char** value, char** owned, std::uint16_t* source);
  // The steps of the connect operations (baseconn_connect.cpp).
  NxStatus driverConnect(WinWindow* window, NxValueParser* parser, std::uint16_t completion,
                         SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength, bool* cancelled);
  NxStatus buildOutConnectString(NxValueParser* parser, NxString* text);
  NxStatus fillCursorMasks();
  // The index of the remembered entry of `attribute` in m_bufferedAttrs; the count when none.
  std::uint32_t findBufferedAttr(SQLINTEGER attribute) const;
  NxStatus translate(BaseTranslateFunction function, SQLSMALLINT sqlType, const void* in,
                     SQLINTEGER inLength, void* out, SQLINTEGER outMax, SQLINTEGER* outLength,
                     bool inPlace);

  // The steps of SQLBrowseConnect (baseconn_browse.cpp): one call's work on the parsed input;
  // *reply receives the prompt (*needData true) or the completed string.
  NxStatus browse(NxValueParser* input, NxString* reply, bool* needData);
  // Appends the prompt of `level` (the attributes it still needs) to `prompt`.
  NxStatus browsePrompt(std::uint16_t level, NxString* prompt);
  bool browseLevelComplete(NxValueParser* input, std::uint16_t level, NxStatus* status);
  NxStatus browseAccept(NxValueParser* input);
  NxStatus browseChangesAccepted(NxValueParser* input, bool* changed);

  // Every statement back to its allocated state, each under its call lock (taken after the
  // connection's call lock and before the DTC lock); NxFailure at the first that cannot.
  NxStatus resetStatementsToAllocated();

  // The steps of enlistInDTC (basedtc_enlist.cpp).
  struct EnlistCall;
  NxStatus enlistHere(void* transaction);
  NxStatus waitForTransactionEnd();
  NxStatus openResourceManager(EnlistCall& call, NxTransactionCoordinator* coordinator);
  NxStatus joinTransaction(EnlistCall& call, void* transaction);
  NxStatus leaveTransaction(EnlistCall& call);
  NxStatus closeResourceManager(EnlistCall& call);
  NxStatus releaseResourceManager();
  NxStatus enlistFailed(EnlistCall& call);
  // Inside a call: the call now counts as enlisted (in DTC-lock mode taking the DTC lock), so
  // that its exit runs dtcStandardExit; or no longer (giving the lock back).
  void holdDtcLockForCall();
  void dropDtcLockForCall();

  // The lock a connection call takes under the current thread capability.
  NxCriticalSection* connectionCallLock();
  // Links `node` into `list` or out of it, under the handle-list lock.
  void changeHandleList(NxList& list, NxNode* node, bool link);
  // Whether a walk is visiting the node (under m_handleListLock).
  bool isPinned(const NxNode* node) const;
  // The statements that walks are visiting, one slot a walk; guarded by m_handleListLock.
  static constexpr std::size_t kPinSlots = 4;
  NxNode* m_pinned[kPinSlots] = {};

  // What the running call took. Written by the thread that holds the call's lock (or, with
  // locking switched off, the one thread that uses the connection); the owner thread is also
  // read by other threads to tell whether they are nested.
  std::atomic<std::thread::id> m_callThread{};
  std::uint32_t m_callDepth = 0;
  NxCriticalSection* m_callLock = nullptr;
  bool m_driverEntered = false;
  // The entrance ran dtcStandardEntrance, so the exit runs dtcStandardExit; in DTC-lock mode the
  // call then holds the DTC lock. An enlistment during the call sets it (taking the lock),
  // leaving the transaction clears it (releasing the lock).
  bool m_dtcEntered = false;
  void* m_displacedUnicodeInfo = nullptr;

  bool m_connectionDead = false;  // written and read inside the connection's calls

  std::atomic<std::uint32_t> m_threadCapability{ThreadSafe};
};
