// One logged-on session with an Informix server, and the locked interface through which the
// driver reaches it.
//
// SQLIClientAPI owns the TCP connection (SQLIPipe), a message buffer for its own requests and,
// until the driver installs its own, the error chains on which failures are reported. It logs in
// with the login message (sqli_login.h), logs off, begins, commits and rolls back work, and
// learns at each logon, with a probe query, whether the server's FLOAT and SMALLFLOAT bytes must
// be reversed. Statement objects send their requests through the session's pipe from inside
// withStatement, which takes the session's lock and hands them the session and its chains.
//
// Results: 0 success; the negative SQLCODE of a server error reply; or a negative client status
// (sqli_status.h). Every failure has put a record on the error chain unless a method says
// otherwise: a server error reply 10600 - SQLCODE with the server's text and error position, a
// lost or unusable connection 10693, a reply that does not have the expected codes 10695.
//
// States: not logged on (constructed, after disconnect, after a failed logon) and logged on. A
// failed logon closes its connection and forgets the logon values, so a session never holds an
// open socket or a password it is not logged on with.
//
// Threads: every request of the session, whichever statement it is for, runs under the session's
// lock (a recursive lock: a locked method may call another). The urgent cancel request runs
// without it (withStatementUnlocked), since it is meant for a moment when another thread holds
// it. logonLock() is the process-wide lock that the connection holds around its logon and
// logoff.
//
// Secrets: the password travels in the login message as typed, which is the only form the
// protocol has. The session keeps a copy for the length of the logon (the XA switch logs on again
// with it); the copy, and the bytes of the login message in the buffer, are wiped as soon as they
// are no longer needed: the message once it is sent, the copy when the session logs off, fails to
// log on, logs on again or is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "threads/nxcriticalsection.h"
#include "containers/nxobject.h"
#include "sqli_column.h"
#include "sqli_communication.h"
#include "sqli_error.h"
#include "sqli_lob.h"
#include "sqli_login.h"
#include "sqli_pipe.h"
#include "sqli_status.h"

class SQLIClientAPI : public NxObject {
 public:
  // A session that talks through its own socket, or through `pipe` when one is given (tests and
  // fuzz targets serve replies from memory); `pipe` must outlive the session. Without
  // `makeHandler` the session makes no error handler of its own now: its owner installs one
  // (setErrorHandler) before any request, or the first that needs one makes it.
  explicit SQLIClientAPI(SQLIPipe* pipe = nullptr, bool makeHandler = true);
  SQLIClientAPI(const SQLIClientAPI&) = delete;
  SQLIClientAPI& operator=(const SQLIClientAPI&) = delete;
  // Closes a connection still open without logging off, wipes and frees the logon values and
  // deletes the error handler the session made itself.
  ~SQLIClientAPI() override;

  // The process-wide lock around logon and logoff: made on first use, never destroyed.
  static NxCriticalSection& logonLock();

  // Take and leave the session's lock (nothing while it is disabled); 0.
  SQLIStatus lock() NX_ACQUIRE(m_lock);
  SQLIStatus unlock() NX_RELEASE(m_lock);

  // Logs on to `server` (INFORMIXSERVER) and `database` at `host` and `port` as `user` with
  // `password`; all six required. A session still logged on is first closed without logging off.
  // Under the lock: keeps copies of the six values; opens the connection (failure: record 10621
  // and the pipe's status); sends the login message (values too long for it: record 10694 and
  // SQLI_FAILED) and reads its reply; a refused login posts 10600 - status with the user name
  // as parameter and returns the status. On success notes the banner, the 9.2 test and the ANSI
  // capability, runs probeSmallFloat (its failure does not fail the logon) and returns 0. A
  // missing value or no memory for a copy: SQLI_NO_MEMORY without a record. Any failure leaves
  // the session not logged on, its connection closed.
  SQLIStatus connect(const char* host, const char* port, const char* server, const char* database,
                     const char* user, const char* password);

  // Logs on from an XA open string: items KEY=value separated by ';', the keys DB, RM (server),
  // HOST, PORT, USER and PASSWD, each value ending at the next ';', blank or the end. A key
  // counts only where an item starts (at the start of the string or after a ';'), so that no
  // value can supply another item; the first such item of each key replaces the stored value.
  // Then logs on as connect does with the XA form of the login message (no database is opened:
  // the XA open request does that) and without probeSmallFloat. Without a stored host, port,
  // server, database, user and password afterwards: SQLI_NO_MEMORY without a record. A null
  // string uses the stored values.
  SQLIStatus connectXa(const char* openString);

  // Logs off (request 84, its reply of three shorts) and exits (request 56, no reply), closes the
  // connection and forgets the logon values and flags. A server error reply to the log-off is
  // posted and returned and leaves the session logged on (the owner decides; destroying the
  // session closes the connection). A failure of the connection itself is posted and returned,
  // and the session is closed all the same. 0, with nothing sent, for a session that is not
  // logged on or whose connection was lost.
  SQLIStatus disconnect();

  // Request 35; the reply must be 99 (three shorts) and 12. Sets the transaction mark.
  SQLIStatus beginWork();
  // Request 19; the reply must be 12, or 99 (three shorts) and 12. Clears the transaction mark.
  SQLIStatus commitWork();
  // Request 20 with a short 0; the reply must be 99 (three shorts) and 12. Clears the mark.
  // For all three: a server error reply is posted and returned; other codes post 10695 and give
  // SQLI_FAILED.
  SQLIStatus rollbackWork();

  // Runs the query "select 1::smallfloat from informix.systables" declared as "floatcursor",
  // opened and fetched in one request, reads its reply to the end, closes and releases the
  // server's statement, and sets swapFloats from the value 1.0 it received: clear when its bytes
  // read as 1.0 in the client's own order, set when they do so reversed (a value that is 1.0 in
  // neither order leaves it unchanged). SQLI_FAILED for any failure, with no record; the
  // statement is released only after its reply was read to the end. Takes no lock: it runs
  // inside connect, and the XA switch runs it after an XA start on a session it holds.
  SQLIStatus probeSmallFloat();

  // Adds a record to the session's error chains (making the handler on first use) and returns
  // it; when no handler can be made, the calling thread's out-of-memory record (10699).
  SQLIErrorRecord* addError(std::uint32_t messageId, std::uint16_t errorPosition,
                            std::uint32_t warning, SQLICMDStatement* statement);

  // The record of a failed request that used `buffer`, with result `status`: the server's error
  // reply when the buffer holds one for this request, else 10699 for SQLI_NO_MEMORY, 10693 for a
  // connection that failed, 10695 for anything else. SQLI_PIPE_FAILED and SQLI_CANCELLED (a read
  // abandoned before its reply came) give the connection up (abandonConnection). Returns
  // `status`.
  SQLIStatus addRequestFailure(SQLIStatus status, const SQLICommunication& buffer,
                               SQLICMDStatement* statement);

  // The replies are no longer in step with the requests (a reply that could not be read to its
  // end): the socket of a logged-on session is closed and the connection counts as lost, so that
  // no later request reads what was left of that reply. Called under the lock.
  void abandonConnection();

  // The error chains: the session's own, made with the session (or on first use when memory ran
  // out then; null when that fails too), until the owner installs `handler` with setErrorHandler.
  // The owner keeps ownership of a handler it installs and must keep it alive while the session
  // uses it; the session's own handler, with its records, is deleted when another is installed.
  SQLIErrorHandler* errorHandler() {
    return m_errorHandler != nullptr ? m_errorHandler : makeErrorHandler();
  }
  void setErrorHandler(SQLIErrorHandler* handler);

  // Runs `operation` (a call of one of the statement's operations) under the session's lock,
  // after handing the statement the session and its error chains with
  // statement->attachSession(this, errorHandler()), and returns its result. A null statement
  // posts 10696, sends nothing and gives the operation's zero result (0 or null).
  template <typename Statement, typename Operation>
  auto withStatement(Statement* statement, Operation&& operation) -> decltype(operation()) {
    NxLockGuard guard(m_lock);
    return runStatement(statement, operation);
  }
  // The same without the lock: for the urgent cancel request, which must reach the server while
  // another thread waits for a reply under the lock, and for the column probe.
  template <typename Statement, typename Operation>
  auto withStatementUnlocked(Statement* statement, Operation&& operation) -> decltype(operation()) {
    return runStatement(statement, operation);
  }

  // Statement operations (sqli_statement.h), each under the lock after attaching the statement
  // to the session and its error chains, with the statement operation's result. A null statement
  // posts 10696, sends nothing and gives 0 (null for getDescribeInfo).
  SQLIStatus prepare(SQLICMDStatement* statement, const char* sql, std::int16_t paramCount);
  SQLIDescribeInfo* getDescribeInfo(SQLICMDStatement* statement);
  SQLIStatus setCursorName(SQLICMDStatement* statement, const char* name);
  SQLIStatus setScrollCursorName(SQLICMDStatement* statement, const char* name);
  SQLIStatus setHoldCursorName(SQLICMDStatement* statement, const char* name);
  SQLIStatus setScrollHoldCursorName(SQLICMDStatement* statement, const char* name);
  SQLIStatus openCursor(SQLICMDStatement* statement);
  SQLIStatus openCursorWithParams(SQLICMDStatement* statement, const SQLIDescribeInfo* params);
  SQLIStatus fetch(SQLICMDStatement* statement);
  SQLIStatus fetchBlob(SQLICMDStatement* statement, const std::uint8_t* descriptor, void* buffer,
                       std::uint32_t length, std::uint32_t* total, std::uint32_t* whole = nullptr);
  SQLIStatus fetchBlob(SQLICMDStatement* statement, const std::uint8_t* descriptor,
                       SQLILongBuffer* into);
  SQLIStatus openSmartLob(SQLICMDStatement* statement, const std::uint8_t* locator,
                          SQLISmartLob* lob);
  SQLIStatus readSmartLob(SQLICMDStatement* statement, SQLISmartLob* lob, std::uint32_t offsetLow,
                          std::uint32_t offsetHigh, void* buffer, std::uint32_t length,
                          std::uint32_t* read, std::int32_t* total);
  SQLIStatus readSmartLob(SQLICMDStatement* statement, SQLISmartLob* lob, std::uint32_t first,
                          SQLILongBuffer* into);
  SQLIStatus closeSmartLob(SQLICMDStatement* statement, std::int32_t descriptor);
  SQLIStatus scrollFetch(SQLICMDStatement* statement, std::int32_t position);
  SQLIStatus fetchByRowId(SQLICMDStatement* statement, std::int32_t rowid);
  SQLIStatus execute(SQLICMDStatement* statement, bool closeAfter);
  SQLIStatus executeWithParams(SQLICMDStatement* statement, const SQLIDescribeInfo* params,
                               bool closeAfter);
  SQLIStatus closeCursor(SQLICMDStatement* statement);
  SQLIStatus releaseStatement(SQLICMDStatement* statement);
  SQLIStatus describeColumn(SQLICMDStatement* statement, const char* table, const char* column,
                            std::uint16_t* type, std::int32_t* length);
  // Without the lock, from any thread (see SQLICMDStatement::cancel).
  SQLIStatus cancel(SQLICMDStatement* statement);

  // The connection that statements share: open while logged on; null once the connection was
  // found lost, so that no request touches the network any more.
  SQLIPipe* pipe() const { return m_connectionLost.load() ? nullptr : m_pipe; }
  // The buffer of the session's own requests.
  SQLICommunication& buffer() { return m_buffer; }

  bool isLoggedOn() const { return m_loggedOn; }
  // A request of the logon found the connection gone (SQLI_PIPE_FAILED, record 10693): the socket
  // is closed, later requests fail with SQLI_NO_PIPE without sending, and disconnect only forgets
  // the logon. Cleared by the next logon.
  bool connectionLost() const { return m_connectionLost.load(); }
  // The server's banner from the last logon (cut to 255 bytes), empty when not logged on.
  const char* banner() const { return m_banner; }
  // The database runs in ANSI mode (capability bit value 2 of the login reply).
  bool hasCapability() const { return (m_capability & SQLI_CAPABILITY_ANSI) != 0; }
  // The database keeps a transaction log (capability bit value 1, or an ANSI database).
  bool hasTransactionLog() const {
    return (m_capability & (SQLI_CAPABILITY_LOGGED | SQLI_CAPABILITY_ANSI)) != 0;
  }
  // FLOAT and SMALLFLOAT values travel in the reverse of the client's own byte order.
  bool swapFloats() const { return m_swapFloats; }
  // The banner names a 9.2 or later 9.x server.
  bool isServer92() const { return m_isServer92; }
  // 1 after beginWork, 0 after commitWork or rollbackWork.
  std::uint32_t transactionMark() const { return m_transactionMark; }

  // The logon values of the current logon; null when not logged on. The password is given out
  // for a new logon only (the XA switch's); callers must not keep or log it.
  const char* host() const { return m_host; }
  const char* port() const { return m_port; }
  const char* server() const { return m_server; }
  const char* database() const { return m_database; }
  const char* user() const { return m_user; }
  const char* password() const { return m_password; }

 private:
  template <typename Statement, typename Operation>
  auto runStatement(Statement* statement, Operation& operation) -> decltype(operation()) {
    if (statement == nullptr) {
      addError(SQLI_MSG_NO_STATEMENT, 0, 0, nullptr);
      return decltype(operation()){};
    }
    statement->attachSession(this, errorHandler());
    return operation();
  }

  // The logon shared by connect and connectXa, on the stored values; the lock is held.
  SQLIStatus logon(bool xaForm);
  // Closes the connection and forgets the logon values (the password wiped) and flags.
  void closeSession();
  void forgetLogonValues();
  // Replaces the logon values by copies of `values` (host, port, server, database, user,
  // password), all six in one block; closes the session first. False, with no values kept,
  // when one is null or memory runs out.
  bool replaceLogonValues(const char* const values[6]);
  // One of the three transaction requests and its reply.
  SQLIStatus transactionRequest(std::int16_t code, bool bareEndAccepted, std::uint32_t markAfter);
  // The parts of probeSmallFloat: the reply up to its value, the rest, close and release.
  SQLIStatus readProbeReply(std::int16_t* statementId, std::uint8_t value[4]);
  SQLIStatus releaseProbeStatement(std::int16_t statementId);

  SQLICommunication m_buffer;
  SQLIPipe m_ownPipe;
  SQLIPipe* m_pipe;
  // The session's own handler, made when the first caller asks for one.
  SQLIErrorHandler* makeErrorHandler();

  SQLIErrorHandler* m_errorHandler = nullptr;
  bool m_ownsErrorHandler = false;
  // The logon values: texts in one block, which is wiped before it is freed (it holds the
  // password).
  char* m_logonValues = nullptr;
  std::size_t m_logonValuesSize = 0;
  const char* m_host = nullptr;
  const char* m_server = nullptr;
  const char* m_user = nullptr;
  const char* m_password = nullptr;
  const char* m_database = nullptr;
  const char* m_port = nullptr;
  std::uint32_t m_transactionMark = 0;
  char m_banner[SQLI_BANNER_SIZE];  // a NUL-terminated text; the constructor empties it
  bool m_loggedOn = false;
  std::atomic<bool> m_connectionLost{false};  // read by cancel without the lock
  std::int32_t m_capability = 0;  // the last logon's capability bits; 0 when not logged on
  bool m_swapFloats = false;
  bool m_isServer92 = false;
  NxCriticalSection m_lock;
};
