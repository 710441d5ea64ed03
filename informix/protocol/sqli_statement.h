// One server statement of an Informix session: prepare and describe, cursor names, open and
// execute with or without parameter values, fetch in batches, scroll fetch, the read of one row
// by its ROWID, close and release, the column probe and the urgent cancel request; TEXT/BYTE
// reads and the smart large objects of results and parameters (sqli_lob.h).
//
// The driver never calls these operations itself: it goes through the methods of its session
// (SQLIClientAPI, sqli_session.h) that take a statement, which hand the statement the session
// and its error chains (attachSession) and hold the session's lock around the request and its
// reply. A statement builds its requests in a message buffer of its own and sends them through
// the session's pipe.
//
// Every reply is read to its end, however the server's bytes are cut into TCP segments, so that
// no byte of it is left for the next request to misread. A reply that cannot be read to its end
// (codes out of their place, a malformed field, a connection that fails or a read abandoned)
// leaves the connection out of step with the server: the session then closes it, and later
// requests fail with 10693 without sending anything.
//
// Results: 0; SQLI_NO_DATA (100) where an operation says so; the negative SQLCODE of a server
// error reply; or a negative client status (sqli_status.h). Every failure has put one record on
// the error chains, unless an operation says otherwise: 10600 - SQLCODE with the server's text
// and error position for an error reply, 10692 a value or text that no request can carry, 10693
// a connection that failed or was given up, 10695 a reply without the expected codes or that
// cannot be read, 10697 and 10698 a statement without a session or error chains, 10699 memory,
// 11409 no SQL text.
//
// Threads: the operations run under the session's lock, taken by the session's methods; only
// cancel runs without it, on any thread.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"
#include "sqli_bind.h"
#include "sqli_column.h"
#include "sqli_communication.h"
#include "sqli_describe.h"
#include "sqli_lob.h"
#include "sqli_status.h"

class SQLIClientAPI;
class SQLIErrorHandler;

class SQLICMDStatement : public NxObject {
 public:
  // What the next open declares its cursor as.
  enum CursorKind : std::int32_t { PLAIN = 0, SCROLL = 1, HOLD = 2, SCROLL_HOLD = 3 };

  SQLICMDStatement() = default;
  SQLICMDStatement(const SQLICMDStatement&) = delete;
  SQLICMDStatement& operator=(const SQLICMDStatement&) = delete;
  ~SQLICMDStatement() override;  // reset

  // The session whose pipe the requests use and the chains failures are posted on; both must
  // outlive the statement's use of them. Changes nothing when they are the ones already held, so
  // that a cancel from another thread never writes what a running request reads.
  void attachSession(SQLIClientAPI* session, SQLIErrorHandler* errors) {
    if (m_session != session) m_session = session;
    if (m_errors != errors) m_errors = errors;
  }

  // Prepares `sql` with `paramCount` parameter markers and reads its description: request 2
  // with the text, 22, 49; reply 8 (the describe), optionally 94, 15 (its first int becomes the
  // row count), optionally 55, 12. The previous description and fetch state are dropped first;
  // the new description is kept until the next prepare or reset. Null sql: 11409 and
  // SQLI_FAILED, nothing sent. A text longer than its 16-bit length: 10692, nothing sent.
  SQLIStatus prepare(const char* sql, std::int16_t paramCount);

  // The driver's copy of the description of the last prepare (LVARCHAR and BOOLEAN extended
  // types read as such); the driver sets each column's data, dataSize and indicator for fetch.
  // Valid until the next prepare or reset.
  SQLIDescribeInfo* getDescribeInfo() { return &m_describe.columns; }

  // The cursor name (copied; null clears it) and kind that the next opens declare. No memory:
  // 10699 and SQLI_NO_MEMORY, the previous name kept.
  SQLIStatus setCursorName(const char* name) { return nameCursor(name, PLAIN); }
  SQLIStatus setScrollCursorName(const char* name) { return nameCursor(name, SCROLL); }
  SQLIStatus setHoldCursorName(const char* name) { return nameCursor(name, HOLD); }
  SQLIStatus setScrollHoldCursorName(const char* name) { return nameCursor(name, SCROLL_HOLD); }

  // Opens the cursor: 4 id, [3 name, [24 scroll], [43 hold]], 6; reply [99], 12. Starts a new
  // result: nothing fetched before is handed out any more.
  SQLIStatus openCursor();
  // The same with the parameter values `params` (forms of sqli_values.h) in a bind block
  // between the cursor part and 6. The statement's description describes its result columns,
  // not its parameters, so each value goes in the form of its own type. A value without a wire
  // form: 10692, nothing sent.
  //
  // Smart large objects among the parameters (by their description; an SQLIBlobValue each) are
  // created and written first, one after another (create, write, close), and the bind block
  // sends their locators; after the open or execute every object created is released. When a
  // create or write fails, the request is not sent: the descriptor a failed write had open is
  // closed, the objects created so far are released, and the failure is returned. A release
  // that fails after the request ran fails the call with its status (its record posted).
  SQLIStatus openCursorWithParams(const SQLIDescribeInfo* params);

  // Executes: 4 id, 7; reply [99 three shorts], [14 a tuple], [94], [15 with the row count,
  // [55]], 12. A bare 12 counts one row for a positioned UPDATE (statement type 6). An error
  // reply with SQLCODE 100 is no error: the row count is 0 and the result SQLI_NO_DATA, with no
  // record. With `closeAfter`, a reply without 99, 14 and 94 is followed by closeCursor.
  SQLIStatus execute(bool closeAfter);
  // The same with `params` in a bind block between the statement id and 7; each value takes the
  // form the description asks for (a DML statement's description describes its parameters).
  // With `closeAfter` (a procedure call, which may leave a cursor behind) the cursor is closed
  // afterwards as for execute when the session's database is not in ANSI mode; an INSERT,
  // UPDATE or DELETE leaves no cursor, and nothing is sent for it. Smart large objects among
  // the parameters are handled as for openCursorWithParams.
  SQLIStatus executeWithParams(const SQLIDescribeInfo* params, bool closeAfter);

  // The next row of the open cursor decoded into the description's buffers (sqli_tuple.h).
  // Rows come in batches of 4096 / tupleSize (at least one) and are handed out without further
  // requests: 4 id, [100 output types], 9 short (tupleSize - 16) x rows, [short 0 on a 9.2 or
  // later server]; reply tuples (14), then 12, or 15 ([55]) and 12 at the end of the result.
  // SQLI_NO_DATA at the end, and afterwards without a request until the cursor is opened again;
  // also, without a request, for a statement that described no result columns. A reply with
  // more tuples than the batch holds, or a tuple larger than its slot, is read to its end and
  // fails with 10695; a tuple that does not fit the description fails with 10695 and is passed.
  SQLIStatus fetch();
  // The next tuple of the batch the last fetch received, decoded as fetch does, without a
  // request and without the session's lock (it touches only this statement's own buffers):
  // true when one was handed out. False, with nothing consumed, when no tuple is buffered or the
  // next one does not decode; fetch() then takes it and reports what it must.
  bool nextBufferedTuple();

  // The row at `position` (1-based) of an open scroll cursor: 4 id, [100 output types], 23,
  // short 6, int position, short rows x tupleSize; reply the row (14), [25 its number], 12, or
  // 15 with 0 rows ([55]) and 12 when there is no such row (SQLI_NO_DATA). Only the first tuple
  // of a reply is the row asked for; any further ones are read and dropped. The next fetch asks
  // the server again.
  SQLIStatus scrollFetch(std::int32_t position);

  // Reads the row with `rowid` through this statement, prepared as a query with one INTEGER
  // parameter marker: opens it with that value (4 id, 5 the value, [100 output types], 6; reply
  // [99], 12), fetches as scrollFetch reads, and closes (reply [99], 12). SQLI_NO_DATA when no
  // row came (it was deleted).
  SQLIStatus fetchByRowId(std::int32_t rowid);

  // Closes the cursor: 4 id, 10; reply [99], 12.
  SQLIStatus closeCursor();
  // Releases the server's statement: 4 id, 11; reply 12.
  SQLIStatus releaseStatement();

  // Writes the cancel request (40, 12) to the session's connection as urgent data, in one write
  // of its own and without reading a reply: meant for another thread while a request of the
  // same session waits for its reply, and never while the session logs on or off. Touches
  // neither the statement's buffer nor the error chains: SQLI_NO_PIPE without a connection,
  // SQLI_PIPE_FAILED when the write fails, with no record (the request it interrupts reports
  // the connection).
  SQLIStatus cancel();

  // The type and encoded length of `column` of `table`: prepares "select <column> from <table>
  // where 0=1" through this statement's buffer, reads its description (the last column
  // described gives *type and *length, as the server describes them), and closes and releases
  // the probe's statement. SQLI_NO_DATA when nothing is described, and with no record when the
  // server refuses the text (an unknown table or column). The statement's own description and
  // state are not touched. Null names: 11409 and SQLI_FAILED.
  SQLIStatus describeColumn(const char* table, const char* column, std::uint16_t* type,
                            std::int32_t* length);

  // Reads the TEXT or BYTE value of the 56-byte `descriptor` (as a tuple of this prepared
  // statement gave it): 4 id, 38, descriptor, 12; reply pieces 39, short n, n bytes (padded),
  // ended by a piece of length 0 and 12. The first `length` bytes are stored into `buffer`, the
  // rest read and dropped; *total = the bytes stored. A negative piece length, a value beyond
  // 2^31 - 1 bytes or other codes: 10695 and SQLI_FAILED, the connection given up. *whole (when
  // given) = the bytes the value has, stored or not, so that a caller can tell a cut value.
  SQLIStatus fetchBlob(const std::uint8_t* descriptor, void* buffer, std::uint32_t length,
                       std::uint32_t* total, std::uint32_t* whole = nullptr);
  // The same request, the whole value stored into `into`, which grows as the pieces come (its
  // data and capacity are the caller's, also after a failure); into->length = the value's
  // bytes. A buffer that cannot grow: the rest of the reply is read and dropped, 10699 and
  // SQLI_NO_MEMORY, the connection kept.
  SQLIStatus fetchBlob(const std::uint8_t* descriptor, SQLILongBuffer* into);

  // Opens the smart large object of the 72-byte `locator` for reading through the routine
  // ifx_lo_open (mode 4): *lob gets the descriptor the routine returns, its other fields 0.
  SQLIStatus openSmartLob(const std::uint8_t* locator, SQLISmartLob* lob);
  // Reads up to `length` bytes of the object open as *lob into `buffer`: from the 64-bit offset
  // offsetHigh:offsetLow when it is not 0 (mode 2), else from lob->position (mode 0). Request
  // 97, short mode, short descriptor, int length, short 1024, [short 0x1300, the offset], 12;
  // reply 97, a short, int object size, then pieces (short n, n bytes, padded) and 12. The read
  // brings exactly min(length, size - start) bytes, so a short 12 where a piece length stands
  // is a piece while bytes are still due and the end code once they are all in; a piece of
  // length 0 may stand before that end code. lob->size and *total = the object size,
  // lob->received and *read = the bytes stored, lob->position = past them. A piece when nothing
  // more is due, one longer than what is due, a piece of length 0 while bytes are due, or other
  // codes: 10695 and SQLI_FAILED, the connection given up (no byte beyond `length` is stored).
  SQLIStatus readSmartLob(SQLISmartLob* lob, std::uint32_t offsetLow, std::uint32_t offsetHigh,
                          void* buffer, std::uint32_t length, std::uint32_t* read,
                          std::int32_t* total);
  // The whole object of `lob`, opened and not read yet, into `into` (emptied first, grown to the
  // object's size once the first reply gives it): a first read of up to `first` bytes, and the
  // rest, when there is more, from where that one ended, so that each byte comes once and is not
  // copied on its way. Results as readSmartLob; a buffer that cannot grow: the pieces read and
  // dropped, 10699 and SQLI_NO_MEMORY, the connection kept.
  SQLIStatus readSmartLob(SQLISmartLob* lob, std::uint32_t first, SQLILongBuffer* into);
  // Closes an object's descriptor through the routine ifx_lo_close.
  SQLIStatus closeSmartLob(std::int32_t descriptor);

  // Frees both copies of the description.
  void freeDescribe();
  // Back to empty: description, texts, tuple buffer and buffer freed, counters and flags
  // cleared, row count -1. The session stays attached.
  void reset();

  // The rows the last prepare, execute or fetch reply reported; -1 after a reset.
  std::int32_t rowCount() const { return m_rowCount; }
  // The chains failures go on: the session's, set by every call through the session.
  SQLIErrorHandler* errorHandler() const { return m_errors; }
  SQLIClientAPI* session() const { return m_session; }

  // The callback the statement's message buffer calls when a read of a reply times out (null:
  // none), and the argument handed to it during each request; the pipe's receive time-out
  // decides how often a waiting read asks.
  void setCancelCallback(SQLICancelCallback callback) { m_buffer.setCancelCallback(callback); }
  void setCancelArgument(std::uintptr_t argument) { m_cancelArgument = argument; }

  // What the last prepare described.
  std::int16_t statementId() const { return m_describe.statementId; }
  std::int16_t statementType() const { return m_describe.statementType; }
  std::uint16_t tupleSize() const { return m_describe.tupleSize; }
  std::int32_t estimatedCost() const { return m_estimatedCost; }
  const SQLIDescribeInfo& serverColumns() const { return m_describe.serverColumns; }
  const char* sqlText() const { return m_sqlText; }
  CursorKind cursorKind() const { return m_cursorKind; }
  const char* cursorName() const { return m_cursorName; }
  // Tuples per fetch request: 4096 / tupleSize, at least 1 (0 before the first fetch).
  std::int16_t rowsPerFetch() const { return m_rowsPerFetch; }
  // The server reported the end of the result to the sequential fetch.
  bool endOfData() const { return m_endOfData; }

 private:
  // How a reply's tuples are kept: one after another (a fetch batch), or only the first (the row
  // of a scroll fetch, a row read or an execute).
  enum class Tuples { BATCH, FIRST };
  struct FetchReply {
    bool done = false;           // 15 came: the result has no more rows
    std::int32_t processed = 0;  // its rows processed
    bool overflow = false;       // a tuple did not fit and was dropped
  };

  // Request bracket: checks the session and chains, sets the buffer up and starts the request;
  // `end` clears the buffer's cancel argument and returns `status`.
  SQLIStatus begin();
  SQLIStatus end(SQLIStatus status);
  // Records a failure before anything was sent, or after (the reply then is out of step unless
  // it was an error reply, which ends there).
  SQLIStatus requestFailed(SQLIStatus status);
  SQLIStatus replyFailed(SQLIStatus status);
  // A reply read to its end whose content does not fit the description: 10695, SQLI_FAILED.
  SQLIStatus refusedReply();

  SQLIStatus nameCursor(const char* name, CursorKind kind);
  SQLIStatus putCursorPart();
  SQLIStatus putOutputTypes(bool fetchForm);
  SQLIStatus putFetch();
  // The bind block of `params` (none when null), by the plan runWithParams brought up to date.
  SQLIStatus putParams(const SQLIDescribeInfo* params);

  // Reply readers: the next code, skipping what may stand between others; the done reply; the
  // end of a request answered by [99] 12.
  SQLIStatus readDone(std::int32_t* processed);
  SQLIStatus readCostIfPresent(std::int16_t* code);
  SQLIStatus readBareEnd(bool transactionAllowed);
  SQLIStatus readTuple(Tuples mode, bool* overflow);
  SQLIStatus readFetchReply(Tuples mode, FetchReply* reply);
  SQLIStatus readPrepareReply();
  SQLIStatus readExecuteReply(bool* closeNeeded, bool* overflow);
  // The common execute reply, whole among the first bytes received: 15 (its short and three
  // ints), optionally 55 (two ints), and 12. Taken in place with the effects readExecuteReply
  // has: true. False, with nothing consumed, for any other reply or one not yet received whole.
  bool takeCommonDone();

  SQLIStatus runOpen(const SQLIDescribeInfo* params);
  // An open or execute with parameters: their smart large objects written first and released
  // afterwards.
  SQLIStatus runWithParams(const SQLIDescribeInfo* params, const SQLIDescribeInfo* described,
                           bool open, bool closeAfter);
  SQLIStatus runExecute(const SQLIDescribeInfo* params, bool closeAfter);
  // 4 id, action, 12, answered by [99] 12 (99 only when `transactionAllowed`).
  SQLIStatus statementRequest(std::int16_t id, std::int16_t action, bool transactionAllowed);
  SQLIStatus runClose();
  SQLIStatus runPositioned(std::int32_t position, std::int32_t rowid, bool byRowId);

  // A zero-filled tuple buffer for one fetch request, the fetch counters cleared: the buffer
  // of the last request again when its size still holds, with the bytes its tuples took zeroed,
  // else a new one; false when memory runs out.
  bool newTupleBuffer();
  void clearFetchState();
  SQLIStatus decodeTuple(std::int16_t index);
  bool hasColumns() const { return m_describe.columns.count > 0; }

  SQLIStatus probeColumn(const char* text, std::uint16_t* type, std::int32_t* length);

  // Smart large objects (sqli_statement_lob.cpp, sqli_statement_routine.cpp).
  struct RoutineResult {
    std::int32_t value = 0;  // the routine's integer result: the descriptor of open and create
    std::uint8_t locator[SQLI_LOCATOR_SIZE] = {};  // what create made
  };
  enum class Routine { OPEN, CLOSE, CREATE, RELEASE };
  // Looks `routine` up (101) and calls it (102) with its arguments: the locator for open and
  // release, the descriptor for close. Failures are recorded.
  SQLIStatus callRoutine(Routine routine, const std::uint8_t* locator, std::int32_t descriptor,
                         RoutineResult* result);
  SQLIStatus lookupRoutine(const char* signature, std::int32_t* handle);
  SQLIStatus putRoutineArguments(Routine routine, const std::uint8_t* locator,
                                 std::int32_t descriptor);
  SQLIStatus readRoutineReply(Routine routine, RoutineResult* result);
  // Creates and writes the smart large objects of `params` into m_lobLocators (each value's
  // pieces sent from where it is); on failure releases what was created. A parameter described as
  // a smart large object whose value is no long value: 10692 before anything is sent.
  SQLIStatus writeSmartLobs(const SQLIDescribeInfo* params, const SQLIDescribeInfo* described);
  SQLIStatus writeSmartLob(std::int16_t index, const SQLIBlobValue& value);
  SQLIStatus sendLobWrite(std::int32_t descriptor, const SQLIBlobValue& value);
  SQLIStatus releaseSmartLob(const std::uint8_t* locator);
  // Releases every object m_lobLocators holds and frees it: 0, or the status of the first
  // release that failed.
  SQLIStatus releaseLobParams(std::int16_t count);
  // The TEXT/BYTE read request and its pieces into `target` (sqli_statement_lob.cpp); *received
  // = the value's bytes.
  struct BlobTarget;
  SQLIStatus readBlob(const std::uint8_t* descriptor, BlobTarget& target, std::uint64_t* received);
  // One transfer (97) of up to `length` bytes from `start` into `buffer`, or with `into` appended
  // to it (grown to the object's size first).
  SQLIStatus runSmartLobRead(SQLISmartLob* lob, std::uint64_t start, bool offsetGiven,
                             std::uint8_t* buffer, std::uint32_t length, SQLILongBuffer* into);

  SQLIClientAPI* m_session = nullptr;
  SQLIErrorHandler* m_errors = nullptr;
  SQLICommunication m_buffer;
  bool m_bufferReady = false;
  char* m_sqlText = nullptr;
  std::int32_t m_rowCount = -1;
  std::int16_t m_paramCount = 0;
  SQLIDescribe m_describe;
  std::int32_t m_estimatedCost = 0;
  std::int16_t m_doneShort = 0;
  std::int32_t m_doneValues[3] = {};
  // Fetch state: the tuple buffer of rowsPerFetch slots of tupleSize bytes, and where each
  // buffered tuple starts in it (m_tupleOffsets[i + 1] is where tuple i ends).
  std::uint8_t* m_tupleBuffer = nullptr;
  std::uint32_t m_tupleBufferSize = 0;
  std::uint32_t* m_tupleOffsets = nullptr;
  std::uint32_t m_tupleBytesUsed = 0;  // tuple bytes stored since the buffer was last zero
  std::int16_t m_rowsPerFetch = 0;
  std::int16_t m_tuplesBuffered = 0;
  std::int16_t m_tuplesConsumed = 0;
  std::int32_t m_processedRows = 0;
  bool m_endOfData = false;
  CursorKind m_cursorKind = PLAIN;
  char* m_cursorName = nullptr;
  std::uintptr_t m_cancelArgument = 0;
  // The locators of the smart large objects created for the parameters of the current open or
  // execute: SQLI_LOCATOR_SIZE bytes per parameter, zero where none was created.
  std::uint8_t* m_lobLocators = nullptr;
  // The forms of the parameters' values, kept from one execute to the next until the next
  // description.
  SQLIBindPlan m_bindPlan;
};
