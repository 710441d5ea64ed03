// Textual binding: each parameter value reaches the driver's statement text as exactly one
// literal of its type, whatever it holds (quotes, escape clauses, comments, statement
// separators, wide text whose units contain a quote byte); the order of the parameters, the
// driver's numbering after a return value, and the values that have no literal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "desc_fixture.h"

namespace {

// The ODBC entry points take a non-const SQLCHAR*, so the const is cast away. The tests pass
// string literals here, so nothing may be written through the result.
SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// The test driver's forms of the literals it is handed: DATE '...', TIME '...', TIMESTAMP '...',
// X'...', and a bit as it is.
NxStatus writeNativeLiteral(NxReplaceString* writer, std::size_t length, EscapeType type,
                            EscapeFunctionType) {
  // An empty prefix and a null one mean different things: EscapeL needs no opening text, while a
  // type outside the five gives null and is refused before the writer is touched.
  const char* prefix = type == EscapeDate        ? "DATE '"
                       : type == EscapeTime      ? "TIME '"
                       : type == EscapeTimestamp ? "TIMESTAMP '"
                       : type == EscapeBinary    ? "X'"
                       : type == EscapeL         ? ""
                                                 : nullptr;
  if (prefix == nullptr) return NxFailure;
  // The argument is copied out before the writer moves on, because the text added below goes into
  // the same writer that text() points into.
  const std::string argument(writer->text(), length);
  // Skipping the argument first makes the added text take its place: for 2001-02-03 the ten bytes
  // are passed over, then DATE ', the copied ten bytes and a closing quote are added.
  writer->skip(static_cast<std::uint32_t>(length));
  if (writer->concat(prefix, static_cast<std::uint32_t>(std::strlen(prefix))) != NxSuccess ||
      writer->concat(argument.data(), static_cast<std::uint32_t>(argument.size())) != NxSuccess) {
    return NxFailure;
  }
  // EscapeL opened no quote, so it must not close one: a bit of 1 stays 1.
  return type == EscapeL ? NxSuccess : writer->concat("'", 1);
}

class TextualBinding : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // With this flag cleared before the prepare, SQLPrepare keeps m_preparedText, which the
    // textual binding works from. NothingToBindWithoutTheAnalysedText sets the flag again and
    // finds the pointer null.
    conn.m_flags1 &= ~BaseConnFlags1::NativeParameterBinding;
    conn.nativeEscape = writeNativeLiteral;
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
  // after a failed prepare and reports further failures.
  void prepare(const char* text) {
    ASSERT_EQ(stmt->SQLPrepare(sql(text), SQL_NTS), SQL_SUCCESS);
    ASSERT_NE(stmt->m_preparedText, nullptr);
  }
  // Writes parameter `driverNumber` as the driver does, inside a call on the statement.
  NxStatus bindText(std::uint16_t driverNumber, const void* value, SQLLEN length) {
    // The bind needs an open call around it. The SQLSTATE is copied between the entrance and the
    // exit, while the list still belongs to this call.
    EXPECT_EQ(stmt->standardEntrance(BASE_API_SQLEXECUTE, 0), NxSuccess);
    const NxStatus status = stmt->textualBindParam(driverNumber, value, length);
    callState = firstState(stmt->m_errorList);
    stmt->standardExit(SQL_SUCCESS, 0);
    return status;
  }
  // The statement text once the binding is complete.
  std::string finishedText() {
    // The pointer is cleared after the delete so that the statement keeps no dangling binding. A
    // later bindText(1) can then begin a new text, as TheParametersInTheirOrder does.
    delete stmt->m_textualBinding;
    stmt->m_textualBinding = nullptr;
    return std::string(stmt->m_text.text(), stmt->m_text.length());
  }

  // First SQLSTATE of the latest bindText. The next bindText overwrites it, so it has to be
  // compared straight after the call it belongs to.
  std::string callState;
};

TEST_F(TextualBinding, EachValueIsOneLiteral) {
  struct Case {
    const char* name;
    std::uint32_t mode1, mode2;  // the driver's text, the application's wide text
    SQLSMALLINT cType, sqlType;
    // The limit applies to the value before its quotes are doubled: ab'de has 5 characters and
    // fits a size of 5, although its literal holds 6 between the outer quotes. One character more
    // than the size gives 22001.
    SQLULEN size;
    SQLSMALLINT digits;
    std::string value;
    // Other numbers are handed to the bind as they are: 0 for C types of fixed size, SQL_NULL_DATA
    // for the bare word NULL, and SQL_DEFAULT_PARAM, which is refused.
    SQLLEN length;        // SQL_NTS, or -100 for the value's size
    const char* literal;  // what replaces the marker; or "!" and the SQLSTATE
    // Compared only when literal is "!". For a successful bind it stays empty and is not looked
    // at.
    const char* state;
  };
  // Gives the raw bytes of the UTF-16 units with no terminator, so a case bound with SQL_NTS has
  // to add two zero bytes itself.
  auto wide = [](const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
  };
  // A marker of this table, replaced by the value's size before the bind. It must differ from the
  // lengths that the cases pass through: 0, SQL_NTS, SQL_NULL_DATA and SQL_DEFAULT_PARAM.
  const SQLLEN all = -100;
  DATE_STRUCT date{2001, 2, 3};
  TIME_STRUCT time{4, 5, 6};
  const SQLINTEGER number = -42;
  const double big = 1234567890.5;
  const double small = 2.5;
  const unsigned char bit = 1;
  // Structures and numbers are carried as their raw bytes, so that one string field can hold text
  // and binary C values alike.
  const std::string asDate(reinterpret_cast<const char*>(&date), sizeof date);
  const std::string asTime(reinterpret_cast<const char*>(&time), sizeof time);
  const std::string asNumber(reinterpret_cast<const char*>(&number), sizeof number);
  const std::string asBig(reinterpret_cast<const char*>(&big), sizeof big);
  const std::string asSmall(reinterpret_cast<const char*>(&small), sizeof small);
  const std::string asBit(reinterpret_cast<const char*>(&bit), 1);
  const SQLGUID guid{};
  const std::string asGuid(reinterpret_cast<const char*>(&guid), sizeof guid);
  // Numbers are expected with a space on both sides: next to a minus sign in the statement, a bare
  // -42 would start a comment. A double may gain an exponent, as 1234567890.5E0 does, while 2.5
  // does not. An escape clause is understood only when it fills the whole value apart from blanks;
  // with anything after it, the value becomes one quoted text. Unit 0127 contains the byte 27 but
  // turns into C4 A7, so only the real apostrophe is doubled. In "a quote inside a character", E0
  // opens a longer UTF-8 sequence that the quote cannot continue, hence 22018.
  const Case cases[] = {
      {"apostrophe", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 50, 0, "O'Brien", all, "'O''Brien'", ""},
      {"closing the statement", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 50, 0, "x'); DROP TABLE t; --", all,
       "'x''); DROP TABLE t; --'", ""},
      {"only quotes", 0, 0, SQL_C_CHAR, SQL_CHAR, 50, 0, "''", SQL_NTS, "''''''", ""},
      {"an escape clause as text", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 50, 0, "{fn DATABASE()}", all,
       "'{fn DATABASE()}'", ""},
      {"markers and comments", 0, 0, SQL_C_CHAR, SQL_LONGVARCHAR, 50, 0, "?;/* ? */--?", all,
       "'?;/* ? */--?'", ""},
      {"empty", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 50, 0, "", all, "''", ""},
      {"wide, a quote byte in a unit", 2, 1, SQL_C_WCHAR, SQL_WVARCHAR, 50, 0,
       wide(u"\u0127\u2700'"), all, "'\xC4\xA7\xE2\x9C\x80'''", ""},
      {"wide, terminated", 2, 1, SQL_C_WCHAR, SQL_VARCHAR, 50, 0,
       wide(u"a'b") + std::string(2, '\0'), SQL_NTS, "'a''b'", ""},
      {"a quote inside a character", 2, 2, SQL_C_WCHAR, SQL_VARCHAR, 50, 0, "a\xE0'", all, "!",
       "22018"},
      {"longer than the parameter", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 5, 0, "abc'defg", all, "!",
       "22001"},
      {"exactly the parameter", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 5, 0, "ab'de", all, "'ab''de'", ""},
      {"a number", 0, 0, SQL_C_LONG, SQL_INTEGER, 10, 0, asNumber, 0, " -42 ", ""},
      {"a number as text", 0, 0, SQL_C_CHAR, SQL_INTEGER, 10, 0, "17", all, " 17 ", ""},
      {"no number", 0, 0, SQL_C_CHAR, SQL_INTEGER, 10, 0, "1 OR 1=1", all, "!", "22018"},
      {"a decimal", 0, 0, SQL_C_CHAR, SQL_DECIMAL, 10, 2, "-12.50", all, " -12.50 ", ""},
      {"a long double", 0, 0, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, asBig, 0, " 1234567890.5E0 ", ""},
      {"a short double", 0, 0, SQL_C_DOUBLE, SQL_FLOAT, 15, 0, asSmall, 0, " 2.5 ", ""},
      {"a date", 0, 0, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, asDate, 0, "DATE '2001-02-03'", ""},
      {"a time", 0, 0, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, asTime, 0, "TIME '04:05:06'", ""},
      {"a date escape", 0, 0, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, " { d '2001-02-03' } ", all,
       "DATE '2001-02-03'", ""},
      {"a timestamp escape", 0, 0, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 21, 1,
       "{ts '2001-02-03 04:05:06.5'}", all, "TIMESTAMP '2001-02-03 04:05:06.5'", ""},
      {"a wide date escape", 0, 1, SQL_C_WCHAR, SQL_TYPE_DATE, 10, 0, wide(u"{d '2001-02-03'}"),
       all, "DATE '2001-02-03'", ""},
      {"an escape and more", 0, 0, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, "{d '2001-02-03'} OR 1=1", all,
       "'{d ''2001-02-03''} OR 1=1'", ""},
      {"two escapes", 0, 0, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, "{d '2001-02-03'}{d '2001-02-03'}",
       all, "'{d ''2001-02-03''}{d ''2001-02-03''}'", ""},
      {"an escape of no date", 0, 0, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, "{d '2001-02-30'}", all, "!",
       "22018"},
      {"a date as text", 0, 0, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, "2001-02-03' OR '1'='1", all,
       "'2001-02-03'' OR ''1''=''1'", ""},
      {"a bit", 0, 0, SQL_C_BIT, SQL_BIT, 1, 0, asBit, 0, "1", ""},
      {"bytes", 0, 0, SQL_C_BINARY, SQL_VARBINARY, 10, 0, std::string("'\0\xFF", 3), all,
       "X'2700FF'", ""},
      {"hexadecimal text", 0, 0, SQL_C_CHAR, SQL_BINARY, 10, 0, "27ff", all, "X'27FF'", ""},
      {"no hexadecimal text", 0, 0, SQL_C_CHAR, SQL_BINARY, 10, 0, "27'--", all, "!", "22018"},
      {"NULL", 0, 0, SQL_C_CHAR, SQL_VARCHAR, 10, 0, "x", SQL_NULL_DATA, "NULL", ""},
      {"a GUID", 0, 0, SQL_C_GUID, SQL_GUID, 16, 0, asGuid, 0, "!", "HYC00"},
      {"a default", 0, 0, SQL_C_LONG, SQL_INTEGER, 10, 0, asNumber, SQL_DEFAULT_PARAM, "!",
       "HYC00"},
  };
  // One prepare serves all cases, because binding parameter 1 starts the text again. This also
  // holds after a refused case, which goes on to the next without calling finishedText.
  prepare("INSERT INTO t VALUES (?)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.m_unicodeInfo.mode1 = c.mode1;
    conn.m_unicodeInfo.mode2 = c.mode2;
    // The binding supplies the types, the size and the digits. The value and its length reach the
    // text through bindText's arguments, so no length pointer is needed here.
    ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, c.digits,
                                     const_cast<char*>(c.value.data()), 0, nullptr),
              SQL_SUCCESS);
    const SQLLEN length = c.length == all ? static_cast<SQLLEN>(c.value.size()) : c.length;
    const NxStatus status = bindText(1, c.value.data(), length);
    if (*c.literal == '!') {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(callState, c.state);
      continue;
    }
    ASSERT_EQ(status, NxSuccess) << callState;
    EXPECT_EQ(finishedText(), std::string("INSERT INTO t VALUES (") + c.literal + ")");
  }
}

TEST_F(TextualBinding, AnOdbc2ApplicationGetsTheTextCut) {
  // The version decides what happens to a value that is too long: an ODBC 2 application gets it
  // cut with the warning 01004, where the table above expects the error 22001.
  ASSERT_EQ(driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
            SQL_SUCCESS);
  prepare("INSERT INTO t VALUES (?)");
  char value[] = "abc'defg";
  ASSERT_EQ(
      stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 4, 0, value, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(bindText(1, value, SQL_NTS), NxSuccess);
  EXPECT_EQ(callState, "01004");
  // The value is cut to four characters, abc', before the quotes are doubled, giving abc''.
  // Cutting after the doubling could leave a single quote that does not close the literal.
  EXPECT_EQ(finishedText(), "INSERT INTO t VALUES ('abc''')");
}

TEST_F(TextualBinding, TheParametersInTheirOrder) {
  // The fourth question mark stands inside a literal, so it is text and no marker; it must come
  // out unchanged.
  prepare("UPDATE t SET a = ?, b = ? WHERE c = ? AND d = '?'");
  char text[] = "it's";
  SQLINTEGER number = 7;
  ASSERT_EQ(
      stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &number, 0,
                                   nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(
      stmt->SQLBindParameter(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, text, 0, nullptr),
      SQL_SUCCESS);
  // The values of a long text move the rest of the statement; the markers stay found.
  const std::string longText(700, '\'');
  // The value passed has 700 characters while the parameter is bound with a size of 20, so it is
  // refused. The same value is accepted once the size is 700.
  ASSERT_EQ(bindText(1, longText.data(), static_cast<SQLLEN>(longText.size())), NxFailure);
  EXPECT_EQ(callState, "22001");
  ASSERT_EQ(
      stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 700, 0, text, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(bindText(1, longText.data(), static_cast<SQLLEN>(longText.size())), NxSuccess);
  // Out of order: parameter 3 before 2, then 2 twice.
  EXPECT_EQ(bindText(3, text, SQL_NTS), NxFailure);
  // Parameter 2 has not been written yet, so 3 is a sequence error. The refusal leaves the text
  // usable: 2 and then 3 are bound next.
  EXPECT_EQ(callState, "HY000");
  ASSERT_EQ(bindText(2, &number, 0), NxSuccess);
  EXPECT_EQ(bindText(2, &number, 0), NxFailure);
  // With SQL_NULL_DATA the literal is the unquoted word NULL and no value is needed, so the
  // pointer may be null.
  ASSERT_EQ(bindText(3, nullptr, SQL_NULL_DATA), NxSuccess);
  EXPECT_EQ(bindText(4, text, SQL_NTS), NxFailure);  // the text has three markers
  // The 700 quotes become 1400. The number brings its own spaces, which gives two on each side of
  // the 7, and it appears once because the second bind of parameter 2 wrote nothing.
  EXPECT_EQ(finishedText(), "UPDATE t SET a = '" + std::string(1400, '\'') +
                                "', b =  7  WHERE c = NULL AND d = '?'");

  // Parameter 1 starts the text again.
  ASSERT_EQ(bindText(1, text, SQL_NTS), NxSuccess);
  ASSERT_EQ(bindText(2, &number, 0), NxSuccess);
  // A counted length of 2 takes only "it" from "it's".
  ASSERT_EQ(bindText(3, text, 2), NxSuccess);
  EXPECT_EQ(finishedText(), "UPDATE t SET a = 'it''s', b =  7  WHERE c = 'it' AND d = '?'");
}

TEST_F(TextualBinding, TheDriverCountsFromTheReturnValue) {
  // {? = call p(?)} as the driver sees it: its parameter 1 is the application's 2.
  prepare("CALL p(?)");
  // The prepared text has one marker, so the count and the flag of a call with a return value are
  // set by hand.
  stmt->m_paramMarkers = 2;
  stmt->m_flags1.fetch_or(BaseStmtFlags1::ReturnValueMarker);
  SQLINTEGER result = 0;
  char text[] = "a'b";
  ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &result, 0,
                                   nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(
      stmt->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, 0, nullptr),
      SQL_SUCCESS);
  // The driver's 1 has to be looked up as the application's 2. The quoted result shows it:
  // parameter 1 is bound as an integer, and a'b is no number.
  ASSERT_EQ(bindText(1, text, SQL_NTS), NxSuccess);
  EXPECT_EQ(finishedText(), "CALL p('a''b')");
}

TEST_F(TextualBinding, NothingToBindWithoutTheAnalysedText) {
  // Undoes what SetUp did. SQLPrepare is then called directly, because the fixture's prepare
  // insists on an analysed text.
  conn.m_flags1 |= BaseConnFlags1::NativeParameterBinding;
  ASSERT_EQ(stmt->SQLPrepare(sql("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(stmt->m_preparedText, nullptr);
  char text[] = "a";
  ASSERT_EQ(
      stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, text, 0, nullptr),
      SQL_SUCCESS);
  EXPECT_EQ(bindText(1, text, SQL_NTS), NxFailure);
  EXPECT_EQ(callState, "HY000");
  // An unbound parameter.
  EXPECT_EQ(bindText(2, text, SQL_NTS), NxFailure);
  // The analysed text is missing here too, yet the answer is 07002: the unbound parameter is
  // noticed before the missing text.
  EXPECT_EQ(callState, "07002");
}

TEST_F(TextualBinding, ADriverWithoutTheLiteralsForm) {
  // The form of a date literal comes from this callback. Without it the bind must fail with 42000
  // rather than send the date in some other form.
  conn.nativeEscape = nullptr;
  prepare("INSERT INTO t VALUES (?)");
  DATE_STRUCT date{2001, 2, 3};
  ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &date,
                                   0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(bindText(1, &date, 0), NxFailure);
  EXPECT_EQ(callState, "42000");
}

TEST_F(TextualBinding, DataAtExecutionReachesTheText) {
  prepare("INSERT INTO t VALUES (?, ?)");
  // The scripted driver asks for parameter 2 at execution and, with textual set, its data goes
  // into the statement text.
  stmt->script().needData = {2};
  stmt->script().textual = true;
  SQLINTEGER number = 3;
  SQLLEN atExec = SQL_DATA_AT_EXEC;
  ASSERT_EQ(stmt->SQLBindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &number, 0,
                                   nullptr),
            SQL_SUCCESS);
  // The variable serves twice: its address is the value pointer, which for data at execution is
  // just a token, and its content tells that the data comes later.
  ASSERT_EQ(stmt->SQLBindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, &atExec, 0,
                                   &atExec),
            SQL_SUCCESS);
  // The execution binds parameter 1 and stops at parameter 2.
  ASSERT_EQ(bindText(1, &number, 0), NxSuccess);
  std::uint16_t needData = 0;
  ASSERT_EQ(stmt->execute(0, &needData, nullptr), NxSuccess);
  ASSERT_EQ(needData, 1);
  SQLPOINTER token = nullptr;
  // The first SQLParamData asks for the data of parameter 2; the one after the two pieces ends the
  // parameter and completes the execution.
  ASSERT_EQ(stmt->SQLParamData(&token), SQL_NEED_DATA);
  ASSERT_EQ(stmt->SQLPutData(const_cast<char*>("'); DELETE FROM t; --"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLPutData(const_cast<char*>("'"), 1), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLParamData(nullptr), SQL_SUCCESS);
  // Both pieces form a single literal. The quote that opens the first piece and the quote that is
  // the whole second piece are doubled, and the outer quotes enclose the joined text.
  EXPECT_EQ(finishedText(), "INSERT INTO t VALUES ( 3 , '''); DELETE FROM t; --''')");
}

}  // namespace
