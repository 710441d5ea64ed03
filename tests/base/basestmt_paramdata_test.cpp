// Data at execution: the sequence of SQLParamData and SQLPutData over the states 2, 3 and 4, the
// values the driver receives (whole, collected from pieces, or streamed), the limits of what is
// collected, the refused pieces and what an error leaves, resumption, and the parameter row
// in the diagnostics.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "desc_fixture.h"

namespace {

// SQLPrepare takes a non-const pointer; the literal behind it must not be written to.
SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// Fixture with a prepared two-marker INSERT and a test driver whose script says which parameters
// need data. One round goes from need data (2) over SQLParamData to 3, and over SQLPutData to 4;
// the next SQLParamData closes the value and asks for the next one or finishes the execution.
class DataAtExecution : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    ASSERT_EQ(stmt->SQLPrepare(sql("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    // The execution stops at these parameters, in this order. Tests that supply a single value
    // replace the list with one number.
    stmt->script().needData = {1, 2};
    // The preparation is taken out of the log, so the call counts in the tests start with their
    // own calls.
    stmt->clearLog();
  }
  // Binds both parameters as data at execution: the application's tokens are the addresses of
  // its own buffers.
  void bindBoth(SQLSMALLINT cType1, SQLSMALLINT sqlType1, SQLULEN size1, SQLSMALLINT cType2,
                SQLSMALLINT sqlType2, SQLULEN size2) {
    // The address bound as the value is not read as data: SQLParamData hands it back so that the
    // application knows which parameter is wanted. The indicator marks the parameter as data at
    // execution, and its address is kept, so it has to be a member.
    ASSERT_EQ(
        stmt->SQLBindParameter(1, SQL_PARAM_INPUT, cType1, sqlType1, size1, 0, token1, 0, &atExec1),
        SQL_SUCCESS);
    ASSERT_EQ(
        stmt->SQLBindParameter(2, SQL_PARAM_INPUT, cType2, sqlType2, size2, 0, token2, 0, &atExec2),
        SQL_SUCCESS);
  }
  // The execution stops at its first parameter that needs data, as SQLExecute leaves it.
  void execute() {
    std::uint16_t needData = 0;
    // Calls the internal execution directly, with the statement prepared and its parameters bound.
    // The asserts make sure that the sequence really starts in state 2, as the steps that follow
    // depend on it.
    ASSERT_EQ(stmt->execute(0, &needData, nullptr), NxSuccess);
    ASSERT_EQ(needData, 1);
    ASSERT_EQ(stmt->m_state, BaseStmtNeedData);
  }
  // SQLParamData answering SQL_NEED_DATA with `token`.
  void expectNeedData(void* token) {
    SQLPOINTER value = nullptr;
    ASSERT_EQ(stmt->SQLParamData(&value), SQL_NEED_DATA) << state();
    EXPECT_EQ(value, token);
    EXPECT_EQ(stmt->m_state, BaseStmtParamData);
  }
  // SQLPutData takes a non-const pointer for its input, so the const is removed here once for all
  // the tests.
  SQLRETURN put(const void* data, SQLLEN length) {
    return stmt->SQLPutData(const_cast<void*>(data), length);
  }
  std::string state() { return firstState(stmt->m_errorList); }
  std::uint16_t message() {
    BaseError* error = stmt->m_errorList.getErrorAtPos(1);
    return error != nullptr ? error->messageNumber() : 0;
  }
  BaseIPDRecord& ipdRecord(SQLSMALLINT number) {
    return *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(number));
  }
  void setOdbc2() {
    ASSERT_EQ(driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                       reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
              SQL_SUCCESS);
  }

  char token1[4] = {};
  char token2[4] = {};
  SQLLEN atExec1 = SQL_DATA_AT_EXEC;
  // The macro encodes the announced length as a negative number, -10 - 100 = -110, so the two
  // parameters cover both forms of the data at execution mark.
  SQLLEN atExec2 = SQL_LEN_DATA_AT_EXEC(10);
};

// Text and fixed-size values take different ways. Pieces of text are gathered and reach the driver
// as one value at the next SQLParamData, while a number goes to it straight from SQLPutData.
TEST_F(DataAtExecution, TheSequenceHandsEachValueToTheDriver) {
  bindBoth(SQL_C_CHAR, SQL_VARCHAR, 20, SQL_C_LONG, SQL_INTEGER, 10);
  execute();
  expectNeedData(token1);
  EXPECT_EQ(put("abc", 3), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_state, BaseStmtPutData);
  EXPECT_EQ(put("de", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(put("", 0), SQL_SUCCESS);  // an empty piece adds nothing
  EXPECT_EQ(put("f", 1), SQL_SUCCESS);
  EXPECT_TRUE(stmt->bound.empty());  // text is collected first
  expectNeedData(token2);
  // The driver gets the address of this variable and not a copy, as the comparison with &number
  // shows, so it must live until the execution has finished.
  const SQLINTEGER number = -7;
  EXPECT_EQ(put(&number, 0), SQL_SUCCESS);  // the length of a fixed-size value is not read
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_state, BaseStmtExecuted);

  const std::vector<TestBoundValue> bound = stmt->bound;
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].parameter, 1);
  // The four pieces "abc", "de", "" and "f" joined, 6 bytes in one call.
  EXPECT_EQ(bound[0].bytes, "abcdef");
  EXPECT_EQ(bound[0].length, 6);
  EXPECT_EQ(bound[0].chunk, ParamBindWhole);
  // The fixed-size value went to the driver with its piece, as the application gave it.
  EXPECT_EQ(bound[1].parameter, 2);
  EXPECT_EQ(bound[1].data, &number);
  EXPECT_EQ(bound[1].length, 0);
  // The execution began at 0 and was continued after parameter 1 and after parameter 2, once for
  // each SQLParamData that closed a value.
  EXPECT_EQ(stmt->executeStarts(), (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST_F(DataAtExecution, NullEmptyAndTerminatedValues) {
  conn.m_unicodeInfo.mode2 = 1;  // the application's wide text is UCS-2
  bindBoth(SQL_C_WCHAR, SQL_WVARCHAR, 10, SQL_C_BINARY, SQL_VARBINARY, 10);
  execute();
  expectNeedData(token1);
  // Three 16-bit units and a terminator. SQL_NTS has to be measured in units: in little-endian
  // order the second byte of 'h' is already zero, and a count by bytes would stop there.
  const char16_t wide[] = u"h\u0127!";
  EXPECT_EQ(put(wide, SQL_NTS), SQL_SUCCESS);
  expectNeedData(token2);
  EXPECT_EQ(put(nullptr, SQL_NULL_DATA), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  std::vector<TestBoundValue> bound = stmt->bound;
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].length, 6);  // three 16-bit units
  // The length is given to the string explicitly, because the value contains zero bytes.
  EXPECT_EQ(bound[0].bytes, std::string(reinterpret_cast<const char*>(wide), 6));
  EXPECT_EQ(bound[1].length, SQL_NULL_DATA);

  // An empty value reaches the driver with an address.
  stmt->script().needData = {1};
  execute();
  expectNeedData(token1);
  EXPECT_EQ(put(nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  bound = stmt->bound;
  // The list goes on from the first execution: two values there and one here, since the script now
  // asks for parameter 1 alone.
  ASSERT_EQ(bound.size(), 3u);
  EXPECT_EQ(bound[2].length, 0);
  EXPECT_NE(bound[2].data, nullptr);
}

// A refused piece ends the whole execution, not just the value: the collection is freed and the
// statement returns to prepared. The loop then starts each case with a new binding and a new
// execution.
TEST_F(DataAtExecution, RefusedPiecesEndTheSequence) {
  const std::string piece3000(3000, 'x');
  struct Case {
    const char* name;
    SQLSMALLINT cType, sqlType;
    SQLULEN size;
    std::vector<std::pair<const void*, SQLLEN>> pieces;  // all but the last succeed
    const char* state;
  };
  const SQLINTEGER number = 5;
  // Lengths are added up over the pieces: 3000 + 3000 exceeds 4000, and 3 + 3 exceeds 5. In the
  // last case a single byte lies behind the pointer, so the huge length must be refused before
  // anything is copied, and without overflowing the sum. A null pointer with length 0 is an empty
  // text elsewhere, but a number has to be read from somewhere, hence HY009.
  const Case cases[] = {
      {"a number in two pieces",
       SQL_C_LONG,
       SQL_INTEGER,
       10,
       {{&number, 4}, {&number, 4}},
       "22003"},
      {"a piece after NULL",
       SQL_C_CHAR,
       SQL_VARCHAR,
       10,
       {{nullptr, SQL_NULL_DATA}, {"a", 1}},
       "HY020"},
      {"NULL after a piece",
       SQL_C_CHAR,
       SQL_VARCHAR,
       10,
       {{"a", 1}, {nullptr, SQL_NULL_DATA}},
       "HY020"},
      {"NULL after NULL",
       SQL_C_LONG,
       SQL_INTEGER,
       10,
       {{nullptr, SQL_NULL_DATA}, {nullptr, SQL_NULL_DATA}},
       "HY020"},
      {"a negative length", SQL_C_CHAR, SQL_VARCHAR, 10, {{"a", -7}}, "HY090"},
      {"a default for text", SQL_C_CHAR, SQL_VARCHAR, 10, {{"a", SQL_DEFAULT_PARAM}}, "HY090"},
      {"no data to read", SQL_C_CHAR, SQL_VARCHAR, 10, {{nullptr, 5}}, "HY009"},
      {"no terminated data", SQL_C_CHAR, SQL_VARCHAR, 10, {{nullptr, SQL_NTS}}, "HY009"},
      {"no number", SQL_C_LONG, SQL_INTEGER, 10, {{nullptr, 0}}, "HY009"},
      {"longer than the column",
       SQL_C_CHAR,
       SQL_VARCHAR,
       4000,
       {{piece3000.data(), 3000}, {piece3000.data(), 3000}},
       "22001"},
      {"one byte too long", SQL_C_CHAR, SQL_VARCHAR, 5, {{"abc", 3}, {"abc", 3}}, "22001"},
      {"a length beyond every limit",
       SQL_C_BINARY,
       SQL_VARBINARY,
       100,
       {{"a", std::numeric_limits<SQLLEN>::max()}},
       "22001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stmt->script().needData = {1};
    ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, 0, token1, 0,
                                     &atExec1),
              SQL_SUCCESS);
    execute();
    expectNeedData(token1);
    for (std::size_t i = 0; i + 1 < c.pieces.size(); ++i) {
      ASSERT_EQ(put(c.pieces[i].first, c.pieces[i].second), SQL_SUCCESS) << state();
    }
    EXPECT_EQ(put(c.pieces.back().first, c.pieces.back().second), SQL_ERROR);
    EXPECT_EQ(state(), c.state);
    // The statement is prepared again, its collection gone.
    EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
    EXPECT_EQ(ipdRecord(1).m_collectionBuffer, nullptr);
    // No SQLParamData has asked for data since the statement returned to prepared, so another
    // piece is out of sequence.
    EXPECT_EQ(put("a", 1), SQL_ERROR);
    EXPECT_EQ(state(), "HY010");
  }
  // A length that fits exactly.
  ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4000, 0, token1, 0,
                                   &atExec1),
            SQL_SUCCESS);
  execute();
  expectNeedData(token1);
  EXPECT_EQ(put(piece3000.data(), 3000), SQL_SUCCESS);
  EXPECT_EQ(put(piece3000.data(), 1000), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->bound.back().length, 4000);
}

// For an ODBC 2 application, too much data is a warning and no error. The value keeps what fits,
// and the sequence goes on.
TEST_F(DataAtExecution, AnOdbc2ApplicationGetsTheValueCut) {
  setOdbc2();
  const std::string first(3000, 'a');
  const std::string second(3000, 'b');
  stmt->script().needData = {1};
  ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4000, 0, token1, 0,
                                   &atExec1),
            SQL_SUCCESS);
  execute();
  expectNeedData(token1);
  EXPECT_EQ(put(first.data(), 3000), SQL_SUCCESS);
  // 3000 bytes are held and 4000 fit, so 1000 bytes of the second piece are taken and the rest is
  // dropped with 01004.
  EXPECT_EQ(put(second.data(), 3000), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state(), "01004");
  EXPECT_EQ(put(second.data(), 1), SQL_SUCCESS_WITH_INFO);  // nothing more fits
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  ASSERT_EQ(stmt->bound.size(), 1u);
  EXPECT_EQ(stmt->bound[0].bytes, first + std::string(1000, 'b'));
}

TEST_F(DataAtExecution, TheLimitsOfEachType) {
  struct Case {
    const char* name;
    SQLSMALLINT cType, sqlType;
    SQLULEN size;
    // 1 counts two bytes for each wide character, 2 counts up to three, as the two cases named for
    // them show.
    std::uint32_t mode2;
    // The limit of the long types, which replaces the column size: 10 is bound for each of them,
    // yet 300 fits. The other cases leave it at 0 and are limited by their size.
    SQLLEN longLimit;
    SQLLEN fits;  // the most bytes taken; one more is 22001
  };
  // The limit is in bytes as the application sends them. WVARCHAR(3) takes 3 * 2 = 6 in UCS-2,
  // VARCHAR(3) 3 * 3 = 9 in UTF-8. A binary byte sent as text needs two digits, so VARBINARY(5)
  // takes 10, or 20 with two bytes per digit, and a long limit of 300 becomes 600. A number as
  // text has a fixed 4096.
  const Case cases[] = {
      {"CHAR", SQL_C_CHAR, SQL_CHAR, 7, 0, 0, 7},
      {"WVARCHAR as UCS-2", SQL_C_WCHAR, SQL_WVARCHAR, 3, 1, 0, 6},
      {"VARCHAR as UTF-8", SQL_C_WCHAR, SQL_VARCHAR, 3, 2, 0, 9},
      {"BINARY as bytes", SQL_C_BINARY, SQL_BINARY, 5, 0, 0, 5},
      {"VARBINARY as hexadecimal text", SQL_C_CHAR, SQL_VARBINARY, 5, 0, 0, 10},
      {"VARBINARY as UCS-2 digits", SQL_C_WCHAR, SQL_VARBINARY, 5, 1, 0, 20},
      {"LONGVARCHAR", SQL_C_CHAR, SQL_LONGVARCHAR, 10, 0, 300, 300},
      {"WLONGVARCHAR", SQL_C_WCHAR, SQL_WLONGVARCHAR, 10, 1, 300, 300},
      {"LONGVARBINARY as bytes", SQL_C_BINARY, SQL_LONGVARBINARY, 10, 0, 300, 300},
      {"LONGVARBINARY as text", SQL_C_CHAR, SQL_LONGVARBINARY, 10, 0, 300, 600},
      {"a number as text", SQL_C_CHAR, SQL_INTEGER, 10, 0, 0, 4096},
  };
  // Longer than the largest limit plus one, and '7' is valid both as a decimal and as a
  // hexadecimal digit.
  const std::string data(5000, '7');
  for (const Case& c : cases) {
    for (const bool over : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (over ? " one byte over" : " exact"));
      conn.m_unicodeInfo.mode2 = c.mode2;
      stmt->script().needData = {1};
      ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, 0, token1, 0,
                                       &atExec1),
                SQL_SUCCESS);
      ipdRecord(1).m_longDataLimit = c.longLimit;
      execute();
      expectNeedData(token1);
      // In two pieces, the second ending at the limit or one past it.
      ASSERT_EQ(put(data.data(), 2), SQL_SUCCESS);
      // For CHAR(7) the second piece has 5 bytes, or 6 when the limit is to be passed by one.
      EXPECT_EQ(put(data.data(), c.fits - 2 + (over ? 1 : 0)), over ? SQL_ERROR : SQL_SUCCESS);
      if (over) {
        EXPECT_EQ(state(), "22001");
        continue;
      }
      EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
      EXPECT_EQ(stmt->bound.back().length, c.fits);
      EXPECT_EQ(stmt->bound.back().bytes, data.substr(0, static_cast<std::size_t>(c.fits)));
    }
  }
}

// With this connection flag the pieces of a long type go to the driver as they arrive, and no
// collection buffer is made. The kind of the SQL type decides, so the VARCHAR beside it is still
// collected.
TEST_F(DataAtExecution, LongValuesStreamedToADriverThatTakesPieces) {
  conn.m_flags1 |= BaseConnFlags1::StreamedPutData;
  bindBoth(SQL_C_CHAR, SQL_LONGVARCHAR, 100000, SQL_C_CHAR, SQL_VARCHAR, 10);
  ipdRecord(1).m_longDataLimit = 100000;
  execute();
  expectNeedData(token1);
  EXPECT_EQ(put("first", 5), SQL_SUCCESS);
  EXPECT_EQ(put("second", SQL_NTS), SQL_SUCCESS);
  expectNeedData(token2);
  EXPECT_EQ(put("short", 5), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  const std::vector<TestBoundValue> bound = stmt->bound;
  // Three calls for the streamed value and one for the collected. The end of a stream is known
  // only when SQLParamData is called again, so the last call brings no data and just closes the
  // value.
  ASSERT_EQ(bound.size(), 4u);
  EXPECT_EQ(bound[0].chunk, ParamBindFirst);
  EXPECT_EQ(bound[0].bytes, "first");
  EXPECT_EQ(bound[1].chunk, ParamBindNext);
  EXPECT_EQ(bound[1].bytes, "second");
  EXPECT_EQ(bound[2].chunk, ParamBindLast);
  EXPECT_EQ(bound[2].length, 0);
  EXPECT_EQ(bound[2].data, nullptr);
  // A value that is not long is collected all the same.
  EXPECT_EQ(bound[3].chunk, ParamBindWhole);
  EXPECT_EQ(bound[3].bytes, "short");
  EXPECT_EQ(ipdRecord(1).m_collectionBuffer, nullptr);
}

TEST_F(DataAtExecution, ADriverRefusingAValue) {
  struct Case {
    const char* name;
    SQLSMALLINT cType, sqlType;
    std::uint32_t kind;  // how the text came
    std::uint32_t after;
  };
  const Case cases[] = {
      {"collected text, prepared", SQL_C_CHAR, SQL_VARCHAR, BasePreparedByPrepare,
       BaseStmtPrepared},
      {"a number, prepared", SQL_C_LONG, SQL_INTEGER, BasePreparedByPrepare, BaseStmtPrepared},
      {"collected text, executed directly", SQL_C_CHAR, SQL_VARCHAR, BaseExecDirectText,
       BaseStmtAllocated},
  };
  const SQLINTEGER number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->SQLPrepare(sql("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    // The text was prepared above, so the kind is overwritten to let the statement pass for one
    // executed directly. Such a statement falls back to allocated after the error, and the loop
    // has to prepare it again.
    stmt->m_preparedKind = c.kind;
    stmt->script().needData = {1};
    // Failures are chosen by call count, so one more than the calls so far makes the next
    // bindParam fail.
    stmt->script().failAt["bindParam"] = stmt->calls("bindParam") + 1;
    ASSERT_EQ(
        stmt->SQLBindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, 10, 0, token1, 0, &atExec1),
        SQL_SUCCESS);
    execute();
    expectNeedData(token1);
    const SQLRETURN putRc =
        put(c.cType == SQL_C_LONG ? static_cast<const void*>(&number) : "ab", 2);
    // A number is bound inside SQLPutData, so the refusal shows there. Collected text is bound
    // when SQLParamData closes the value, so its SQLPutData still succeeds.
    const SQLRETURN rc = c.cType == SQL_C_LONG ? putRc : stmt->SQLParamData(nullptr);
    EXPECT_EQ(rc, SQL_ERROR);
    // The driver's own record, then the parameter it refused.
    ASSERT_EQ(stmt->m_errorList.recordCount(), 2);
    EXPECT_EQ(stmt->m_errorList.getErrorAtPos(1)->nativeError(), TestStatement::kFailureCode);
    EXPECT_EQ(stmt->m_errorList.getErrorAtPos(2)->messageNumber(), 6044);
    EXPECT_EQ(stmt->m_state, c.after);
    // The first call from execute() and no other: after a refused value the execution isn't
    // continued.
    EXPECT_EQ(stmt->calls("execute"), 1);
    stmt->clearLog();
  }
}

// A call at the wrong moment gets HY010 but leaves the state alone, so the application can still
// make the right one. This differs from a refused piece, which ends the sequence.
TEST_F(DataAtExecution, CallsOutOfSequence) {
  bindBoth(SQL_C_CHAR, SQL_VARCHAR, 10, SQL_C_CHAR, SQL_VARCHAR, 10);
  // Prepared, not executing.
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");
  EXPECT_EQ(put("a", 1), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");
  EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
  execute();
  // State 2: the data comes after SQLParamData.
  EXPECT_EQ(put("a", 1), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");
  EXPECT_EQ(stmt->m_state, BaseStmtNeedData);
  expectNeedData(token1);
  // State 3: SQLPutData first.
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HY010");
  EXPECT_EQ(stmt->m_state, BaseStmtParamData);
  EXPECT_EQ(stmt->calls("execute"), 1);
}

TEST_F(DataAtExecution, ADriverStillExecutingIsResumed) {
  bindBoth(SQL_C_CHAR, SQL_VARCHAR, 10, SQL_C_CHAR, SQL_VARCHAR, 10);
  execute();
  expectNeedData(token1);
  ASSERT_EQ(put("a", 1), SQL_SUCCESS);
  // The next two calls of the driver's execute answer that they are still running, so the third
  // SQLParamData gets through.
  stmt->script().pending["execute"] = 2;
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_STILL_EXECUTING);
  // One step is kept for resumption while the driver is busy, and none once the call has finished.
  EXPECT_EQ(stmt->resumeDepth(), 1u);
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_STILL_EXECUTING);
  expectNeedData(token2);
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  // The value went to the driver once; the execution was continued after parameter 1 each time.
  ASSERT_EQ(stmt->bound.size(), 1u);
  // One start from 0, then the three tries after parameter 1. The repeated calls take up the
  // execution only and must not bind "a" again, or the driver would receive the value twice.
  EXPECT_EQ(stmt->executeStarts(), (std::vector<std::uint16_t>{0, 1, 1, 1}));
}

TEST_F(DataAtExecution, DiagnosticsNameTheParameterRow) {
  bindBoth(SQL_C_CHAR, SQL_VARCHAR, 2, SQL_C_CHAR, SQL_VARCHAR, 10);
  execute();
  // The row is kept counting from 0, while SQL_DIAG_ROW_NUMBER counts from 1, so 4 is reported as
  // 5.
  stmt->m_diagParamRow = 4;  // the fifth parameter set
  expectNeedData(token1);
  EXPECT_EQ(put("abc", 3), SQL_ERROR);
  SQLLEN row = 0;
  ASSERT_EQ(stmt->m_errorList.SQLGetDiagField(1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(row, 5);
}

TEST_F(DataAtExecution, TheDriverCountsFromTheReturnValue) {
  // {? = call p(?)}: the application's parameter 2 is the driver's 1.
  stmt->m_flags1.fetch_or(BaseStmtFlags1::ReturnValueMarker);
  stmt->script().needData = {2};
  bindBoth(SQL_C_LONG, SQL_INTEGER, 10, SQL_C_CHAR, SQL_VARCHAR, 10);
  execute();
  // The application gets the token of its own parameter 2, although the driver counts it as 1.
  expectNeedData(token2);
  ASSERT_EQ(put("v", 1), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  ASSERT_EQ(stmt->bound.size(), 1u);
  EXPECT_EQ(stmt->bound[0].parameter, 1);
  EXPECT_EQ(stmt->bound[0].bytes, "v");
}

}  // namespace
