// A called function's value through the unixODBC Driver Manager against the simulator: with
// "{? = call f(...)}" the value reaches parameter 1 (C type, buffer, length, NULL, cut text) and
// the statement has no result set; a call without the marker keeps its rows as a result.
#include <cstring>
#include <string>
#include <vector>

#include "ifx_fixture.h"

using ifxtest::rowsOf;
using odbctest::Connection;
using odbctest::firstRecord;
using odbctest::text;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ifxtest::IfxEnvironment);

std::string seededConfig() {
  return R"js({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
    "databases": [{"name": "stores", "mode": "logged", "seed": [
      "create table t (a integer, c varchar(20))",
      "insert into t values (1, 'abcdefghij')",
      "insert into t values (2, 'two')",
      "insert into t values (3, null)",
      "create function twice(v integer) returning integer; return v * 2; end function",
      "create function name_of(v integer) returning varchar(20); define s varchar(20); select c into s from t where a = v; return s; end function",
      "create function upto(n integer) returning integer; define i integer; foreach select a into i from t where a <= n order by a return i with resume; end foreach; end function",
      "create function boom(v integer) returning integer; raise exception -746, 0, 'no value'; return v; end function",
      "create procedure addrow(v integer) insert into t (a) values (v); end procedure"]}]})js";
}

constexpr unsigned char FILL = 0x7E;

class InformixReturnValue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(ifxtest::directString(sim)))) << c.diag().text;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS); }

  // Binds the integer argument `argument` as parameter 2.
  void bindArgument(SQLINTEGER* argument) {
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, argument,
                               0, nullptr),
              SQL_SUCCESS);
  }

  // After the call: no result columns, and a fetch finds no cursor (24000); the statement
  // closes and takes the next execution.
  void expectNoResult() {
    SQLSMALLINT columns = -1;
    EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    std::string state;
    firstRecord(SQL_HANDLE_STMT, stmt, &state);
    EXPECT_EQ(state, "24000");
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }

  simtest::InformixSim sim{seededConfig()};
  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(InformixReturnValue, AnIntegerValueReachesParameterOneOnEachExecution) {
  // Output and input-output both receive it, from the escape and from the server's own call
  // form alike; the argument changes between executions.
  for (const char* call : {"{? = call twice(?)}", "EXECUTE PROCEDURE ? = twice(?)"})
    for (const SQLSMALLINT direction : {SQL_PARAM_OUTPUT, SQL_PARAM_INPUT_OUTPUT}) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(direction));
      ASSERT_EQ(SQLPrepare(stmt, text(call), SQL_NTS), SQL_SUCCESS)
          << firstRecord(SQL_HANDLE_STMT, stmt);
      SQLSMALLINT parameters = -1;
      EXPECT_EQ(SQLNumParams(stmt, &parameters), SQL_SUCCESS);
      EXPECT_EQ(parameters, 2);
      SQLSMALLINT columns = -1;
      EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
      EXPECT_EQ(columns, 0);
      SQLINTEGER value = -1;
      SQLLEN indicator = 12345;
      SQLINTEGER argument = 21;
      ASSERT_EQ(SQLBindParameter(stmt, 1, direction, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                                 &indicator),
                SQL_SUCCESS);
      bindArgument(&argument);
      for (const SQLINTEGER given : {21, 50, -4}) {
        argument = given;
        value = -1;
        indicator = 12345;
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(value, 2 * given);
        EXPECT_EQ(indicator, static_cast<SQLLEN>(sizeof(SQLINTEGER)));
        expectNoResult();
      }
      ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    }

  // SQLExecDirect alike; the first row of a function with several is its value.
  SQLINTEGER value = -1;
  SQLLEN indicator = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                             &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("{? = call upto(3)}"), SQL_NTS), SQL_SUCCESS)
      << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(indicator, 4);
  expectNoResult();
}

TEST_F(InformixReturnValue, EachParameterSetGetsItsOwnValue) {
  // Three sets, column-wise: each set's value lands in its own row of parameter 1's array.
  SQLINTEGER values[3] = {-1, -1, -1};
  SQLLEN indicators[3] = {0, 0, 0};
  SQLINTEGER arguments[3] = {1, 2, 3};
  SQLUSMALLINT statuses[3] = {};
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0,
                             indicators),
            SQL_SUCCESS);
  bindArgument(arguments);
  ASSERT_EQ(SQLExecDirect(stmt, text("{? = call twice(?)}"), SQL_NTS), SQL_SUCCESS)
      << firstRecord(SQL_HANDLE_STMT, stmt);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i], 2 * arguments[i]) << i;
    EXPECT_EQ(indicators[i], 4) << i;
    EXPECT_EQ(statuses[i], SQL_PARAM_SUCCESS) << i;
  }
  expectNoResult();
}

TEST_F(InformixReturnValue, TextIsCutToTheBufferWithItsFullLength) {
  // "abcdefghij": 10 characters. Every byte after the written ones keeps the fill.
  struct Case {
    SQLLEN bufferLength;
    SQLRETURN rc;
    const char* written;  // with its terminator, nullptr: nothing
  };
  const std::vector<Case> cases = {
      {11, SQL_SUCCESS, "abcdefghij"},           // exact fit
      {10, SQL_SUCCESS_WITH_INFO, "abcdefghi"},  // one short
      {6, SQL_SUCCESS_WITH_INFO, "abcde"},      {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, nullptr},  // only the length
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.bufferLength);
    unsigned char buffer[32];
    std::memset(buffer, FILL, sizeof buffer);
    SQLLEN indicator = 0;
    SQLINTEGER argument = 1;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, buffer,
                               test.bufferLength, &indicator),
              SQL_SUCCESS);
    bindArgument(&argument);
    const SQLRETURN rc = SQLExecDirect(stmt, text("{? = call name_of(?)}"), SQL_NTS);
    std::string state;
    const std::string record = firstRecord(SQL_HANDLE_STMT, stmt, &state);
    ASSERT_EQ(rc, test.rc) << record;
    if (test.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(state, "01004") << record;
    }
    EXPECT_EQ(indicator, 10);
    const std::size_t written = test.written != nullptr ? std::strlen(test.written) + 1 : 0;
    if (test.written != nullptr) {
      EXPECT_EQ(std::memcmp(buffer, test.written, written), 0);
    }
    for (std::size_t i = written; i < sizeof buffer; ++i) {
      EXPECT_EQ(buffer[i], FILL) << "byte " << i;
    }
    expectNoResult();
  }
}

TEST_F(InformixReturnValue, NullAndNoValueLeaveParameterOneNull) {
  // A function answering NULL, and a procedure that answers no row at all (its work done).
  for (const char* call : {"{? = call name_of(3)}", "{? = call addrow(9)}"}) {
    SCOPED_TRACE(call);
    unsigned char buffer[16];
    std::memset(buffer, FILL, sizeof buffer);
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, buffer,
                               sizeof buffer, &indicator),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, text(call), SQL_NTS), SQL_SUCCESS)
        << firstRecord(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
    for (std::size_t i = 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], FILL) << "byte " << i;
    expectNoResult();
  }
  EXPECT_EQ(rowsOf(c.dbc, "select a from t where a = 9"), (std::vector<std::string>{"9"}));
}

TEST_F(InformixReturnValue, ErrorsLeaveParameterOneAlone) {
  // The function's own exception is the call's error; the statement runs again afterwards.
  SQLINTEGER value = 7;
  SQLLEN indicator = 0;
  SQLINTEGER argument = 4;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                             &indicator),
            SQL_SUCCESS);
  bindArgument(&argument);
  EXPECT_EQ(SQLExecDirect(stmt, text("{? = call boom(?)}"), SQL_NTS), SQL_ERROR);
  SQLINTEGER native = 0;
  const std::string record = firstRecord(SQL_HANDLE_STMT, stmt, nullptr, &native);
  EXPECT_EQ(native, -746) << record;
  EXPECT_EQ(value, 7);
  EXPECT_EQ(indicator, 0);
  ASSERT_EQ(SQLExecDirect(stmt, text("{? = call twice(?)}"), SQL_NTS), SQL_SUCCESS)
      << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(value, 8);
  expectNoResult();
}

TEST_F(InformixReturnValue, AValueTheCTypeCannotHoldIsAnError) {
  // 200 does not fit SQL_C_STINYINT: 22003, and the statement runs again afterwards.
  SQLSCHAR small = 7;
  SQLLEN indicator = 0;
  SQLINTEGER argument = 100;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_STINYINT, SQL_INTEGER, 0, 0, &small,
                             0, &indicator),
            SQL_SUCCESS);
  bindArgument(&argument);
  ASSERT_EQ(SQLPrepare(stmt, text("{? = call twice(?)}"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
  std::string state;
  firstRecord(SQL_HANDLE_STMT, stmt, &state);
  EXPECT_EQ(state, "22003");
  EXPECT_EQ(small, 7);
  argument = 60;
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(small, 120);
  EXPECT_EQ(indicator, 1);
  expectNoResult();
}

TEST_F(InformixReturnValue, CallsWithoutAMarkerKeepTheirRows) {
  EXPECT_EQ(rowsOf(c.dbc, "{call upto(2)}"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(rowsOf(c.dbc, "execute function upto(3)"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(rowsOf(c.dbc, "{call name_of(2)}"), (std::vector<std::string>{"two"}));
}

}  // namespace
