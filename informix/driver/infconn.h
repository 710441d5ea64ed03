// The Informix driver's connection handle.
//
// InfConnection fills the framework's connection hooks with the Informix protocol client: it
// reads the driver's own connection attributes (connectInit, infconn_attrs.cpp), logs one
// SQLIClientAPI session on under the process-wide logon lock and checks the server's version
// (connectLogon), ends and frees the session at disconnect and after every failed connect
// (setToAllocatedState), answers the driver's information values (infinfo.cpp) and options,
// sends the isolation level to the server, switches the current database through a second
// session (infconn_options.cpp), and turns the protocol client's error records into ODBC
// diagnostics (inferrors.cpp). It owns the session and the SQLIErrorHandler the session reports
// on; the driver's statements borrow both.
//
// Every hook runs inside the framework's call bracket on the connection, so the handle's error
// list is the thread's current list and one thread at a time uses the session.
#pragma once

#include <cstdint>

#include "connection/baseconn.h"
#include "containers/nxarray.h"
#include "descriptor/basetypeinfo.h"
#include "threads/nxcriticalsection.h"

class SQLIClientAPI;
class SQLIErrorHandler;

// Bits of InfConnection::m_flags.
namespace InfFlags {
constexpr std::uint32_t LoggedOn = 0x2;        // a logon passed the version check
constexpr std::uint32_t AnsiDatabase = 0x4;    // the database runs in ANSI mode
constexpr std::uint32_t TransactionLog = 0x8;  // the database keeps a transaction log
constexpr std::uint32_t IntervalsSupported = 0x80;
}  // namespace InfFlags

// Informix isolation levels (InfConnection::m_isolationLevel).
enum InfIsolation : std::uint32_t {
  InfDirtyRead = 0,
  InfCommittedRead = 1,
  InfCursorStability = 2,
  InfRepeatableRead = 3
};

// The driver's own connection attribute: cursor stability on (1) or off (0).
constexpr SQLINTEGER INF_ATTR_CURSOR_STABILITY = 1040;

class InfConnection : public BaseConnection {
 public:
  // Sets the framework's settings for an Informix connection (capabilities, quote characters,
  // information and connect-attribute tables, ThreadPerConnection). Posts nothing; no session
  // exists until connectInit.
  explicit InfConnection(BaseEnv* env);
  // Destroys the statements and descriptors still on it first, then the session (which closes
  // its socket without logging off: the framework disconnects first) and everything else.
  ~InfConnection() override;

  // ---- Framework hooks.
  NxStatus allocStatement(BaseStatement** statement) override;
  std::size_t getDllName(char* text, std::size_t size) override;
  std::size_t getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) override;
  // Makes the session (freeing one left from before) and reads Database ... EmulateCofC. NxFailure
  // at the first read or conversion that fails.
  NxStatus connectInit(NxValueParser* parser) override;
  // Database required (1209), the driver's error handler installed, logon under the logon lock,
  // the version check (1213 below version 9), the ANSI flag, the isolation default and the type
  // rows. A failure after the logon leaves the session logged on for setToAllocatedState.
  NxStatus connectLogon() override;
  // Logs the session off when it is logged on (under the logon lock; on an ANSI database the
  // work is committed first), then frees the session, the error handler, the type rows and the
  // texts connectInit read, whether the connect had succeeded or not. A log-off answered with
  // -54 or -1803 is a warning (01002); any other failure of the commit or the log-off is posted
  // (HY000 and 25000) and gives NxFailure, with everything freed all the same.
  NxStatus setToAllocatedState() override;
  // Decides by the completion mode and the values present whether the logon dialog is needed;
  // without one, finishConnect. Mode 0 with the database missing fails with 1209, with the user
  // name missing with 6013. The completed connection adds DB, HOST, Port and SRVR to `parser`.
  NxStatus connectLogonDialogStart(WinWindow* window, std::uint16_t completion,
                                   NxValueParser* parser) override;
  NxStatus getAskedForInfo(std::uint16_t infoType, void** value, BaseInfoValType* kind) override;
  // The SQL types whose SQL_C_BINARY values the driver takes as they are: NUMERIC, DECIMAL,
  // FLOAT, REAL, DOUBLE, BIGINT and the intervals.
  std::uint16_t isBinaryCTypeHandled(SQLSMALLINT sqlType) override;
  // 0 for the ODBC 2 functions the driver does not export (1, 2, 3, 14, 15, 23, 42, 46, 50, 51,
  // 64) and SQLDescribeParam (58); 1 for every other id.
  NxStatus isFunctionSupported(std::uint16_t functionId, std::uint16_t* supported) override;
  // The same answers as the ODBC 3 bit map, from a table made at compile time.
  NxStatus functionBitmap(std::uint16_t* words) override;
  // SQL_ATTR_CURRENT_CATALOG (the database, 01004 when cut) and 1040 (1 under cursor
  // stability); the others are the framework's.
  NxStatus getConnectOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                            SQLINTEGER* stringLength) override;
  // SQL_ATTR_CURRENT_CATALOG switches the database; SQL_ATTR_TXN_ISOLATION (read uncommitted,
  // read committed, serializable, and 99 for cursor stability; any other value HYC00) and 1040
  // set the isolation on the server with SET ISOLATION before they are recorded.
  NxStatus setConnectOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override;
  // The Informix text of an escape clause (infescape.cpp): DATETIME and INTERVAL literals with
  // complete qualifiers, EXECUTE PROCEDURE for calls, ", OUTER (" joins, the scalar functions
  // the server has (the masked ones only when the connection's function masks offer them).
  NxStatus expandNativeEscape(NxReplaceString* writer, std::size_t argumentLength, EscapeType type,
                              EscapeFunctionType function) override;

  // ---- Transactions and distributed transactions (inftrans.cpp).

  // BEGIN WORK on the session, except on an ANSI database (always inside a transaction): there
  // nothing is sent. The server's errors are posted with index 60.
  NxStatus startTransaction() override;
  // COMMIT WORK (kind 0) or ROLLBACK WORK (any other kind); the server's errors are posted with
  // index 60. Hold cursors stay open across it.
  NxStatus endTransaction(std::uint16_t kind) override;
  // The XA open string "DB=..;RM=..;USER=..;PASSWD=..;HOST=..;PORT=.. " (each item only when
  // its value is set and not empty, the port followed by a blank) and the driver library's full
  // path, both ramAlloc'ed for the caller (the open string holds the password: the caller wipes
  // it). A value holding ';' or a blank cannot be carried by the string: NxFailure, with
  // HY000 posted.
  NxStatus getXaStr(char** openString, char** xaLibraryName) override;
  // Registers the session in the XA switch's table under the resource-manager number of the
  // enlistment (getConnectionID), replacing an entry registered before, so that the switch's
  // xa_open of that number uses this session. Nothing without the DTC capability.
  NxStatus dtcPreConnect() override;
  // Before the xa_end of an abort: every statement back to its allocated state (their server
  // statements released). Success.
  NxStatus preXaEndEntry() override;

  // ---- Error posting (inferrors.cpp).

  // Posts every record of the error chain, oldest first, as an error with the state index of
  // its SQLCODE (else `defaultIndex`), and empties the chain; the number posted. A session
  // whose connection is lost marks the connection dead and posts 08S01 (at least one record).
  std::uint32_t postSessionErrors(std::uint16_t defaultIndex);
  // The same as warnings with `index` for the SQLCODEs the table does not map.
  std::uint32_t postSessionWarnings(std::uint16_t index);

  // ---- The Databases list (infconn_attrs.cpp).

  // Fills m_databaseNames once from the data source's "Databases" value: items separated by
  // commas outside quotes, leading white space (the full-width blank too) skipped, enclosing
  // quotes removed, empty items dropped; without any item the Database attribute. NxFailure
  // when memory runs out.
  NxStatus fillDatabaseNames();

  SQLIClientAPI* session() const { return m_session; }
  SQLIErrorHandler* errorHandler() const { return m_errorHandler; }
  bool loggedOn() const { return (m_flags & InfFlags::LoggedOn) != 0; }
  bool ansiDatabase() const { return (m_flags & InfFlags::AnsiDatabase) != 0; }
  bool transactionLog() const { return (m_flags & InfFlags::TransactionLog) != 0; }
  const std::uint16_t* typeIndex() const { return m_typeIndex; }

  // ---- Fields (the driver's other objects read them).

  NxArray m_databaseNames;  // NxString objects, owned
  std::uint32_t m_stringFunctions = 0x419;
  // FLOOR (0x200) is not offered: the server has no FLOOR, and its TRUNC rounds towards zero.
  std::uint32_t m_numericFunctions = 0xD8EDDF;
  std::uint32_t m_timedateFunctions = 0x612F;
  char* m_serverName = nullptr;
  char* m_hostName = nullptr;
  char* m_portNumber = nullptr;
  const char* m_tablesSetting = nullptr;  // "R" (not owned)
  char* m_versionText = nullptr;          // the server's version, cut from its banner
  char* m_userName = nullptr;             // never null after connectInit
  const char* m_holdCursors = nullptr;    // "1" (not owned)
  const char* m_quoteSetting = nullptr;   // "0" (not owned)
  std::uint16_t m_cancelDetectInterval = 0;
  char* m_showAllTables = nullptr;
  std::uint16_t m_trimBlankFromIndexName = 1;
  std::uint16_t m_databaseRequired = 1;
  NxCriticalSection m_lock;
  std::uint32_t m_isolationLevel = InfCommittedRead;
  std::uint32_t m_flags = 0;
  char* m_emulateCofC = nullptr;

 private:
  // Logs the session on with the connection's values; the server's errors posted with index 60.
  NxStatus logOn(SQLIClientAPI* session, const char* database);
  // Ends `session` in order: commit on an ANSI database (`ansi`), then log off. -54 and -1803
  // are warnings (01002); any other failure is posted (HY000 for the commit, 25000 for the
  // log-off) and gives NxFailure, or with `failuresAsWarnings` is a warning too. The session is
  // not freed.
  NxStatus logOff(SQLIClientAPI* session, bool ansi, bool failuresAsWarnings);
  // Sends SET ISOLATION for `level` on `session`; the server's errors posted with index 60.
  NxStatus sendIsolation(SQLIClientAPI* session, std::uint32_t level);
  // The isolation change of attribute 108 or 1040: sent first, recorded when the server took it.
  NxStatus changeIsolation(std::uint32_t level);
  // Switches the current database to `name` through a second session.
  NxStatus switchDatabase(const char* name);
  // The ANSI mode and the transaction log of the database `session` opened, into m_flags.
  void takeDatabaseKind(const SQLIClientAPI& session);
  // The SQLGetTypeInfo rows of what the logon found, into the framework's table.
  void buildTypeInfo();
  void freeSessionObjects();
  void freeTexts();

  SQLIClientAPI* m_session = nullptr;
  SQLIErrorHandler* m_errorHandler = nullptr;
  // For each local type name id from 20115 on the row of the framework's m_typeInfoTable that
  // carries it; both belong to the table infTypeInfo gives (not owned).
  const std::uint16_t* m_typeIndex = nullptr;
};
