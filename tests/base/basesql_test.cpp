// Statement text: verb and object kind, markers and clauses, WHERE CURRENT OF, FOR UPDATE, the
// ORDER BY rewrite, the describe-only form, marker numbering, replacements and copies.
#include "sqltext/basesql.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag_fixture.h"
#include "memory/ram.h"

namespace {

// Gives a view, not a copy, so the string has to outlive the statement object built on it.
const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
// A separate overload for literals, so that the statement object gets the literal's own address.
// Going through std::string would hand it a temporary that is gone at the end of the expression,
// and the tests that compare pointers with the literal would mean nothing.
const unsigned char* bytes(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

// The views are not terminated, so the length must be used. A view without text and an empty one
// both come out as "", so tests that care about the difference look at text() itself.
std::string textOf(const NxSubString& s) {
  return s.text() != nullptr ? std::string(s.text(), s.length()) : std::string();
}

// Copies the recorded positions into a vector, so that one comparison covers their number, their
// order and their values. Positions are byte offsets from 0.
std::vector<std::uint32_t> markersOf(const BaseSqlString& s) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < s.markerCount(); ++i) out.push_back(s.markerPosition(i));
  return out;
}

// ":" and the marker's number.
void colonNumber(char* buffer, std::uint32_t number) {
  // The size limit keeps a large number inside the marker buffer that the caller provides.
  std::snprintf(buffer, BASE_MARKER_BUFFER, ":%u", number);
}

// Gives the tests loaded message resources and a current diagnostic list, where failures are
// looked up with posted(). The usual path is to build a BaseSqlString, call getVerb(), call
// scanSql() with the parts wanted, and then read the recorded positions, words and flags from its
// members.
class SqlTextTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so missing message resources show up as
  // themselves and not as wrong diagnostics.
  void SetUp() override { ASSERT_TRUE(resources.loaded); }
  // The state index and message number of the only record posted, {0, 0} when none.
  std::pair<std::uint16_t, std::uint16_t> posted() {
    if (current.list.count() == 0) return {0, 0};
    // More than one record is a failure of its own, and the first is still returned so that the
    // caller's comparison can go on.
    EXPECT_EQ(current.list.count(), 1u);
    auto* record = static_cast<BaseError*>(current.list.errorAt(0));
    return {record->stateIndex(), record->messageNumber()};
  }
  // Declared before the list, so it is created first and destroyed last, and stays loaded as long
  // as the list exists.
  BaseResources resources;
  CurrentList current{nullptr};
};

// One call to getVerb() fills the verb, the object kind and the views of both words.
TEST_F(SqlTextTest, VerbAndObjectKindComeFromTheFirstTwoWords) {
  struct Case {
    const char* text;
    NxSqlVerb verb;
    BaseSqlObjectKind kind;
    const char* verbWord;
    const char* objectWord;
  };
  // NxVerbOther means a word that is not a known verb, such as EXEC. NxVerbNone means that no word
  // stands where the verb belongs, as with an empty text, "{call p}" or a quoted 'SELECT'.
  // Parentheses and comments in front are skipped. Words are compared whole, so SELECTED is not
  // SELECT. In "SELECT 1, 2" the second item is not a word, so the kind is None and not Other.
  const Case cases[] = {
      {"(SELECT a FROM t)", NxVerbSelect, BaseObjectOther, "SELECT", "a"},
      {"((select * from t))", NxVerbSelect, BaseObjectNone, "select", ""},
      {"", NxVerbNone, BaseObjectNone, "", ""},
      {"   ", NxVerbNone, BaseObjectNone, "", ""},
      {"drop view v", NxVerbDrop, BaseObjectView, "drop", "view"},
      {"EXEC p", NxVerbOther, BaseObjectOther, "EXEC", "p"},
      {"{call p}", NxVerbNone, BaseObjectOther, "", "call"},
      {"CREATE INDEX i ON t (c)", NxVerbCreate, BaseObjectIndex, "CREATE", "INDEX"},
      {"create table t (a int)", NxVerbCreate, BaseObjectTable, "create", "table"},
      {"Create Synonym s for t", NxVerbCreate, BaseObjectSynonym, "Create", "Synonym"},
      {"SELECT", NxVerbSelect, BaseObjectNone, "SELECT", ""},
      {"SELECTED a", NxVerbOther, BaseObjectOther, "SELECTED", "a"},
      {"'SELECT' a", NxVerbNone, BaseObjectOther, "", "a"},
      {"/* hint */ insert -- into\n into t values (1)", NxVerbInsert, BaseObjectOther, "insert",
       "into"},
      {"ALTER TABLE t ADD c INT", NxVerbAlter, BaseObjectTable, "ALTER", "TABLE"},
      {"delete from t", NxVerbDelete, BaseObjectOther, "delete", "from"},
      {"GRANT SELECT ON t TO u", NxVerbGrant, BaseObjectOther, "GRANT", "SELECT"},
      {"REVOKE ALL ON t FROM u", NxVerbRevoke, BaseObjectOther, "REVOKE", "ALL"},
      {"update t set a = 1", NxVerbUpdate, BaseObjectOther, "update", "t"},
      {"SELECT 1, 2", NxVerbSelect, BaseObjectNone, "SELECT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseSqlString s(bytes(c.text), SQL_NTS);
    // Building the object does not look at the text. The verb stays unknown until it is first
    // asked for.
    EXPECT_EQ(s.m_verb, NxVerbNotKnown);
    EXPECT_EQ(s.getVerb(), c.verb);
    EXPECT_EQ(s.m_objectKind, c.kind);
    EXPECT_EQ(textOf(s.m_verbWord), c.verbWord);
    EXPECT_EQ(textOf(s.m_objectWord), c.objectWord);
    EXPECT_EQ(s.getVerb(), c.verb);  // cached
  }
}

// The scanner has to tell real markers and clause words from the same characters inside quotes,
// comments and parentheses. Each row lists what may be recorded and, by its zeros, what may not.
TEST_F(SqlTextTest, ScanRecordsMarkersAndTheClausesOfASelect) {
  struct Case {
    const char* text;
    std::uint32_t flags;
    std::vector<std::uint32_t> markers;
    // GROUP BY, UNION, INTERSECT, HAVING, several tables
    std::uint32_t clauses[5];
    // Offset of the clause, with 0 meaning that none was found.
    std::uint32_t forUpdate;
  };
  const std::uint32_t m = BaseSqlScan::Markers;
  // A comma counts as several tables only in the FROM list of the first, outer SELECT: not in a
  // subquery, an ORDER BY, or behind MINUS or UNION. A doubled quote stays inside its literal, so
  // 'a''?''b' hides its question mark. FOR UPDATE ends the search: in the row with two markers and
  // that clause, the one at 26 is recorded and the one behind the clause is not. With flags 0 no
  // markers are recorded.
  const Case cases[] = {
      {"SELECT a FROM t1, t2 WHERE x = ?", 3, {31}, {0, 0, 0, 0, 1}, 0},
      {"SELECT a FROM t WHERE b IN (SELECT c FROM u, v)", 3, {}, {0, 0, 0, 0, 0}, 0},
      {"SELECT a FROM t, u ORDER BY a", m, {}, {0, 0, 0, 0, 1}, 0},
      {"SELECT a FROM t ORDER BY a, b", m, {}, {0, 0, 0, 0, 0}, 0},
      {"SELECT a FROM t MINUS SELECT a FROM u, v", m, {}, {0, 0, 0, 0, 0}, 0},
      {"INSERT INTO t VALUES (?, '?', ?)", m, {22, 30}, {0, 0, 0, 0, 0}, 0},
      {"SELECT 'a?b', \"c?\" FROM t WHERE d = ? AND e = 'it''s ?'", m, {36}, {}, 0},
      {"SELECT 'a''?''b' FROM t WHERE c = ?", m, {34}, {}, 0},
      {"SELECT a FROM t -- why?\nWHERE b = ? /* ? */", m, {34}, {}, 0},
      {"SELECT f(g(?, (?))) FROM t", m, {11, 15}, {}, 0},
      {"SELECT a FROM t WHERE b = ?", 0, {}, {}, 0},
      {"SELECT * FROM t FOR UPDATE OF c", m, {}, {}, 16},
      {"SELECT a FROM t WHERE b = ? for  update OF c WHERE ?", m, {26}, {}, 28},
      {"SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > ?", m, {55}, {1, 0, 0, 1, 0}, 0},
      {"SELECT a FROM t UNION SELECT b FROM u, v", m, {}, {0, 1, 0, 0, 0}, 0},
      {"select a from t intersect select a from u", m, {}, {0, 0, 1, 0, 0}, 0},
      {"SELECT 'GROUP BY', \"UNION\" FROM t", m, {}, {0, 0, 0, 0, 0}, 0},
      {"UPDATE t SET a = ? WHERE b = ?", m, {17, 29}, {0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseSqlString s(bytes(c.text), SQL_NTS);
    s.getVerb();
    EXPECT_EQ(s.scanSql(c.flags, nullptr), NxSuccess);
    EXPECT_EQ(markersOf(s), c.markers);
    // The order must match the clauses column of the rows, since the loop below compares by index.
    const std::uint32_t found[5] = {s.m_hasGroupBy, s.m_hasUnion, s.m_hasIntersect, s.m_hasHaving,
                                    s.m_severalTables};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(found[i], c.clauses[i]) << "clause " << i;
    EXPECT_EQ(s.m_forUpdatePosition, c.forUpdate);
  }
}

// The quote characters can be changed per statement, and they have to be set before the scan,
// which reads them.
TEST_F(SqlTextTest, QuoteCharactersOfTheConnectionDecideWhatIsQuoted) {
  const char* text = "SELECT \"a?\" FROM t";
  BaseSqlString s(bytes(text), SQL_NTS);
  s.m_quoteChars[1] = '\0';  // the double quote is not a quote character
  s.m_quoteChars[2] = '\0';
  s.getVerb();
  EXPECT_EQ(s.scanSql(BaseSqlScan::Markers, nullptr), NxSuccess);
  // With the double quote as an ordinary character, the question mark at offset 9 is a marker. In
  // the scan test above, the one in "c?" is skipped under the default quotes.
  EXPECT_EQ(markersOf(s), (std::vector<std::uint32_t>{9}));
}

// The clause is recorded when flag 2 asks for it and the statement is an UPDATE or DELETE. It must
// stand outside quotes.
TEST_F(SqlTextTest, WhereCurrentOfRecordsTheCursorOfAPositionedStatement) {
  struct Case {
    const char* text;
    std::uint32_t flags;
    std::uint32_t position;
    std::uint32_t length;
    const char* cursor;
  };
  // The position is that of the word CURRENT, not of WHERE, and the length runs to the end of the
  // cursor name. For "current  of c2 " that is 14: both blanks inside count, the one at the end
  // does not. A quoted name keeps its quotes in the view.
  const Case cases[] = {
      {"UPDATE t SET a = 1 WHERE CURRENT OF c1", 2, 25, 13, "c1"},
      {"delete from t where current  of c2 ", 2, 20, 14, "c2"},
      {"UPDATE t SET a = 1 WHERE CURRENT OF \"my cursor\"", 3, 25, 22, "\"my cursor\""},
      {"UPDATE t SET a = 1 WHERE CURRENT OF c1", 1, 0, 0, ""},  // not asked for
      {"SELECT a FROM t WHERE CURRENT OF c1", 2, 0, 0, ""},     // not a positioned verb
      {"UPDATE t SET a = 'WHERE CURRENT OF c1'", 2, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseSqlString s(bytes(c.text), SQL_NTS);
    s.getVerb();
    EXPECT_EQ(s.scanSql(c.flags, nullptr), NxSuccess);
    EXPECT_EQ(s.m_currentOfPosition, c.position);
    EXPECT_EQ(s.m_currentOfLength, c.length);
    EXPECT_EQ(textOf(s.m_cursorName), c.cursor);
    // Leaving the clause out of the record is not an error, so nothing may be posted.
    EXPECT_EQ(posted().first, 0);
  }
}

TEST_F(SqlTextTest, WhereCurrentOfWithoutACursorNameIsASyntaxError) {
  for (const char* text : {"DELETE FROM t WHERE CURRENT OF", "DELETE FROM t WHERE CURRENT OF  "}) {
    SCOPED_TRACE(text);
    // posted() expects a single record, so the one from the previous round has to go first.
    current.list.clear();
    BaseSqlString s(bytes(text), SQL_NTS);
    s.getVerb();
    EXPECT_EQ(s.scanSql(BaseSqlScan::CurrentOf, nullptr), NxFailure);
    // The first number is the index of the state, which the next check turns into 42000. The
    // second is the number of the message.
    EXPECT_EQ(posted(), (std::pair<std::uint16_t, std::uint16_t>{51, 6051}));
    EXPECT_EQ(stateOf(current.list, 1), "42000");
  }
}

// Strips and adds the clause, and checks after each step that the change was made in a copy or by
// shortening, not in the literal.
TEST_F(SqlTextTest, ForUpdateIsCutOffAndAddedWithoutTouchingTheCallersText) {
  // String literals: read-only memory, so any write into them would fault.
  const char* withClause = "SELECT * FROM t FOR UPDATE OF c";
  BaseSqlString cut(bytes(withClause), SQL_NTS);
  cut.getVerb();
  // The scan records where the clause starts. Without that position stripForUpdate() does nothing,
  // as the last part of this test shows.
  ASSERT_EQ(cut.scanSql(BaseSqlScan::Markers, nullptr), NxSuccess);
  cut.stripForUpdate();
  // The cut is made exactly at the recorded offset 16, so the blank in front of the clause stays.
  EXPECT_EQ(textOf(cut), "SELECT * FROM t ");
  EXPECT_EQ(cut.m_forUpdatePosition, 16u);
  EXPECT_STREQ(cut.getText(0), "SELECT * FROM t ");  // a terminated copy
  // Behind the shortened text the literal goes on with "FOR", so a terminated string can only be
  // had from a copy.
  EXPECT_NE(cut.getText(0), withClause);

  const char* plain = "SELECT a FROM t";
  BaseSqlString added(bytes(plain), SQL_NTS);
  added.addForUpdate();
  EXPECT_EQ(textOf(added), "SELECT a FROM t FOR UPDATE");
  // The recorded position is that of the blank put in front of the clause. Stripping from there
  // gives back the original 15 characters with nothing left over.
  EXPECT_EQ(added.m_forUpdatePosition, 15u);
  EXPECT_STREQ(plain, "SELECT a FROM t");
  added.stripForUpdate();
  EXPECT_EQ(textOf(added), "SELECT a FROM t");

  BaseSqlString none(bytes(plain), SQL_NTS);
  none.stripForUpdate();  // no clause recorded: nothing happens
  // The same pointer shows that not even a copy was made.
  EXPECT_EQ(none.text(), plain);
  EXPECT_EQ(none.length(), 15u);
}

TEST_F(SqlTextTest, GetTextNeverWritesIntoTheCallersBuffer) {
  // A terminated literal is used in place.
  const char* literal = "SELECT 1 FROM DUAL";
  BaseSqlString terminated(bytes(literal), SQL_NTS);
  // Comparing the pointers, not the characters, shows that no copy was made. The terminator is
  // already there, so none is needed.
  EXPECT_EQ(terminated.getText(0), literal);
  EXPECT_EQ(terminated.getText(7), literal + 7);

  // A counted part of a literal: the byte behind it is the caller's, so the text is copied.
  BaseSqlString counted(bytes(literal), 8);
  const char* text = counted.getText(0);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text, literal);
  EXPECT_STREQ(text, "SELECT 1");
  EXPECT_STREQ(literal, "SELECT 1 FROM DUAL");

  // A buffer of exactly the text's size (the sanitizer sees any read or write behind it).
  char* exact = static_cast<char*>(std::malloc(6));
  std::memcpy(exact, "SELECT", 6);
  {
    BaseSqlString s(reinterpret_cast<unsigned char*>(exact), 6);
    EXPECT_STREQ(s.getText(0), "SELECT");
    // The word ends where the buffer ends, so the search for the end of the word must stop at the
    // length and not look for a following character.
    EXPECT_EQ(s.getVerb(), NxVerbSelect);
  }
  // The object was destroyed at the end of its block, so this also covers what its destructor
  // does. Freeing the buffer earlier would leave the object with a dead pointer.
  EXPECT_EQ(std::memcmp(exact, "SELECT", 6), 0);
  std::free(exact);

  // A null text is empty whatever length comes with it, and getText() still returns a terminated
  // string.
  BaseSqlString null(nullptr, 12);
  EXPECT_STREQ(null.getText(0), "");
  EXPECT_EQ(null.length(), 0u);
}

TEST_F(SqlTextTest, InvalidLengthsAreRefused) {
  // SQL_NTS is -3, so -1 and -4 are negative lengths without that meaning. 0x100000000 is 2^32,
  // one more than 32 bits can hold, and would become 0 if it were cut to that size.
  for (long length : {-1L, -4L, 0x100000000L}) {
    SCOPED_TRACE(length);
    current.list.clear();
    BaseSqlString s(bytes("SELECT"), length);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(posted().first, 82);
  }
}

// Moves ORDER BY items into the select list and sorts by their column numbers. Either the whole
// clause is rewritten or the statement is left as it is.
TEST_F(SqlTextTest, OrderByItemsBecomeColumnNumbers) {
  struct Case {
    const char* text;
    const char* rewritten;
    std::uint16_t added;
  };
  // New columns are numbered after those already selected: with a and b in the list, c becomes 3
  // and d becomes 4, and added is 2. DESC is kept behind the number, in capitals, while ASC is
  // dropped as the default. FOR UPDATE, a missing FROM, an empty ORDER BY or an empty item leaves
  // the text alone.
  const Case cases[] = {
      {"SELECT a, b FROM t ORDER BY c DESC, d", "SELECT a, b ,c,d FROM t ORDER BY 3 DESC,4 ", 2},
      {"SELECT a, b FROM t ORDER BY c DESC, d FOR UPDATE",
       "SELECT a, b FROM t ORDER BY c DESC, d FOR UPDATE", 0},
      // Commas inside parentheses belong to their expression.
      {"SELECT a, f(b, c) FROM t ORDER BY d", "SELECT a, f(b, c) ,d FROM t ORDER BY 3 ", 1},
      {"SELECT a FROM t ORDER BY f(x, y) ASC", "SELECT a ,f(x, y) FROM t ORDER BY 2 ", 1},
      {"SELECT a FROM t ORDER BY CASE WHEN b = 1 THEN 0 ELSE 1 END desc",
       "SELECT a ,CASE WHEN b = 1 THEN 0 ELSE 1 END FROM t ORDER BY 2 DESC ", 1},
      {"SELECT a, (SELECT MAX(x) FROM u ORDER BY 1) FROM t ORDER BY b",
       "SELECT a, (SELECT MAX(x) FROM u ORDER BY 1) ,b FROM t ORDER BY 3 ", 1},
      {"(SELECT a FROM t ORDER BY b)", "(SELECT a ,b FROM t ORDER BY 2 )", 1},
      {"SELECT a FROM t ORDER BY x -- last\n", "SELECT a ,x FROM t ORDER BY 2 ", 1},
      {"SELECT a FROM t", "SELECT a FROM t", 0},
      {"SELECT a ORDER BY a", "SELECT a ORDER BY a", 0},
      {"SELECT a FROM t ORDER BY", "SELECT a FROM t ORDER BY", 0},
      {"SELECT a FROM t ORDER BY a,,b", "SELECT a FROM t ORDER BY a,,b", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string original = c.text;
    BaseSqlString s(bytes(original), static_cast<long>(original.size()));
    s.getVerb();
    // Starts at a value that no row expects, so a scan that forgets to store 0 is noticed.
    std::uint16_t added = 99;
    EXPECT_EQ(s.scanSql(BaseSqlScan::Markers | BaseSqlScan::OrderByNumbers, &added), NxSuccess);
    EXPECT_EQ(textOf(s), c.rewritten);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(original, c.text);  // the caller's text stays as it was
    // The rewrite puts the text into a new buffer, so the verb's view must have been moved there
    // too.
    EXPECT_EQ(textOf(s.m_verbWord), s.text()[0] == '(' ? "SELECT" : std::string(c.text, 6));
  }
}

// A marker in ORDER BY moves to the select list and so comes before those of the WHERE clause. The
// recorded positions follow the new text, which changes the numbers the markers get.
TEST_F(SqlTextTest, MarkersOfARewrittenOrderByPointAtTheirQuestionMarks) {
  const char* text = "SELECT a FROM t WHERE b = ? AND c IN (?, ?) ORDER BY d, ?";
  BaseSqlString s(bytes(text), SQL_NTS);
  s.getVerb();
  std::uint16_t added = 0;
  ASSERT_EQ(s.scanSql(BaseSqlScan::Markers | BaseSqlScan::OrderByNumbers, &added), NxSuccess);
  const std::string expected = "SELECT a ,d,? FROM t WHERE b = ? AND c IN (?, ?) ORDER BY 2,3 ";
  ASSERT_EQ(textOf(s), expected);
  EXPECT_EQ(added, 2);
  std::vector<std::uint32_t> questionMarks;
  // The expected positions are found by a plain search, which is enough because this text has no
  // question mark inside quotes or comments.
  for (std::size_t i = expected.find('?'); i != std::string::npos; i = expected.find('?', i + 1)) {
    questionMarks.push_back(static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(markersOf(s), questionMarks);
  NxString numbered;
  ASSERT_EQ(s.paramSubstFmtCnt(&numbered, colonNumber, 0), NxSuccess);
  // The question mark that was last in the original text is now :1.
  EXPECT_EQ(textOf(numbered), "SELECT a ,d,:1 FROM t WHERE b = :2 AND c IN (:3, :4) ORDER BY 2,3 ");
}

// Builds a statement with the same columns and a condition that is not true for any row, so it can
// be described without values for its parameters.
TEST_F(SqlTextTest, StripParamsGivesAStatementThatReturnsNoRows) {
  struct Case {
    const char* text;
    const char* stripped;
  };
  // The old WHERE condition goes, together with its markers, and so does ORDER BY. GROUP BY stays
  // because the select list depends on it. HAVING stays when it has no marker, as in "> 1", and is
  // dropped when it has one, as in "> ?".
  const Case cases[] = {
      {"SELECT a FROM t WHERE b = ? ORDER BY a", "SELECT a FROM t  where 0=1"},
      {"SELECT a FROM t", "SELECT a FROM t where 0=1"},
      {"SELECT 'WHERE' FROM t", "SELECT 'WHERE' FROM t where 0=1"},
      {"SELECT a, COUNT(*) FROM t WHERE b = ? GROUP BY a ORDER BY a",
       "SELECT a, COUNT(*) FROM t  where 0=1 GROUP BY a "},
      {"SELECT a, COUNT(*) FROM t WHERE b = ? GROUP BY a HAVING COUNT(*) > 1 ORDER BY a",
       "SELECT a, COUNT(*) FROM t  where 0=1 GROUP BY a HAVING COUNT(*) > 1 "},
      // GROUP BY first: the condition goes in front of it, not behind it a second time.
      {"SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > ?",
       "SELECT a, COUNT(*) FROM t  where 0=1 GROUP BY a "},
      {"SELECT a FROM t GROUP BY a", "SELECT a FROM t  where 0=1 GROUP BY a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseSqlString s(bytes(c.text), SQL_NTS);
    NxString out;
    // Called without getVerb() or scanSql() before it, so the method must do what analysis it
    // needs by itself.
    ASSERT_EQ(s.stripParams(&out), NxSuccess);
    EXPECT_EQ(textOf(out), c.stripped);
  }
}

TEST_F(SqlTextTest, ParamSubstFmtCntNumbersTheMarkers) {
  struct Case {
    const char* text;
    const char* numbered;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES (?, ?)", "INSERT INTO t VALUES (:1, :2)"},
      {"SELECT a FROM t", "SELECT a FROM t"},
      {"?", ":1"},
      {"SELECT '?' FROM t WHERE a=?", "SELECT '?' FROM t WHERE a=:1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseSqlString s(bytes(c.text), SQL_NTS);
    // The substitution works from the recorded positions and does not search the text, so the scan
    // has to come first.
    ASSERT_EQ(s.scanSql(BaseSqlScan::Markers, nullptr), NxSuccess);
    NxString out;
    ASSERT_EQ(s.paramSubstFmtCnt(&out, colonNumber, 0), NxSuccess);
    EXPECT_EQ(textOf(out), c.numbered);
    // The terminator lies behind the counted length, so the result can be used as a C string as
    // well.
    EXPECT_EQ(out.text()[out.length()], '\0');
  }
}

TEST_F(SqlTextTest, ParamSubstFmtCntSkipsAMarkerTheCallerRemoved) {
  // The caller takes "? := " (5 bytes, the first marker among them) out of the text; the later
  // markers are then 5 bytes earlier than recorded.
  const char* text = "BEGIN ? := p(?, ?); END;";
  BaseSqlString s(bytes(text), SQL_NTS);
  ASSERT_EQ(s.scanSql(BaseSqlScan::Markers, nullptr), NxSuccess);
  ASSERT_EQ(markersOf(s), (std::vector<std::uint32_t>{6, 13, 16}));
  // changeBytes() edits the object's text in place, so the object needs a copy of its own first.
  // The text it was built on is a literal.
  ASSERT_EQ(s.makeCopy(), NxSuccess);
  ASSERT_EQ(s.changeBytes(6, 5, nullptr, 0), NxSuccess);
  NxString out;
  // The last argument is the number of bytes taken out. The marker at 6 was removed and is
  // skipped, and those at 13 and 16 are looked up at 8 and 11. Numbering starts at 1 with the
  // first one left.
  ASSERT_EQ(s.paramSubstFmtCnt(&out, colonNumber, 5), NxSuccess);
  EXPECT_EQ(textOf(out), "BEGIN p(:1, :2); END;");
  EXPECT_STREQ(text, "BEGIN ? := p(?, ?); END;");

  // A recorded position that no longer holds a marker is refused rather than overwritten.
  NxString stale;
  // With a shift of 0 the first recorded offset, 6, now holds the letter p.
  EXPECT_EQ(s.paramSubstFmtCnt(&stale, colonNumber, 0), NxFailure);
  EXPECT_EQ(posted().first, 60);
}

TEST_F(SqlTextTest, ALongStatementKeepsEveryMarkerAndByte) {
  // Over 1 MB with 70000 markers: positions and numbers beyond 16 bits.
  std::string text = "SELECT ?";
  for (int i = 1; i < 70000; ++i) text += ",?";
  text += " FROM t WHERE c = '" + std::string(900000, 'x') + "' AND d = ?";
  BaseSqlString s(bytes(text), static_cast<long>(text.size()));
  EXPECT_EQ(s.getVerb(), NxVerbSelect);
  ASSERT_EQ(s.scanSql(BaseSqlScan::Markers, nullptr), NxSuccess);
  // 70000 markers in the select list and one at the end.
  ASSERT_EQ(s.markerCount(), 70001u);
  // The index counts from 0, so 70000 is the last marker, and it is the last byte of the text.
  EXPECT_EQ(s.markerPosition(70000), text.size() - 1);
  NxString out;
  ASSERT_EQ(s.paramSubstFmtCnt(&out, colonNumber, 0), NxSuccess);
  const std::string result = textOf(out);
  EXPECT_EQ(result.substr(0, 14), "SELECT :1,:2,:");
  EXPECT_EQ(result.substr(result.size() - 16), "' AND d = :70001");
  // Replacing "?" by ":n" adds as many bytes as n has digits. The numbers 1 to 70001 split into 9,
  // 90, 900 and 9000 with one to four digits, and 60002 with five.
  EXPECT_EQ(result.size(), text.size() + 9 * 1 + 90 * 2 + 900 * 3 + 9000 * 4 + 60002 * 5);
}

// Each replacement moves the text, so the word views and the recorded positions must be carried
// along. The steps build on one another, so an error in one shows up in those after it.
TEST_F(SqlTextTest, ReplaceSubStringKeepsTheViewsAndPositionsInStep) {
  const char* text = "UPDATE t SET a = 1 WHERE CURRENT OF c1";
  BaseSqlString s(bytes(text), SQL_NTS);
  s.getVerb();
  ASSERT_EQ(s.scanSql(BaseSqlScan::CurrentOf, nullptr), NxSuccess);
  s.m_forUpdatePosition = 36;  // a position behind the part, as a driver may record one

  // The cursor name by a longer one: the view follows, the positions before it stay.
  NxSubString cursor = s.m_cursorName;
  // The part is passed as a separate copy of the view, because the member itself is among the
  // views that the call changes. The part starts at 36, so positions up to and including that one
  // stay.
  ASSERT_EQ(s.replaceSubString(&cursor, "cursor_long", 11), NxSuccess);
  EXPECT_EQ(textOf(s), "UPDATE t SET a = 1 WHERE CURRENT OF cursor_long");
  EXPECT_EQ(textOf(s.m_cursorName), "cursor_long");
  EXPECT_EQ(textOf(s.m_verbWord), "UPDATE");
  EXPECT_EQ(textOf(s.m_objectWord), "t");
  // The verb did not change, but it has to point into the new buffer and no longer into the
  // literal.
  EXPECT_EQ(s.m_verbWord.text(), s.text());
  EXPECT_EQ(s.m_currentOfPosition, 25u);
  EXPECT_EQ(s.m_currentOfLength, 13u);  // not changed
  EXPECT_EQ(s.m_forUpdatePosition, 36u);
  EXPECT_STREQ(text, "UPDATE t SET a = 1 WHERE CURRENT OF c1");

  // The object word by a longer one: everything behind it moves.
  NxSubString table = s.m_objectWord;
  // "owner.t" is six bytes longer than "t", so 25 becomes 31 and 36 becomes 42.
  ASSERT_EQ(s.replaceSubString(&table, "owner.t", 7), NxSuccess);
  EXPECT_EQ(textOf(s), "UPDATE owner.t SET a = 1 WHERE CURRENT OF cursor_long");
  EXPECT_EQ(textOf(s.m_objectWord), "owner.t");
  EXPECT_EQ(textOf(s.m_cursorName), "cursor_long");
  EXPECT_EQ(s.m_currentOfPosition, 31u);
  EXPECT_EQ(s.m_forUpdatePosition, 42u);

  // Deleting a part in front of the views; inserting at a position.
  NxSubString set(s.text() + 15, 10);  // "SET a = 1 "
  // A null text of length 0 deletes the part. Ten bytes go, so the position falls from 31 to 21.
  ASSERT_EQ(s.replaceSubString(&set, nullptr, 0), NxSuccess);
  EXPECT_EQ(textOf(s), "UPDATE owner.t WHERE CURRENT OF cursor_long");
  EXPECT_EQ(textOf(s.m_cursorName), "cursor_long");
  EXPECT_EQ(s.m_currentOfPosition, 21u);
  NxSubString at(s.text() + 15, 0);
  // A part of length 0 makes this an insertion. The same ten bytes come in, and the position is
  // back at 31.
  ASSERT_EQ(s.replaceSubString(&at, "SET b = 2 ", 10), NxSuccess);
  EXPECT_EQ(textOf(s), "UPDATE owner.t SET b = 2 WHERE CURRENT OF cursor_long");
  EXPECT_EQ(s.m_currentOfPosition, 31u);
  EXPECT_EQ(posted().first, 0);

  // A part that is not in the text.
  const char* elsewhere = "elsewhere";
  NxSubString outside(elsewhere, 4);
  EXPECT_EQ(s.replaceSubString(&outside, "x", 1), NxFailure);
  NxSubString tooLong(s.text() + 40, 100);
  // Starts inside the text but ends far behind it, so checking the start alone would not be
  // enough.
  EXPECT_EQ(s.replaceSubString(&tooLong, "x", 1), NxFailure);
  // A refused call must leave the text as it was.
  EXPECT_EQ(textOf(s), "UPDATE owner.t SET b = 2 WHERE CURRENT OF cursor_long");
}

TEST_F(SqlTextTest, CopyConstructTakesTheAnalysisButNotTheViews) {
  std::string text = "UPDATE t SET a = ? WHERE CURRENT OF c1";
  BaseSqlString s(bytes(text), static_cast<long>(text.size()));
  s.m_quoteChars[2] = '\0';
  s.getVerb();
  ASSERT_EQ(s.scanSql(3, nullptr), NxSuccess);
  // Set by hand, like the next field and the quote character above, so that the copied values
  // differ from those a new object would have.
  s.m_severalTables = 1;
  s.m_forUpdatePosition = 7;

  BaseSqlString copy;
  EXPECT_EQ(copy.length(), 0u);
  EXPECT_EQ(copy.m_verb, NxVerbNotKnown);
  ASSERT_EQ(copy.copyConstruct(&s), NxSuccess);
  // Overwrites the text under the source object. If the copy still used that buffer, the next
  // check would read '#' characters.
  text.assign(text.size(), '#');  // the copy no longer depends on the caller's buffer
  EXPECT_STREQ(copy.getText(0), "UPDATE t SET a = ? WHERE CURRENT OF c1");
  EXPECT_EQ(copy.m_verb, NxVerbUpdate);
  EXPECT_EQ(markersOf(copy), (std::vector<std::uint32_t>{17}));
  EXPECT_EQ(copy.m_currentOfPosition, 25u);
  EXPECT_EQ(copy.m_currentOfLength, 13u);
  EXPECT_EQ(copy.m_forUpdatePosition, 7u);
  EXPECT_EQ(copy.m_severalTables, 1u);
  EXPECT_EQ(copy.m_quoteChars[2], '\0');
  // The kind is not taken over, and neither are the word views, which would point into the
  // source's text instead of the copy's.
  EXPECT_EQ(copy.m_objectKind, BaseObjectNotKnown);
  EXPECT_EQ(copy.m_verbWord.text(), nullptr);
  EXPECT_EQ(copy.m_cursorName.text(), nullptr);
}

TEST_F(SqlTextTest, ExhaustedMemoryFailsCleanly) {
  const std::string text = "SELECT a FROM t WHERE b = ? ORDER BY c DESC";
  const std::string rewritten = "SELECT a ,c FROM t WHERE b = ? ORDER BY 2 DESC ";
  // Round n makes the nth allocation fail, so each place that allocates gets its turn without the
  // test knowing how many there are.
  for (std::uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    BaseSqlString s(bytes(text), static_cast<long>(text.size()));
    // Done before the failure is armed, so the count starts with the scan.
    s.getVerb();
    const std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    std::uint16_t added = 0;
    const NxStatus status = s.scanSql(BaseSqlScan::Markers | BaseSqlScan::OrderByNumbers, &added);
    NxString out;
    const NxStatus numbered =
        status == NxSuccess ? s.paramSubstFmtCnt(&out, colonNumber, 0) : NxFailure;
    // Disarmed before the checks, so that nothing they allocate can be what fails.
    ramTestFailNth(0);
    EXPECT_EQ(text, "SELECT a FROM t WHERE b = ? ORDER BY c DESC");
    // Whatever failed, the text is the original or the complete rewrite, never a mixture; what
    // succeeded is complete.
    if (status == NxSuccess) {
      EXPECT_EQ(textOf(s), rewritten);
      EXPECT_EQ(added, 1);
    } else {
      // The rewrite may already be in place when a later step fails, so both texts are allowed
      // after an error.
      EXPECT_TRUE(textOf(s) == text || textOf(s) == rewritten) << textOf(s);
    }
    if (numbered == NxSuccess) {
      EXPECT_EQ(textOf(out), "SELECT a ,c FROM t WHERE b = :1 ORDER BY 2 DESC ");
    }
    // No new failure means that n is beyond the last allocation. Then the whole sequence must have
    // succeeded and there is nothing left to try.
    if (ramTestFailures() == before) {
      EXPECT_EQ(numbered, NxSuccess);
      break;
    }
    // Ends the test if failures keep being counted, instead of letting it loop forever.
    ASSERT_LT(n, 100u);
  }
}

}  // namespace
