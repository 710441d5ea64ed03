// SQLNativeSql on an Oracle connection through the unixODBC Driver Manager: the Oracle text of
// escape clauses, its length at the buffer's limits, and the states of refused clauses.
#include <string>
#include <vector>

#include "odbc_fixture.h"

using odbctest::Connection;
using odbctest::directString;
using odbctest::dsnSim;
using odbctest::text;

namespace {

// A connected Oracle connection of the Driver Manager.
class NativeSql : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim())))) << c.diag().text;
  }
  // The native text of `sql`, asserting that the call succeeds and reports its full length.
  std::string native(const std::string& sql) {
    std::vector<SQLCHAR> out(sql.size() * 4 + 256);
    SQLINTEGER length = -1;
    const SQLRETURN rc = SQLNativeSql(c.dbc, text(sql.c_str()), SQL_NTS, out.data(),
                                      static_cast<SQLINTEGER>(out.size()), &length);
    EXPECT_EQ(rc, SQL_SUCCESS) << sql << ": " << c.diag().text;
    const std::string result(reinterpret_cast<char*>(out.data()));
    EXPECT_EQ(length, static_cast<SQLINTEGER>(result.size())) << sql;
    return result;
  }

  Connection c;
};

TEST_F(NativeSql, StatementsComeBackInOraclesForm) {
  struct Case {
    const char* odbc;
    const char* oracle;
  };
  const Case cases[] = {
      {"SELECT {fn UCASE(ename)}, {fn TIMESTAMPADD(SQL_TSI_MONTH, 1, {d '1999-12-31'})} FROM "
       "{oj emp LEFT OUTER JOIN dept ON emp.deptno = dept.deptno} WHERE ename LIKE 'A\\_%' "
       "{escape '\\'} ORDER BY 1",
       "SELECT  UPPER(ename),  ADD_MONTHS (  TO_DATE('1999-12-31','YYYY-MM-DD'),  1) FROM  emp , "
       "dept  WHERE emp.deptno = dept.deptno (+) AND ( ename LIKE 'A\\_%'  ESCAPE '\\' )ORDER BY "
       "1"},
      {"SELECT {fn CONCAT(ename, {fn SPACE(2)})}, {fn DAYNAME({ts '2001-02-03 04:05:06.7'})} FROM "
       "emp WHERE {fn LOCATE('x', ename)} > 0 AND hired < {fn CURDATE()}",
       "SELECT  ((ename)||(  RPAD(' ',2))),  TO_CHAR( TO_DATE('2001-02-03 04:05:06','YYYY-MM-DD "
       "HH24:MI:SS'),'FMDay') FROM emp WHERE  INSTR( ename,'x') > 0 AND hired <  "
       "TRUNC(SYSDATE,'J')"},
      {"{call emp_refresh()}", " BEGIN emp_refresh; END;"},
      {"{?=call name_of(?)}", " BEGIN ? :=name_of(?); END;"},
      {"UPDATE emp SET code = {b 'C0DE'}, hired = {t '12:30:00'} WHERE id = ?",
       "UPDATE emp SET code =  'C0DE', hired =  TO_DATE('12:30:00','HH24:MI:SS') WHERE id = ?"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(native(test.odbc), test.oracle);
  }
}

TEST_F(NativeSql, TheOracleTextIsCutToTheBufferWithItsFullLength) {
  const char* sql = "SELECT {fn UCASE(a)} FROM t";
  const std::string expected = "SELECT  UPPER(a) FROM t";
  const auto full = static_cast<SQLINTEGER>(expected.size());
  for (const SQLINTEGER size : {full + 1, full, SQLINTEGER{1}}) {
    SCOPED_TRACE(size);
    std::vector<SQLCHAR> out(static_cast<std::size_t>(size) + 8, 'Z');
    SQLINTEGER length = -1;
    const SQLRETURN rc = SQLNativeSql(c.dbc, text(sql), SQL_NTS, out.data(), size, &length);
    EXPECT_EQ(rc, size > full ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    if (size <= full) {
      EXPECT_EQ(c.diag().state, "01004");
    }
    EXPECT_EQ(length, full);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())),
              expected.substr(0, static_cast<std::size_t>(size) - 1));
    EXPECT_EQ(out[static_cast<std::size_t>(size)], 'Z');  // nothing written behind the buffer
  }
  // Only the length.
  SQLINTEGER length = -1;
  EXPECT_EQ(SQLNativeSql(c.dbc, text(sql), SQL_NTS, nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, full);
}

TEST_F(NativeSql, RefusedClausesGiveTheirStates) {
  struct Case {
    const char* odbc;
    const char* state;
    const char* inText;  // a part of the message, when not null
  };
  const Case cases[] = {
      {"SELECT {fn PI()} FROM dual", "42000", nullptr},
      {"SELECT {fn TIMESTAMPADD(SQL_TSI_HOUR, 1, hired)} FROM emp", "HYC00", nullptr},
      {"SELECT {fn TIMESTAMPDIFF(sql_tsi_day, hired, hired)} FROM emp", "42000", nullptr},
      {"SELECT {fn CONVERT(id, SQL_INTEGER)} FROM emp", "42000", "SQL_INTEGER"},
      {"SELECT {interval '1' day} FROM dual", "42000", nullptr},
      {"SELECT * FROM {oj a FULL OUTER JOIN b ON a.x = b.y}", "42000", nullptr},
      {"UPDATE emp SET hired = {t '12:00:001'}", "42000", nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.odbc);
    SQLCHAR out[256];
    SQLINTEGER length = -1;
    EXPECT_EQ(SQLNativeSql(c.dbc, text(test.odbc), SQL_NTS, out, sizeof out, &length), SQL_ERROR);
    const Connection::Diag first = c.diag();
    EXPECT_EQ(first.state, test.state);
    if (test.inText != nullptr) {
      EXPECT_NE(first.text.find(test.inText), std::string::npos) << first.text;
    }
    EXPECT_EQ(c.diag(2).rc, SQL_NO_DATA);
  }
}

}  // namespace
