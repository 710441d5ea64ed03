// The escape clauses of the Informix driver run through the unixODBC Driver Manager against the
// simulator: each query's rows are those ODBC defines for its clauses, on a seeded database; a
// function the server lacks is refused before anything reaches the server.
#include <ctime>
#include <string>
#include <vector>

#include "ifx_fixture.h"

using ifxtest::rowsOf;
using ifxtest::run;
using odbctest::Connection;
using odbctest::firstRecord;
using odbctest::text;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ifxtest::IfxEnvironment);

// 2001-02-03 was a Saturday.
std::string seededConfig() {
  return R"js({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
    "databases": [{"name": "stores", "mode": "logged", "seed": [
      "create table t (a integer, c varchar(20), d date, dt datetime year to second, tt datetime hour to second)",
      "insert into t values (1, 'Hello', '02/03/2001', '2001-02-03 04:05:06', '04:05:06')",
      "insert into t values (2, 'hello%', '12/31/1999', '1999-12-31 23:59:59', '23:59:59')",
      "insert into t (a) values (3)",
      "create table u (a integer, x varchar(5))",
      "insert into u values (1, 'one')",
      "insert into u values (5, 'five')",
      "create procedure addrow(v integer) insert into t (a) values (v); end procedure",
      "create function twice(v integer) returning integer; return v * 2; end function"]}]})js";
}

class InformixEscapeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(ifxtest::directString(sim)))) << c.diag().text;
  }

  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  void runCases(const std::vector<Case>& cases) {
    for (const Case& test : cases) EXPECT_EQ(rowsOf(c.dbc, test.sql), test.rows) << test.sql;
  }

  simtest::InformixSim sim{seededConfig()};
  Connection c;
};

TEST_F(InformixEscapeRun, DateTimeAndTimestampLiteralsFindTheirRows) {
  runCases({
      {"select a from t where d = {d '2001-02-03'}", {"1"}},
      {"select a from t where dt = {ts '2001-02-03 04:05:06'}", {"1"}},
      // A fraction of a second is kept: 23:59:58.5 lies before 23:59:59.
      {"select a from t where dt > {ts '1999-12-31 23:59:58.5'} order by a", {"1", "2"}},
      {"select a from t where dt > {ts '1999-12-31 23:59:59.5'} order by a", {"1"}},
      {"select a from t where tt = {t '23:59:59'}", {"2"}},
      {"select a from t where dt + {INTERVAL '1 01:00:00' DAY TO SECOND} ="
       " {ts '2001-02-04 05:05:06'}",
       {"1"}},
      {"select {fn YEAR(d + {INTERVAL '2' YEAR})} from t where a = 1", {"2003"}},
  });
}

TEST_F(InformixEscapeRun, OuterJoinsKeepTheRowsWithoutAPartner) {
  runCases({
      {"select t.a, u.x from {oj t LEFT OUTER JOIN u ON t.a = u.a} order by t.a",
       {"1|one", "2|NULL", "3|NULL"}},
      // A WHERE clause of the statement joins the condition the clause moved there.
      {"select t.a, u.x from {oj t LEFT OUTER JOIN u ON t.a = u.a} where t.a < 3 order by t.a",
       {"1|one", "2|NULL"}},
  });
}

TEST_F(InformixEscapeRun, ProcedureCallsRunOnTheServer) {
  // A procedure without a result changes the table; a function's value is its row.
  EXPECT_EQ(run(c.dbc, "{call addrow(7)}"), "");
  runCases({
      {"select a from t where a = 7", {"7"}},
      {"{call twice(21)}", {"42"}},
  });

  // With a parameter: its value reaches the routine.
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  SQLINTEGER value = 8;
  SQLLEN length = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0,
                             &length),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, text("{call addrow(?)}"), SQL_NTS), SQL_SUCCESS)
      << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  value = 50;
  EXPECT_EQ(SQLExecDirect(stmt, text("{call twice(?)}"), SQL_NTS), SQL_SUCCESS)
      << firstRecord(SQL_HANDLE_STMT, stmt);
  SQLINTEGER result = 0;
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &result, 0, &indicator), SQL_SUCCESS);
  EXPECT_EQ(result, 100);
  EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(rowsOf(c.dbc, "select a from t where a > 3 order by a"),
            (std::vector<std::string>{"7", "8"}));
}

TEST_F(InformixEscapeRun, LikeEscapesAndScalarFunctionsGiveTheirValues) {
  runCases({
      // The escape character makes '%' a character of the pattern.
      {"select a from t where c like 'hello!%' {escape '!'} order by a", {"2"}},
      {"select a from t where c like 'hello\\%' {escape '\\'} order by a", {"2"}},
      {"select {fn LENGTH(c)}, {fn CONCAT(c, '!')}, {fn LTRIM('  x')}, {fn RTRIM(c)},"
       " {fn MOD(7, 3)}, {fn ABS(-2)} from t where a = 1",
       {"5|Hello!|x|Hello|1|2"}},
      // Saturday is day 7 of the week, Sunday day 1.
      {"select {fn DAYOFWEEK(d)}, {fn DAYOFMONTH(d)}, {fn MONTH(d)}, {fn YEAR(d)} from t"
       " order by a",
       {"7|3|2|2001", "6|31|12|1999", "NULL|NULL|NULL|NULL"}},
      {"select {fn RTRIM({fn USER()})}, {fn DATABASE()}, {l 1}, {l 0} from t where a = 1",
       {"tester|stores|T|F"}},
  });
}

// The local date in `format`.
std::string today(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

TEST_F(InformixEscapeRun, TheCurrentDateAndTimeAreTheServersToday) {
  // CURDATE as ODBC writes a date; NOW's year, month and day. Either day counts when the query
  // runs across midnight.
  const char* const sql =
      "select {fn CURDATE()}, {fn YEAR({fn NOW()})} || '-' || {fn MONTH({fn NOW()})} || '-' ||"
      " {fn DAYOFMONTH({fn NOW()})} from t where a = 1";
  const std::string before = today("%Y-%m-%d|%Y-%-m-%-d");
  const std::vector<std::string> rows = rowsOf(c.dbc, sql);
  const std::string after = today("%Y-%m-%d|%Y-%-m-%-d");
  EXPECT_TRUE(rows == std::vector<std::string>{before} || rows == std::vector<std::string>{after})
      << (rows.empty() ? "no row" : rows[0]) << " for " << before;
}

TEST_F(InformixEscapeRun, TimestampArithmeticKeepsTheTimeAndCountsWholeUnits) {
  runCases({
      // 26 days after 2001-02-03 is 2001-03-01; a timestamp keeps its time of day.
      {"select {fn DAYOFMONTH({fn TIMESTAMPADD(SQL_TSI_DAY, 26, d)})},"
       " {fn MONTH({fn TIMESTAMPADD(SQL_TSI_DAY, 26, d)})} from t where a = 1",
       {"1|3"}},
      {"select a from t where {fn TIMESTAMPADD(SQL_TSI_DAY, 1, dt)} = {ts '2001-02-04 04:05:06'}",
       {"1"}},
      {"select {fn YEAR({fn TIMESTAMPADD(SQL_TSI_YEAR, 1+1, d)})} from t where a = 1", {"2003"}},
      {"select {fn TIMESTAMPDIFF(SQL_TSI_DAY, d, {d '2001-03-03'})},"
       " {fn TIMESTAMPDIFF(SQL_TSI_MONTH, d, {d '2001-05-03'})},"
       " {fn TIMESTAMPDIFF(SQL_TSI_YEAR, d, {d '2011-02-03'})} from t where a = 1",
       {"28|3|10"}},
  });
}

TEST_F(InformixEscapeRun, AFunctionTheServerLacksSendsNothing) {
  const int prepares = sim.count("prepare");
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, text("select {fn FLOOR(-1.5)} from t"), SQL_NTS), SQL_ERROR);
  std::string state;
  const std::string record = firstRecord(SQL_HANDLE_STMT, stmt, &state);
  EXPECT_EQ(state, "42000") << record;
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(sim.count("prepare"), prepares);
}

}  // namespace
