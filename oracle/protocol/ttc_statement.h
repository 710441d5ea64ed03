// One server cursor of a session and the statement calls of the TTC protocol: open cursor, the
// all-in-one parse/bind/execute/define/fetch call (function 71), cancel and close; describe;
// PL/SQL blocks with in and out binds; returned REF CURSORs; and the dbms_lob calls on large
// objects.
//
// A statement owns its SQL text, its binds (by parameter position), its defines (by select-list
// position), its column descriptions and its own pair of packet buffers, which it plugs into the
// session for exactly one round trip at a time, so that the statements of one session keep
// their half-built messages apart.
//
// Every operation returns a TTCStatus (0 success, 100 no data, else a failure) and has pushed
// the reason of a failure on the session's error stack first. After any failure the statement
// stays usable; closeCursor and the destructor work in every state.
//
// Bind and define slots: bindByPos and defineByPos leave the descriptor of the position in the
// caller's slot for later re-binding. The statement never reads an object through a slot: it
// finds the descriptor by its position, so a slot that still holds a descriptor deleted by
// prepare or closeCursor is harmless (it is overwritten with the live one). Binds stay in
// position order whatever order they are bound in.
//
// Threads: one thread uses a statement at a time, and the driver serialises the statements of
// a session. Another thread may interrupt a running call with TTCServer::sendBreak.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "ttc_bind.h"
#include "ttc_define.h"
#include "ttc_desc.h"
#include "ttc_describe.h"
#include "ttc_lob.h"
#include "ttc_plsql.h"
#include "ttc_plugged_buffers.h"
#include "ttc_read_buffer.h"
#include "ttc_server.h"
#include "ttc_status.h"
#include "ttc_write_buffer.h"

// Statement function codes (message 3).
enum TtcStatementFunction : std::uint8_t {
  TTC_FN_OPEN_CURSOR = 2,
  TTC_FN_CLOSE_CURSOR = 8,
  TTC_FN_REEXECUTE = 4,
  TTC_FN_CANCEL = 20,
  TTC_FN_ALL_IN_ONE = 71,
};

// Message numbers of the driver's resource library used by the statement layer.
constexpr std::uint32_t TTC_MSG_FETCH_BEFORE_EXECUTE = 10714;
constexpr std::uint32_t TTC_MSG_NO_LOB = 10715;

// Texts of the records of replies that were read whole but do not add up.
constexpr const char* TTC_TEXT_ROW_COUNT =
    "The server's row count does not match the rows of its fetch reply.";

class TTCStatement : public NxObject, public TTCDescOwner {
 public:
  // Execution modes of execute.
  static constexpr std::uint32_t MODE_EXECUTE = 0;
  static constexpr std::uint32_t MODE_DESCRIBE_ONLY = 16;
  static constexpr std::uint32_t MODE_COMMIT = 32;
  // Fetch modes.
  static constexpr std::uint32_t FETCH_NORMAL = 0;
  static constexpr std::uint32_t FETCH_MODE_2 = 2;
  // States.
  static constexpr std::uint32_t STATE_NEW = 0;     // text not yet parsed on the server
  static constexpr std::uint32_t STATE_PARSED = 1;  // after a describe-only run or a cancel
  static constexpr std::uint32_t STATE_EXECUTED = 32;
  // Units that one dbms_lob read or write round moves at most.
  static constexpr std::uint32_t LOB_CHUNK = 32512;
  // Rounds that one call of lobReadWithLength asks the server for at most.
  static constexpr std::uint32_t LOB_BLOCK_ROUNDS = 4;
  // Rounds that one call of lobWrite gives the server at most (2,080,768 bytes).
  static constexpr std::uint32_t LOB_WRITE_ROUNDS = 64;

  // No session, no cursor, no text, state 0, column count unknown.
  TTCStatement();
  TTCStatement(const TTCStatement&) = delete;
  TTCStatement& operator=(const TTCStatement&) = delete;
  // Closes an open cursor first (the session must still exist), then frees everything.
  ~TTCStatement() override;

  // ---- Cursor ----

  // Attaches to `session` (allocating the two packet buffers at its packet size, on its pipe)
  // and opens a server cursor. No session: -10 "Invalid Server Handle.", result -1.
  TTCStatus openCursor(TTCServer* session);
  // Attaches without a round trip, for a statement that receives a cursor returned by the
  // server (a REF CURSOR bind or define value).
  TTCStatus attachServer(TTCServer* session);
  // Keeps a copy of `length` bytes of SQL text and forgets binds, defines and columns (state 0;
  // cursor, flags and row count stay). A missing text or length 0: -10 "Invalid Sql String.".
  TTCStatus prepare(const char* text, std::uint32_t length);
  // Ends an executed and described query early on the server (state 1, row count 0). Nothing
  // to do (result 0) unless the session is connected, the list described and the state 32.
  TTCStatus cancelCursor();
  // Closes the server cursor when one is open on a connected session, then forgets binds,
  // defines, columns, flags and row count (the text stays). A failed close call returns -1 and
  // changes nothing.
  TTCStatus closeCursor();

  // ---- Binds and defines ----

  // Creates or updates the bind of parameter `position` (from 1) and leaves it in *slot. The
  // buffer layout is that of `type` (ttc_values.h); for types 112 to 114 `value` is a TTCLob,
  // for 102 and 116 a TTCStatement that receives the cursor. The arrays (one entry per
  // element) are the caller's and may be null. Position 0: -10 "Invalid Position."; no slot:
  // -10 "Invalid Bind Pointer."; an unknown type: -1 "DataType Not support."; no memory: -999.
  // A failure leaves the statement and the slot unchanged.
  TTCStatus bindByPos(TTCBind** slot, std::uint32_t position, void* value,
                      std::uint32_t valueLength, std::uint8_t type, std::int16_t* indicators,
                      std::uint16_t* returnLengths, std::uint16_t* returnCodes);
  // Deletes every bind (bind count 0); defines, columns, text and state stay.
  void forgetBinds();
  // Creates or updates the define of select-list `position`: a position up to the define count
  // updates that define, the count plus 1 appends a new one, any other position gives -10
  // "Invalid Position."; no slot: -10 "Invalid Define Pointer.". `elementLength` is the size of
  // one element of `buffer` (its length prefix included). Otherwise as bindByPos.
  TTCStatus defineByPos(TTCDefine** slot, std::uint32_t position, void* buffer,
                        std::int32_t elementLength, std::uint8_t type, std::int16_t charsetId,
                        std::uint8_t charsetForm, std::int16_t* indicators,
                        std::uint16_t* returnLengths, std::uint16_t* returnCodes);

  // ---- Execute and fetch ----

  // Runs the text with the bound values: MODE_EXECUTE, MODE_DESCRIBE_ONLY (parse only, no
  // binds sent; state 1) or MODE_COMMIT (commit on success). `iterations` rows of bind values
  // go out when it is above 1 and the text is not a PL/SQL block. Result 0, 100 (no row found),
  // or a failure; rowCount and lastRowAddress come from the server's status. A PL/SQL block
  // with binds receives its out values in the binds' buffers (one row; more is -5).
  // An executed INSERT, UPDATE or DELETE whose binds the server holds as they are now (the
  // same count, and for each the same metadata record; no large-object or cursor bind), from
  // its last successful execution, runs again with the short call (function 4): the cursor,
  // the iteration count, options 1 (0) and options 2 (1 in MODE_COMMIT, else 0), then the bind
  // rows; neither the text nor the metadata goes again. Every other statement (a query among
  // them) takes the all-in-one call each time.
  TTCStatus execute(std::uint32_t iterations, std::uint32_t mode);
  // Fetches up to `rows` rows into elements 0 to rows - 1 of the define buffers. Result 0, 100
  // when the cursor has no more rows (rows delivered in the same reply are valid), or a
  // failure. rowCount becomes the total fetched so far; it never grows by more than the rows
  // actually read, so "new rowCount - old rowCount" is the number of rows that arrived. Before
  // an execution: message 10714, -1. A reply with more rows than asked for: -5.
  TTCStatus fetch(std::uint32_t rows, std::uint32_t mode);

  // ---- Describe ----

  // Describes the select list of the cursor, or of `text` (`length` bytes) when given.
  TTCStatus describe(const char* text = nullptr, std::uint32_t length = 0);
  // The column count (describing first while unknown), or -1 when that describe fails.
  std::int32_t getColumnCount();
  // The description of select-list `position` (from 1) in *out, describing first while the
  // count is unknown.
  TTCStatus getColumnDesc(TTCDesc** out, std::int32_t position);

  // ---- PL/SQL and large objects (ttc_plsql.cpp, ttc_lob_calls.cpp) ----

  // Runs "begin " + callText + "; end;" with `count` binds on a temporary cursor of this
  // statement's session (this statement's cursor is not touched). Result 0 or a failure.
  TTCStatus runPlsqlBlock(const char* callText, std::uint32_t count, PlsqlBindSpec* binds);
  // BFILE calls; the mode of lobFileOpen is not used. *exists becomes 1 or 0 (when given).
  // lobFileClose leaves the empty locator in the object.
  TTCStatus lobFileOpen(TTCLob* lob, int mode);
  TTCStatus lobFileExists(TTCLob* lob, int* exists);
  TTCStatus lobFileClose(TTCLob* lob);
  // The length in bytes (BLOB, BFILE) or characters (CLOB) as the server reports it.
  TTCStatus lobGetLength(TTCLob* lob, std::uint32_t* length);
  // Reads up to `amount` units from the 1-based `offset` into `buffer` (`room` bytes of room;
  // 0 means `amount`, right for bytes and single-byte characters; a CLOB in a multi-byte
  // character set needs more), in rounds of at most LOB_CHUNK; *count (when given) receives
  // the units read and lastLobBytes() the bytes they took. A server that reports more than a
  // round asked for, or sends more bytes than the buffer has room for, fails the read.
  TTCStatus lobRead(TTCLob* lob, std::uint32_t* count, std::uint32_t offset, void* buffer,
                    std::uint32_t amount, std::uint32_t room = 0);
  // The length (as lobGetLength) and up to `amount` units from the 1-based `offset` into
  // `buffer` (`room` bytes of room as for lobRead), in one call of the server where the
  // buffer's rounds allow: each call reads the length and up to LOB_BLOCK_ROUNDS rounds of
  // LOB_CHUNK units (one round for units of more than a byte), those of a call that does not
  // know the length yet only where their offsets lie within the length it reads, the later
  // ones only the rounds the length holds (no read starts past the end), on the session's
  // kept LOB cursor (TTCServer::lobCursor, opened at its first use). *count (when given)
  // receives the units read and lastLobBytes() the bytes. Results and failures as lobRead; a
  // read that fails drops the kept cursor.
  TTCStatus lobReadWithLength(TTCLob* lob, std::uint32_t* length, std::uint32_t* count,
                              std::uint32_t offset, void* buffer, std::uint32_t amount,
                              std::uint32_t room = 0);
  // The bytes the last lobRead stored in its buffer.
  std::uint32_t lastLobBytes() const { return m_lobBytes; }
  // Writes `amount` units from `buffer` at the 1-based `offset`; *count receives the units
  // written. 0 units make no call. The units go in rounds of LOB_CHUNK, up to
  // LOB_WRITE_ROUNDS rounds in one call of the server (one dbms_lob.write each, its amount
  // written in the block, its offset counted from the block's first), on the session's kept
  // LOB cursor (TTCServer::lobCursor, opened at its first use), straight from `buffer` into
  // the packets. `bytes`, when not 0, is the buffer's length for units that take more than a
  // byte each (a CLOB's characters in a multi-byte character set): the buffer then goes in one
  // round, at most LOB_CHUNK units and bytes. A write that fails drops the kept cursor.
  TTCStatus lobWrite(TTCLob* lob, std::uint32_t* count, std::uint32_t offset, const void* buffer,
                     std::uint32_t amount, std::uint32_t bytes = 0);

  // ---- Session operations with the statement's buffers plugged in ----

  // Inline: an execution makes one a row.
  TTCStatus roundTrip(std::uint32_t expectation, std::uint32_t* value1 = nullptr,
                      TTCStatusRecord* record = nullptr, std::uint8_t* value3 = nullptr) {
    TTCPluggedBuffers plugged(m_session, &m_read, &m_write);
    return m_session->roundTrip(expectation, value1, record, value3);
  }
  TTCStatus readErrorMessage(std::uint32_t* value1 = nullptr, TTCStatusRecord* record = nullptr,
                             std::uint8_t* value3 = nullptr);
  TTCStatus skipReturnParameters();

  // ---- TTCDescOwner ----

  // Pushes on the session's error stack; without a session returns the shared record of
  // message 10698.
  TTCError* addError(TTCStatus nativeCode) override;
  std::uint8_t* lobLocator(void* element, std::uint32_t* size) override;
  void receiveCursor(void* element, std::int16_t cursor) override;

  // ---- State ----

  TTCServer* session() const { return m_session; }
  std::int16_t cursor() const { return m_cursor; }
  std::uint32_t state() const { return m_state; }
  bool isPlsql() const { return m_isPlsql; }
  // Set by the caller after prepare when the text is an anonymous PL/SQL block.
  void setPlsql(bool on) { m_isPlsql = on; }
  bool isDescribed() const { return m_columns.described(); }
  std::uint32_t bindCount() const { return m_binds.count(); }
  // Changes whenever the binds are forgotten (prepare, close, forgetBinds) and differs from
  // every other statement's: a caller's kept bind is still this statement's while it holds.
  std::uint64_t bindGeneration() const { return m_bindGeneration; }
  std::uint32_t defineCount() const { return m_defines.count(); }
  // The bind and define at an index of their arrays (position order), for inspection.
  TTCBind* bindAt(std::uint32_t index) const { return static_cast<TTCBind*>(m_binds.at(index)); }
  TTCDefine* defineAt(std::uint32_t index) const {
    return static_cast<TTCDefine*>(m_defines.at(index));
  }
  const char* sqlText() const { return m_text; }
  std::uint32_t sqlLength() const { return m_textLength; }

  // After an execution the rows it processed; after a fetch the rows fetched so far; 0 after
  // a cancel or close.
  std::uint32_t rowCount = 0;
  // The address of the last row the server processed (the out record of its status message).
  TTCStatusRecord lastRowAddress;

 private:
  // Keeps the session and allocates the buffers on its pipe.
  TTCStatus attach(TTCServer* session);
  // Writes {3, function, 0, sb2 cursor} into a fresh DATA message.
  TTCStatus writeCursorCall(std::uint8_t function);
  // Starts a fresh DATA message in the write buffer.
  void startMessage();
  // Pushes `status` unless it is 0 or a record was pushed since `before`; returns it.
  TTCStatus ensurePushed(TTCStatus status, const TTCError* before);
  // The newest record of the session's stack, or null.
  TTCError* newestError() const;
  // Pushes -10 (or `code`) with a literal text and returns -1.
  TTCStatus fail(const char* text, TTCStatus code = TTC_INVALID_ARGUMENT);
  // The result of a call after the session has settled its reply (TTCServer::settleReply).
  TTCStatus settled(TTCStatus status) {
    return m_session != nullptr ? m_session->settleReply(status) : status;
  }
  // openCursor, execute and fetch before their reply is settled.
  TTCStatus openCursorCall(TTCServer* session);
  TTCStatus executeCall(std::uint32_t iterations, std::uint32_t mode);
  TTCStatus fetchCall(std::uint32_t rows, std::uint32_t mode);
  TTCDescribeTarget describeTarget();
  void forgetDescriptors();

  // Execute helpers (ttc_statement_execute.cpp).
  TTCStatus writeAllInOne(std::uint32_t options, std::uint32_t count, bool isFetch,
                          std::uint32_t bindsSent);
  // Whether the execution of `bindsSent` binds for `count` rows in `mode` can take the short
  // call: the server holds these binds as they are (see execute).
  bool bindsHeld(std::uint32_t bindsSent, std::uint32_t count, std::uint32_t mode) const {
    if (m_state != STATE_EXECUTED || !m_isDml || m_isPlsql || m_cursor <= 0 ||
        mode == MODE_DESCRIBE_ONLY || bindsSent == 0 || m_bindsHeld != bindsSent) {
      return false;
    }
    return (m_bindEdits == m_bindEditsHeld && !m_heldLong) || shapesHeld(bindsSent, count);
  }
  // Whether each of the first `bindsSent` binds has the shape it was last sent with.
  bool shapesHeld(std::uint32_t bindsSent, std::uint32_t count) const;
  TTCStatus writeReexecute(std::uint32_t count, bool commit);
  TTCStatus executePlsql();
  TTCStatus readOutRows(std::uint8_t code);
  TTCStatus readEndOfCall(std::uint8_t code, std::uint32_t* value1);
  TTCStatus readRowHeader();
  TTCStatus readFetchRows(std::uint32_t rows, std::uint32_t* arrived, std::uint32_t* serverCount);
  // Reads the next message code; a failure is pushed.
  TTCStatus readCode(std::uint8_t* code);

  // dbms_lob read loop (ttc_lob.cpp). `room`: the buffer's bytes.
  TTCStatus lobTransfer(TTCLob* lob, std::uint32_t* count, std::uint32_t offset,
                        std::uint8_t* buffer, std::uint32_t amount, std::uint32_t room);
  // The checks a LOB read or write makes first: a missing object (message 10715), no session
  // or no buffer fail; no units to move succeed at once with *count 0 (the caller then has
  // nothing to send).
  TTCStatus startTransfer(TTCLob* lob, std::uint32_t* count, std::uint32_t amount,
                          const void* buffer);
  // The session's kept LOB cursor in *cursor, opened on first use; a failure to open it is
  // pushed with the text `failed` and returned.
  TTCStatus keptLobCursor(const char* failed, TTCStatement** cursor);
  TTCStatus lobSingleCall(const char* callText, const char* failureText, TTCLob* lob,
                          std::uint8_t lobType, std::int32_t* result);

  TTCServer* m_session = nullptr;
  TTCNetWriteBuffer m_write;
  TTCNetReadBuffer m_read;
  NxArray m_binds;             // TTCBind, in position order; owned
  NxArrayU32 m_bindPositions;  // the position of each entry of m_binds
  NxArray m_defines;           // TTCDefine, in select-list order; owned
  TTCColumnList m_columns;
  char* m_text = nullptr;
  std::uint32_t m_textLength = 0;
  std::uint32_t m_state = STATE_NEW;
  std::int16_t m_cursor = 0;
  bool m_isPlsql = false;
  // The text is an INSERT, UPDATE or DELETE (its first word, set by prepare).
  bool m_isDml = false;
  std::uint32_t m_lobBytes = 0;
  // The binds whose metadata the server holds for the cursor (each bind's sentShape), from
  // the last successful execution; 0 when it holds none.
  std::uint32_t m_bindsHeld = 0;
  // Changes to the binds so far (each bindByPos, the binds forgotten, directions given by a
  // PL/SQL exchange), and their number when the binds were last held: while they are equal
  // and no held bind is of a long type (whose shape follows its values), every held bind
  // still has the shape the server holds.
  std::uint64_t m_bindEdits = 0;
  std::uint64_t m_bindEditsHeld = 0;
  bool m_heldLong = false;
  // The message of the short call (function 4) from the data flags on, as last written for
  // the cursor, count and commit it holds (length 0: none yet).
  struct ReexecuteMessage {
    std::int16_t cursor = 0;
    bool commit = false;
    std::uint32_t count = 0;
    std::uint8_t length = 0;
    std::uint8_t bytes[5 + 4 * TTCNetWriteBuffer::MAX_VARIABLE] = {};
  };
  ReexecuteMessage m_reexecute;
  // The block plan of the bind rows, made when m_bindEdits was m_rowPlanEdits - 1 (0: none).
  TTCBindRows m_rowPlan;
  std::uint64_t m_rowPlanEdits = 0;
  std::uint64_t m_bindGeneration = 0;
};
