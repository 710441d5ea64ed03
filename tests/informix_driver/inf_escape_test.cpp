// The Informix text of every escape clause the driver writes, and the clauses it refuses,
// through the framework's expansion on an Informix connection without a server.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>
#include <vector>

#include "connection/baseenv.h"
#include "connection/basesecret.h"
#include "memory/ram.h"
#include "convert/basestr.h"
#include "odbc_driver.h"
#include "sqltext/odbcesc.h"
#include "infconn.h"

namespace {

// Passes SQL text to expandEscapes on a connection that never logs on, then compares the rewritten
// text with the expected Informix SQL or checks the one error record left behind. The constructor
// enters the driver as an SQLNativeSql call and the destructor leaves it, so a whole test body
// runs inside one API call. Expected texts are exact down to the blanks, because arguments are
// carried over with the blanks written around them. The tests of the database name and the
// function masks set connection fields directly, since the expansion reads its settings there.
class InfEscape : public ::testing::Test {
 protected:
  InfEscape() : env(OdbcDriverInformix), connection(&env) {
    connection.standardEntrance(BASE_API_SQLNATIVESQL, 0);
  }
  ~InfEscape() override { connection.standardExit(SQL_SUCCESS, 0); }

  // The text with its clauses expanded as the statement preparation does; "" on failure.
  std::string expand(const std::string& input, std::uint32_t native = 0) {
    // One connection serves all expansions of a test, so records of an earlier refusal would be
    // counted against this one.
    connection.m_errorList.clear();
    // The object starts out on the caller's text. The expansion leaves its result in the same
    // object, which is why the return value is read from it and not from `input`.
    BaseInString in(reinterpret_cast<SQLCHAR*>(const_cast<char*>(input.data())),
                    static_cast<SQLINTEGER>(input.size()));
    // The call requires these three outputs, but the tests do not examine them.
    std::uint32_t markers = 0;
    std::uint32_t returnMarker = 0;
    std::uint32_t callKind = 0;
    if (connection.expandEscapes(&in, native, &markers, &returnMarker, 0, &callKind) != NxSuccess) {
      return "";
    }
    // A successful expansion must not leave a warning either.
    EXPECT_EQ(connection.m_errorList.recordCount(), 0) << input;
    return std::string(in.text(), in.length());
  }
  // The clause is refused with state index 51 (42000) and `message` as its only record.
  void expectRefused(const std::string& input, std::uint16_t message) {
    EXPECT_EQ(expand(input), "") << input;
    // ASSERT and not EXPECT, because the lines below dereference the record. It ends only this
    // helper, and the test goes on.
    ASSERT_EQ(connection.m_errorList.recordCount(), 1) << input;
    BaseError* record = connection.m_errorList.getErrorAtPos(1);
    EXPECT_EQ(record->stateIndex(), 51) << input;
    EXPECT_EQ(record->messageNumber(), message) << input;
  }

  struct Case {
    const char* escape;
    const char* informix;
  };
  void expectExpansions(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(expand(c.escape), c.informix) << c.escape;
  }

  // Has to stay ahead of the connection: members are built in order of declaration and destroyed
  // in reverse, and the connection is given this object's address.
  BaseEnv env;
  InfConnection connection;
};

// The framework writes one blank in place of the opener and keyword.
TEST_F(InfEscape, LiteralsCallsAndClauses) {
  // A date is reordered from 2001-02-03 to 02/03/2001. A timestamp without a fraction keeps a bare
  // point after the seconds. After "SELECT " two blanks appear, the one from the input and the one
  // the framework writes. {l 10} shows that a number other than 1 also counts as true.
  expectExpansions({
      {"{d '2001-02-03'}", " '02/03/2001'"},
      {"{t '04:05:06'}", " '04:05:06'"},
      {"{ts '2001-02-03 04:05:06'}", " DATETIME (2001-02-03 04:05:06.) YEAR TO SECOND"},
      {"{ts '2001-02-03 04:05:06.123'}", " DATETIME (2001-02-03 04:05:06.123) YEAR TO FRACTION(5)"},
      // A fraction is kept to the five digits the qualifier holds.
      {"{ts '2001-02-03 04:05:06.123456789'}",
       " DATETIME (2001-02-03 04:05:06.12345) YEAR TO FRACTION(5)"},
      {"{b '0A1B'}", " '0A1B'"},
      {"{call p(?)}", " EXECUTE PROCEDURE p(?)"},
      {"{call p}", " EXECUTE PROCEDURE p"},
      {"SELECT a FROM t WHERE a LIKE 'x\\_%' {escape '\\'}",
       "SELECT a FROM t WHERE a LIKE 'x\\_%'  ESCAPE '\\'"},
      {"SELECT {l 0} FROM t", "SELECT  'F' FROM t"},
      {"SELECT {l 1} FROM t", "SELECT  'T' FROM t"},
      {"SELECT {l 10} FROM t", "SELECT  'T' FROM t"},
  });
  // SQLNativeSql shows the return value's marker; a prepare takes it off again.
  EXPECT_EQ(expand("{?=call f(?, 2)}", 1), " EXECUTE PROCEDURE ? = f(?, 2)");
}

TEST_F(InfEscape, OuterJoinsInTheOuterListForm) {
  // The optional table moves into OUTER ( ) in the table list, and the ON condition becomes the
  // WHERE clause.
  EXPECT_EQ(expand("SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x}"),
            "SELECT * FROM  a , OUTER ( b ) WHERE a.x = b.x ");
}

TEST_F(InfEscape, IntervalLiteralsGetCompleteQualifiers) {
  // A plus sign is dropped and a minus kept. YEAR and SECOND get a precision of 2 when none is
  // given, while MONTH, HOUR and MINUTE get none. The 2 in SECOND(3,2) is used only if the value
  // has a fraction: '5.25' ends in FRACTION(2), '5' in plain SECOND. Field names keep the case
  // they were written in.
  expectExpansions({
      {"{INTERVAL '5' YEAR}", " INTERVAL (5) YEAR(2) TO YEAR"},
      {"{INTERVAL '+5' YEAR(3)}", " INTERVAL (5) YEAR(3) TO YEAR"},
      {"{INTERVAL '-5' YEAR}", " INTERVAL (-5) YEAR(2) TO YEAR"},
      {"{INTERVAL '7' MONTH}", " INTERVAL (7) MONTH TO MONTH"},
      {"{INTERVAL '7' DAY(3)}", " INTERVAL (7) DAY(3) TO DAY"},
      {"{INTERVAL '7' HOUR}", " INTERVAL (7) HOUR TO HOUR"},
      {"{INTERVAL '7' MINUTE}", " INTERVAL (7) MINUTE TO MINUTE"},
      {"{INTERVAL '1-2' YEAR TO MONTH}", " INTERVAL (1-2) YEAR TO MONTH"},
      {"{INTERVAL '1 02' DAY TO HOUR}", " INTERVAL (1 02) DAY TO HOUR"},
      {"{INTERVAL '1 02:03' DAY TO MINUTE}", " INTERVAL (1 02:03) DAY TO MINUTE"},
      {"{INTERVAL '02:03' HOUR TO MINUTE}", " INTERVAL (02:03) HOUR TO MINUTE"},
      // SECOND: precision and fraction precision, each present or not, with a fraction or not.
      {"{INTERVAL '5' SECOND}", " INTERVAL (5) SECOND(2) TO SECOND"},
      {"{INTERVAL '5.25' SECOND}", " INTERVAL (5.25) SECOND(2) TO FRACTION(5)"},
      {"{INTERVAL '5' SECOND(3)}", " INTERVAL (5) SECOND(3) TO SECOND"},
      {"{INTERVAL '5.25' SECOND(3)}", " INTERVAL (5.25) SECOND(3) TO FRACTION(5)"},
      {"{INTERVAL '5' SECOND(3,2)}", " INTERVAL (5) SECOND(3) TO SECOND"},
      {"{INTERVAL '5.25' SECOND(3,2)}", " INTERVAL (5.25) SECOND(3) TO FRACTION(2)"},
      // x TO SECOND: with a fraction the last field is FRACTION, of 5 digits unless given.
      {"{INTERVAL '1 02:03:04' DAY TO SECOND}", " INTERVAL (1 02:03:04) DAY TO SECOND"},
      {"{INTERVAL '1 02:03:04.5' DAY TO SECOND}", " INTERVAL (1 02:03:04.5) DAY TO FRACTION(5)"},
      {"{INTERVAL '02:03:04.5' HOUR TO SECOND(2)}", " INTERVAL (02:03:04.5) HOUR TO FRACTION(2)"},
      {"{INTERVAL '03:04.5' minute to second}", " INTERVAL (03:04.5) minute to FRACTION(5)"},
  });
}

TEST_F(InfEscape, MalformedIntervalsAreRefused) {
  expectRefused("{INTERVAL 5 YEAR}", 6079);        // the value is not quoted
  expectRefused("{INTERVAL '5' SECOND(3}", 6005);  // a precision without its ")"
}

TEST_F(InfEscape, ScalarFunctions) {
  // The nested call, the quoted comma and the uneven blanks would each show if the arguments were
  // split or trimmed on the way.
  const std::string args = "( a, f(b, c) ,'x,y' )";  // passed as written
  // Four names change: TRUNCATE, LOG, POWER and DAYOFMONTH. ODBC's LOG is the natural logarithm,
  // which Informix calls LOGN.
  const char* const renamed[][2] = {
      {"LENGTH", "LENGTH"},  {"ABS", "ABS"},        {"ACOS", "ACOS"},   {"ASIN", "ASIN"},
      {"ATAN", "ATAN"},      {"ATAN2", "ATAN2"},    {"COS", "COS"},     {"EXP", "EXP"},
      {"TRUNCATE", "TRUNC"}, {"LOG", "LOGN"},       {"LOG10", "LOG10"}, {"MOD", "MOD"},
      {"POWER", "POW"},      {"ROUND", "ROUND"},    {"SIN", "SIN"},     {"SQRT", "SQRT"},
      {"TAN", "TAN"},        {"DAYOFMONTH", "DAY"}, {"MONTH", "MONTH"}, {"YEAR", "YEAR"},
  };
  for (const auto& [odbc, informix] : renamed) {
    // Each function gets the same three arguments, whatever number it really takes, so a renamed
    // function's arguments are not counted.
    EXPECT_EQ(expand(std::string("{fn ") + odbc + args + "}"), std::string(" ") + informix + args)
        << odbc;
  }
  // CONCAT puts each argument in parentheses, so an operator inside one cannot regroup with the
  // ||. WEEKDAY starts at 0 for Sunday and ODBC's DAYOFWEEK at 1, hence the +1.
  expectExpansions({
      {"{fn LTRIM(name)}", " TRIM(LEADING FROM name)"},
      {"{fn RTRIM(name)}", " TRIM(TRAILING FROM name)"},
      {"{fn COT(x)}", " (1/TAN(x))"},
      {"{fn CONCAT(a, 'b')}", " ((a)||( 'b'))"},
      {"{fn DAYOFWEEK(d)}", " (WEEKDAY(d)+1)"},
      {"{fn CURDATE()}", " TODAY"},
      {"{fn NOW()}", " CURRENT"},
      {"{fn USER()}", " USER"},
  });
}

TEST_F(InfEscape, TimestampArithmeticByDayMonthAndYear) {
  // The difference is the third argument minus the second. For months, from November 2001 to
  // February 2002, it gives (2002-2001)*12+2-11 = 3. Days of the month do not enter, so January 31
  // to February 1 counts as one month.
  expectExpansions({
      {"{fn TIMESTAMPADD(SQL_TSI_DAY, 2, d)}", " (( d) + ( 2) UNITS DAY)"},
      {"{fn TIMESTAMPADD(sql_tsi_month, n+1, d)}", " (( d) + ( n+1) UNITS MONTH)"},
      {"{fn TIMESTAMPADD(SQL_TSI_YEAR, 1, d)}", " (( d) + ( 1) UNITS YEAR)"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_DAY, a, b)}", " TRUNC((DATE( b)-DATE( a)))"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_MONTH, a, b)}", " ((YEAR( b)-YEAR( a))*12+MONTH( b)-MONTH( a))"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_YEAR, a, b)}", " (YEAR( b)-YEAR( a))"},
  });
  expectRefused("{fn TIMESTAMPADD(SQL_TSI_HOUR, 1, d)}", 6022);
  expectRefused("{fn TIMESTAMPDIFF(SQL_TSI_WEEK, a, b)}", 6022);
  // The unit is accepted only under its full ODBC name; a bare DAY is refused like an unsupported
  // unit.
  expectRefused("{fn TIMESTAMPADD(DAY, 1, d)}", 6022);
}

TEST_F(InfEscape, DatabaseIsTheCurrentDatabaseQuoted) {
  connection.m_databaseName = ramAllocStr("stores_demo");
  EXPECT_EQ(expand("SELECT {fn DATABASE()} FROM t"), "SELECT  'stores_demo' FROM t");
  // Frees the first name before the pointer is overwritten, which would otherwise leak it.
  baseFreeText(connection.m_databaseName, false);
  connection.m_databaseName = ramAllocStr("it's");
  // The quote inside the name is doubled, so it cannot end the literal early.
  EXPECT_EQ(expand("{fn DATABASE()}"), " 'it''s'");
}

TEST_F(InfEscape, FunctionsTheServerLacksAreRefused) {
  // FLOOR among them: TRUNC would round -1.5 up to -1.
  for (const char* fn : {"FLOOR(x)", "CEILING(x)", "SOUNDEX(x)", "UCASE(x)", "PI()", "HOUR(t)"}) {
    expectRefused(std::string("{fn ") + fn + "}", 6022);
  }
}

TEST_F(InfEscape, MaskedFunctionsFollowTheConnectionsMasks) {
  // Only single bits are cleared. LTRIM, POWER and COT are then refused although the driver has a
  // text for them, and with the same message as a function it does not know.
  connection.m_stringFunctions &= ~static_cast<std::uint32_t>(SQL_FN_STR_LTRIM);
  connection.m_numericFunctions &= ~static_cast<std::uint32_t>(SQL_FN_NUM_POWER | SQL_FN_NUM_COT);
  expectRefused("{fn LTRIM(x)}", 6022);
  expectRefused("{fn POWER(x, 2)}", 6022);
  expectRefused("{fn COT(x)}", 6022);
  // The neighbouring functions still expand, so a cleared bit affects its own function and not the
  // whole group.
  EXPECT_EQ(expand("{fn RTRIM(x)}"), " TRIM(TRAILING FROM x)");
  EXPECT_EQ(expand("{fn SQRT(x)}"), " SQRT(x)");
}

}  // namespace
