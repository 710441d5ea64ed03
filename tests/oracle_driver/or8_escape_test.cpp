// The Oracle text of every escape clause the driver writes, and the clauses it refuses, through
// the framework's expansion on an Oracle connection without a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/baseenv.h"
#include "convert/basestr.h"
#include "odbc_driver.h"
#include "sqltext/odbcesc.h"
#include "or8conn.h"

namespace {

struct Record {
  std::uint16_t index;
  std::uint16_t message;
  std::string text;
};

class Or8EscapeTest : public ::testing::Test {
 protected:
  Or8EscapeTest() : env(OdbcDriverOracle) {
    connection = odbcNewConnection(&env);
    connection->standardEntrance(BASE_API_SQLNATIVESQL, 0);
  }
  ~Or8EscapeTest() override {
    connection->standardExit(SQL_SUCCESS, 0);
    delete connection;
  }

  // The text with its clauses expanded as the statement preparation does; "" on failure.
  std::string expand(const std::string& input) {
    connection->m_errorList.clear();
    BaseInString in(reinterpret_cast<SQLCHAR*>(const_cast<char*>(input.data())),
                    static_cast<SQLINTEGER>(input.size()));
    std::uint32_t markers = 0;
    std::uint32_t returnMarker = 0;
    std::uint32_t callKind = 0;
    if (connection->expandEscapes(&in, 0, &markers, &returnMarker, 0, &callKind) != NxSuccess) {
      return "";
    }
    EXPECT_EQ(connection->m_errorList.recordCount(), 0) << input;
    return std::string(in.text(), in.length());
  }
  // The hook called directly on `clause` (as its whole unread text).
  NxStatus hook(const std::string& clause, EscapeType type, std::string* written) {
    connection->m_errorList.clear();
    NxString target;
    EXPECT_EQ(target.initialize(clause.data(), static_cast<std::uint32_t>(clause.size())),
              NxSuccess);
    NxStatus status;
    {
      NxReplaceString writer(&target);
      status = connection->expandNativeEscape(&writer, clause.size(), type, EscapeFnNone);
    }
    written->assign(target.text(), target.length());
    return status;
  }
  std::vector<Record> records() {
    std::vector<Record> out;
    for (int i = 1; i <= connection->m_errorList.recordCount(); ++i) {
      BaseError* record = connection->m_errorList.getErrorAtPos(i);
      out.push_back({record->stateIndex(), record->messageNumber(), record->getErrorText()});
    }
    return out;
  }

  struct Case {
    const char* escape;
    const char* oracle;
  };
  void expectExpansions(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(expand(c.escape), c.oracle) << c.escape;
    }
  }

  BaseEnv env;
  BaseConnection* connection = nullptr;
};

TEST_F(Or8EscapeTest, LiteralsCallsAndLikeEscapes) {
  // The framework writes one blank in place of the opener and keyword.
  const std::vector<Case> cases = {
      {"{d '1999-12-31'}", " TO_DATE('1999-12-31','YYYY-MM-DD')"},
      {"{d '1999/12/31'}", " TO_DATE('1999-12-31','YYYY-MM-DD')"},
      {"{t '23:59:58'}", " TO_DATE('23:59:58','HH24:MI:SS')"},
      {"{t '23.59.58'}", " TO_DATE('23:59:58','HH24:MI:SS')"},
      {"{ts '1999-12-31 23:59:58'}", " TO_DATE('1999-12-31 23:59:58','YYYY-MM-DD HH24:MI:SS')"},
      {"{ts '1999-12-31 23:59:58.75'}", " TO_DATE('1999-12-31 23:59:58','YYYY-MM-DD HH24:MI:SS')"},
      {"{ts '1999/12/31T23.59.58.123456789'}",
       " TO_DATE('1999-12-31 23:59:58','YYYY-MM-DD HH24:MI:SS')"},
      {"SELECT a FROM t WHERE a LIKE 'x\\_%' {escape '\\'}",
       "SELECT a FROM t WHERE a LIKE 'x\\_%'  ESCAPE '\\'"},
      {"{call emp_refresh()}", " BEGIN emp_refresh; END;"},
      {"{call emp_refresh( \t )}", " BEGIN emp_refresh; END;"},
      {"{call emp_refresh}", " BEGIN emp_refresh; END;"},
      {"{call emp_get(?, ?)}", " BEGIN emp_get(?, ?); END;"},
      {"{call emp_get(f())}", " BEGIN emp_get(f()); END;"},
      // An argument list without its ")" is left to the server to refuse, not cut off.
      {"{call emp_get(x}", " BEGIN emp_get(x; END;"},
      {"{CALL scott.pkg.p (1, 'a')}", " BEGIN scott.pkg.p (1, 'a'); END;"},
      {"{?=call f(?)}", " BEGIN ? :=f(?); END;"},
      {"{? = call f}", " BEGIN ? :=f; END;"},
      {"{b '0A1B'}", " '0A1B'"},
      {"{b ''}", " ''"},
  };
  expectExpansions(cases);
}

TEST_F(Or8EscapeTest, LongBinaryLiteralsAreMarkedFromFourThousandDigits) {
  for (std::size_t digits : {3998u, 3999u, 4000u, 4001u}) {
    const std::string hex(digits, 'A');
    const std::string marker = digits >= 4000 ? "0x" : "";
    EXPECT_EQ(expand("{b '" + hex + "'}"), " '" + marker + hex + "'") << digits;
  }
}

TEST_F(Or8EscapeTest, ScalarFunctionsUnderOracleNames) {
  const char* const renamed[][2] = {
      {"ASCII", "ASCII"},      {"CHAR", "CHR"},        {"LCASE", "LOWER"}, {"LTRIM", "LTRIM"},
      {"LENGTH", "LENGTH"},    {"REPLACE", "REPLACE"}, {"RTRIM", "RTRIM"}, {"SOUNDEX", "SOUNDEX"},
      {"SUBSTRING", "SUBSTR"}, {"UCASE", "UPPER"},     {"ABS", "ABS"},     {"CEILING", "CEIL"},
      {"COS", "COS"},          {"EXP", "EXP"},         {"FLOOR", "FLOOR"}, {"LOG", "LN"},
      {"MOD", "MOD"},          {"POWER", "POWER"},     {"ROUND", "ROUND"}, {"SIGN", "SIGN"},
      {"SIN", "SIN"},          {"SQRT", "SQRT"},       {"TAN", "TAN"},     {"TRUNCATE", "TRUNC"},
      {"IFNULL", "NVL"},
  };
  // The argument list follows unchanged, blanks, nested groups and quoted commas included.
  const std::string arguments = "( a, f(b, c) ,'x,y' )";
  for (const auto& [odbc, oracle] : renamed) {
    EXPECT_EQ(expand(std::string("{fn ") + odbc + arguments + "}"),
              std::string(" ") + oracle + arguments)
        << odbc;
  }
  EXPECT_EQ(expand("SELECT {fn ucase(name)} FROM emp"), "SELECT  UPPER(name) FROM emp");
  EXPECT_EQ(expand("{fn LOG(x)}"), " LN(x)");
}

TEST_F(Or8EscapeTest, ScalarFunctionsBuiltFromTheirArguments) {
  const std::vector<Case> cases = {
      {"{fn CONCAT('a', col)}", " (('a')||( col))"},
      {"{fn INSERT(s, 2, 3, 'xy')}", " (SUBSTR(s,1,( 2)-1)|| 'xy'||SUBSTR(s,( 2)+( 3)))"},
      {"{fn LEFT(s, 2)}", " SUBSTR(s,1, 2)"},
      {"{fn LOCATE('x', col)}", " INSTR( col,'x')"},
      {"{fn LOCATE('x', col, 3)}", " INSTR( col,'x', 3)"},
      {"{fn LOCATE('x', f(a, b))}", " INSTR( f(a, b),'x')"},
      {"{fn REPEAT(s, 3)}", " RPAD(s,( 3)*LENGTH(s),s)"},
      {"{fn RIGHT(s, 2)}", " SUBSTR(s,-( 2))"},
      {"{fn SPACE(4)}", " RPAD(' ',4)"},
      {"{fn LOG10(x)}", " LOG(10,x)"},
      {"{fn DAYNAME(d)}", " TO_CHAR(d,'FMDay')"},
      {"{fn MONTHNAME(d)}", " TO_CHAR(d,'FMMonth')"},
      {"{fn DAYOFMONTH(d)}", " TO_NUMBER(TO_CHAR(d,'DD'))"},
      {"{fn DAYOFWEEK(d)}", " TO_NUMBER(TO_CHAR(d,'D'))"},
      {"{fn DAYOFYEAR(d)}", " TO_NUMBER(TO_CHAR(d,'DDD'))"},
      {"{fn HOUR(d)}", " TO_NUMBER(TO_CHAR(d,'HH24'))"},
      {"{fn MINUTE(d)}", " TO_NUMBER(TO_CHAR(d,'MI'))"},
      {"{fn MONTH(d)}", " TO_NUMBER(TO_CHAR(d,'MM'))"},
      {"{fn QUARTER(d)}", " TO_NUMBER(TO_CHAR(d,'Q'))"},
      {"{fn SECOND(d)}", " TO_NUMBER(TO_CHAR(d,'SS'))"},
      {"{fn WEEK(d)}", " TO_NUMBER(TO_CHAR(d,'WW'))"},
      {"{fn YEAR(d)}", " TO_NUMBER(TO_CHAR(d,'YYYY'))"},
      {"{fn JULIAN_DAY(d)}", " TO_NUMBER(TO_CHAR(d,'J'))"},
      {"{fn SECONDS_SINCE_MIDNIGHT(d)}",
       " ((TO_NUMBER(TO_CHAR(d,'HH24'))*60+TO_NUMBER(TO_CHAR(d,'MI')))*60+TO_NUMBER(TO_CHAR(d,"
       "'SS')))"},
      {"{fn CURDATE()}", " TRUNC(SYSDATE,'J')"},
      {"{fn NOW( )}", " SYSDATE"},
      {"{fn USER()}", " USER"},
      {"{fn CONVERT(n, SQL_CHAR)}", " TO_CHAR(n)"},
      {"{fn CONVERT(n, sql_double)}", " TO_NUMBER(n)"},
      {"{fn CONVERT(f(a, b),SQL_Float )}", " TO_NUMBER(f(a, b))"},
      {"{fn TIMESTAMPADD(SQL_TSI_DAY, 1, ts)}", " ( ts  + 1)"},
      {"{fn TIMESTAMPADD(SQL_TSI_MONTH, 2, ts)}", " ADD_MONTHS ( ts,  2)"},
      // The subtracted argument is parenthesised: an expression, or a leading minus, stays whole.
      {"{fn TIMESTAMPDIFF(SQL_TSI_DAY, d1, d2)}", " TRUNC (( d2  -( d1)))"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_DAY,-1 + d1, d2)}", " TRUNC (( d2  -(-1 + d1)))"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_MONTH, d1, d2)}", " TRUNC (MONTHS_BETWEEN ( d2,  d1))"},
      // Clauses in the arguments are expanded in the Oracle text.
      {"{fn UCASE({fn LTRIM(x)})}", " UPPER( LTRIM(x))"},
      {"{fn CONCAT({fn CHAR(65)}, {d '2001-02-03'})}",
       " (( CHR(65))||(  TO_DATE('2001-02-03','YYYY-MM-DD')))"},
  };
  expectExpansions(cases);
}

TEST_F(Or8EscapeTest, OuterJoinsTakeThePlusMarkAndOraclesClauseKeywords) {
  const std::vector<Case> cases = {
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} ORDER BY 1",
       "SELECT * FROM  a , b   WHERE a.x = b.y (+) ORDER BY 1"},
      {"SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.x = b.y}",
       "SELECT * FROM  a , b  WHERE a.x (+) = b.y "},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} CONNECT BY PRIOR a.x = a.p",
       "SELECT * FROM  a , b   WHERE a.x = b.y (+) CONNECT BY PRIOR a.x = a.p"},
      {"SELECT a.x FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} MINUS SELECT x FROM c",
       "SELECT a.x FROM  a , b   WHERE a.x = b.y (+) MINUS SELECT x FROM c"},
      {"SELECT a.x FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} WHERE a.z = 1 INTERSECT SELECT x "
       "FROM c",
       "SELECT a.x FROM  a , b  WHERE a.x = b.y (+) AND ( a.z = 1 )INTERSECT SELECT x FROM c"},
  };
  expectExpansions(cases);
}

TEST_F(Or8EscapeTest, OnlyTheApostropheAndTheDoubleQuoteQuote) {
  EXPECT_EQ(expand("SELECT '{fn UCASE(a)}', \"{fn UCASE(a)}\", `{fn UCASE(a)}` FROM t"),
            "SELECT '{fn UCASE(a)}', \"{fn UCASE(a)}\", ` UPPER(a)` FROM t");
}

TEST_F(Or8EscapeTest, RefusedClausesPostTheirState) {
  struct Refused {
    std::string escape;
    std::uint16_t index;
    std::uint16_t message;  // 0: the state's own text
    const char* parameter;  // in the message text, when not null
  };
  std::vector<Refused> cases = {
      {"{fn CONVERT(n, SQL_INTEGER)}", 51, 6045, "\"SQL_INTEGER\""},
      {"{fn CONVERT(n, 'SQL_CHAR')}", 51, 6045, "\"'SQL_CHAR'\""},
      {"{fn CONVERT(n)}", 51, 6045, "\"\""},
      {"{fn CONVERT(n, )}", 51, 6045, "\"\""},
      {"{fn TIMESTAMPADD(sql_tsi_day, 1, ts)}", 51, 0, nullptr},
      {"{fn TIMESTAMPADD( SQL_TSI_DAY, 1, ts)}", 51, 0, nullptr},
      {"{fn TIMESTAMPADD(SQL_TSI_DAY , 1, ts)}", 51, 0, nullptr},
      {"{fn TIMESTAMPADD(SQL_TSI_CENTURY, 1, ts)}", 51, 0, nullptr},
      {"{fn TIMESTAMPDIFF(SQL_TSI_, 1, ts)}", 51, 0, nullptr},
      {"{fn TIMESTAMPDIFF(DAY, 1, ts)}", 51, 0, nullptr},
      // Without a comma the hook gives no reason: the expansion calls the clause unsupported.
      {"{fn TIMESTAMPDIFF(SQL_TSI_DAY)}", 51, 6022, nullptr},
      {"{fn LEFT(s)}", 51, 6040, nullptr},
      {"{fn INSERT(s, 1, 2)}", 51, 6040, nullptr},
      {"{fn LEFT(s, 2) x}", 51, 6041, nullptr},
      {"{fn NOW}", 51, 6041, nullptr},
      {"{fn CURDATE() + 1}", 51, 6041, nullptr},
      {"{interval '1' day}", 51, 6022, nullptr},
      {"{interval '1-2' year to month}", 51, 6022, nullptr},
      {"{l 'x'}", 51, 6022, nullptr},
      // A literal longer than its form is refused whole, not cut to it.
      {"{t '12:00:001'}", 51, 6030, nullptr},
      {"{d '1999-12-311'}", 51, 6029, nullptr},
      {"SELECT * FROM {oj a FULL OUTER JOIN b ON a.x = b.y}", 51, 6022, nullptr},
  };
  // Intervals Oracle's date arithmetic has no form of are an optional feature.
  for (const char* unit : {"FRAC_SECOND", "SECOND", "MINUTE", "HOUR", "WEEK", "QUARTER", "YEAR"}) {
    for (const char* name : {"TIMESTAMPADD", "TIMESTAMPDIFF"}) {
      cases.push_back(
          {std::string("{fn ") + name + "(SQL_TSI_" + unit + ", 1, ts)}", 102, 0, nullptr});
    }
  }
  for (const char* name : {"DIFFERENCE", "ACOS", "ASIN", "ATAN", "ATAN2", "COT", "DEGREES", "PI",
                           "RADIANS", "RAND", "CURTIME", "EXTRACT", "DATABASE"}) {
    cases.push_back({std::string("{fn ") + name + "()}", 51, 6022, nullptr});
  }
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.escape);
    EXPECT_EQ(expand(c.escape), "");
    const std::vector<Record> posted = records();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].index, c.index);
    EXPECT_EQ(posted[0].message, c.message);
    if (c.parameter != nullptr) {
      EXPECT_NE(posted[0].text.find(c.parameter), std::string::npos) << posted[0].text;
    }
  }
}

TEST_F(Or8EscapeTest, LiteralsShorterThanTheirFormAreRefusedBeforeTheyAreCopied) {
  struct Literal {
    EscapeType type;
    const char* exact;
    const char* written;
    std::uint16_t message;
  };
  const Literal literals[] = {
      {EscapeDate, "1999-12-31", "TO_DATE('1999-12-31','YYYY-MM-DD')", 6029},
      {EscapeTime, "23:59:58", "TO_DATE('23:59:58','HH24:MI:SS')", 6030},
      {EscapeTimestamp, "1999-12-31 23:59:58",
       "TO_DATE('1999-12-31 23:59:58','YYYY-MM-DD HH24:MI:SS')", 6031},
  };
  for (const Literal& literal : literals) {
    SCOPED_TRACE(literal.exact);
    std::string written;
    ASSERT_EQ(hook(literal.exact, literal.type, &written), NxSuccess);
    EXPECT_EQ(written, literal.written);  // the literal consumed, nothing behind it
    EXPECT_TRUE(records().empty());
    const std::string exact(literal.exact);
    for (const std::string& shorter : {exact.substr(0, exact.size() - 1), std::string()}) {
      ASSERT_EQ(hook(shorter, literal.type, &written), NxFailure);
      const std::vector<Record> posted = records();
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].index, 51);
      EXPECT_EQ(posted[0].message, literal.message);
      EXPECT_EQ(written, shorter);  // nothing written, nothing consumed
    }
  }
}

}  // namespace
