// Prepared Oracle statements described through the unixODBC Driver Manager against the
// simulator: the result columns of queries (SQLNumResultCols, SQLDescribeCol, SQLColAttribute)
// and the parameters (SQLNumParams) of every kind of statement, the describe that needs its
// parameters bound, and a statement text of 100,000 bytes.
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
    "CREATE TABLE EMP (EMPNO NUMBER(4) NOT NULL, ENAME VARCHAR2(10), JOB CHAR(9),\n"
    "  SAL NUMBER(7,2), COMM NUMBER, HIREDATE DATE, NOTES LONG, PHOTO RAW(16), RATE FLOAT);\n"
    "INSERT INTO EMP (EMPNO, ENAME, SAL) VALUES (7369, 'SMITH', 800);\n";

// The text of a failed call's first record.
std::string firstRecord(SQLHSTMT stmt) {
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

// A simulator seeded with EMP, with a scenario that refuses one describe with ORA-01008.
class DescribeSim {
 public:
  DescribeSim() {
    char pattern[] = "/tmp/oracle-describe-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
      close(fd);
      seed_ = pattern;
      std::ofstream(seed_) << SEED;
    }
    sim_ = std::make_unique<simtest::OracleSim>(
        R"({"users": [{"name": "SCOTT", "password": "TIGER"}], "sql_scenarios": [)"
        R"({"sql": "SELECT ENAME FROM EMP WHERE EMPNO = :V1 AND SAL > :V2", "error": 1008,)"
        R"( "times": 1}]})",
        std::vector<std::string>{"--seed", seed_});
  }
  ~DescribeSim() {
    sim_.reset();
    if (!seed_.empty()) std::remove(seed_.c_str());
  }
  simtest::OracleSim& operator*() { return *sim_; }
  simtest::OracleSim* operator->() { return sim_.get(); }

 private:
  std::string seed_;
  std::unique_ptr<simtest::OracleSim> sim_;
};

class OracleDescribe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim->started());
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*sim)))) << c.diag().text;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS); }

  void prepare(const std::string& sql) {
    ASSERT_EQ(SQLPrepare(stmt, text(sql.c_str()), SQL_NTS), SQL_SUCCESS) << firstRecord(stmt);
  }
  SQLSMALLINT resultColumns() {
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS) << firstRecord(stmt);
    return count;
  }
  SQLSMALLINT params() {
    SQLSMALLINT count = -1;
    EXPECT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS) << firstRecord(stmt);
    return count;
  }

  DescribeSim sim;
  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

TEST_F(OracleDescribe, QueryColumnsByOracleType) {
  prepare(
      "SELECT EMPNO, ENAME, JOB, SAL, COMM, HIREDATE, NOTES, PHOTO, ROWID, SAL+COMM, "
      "RATE FROM EMP WHERE EMPNO > ?");
  EXPECT_EQ(params(), 1);
  ASSERT_EQ(resultColumns(), 11);
  struct Expected {
    const char* name;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
    SQLSMALLINT nullable;
    SQLLEN updatable;
  };
  const SQLLEN unknown = SQL_ATTR_READWRITE_UNKNOWN;
  const Expected expected[] = {
      {"EMPNO", SQL_DECIMAL, 4, 0, SQL_NULLABLE, unknown},
      {"ENAME", SQL_VARCHAR, 10, 0, SQL_NULLABLE, unknown},
      {"JOB", SQL_CHAR, 9, 0, SQL_NULLABLE, unknown},
      {"SAL", SQL_DECIMAL, 7, 2, SQL_NULLABLE, unknown},
      {"COMM", SQL_DOUBLE, 15, 0, SQL_NULLABLE, unknown},
      {"HIREDATE", SQL_TYPE_TIMESTAMP, 19, 0, SQL_NULLABLE, unknown},
      {"NOTES", SQL_LONGVARCHAR, 2147483647, 0, SQL_NULLABLE, unknown},
      {"PHOTO", SQL_VARBINARY, 16, 0, SQL_NULLABLE, unknown},
      {"ROWID", SQL_VARCHAR, 18, 0, SQL_NO_NULLS, SQL_ATTR_READONLY},
      // A computed column: read-only (its name as the server gives it, while
      // ColumnNamesAsSpecified is on, as by default).
      {nullptr, SQL_DECIMAL, 0, 0, SQL_NULLABLE, SQL_ATTR_READONLY},
      // FLOAT counts its precision (126) in bits: a double, like NUMBER without precision.
      {"RATE", SQL_DOUBLE, 15, 0, SQL_NULLABLE, unknown},
  };
  for (SQLUSMALLINT i = 1; i <= 11; ++i) {
    const Expected& e = expected[i - 1];
    SCOPED_TRACE(i);
    SQLCHAR name[64] = {};
    SQLSMALLINT nameLength = -1;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    SQLSMALLINT nullable = -1;
    ASSERT_EQ(
        SQLDescribeCol(stmt, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable),
        SQL_SUCCESS)
        << firstRecord(stmt);
    if (e.name != nullptr) {
      EXPECT_STREQ(reinterpret_cast<char*>(name), e.name);
      EXPECT_EQ(nameLength, static_cast<SQLSMALLINT>(std::strlen(e.name)));
      EXPECT_EQ(type, e.type);
      EXPECT_EQ(size, e.size);
      EXPECT_EQ(digits, e.digits);
    }
    EXPECT_EQ(nullable, e.nullable);
    SQLLEN updatable = -1;
    EXPECT_EQ(SQLColAttribute(stmt, i, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &updatable),
              SQL_SUCCESS);
    EXPECT_EQ(updatable, e.updatable);
  }
  // The describe went to the server once, as a describe-only execution of the rewritten text.
  EXPECT_EQ(sim->count("text 'SELECT EMPNO, ENAME, JOB, SAL, COMM"), 1);
}

TEST_F(OracleDescribe, ComputedColumnsAreUnnamedWithoutColumnNamesAsSpecified) {
  Connection other;
  ASSERT_TRUE(SQL_SUCCEEDED(other.driverConnect(directString(*sim, ";ColumnNamesAsSpecified=0"))))
      << other.diag().text;
  SQLHSTMT s = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, other.dbc, &s), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(s, text("SELECT SAL+COMM, SAL FROM EMP"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumResultCols(s, &count), SQL_SUCCESS) << firstRecord(s);
  ASSERT_EQ(count, 2);
  const char* names[] = {"", "SAL"};
  const SQLLEN updatable[] = {SQL_ATTR_READONLY, SQL_ATTR_READWRITE_UNKNOWN};
  for (SQLUSMALLINT i = 1; i <= 2; ++i) {
    SQLCHAR name[32] = {'?'};
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQLDescribeCol(s, i, name, sizeof name, &length, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), names[i - 1]);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(names[i - 1])));
    SQLLEN value = -1;
    EXPECT_EQ(SQLColAttribute(s, i, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &value), SQL_SUCCESS);
    EXPECT_EQ(value, updatable[i - 1]);
  }
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
}

TEST_F(OracleDescribe, StatementsWithoutResultAndTheirParameters) {
  struct Case {
    const char* sql;
    SQLSMALLINT params;
  };
  const Case cases[] = {
      {"INSERT INTO EMP (EMPNO, ENAME) VALUES (?, ?)", 2},
      {"UPDATE EMP SET ENAME = ? WHERE EMPNO = ? AND SAL > ?", 3},
      {"DELETE FROM EMP WHERE EMPNO = ?", 1},
      {"BEGIN NULL; END;", 0},
      {"{call P(?, ?)}", 2},
      {"CREATE TABLE X (A NUMBER)", 0},
  };
  const int executions = sim->count("call 71");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    prepare(c.sql);
    EXPECT_EQ(resultColumns(), 0);
    EXPECT_EQ(params(), c.params);
  }
  // Nothing of this reached the server: such statements are parsed at their execution.
  EXPECT_EQ(sim->count("call 71"), executions);
}

TEST_F(OracleDescribe, DescribeThatNeedsItsParametersBoundIsRetried) {
  const int refused = sim->count("-> error 1008");
  prepare("SELECT ENAME FROM EMP WHERE EMPNO = ? AND SAL > ?");
  ASSERT_EQ(resultColumns(), 1);
  SQLCHAR name[16] = {};
  SQLSMALLINT type = 0;
  ASSERT_EQ(SQLDescribeCol(stmt, 1, name, sizeof name, nullptr, &type, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "ENAME");
  EXPECT_EQ(type, SQL_VARCHAR);
  // Refused once, described the second time; the refusal left no record behind.
  EXPECT_EQ(sim->count("-> error 1008"), refused + 1);
  EXPECT_EQ(sim->count("SELECT ENAME FROM EMP WHERE EMPNO = :V1 AND SAL > :V2"), 2);
  EXPECT_EQ(firstRecord(stmt), "<none>");
}

TEST_F(OracleDescribe, FailedDescribeReportsTheServersError) {
  prepare("SELECT NOSUCH FROM EMP");
  SQLSMALLINT count = -1;
  EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_ERROR);
  EXPECT_NE(firstRecord(stmt).find(" 904 "), std::string::npos) << firstRecord(stmt);
}

TEST_F(OracleDescribe, DescribeAtPrepareSendsAQueryAtOnceAndFailsThePrepareOnItsErrors) {
  Connection dap;
  ASSERT_TRUE(SQL_SUCCEEDED(dap.driverConnect(directString(*sim, ";DAP=1")))) << dap.diag().text;
  SQLHSTMT s = SQL_NULL_HSTMT;
  struct Case {
    const char* sql;
    const char* sent;  // the text as the server receives it
    int atPrepare;     // how often the prepare sent it
    SQLSMALLINT columns;
  };
  const Case cases[] = {
      {"SELECT ENAME, SAL FROM EMP WHERE EMPNO = 7369",
       "SELECT ENAME, SAL FROM EMP WHERE EMPNO = 7369", 1, 2},
      // The describe that wants its parameters bound is retried with null binds at the prepare;
      // the cursor that holds them is not the one that is described again afterwards.
      {"SELECT ENAME FROM EMP WHERE EMPNO = ? AND SAL > ?",
       "SELECT ENAME FROM EMP WHERE EMPNO = :V1 AND SAL > :V2", 2, 1},
      // Only queries are described at the prepare.
      {"UPDATE EMP SET SAL = 1 WHERE EMPNO = 0", "UPDATE EMP SET SAL = 1 WHERE EMPNO = 0", 0, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.sql);
    // A fresh statement each time: a second prepare on one would first close its cursor.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dap.dbc, &s), SQL_SUCCESS);
    const int before = sim->count(row.sent);
    const int closes = sim->count("(close cursor)");
    ASSERT_EQ(SQLPrepare(s, text(row.sql), SQL_NTS), SQL_SUCCESS) << firstRecord(s);
    EXPECT_EQ(sim->count(row.sent), before + row.atPrepare);
    EXPECT_EQ(sim->count("(close cursor)"), closes + (row.atPrepare > 0 ? 1 : 0));
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQLNumResultCols(s, &count), SQL_SUCCESS) << firstRecord(s);
    EXPECT_EQ(count, row.columns);
    if (row.columns > 0) {
      // Described again on the fresh cursor, once.
      EXPECT_EQ(sim->count(row.sent), before + row.atPrepare + 1);
      SQLCHAR name[16] = {};
      ASSERT_EQ(
          SQLDescribeCol(s, 1, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr),
          SQL_SUCCESS);
      EXPECT_STREQ(reinterpret_cast<char*>(name), "ENAME");
    }
    EXPECT_EQ(firstRecord(s), "<none>");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
  }
  // The server's error fails the prepare itself, and the statement can be prepared again.
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dap.dbc, &s), SQL_SUCCESS);
  EXPECT_EQ(SQLPrepare(s, text("SELECT NOSUCH FROM EMP"), SQL_NTS), SQL_ERROR);
  EXPECT_NE(firstRecord(s).find(" 904 "), std::string::npos) << firstRecord(s);
  ASSERT_EQ(SQLPrepare(s, text("SELECT EMPNO FROM EMP"), SQL_NTS), SQL_SUCCESS) << firstRecord(s);
  SQLSMALLINT count = -1;
  ASSERT_EQ(SQLNumResultCols(s, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
}

TEST_F(OracleDescribe, TextOfOneHundredThousandBytes) {
  std::string sql = "SELECT ENAME FROM EMP WHERE EMPNO IN (0";
  for (int n = 1; sql.size() < 100000 - 1; ++n) sql += "," + std::to_string(n % 10);
  sql.resize(100000 - 1);
  if (sql.back() == ',') sql.back() = '0';
  sql += ")";
  ASSERT_EQ(sql.size(), 100000u);
  prepare(sql);
  EXPECT_EQ(resultColumns(), 1);
  EXPECT_EQ(sim->count("(100000 bytes)"), 1);
}

}  // namespace
