// WHERE CURRENT OF: the cursor found by its name, the driver's own positioned statement under
// the server's cursor name, the emulation by key columns (quoted names, LIKE keys with their
// escape, the key records), the refusals, resumption, and the key helpers of the execution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connection/baseinfo.h"
#include "desc_fixture.h"

namespace {

// The ODBC functions take a pointer to non-const text, so the const of the literal is cast away;
// the text may only be read.
SQLCHAR* sql(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

// Builds a column that the result reports as part of its key. With SQL_PRED_BASIC the tests expect
// a comparison by "=", with SQL_PRED_CHAR one by LIKE.
TestColumn keyColumn(const char* name, SQLSMALLINT type, SQLULEN length, SQLSMALLINT searchable,
                     SQLSMALLINT precision = 0) {
  TestColumn column{name, type, length, precision};
  column.key = true;
  column.searchable = searchable;
  return column;
}

// Fixture with two statements on one connection: cursor, which plays the open cursor named c1, and
// stmt, which prepares the positioned UPDATE or DELETE. Preparing looks the cursor up by name and
// reads its scripted columns. It then either hands the driver a text with the server's cursor
// name, or rewrites the condition over the key columns and keeps one key record for each in
// m_extraParams.
class CurrentOf : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    cursor = newStatement();
    nameCursor("c1");
    // The tests need a cursor opened for update; without this flag the prepare is refused with
    // message 6037.
    cursor->m_flags2 |= BaseStmtFlags2::ForUpdate;
    cursor->m_state = BaseStmtResultOpen;
    // The middle column is no key. It makes the key records 0 and 1 stand for the columns 1 and 3,
    // so a mix-up of the two numberings shows.
    cursor->script().columns = {keyColumn("K1", SQL_INTEGER, 4, SQL_PRED_BASIC),
                                TestColumn{"NAME", SQL_VARCHAR, 20},
                                keyColumn("K2", SQL_LONGVARCHAR, 100, SQL_PRED_CHAR)};
    quote("\"");
  }
  void nameCursor(const char* name) {
    // The statement holds an allocated copy of its name, so the old one is freed before it is
    // replaced.
    ramFreeIfSet(cursor->m_cursorName);
    cursor->m_cursorName = ramAllocStr(name);
  }
  // The identifier quote and the search pattern escape the connection answers.
  void quote(const char* identifierQuote, const char* escape = "\\") {
    // Both answers are installed together, so a test that changes only the quote gets the
    // backslash back as its escape. A single blank as the quote is ODBC's answer for a source
    // without quoted identifiers.
    info.install(conn, {baseInfoText(SQL_IDENTIFIER_QUOTE_CHAR, identifierQuote),
                        baseInfoText(SQL_SEARCH_PATTERN_ESCAPE, escape)});
  }
  // Puts the statement back to allocated before it prepares, so one test can run many cases. The
  // log is cleared after the reset, so only the calls of the prepare itself are counted.
  SQLRETURN prepare(const char* text) {
    stmt->compiled.clear();
    EXPECT_EQ(stmt->resetToAllocated(0, 0), NxSuccess);
    stmt->clearLog();
    return stmt->SQLPrepare(sql(text), SQL_NTS);
  }
  std::string keptText() const {
    // The text is taken by its stored length and not up to a terminator.
    return stmt->m_preparedText != nullptr
               ? std::string(stmt->m_preparedText->text(), stmt->m_preparedText->length())
               : "(none)";
  }
  // Key records are numbered from 0, without a bookmark record in front. The result is null while
  // no key descriptor exists, which is the case after a refusal and for a statement the driver
  // positions itself.
  BaseCofCRecord* key(SQLSMALLINT number) const {
    return stmt->m_extraParams[0] != nullptr
               ? static_cast<BaseCofCRecord*>(stmt->m_extraParams[0]->record(number))
               : nullptr;
  }
  SQLSMALLINT keyCount() const {
    // highestRecord() is the number of the last record, so the count is one more.
    return stmt->m_extraParams[0] != nullptr ? stmt->m_extraParams[0]->highestRecord() + 1 : 0;
  }
  // Every recorded marker of the kept text stands on a "?".
  void expectMarkersOnQuestionMarks(std::uint32_t count) {
    // The fatal assertions end only this helper, not the test that called it. They keep a missing
    // text or a marker past the end from being read.
    ASSERT_NE(stmt->m_preparedText, nullptr);
    const std::string text = keptText();
    ASSERT_EQ(stmt->m_preparedText->markerCount(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t at = stmt->m_preparedText->markerPosition(i);
      ASSERT_LT(at, text.size());
      EXPECT_EQ(text[at], '?') << i;
    }
  }
  // Error records count from 1; 0 means there is no such record.
  std::uint16_t messageOf(int record) {
    BaseError* error = stmt->m_errorList.getErrorAtPos(record);
    return error != nullptr ? error->messageNumber() : 0;
  }

  TestStatement* cursor = nullptr;
  TestInfoOverride info;
};

TEST_F(CurrentOf, AnEmulatedStatementComparesTheKeysOfTheCurrentRow) {
  struct Case {
    const char* what;
    const char* quote;
    const char* text;
    const char* rewritten;
  };
  // The operator and its marker fill seven characters in both forms: "=     ?" and "LIKE  ?". "IS
  // NULL" is just as long, which lets the execution swap them in place. The trailing blank of the
  // third text stays behind the conditions, because only the clause itself is replaced.
  const Case cases[] = {
      {"quoted names", "\"", "UPDATE t SET x = ? WHERE CURRENT OF c1",
       "UPDATE t SET x = ? WHERE (\"K1\" =     ?) AND (\"K2\" LIKE  ? ESCAPE '\\')"},
      {"no quoted identifiers", " ", "UPDATE t SET x = ? WHERE CURRENT OF c1",
       "UPDATE t SET x = ? WHERE (K1 =     ?) AND (K2 LIKE  ? ESCAPE '\\')"},
      {"name in another case", "\"", "DELETE FROM t WHERE CURRENT OF C1 ",
       "DELETE FROM t WHERE (\"K1\" =     ?) AND (\"K2\" LIKE  ? ESCAPE '\\') "},
      {"name in quotes", "\"", "DELETE FROM t WHERE CURRENT OF \"c1\"",
       "DELETE FROM t WHERE (\"K1\" =     ?) AND (\"K2\" LIKE  ? ESCAPE '\\')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quote(c.quote);
    ASSERT_EQ(prepare(c.text), SQL_SUCCESS) << firstState(stmt->m_errorList);
    // The emulated text is compiled at execution, with the key values bound.
    EXPECT_TRUE(stmt->compiled.empty());
    EXPECT_EQ(stmt->m_state, BaseStmtPrepared);
    EXPECT_EQ(keptText(), c.rewritten);
    const bool update = c.text[0] == 'U';
    // The application sees only its own marker. The kept text has two more, one for each key, so
    // the UPDATE has 1 here and 3 in the text.
    EXPECT_EQ(stmt->m_paramMarkers, update ? 1 : 0);
    expectMarkersOnQuestionMarks(update ? 3 : 2);
    EXPECT_EQ(stmt->m_cursorStatement.load(), cursor);
    EXPECT_NE(stmt->m_flags1 & BaseStmtFlags1::PositionedEmulation, 0u);
    EXPECT_NE(stmt->m_flags2 & BaseStmtFlags2::PositionedEmulation2, 0u);
    // Both slots hold the same descriptor, so a change made through one is seen through the other.
    EXPECT_EQ(stmt->m_extraParams[0], stmt->m_extraParams[1]);
    EXPECT_NE(stmt->m_clauses & BaseStmtClauses::CurrentOf, 0u);

    // One key record a key column, in column order, with what the execution binds.
    ASSERT_EQ(keyCount(), 2);
    const std::string text = keptText();
    const BaseCofCRecord* k1 = key(0);
    // Source columns count from 1 as in SQLBindCol, while the key records count from 0.
    EXPECT_EQ(k1->m_sourceColumn, 1);
    EXPECT_EQ(k1->m_type, SQL_INTEGER);
    EXPECT_EQ(k1->m_cType, SQL_C_LONG);
    EXPECT_EQ(k1->m_bufferSize, 4);
    EXPECT_EQ(k1->m_paramType, SQL_PARAM_INPUT);
    EXPECT_EQ(k1->m_cofcFlags, 0u);
    // The position is the offset of the operator, not of the "?", because the operator changes too
    // when the key is NULL.
    EXPECT_EQ(text.substr(k1->m_operatorPosition, 7), "=     ?");
    const BaseCofCRecord* k2 = key(1);
    EXPECT_EQ(k2->m_sourceColumn, 3);
    EXPECT_EQ(k2->m_type, SQL_LONGVARCHAR);
    EXPECT_EQ(k2->m_length, 100u);
    EXPECT_EQ(k2->m_cType, SQL_C_CHAR);
    EXPECT_EQ(k2->m_bufferSize, 401);  // 100 characters of up to 4 bytes, and the NUL
    EXPECT_EQ(k2->m_cofcFlags, BaseCofCRecord::Like);
    EXPECT_EQ(text.substr(k2->m_operatorPosition, 7), "LIKE  ?");
  }
}

TEST_F(CurrentOf, KeyNamesAreQuotedAndUnusableColumnsLeftOut) {
  struct Case {
    const char* what;
    const char* quote;
    const char* escape;
    std::vector<TestColumn> columns;
    const char* conditions;  // behind WHERE; null: refused with 34000 and `message`
    int message = 6039;      // 6039: no usable key; 6093: a key that cannot be compared exactly
  };
  // The column is called ALIAS in the result but ID in the table. The condition runs against the
  // table, so the base name has to win.
  TestColumn based = keyColumn("ALIAS", SQL_INTEGER, 4, SQL_PRED_BASIC);
  based.baseName = "ID";
  TestColumn odd = keyColumn("we\"ird", SQL_INTEGER, 4, SQL_PRED_BASIC);
  TestColumn oddBase = keyColumn("plain", SQL_INTEGER, 4, SQL_PRED_BASIC);
  // The quotes inside the name are doubled. Without that the name would end after the x and the
  // rest would be read as a condition of its own.
  oddBase.baseName = "x\") OR (\"1\"=\"1";
  // Two outcomes differ here. A column that is over a limit is left out, and the remaining keys
  // still form the condition: 4096 is accepted, 4097 is not. A key that cannot be written or
  // compared exactly refuses the whole statement with 6093, even when another key such as K would
  // be usable, because the remaining keys alone could match more rows than the current one.
  const std::vector<Case> cases = {
      {"base name first", "\"", "\\", {based}, "(\"ID\" =     ?)"},
      {"embedded quote", "\"", "\\", {odd}, "(\"we\"\"ird\" =     ?)"},
      {"an injected base name stays one name",
       "\"",
       "\\",
       {oddBase},
       "(\"x\"\") OR (\"\"1\"\"=\"\"1\" =     ?)"},
      {"unquotable without a quote character",
       " ",
       "\\",
       {odd, keyColumn("K", SQL_SMALLINT, 2, SQL_PRED_BASIC)},
       nullptr,
       6093},
      {"quotable without a quote character",
       " ",
       "\\",
       {keyColumn("K", SQL_SMALLINT, 2, SQL_PRED_BASIC)},
       "(K =     ?)"},
      {"only unquotable", " ", "\\", {odd}, nullptr, 6093},
      {"no name", "\"", "\\", {keyColumn("", SQL_INTEGER, 4, SQL_PRED_BASIC)}, nullptr},
      {"not a key", "\"", "\\", {TestColumn{"A", SQL_INTEGER, 4}}, nullptr},
      {"length at the limit",
       "\"",
       "\\",
       {keyColumn("L", SQL_VARCHAR, 4096, SQL_PRED_BASIC),
        keyColumn("M", SQL_VARCHAR, 4097, SQL_PRED_BASIC)},
       "(\"L\" =     ?)"},
      {"precision at the limit",
       "\"",
       "\\",
       {keyColumn("P", SQL_DECIMAL, 10, SQL_PRED_BASIC, 4096),
        keyColumn("Q", SQL_DECIMAL, 10, SQL_PRED_BASIC, 4097)},
       "(\"P\" =     ?)"},
      {"like without an escape",
       "\"",
       "",
       {keyColumn("K", SQL_INTEGER, 4, SQL_PRED_BASIC),
        keyColumn("T", SQL_LONGVARCHAR, 10, SQL_PRED_CHAR)},
       nullptr,
       6093},
      {"another escape",
       "\"",
       "!",
       {keyColumn("T", SQL_LONGVARCHAR, 10, SQL_PRED_CHAR)},
       "(\"T\" LIKE  ? ESCAPE '!')"},
      {"an escape that would end the literal",
       "\"",
       "'",
       {keyColumn("T", SQL_LONGVARCHAR, 10, SQL_PRED_CHAR)},
       nullptr,
       6093},
      {"a type no key takes", "\"", "\\", {keyColumn("U", -150, 10, SQL_PRED_BASIC)}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quote(c.quote, c.escape);
    // The cursor has to forget the columns it described for the previous case before it describes
    // the new ones.
    cursor->deleteFields();
    cursor->script().columns = c.columns;
    const SQLRETURN rc = prepare("DELETE FROM t WHERE CURRENT OF c1");
    if (c.conditions == nullptr) {
      ASSERT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), "34000");
      EXPECT_EQ(messageOf(1), c.message);
      // A refusal must leave nothing half done: no key records, no link to the cursor, and a
      // statement that can be prepared again.
      EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
      EXPECT_EQ(stmt->m_extraParams[0], nullptr);
      EXPECT_EQ(stmt->m_cursorStatement.load(), nullptr);
    } else {
      ASSERT_EQ(rc, SQL_SUCCESS) << firstState(stmt->m_errorList);
      EXPECT_EQ(keptText(), std::string("DELETE FROM t WHERE ") + c.conditions);
      expectMarkersOnQuestionMarks(1);
    }
  }
}

TEST_F(CurrentOf, KeyValuesAreReadInTheirTypesIntoBuffersThatHoldThem) {
  struct Case {
    SQLSMALLINT type;
    SQLULEN length;
    SQLSMALLINT precision;
    SQLSMALLINT cType;
    SQLLEN buffer;  // bytes; characters for SQL_C_WCHAR
  };
  // Character keys get four bytes a character and a NUL: 10 give 41. SQL_NUMERIC and SQL_DECIMAL
  // need the precision and four more for the sign, the leading zero, the point and the NUL: 12
  // give 16. Wide and binary keys get twice the length and one: 10 give 21 and 16 give 33. The
  // older codes SQL_DATE, SQL_TIME and SQL_TIMESTAMP are read just like their SQL_TYPE_
  // counterparts.
  const Case cases[] = {
      {SQL_CHAR, 10, 0, SQL_C_CHAR, 41},
      {SQL_VARCHAR, 1, 0, SQL_C_CHAR, 5},
      {SQL_BIGINT, 8, 19, SQL_C_CHAR, 21},  // "-9223372036854775808" and the NUL
      {SQL_NUMERIC, 10, 5, SQL_C_CHAR, 9},  // "-0.12345" and the NUL
      {SQL_DECIMAL, 10, 12, SQL_C_CHAR, 16},
      {SQL_INTEGER, 4, 10, SQL_C_LONG, 4},
      {SQL_SMALLINT, 2, 5, SQL_C_SHORT, 2},
      {SQL_FLOAT, 8, 15, SQL_C_DOUBLE, 8},
      {SQL_DOUBLE, 8, 15, SQL_C_DOUBLE, 8},
      {SQL_REAL, 4, 7, SQL_C_FLOAT, 4},
      {SQL_TYPE_DATE, 10, 0, SQL_C_TYPE_DATE, 6},
      {SQL_DATE, 10, 0, SQL_C_TYPE_DATE, 6},
      {SQL_TYPE_TIME, 8, 0, SQL_C_TYPE_TIME, 6},
      {SQL_TIME, 8, 0, SQL_C_TYPE_TIME, 6},
      {SQL_TYPE_TIMESTAMP, 26, 0, SQL_C_TYPE_TIMESTAMP, 16},
      {SQL_TIMESTAMP, 26, 0, SQL_C_TYPE_TIMESTAMP, 16},
      {SQL_WCHAR, 10, 0, SQL_C_WCHAR, 21},
      {SQL_WVARCHAR, 10, 0, SQL_C_WCHAR, 21},
      {SQL_WLONGVARCHAR, 10, 0, SQL_C_WCHAR, 21},
      {SQL_TINYINT, 1, 3, SQL_C_TINYINT, 1},
      {SQL_BIT, 1, 1, SQL_C_TINYINT, 1},
      {SQL_BINARY, 16, 0, SQL_C_BINARY, 33},
      {SQL_VARBINARY, 16, 0, SQL_C_BINARY, 33},
      {SQL_GUID, 36, 0, SQL_C_CHAR, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    cursor->deleteFields();
    cursor->script().columns = {keyColumn("K", c.type, c.length, SQL_PRED_BASIC, c.precision)};
    ASSERT_EQ(prepare("DELETE FROM t WHERE CURRENT OF c1"), SQL_SUCCESS)
        << firstState(stmt->m_errorList);
    ASSERT_EQ(keyCount(), 1);
    // The record keeps the type the cursor reported; only the C type for reading the value is
    // chosen anew.
    EXPECT_EQ(key(0)->m_type, c.type);
    EXPECT_EQ(key(0)->m_cType, c.cType);
    EXPECT_EQ(key(0)->m_bufferSize, c.buffer);
  }
}

TEST_F(CurrentOf, TheDriverPositionsItselfUnderTheNameItsServerKnows) {
  // The driver declares its support for positioned updates and deletes by separate flags, so a
  // case can grant one without the other.
  constexpr std::uint32_t Update = BaseConnFlags1::PositionedUpdate;
  constexpr std::uint32_t Delete = BaseConnFlags1::PositionedDelete;
  struct Case {
    const char* what;
    std::uint32_t flags1;
    const char* odbcName;
    const char* serverName;  // the driver's cursor name; "" for the ODBC name
    std::uint32_t autocommit;
    bool frameworkStatic;
    const char* text;
    const char* compiled;  // null: emulated
  };
  // Emulation steps in when the driver lacks the flag for this kind of statement, when FOR UPDATE
  // is not available under autocommit, or when the cursor is the framework's static one. Otherwise
  // the name in the text is replaced by the one the server knows. It is quoted only where it needs
  // quotes: SRV_CUR_1 stays bare, "my cur" has a blank, and the quote inside my"cur is doubled.
  const Case cases[] = {
      {"server name", Update, "c1", "SRV_CUR_1", 1, false, "UPDATE t SET x = 1 WHERE CURRENT OF c1",
       "UPDATE t SET x = 1 WHERE CURRENT OF SRV_CUR_1"},
      {"a name in quotes", Delete, "my\"cur", "", 1, false,
       "DELETE FROM t WHERE CURRENT OF \"my\"\"cur\"",
       "DELETE FROM t WHERE CURRENT OF \"my\"\"cur\""},
      {"a server name with a blank", Delete, "c1", "my cur", 1, false,
       "DELETE FROM t WHERE CURRENT OF c1", "DELETE FROM t WHERE CURRENT OF \"my cur\""},
      {"delete not positioned by the driver", Update, "c1", "", 1, false,
       "DELETE FROM t WHERE CURRENT OF c1", nullptr},
      {"no FOR UPDATE under autocommit", Update | BaseConnFlags1::NoForUpdateUnderAutocommit, "c1",
       "", 1, false, "UPDATE t SET x = 1 WHERE CURRENT OF c1", nullptr},
      {"in a transaction", Update | BaseConnFlags1::NoForUpdateUnderAutocommit, "c1", "", 0, false,
       "UPDATE t SET x = 1 WHERE CURRENT OF c1", "UPDATE t SET x = 1 WHERE CURRENT OF c1"},
      {"the framework's static cursor", Update, "c1", "", 1, true,
       "UPDATE t SET x = 1 WHERE CURRENT OF c1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The three flags are cleared before those of the case are set, so nothing carries over from
    // the case before and the other connection flags stay.
    conn.m_flags1 =
        (conn.m_flags1 & ~(Update | Delete | BaseConnFlags1::NoForUpdateUnderAutocommit)) |
        c.flags1;
    conn.m_autocommit = c.autocommit;
    // The mask and the cursor type change together: a case has either a static cursor with this
    // mask or a forward-only cursor with no mask.
    conn.m_staticCursorMask = c.frameworkStatic ? 0x800000 : 0;
    cursor->m_stmtOptions.cursorType =
        c.frameworkStatic ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
    nameCursor(c.odbcName);
    cursor->driverCursorName = c.serverName;
    ASSERT_EQ(prepare(c.text), SQL_SUCCESS) << firstState(stmt->m_errorList);
    // The link to the cursor is kept on both paths, not just for the emulation.
    EXPECT_EQ(stmt->m_cursorStatement.load(), cursor);
    if (c.compiled != nullptr) {
      // A statement positioned by the driver is compiled during the prepare, and exactly once; an
      // emulated one is not compiled yet.
      EXPECT_EQ(stmt->compiled, (std::vector<std::string>{c.compiled}));
      EXPECT_EQ(stmt->m_flags1 & BaseStmtFlags1::PositionedEmulation, 0u);
      EXPECT_EQ(stmt->m_extraParams[0], nullptr);
    } else {
      EXPECT_TRUE(stmt->compiled.empty());
      EXPECT_NE(stmt->m_flags1 & BaseStmtFlags1::PositionedEmulation, 0u);
      EXPECT_EQ(keyCount(), 2);
    }
  }
  conn.m_flags1 &= ~(Update | Delete | BaseConnFlags1::NoForUpdateUnderAutocommit);
  conn.m_autocommit = 1;
}

TEST_F(CurrentOf, ACursorThatIsMissingOrNotForUpdateIsRefused) {
  ASSERT_EQ(prepare("UPDATE t SET x = 1 WHERE CURRENT OF nosuch"), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "34000");
  // The SQLSTATE is the same for an unknown cursor and for one not opened for update; only the
  // message number, 6036 or 6037, tells them apart.
  EXPECT_EQ(messageOf(1), 6036);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);

  cursor->m_flags2 &= ~BaseStmtFlags2::ForUpdate;
  ASSERT_EQ(prepare("UPDATE t SET x = 1 WHERE CURRENT OF c1"), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "34000");
  EXPECT_EQ(messageOf(1), 6037);
  EXPECT_EQ(stmt->m_cursorStatement.load(), nullptr);
  // The update check comes before the columns are described, so a refused cursor is not asked
  // about its result.
  EXPECT_EQ(cursor->calls("calcNumResultCols"), 0);
}

TEST_F(CurrentOf, ACursorStillDescribingItsResultIsWaitedFor) {
  // The first call of calcNumResultCols on the cursor reports that it is still running; the next
  // one completes.
  cursor->script().pending["calcNumResultCols"] = 1;
  const char* text = "DELETE FROM t WHERE CURRENT OF c1";
  EXPECT_EQ(prepare(text), SQL_STILL_EXECUTING);
  // While the cursor is still working nothing is recorded on the statement, so the call can be
  // repeated with the same text.
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_extraParams[0], nullptr);
  EXPECT_EQ(prepare(text), SQL_SUCCESS) << firstState(stmt->m_errorList);
  EXPECT_EQ(keptText(), "DELETE FROM t WHERE (\"K1\" =     ?) AND (\"K2\" LIKE  ? ESCAPE '\\')");
  // No saved step and no pending operation may remain, or the next call on the statement would be
  // taken for a continuation of this one.
  EXPECT_EQ(stmt->resumeDepth(), 0u);
  EXPECT_FALSE(stmt->isOperationPending());
  // One call was left pending and one finished. The cursor's log is counted from the start,
  // because prepare() clears only that of stmt.
  EXPECT_EQ(cursor->calls("calcNumResultCols"), 2);
}

TEST_F(CurrentOf, TheSameTextIsPreparedAgainForTheCursorsNewResult) {
  const char* text = "DELETE FROM t WHERE CURRENT OF c1";
  ASSERT_EQ(prepare(text), SQL_SUCCESS);
  ASSERT_EQ(keyCount(), 2);
  cursor->deleteFields();
  cursor->script().columns = {keyColumn("ID", SQL_INTEGER, 4, SQL_PRED_BASIC)};
  // SQLPrepare is called directly, without the reset in prepare(), so the statement still holds
  // the same text. Reusing its earlier result would compare K1 and K2, which the cursor no longer
  // has.
  ASSERT_EQ(stmt->SQLPrepare(sql(text), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(keptText(), "DELETE FROM t WHERE (\"ID\" =     ?)");
  EXPECT_EQ(keyCount(), 1);
}

TEST_F(CurrentOf, AFreedCursorIsForgotten) {
  ASSERT_EQ(prepare("DELETE FROM t WHERE CURRENT OF c1"), SQL_SUCCESS);
  ASSERT_EQ(stmt->m_cursorStatement.load(), cursor);
  // Dropping the cursor must clear the link in the statement that refers to it, or the next
  // execution would follow a pointer to a freed statement.
  ASSERT_EQ(cursor->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_cursorStatement.load(), nullptr);
}

TEST_F(CurrentOf, AKeyConditionSwitchesBetweenItsValueAndNullInPlace) {
  ASSERT_EQ(prepare("UPDATE t SET x = ? WHERE CURRENT OF c1"), SQL_SUCCESS);
  BaseSqlString* text = stmt->m_preparedText;
  const std::string prefix = "UPDATE t SET x = ? WHERE ";
  const std::string valued = prefix + "(\"K1\" =     ?) AND (\"K2\" LIKE  ? ESCAPE '\\')";
  ASSERT_EQ(keptText(), valued);
  // True writes the NULL form. For K2 the old form with its ESCAPE part is 18 characters long and
  // "IS NULL" is 7, so 11 blanks fill the rest. The length of the text does not change, and the
  // positions recorded for the other keys and markers stay right.
  ASSERT_EQ(stmt->writeKeyCondition(text, *key(0), true), NxSuccess);
  ASSERT_EQ(stmt->writeKeyCondition(text, *key(1), true), NxSuccess);
  EXPECT_EQ(keptText(), prefix + "(\"K1\" IS NULL) AND (\"K2\" IS NULL           )");
  // The keys are switched back in the opposite order, to show that neither depends on the other.
  ASSERT_EQ(stmt->writeKeyCondition(text, *key(1), false), NxSuccess);
  ASSERT_EQ(stmt->writeKeyCondition(text, *key(0), false), NxSuccess);
  EXPECT_EQ(keptText(), valued);
  expectMarkersOnQuestionMarks(3);
  // A position the text does not reach is refused and writes nothing.
  BaseCofCRecord* far = key(1);
  // The LIKE form takes 18 characters, and this position leaves 17 up to the end of the text, one
  // too few.
  far->m_operatorPosition = static_cast<std::uint32_t>(valued.size()) - 17;
  EXPECT_EQ(stmt->writeKeyCondition(text, *far, true), NxFailure);
  EXPECT_EQ(keptText(), valued);
}

// The wildcards and the escape character in a key value must be escaped, or LIKE would match other
// rows than the current one. The value grows in its own buffer, so the room has to be checked
// before anything is written.
TEST_F(CurrentOf, ALikeKeyMatchesItsValueOnly) {
  ASSERT_EQ(prepare("DELETE FROM t WHERE CURRENT OF c1"), SQL_SUCCESS);
  struct Case {
    const char* what;
    SQLSMALLINT cType;
    std::string value;
    SQLLEN bufferSize;  // characters for SQL_C_WCHAR
    bool like;
    bool refused;
    std::string escaped;
  };
  // A two-character value of wildcards grows to four and needs a fifth byte for the NUL, so a
  // buffer of 5 holds it and one of 4 is refused. Binary values need no NUL: "x_" becomes three
  // bytes and fills a buffer of 3. The number has the byte 0x25, which is "%" as text, but must
  // stay as it is because its C type is no character or binary type.
  const std::vector<Case> cases = {
      {"patterns", SQL_C_CHAR, "a%b_c\\d", 16, true, false, "a\\%b\\_c\\\\d"},
      {"exact fit", SQL_C_CHAR, "%_", 5, true, false, "\\%\\_"},
      {"one short", SQL_C_CHAR, "%_", 4, true, true, "%_"},
      {"nothing to escape", SQL_C_CHAR, "abc", 4, true, false, "abc"},
      {"UTF-8 kept whole", SQL_C_CHAR, "\xC3\xA9%", 8, true, false, "\xC3\xA9\\%"},
      {"binary", SQL_C_BINARY, "x_", 3, true, false, "x\\_"},
      {"not a LIKE key", SQL_C_CHAR, "a%", 8, false, false, "a%"},
      {"a number", SQL_C_LONG, std::string("\x25\0\0\0", 4), 4, true, false,
       std::string("\x25\0\0\0", 4)},
  };
  // The record of K2 is reused for the cases; its buffer, type and flags are replaced in each of
  // them.
  BaseCofCRecord& record = *key(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ramFreeIfSet(record.m_value);
    // The buffer is exactly as large as the record says, with no reserve behind it.
    record.m_value = ramAllocZ(static_cast<std::size_t>(c.bufferSize));
    std::memcpy(record.m_value, c.value.data(), c.value.size());
    record.m_valueLength = static_cast<SQLLEN>(c.value.size());
    record.m_bufferSize = c.bufferSize;
    record.m_cType = c.cType;
    record.m_cofcFlags = c.like ? BaseCofCRecord::Like : 0;
    const NxStatus status = stmt->escapeLikeKey(record);
    // The value is read back by its length, because the number contains NUL bytes.
    const std::string after(static_cast<const char*>(record.m_value),
                            static_cast<std::size_t>(record.m_valueLength));
    EXPECT_EQ(status, c.refused ? NxFailure : NxSuccess);
    EXPECT_EQ(after, c.escaped);  // a refused value is untouched
    if (!c.refused) {
      if (c.cType == SQL_C_CHAR) {
        // The terminator has to move along with the longer text.
        EXPECT_EQ(static_cast<const char*>(record.m_value)[record.m_valueLength], '\0');
      }
    }
  }
  // UCS-2 values are escaped by 16-bit units; the buffer counts characters.
  const char16_t wide[] = {u'a', u'%', u'\u00e9', u'_'};
  ramFreeIfSet(record.m_value);
  record.m_value = ramAllocZ(2 * 7);
  std::memcpy(record.m_value, wide, sizeof wide);
  // The value length is in bytes, 8 here, while the buffer size is in characters. Four characters,
  // two escapes and the terminator need exactly 7.
  record.m_valueLength = sizeof wide;
  record.m_bufferSize = 7;
  record.m_cType = SQL_C_WCHAR;
  record.m_cofcFlags = BaseCofCRecord::Like;
  ASSERT_EQ(stmt->escapeLikeKey(record), NxSuccess);
  const char16_t expected[] = {u'a', u'\\', u'%', u'\u00e9', u'\\', u'_', 0};
  // Six units of two bytes each; the terminator is not counted.
  ASSERT_EQ(record.m_valueLength, 12);
  // The comparison covers all 14 bytes, so it also checks the terminator.
  EXPECT_EQ(std::memcmp(record.m_value, expected, sizeof expected), 0);
}

}  // namespace
