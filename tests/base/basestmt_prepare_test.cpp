// SQLPrepare: what it does in every statement state, the same-text shortcut, the text the driver
// is given under the text workarounds and capabilities, the markers counted, the transaction
// start, the FOR UPDATE retry, resumption, and what a failure leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection/baseinfo.h"
#include "desc_fixture.h"

namespace {

using Log = std::vector<std::string>;

// ODBC declares the text parameter as a non-const SQLCHAR*, so const is stripped just for the
// call. The tests pass string literals here, and writing to one would be undefined behaviour.
SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// Fixture for one statement on one connection. place() writes the statement's fields directly
// instead of reaching a state through API calls, so a row may combine any state number, kind and
// saved text.
class Prepare : public StatementTest {
 protected:
  // SQL_NTS makes SQLPrepare find the length from the terminator. Tests of an explicit or bad
  // length call SQLPrepare themselves.
  SQLRETURN prepare(const char* text) { return stmt->SQLPrepare(sql(text), SQL_NTS); }
  // The statement where a row starts (reset, then placed), with `saved` (may be null) as its
  // saved text.
  void place(std::uint32_t state, std::uint32_t kind, const char* saved) {
    // The reset comes first, so that what the previous row left cannot mix with the fields set
    // below. A failed ASSERT leaves just this helper; the calling test would go on with its row.
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    stmt->m_state = state;
    stmt->m_preparedKind = kind;
    // The statement owns its saved text. The old one is released and the new one is copied with
    // the matching ram allocator, because the code under test frees or replaces it later.
    ramFreeIfSet(stmt->m_savedText);
    stmt->m_savedText = saved != nullptr ? ramAllocStr(saved) : nullptr;
    // Length and pointer go together: a null `saved` gives a null pointer and length 0, the same
    // as a statement that saved nothing.
    stmt->m_savedTextLength = saved != nullptr ? static_cast<SQLINTEGER>(std::strlen(saved)) : 0;
    stmt->compiled.clear();
    // Cleared last, so that calls logged while the row was being set up do not enter the counts
    // the test reads after its own prepare.
    stmt->clearLog();
  }
  // Built from pointer and stored length, not from the terminator, so a wrong m_savedTextLength
  // shows as a wrong text. "(none)" tells a null pointer from an empty text.
  std::string savedText() const {
    return stmt->m_savedText != nullptr
               ? std::string(stmt->m_savedText, static_cast<std::size_t>(stmt->m_savedTextLength))
               : "(none)";
  }
  // Same reading for the analysed text, which is an object with its own length. "(none)" means
  // that no copy was kept.
  std::string keptText() const {
    return stmt->m_preparedText != nullptr
               ? std::string(stmt->m_preparedText->text(), stmt->m_preparedText->length())
               : "(none)";
  }
  // Records are counted from 1. A missing record gives 0, so the comparison in the test fails
  // instead of following a null pointer.
  std::uint16_t messageOf(int record) {
    BaseError* error = stmt->m_errorList.getErrorAtPos(record);
    return error != nullptr ? error->messageNumber() : 0;
  }

  // As a member, the override lives for the whole test and is destroyed before the base fixture,
  // since members of a derived class go before its base.
  TestInfoOverride info;
};

// Each row puts the statement in one state, prepares the same text once and reads from the call
// log which path was taken: compile, shortcut or refusal.
TEST_F(Prepare, InEveryStateAndWithTheSameTextAgain) {
  const char* text = "SELECT a FROM t";
  struct Case {
    std::uint32_t state, kind;
    const char* saved;  // the saved text before the call
    const char* rc;     // "ok" or the SQLSTATE
    int compiles;       // prepareCompile calls
    bool reset;         // the statement was reset first
    std::uint32_t stateAfter;
  };
  // A first prepare (state 0) compiles without a reset, having nothing to clear. Both rows in
  // state 6 are refused with 24000 and change nothing, whichever text was saved. Among the
  // same-text rows, {5, 1} keeps state 5 with no compile, while {5, 2} is reset, compiled once and
  // ends in state 1.
  const Case cases[] = {
      {0, 0, nullptr, "ok", 1, false, 1},
      {1, 1, "SELECT b FROM t", "ok", 1, true, 1},
      {1, 2, "SELECT b FROM t", "ok", 1, true, 1},
      {5, 2, "SELECT b FROM t", "ok", 1, true, 1},
      {6, 1, "SELECT b FROM t", "24000", 0, false, 6},
      {6, 2, text, "24000", 0, false, 6},
      // The same text: kept as it is by a statement that SQLPrepare prepared and that is not
      // inside an execution; prepared again otherwise (after SQLExecDirect too).
      {1, 1, text, "ok", 0, false, 1},
      {5, 1, text, "ok", 0, false, 5},
      {1, 2, text, "ok", 1, true, 1},
      {5, 2, text, "ok", 1, true, 1},
      {2, 1, text, "ok", 1, true, 1},
      {3, 1, text, "ok", 1, true, 1},
      {4, 1, text, "ok", 1, true, 1},
      {2, 2, "SELECT b FROM t", "ok", 1, true, 1},
  };
  for (const Case& c : cases) {
    // A null saved text is spelled "none", because adding a null char pointer to a std::string is
    // undefined.
    SCOPED_TRACE("state " + std::to_string(c.state) + " kind " + std::to_string(c.kind) +
                 " saved " + (c.saved != nullptr ? c.saved : "none"));
    place(c.state, c.kind, c.saved);
    const SQLRETURN rc = prepare(text);
    // Wrapped in std::string to compare characters; two const char* would compare addresses.
    if (std::string(c.rc) == "ok") {
      EXPECT_EQ(rc, SQL_SUCCESS);
      // Holds for the shortcut and for a full prepare. A row that began with kind 2 ends as
      // prepared by SQLPrepare, so the same text given once more could take the shortcut.
      EXPECT_EQ(stmt->m_preparedKind, BasePreparedByPrepare);
      EXPECT_EQ(savedText(), text);
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), c.rc);
      // A refused call leaves the earlier preparation in place, its kind included.
      EXPECT_EQ(stmt->m_preparedKind, c.kind);
    }
    // Zero compiles stand for two outcomes, the shortcut and the refusal; the return code checked
    // above tells them apart.
    EXPECT_EQ(stmt->calls("prepareCompile"), c.compiles);
    EXPECT_EQ(stmt->calls("setToAllocatedState"), c.reset ? 1 : 0);
    EXPECT_EQ(stmt->m_state, c.stateAfter);
  }
}

// Each part starts from prepared, by SQLPrepare, with the same text, which the test above expects
// to compile nothing. A compile here is therefore due to the one condition that was changed.
TEST_F(Prepare, TheSameTextIsPreparedAgainWhereThePlanMayBeGone) {
  const char* text = "SELECT a FROM t";
  // Cursors deleted by a commit, or cursor attributes changed since.
  info.install(conn, {baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_DELETE)});
  place(BaseStmtPrepared, BasePreparedByPrepare, text);
  ASSERT_EQ(prepare(text), SQL_SUCCESS);
  // With SQL_CB_DELETE a commit deletes prepared statements along with cursors, so an unchanged
  // text is no proof that the driver still has its plan.
  EXPECT_EQ(stmt->calls("prepareCompile"), 1);

  // Back to a behaviour that keeps the plan, so that the attribute flag set below is the one
  // reason left to prepare again.
  info.install(conn, {baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_CLOSE)});
  place(BaseStmtPrepared, BasePreparedByPrepare, text);
  stmt->m_stmtOptions.flags |= BaseStmtOptions::CursorAttrsSet;
  ASSERT_EQ(prepare(text), SQL_SUCCESS);
  EXPECT_EQ(stmt->calls("prepareCompile"), 1);
  // The prepare has to clear the flag. If it stayed set, the shortcut would never apply again on
  // this statement.
  EXPECT_EQ(stmt->m_stmtOptions.flags & BaseStmtOptions::CursorAttrsSet, 0u);
  // Now nothing changed: the shortcut applies; a text that differs in case does not.
  place(BaseStmtPrepared, BasePreparedByPrepare, text);
  ASSERT_EQ(prepare(text), SQL_SUCCESS);
  EXPECT_EQ(stmt->calls("prepareCompile"), 0);
  // Both texts are 15 characters long and differ in letter case alone, so the shortcut must
  // compare the characters exactly. The log is not cleared in between: the count goes from 0 to 1
  // by this call.
  ASSERT_EQ(prepare("select a FROM t"), SQL_SUCCESS);
  EXPECT_EQ(stmt->calls("prepareCompile"), 1);
}

// Table of texts against connection words, concurrency and autocommit. Each row prepares once and
// compares the exact text handed to prepareCompile, then what the statement recorded about it.
TEST_F(Prepare, TheTextTheDriverIsGiven) {
  // Stub for the driver's escape translation. It passes over the source clause with skip() and
  // writes the replacement with concat(), so a row's expected text shows where the result was
  // placed.
  conn.nativeEscape = [](NxReplaceString* writer, std::size_t length, EscapeType type,
                         EscapeFunctionType) {
    // A call as it stands; any other clause as "X".
    if (type == EscapeCall) {
      // Copied before skip() and concat(), so the replacement does not depend on where the writer
      // stands afterwards. For "{?= call p(?)}" the clause handed in is "p(?)", and the result is
      // "call p(?)".
      const std::string call = "call " + std::string(writer->text(), length);
      writer->skip(static_cast<std::uint32_t>(length));
      return writer->concat(call.data(), static_cast<std::uint32_t>(call.size()));
    }
    writer->skip(static_cast<std::uint32_t>(length));
    return writer->concat("X", 1);
  };
  // FU says that the driver takes FOR UPDATE; NoFUAuto takes that back while autocommit is on.
  // With both set, the clause is dropped under autocommit 1 and kept under autocommit 0.
  constexpr std::uint32_t FU = BaseConnFlags1::ForUpdate;
  constexpr std::uint32_t NoFUAuto = BaseConnFlags1::NoForUpdateUnderAutocommit;
  struct Case {
    const char* what;
    const char* text;
    std::uint32_t workArounds, workArounds2, flags1, autocommit;
    SQLULEN concurrency;
    bool noScan;
    const char* compiled;  // what prepareCompile was given
    std::uint16_t markers;
    bool forUpdate;      // the statement's "text has FOR UPDATE"
    SQLSMALLINT hidden;  // columns the ORDER BY rewrite added
  };
  // "insert markers" has four question marks but counts 2: the quoted one and the one in the
  // comment are text. "return value" counts 2 although the driver's text shows one, since "?=" is
  // a marker too. "for update not taken" keeps the blank before the removed clause. In "order by
  // numbers" the sort columns c and d are appended as columns 3 and 4 and the ORDER BY uses those
  // numbers, so 2 columns are hidden and DESC stays.
  const Case cases[] = {
      {"plain", "SELECT a FROM t WHERE b = ?", 0, 0, 0, 1, 1, false, "SELECT a FROM t WHERE b = ?",
       1, false, 0},
      {"insert markers", "INSERT INTO t VALUES (?, '?', ?) -- ?", 0, 0, 0, 1, 1, false,
       "INSERT INTO t VALUES (?, '?', ?) -- ?", 2, false, 0},
      {"other verb markers", "EXEC p ?, ?", 0, 0, 0, 1, 1, false, "EXEC p ?, ?", 2, false, 0},
      {"escape", "SELECT {fn UCASE(a)} FROM t WHERE b = ?", 0, 0, 0, 1, 1, false,
       "SELECT  X FROM t WHERE b = ?", 1, false, 0},
      {"return value", "{?= call p(?)}", 0, 0, 0, 1, 1, false, " call p(?)", 2, false, 0},
      {"no scan", "SELECT {fn UCASE(a)} FROM t WHERE b = ?", 0, 0, 0, 1, 1, true,
       "SELECT {fn UCASE(a)} FROM t WHERE b = ?", 1, false, 0},
      {"double to back quotes", "SELECT \"a\" FROM t WHERE b = 'say \"hi\"'", 0x20000, 0, 0, 1, 1,
       false, "SELECT `a` FROM t WHERE b = 'say \"hi\"'", 0, false, 0},
      {"back quotes removed", "SELECT `a` FROM `t` WHERE b = ? AND c = '`x`'", 0, 0x1, 0, 1, 1,
       false, "SELECT a FROM t WHERE b = ? AND c = '`x`'", 1, false, 0},
      {"for update kept", "SELECT a FROM t FOR UPDATE", 0, 0, FU, 1, 1, false,
       "SELECT a FROM t FOR UPDATE", 0, true, 0},
      {"for update not taken", "SELECT a FROM t FOR UPDATE OF a", 0, 0, 0, 1, 1, false,
       "SELECT a FROM t ", 0, true, 0},
      {"for update not under autocommit", "SELECT a FROM t FOR UPDATE", 0, 0, FU | NoFUAuto, 1, 1,
       false, "SELECT a FROM t ", 0, true, 0},
      {"for update in a transaction", "SELECT a FROM t FOR UPDATE", 0, 0, FU | NoFUAuto, 0, 1,
       false, "SELECT a FROM t FOR UPDATE", 0, true, 0},
      {"for update added", "SELECT a FROM t", 0x80000000, 0, FU, 1, 2, false,
       "SELECT a FROM t FOR UPDATE", 0, true, 0},
      {"not added read only", "SELECT a FROM t", 0x80000000, 0, FU, 1, 1, false, "SELECT a FROM t",
       0, false, 0},
      {"not added group by", "SELECT a FROM t GROUP BY a", 0x80000000, 0, FU, 1, 2, false,
       "SELECT a FROM t GROUP BY a", 0, false, 0},
      {"not added union", "SELECT a FROM t UNION SELECT a FROM u", 0x80000000, 0, FU, 1, 2, false,
       "SELECT a FROM t UNION SELECT a FROM u", 0, false, 0},
      {"not added having", "SELECT a FROM t HAVING a > 1", 0x80000000, 0, FU, 1, 2, false,
       "SELECT a FROM t HAVING a > 1", 0, false, 0},
      {"not added intersect", "SELECT a FROM t INTERSECT SELECT a FROM u", 0x80000000, 0, FU, 1, 2,
       false, "SELECT a FROM t INTERSECT SELECT a FROM u", 0, false, 0},
      {"not added without driver", "SELECT a FROM t", 0x80000000, 0, 0, 1, 2, false,
       "SELECT a FROM t", 0, false, 0},
      {"not added under autocommit", "SELECT a FROM t", 0x80000000, 0, FU | NoFUAuto, 1, 2, false,
       "SELECT a FROM t", 0, false, 0},
      {"not added to an update", "UPDATE t SET a = 1", 0x80000000, 0, FU, 1, 2, false,
       "UPDATE t SET a = 1", 0, false, 0},
      {"order by numbers", "SELECT a, b FROM t ORDER BY c DESC, d", 0x40000000, 0, 0, 1, 1, false,
       "SELECT a, b ,c,d FROM t ORDER BY 3 DESC,4 ", 0, false, 2},
      {"order by under star", "SELECT * FROM t ORDER BY c", 0x40000000, 0, 0, 1, 1, false,
       "SELECT * FROM t ORDER BY c", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Among these texts, "{?= call" alone has a question mark as its second character; the others
    // start with a verb.
    const bool returnsValue = c.text[1] == '?';
    place(BaseStmtAllocated, BaseNothingPrepared, nullptr);
    conn.m_workArounds = c.workArounds;
    conn.m_workArounds2 = c.workArounds2;
    // Just the two bits under test are replaced. Other bits of the word, such as the mark of an
    // open transaction, stay as they stand.
    conn.m_flags1 = (conn.m_flags1 & ~(FU | NoFUAuto)) | c.flags1;
    conn.m_autocommit = c.autocommit;
    stmt->m_stmtOptions.concurrency = c.concurrency;
    // Set or cleared explicitly in each row, because all rows share one statement and the option
    // of the "no scan" row must not reach the next.
    stmt->m_stmtOptions.flags = c.noScan ? (stmt->m_stmtOptions.flags | BaseStmtOptions::NoScan)
                                         : (stmt->m_stmtOptions.flags & ~BaseStmtOptions::NoScan);
    ASSERT_EQ(prepare(c.text), SQL_SUCCESS) << firstState(stmt->m_errorList);
    // Comparing the whole list also proves that there was one compile and no second attempt.
    ASSERT_EQ(stmt->compiled, (std::vector<std::string>{c.compiled}));
    EXPECT_EQ(stmt->m_paramMarkers, c.markers);
    // The mark follows the application's text or an added clause. It is set even where the clause
    // was cut from what the driver got, as in "for update not taken".
    EXPECT_EQ((stmt->m_flags2 & BaseStmtFlags2::ForUpdate) != 0, c.forUpdate);
    EXPECT_EQ(stmt->m_hiddenColumns, c.hidden);
    EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
    // The application's own text is what is saved for preparing again.
    EXPECT_EQ(savedText(), c.text);
    // The analysed text is kept for textual binding, its markers where the text has them.
    if (c.markers == 0) {
      // Without markers there is nothing to substitute later, so no copy is made.
      EXPECT_EQ(keptText(), "(none)");
    } else {
      // ASSERT, because the loop below indexes into this text and dereferences m_preparedText.
      ASSERT_EQ(keptText(), c.compiled);
      // The return value's marker is counted by the statement but is not in the kept text: for "
      // call p(?)" that is 1 + 1 = 2.
      ASSERT_EQ(stmt->m_preparedText->markerCount() + (returnsValue ? 1 : 0), c.markers);
      for (std::uint32_t i = 0; i < stmt->m_preparedText->markerCount(); ++i) {
        // Positions are zero-based offsets into the kept, rewritten text, not the application's.
        // In "SELECT a FROM t WHERE b = ?" the marker is at 26.
        EXPECT_EQ(keptText()[stmt->m_preparedText->markerPosition(i)], '?') << i;
      }
    }
    if (returnsValue) {
      EXPECT_NE(stmt->m_flags1 & BaseStmtFlags1::ReturnValueMarker, 0u);
      EXPECT_NE(stmt->m_clauses & BaseStmtClauses::ProcedureCall, 0u);
    }
  }
  conn.m_flags1 &= ~(FU | NoFUAuto);
  conn.m_workArounds = 0;
  conn.m_workArounds2 = 0;
}

TEST_F(Prepare, ADoubleQuoteInsideAMultiByteCharacterIsLeftAlone) {
  // A UTF-8 connection: 0xC3 starts a two-byte character, whose second byte is taken whole.
  conn.m_unicodeInfo.mode1 = 2;
  conn.m_workArounds = 0x20000;
  // The bytes are quote, a, 0xC3, 0x22, quote. The lead byte alone decides that 0x22 is skipped,
  // although it is no valid continuation byte, so the outer quotes change and the inner one stays.
  ASSERT_EQ(prepare("SELECT \"a\xC3\x22\" FROM t"), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"SELECT `a\xC3\x22` FROM t"}));
  conn.m_workArounds = 0;
  conn.m_unicodeInfo.mode1 = 0;
}

// Markers are still counted, but the kept copy serves textual binding, which a driver that binds
// parameters itself does not need.
TEST_F(Prepare, NativeParameterBindingKeepsNoTextCopy) {
  conn.m_flags1 |= BaseConnFlags1::NativeParameterBinding;
  ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_paramMarkers, 1);
  EXPECT_EQ(keptText(), "(none)");
  conn.m_flags1 &= ~BaseConnFlags1::NativeParameterBinding;
}

TEST_F(Prepare, MarkersUpToTheLimitOfParameterNumbers) {
  // ODBC numbers parameters with 16 bits, so 65535 is the last usable number. A count of 65536
  // would wrap to 0 in the 16-bit m_paramMarkers and must be refused instead.
  for (std::uint32_t count : {65535u, 65536u}) {
    SCOPED_TRACE(count);
    std::string text = "SELECT ?";
    // The text starts with one marker and the loop adds count - 1, which gives exactly `count`.
    for (std::uint32_t i = 1; i < count; ++i) text += ",?";
    place(BaseStmtAllocated, BaseNothingPrepared, nullptr);
    const SQLRETURN rc = prepare(text.c_str());
    if (count == 65535) {
      ASSERT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(stmt->m_paramMarkers, 65535);
    } else {
      ASSERT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), "HY000");
      // HY000 is the general state, so the message number is what tells this refusal from other
      // errors.
      EXPECT_EQ(messageOf(1), 6092);
      EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
      EXPECT_EQ(stmt->calls("prepareCompile"), 0);
    }
  }
}

TEST_F(Prepare, ATransactionStartsWhenAutocommitIsOff) {
  conn.m_autocommit = 0;
  ASSERT_EQ(prepare("UPDATE t SET a = 1"), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("startTransaction"), 1);
  EXPECT_NE(conn.m_flags1 & BaseConnFlags1::LocalTransactionOpen, 0u);
  // The transaction started before the driver compiled the text.
  conn.clearLog();
  conn.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
  // -1 means that the hook never ran, and 0 would mean that the compile came before the
  // transaction started. The hook holds a reference to this local, so it is removed before the
  // test ends.
  int startsBeforeCompile = -1;
  stmt->onHook("prepareCompile", [&] { startsBeforeCompile = conn.calls("startTransaction"); });
  ASSERT_EQ(prepare("UPDATE t SET a = 2"), SQL_SUCCESS);
  EXPECT_EQ(startsBeforeCompile, 1);
  // Once open, no other start.
  ASSERT_EQ(prepare("UPDATE t SET a = 3"), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("startTransaction"), 1);
  stmt->onHook("prepareCompile", nullptr);

  // A driver that cannot start one fails the prepare before it compiles anything.
  conn.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
  // The answer makes the hook fail; postError supplies the error record whose state is checked
  // below.
  conn.answer("startTransaction", NxFailure);
  conn.onHook("startTransaction", postError);
  stmt->clearLog();
  EXPECT_EQ(prepare("UPDATE t SET a = 4"), SQL_ERROR);
  // Exactly one record: the failing prepare adds none of its own to what the driver posted.
  EXPECT_EQ(states(stmt->m_errorList), (std::vector<std::string>{"HY000"}));
  EXPECT_EQ(stmt->calls("prepareCompile"), 0);
  // The statement still held "a = 3" from before. The failed prepare has dropped it without
  // putting the new text in its place.
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(savedText(), "(none)");
  conn.answer("startTransaction", NxSuccess);
  conn.onHook("startTransaction", nullptr);

  // Autocommit on: none.
  conn.m_autocommit = 1;
  conn.clearLog();
  ASSERT_EQ(prepare("UPDATE t SET a = 5"), SQL_SUCCESS);
  EXPECT_EQ(conn.calls("startTransaction"), 0);
}

// The workaround appends FOR UPDATE to a plain SELECT under a locking concurrency. A driver that
// refuses the result gets the text once more without the addition.
TEST_F(Prepare, AddedForUpdateIsDroppedWhenTheDriverRefusesTheText) {
  conn.m_workArounds = 0x80000000;
  conn.m_flags1 |= BaseConnFlags1::ForUpdate;
  stmt->m_stmtOptions.concurrency = SQL_CONCUR_LOCK;
  stmt->refuseText = "FOR UPDATE";
  ASSERT_EQ(prepare("SELECT a FROM t"), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled,
            (std::vector<std::string>{"SELECT a FROM t FOR UPDATE", "SELECT a FROM t"}));
  // The statement is reset between the attempts, and a single entrance and exit pair encloses
  // both, so the retry is part of one driver call.
  EXPECT_EQ(stmt->log(), (Log{"driverStandardEntrance", "prepareCompile", "setToAllocatedState",
                              "prepareCompile", "driverStandardExit"}));
  // The refusal of the first attempt is forgotten; the text has no FOR UPDATE now.
  EXPECT_EQ(stmt->m_errorList.recordCount(), 0);
  EXPECT_EQ(stmt->m_flags2 & BaseStmtFlags2::ForUpdate, 0u);
  EXPECT_EQ(stmt->m_state, BaseStmtPrepared);

  // A FOR UPDATE of the application's own is not retried.
  place(BaseStmtAllocated, BaseNothingPrepared, nullptr);
  // The driver still refuses the clause. The application asked for it here, so dropping it
  // silently would change the meaning of the statement; the error is returned after one attempt.
  EXPECT_EQ(prepare("SELECT a FROM t FOR UPDATE"), SQL_ERROR);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"SELECT a FROM t FOR UPDATE"}));
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  conn.m_workArounds = 0;
  conn.m_flags1 &= ~BaseConnFlags1::ForUpdate;
}

// Every row starts with an older text prepared, so the checks also show that a failed prepare
// discards that text and does not fall back to it.
TEST_F(Prepare, AFailureLeavesTheStatementAllocated) {
  struct Case {
    const char* what;
    const char* text;
    const char* fail;  // the hook that fails, or null
    const char* state;
  };
  const Case cases[] = {
      {"driver refuses", "SELECT a FROM t", "prepareCompile", "HY000"},
      {"escape clause", "SELECT {fn NOSUCH(a)} FROM t", nullptr, "42000"},
      {"current of without a name", "DELETE FROM t WHERE CURRENT OF", nullptr, "42000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(BaseStmtPrepared, BasePreparedByPrepare, "SELECT b FROM t");
    stmt->script().failAt.clear();
    // The number says which call fails, counted since the log was last cleared; 1 is the first
    // prepareCompile of this row.
    if (c.fail != nullptr) stmt->script().failAt[c.fail] = 1;
    EXPECT_EQ(prepare(c.text), SQL_ERROR);
    EXPECT_EQ(firstState(stmt->m_errorList), c.state);
    EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
    EXPECT_EQ(stmt->m_preparedKind, BaseNothingPrepared);
    EXPECT_EQ(savedText(), "(none)");
    EXPECT_EQ(keptText(), "(none)");
  }
  stmt->script().failAt.clear();
  // Bad arguments.
  EXPECT_EQ(stmt->SQLPrepare(nullptr, SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY009");
  EXPECT_EQ(stmt->SQLPrepare(sql("SELECT a FROM t"), -5), SQL_ERROR);
  // -5 is neither a length nor SQL_NTS (-3), the one negative value accepted here.
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  // place() last cleared the log for the final table row, so this zero covers that row's CURRENT
  // OF refusal as well as the two calls with bad arguments.
  EXPECT_EQ(stmt->calls("prepareCompile"), 0);
}

TEST_F(Prepare, AnExplicitLengthTakesOnlyThatMuchOfTheText) {
  const char text[] = "SELECT a FROM tXYZ";
  // 15 takes everything up to the "t"; "XYZ" is still in the buffer right behind it.
  ASSERT_EQ(stmt->SQLPrepare(sql(text), 15), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"SELECT a FROM t"}));
  EXPECT_EQ(savedText(), "SELECT a FROM t");
  // The source holds 'X' at this index, so the saved copy must get a terminator of its own to be
  // usable as a C string.
  EXPECT_EQ(stmt->m_savedText[15], '\0');
}

TEST_F(Prepare, ADriverStillPreparingResumesWhereItStopped) {
  // Two unfinished answers before the hook completes. The application repeats the same SQLPrepare
  // call until it gets something other than SQL_STILL_EXECUTING.
  stmt->script().pending["prepareCompile"] = 2;
  const char* text = "SELECT a FROM t WHERE b = ?";
  EXPECT_EQ(prepare(text), SQL_STILL_EXECUTING);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(prepare(text), SQL_STILL_EXECUTING);
  EXPECT_EQ(prepare(text), SQL_SUCCESS);
  // Three hook calls, two of them unfinished, but the text is recorded once: a repeated call
  // continues the step and does not analyse or submit the text afresh.
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{text}));
  EXPECT_EQ(stmt->calls("prepareCompile"), 3);
  // Depth 0 means that no saved step is left for a later call to resume by mistake.
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
  EXPECT_EQ(stmt->m_paramMarkers, 1);
  EXPECT_EQ(savedText(), text);
}

TEST_F(Prepare, TheDescribedResultAndTheBookmarkColumnGetTheirFacts) {
  stmt->script().columns = {TestColumn{"ID", SQL_BIGINT, 8}};
  // Describes the result while compiling, like a driver that knows its columns at prepare time. An
  // ASSERT inside the lambda ends the lambda, not the test.
  stmt->onHook("prepareCompile", [&] { ASSERT_EQ(stmt->calcNumResultCols(), NxSuccess); });
  stmt->m_stmtOptions.useBookmarks = SQL_UB_ON;
  ASSERT_EQ(prepare("SELECT ID FROM t"), SQL_SUCCESS);
  // The default precision of a BIGINT column; the bookmark a 4-byte integer.
  EXPECT_EQ(stmt->m_ird->record(1)->m_precision, 19);
  // Record 0 is the bookmark column. The cast gives access to the fields that only implementation
  // row records have.
  const auto* bookmark = static_cast<BaseIRDRecord*>(stmt->m_ird->record(0));
  EXPECT_EQ(bookmark->m_type, SQL_INTEGER);
  EXPECT_EQ(bookmark->m_length, 4u);
  EXPECT_EQ(bookmark->m_precision, 4);
  EXPECT_EQ(bookmark->m_irdFlags & BaseIRDRecord::KeyColumn, 0u);
  stmt->onHook("prepareCompile", nullptr);
}

}  // namespace
