// SQLExecute and SQLExecDirect over parameter arrays: what reached the driver for each set, the
// status and processed arrays, ignored sets, data at execution inside an array, row counts, the
// transaction around an array and its commit, descriptions that changed, preparing and
// executing again, resumption, SQLRowCount, SQLMoreResults and the cursor's concurrency.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "desc_fixture.h"

namespace {

using Log = std::vector<std::string>;

SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

class Execute : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // Results stay as they are unless a test asks for another concurrency.
    stmt->m_stmtOptions.concurrency = SQL_CONCUR_READ_ONLY;
    info.install(conn, {baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_PRESERVE)});
  }
  void setCommitBehaviour(std::uint16_t behaviour) {
    info.install(conn, {baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, behaviour)});
  }
  // Binds parameter `number` as an input parameter: column-wise arrays of SQL_C_LONG values
  // for an INTEGER, or of 8-byte SQL_C_CHAR cells for a VARCHAR(8).
  void bindLong(SQLSMALLINT number, SQLINTEGER* values, SQLLEN* lengths) {
    bind(number, SQL_C_LONG, SQL_INTEGER, 4, values, 4, lengths);
  }
  void bindText(SQLSMALLINT number, char* cells, SQLLEN* lengths) {
    bind(number, SQL_C_CHAR, SQL_VARCHAR, 8, cells, 8, lengths);
  }
  void bind(SQLSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, void* data,
            SQLLEN bufferLength, SQLLEN* lengths) {
    ASSERT_EQ(stmt->allocArrays(static_cast<std::uint16_t>(number), 0x4), NxSuccess);
    auto& app = *static_cast<BaseAXDRecord*>(stmt->m_apd.load()->record(number));
    app.m_type = cType;
    app.m_conciseType = cType;
    app.m_dataPtr = data;
    app.m_octetLength = bufferLength;
    app.m_octetLengthPtr = lengths;
    app.m_indicatorPtr = lengths;
    auto& ipd = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(number));
    ipd.m_type = sqlType;
    ipd.m_length = size;
    ipd.m_precision = static_cast<SQLSMALLINT>(size);
    ipd.m_paramPrecision = static_cast<SQLSMALLINT>(size);
    ipd.m_effectiveParamType = SQL_PARAM_INPUT;
    ipd.m_paramType = SQL_PARAM_INPUT;
    ipd.m_ipdFlags &= ~BaseIPDRecord::BindingChecked;
  }
  // PARAMSET_SIZE with the status and processed arrays.
  void arrayOf(SQLULEN sets) {
    stmt->m_apd.load()->m_arraySize = sets;
    statuses.assign(sets, 0xEEEE);
    stmt->m_ipd->m_arrayStatusPtr = statuses.data();
    stmt->m_ipd->m_rowsProcessedPtr = &processed;
  }
  SQLRETURN prepare(const char* text) {
    const SQLRETURN rc = stmt->SQLPrepare(sql(text), SQL_NTS);
    stmt->clearLog();
    stmt->compiled.clear();
    return rc;
  }
  int executions() const { return stmt->calls("executePreparedStmt"); }
  // The sets whose values reached the driver, in order (one entry per bindParam).
  std::vector<SQLULEN> boundSets() const {
    std::vector<SQLULEN> sets;
    for (const auto& value : stmt->bound) sets.push_back(value.set);
    return sets;
  }
  SQLLEN rowCount() {
    SQLLEN count = -99;
    EXPECT_EQ(stmt->SQLRowCount(&count), SQL_SUCCESS);
    return count;
  }
  std::vector<std::string> statesNow() { return states(stmt->m_errorList); }
  std::string messageOf(int record) {
    char text[512] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(stmt->m_errorList.SQLGetDiagField(static_cast<SQLSMALLINT>(record),
                                                SQL_DIAG_MESSAGE_TEXT, text, sizeof text, &length),
              SQL_SUCCESS);
    return text;
  }
  std::int32_t rowOf(int record) {
    SQLLEN row = 0;
    EXPECT_EQ(stmt->m_errorList.SQLGetDiagField(static_cast<SQLSMALLINT>(record),
                                                SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
              SQL_SUCCESS);
    return static_cast<std::int32_t>(row);
  }

  TestInfoOverride info;
  std::vector<SQLUSMALLINT> statuses;
  SQLULEN processed = 0;
};

TEST_F(Execute, ParameterArraysSetBySet) {
  struct Case {
    const char* name;
    SQLULEN sets;
    int failingExecution;  // 0: none
    bool driverArray;
    std::vector<SQLULEN> ignored;
    SQLRETURN rc;
    int executions;
    std::vector<SQLUSMALLINT> statuses;
    SQLULEN processed;
    std::vector<SQLULEN> boundSets;  // two parameters a set
  };
  const SQLUSMALLINT ok = SQL_PARAM_SUCCESS, bad = SQL_PARAM_ERROR, unused = SQL_PARAM_UNUSED;
  const Case cases[] = {
      // One set has its status too, once the application gave the array.
      {"one set", 1, 0, false, {}, SQL_SUCCESS, 1, {ok}, 1, {0, 0}},
      {"one set that fails", 1, 1, false, {}, SQL_ERROR, 1, {bad}, 1, {0, 0}},
      {"one set, the driver takes the array", 1, 0, true, {}, SQL_SUCCESS, 1, {ok}, 1, {0, 0}},
      {"one set the driver takes fails", 1, 1, true, {}, SQL_ERROR, 1, {bad}, 1, {0, 0}},
      {"one set ignored", 1, 0, true, {0}, SQL_NO_DATA, 0, {unused}, 1, {}},
      {"two sets", 2, 0, false, {}, SQL_SUCCESS, 2, {ok, ok}, 2, {0, 0, 1, 1}},
      {"the first of two fails", 2, 1, false, {}, SQL_ERROR, 1, {bad, unused}, 1, {0, 0}},
      {"the middle of three fails",
       3,
       2,
       false,
       {},
       SQL_ERROR,
       2,
       {ok, bad, unused},
       2,
       {0, 0, 1, 1}},
      {"the last of three fails",
       3,
       3,
       false,
       {},
       SQL_ERROR,
       3,
       {ok, ok, bad},
       3,
       {0, 0, 1, 1, 2, 2}},
      {"the middle set ignored",
       3,
       0,
       false,
       {1},
       SQL_SUCCESS,
       2,
       {ok, unused, ok},
       3,
       {0, 0, 2, 2}},
      // Nothing inserted: SQL_NO_DATA for an ODBC 3 application.
      {"every set ignored", 2, 0, false, {0, 1}, SQL_NO_DATA, 0, {unused, unused}, 2, {}},
      // The driver takes the whole array: every set bound, one execution at the last; the
      // statuses are the driver's to write.
      {"the driver takes the array",
       3,
       0,
       true,
       {},
       SQL_SUCCESS,
       1,
       {unused, unused, unused},
       3,
       {0, 0, 1, 1, 2, 2}},
      // An ignored set would run with the whole array: such an array goes set by set.
      {"the driver would take the array, the last set ignored",
       3,
       0,
       true,
       {2},
       SQL_SUCCESS,
       2,
       {ok, ok, unused},
       3,
       {0, 0, 1, 1}},
      {"the driver would take the array, the first set ignored",
       3,
       0,
       true,
       {0},
       SQL_SUCCESS,
       2,
       {unused, ok, ok},
       3,
       {1, 1, 2, 2}},
      // A failing execution of the whole array: the framework writes no status of its own.
      {"the driver takes the array and fails",
       3,
       1,
       true,
       {},
       SQL_ERROR,
       1,
       {unused, unused, unused},
       3,
       {0, 0, 1, 1, 2, 2}},
  };
  SQLINTEGER ids[3] = {10, 20, 30};
  SQLLEN idLengths[3] = {4, 4, 4};
  char names[3][8] = {"ab", "cde", "f"};
  SQLLEN nameLengths[3] = {SQL_NTS, 3, SQL_NULL_DATA};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    stmt->script() = TestScript();
    stmt->script().rowCount = 1;
    stmt->script().driverArray = c.driverArray;
    if (c.failingExecution != 0) stmt->script().failAt["executePreparedStmt"] = c.failingExecution;
    ASSERT_EQ(prepare("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
    bindLong(1, ids, idLengths);
    bindText(2, &names[0][0], nameLengths);
    arrayOf(c.sets);
    std::vector<SQLUSMALLINT> operations(c.sets, SQL_PARAM_PROCEED);
    for (SQLULEN i : c.ignored) operations[i] = SQL_PARAM_IGNORE;
    stmt->m_apd.load()->m_arrayStatusPtr = operations.data();
    stmt->bound.clear();

    EXPECT_EQ(stmt->SQLExecute(), c.rc);
    EXPECT_EQ(executions(), c.executions);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(processed, c.processed);
    EXPECT_EQ(boundSets(), c.boundSets);
    // Each set's own values, the text's length resolved and NULL passed as NULL.
    for (const auto& value : stmt->bound) {
      const char* expected[3] = {"ab", "cde", ""};
      const SQLLEN lengths[3] = {2, 3, SQL_NULL_DATA};
      if (value.parameter == 1) {
        ASSERT_EQ(value.length, 4);
        SQLINTEGER id = 0;
        std::memcpy(&id, value.bytes.data(), 4);
        EXPECT_EQ(id, ids[value.set]);
      } else {
        EXPECT_EQ(value.length, lengths[value.set]);
        EXPECT_EQ(value.bytes, expected[value.set]);
      }
      // The driver's accessor answers the set being bound.
      EXPECT_EQ(value.accessorData, value.data);
    }
    if (c.rc == SQL_ERROR) {
      // The failure names its set (for a whole array, the last, where it ran) and the
      // statement stays prepared.
      ASSERT_FALSE(statesNow().empty());
      EXPECT_EQ(rowOf(1), c.driverArray ? static_cast<int>(c.processed) : c.failingExecution);
      EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
    } else {
      EXPECT_EQ(stmt->m_state, BaseStmtExecuted);
      const bool wholeArray = c.driverArray && c.ignored.empty();
      EXPECT_EQ(rowCount(), wholeArray ? 1 : static_cast<SQLLEN>(c.executions));
      EXPECT_EQ(statesNow(), std::vector<std::string>{});
    }
    stmt->m_apd.load()->m_arrayStatusPtr = nullptr;
  }
}

// A driver that takes the array whole gets the sets between the first and the last as
// columns when it takes them so: each set's values exactly as bindParam would have received
// them (a terminated text measured, NULL as NULL), in every layout of the arrays; a set the
// driver stops at, and one whose value cannot go alone, reach bindParam on their own.
TEST_F(Execute, LaterSetsOfADriverArrayGoAsColumns) {
  constexpr SQLULEN kSets = 6;
  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
    char name[8];
    SQLLEN nameLength;
  };
  struct Case {
    const char* name;
    bool rowWise;
    bool offset;
    std::vector<SQLULEN> stops;
    SQLULEN badLengthAt;  // kSets: none
    bool operations;
    std::vector<SQLULEN> columnSets;
  };
  const Case cases[] = {
      {"column-wise", false, false, {}, kSets, false, {1, 2, 3, 4}},
      {"the driver stops at a set", false, false, {2}, kSets, false, {1, 3, 4}},
      {"row-wise", true, false, {}, kSets, false, {1, 2, 3, 4}},
      {"row-wise with a bind offset", true, true, {}, kSets, false, {1, 2, 3, 4}},
      {"a length bindParam refuses", false, false, {}, 3, false, {1, 2}},
      {"an operation array", false, false, {}, kSets, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQLINTEGER ids[kSets] = {10, 20, INT_MIN, 40, INT_MAX, 60};
    SQLLEN idLengths[kSets] = {4, 4, 4, 4, 4, 4};
    char names[kSets][8] = {"ab", "cde", "", "ghijklm", "", "xy"};
    SQLLEN nameLengths[kSets] = {SQL_NTS, 3, SQL_NULL_DATA, SQL_NTS, 0, 2};
    if (c.badLengthAt < kSets) nameLengths[c.badLengthAt] = -7;
    Row rows[kSets + 2] = {};
    const SQLULEN skipped = c.offset ? 2 : 0;
    for (SQLULEN r = 0; r < kSets; ++r) {
      Row& row = rows[r + skipped];
      row.id = ids[r];
      row.idLength = idLengths[r];
      std::memcpy(row.name, names[r], sizeof row.name);
      row.nameLength = nameLengths[r];
    }
    SQLLEN offset = static_cast<SQLLEN>(skipped * sizeof(Row));
    std::vector<SQLUSMALLINT> operations(kSets, SQL_PARAM_PROCEED);
    // The same execution set by set, then with the driver taking columns.
    std::vector<TestBoundValue> runs[2];
    SQLRETURN rcs[2] = {};
    std::vector<SQLUSMALLINT> statusRuns[2];
    for (int columns = 0; columns < 2; ++columns) {
      ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
      stmt->script() = TestScript();
      stmt->script().rowCount = static_cast<SQLLEN>(kSets);
      stmt->script().driverArray = true;
      stmt->script().columnPath = columns == 1;
      stmt->script().columnStops = c.stops;
      ASSERT_EQ(prepare("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
      if (c.rowWise) {
        bindLong(1, &rows[0].id, &rows[0].idLength);
        bindText(2, rows[0].name, &rows[0].nameLength);
        stmt->m_apd.load()->m_bindType = sizeof(Row);
        if (c.offset) stmt->m_apd.load()->m_bindOffsetPtr = &offset;
      } else {
        bindLong(1, ids, idLengths);
        bindText(2, &names[0][0], nameLengths);
      }
      arrayOf(kSets);
      if (c.operations) stmt->m_apd.load()->m_arrayStatusPtr = operations.data();
      stmt->bound.clear();
      rcs[columns] = stmt->SQLExecute();
      runs[columns] = stmt->bound;
      statusRuns[columns] = statuses;
      stmt->m_apd.load()->m_arrayStatusPtr = nullptr;
      stmt->m_apd.load()->m_bindOffsetPtr = nullptr;
      stmt->m_apd.load()->m_bindType = SQL_PARAM_BIND_BY_COLUMN;
    }
    EXPECT_EQ(rcs[0], c.badLengthAt < kSets ? SQL_ERROR : SQL_SUCCESS);
    EXPECT_EQ(rcs[1], rcs[0]);
    EXPECT_EQ(statusRuns[1], statusRuns[0]);
    // Every value of every set once, in the order of the sets, as bindParam received it.
    ASSERT_EQ(runs[1].size(), runs[0].size());
    std::vector<SQLULEN> columnSets;
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
      const TestBoundValue& alone = runs[0][i];
      const TestBoundValue& value = runs[1][i];
      EXPECT_FALSE(alone.column);
      EXPECT_EQ(value.parameter, alone.parameter) << i;
      EXPECT_EQ(value.set, alone.set) << i;
      EXPECT_EQ(value.data, alone.data) << i;
      EXPECT_EQ(value.length, alone.length) << i;
      EXPECT_EQ(value.bytes, alone.bytes) << i;
      if (value.column && value.parameter == 1) columnSets.push_back(value.set);
      // Never a column's value in the first or the last set.
      if (value.set == 0 || value.set + 1 == kSets) EXPECT_FALSE(value.column) << i;
    }
    EXPECT_EQ(columnSets, c.columnSets);
    // The values themselves: the texts measured, NULL passed as NULL.
    if (c.badLengthAt == kSets) {
      ASSERT_EQ(runs[1].size(), 2 * kSets);
      const SQLLEN lengths[kSets] = {2, 3, SQL_NULL_DATA, 7, 0, 2};
      for (SQLULEN r = 0; r < kSets; ++r) {
        EXPECT_EQ(runs[1][2 * r + 1].length, lengths[r]) << r;
        SQLINTEGER id = 0;
        std::memcpy(&id, runs[1][2 * r].bytes.data(), sizeof id);
        EXPECT_EQ(id, ids[r]) << r;
      }
    }
  }
}

TEST_F(Execute, AThousandSetsWithAFailureInTheMiddle) {
  constexpr SQLULEN kSets = 1000;
  std::vector<SQLINTEGER> ids(kSets);
  std::vector<SQLLEN> lengths(kSets, 4);
  for (SQLULEN i = 0; i < kSets; ++i) ids[i] = static_cast<SQLINTEGER>(i * 7);
  stmt->script().rowCount = 2;
  stmt->script().failAt["executePreparedStmt"] = 501;
  ASSERT_EQ(prepare("UPDATE t SET a = a + 1 WHERE b = ?"), SQL_SUCCESS);
  bindLong(1, ids.data(), lengths.data());
  arrayOf(kSets);
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(executions(), 501);
  EXPECT_EQ(processed, 501u);
  ASSERT_EQ(stmt->bound.size(), 501u);
  for (SQLULEN i = 0; i < 501; ++i) {
    SQLINTEGER id = 0;
    std::memcpy(&id, stmt->bound[i].bytes.data(), 4);
    ASSERT_EQ(id, ids[i]) << i;
  }
  for (SQLULEN i = 0; i < kSets; ++i) {
    const SQLUSMALLINT expected = i < 500    ? SQL_PARAM_SUCCESS
                                  : i == 500 ? SQL_PARAM_ERROR
                                             : SQL_PARAM_UNUSED;
    ASSERT_EQ(statuses[i], expected) << i;
  }
  EXPECT_EQ(rowOf(1), 501);

  // The same array without a failure: every set, the counts summed.
  stmt->clearLog();
  stmt->script().failAt.clear();
  stmt->bound.clear();
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_EQ(executions(), 1000);
  EXPECT_EQ(processed, kSets);
  EXPECT_EQ(rowCount(), 2000);
}

TEST_F(Execute, ASetThatWarnsOrFailsBeforeTheDriver) {
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, 4, 4};
  ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
  bindLong(1, ids, lengths);
  arrayOf(3);
  // A warning of the driver in set 2.
  stmt->onHook("executePreparedStmt", [this] {
    if (stmt->calls("executePreparedStmt") == 2) addOdbcWarning(2);
  });
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO,
                                                 SQL_PARAM_SUCCESS}));
  EXPECT_EQ(rowOf(1), 2);
  stmt->onHook("executePreparedStmt", nullptr);

  // The driver refuses set 2's value: the run ends there, message 6044 names the parameter.
  stmt->clearLog();
  stmt->script().failAt["bindParam"] = 2;
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(executions(), 1);
  EXPECT_EQ(statuses,
            (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}));
  EXPECT_EQ(processed, 2u);
  const std::string text = messageOf(1);
  // The driver's text, then the framework's behind a separator.
  EXPECT_NE(text.find("scripted failure of bindParam; Parameter 1 could not be bound"),
            std::string::npos)
      << text;
}

TEST_F(Execute, BindingsCheckedBeforeTheFirstSet) {
  struct Case {
    const char* name;
    SQLLEN length;  // the first set's length/indicator
    SQLLEN bufferLength;
    bool defaults;  // the driver takes SQL_DEFAULT_PARAM
    SQLULEN sets;
    const char* state;   // "" for success
    SQLLEN lengthBound;  // what bindParam received
  };
  const Case cases[] = {
      {"terminated text", SQL_NTS, 8, false, 1, "", 3},
      {"terminated text cut at the buffer", SQL_NTS, 2, false, 1, "", 2},
      {"an explicit length", 2, 8, false, 1, "", 2},
      {"NULL", SQL_NULL_DATA, 8, false, 1, "", SQL_NULL_DATA},
      {"zero length", 0, 8, false, 1, "", 0},
      {"a negative length", -7, 8, false, 1, "HY090", 0},
      {"a default without the driver", SQL_DEFAULT_PARAM, 8, false, 1, "HYC00", 0},
      {"a default the driver takes", SQL_DEFAULT_PARAM, 8, true, 1, "", SQL_DEFAULT_PARAM},
      {"an array without a buffer length", 3, -1, false, 2, "07002", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    conn.m_flags1 &= ~BaseConnFlags1::DefaultParameters;
    if (c.defaults) conn.m_flags1 |= BaseConnFlags1::DefaultParameters;
    ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
    char cells[2][8] = {"abc", "xy"};
    SQLLEN lengths[2] = {c.length, 2};
    bind(1, SQL_C_CHAR, SQL_VARCHAR, 8, cells, c.bufferLength, lengths);
    arrayOf(c.sets);
    stmt->bound.clear();
    const SQLRETURN rc = stmt->SQLExecute();
    if (c.state[0] == '\0') {
      EXPECT_EQ(rc, SQL_SUCCESS);
      ASSERT_FALSE(stmt->bound.empty());
      EXPECT_EQ(stmt->bound[0].length, c.lengthBound);
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(statesNow(), (std::vector<std::string>{c.state}));
      EXPECT_EQ(executions(), 0);
    }
  }

  // A marker without a binding, or without a type: nothing reaches the driver.
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
  ASSERT_EQ(prepare("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
  SQLINTEGER id = 1;
  SQLLEN length = 4;
  bindLong(1, &id, &length);
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"07002"}));
  bindLong(2, &id, &length);
  static_cast<BaseIPDRecord*>(stmt->m_ipd->record(2))->m_type = 0;
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"HY021"}));
  EXPECT_EQ(stmt->calls("bindParam"), 0);
}

TEST_F(Execute, DataAtExecutionInsideAnArray) {
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, SQL_DATA_AT_EXEC, 4};
  ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
  bindLong(1, ids, lengths);
  arrayOf(3);
  EXPECT_EQ(stmt->SQLExecute(), SQL_NEED_DATA);
  EXPECT_EQ(stmt->m_state, BaseStmtNeedData);
  EXPECT_EQ(stmt->m_needDataParam, 1);
  EXPECT_EQ(stmt->m_paramSetIndex, 1u);
  EXPECT_EQ(executions(), 1);
  EXPECT_EQ(statuses,
            (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED}));
  EXPECT_EQ(processed, 2u);

  // The data arrived (SQLParamData hands it to the driver); the run goes on after parameter 1,
  // keeping what set 1 reported.
  std::uint16_t needData = 7;
  stmt->clearLog();
  ASSERT_EQ(stmt->execute(1, &needData, nullptr), NxSuccess);
  EXPECT_EQ(needData, 0);
  EXPECT_EQ(executions(), 2);
  EXPECT_EQ(statuses,
            (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
  EXPECT_EQ(processed, 3u);
  EXPECT_EQ(stmt->m_state, BaseStmtExecuted);

  // A long parameter announces its length: the collection limit is that length, or the
  // connection's long-data buffer when that is smaller, unless the driver streams.
  struct Case {
    SQLLEN announced;
    std::uint32_t connectionSize;
    bool streamed;
    SQLLEN limit;
  };
  const Case cases[] = {{500, 0, false, 500},
                        {500, 100, false, 100},
                        {500, 1000, false, 500},
                        {500, 100, true, 500},
                        {0, 100, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    conn.m_defaultLongDataBuffLen = c.connectionSize;
    conn.m_flags1 &= ~BaseConnFlags1::StreamedPutData;
    if (c.streamed) conn.m_flags1 |= BaseConnFlags1::StreamedPutData;
    ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
    char buffer[4] = {};
    SQLLEN length = SQL_LEN_DATA_AT_EXEC(c.announced);
    bind(1, SQL_C_CHAR, SQL_LONGVARCHAR, 1000000, buffer, 4, &length);
    arrayOf(1);
    EXPECT_EQ(stmt->SQLExecute(), SQL_NEED_DATA);
    auto& parameter = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(1));
    EXPECT_EQ(parameter.m_length, static_cast<SQLULEN>(c.announced));
    EXPECT_EQ(parameter.m_longDataLimit, c.limit);
  }
}

TEST_F(Execute, RowCountsSummedOverTheSets) {
  struct Case {
    const char* name;
    std::vector<SQLLEN> counts;
    SQLLEN sum;
  };
  const Case cases[] = {
      {"summed", {2, 3, 0}, 5},
      {"none touched", {0, 0, 0}, 0},
      {"the first unknown", {-1, 3, 4}, -1},
      {"the middle unknown", {2, -1, 4}, -1},
      {"up to the limit", {INT_MAX - 1, 1, 0}, INT_MAX},
      {"past the limit, then more", {INT_MAX, 1, 1}, -1},
  };
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, 4, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(prepare("DELETE FROM t WHERE a = ?"), SQL_SUCCESS);
    bindLong(1, ids, lengths);
    arrayOf(3);
    stmt->script().rowCounts = c.counts;
    const SQLRETURN rc = stmt->SQLExecute();
    // ODBC 3: a searched DELETE that touched nothing is SQL_NO_DATA.
    EXPECT_EQ(rc, c.sum == 0 ? SQL_NO_DATA : SQL_SUCCESS);
    EXPECT_EQ(rowCount(), c.sum);
  }
  // WorkArounds 0x8 reports an unknown count as 1.
  conn.m_workArounds = 0x8;
  EXPECT_EQ(rowCount(), 1);
  conn.m_workArounds = 0;
  SQLLEN count = 5;
  EXPECT_EQ(stmt->SQLRowCount(nullptr), SQL_SUCCESS);
  // A result set: -1, or the driver's count when it counts result rows.
  stmt->m_apd.load()->m_arraySize = 1;
  stmt->script().columns = {TestColumn{"A", SQL_INTEGER, 4}};
  stmt->script().rowCount = 12;
  ASSERT_EQ(stmt->SQLExecDirect(sql("SELECT a FROM t"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLRowCount(&count), SQL_SUCCESS);
  EXPECT_EQ(count, -1);
  conn.m_flags1 |= BaseConnFlags1::DriverRowCount;
  ASSERT_EQ(stmt->SQLRowCount(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 12);
}

TEST_F(Execute, AnArrayRunsInOneTransactionWhenCursorsDoNotSurviveACommit) {
  setCommitBehaviour(SQL_CB_DELETE);
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, 4, 4};
  stmt->script().rowCount = 1;
  ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
  bindLong(1, ids, lengths);
  arrayOf(3);
  std::vector<std::uint32_t> autocommitAtExecution;
  stmt->onHook("executePreparedStmt", [&] { autocommitAtExecution.push_back(conn.m_autocommit); });
  conn.clearLog();
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_EQ(autocommitAtExecution, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(conn.log(), (Log{"startTransaction", "commit"}));
  EXPECT_EQ(conn.m_autocommit, 1u);
  EXPECT_EQ(conn.m_flags1 & BaseConnFlags1::LocalTransactionOpen, 0u);

  // A failing commit fails the execution, and autocommit is on again all the same.
  conn.clearLog();
  conn.answer("commit", NxFailure);
  conn.onHook("commit", [] { addOdbcError(60); });
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(conn.calls("commit"), 1);
  EXPECT_EQ(conn.m_autocommit, 1u);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"HY000"}));
  conn.answer("commit", NxSuccess);
  conn.onHook("commit", nullptr);

  // A failing set: no commit, autocommit on again.
  conn.clearLog();
  stmt->clearLog();
  stmt->script().failAt["executePreparedStmt"] = 2;
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(conn.calls("commit"), 0);
  EXPECT_EQ(conn.m_autocommit, 1u);
  stmt->script().failAt.clear();

  // Data at execution: autocommit is on again while the application supplies the data.
  lengths[1] = SQL_DATA_AT_EXEC;
  EXPECT_EQ(stmt->SQLExecute(), SQL_NEED_DATA);
  EXPECT_EQ(conn.m_autocommit, 1u);
  lengths[1] = 4;
  ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);

  // Not for one set, a driver that takes arrays, autocommit off, or cursors that survive.
  struct Case {
    const char* name;
    SQLULEN sets;
    bool driverArray;
    std::uint32_t autocommit;
    std::uint16_t behaviour;
  };
  const Case none[] = {{"one set", 1, false, 1, SQL_CB_DELETE},
                       {"the driver takes the array", 3, true, 1, SQL_CB_DELETE},
                       {"cursors closed", 3, false, 1, SQL_CB_CLOSE},
                       {"autocommit off", 3, false, 0, SQL_CB_DELETE}};
  for (const Case& c : none) {
    SCOPED_TRACE(c.name);
    setCommitBehaviour(c.behaviour);
    conn.m_autocommit = c.autocommit;
    stmt->script().driverArray = c.driverArray;
    ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
    bindLong(1, ids, lengths);
    arrayOf(c.sets);
    autocommitAtExecution.clear();
    conn.clearLog();
    EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
    for (std::uint32_t value : autocommitAtExecution) EXPECT_EQ(value, c.autocommit);
    EXPECT_EQ(conn.calls("commit"), 0);
    EXPECT_EQ(conn.m_autocommit, c.autocommit);
  }
}

// An application may rebind a parameter between executions: the execution goes on with the new
// description, and the driver hears of each parameter whose description changed since the
// execution before, once, before any set is bound; the WorkArounds change nothing of it.
TEST_F(Execute, AChangedParameterDescriptionIsToldToTheDriverAndExecuted) {
  SQLINTEGER id = 1;
  SQLLEN length = 4;
  char text[8] = "abc";
  SQLLEN textLength = 3;
  for (const std::uint32_t workArounds : {0u, 0x20000000u}) {
    SCOPED_TRACE(workArounds);
    conn.m_workArounds = workArounds;
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    ASSERT_EQ(prepare("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
    bindLong(1, &id, &length);
    bindText(2, text, &textLength);
    stmt->changedDescriptions.clear();
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
    // The same description again, and the first execution after preparing: nothing to tell.
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
    EXPECT_TRUE(stmt->changedDescriptions.empty());

    auto& second = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(2));
    second.m_type = SQL_CHAR;
    second.m_precision = 30;
    stmt->clearLog();
    stmt->bound.clear();
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << messageOf(1);
    EXPECT_EQ(statesNow(), std::vector<std::string>{});
    ASSERT_EQ(stmt->changedDescriptions.size(), 1u);
    EXPECT_EQ(stmt->changedDescriptions[0].number, 2);
    EXPECT_EQ(stmt->changedDescriptions[0].before.type, SQL_VARCHAR);
    EXPECT_EQ(stmt->changedDescriptions[0].before.precision, 8);
    EXPECT_EQ(stmt->changedDescriptions[0].before.parameterType, SQL_PARAM_INPUT);
    // Told before the sets are bound, and the values went to the driver and ran.
    const std::vector<std::string> log = stmt->log();
    EXPECT_LT(std::find(log.begin(), log.end(), "paramDescriptionChanged"),
              std::find(log.begin(), log.end(), "bindParam"));
    EXPECT_EQ(stmt->bound.size(), 2u);
    EXPECT_EQ(executions(), 1);
    // Told once: the execution after has the same description.
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
    EXPECT_EQ(stmt->changedDescriptions.size(), 1u);

    // A driver that cannot follow the change fails the execution before any set runs; it
    // hears of the change again at the next execution.
    second.m_scale = 2;
    stmt->clearLog();
    stmt->script().failAt["paramDescriptionChanged"] = 1;
    EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
    EXPECT_EQ(executions(), 0);
    stmt->script().failAt.clear();
    ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << messageOf(1);
    EXPECT_EQ(stmt->calls("paramDescriptionChanged"), 2);
    EXPECT_EQ(executions(), 1);
    second.m_scale = 0;
  }
  conn.m_workArounds = 0;
}

TEST_F(Execute, ASelectRunsItsFirstSetOnlyAndOpensItsResult) {
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, 4, 4};
  stmt->script().columns = {TestColumn{"A", SQL_INTEGER, 4}};
  ASSERT_EQ(prepare("SELECT a FROM t WHERE b = ?"), SQL_SUCCESS);
  bindLong(1, ids, lengths);
  arrayOf(3);
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << messageOf(1);
  EXPECT_EQ(executions(), 1);
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
  EXPECT_EQ(stmt->m_numResultCols, 1);
  EXPECT_EQ(stmt->m_rowsetFirstRow, 0u);
  ASSERT_NE(stmt->m_cursorName, nullptr);
  EXPECT_EQ(std::string(stmt->m_cursorName).rfind("SQL_CUR", 0), 0u);
  // A result is open: executing again is 24000.
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"24000"}));
}

TEST_F(Execute, SQLExecuteNeedsAPreparedStatementAndPreparesAgainWhenAsked) {
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"HY010"}));
  ASSERT_EQ(stmt->SQLExecDirect(sql("UPDATE t SET a = 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"HY010"}));

  // The driver asks to execute again: prepared and executed once more.
  stmt->script().rowCount = 1;
  ASSERT_EQ(prepare("UPDATE t SET a = 2"), SQL_SUCCESS);
  stmt->executeAgain = true;
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"UPDATE t SET a = 2"}));
  EXPECT_EQ(executions(), 2);
  EXPECT_EQ(stmt->m_flags1.load() & BaseStmtFlags1::ExecuteAgain, 0u);

  // A commit destroyed the plan (WorkArounds 0x1): prepared again from the saved text.
  conn.m_workArounds = 0x1;
  stmt->m_flags1.fetch_or(BaseStmtFlags1::PrepareAgain);
  stmt->clearLog();
  stmt->compiled.clear();
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"UPDATE t SET a = 2"}));
  EXPECT_EQ(executions(), 1);
  EXPECT_EQ(stmt->m_preparedKind, BasePreparedByPrepare);
  EXPECT_EQ(stmt->m_flags1.load() & BaseStmtFlags1::PrepareAgain, 0u);
  // Under autocommit with cursors lost at a commit, the execution marks the statements.
  setCommitBehaviour(SQL_CB_DELETE);
  TestStatement* other = newStatement();
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_NE(other->m_flags1.load() & BaseStmtFlags1::PrepareAgain, 0u);
}

TEST_F(Execute, SQLExecDirectFailureLeavesTheStatementAllocated) {
  stmt->script().failAt["executePreparedStmt"] = 1;
  EXPECT_EQ(stmt->SQLExecDirect(sql("UPDATE t SET a = 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_preparedKind, BaseNothingPrepared);
  EXPECT_EQ(stmt->SQLExecDirect(nullptr, SQL_NTS), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"HY009"}));
  // A prepared statement is replaced by the new text.
  stmt->script().failAt.clear();
  ASSERT_EQ(prepare("UPDATE t SET a = 2"), SQL_SUCCESS);
  stmt->script().rowCount = 3;
  EXPECT_EQ(stmt->SQLExecDirect(sql("UPDATE t SET a = 3"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{"UPDATE t SET a = 3"}));
  EXPECT_EQ(stmt->m_preparedKind, BaseExecDirectText);
  EXPECT_EQ(stmt->m_state, BaseStmtExecuted);
  EXPECT_EQ(rowCount(), 3);
}

TEST_F(Execute, ResumesWhereTheDriverWasStillWorking) {
  struct Case {
    const char* name;
    bool direct;
    const char* hook;
    int times;
  };
  const Case cases[] = {
      {"SQLExecute preparing again", false, "prepareCompile", 2},
      {"SQLExecute executing", false, "executePreparedStmt", 2},
      {"SQLExecDirect preparing", true, "prepareCompile", 1},
      {"SQLExecDirect executing", true, "executePreparedStmt", 3},
  };
  SQLINTEGER ids[2] = {5, 6};
  SQLLEN lengths[2] = {4, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    stmt->script() = TestScript();
    stmt->script().rowCount = 1;
    if (!c.direct) {
      ASSERT_EQ(prepare("INSERT INTO t VALUES (?)"), SQL_SUCCESS);
      conn.m_workArounds = 0x1;
      stmt->m_flags1.fetch_or(BaseStmtFlags1::PrepareAgain);
    }
    bindLong(1, ids, lengths);
    arrayOf(2);
    stmt->bound.clear();
    stmt->clearLog();
    stmt->script().pending[c.hook] = c.times;
    auto run = [&] {
      return c.direct ? stmt->SQLExecDirect(sql("INSERT INTO t VALUES (?)"), SQL_NTS)
                      : stmt->SQLExecute();
    };
    for (int i = 0; i < c.times; ++i) ASSERT_EQ(run(), SQL_STILL_EXECUTING) << i;
    EXPECT_EQ(run(), SQL_SUCCESS);
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    const Log log = stmt->log();
    // Each set executed once to its end; the driver was asked again while it was still working.
    EXPECT_EQ(std::count(log.begin(), log.end(), "executePreparedStmt"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.hook) + ":pending"), c.times);
    EXPECT_EQ(boundSets(), (std::vector<SQLULEN>{0, 1}));
    EXPECT_EQ(statuses, (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
    EXPECT_EQ(rowCount(), 2);
    conn.m_workArounds = 0;
  }
}

TEST_F(Execute, SQLMoreResultsMovesToTheNextResult) {
  // Not executed: no results.
  EXPECT_EQ(stmt->SQLMoreResults(), SQL_NO_DATA);
  stmt->script().rowCount = 4;
  stmt->script().moreResults = 1;
  ASSERT_EQ(prepare("UPDATE t SET a = 1"), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  stmt->script().rowCount = 7;
  EXPECT_EQ(stmt->SQLMoreResults(), SQL_SUCCESS);
  EXPECT_EQ(rowCount(), 7);
  EXPECT_EQ(stmt->m_state, BaseStmtExecuted);
  // The last: the cursor closed, the statement still prepared.
  EXPECT_EQ(stmt->SQLMoreResults(), SQL_NO_DATA);
  EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
  EXPECT_EQ(stmt->m_rowCountSum, 0);
  // A driver still looking answers SQL_STILL_EXECUTING, then goes on.
  ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  stmt->script().pending["moreResults"] = 1;
  EXPECT_EQ(stmt->SQLMoreResults(), SQL_STILL_EXECUTING);
  EXPECT_EQ(stmt->SQLMoreResults(), SQL_NO_DATA);
  // A failing driver.
  ASSERT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  stmt->script().failAt["moreResults"] = stmt->calls("moreResults") + 1;
  EXPECT_EQ(stmt->SQLMoreResults(), SQL_ERROR);
}

TEST_F(Execute, AResultThatCannotBeUpdatedBecomesReadOnly) {
  struct Case {
    const char* name;
    const char* text;
    SQLSMALLINT updatable;
    bool joinsUpdatable;
    bool odbc2;
    bool readOnly;
  };
  const Case cases[] = {
      {"a plain SELECT", "SELECT a FROM t", SQL_ATTR_WRITE, false, false, false},
      {"unknown updatability", "SELECT a FROM t", SQL_ATTR_READWRITE_UNKNOWN, false, false, false},
      {"no writable column", "SELECT a FROM t", SQL_ATTR_READONLY, false, false, true},
      {"GROUP BY", "SELECT a FROM t GROUP BY a", SQL_ATTR_WRITE, false, false, true},
      {"UNION", "SELECT a FROM t UNION SELECT b FROM u", SQL_ATTR_WRITE, false, false, true},
      {"two tables", "SELECT a FROM t, u", SQL_ATTR_WRITE, false, false, true},
      {"two tables the driver updates", "SELECT a FROM t, u", SQL_ATTR_WRITE, true, false, false},
      {"ODBC 2 keeps it", "SELECT a FROM t GROUP BY a", SQL_ATTR_WRITE, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                             reinterpret_cast<SQLPOINTER>(c.odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3),
                             0);
    conn.m_flags2 &= ~BaseConnFlags2::UpdatableJoins;
    if (c.joinsUpdatable) conn.m_flags2 |= BaseConnFlags2::UpdatableJoins;
    TestColumn column{"A", SQL_INTEGER, 4};
    column.updatable = c.updatable;
    stmt->script().columns = {column};
    stmt->m_stmtOptions.concurrency = SQL_CONCUR_LOCK;
    const SQLRETURN rc = stmt->SQLExecDirect(sql(c.text), SQL_NTS);
    EXPECT_EQ(rc, c.readOnly ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    EXPECT_EQ(stmt->m_stmtOptions.concurrency,
              c.readOnly ? SQLULEN{SQL_CONCUR_READ_ONLY} : SQLULEN{SQL_CONCUR_LOCK});
    if (c.readOnly) EXPECT_EQ(statesNow(), (std::vector<std::string>{"01S02"}));
    // The reset gives the statement its own concurrency back.
    ASSERT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    EXPECT_EQ(stmt->m_stmtOptions.concurrency, SQLULEN{SQL_CONCUR_LOCK});
  }
}

// An emulated positioned UPDATE: the cursor's key values of its current row are bound behind
// the statement's own parameters, and a key that became NULL switches its condition to IS NULL.
TEST_F(Execute, AnEmulatedPositionedUpdateBindsTheKeysOfTheCursorsRow) {
  info.install(conn, {baseInfoNumber16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_PRESERVE),
                      baseInfoText(SQL_IDENTIFIER_QUOTE_CHAR, "\""),
                      baseInfoText(SQL_SEARCH_PATTERN_ESCAPE, "\\")});
  TestStatement* cursor = newStatement();
  cursor->m_cursorName = ramAllocStr("c1");
  cursor->m_flags2 |= BaseStmtFlags2::ForUpdate;
  cursor->m_state = BaseStmtResultOpen;
  TestColumn k1{"K1", SQL_INTEGER, 4};
  k1.key = true;
  k1.searchable = SQL_PRED_BASIC;
  TestColumn k2{"K2", SQL_LONGVARCHAR, 100};
  k2.key = true;
  k2.searchable = SQL_PRED_CHAR;
  cursor->script().columns = {k1, TestColumn{"NAME", SQL_VARCHAR, 20}, k2};
  cursor->script().rows = {{"7", "x", "a%b"}, {std::nullopt, "y", "cd"}};
  ASSERT_EQ(prepare("UPDATE t SET x = ? WHERE CURRENT OF c1"), SQL_SUCCESS);
  SQLINTEGER x = 42;
  SQLLEN xLength = 4;
  bindLong(1, &x, &xLength);
  stmt->script().rowCount = 1;

  // Not on a row yet.
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"24000"}));

  const std::string prefix = "UPDATE t SET x = ? WHERE ";
  const std::string valued = prefix + "(\"K1\" =     ?) AND (\"K2\" LIKE  ? ESCAPE '\\')";
  const std::string k1Null = prefix + "(\"K1\" IS NULL) AND (\"K2\" LIKE  ? ESCAPE '\\')";
  auto onRow = [&](std::size_t row) {
    std::uint16_t noRow = 1;
    while (cursor->currentRow() < row) {
      ASSERT_EQ(cursor->fetchRow(&noRow), NxSuccess);
      ASSERT_EQ(noRow, 0);
    }
    cursor->m_rowsetFirstRow = row;
  };
  auto keysBound = [&] {
    std::vector<std::pair<std::uint16_t, std::string>> keys;
    for (const auto& value : stmt->bound) {
      if (value.parameter > 1) keys.emplace_back(value.parameter, value.bytes);
    }
    return keys;
  };
  std::string seven(4, '\0');
  const SQLINTEGER sevenValue = 7;
  std::memcpy(&seven[0], &sevenValue, 4);

  onRow(1);
  stmt->bound.clear();
  stmt->compiled.clear();
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS) << messageOf(1);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{valued}));
  // The LIKE key's pattern characters are escaped so that it matches itself.
  EXPECT_EQ(keysBound(),
            (std::vector<std::pair<std::uint16_t, std::string>>{{2, seven}, {3, "a\\%b"}}));

  // The next row's K1 is NULL: its condition becomes IS NULL, its value is not bound. The
  // driver compiling the new text is waited for, and the text compiled once.
  onRow(2);
  stmt->bound.clear();
  stmt->compiled.clear();
  stmt->script().rowCount = 2;
  stmt->script().pending["prepareCompile"] = 1;
  EXPECT_EQ(stmt->SQLExecute(), SQL_STILL_EXECUTING);
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{k1Null}));
  EXPECT_EQ(keysBound(), (std::vector<std::pair<std::uint16_t, std::string>>{{2, "cd"}}));
  // Two rows touched by a positioned update: 01001.
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"01001"}));

  // The same NULL again: nothing compiled anew.
  stmt->compiled.clear();
  stmt->script().rowCount = 1;
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_TRUE(stmt->compiled.empty());

  // Back on a row with both keys: the comparison is back in place.
  cursor->script().rows.push_back({"8", "z", "e"});
  onRow(3);
  stmt->bound.clear();
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_EQ(stmt->compiled, (std::vector<std::string>{valued}));
  ASSERT_EQ(keysBound().size(), 2u);
  EXPECT_EQ(keysBound()[1], (std::pair<std::uint16_t, std::string>{3, "e"}));
}

TEST_F(Execute, HasOutputParamsSeesEveryMarkersDirection) {
  // Three markers, each direction in each place: the answer is true exactly when one of them
  // is an output or an input-output parameter, wherever it stands.
  ASSERT_EQ(prepare("EXECUTE p ?, ?, ?"), SQL_SUCCESS);
  SQLINTEGER values[3] = {1, 2, 3};
  SQLLEN lengths[3] = {4, 4, 4};
  for (SQLSMALLINT n = 1; n <= 3; ++n) bindLong(n, &values[n - 1], &lengths[n - 1]);
  EXPECT_FALSE(stmt->hasOutputParams());
  const SQLSMALLINT directions[] = {SQL_PARAM_OUTPUT, SQL_PARAM_INPUT_OUTPUT, SQL_PARAM_INPUT};
  for (SQLSMALLINT place = 1; place <= 3; ++place) {
    for (const SQLSMALLINT direction : directions) {
      auto& parameter = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(place));
      parameter.m_effectiveParamType = direction;
      EXPECT_EQ(stmt->hasOutputParams(), direction != SQL_PARAM_INPUT)
          << "place " << place << ", direction " << direction;
      parameter.m_effectiveParamType = SQL_PARAM_INPUT;
    }
  }
  // Records the IPD holds beyond the markers are not parameters.
  auto& beyond = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(3));
  beyond.m_effectiveParamType = SQL_PARAM_OUTPUT;
  stmt->m_paramMarkers = 2;
  EXPECT_FALSE(stmt->hasOutputParams());
  stmt->m_paramMarkers = 3;
  EXPECT_TRUE(stmt->hasOutputParams());
}

TEST_F(Execute, OutputParametersAfterTheExecution) {
  // An output parameter needs somewhere to put its value or its length.
  ASSERT_EQ(prepare("EXECUTE p ?"), SQL_SUCCESS);
  SQLINTEGER value = 5;
  SQLLEN length = 4;
  bindLong(1, &value, &length);
  auto& parameter = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(1));
  auto& app = *static_cast<BaseAXDRecord*>(stmt->m_apd.load()->record(1));
  parameter.m_effectiveParamType = SQL_PARAM_OUTPUT;
  parameter.m_paramType = SQL_PARAM_OUTPUT;
  conn.m_flags1 |= BaseConnFlags1::OutputParameters;
  app.m_dataPtr = nullptr;
  app.m_octetLengthPtr = nullptr;
  app.m_indicatorPtr = nullptr;
  EXPECT_EQ(stmt->SQLExecute(), SQL_ERROR);
  EXPECT_EQ(statesNow(), (std::vector<std::string>{"22002"}));
  app.m_dataPtr = &value;
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);

  // An input-output parameter the connection took as input never comes back: NULL. Input
  // parameters keep their lengths.
  ASSERT_EQ(prepare("EXECUTE p ?, ?"), SQL_SUCCESS);
  SQLINTEGER values[2] = {1, 2};
  SQLLEN lengths[2] = {4, 4};
  bindLong(1, &values[0], &lengths[0]);
  bindLong(2, &values[1], &lengths[1]);
  auto& second = *static_cast<BaseIPDRecord*>(stmt->m_ipd->record(2));
  second.m_paramType = SQL_PARAM_INPUT_OUTPUT;
  second.m_ipdFlags |= BaseIPDRecord::BoundAsInput;
  stmt->m_flags1.fetch_or(BaseStmtFlags1::OutputsAsInputs);
  EXPECT_EQ(stmt->SQLExecute(), SQL_SUCCESS);
  EXPECT_EQ(lengths[0], 4);
  EXPECT_EQ(lengths[1], SQL_NULL_DATA);
  EXPECT_EQ(values[1], 2);
}

}  // namespace
