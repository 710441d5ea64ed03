// Every escape clause that the Oracle driver expands, run through the unixODBC Driver Manager on
// the simulator in its Oracle form: each query's single value, fetched as text, is the value
// ODBC defines for the escape.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "odbc_fixture.h"

using odbctest::Connection;
using odbctest::directString;
using odbctest::text;

namespace {

const char* const SEED =
    "CREATE TABLE EMP (EMPNO NUMBER(4), ENAME VARCHAR2(10), DEPTNO NUMBER(2));\n"
    "INSERT INTO EMP VALUES (1, 'A_B', 10);\n"
    "INSERT INTO EMP VALUES (2, 'AXB', 20);\n"
    "INSERT INTO EMP VALUES (3, 'C', NULL);\n"
    "CREATE TABLE DEPT (DEPTNO NUMBER(2), DNAME VARCHAR2(10));\n"
    "INSERT INTO DEPT VALUES (10, 'SALES');\n";

// The seeded simulator of these tests, with a procedure without arguments and a function of
// one argument.
class EscapeSim {
 public:
  EscapeSim() {
    char pattern[] = "/tmp/oracle-escape-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
      close(fd);
      seed_ = pattern;
      std::ofstream(seed_) << SEED;
    }
    sim_ = std::make_unique<simtest::OracleSim>(
        R"({"users": [{"name": "SCOTT", "password": "TIGER"}],)"
        R"( "procedures": {"EMP_REFRESH": {"args": []},)"
        R"j(  "EMP_NAME": {"args": [["P_ID", "in", "NUMBER"]], "return_type": "VARCHAR2(10)",)j"
        R"j(               "returns": "select ename from emp where empno = :P_ID"}}})j",
        std::vector<std::string>{"--seed", seed_});
  }
  ~EscapeSim() {
    sim_.reset();
    if (!seed_.empty()) std::remove(seed_.c_str());
  }
  simtest::OracleSim& operator*() { return *sim_; }
  simtest::OracleSim* operator->() { return sim_.get(); }

 private:
  std::string seed_;
  std::unique_ptr<simtest::OracleSim> sim_;
};

struct Case {
  const char* escape;  // a SELECT list item, or a whole query
  const char* value;   // the value ODBC gives it, as text
};

class OracleEscapeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim->started());
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*sim)))) << c.diag().text;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS); }

  // The statement's first record: SQLSTATE, native code and text.
  std::string diag() {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message,
                                     sizeof message, &length))) {
      return "<none>";
    }
    return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
           reinterpret_cast<char*>(message);
  }

  // Runs `sql` and answers the first column of its only row as text ("<null>" for NULL), or
  // what failed.
  std::string value(const std::string& sql) {
    (void)SQLFreeStmt(stmt, SQL_CLOSE);
    if (SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS) != SQL_SUCCESS) return "exec: " + diag();
    if (SQLFetch(stmt) != SQL_SUCCESS) return "fetch: " + diag();
    char buffer[256] = {};
    SQLLEN length = 0;
    if (SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length) != SQL_SUCCESS) {
      return "get: " + diag();
    }
    if (SQLFetch(stmt) != SQL_NO_DATA) return "more than one row";
    return length == SQL_NULL_DATA ? "<null>" : std::string(buffer);
  }

  // Runs each case, the item in SELECT <item> FROM DUAL unless it is a whole query.
  void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const std::string escape = c.escape;
      const std::string sql =
          escape.rfind("SELECT", 0) == 0 ? escape : "SELECT " + escape + " FROM DUAL";
      EXPECT_EQ(value(sql), c.value) << sql;
    }
  }

  EscapeSim sim;
  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(OracleEscapeRun, StringFunctions) {
  const std::vector<Case> cases = {
      {"{fn ASCII('A')}", "65"},
      {"{fn CHAR(65)}", "A"},
      {"{fn CONCAT('ab ', 'cd ')}", "ab cd "},  // blanks kept
      {"{fn INSERT('abcdef', 2, 3, 'xy')}", "axyef"},
      {"{fn LCASE('AbC')}", "abc"},
      {"{fn LEFT('abcdef', 2)}", "ab"},
      {"{fn LENGTH('abc')}", "3"},
      {"{fn LOCATE('c', 'abcabc')}", "3"},
      {"{fn LOCATE('c', 'abcabc', 4)}", "6"},
      {"{fn LTRIM('  ab ')}", "ab "},
      {"{fn REPEAT('ab', 3)}", "ababab"},
      {"{fn REPLACE('abcabc', 'b', 'x')}", "axcaxc"},
      {"{fn RIGHT('abcdef', 2)}", "ef"},
      {"{fn RTRIM(' ab  ')}", " ab"},
      {"{fn SOUNDEX('Robert')}", "R163"},
      {"{fn SPACE(3)}", "   "},
      {"{fn SUBSTRING('abcdef', 2, 3)}", "bcd"},
      {"{fn UCASE('AbC')}", "ABC"},
      {"{fn IFNULL(NULL, 'x')}", "x"},
      {"{fn CONVERT(12, SQL_CHAR)}", "12"},
      {"{fn CONVERT('2.5', SQL_DOUBLE)}", "2.5"},
      {"{fn CONVERT('2.5', SQL_FLOAT)}", "2.5"},
      {"{fn UCASE({fn LTRIM('  x')})}", "X"},
      {"{fn USER()}", "SCOTT"},
  };
  runCases(cases);
}

TEST_F(OracleEscapeRun, NumericFunctions) {
  const std::vector<Case> cases = {
      {"{fn ABS(-5)}", "5"},
      {"{fn CEILING(4.2)}", "5"},
      {"{fn COS(0)}", "1"},
      {"{fn EXP(0)}", "1"},
      {"{fn FLOOR(4.8)}", "4"},
      {"{fn LOG(1)}", "0"},
      {"{fn LOG10(1000)}", "3"},
      {"{fn MOD(10, 3)}", "1"},
      {"{fn POWER(2, 10)}", "1024"},
      {"{fn ROUND(3.456, 2)}", "3.46"},
      {"{fn SIGN(-3)}", "-1"},
      {"{fn SIN(0)}", "0"},
      {"{fn SQRT(16)}", "4"},
      {"{fn TAN(0)}", "0"},
      {"{fn TRUNCATE(3.456, 1)}", "3.4"},
  };
  runCases(cases);
}

TEST_F(OracleEscapeRun, DateAndTimeFunctionsAndLiterals) {
  // 2001-02-03 was a Saturday, the 34th day of its year, in its fifth week counted from 1 January.
  const std::vector<Case> cases = {
      {"{d '2001-02-03'}", "2001-02-03 00:00:00"},
      {"{d '2001/02/03'}", "2001-02-03 00:00:00"},
      {"{ts '2001-02-03 04:05:06.75'}", "2001-02-03 04:05:06"},
      {"{fn HOUR({t '23:59:58'})}", "23"},
      {"{fn YEAR({d '2001-02-03'})}", "2001"},
      {"{fn MONTH({d '2001-02-03'})}", "2"},
      {"{fn DAYOFMONTH({d '2001-02-03'})}", "3"},
      {"{fn DAYOFYEAR({d '2001-02-03'})}", "34"},
      {"{fn DAYOFWEEK({d '2001-02-03'})}", "7"},
      {"{fn WEEK({d '2001-02-03'})}", "5"},
      {"{fn QUARTER({d '2001-05-03'})}", "2"},
      {"{fn DAYNAME({d '2001-02-03'})}", "Saturday"},
      {"{fn MONTHNAME({d '2001-02-03'})}", "February"},
      {"{fn HOUR({ts '2001-02-03 04:05:06'})}", "4"},
      {"{fn MINUTE({ts '2001-02-03 04:05:06'})}", "5"},
      {"{fn SECOND({ts '2001-02-03 04:05:06'})}", "6"},
      {"{fn JULIAN_DAY({d '2001-02-03'})}", "2451944"},
      {"{fn SECONDS_SINCE_MIDNIGHT({ts '2001-02-03 04:05:06'})}", "14706"},
      {"{fn TIMESTAMPADD(SQL_TSI_DAY, 1, {d '2001-02-28'})}", "2001-03-01 00:00:00"},
      {"{fn TIMESTAMPADD(SQL_TSI_MONTH, 1, {d '1999-12-31'})}", "2000-01-31 00:00:00"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_DAY, {d '2001-02-03'}, {d '2001-03-03'})}", "28"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_MONTH, {d '2001-02-03'}, {d '2001-05-03'})}", "3"},
  };
  runCases(cases);

  // The current date and time: today's date at midnight, and now within this year.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char today[32];
  std::strftime(today, sizeof today, "%Y-%m-%d 00:00:00", &local);
  const std::string year = std::to_string(local.tm_year + 1900);
  const std::vector<Case> current = {
      {"{fn CURDATE()}", today},
      {"{fn YEAR({fn NOW()})}", year.c_str()},
  };
  runCases(current);
}

TEST_F(OracleEscapeRun, OuterJoinsLikeEscapesAndCalls) {
  const std::vector<Case> cases = {
      // Every employee, with or without a department.
      {"SELECT COUNT(*) FROM {oj EMP LEFT OUTER JOIN DEPT ON EMP.DEPTNO = DEPT.DEPTNO}", "3"},
      {"SELECT COUNT(DNAME) FROM {oj EMP LEFT OUTER JOIN DEPT ON EMP.DEPTNO = DEPT.DEPTNO}", "1"},
      {"SELECT COUNT(*) FROM {oj DEPT RIGHT OUTER JOIN EMP ON DEPT.DEPTNO = EMP.DEPTNO}", "3"},
      // "_" taken as itself.
      {"SELECT COUNT(*) FROM EMP WHERE ENAME LIKE 'A\\_%' {escape '\\'}", "1"},
      {"SELECT COUNT(*) FROM EMP WHERE ENAME LIKE 'A_%'", "2"},
      {"{b '0A1B'}", "0A1B"},
  };
  runCases(cases);
  // A procedure call runs and has no result.
  (void)SQLFreeStmt(stmt, SQL_CLOSE);
  EXPECT_EQ(SQLExecDirect(stmt, text("{call EMP_REFRESH}"), SQL_NTS), SQL_SUCCESS) << diag();
  SQLSMALLINT columns = -1;
  EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
  EXPECT_EQ(columns, 0);
  // A function call: its value comes back in the first marker, its argument from the second.
  (void)SQLFreeStmt(stmt, SQL_CLOSE);
  SQLINTEGER id = 2;
  SQLLEN idLength = 0;
  char name[11];
  std::memset(name, '#', sizeof name);
  SQLLEN nameLength = 0;
  ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, name,
                             sizeof name, &nameLength),
            SQL_SUCCESS)
      << diag();
  ASSERT_EQ(
      SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength),
      SQL_SUCCESS)
      << diag();
  ASSERT_EQ(SQLExecDirect(stmt, text("{?=call EMP_NAME(?)}"), SQL_NTS), SQL_SUCCESS) << diag();
  EXPECT_EQ(nameLength, 3);
  EXPECT_STREQ(name, "AXB");
  EXPECT_EQ(name[4], '#');
}

TEST_F(OracleEscapeRun, RefusedEscapesReachNoServerAndNoScanSendsTheTextAsWritten) {
  // The driver's own 42000 (native code 0): an INSERT with a refused escape adds no row.
  const char* const refused[] = {
      "INSERT INTO DEPT VALUES (20, {fn PI()})",
      "INSERT INTO DEPT VALUES (20, {fn CONVERT(30, SQL_INTEGER)})",
      "INSERT INTO DEPT SELECT * FROM {oj DEPT FULL OUTER JOIN DEPT D ON 1 = 1}",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    (void)SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(SQLExecDirect(stmt, text(sql), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().substr(0, 8), "42000 0 ");
  }
  const std::vector<Case> count = {{"SELECT COUNT(*) FROM DEPT", "1"}};
  runCases(count);
  // Without the scan the braces reach the server, which refuses them with an error of its own.
  (void)SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, text("SELECT {fn UCASE('a')} FROM DUAL"), SQL_NTS), SQL_ERROR);
  const std::string server = diag();
  EXPECT_NE(server.substr(5, 3), " 0 ") << server;
  EXPECT_NE(server.find("ORA-"), std::string::npos) << server;
}

}  // namespace
