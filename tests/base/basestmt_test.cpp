// The statement handle: what SQLFreeStmt, SQLCloseCursor and SQLCancel do in every state, the
// exit's diagnostic header and SQL_NO_DATA rule, the statement locks, what the connection does
// to its statements (attributes pushed, disconnect), and the resumable call chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/basenum_digits.h"
#include "desc_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Runs the ODBC statement handle through its life on top of a scripted driver and checks what each
// call leaves behind. A test usually writes a starting state straight into the statement, makes
// one ODBC call, then compares the return code, the diagnostics, the new state and the log of
// driver hooks. Calls without an entry point of their own run through a helper that opens and
// closes the standard bracket around a body. Statement, connection and environment come from the
// base fixture and keep their settings between table rows, so rows set again what they depend on.
// Later tests call the resumable steps and the value conversions directly.
class Statements : public StatementTest {
 protected:
  // Puts the statement where a table row starts: a state, a prepared kind, a result described
  // with `columns` columns, and no hook calls logged.
  void place(TestStatement* statement, std::uint32_t state, std::uint32_t kind, int columns) {
    // Members are written directly, so a test can reach a state without the calls that normally
    // lead there. The verb follows from the column count: with columns the statement counts as a
    // SELECT, without them as an INSERT. Clearing the log has to stay last, so that anything
    // recorded during this setup is missing from the logs and call counts a test compares.
    statement->m_state = state;
    statement->m_preparedKind = kind;
    statement->deleteFields();
    std::vector<TestColumn> described;
    for (int i = 0; i < columns; ++i) described.push_back(TestColumn{"C", SQL_INTEGER, 4});
    statement->script().columns = described;
    statement->m_verb = columns > 0 ? NxVerbSelect : NxVerbInsert;
    statement->clearLog();
  }
  void setOdbc2(bool odbc2) {
    // The version belongs to the environment, not to the statement, so it holds for later calls
    // until it is set again; a test that mixes versions has to set it before each part. The number
    // itself travels in the pointer argument.
    driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                             reinterpret_cast<SQLPOINTER>(odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3), 0);
  }
  // A statement call of function `functionId` that runs `body` between the brackets.
  template <typename Body>
  SQLRETURN call(TestStatement* statement, std::uint16_t functionId, Body body) {
    // When the entrance fails the body is skipped, but the exit still runs, because it also undoes
    // a partly completed entrance. Every path therefore pairs one entrance with one exit.
    if (statement->standardEntrance(functionId, 0) != NxSuccess) {
      return statement->standardExit(SQL_ERROR, 0);
    }
    return statement->standardExit(body(), 0);
  }
};

TEST_F(Statements, FreeCloseAndCancelMoveTheStateAsTheTableSays) {
  // The new state, or the SQLSTATE of the refusal (the state then stays).
  struct Case {
    // The numbers are raw state and kind values. In the close column kind 1 ends in state 1, while
    // kinds 0, 2 and 3 end in state 0.
    std::uint32_t state, kind;
    int columns;
    const char* close;        // SQLFreeStmt(SQL_CLOSE)
    const char* closeCursor;  // SQLCloseCursor
    const char* cancel3;      // SQLCancel, ODBC 3, idle
    const char* cancel2;      // SQLCancel, ODBC 2, idle
  };
  // SQLCloseCursor succeeds only in state 6 with columns: the row {6, 3, 0} is refused with 24000
  // because it has none. Under ODBC 3 a cancel moves only states 2, 3 and 4 and leaves 0, 1, 5 and
  // 6 without a warning; under ODBC 2 each row reports 01S05. Cancel is not the same as close: {1,
  // 2, 1} closes to state 0 but stays in state 1 when cancelled.
  const Case cases[] = {
      {0, 0, 0, "0", "24000", "0", "0 01S05"},       {1, 1, 1, "1", "24000", "1", "1 01S05"},
      {1, 2, 1, "0", "24000", "1", "1 01S05"},       {2, 1, 0, "1", "24000", "1 01S05", "1 01S05"},
      {2, 2, 0, "0", "24000", "0 01S05", "0 01S05"}, {3, 2, 0, "0", "24000", "0 01S05", "0 01S05"},
      {4, 1, 0, "1", "24000", "1 01S05", "1 01S05"}, {5, 2, 0, "0", "24000", "5", "0 01S05"},
      {5, 1, 0, "1", "24000", "5", "1 01S05"},       {6, 1, 2, "1", "1", "6", "1 01S05"},
      {6, 2, 2, "0", "0", "6", "0 01S05"},           {6, 3, 0, "0", "24000", "6", "0 01S05"},
  };
  // Folds return code, state and first diagnostic into one string to compare with the table. An
  // error gives the SQLSTATE alone, such as "24000"; success gives the state, such as "6"; success
  // with information gives both, such as "0 01S05".
  auto outcome = [](TestStatement* s, SQLRETURN rc) {
    std::string result = rc == SQL_ERROR ? stateOf(s->m_errorList, 1) : std::to_string(s->m_state);
    if (rc == SQL_SUCCESS_WITH_INFO) result += " " + stateOf(s->m_errorList, 1);
    return result;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " kind " + std::to_string(c.kind));
    // The row is placed again before each call, since the call before it may have moved the state,
    // dropped the result or changed the prepared kind.
    place(stmt, c.state, c.kind, c.columns);
    EXPECT_EQ(outcome(stmt, stmt->SQLFreeStmt(SQL_CLOSE)), c.close);
    place(stmt, c.state, c.kind, c.columns);
    EXPECT_EQ(outcome(stmt, stmt->SQLCloseCursor()), c.closeCursor);
    setOdbc2(false);
    place(stmt, c.state, c.kind, c.columns);
    EXPECT_EQ(outcome(stmt, stmt->SQLCancel()), c.cancel3);
    setOdbc2(true);
    place(stmt, c.state, c.kind, c.columns);
    EXPECT_EQ(outcome(stmt, stmt->SQLCancel()), c.cancel2);
    // The other options change no state.
    setOdbc2(false);
    for (int option : {SQL_UNBIND, SQL_RESET_PARAMS, 4}) {
      place(stmt, c.state, c.kind, c.columns);
      EXPECT_EQ(stmt->SQLFreeStmt(static_cast<SQLUSMALLINT>(option)), SQL_SUCCESS) << option;
      EXPECT_EQ(stmt->m_state, c.state) << option;
    }
  }
}

TEST_F(Statements, ClosingKeepsAPreparedStatementAndDropsAnyOtherText) {
  place(stmt, BaseStmtResultOpen, BasePreparedByPrepare, 1);
  // Makes the statement look as if a long column had been read part of the way, so that the checks
  // after the close can tell a reset from values that were zero all along.
  stmt->m_piece.sourceOffset = 100;
  stmt->m_piece.outputOffset = 100;
  stmt->m_lastReadColumn = 2;
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  // The whole log is compared, so this also proves that a prepared statement's parameters are not
  // unbound: unbindParams would show up as a further entry.
  EXPECT_EQ(stmt->log(),
            (Log{"driverStandardEntrance", "setToPreparedState", "driverStandardExit"}));
  // The next execution reads long columns from their start.
  EXPECT_FALSE(stmt->m_piece.started());
  EXPECT_EQ(stmt->m_lastReadColumn, 0);

  place(stmt, BaseStmtResultOpen, BaseExecDirectText, 1);
  stmt->m_rowCountSum = 3;
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  // For directly executed text the parameters are unbound before the driver goes back to the
  // allocated state, and both steps lie inside the driver's entrance and exit hooks.
  EXPECT_EQ(stmt->log(), (Log{"driverStandardEntrance", "unbindParams", "setToAllocatedState",
                              "driverStandardExit"}));
  EXPECT_EQ(stmt->m_preparedKind, BaseNothingPrepared);
  EXPECT_EQ(stmt->m_ird->highestRecord(), 0);
  EXPECT_EQ(stmt->m_numResultCols, 0);

  // A failing driver step fails the call and stops the reset.
  place(stmt, BaseStmtResultOpen, BaseExecDirectText, 1);
  // The number says which call of the hook fails, so 1 fails the first one. The state is expected
  // to stay at the open result, because it may change only after the driver step has succeeded.
  stmt->script().failAt["setToAllocatedState"] = 1;
  EXPECT_EQ(stmt->SQLFreeStmt(SQL_CLOSE), SQL_ERROR);
  EXPECT_EQ(stateOf(stmt->m_errorList, 1), "HY000");
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
}

TEST_F(Statements, UnbindingAndResettingParametersClearTheBindings) {
  char data[4];
  SQLLEN length = 0;
  // Only record 2 is set, which makes the highest record 2 and leaves record 1 as an unbound gap.
  // The unbind has to bring the count down to 0, not merely clear the one bound record.
  ASSERT_EQ(stmt->m_ard.load()->SQLSetDescRec(2, SQL_C_CHAR, 0, 4, 0, 0, data, &length, &length),
            SQL_SUCCESS);
  ASSERT_EQ(stmt->m_apd.load()->SQLSetDescRec(1, SQL_C_CHAR, 0, 4, 0, 0, data, &length, &length),
            SQL_SUCCESS);
  // Gives the implementation descriptor a record 1, so that the later check finds a record whose
  // parameter type has gone back to unknown.
  ASSERT_EQ(stmt->m_ipd->setCount(1), NxSuccess);
  stmt->clearLog();
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_UNBIND), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 0);
  // Nothing is bound: the next fetch has no binding to take over.
  EXPECT_EQ(stmt->m_flags1 & BaseStmtFlags1::Rebind, 0u);
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_apd.load()->highestRecord(), 0);
  EXPECT_EQ(stmt->m_apd.load()->record(0)->m_dataPtr, nullptr);
  EXPECT_EQ(static_cast<BaseIPDRecord*>(stmt->m_ipd->record(1))->m_paramType,
            SQL_PARAM_TYPE_UNKNOWN);
  EXPECT_EQ(stmt->calls("unbindParams(reset)"), 1);

  // WorkArounds2 0x10 keeps the parameters; WorkArounds 0x20 makes SQL_CLOSE unbind.
  ASSERT_EQ(stmt->m_apd.load()->SQLSetDescRec(1, SQL_C_CHAR, 0, 4, 0, 0, data, &length, &length),
            SQL_SUCCESS);
  conn.m_workArounds2 = 0x10;
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_apd.load()->highestRecord(), 1);
  // Empty records are enough here, because only the record count shows whether SQL_CLOSE also
  // unbound the columns: it goes from 3 to 0.
  ASSERT_EQ(stmt->m_ard.load()->setCount(3), NxSuccess);
  conn.m_workArounds = 0x20;
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ard.load()->highestRecord(), 0);
}

TEST_F(Statements, DropDestroysTheStatementOnceInEveryState) {
  for (std::uint32_t state = 0; state <= 6; ++state) {
    SCOPED_TRACE(state);
    TestStatement* doomed = newStatement();
    // Pairs each state with a plausible kind and result: state 1 gets kind 1, the others kind 2,
    // and only state 6 gets a column.
    place(doomed, state, state == 1 ? 1 : 2, state == 6 ? 1 : 0);
    const int before = conn.statementsDestroyed.load();
    // Both counters are read just before the drop, since the list also holds the fixture's own
    // statement. The drop must destroy and unlist exactly one; after it the pointer is dead and
    // only the connection may be asked.
    const std::uint32_t listed = conn.m_statements.count();
    EXPECT_EQ(doomed->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(conn.statementsDestroyed.load(), before + 1);
    EXPECT_EQ(conn.m_statements.count(), listed - 1);
  }
  // A statement whose reset fails stays.
  place(stmt, BaseStmtResultOpen, BaseExecDirectText, 1);
  // A drop reaches the driver under a hook name of its own, so a failure scripted for the plain
  // setToAllocatedState would not match here. Only the first call fails, which lets the second
  // drop go through and shows that the failed one left the statement usable.
  stmt->script().failAt["setToAllocatedState(drop)"] = 1;
  const int before = conn.statementsDestroyed.load();
  EXPECT_EQ(stmt->SQLFreeStmt(SQL_DROP), SQL_ERROR);
  EXPECT_EQ(conn.statementsDestroyed.load(), before);
  EXPECT_EQ(stmt->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
  EXPECT_EQ(conn.statementsDestroyed.load(), before + 1);
}

TEST_F(Statements, TheExitSetsTheHeaderAndAnswersNoDataForUntouchedRows) {
  struct Case {
    const char* name;
    bool odbc2;
    std::uint16_t functionId;
    NxSqlVerb verb;
    SQLLEN rows;
    SQLRETURN rc, expected;
    SQLLEN headerRows;
    const char* dynamicFunction;
  };
  // SQL_NO_DATA needs several things at once: ODBC 3, an executing function, a verb that modifies
  // rows, a count of 0 and a call that did not fail. Most rows break one of these. A warning does
  // not prevent it: the SQLParamData row turns SQL_SUCCESS_WITH_INFO into SQL_NO_DATA. The header
  // is checked apart from this, so SQLMoreResults reports its 7 rows while SQLFreeStmt reports 0
  // for the same statement.
  const Case cases[] = {
      {"ODBC 3 UPDATE of 0 rows", false, BASE_API_SQLEXECUTE, NxVerbUpdate, 0, SQL_SUCCESS,
       SQL_NO_DATA, 0, "UPDATE WHERE"},
      {"ODBC 2 UPDATE of 0 rows", true, BASE_API_SQLEXECUTE, NxVerbUpdate, 0, SQL_SUCCESS,
       SQL_SUCCESS, 0, "UPDATE WHERE"},
      {"ODBC 3 DELETE of 4 rows", false, BASE_API_SQLEXECDIRECT, NxVerbDelete, 4, SQL_SUCCESS,
       SQL_SUCCESS, 4, "DELETE WHERE"},
      {"ODBC 3 INSERT of 0 rows in SQLParamData", false, BASE_API_SQLPARAMDATA, NxVerbInsert, 0,
       SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, 0, ""},
      {"ODBC 3 SELECT of 0 rows", false, BASE_API_SQLEXECUTE, NxVerbSelect, 0, SQL_SUCCESS,
       SQL_SUCCESS, 0, "SELECT CURSOR"},
      {"ODBC 3 UPDATE that failed", false, BASE_API_SQLEXECUTE, NxVerbUpdate, 0, SQL_ERROR,
       SQL_ERROR, 0, "UPDATE WHERE"},
      {"SQLMoreResults", false, BASE_API_SQLMORERESULTS, NxVerbUpdate, 7, SQL_SUCCESS, SQL_SUCCESS,
       7, ""},
      {"any other function", false, BASE_API_SQLFREESTMT, NxVerbUpdate, 7, SQL_SUCCESS, SQL_SUCCESS,
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setOdbc2(c.odbc2);
    stmt->m_verb = c.verb;
    stmt->m_rowCountSum = c.rows;
    EXPECT_EQ(call(stmt, c.functionId, [&] { return c.rc; }), c.expected);
    // Starts at -1 so that an expected count of 0 proves the field was written. Record number 0 in
    // the calls below addresses the diagnostic header.
    SQLLEN rows = -1;
    SQLSMALLINT length = 0;
    ASSERT_EQ(stmt->m_errorList.SQLGetDiagField(0, SQL_DIAG_ROW_COUNT, &rows, 0, &length),
              SQL_SUCCESS);
    EXPECT_EQ(rows, c.headerRows);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(sizeof(SQLLEN)));
    char function[32] = {};
    ASSERT_EQ(stmt->m_errorList.SQLGetDiagField(0, SQL_DIAG_DYNAMIC_FUNCTION, function,
                                                sizeof function, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(function, c.dynamicFunction);
  }
  // Warnings alone make success with information.
  EXPECT_EQ(call(stmt, BASE_API_SQLFREESTMT,
                 [] {
                   postWarning();
                   return SQL_SUCCESS;
                 }),
            SQL_SUCCESS_WITH_INFO);
  // The cursor row count stays only where the driver keeps it for the cursor type.
  for (std::uint32_t mask : {0u, 0x200u}) {
    conn.m_forwardOnlyCursorMask = mask;
    // Verb and row count are still those of the table's last row, an UPDATE of 7 rows under ODBC
    // 3. That is why SQLExecute ends in SQL_SUCCESS here; a count of 0 would turn it into
    // SQL_NO_DATA.
    EXPECT_EQ(call(stmt, BASE_API_SQLEXECUTE,
                   [&] {
                     // Set inside the bracket, because the exit decides whether the count
                     // survives: with mask 0 it is cleared to 0, with 0x200 it stays 12.
                     stmt->m_errorList.m_cursorRowCount = 12;
                     return SQL_SUCCESS;
                   }),
              SQL_SUCCESS);
    EXPECT_EQ(stmt->m_errorList.m_cursorRowCount, mask != 0 ? 12 : 0);
  }
}

TEST_F(Statements, TheBracketBalancesWhateverFailsAndNestsWithoutLocking) {
  // Stands for a list that was already installed on this thread when the statement is called. Each
  // finished bracket has to put it back, whether the call succeeded or failed.
  BaseErrorList outer(nullptr);
  NxErrorKeeper::setErrorList(&outer);
  // A failing driver entrance: the call fails, the exit undoes what was taken (its own hook does
  // not run, its entrance having failed); the thread's list comes back.
  stmt->script().failAt["driverStandardEntrance"] = 1;
  EXPECT_EQ(call(stmt, BASE_API_SQLFREESTMT, [] { return SQL_SUCCESS; }), SQL_ERROR);
  EXPECT_EQ(NxErrorKeeper::currentList(), &outer);
  EXPECT_EQ(stmt->functionInProgress(), BASE_API_NONE);
  // A failing driver exit fails a call that succeeded.
  stmt->script().failAt["driverStandardExit"] = 1;
  EXPECT_EQ(call(stmt, BASE_API_SQLFREESTMT, [] { return SQL_SUCCESS; }), SQL_ERROR);
  // A nested call takes nothing and leaves the outer call's state alone.
  EXPECT_EQ(call(stmt, BASE_API_SQLFREESTMT,
                 [&] {
                   // The inner call uses another function id and fails on purpose. Afterwards the
                   // statement must still name the outer function, and the outer call must still
                   // end in its own SQL_SUCCESS.
                   EXPECT_EQ(call(stmt, BASE_API_SQLCLOSECURSOR, [] { return SQL_ERROR; }),
                             SQL_ERROR);
                   EXPECT_EQ(stmt->functionInProgress(), BASE_API_SQLFREESTMT);
                   EXPECT_EQ(NxErrorKeeper::currentList(), &stmt->m_errorList);
                   return SQL_SUCCESS;
                 }),
            SQL_SUCCESS);
  EXPECT_EQ(NxErrorKeeper::currentList(), &outer);
  // The list is a local object, so the thread has to let go of it before it goes out of scope;
  // otherwise the thread would keep a dangling pointer.
  NxErrorKeeper::giveUpErrorList();
}

TEST_F(Statements, StatementLocksExistOnlyForThreadedApplicationsUnderThreadSafe) {
  struct Case {
    bool applicationThreads;
    std::uint32_t capability;
    bool locks;
  };
  // Both conditions have to hold: an application that uses threads and the ThreadSafe capability.
  // Each of the other rows lacks one of them.
  const Case cases[] = {{true, ThreadSafe, true},
                        {false, ThreadSafe, false},
                        {true, ThreadPerConnection, false},
                        {true, ThreadPerDriver, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.applicationThreads) + " " + std::to_string(c.capability));
    conn.setThreadCapability(c.capability);
    if (c.applicationThreads) {
      conn.m_flags1 |= BaseConnFlags1::ApplicationUsingThreads;
    } else {
      conn.m_flags1 &= ~BaseConnFlags1::ApplicationUsingThreads;
    }
    // The settings are read from a statement created after they were changed, so each row makes a
    // new one instead of looking at the fixture's.
    TestStatement* made = newStatement();
    EXPECT_EQ(made->callLock().isDisabled(), !c.locks);
    EXPECT_EQ(made->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
  }
}

TEST_F(Statements, CancellingAnIdleStatementByVersionStateAndPendingOperation) {
  struct Case {
    bool odbc2;
    std::uint32_t state;
    bool pending;
    bool asyncCancelFails;
    SQLRETURN rc;
    const char* record;  // "" none
    bool closed;
  };
  // A pending operation takes precedence over version and state: the cancel goes to cancelAsyncOp,
  // and the statement stays in state 6 under both versions. Without one, state 5 shows the
  // difference between versions: ODBC 3 leaves it alone, ODBC 2 closes it with 01S05.
  const Case cases[] = {
      {false, 5, false, false, SQL_SUCCESS, "", false},
      {true, 5, false, false, SQL_SUCCESS_WITH_INFO, "01S05", true},
      {false, 3, false, false, SQL_SUCCESS_WITH_INFO, "01S05", true},
      {false, 4, false, false, SQL_SUCCESS_WITH_INFO, "01S05", true},
      {false, 2, false, false, SQL_SUCCESS_WITH_INFO, "01S05", true},
      {false, 6, true, false, SQL_SUCCESS, "", false},
      {true, 6, true, false, SQL_SUCCESS, "", false},
      {false, 6, true, true, SQL_ERROR, "HY000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.odbc2 ? "ODBC 2" : "ODBC 3") + " state " + std::to_string(c.state) +
                 (c.pending ? " pending" : ""));
    setOdbc2(c.odbc2);
    place(stmt, c.state, BaseExecDirectText, 0);
    stmt->setOperationPending(c.pending);
    // Taking the current count plus one makes the next call the failing one, whatever number of
    // calls has been logged so far.
    if (c.asyncCancelFails)
      stmt->script().failAt["cancelAsyncOp"] = stmt->calls("cancelAsyncOp") + 1;
    // Twice: a second cancel behaves as the first.
    for (int round = 0; round < 2; ++round) {
      if (round == 1) place(stmt, c.state, BaseExecDirectText, 0);
      if (round == 1) stmt->setOperationPending(c.pending);
      EXPECT_EQ(stmt->SQLCancel(), c.rc);
      EXPECT_EQ(stmt->m_errorList.recordCount() > 0 ? stateOf(stmt->m_errorList, 1) : "", c.record);
      // Closing ends in the allocated state because the text was executed directly; a prepared
      // statement would go back to the prepared state instead.
      EXPECT_EQ(stmt->m_state, c.closed ? BaseStmtAllocated : c.state);
      EXPECT_EQ(stmt->calls("cancelServerOp"), 0);
      EXPECT_EQ(stmt->calls("cancelAsyncOp"), c.pending ? 1 : 0);
      EXPECT_EQ(stmt->functionInProgress(), BASE_API_NONE);
      if (c.asyncCancelFails) break;
    }
    // Neither the setup of the next row nor the teardown should meet a statement that still has an
    // operation pending.
    stmt->setOperationPending(false);
  }
}

TEST_F(Statements, AnIdleCancelWithNothingToEndKeepsTheRecordsOfTheLastCall) {
  // The records may be those of a call that this very cancel failed (HY008) while the call
  // waited for its locks; its thread reads them once the call has returned.
  setOdbc2(false);
  place(stmt, BaseStmtResultOpen, BaseExecDirectText, 1);
  EXPECT_EQ(call(stmt, BASE_API_SQLEXECDIRECT,
                 [] {
                   // Error 65 comes out as SQLSTATE HY008, which the assertion after the call
                   // confirms before the cancel is tried.
                   addOdbcError(65);
                   return SQL_ERROR;
                 }),
            SQL_ERROR);
  ASSERT_EQ(stateOf(stmt->m_errorList, 1), "HY008");
  EXPECT_EQ(stmt->SQLCancel(), SQL_SUCCESS);
  // An open result under ODBC 3 gives an idle cancel nothing to do, so it has to return without
  // emptying the list. A cancel that cleared the diagnostics first, as an ordinary call would,
  // leaves a count of 0 here.
  EXPECT_EQ(stmt->m_errorList.recordCount(), 1);
  EXPECT_EQ(stateOf(stmt->m_errorList, 1), "HY008");
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
}

TEST_F(Statements, ACancelDuringACallInterruptsTheDriverAndEndsTheCallByVersion) {
  setOdbc2(false);
  // The cancel is issued from within the bracket on the same thread, so it finds a function in
  // progress and takes the path for a running call. Under ODBC 3 the interrupted call keeps the
  // result of its own body.
  EXPECT_EQ(call(stmt, BASE_API_SQLFREESTMT,
                 [&] {
                   // The running call is cancelled now; the driver is interrupted once.
                   EXPECT_EQ(stmt->SQLCancel(), SQL_SUCCESS);
                   return SQL_SUCCESS;
                 }),
            SQL_SUCCESS);
  EXPECT_EQ(stmt->calls("cancelServerOp"), 1);
  // ODBC 2: the cancelled call fails with HY008 (S1008) and its cursor is closed.
  setOdbc2(true);
  conn.m_flags1 |= BaseConnFlags1::CancelWithoutConnectionLock;
  place(stmt, BaseStmtResultOpen, BaseExecDirectText, 1);
  EXPECT_EQ(call(stmt, BASE_API_SQLFREESTMT,
                 [&] {
                   EXPECT_EQ(stmt->SQLCancel(), SQL_SUCCESS);
                   return SQL_SUCCESS;
                 }),
            SQL_ERROR);
  // The body itself returned SQL_SUCCESS; the exit noticed the cancel, replaced the result with an
  // error and closed the cursor.
  EXPECT_EQ(stateOf(stmt->m_errorList, 1), "HY008");
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
}

TEST_F(Statements, TheConnectionPushesItsStatementAttributesToEveryStatement) {
  TestStatement* other = newStatement();
  // The limit of 50 lets the array size of 20 through unchanged and cuts the rowset size of 80
  // further down to 50.
  conn.m_maxRowsetSize = 50;
  ASSERT_EQ(conn.setConnectOption(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(20), 0),
            NxSuccess);
  EXPECT_EQ(stmt->m_ard.load()->m_arraySize, 20u);
  EXPECT_EQ(other->m_ard.load()->m_arraySize, 20u);
  ASSERT_EQ(conn.setConnectOption(SQL_MAX_ROWS, reinterpret_cast<SQLPOINTER>(9), 0), NxSuccess);
  EXPECT_EQ(stmt->m_stmtOptions.maxRows, 9u);
  EXPECT_EQ(other->m_stmtOptions.maxRows, 9u);
  // A new statement starts from the connection's block.
  EXPECT_EQ(newStatement()->m_stmtOptions.maxRows, 9u);
  // Above the maximum: the maximum, with a warning.
  CurrentList current(&conn);
  // Cutting the value still counts as NxSuccess; the caller learns of it only from the 01S02
  // record. This size is stored in the statement options, apart from the array size in the row
  // descriptor, which is why the last check still reads 20.
  ASSERT_EQ(conn.setConnectOption(SQL_ROWSET_SIZE, reinterpret_cast<SQLPOINTER>(80), 0), NxSuccess);
  EXPECT_EQ(stmt->m_stmtOptions.rowsetSize, 50u);
  EXPECT_EQ(states(current.list)[0], "01S02");
  SQLULEN size = 0;
  EXPECT_EQ(other->SQLGetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(size, 20u);
}

TEST_F(Statements, ADisconnectResetsAndFreesEveryStatementAndExplicitDescriptor) {
  TestStatement* other = newStatement();
  BaseAXDWR* shared = newExplicit();
  // Puts an explicit descriptor in use by a statement, so the disconnect has to free both although
  // one refers to the other.
  ASSERT_EQ(other->SQLSetStmtAttr(SQL_ATTR_APP_ROW_DESC, shared, 0), SQL_SUCCESS);
  place(stmt, BaseStmtResultOpen, BasePreparedByPrepare, 1);
  place(other, BaseStmtPrepared, BasePreparedByPrepare, 1);
  // Set by hand, since no connect was made in this test and the connection has to count as
  // connected for the disconnect.
  conn.m_flags1 |= BaseConnFlags1::Connected;
  conn.clearLog();
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  EXPECT_EQ(conn.statementsDestroyed.load(), 2);
  EXPECT_EQ(conn.m_statements.count(), 0u);
  EXPECT_EQ(conn.m_descriptors.count(), 0u);
  // The statements went back to the allocated state before the driver logged off.
  EXPECT_EQ(conn.log(),
            (Log{"driverStandardEntrance", "setToAllocatedState", "driverStandardExit"}));
  // The disconnect has destroyed the fixture's statement, so the pointer is cleared to keep later
  // code from using it.
  stmt = nullptr;
}

TEST_F(Statements, AResetThatFailsStopsTheDisconnect) {
  place(stmt, BaseStmtResultOpen, BaseExecDirectText, 1);
  stmt->script().failAt["setToAllocatedState"] = 1;
  conn.m_flags1 |= BaseConnFlags1::Connected;
  // The failed reset has to leave the connection as it was, still connected and with its statement
  // listed. The scripted failure is used up by this call, so the second disconnect succeeds.
  EXPECT_EQ(conn.SQLDisconnect(), SQL_ERROR);
  EXPECT_EQ(stateOf(conn.m_errorList, 1), "HY000");
  EXPECT_TRUE(conn.isConnected());
  EXPECT_EQ(conn.m_statements.count(), 1u);
  EXPECT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
}

// A routine of two resumable steps as the statement operations build theirs: it compiles, then
// executes, and either step may still be executing. On the way out it saves its resume point
// and the value it needs later; the next call continues there.
SQLRETURN prepareAndExecute(TestStatement* statement, std::uintptr_t textHandle,
                            std::vector<std::uintptr_t>* texts) {
  if (statement->standardEntrance(BASE_API_SQLEXECDIRECT, 0) != NxSuccess) {
    return statement->standardExit(SQL_ERROR, 0);
  }
  // Resume points: 0 is a fresh start, 1 means the compile was still executing, 2 means the
  // execution was.
  std::uintptr_t point = 0;
  if (statement->isOperationPending()) {
    // The stack gives back the last value first, so the point, pushed after the text handle, is
    // popped before it. Changing the order in one place only would swap the two values.
    point = statement->resumePop();
    textHandle = statement->resumePop();
  }
  auto pending = [&](std::uintptr_t at) {
    if (statement->resumePush(textHandle) != NxSuccess || statement->resumePush(at) != NxSuccess) {
      return statement->standardExit(SQL_ERROR, 0);
    }
    return statement->standardExit(SQL_STILL_EXECUTING, 0);
  };
  // A fresh start and a return to the compile both call prepareCompile; point 2 skips it, so
  // finished work is not repeated. Both steps are tested through the same pending flag, so a step
  // that completes has to clear it, or the routine would stop once more after it.
  if (point <= 1) {
    if (statement->prepareCompile(nullptr) != NxSuccess)
      return statement->standardExit(SQL_ERROR, 0);
    if (statement->isOperationPending()) return pending(1);
    texts->push_back(textHandle);
  }
  if (statement->executePreparedStmt() != NxSuccess) return statement->standardExit(SQL_ERROR, 0);
  if (statement->isOperationPending()) return pending(2);
  texts->push_back(textHandle);
  return statement->standardExit(SQL_SUCCESS, 0);
}

TEST_F(Statements, ResumptionAfterStillExecutingRepeatsNoWorkAndEmptiesTheStack) {
  struct Case {
    int compilePending, executePending;
  };
  // Traced for {1, 4}: call 1 stops in the compile, call 2 finishes it and stops in the execution,
  // calls 3 to 5 stop there again and call 6 succeeds. That makes 5 answers of still executing, 2
  // compile calls and 5 execute calls.
  for (const Case& c : {Case{0, 0}, Case{0, 3}, Case{2, 0}, Case{1, 4}}) {
    SCOPED_TRACE(std::to_string(c.compilePending) + " " + std::to_string(c.executePending));
    stmt->clearLog();
    stmt->script().pending["prepareCompile"] = c.compilePending;
    stmt->script().pending["executePreparedStmt"] = c.executePending;
    std::vector<std::uintptr_t> texts;
    int stillExecuting = 0;
    SQLRETURN rc = SQL_STILL_EXECUTING;
    // Only the first call hands over the text; the later ones resume with the saved one.
    for (std::uintptr_t handle = 0xABCDEF012345ull; rc == SQL_STILL_EXECUTING; handle = 0) {
      rc = prepareAndExecute(stmt, handle, &texts);
      if (rc == SQL_STILL_EXECUTING) {
        ++stillExecuting;
        EXPECT_TRUE(stmt->isOperationPending());
        EXPECT_EQ(stmt->resumeDepth(), 2u);
      }
      // Ends the loop if the pending flag never clears; the longest case needs only 5 rounds.
      ASSERT_LE(stillExecuting, 10);
    }
    EXPECT_EQ(rc, SQL_SUCCESS);
    EXPECT_EQ(stillExecuting, c.compilePending + c.executePending);
    EXPECT_EQ(stmt->calls("prepareCompile"), c.compilePending + 1);
    EXPECT_EQ(stmt->calls("executePreparedStmt"), c.executePending + 1);
    // Each step's work was done once, with the pointer-sized value the first call gave.
    EXPECT_EQ(texts, (std::vector<std::uintptr_t>{0xABCDEF012345ull, 0xABCDEF012345ull}));
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    EXPECT_FALSE(stmt->isOperationPending());
  }
}

TEST_F(Statements, AScriptReadsFromTextAndDrivesTheResult) {
  // Script entries are separated by semicolons. A column is name, SQL type and optional length, so
  // NAME:12:20 is a VARCHAR of 20; rows are split by commas and values by bars, with ~ for NULL.
  // fetchRow@3 fails the third fetch, and getData*1 leaves one call pending.
  ASSERT_EQ(stmt->SQLSetStmtAttr(TestStatement::kScriptAttribute,
                                 const_cast<char*>("columns=ID:4,NAME:12:20;rows=1|a,2|~;"
                                                   "rowcount=2;fail=fetchRow@3;pending=getData*1"),
                                 SQL_NTS),
            SQL_SUCCESS);
  stmt->m_state = BaseStmtResultOpen;
  SQLSMALLINT columns = 0;
  ASSERT_EQ(stmt->getNumResultCols(&columns), NxSuccess);
  EXPECT_EQ(columns, 2);
  EXPECT_STREQ(stmt->m_ird->record(2)->name(), "NAME");
  EXPECT_EQ(stmt->m_ird->record(2)->m_length, 20u);
  EXPECT_EQ(stmt->m_ird->record(1)->m_precision, 10);  // the default precision of INTEGER
  std::uint16_t noRow = 9;
  CurrentList current(&conn);
  ASSERT_EQ(stmt->fetchRow(&noRow), NxSuccess);
  EXPECT_EQ(noRow, 0);
  char value[8] = {};
  SQLLEN length = 0;
  BaseOutString out(value, sizeof value);
  out.m_lengthLen = &length;
  // A pending step also returns NxSuccess, so only the flag tells it from a finished one. The
  // caller repeats the same call until the flag is clear, and the value is read only then.
  ASSERT_EQ(stmt->getData(2, SQL_C_CHAR, &out), NxSuccess);
  EXPECT_TRUE(stmt->isOperationPending());
  ASSERT_EQ(stmt->getData(2, SQL_C_CHAR, &out), NxSuccess);
  EXPECT_FALSE(stmt->isOperationPending());
  EXPECT_STREQ(value, "a");
  ASSERT_EQ(stmt->fetchRow(&noRow), NxSuccess);
  ASSERT_EQ(stmt->getData(2, SQL_C_CHAR, &out), NxSuccess);
  EXPECT_EQ(length, SQL_NULL_DATA);
  // The script has two rows, yet the third fetch reports an error instead of the end of the data,
  // because the scripted failure comes first.
  EXPECT_EQ(stmt->fetchRow(&noRow), NxFailure);
  EXPECT_EQ(stateOf(current.list, 1), "HY000");
  SQLLEN count = 0;
  ASSERT_EQ(stmt->rowCount(&count), NxSuccess);
  EXPECT_EQ(count, 2);
}

TEST_F(Statements, ValuesReachTheApplicationByTheColumnsRecords) {
  describeResult(stmt, {TestColumn{"NAME", SQL_VARCHAR, 10}, TestColumn{"N", SQL_INTEGER, 4}});
  SQLSMALLINT columns = 0;
  ASSERT_EQ(stmt->getNumResultCols(&columns), NxSuccess);
  CurrentList current(&conn);
  // SQLGetData style: cut with a warning naming the column, and read on in pieces.
  char text[4] = {};
  SQLLEN length = 0;
  BaseOutString out(text, sizeof text);
  out.m_lengthLen = &length;
  // Four bytes hold "abc" and the terminator, while the length reports all 6 bytes. The next call
  // passes the whole source again, and the statement remembers how far it got, so it delivers
  // "def".
  ASSERT_EQ(stmt->convertInternalToC(1, SQL_C_CHAR, &out, "abcdef", 6, IT_TEXT, true), NxSuccess);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(length, 6);
  ASSERT_EQ(states(current.list), (std::vector<std::string>{"01004"}));
  EXPECT_NE(messageOf(current.list, 1).find("; column 1"), std::string::npos)
      << messageOf(current.list, 1);
  ASSERT_EQ(stmt->convertInternalToC(1, SQL_C_CHAR, &out, "abcdef", 6, IT_TEXT, true), NxSuccess);
  EXPECT_STREQ(text, "def");

  // Bound columns: row 1 of a column-wise binding behind a bind offset of 8 bytes (values of 4
  // bytes, lengths of 8: the value lands in values[3], its length in lengths[2]).
  SQLINTEGER values[4] = {-1, -1, -1, -1};
  SQLLEN lengths[4] = {-7, -7, -7, -7};
  SQLLEN offset = 8;
  BaseAXD* ard = stmt->m_ard.load();
  ASSERT_EQ(
      ard->SQLSetDescRec(2, SQL_C_LONG, 0, sizeof(SQLINTEGER), 0, 0, values, lengths, lengths),
      SQL_SUCCESS);
  ard->m_bindOffsetPtr = &offset;
  stmt->m_rowInRowset = 1;
  ASSERT_EQ(stmt->convertInternalToC(2, "42", 2, IT_TEXT), NxSuccess);
  EXPECT_EQ(values[3], 42);
  EXPECT_EQ(lengths[2], static_cast<SQLLEN>(sizeof(SQLINTEGER)));
  EXPECT_EQ(values[0], -1);
  EXPECT_EQ(values[1], -1);
  EXPECT_EQ(values[2], -1);
  EXPECT_EQ(lengths[1], -7);
  // An unbound column takes nothing; NULL goes to the indicator.
  EXPECT_EQ(stmt->convertInternalToC(1, "x", 1, IT_TEXT), NxSuccess);
  ard->m_bindOffsetPtr = nullptr;
  ASSERT_EQ(stmt->convertInternalToC(2, nullptr, SQL_NULL_DATA, IT_TEXT), NxSuccess);
  // Without the bind offset, row 1 lies one 8-byte length into the array, which is lengths[1]. The
  // earlier conversion left that slot at -7.
  EXPECT_EQ(lengths[1], SQL_NULL_DATA);
}

TEST_F(Statements, ParameterValuesReachTheDriverByTheParametersRecords) {
  CurrentList current(&conn);
  // Parameter 1: text bound as SQL_C_CHAR for DECIMAL(5,2); parameter 2: SQL_C_DEFAULT for an
  // unsigned SMALLINT, whose default C type is SQL_C_SHORT read as unsigned.
  char text[8] = "123.45";
  SQLLEN textLength = SQL_NTS;
  std::uint16_t number = 65535;
  BaseAXD* apd = stmt->m_apd.load();
  ASSERT_EQ(apd->SQLSetDescRec(1, SQL_C_CHAR, 0, sizeof text, 0, 0, text, &textLength, &textLength),
            SQL_SUCCESS);
  ASSERT_EQ(apd->SQLSetDescRec(2, SQL_C_DEFAULT, 0, 0, 0, 0, &number, nullptr, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(stmt->m_ipd->SQLSetDescRec(1, SQL_DECIMAL, 0, 0, 5, 2, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(stmt->m_ipd->SQLSetDescRec(2, SQL_SMALLINT, 0, 0, 5, 0, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  stmt->m_ipd->record(2)->m_flags |= BaseRecFlags::Unsigned;  // as a driver describes it
  BaseDecimalDigitRecord digits{};
  SQLLEN produced = -1;
  BaseInternalTarget target;
  target.type = IT_DIGITS;
  target.buffer = &digits;
  target.size = sizeof digits;
  target.length = &produced;
  ASSERT_EQ(stmt->convertCToInternal(1, text, textLength, target, true), NxSuccess);
  EXPECT_EQ(produced, 13);
  EXPECT_EQ(std::string(digits.digits, 5), "12345");
  // The digits are read as a fraction: 0.12345 times 10 to the power 3 is 123.45.
  EXPECT_EQ(digits.exponent, 3);
  // The precision of the IPD record bounds the value.
  ASSERT_EQ(stmt->convertCToInternal(1, "1234.5", 6, target, true), NxFailure);
  // 1234.5 has only five digits, but four of them stand before the point, where DECIMAL(5,2) has
  // room for 5 - 2 = 3. The value is refused, not rounded or cut.
  EXPECT_EQ(states(current.list), std::vector<std::string>{"22001"});
  current.list.clear();

  std::uint16_t value = 0;
  target.type = IT_UINT16;
  target.buffer = &value;
  target.size = sizeof value;
  ASSERT_EQ(stmt->convertCToInternal(2, &number, 0, target, true), NxSuccess);
  // Read as a signed SQL_C_SHORT the same bits would be -1; the Unsigned flag on the parameter's
  // record makes them 65535.
  EXPECT_EQ(value, 65535);
  EXPECT_EQ(produced, 2);

  // A parameter without a record, and a diagnostic that names the parameter.
  EXPECT_EQ(stmt->convertCToInternal(9, text, SQL_NTS, target, true), NxFailure);
  EXPECT_EQ(states(current.list), std::vector<std::string>{"07002"});
  EXPECT_NE(messageOf(current.list, 1).find("Parameter 9"), std::string::npos);
  current.list.clear();
  // -7 is negative and none of ODBC's special lengths such as SQL_NTS or SQL_NULL_DATA, so it
  // cannot describe the text.
  EXPECT_EQ(stmt->convertCToInternal(1, text, -7, target, true), NxFailure);
  EXPECT_NE(messageOf(current.list, 1).find("parameter 1"), std::string::npos)
      << messageOf(current.list, 1);
}

TEST_F(Statements, BoundColumnValuesTakeTheFormOfTheColumnsType) {
  describeResult(stmt, {TestColumn{"NAME", SQL_VARCHAR, 4}, TestColumn{"N", SQL_INTEGER, 4}});
  SQLSMALLINT columns = 0;
  ASSERT_EQ(stmt->getNumResultCols(&columns), NxSuccess);
  CurrentList current(&conn);
  std::int32_t n = 0;
  SQLLEN produced = -1;
  BaseInternalTarget target;
  target.buffer = &n;
  target.size = sizeof n;
  target.length = &produced;
  // Here the form is an output: the conversion picks it from the column's type and reports it, so
  // the target's own type is left unset. Starting with IT_RAW shows that it was written.
  InternalType form = IT_RAW;
  ASSERT_EQ(stmt->convertCToInternal(2, SQL_C_CHAR, "-42", 3, target, &form, true), NxSuccess);
  EXPECT_EQ(form, IT_SINT32);
  EXPECT_EQ(n, -42);
  EXPECT_EQ(produced, 4);
  // The column's length bounds text.
  char name[8] = {};
  target.buffer = name;
  target.size = sizeof name;
  // The buffer has room for 8 bytes, so it is the VARCHAR(4) column that refuses the five
  // characters. The form is reported even though the conversion fails.
  ASSERT_EQ(stmt->convertCToInternal(1, SQL_C_CHAR, "abcde", 5, target, &form, true), NxFailure);
  EXPECT_EQ(form, IT_TEXT);
  EXPECT_EQ(states(current.list), std::vector<std::string>{"22001"});
}

}  // namespace
