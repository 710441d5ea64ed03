// The Oracle SQL analyser: classification and targets, list walking and the column pairing,
// WHERE clauses, and the rewrites of calls (placeholders, argument names, removed arguments,
// return value, procedure name), with literals and comments that hold what looks like markers.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "or8sqlparser.h"
#include "memory/ram.h"

namespace {

// The Oracle connection's quote characters: apostrophe and double quote, no back quote.
constexpr char kOracleQuotes[3] = {'\'', '"', '\0'};

// The string is built from pointer and length, so the parser's text need not end in a zero byte. A
// null pointer becomes an empty string, because std::string must not be built from null.
std::string textOf(const Or8SqlParser& parser) {
  const NxString& text = parser.analysedText();
  return text.m_text != nullptr ? std::string(text.m_text, text.m_length) : std::string();
}

std::string tokenOf(const Or8SqlParser& parser) {
  const NxToken& token = parser.currentToken();
  return token.m_text != nullptr ? std::string(token.m_text, token.m_length) : std::string();
}

// Analyses `sql`, asserting success.
void analyse(Or8SqlParser& parser, const std::string& sql) {
  // Callers pass literals or temporary strings that are gone after this call, yet they go on to
  // read and edit the parser's text, so these tests rely on the parser holding a text of its own.
  // A fatal assertion leaves only this helper; the calling test runs on with a parser that was not
  // analysed.
  ASSERT_EQ(parser.analyze(NxSubString(sql.data(), static_cast<std::uint32_t>(sql.size()))),
            NxSuccess)
      << sql;
}

// Moves to list item `item` (from 1), asserting each step.
void moveToItem(Or8SqlParser& parser, std::uint16_t item) {
  // startList puts the walk back before item 1, so this helper can be called from any position,
  // also after edits. The caller's own index is not touched and has to be set to the item number
  // before a further nextListItem or removeArgument.
  ASSERT_EQ(parser.startList(), NxSuccess);
  std::uint16_t index = 0;
  for (std::uint16_t i = 1; i <= item; ++i) {
    ASSERT_EQ(parser.nextListItem(&index), NxSuccess);
    ASSERT_EQ(index, i);
  }
}

TEST(Or8SqlParser, ClassifiesAndFindsTheTarget) {
  using V = Or8SqlParser::Verb;
  // The verb is checked for failing rows too: a SELECT is recognised as VerbSelect although its
  // analysis fails, and a lone BEGIN still gives VerbCall.
  struct Row {
    const char* sql;
    bool ok;
    V verb;
    const char* target;  // when ok
    const char* text;    // the analysed text when ok (null: unchanged)
    bool returnValue;
  };
  // In the rows below, "A.B.C" becomes "A".B."C" with the middle part left bare, while a name of
  // four parts stays as it was. In `x := :V1` the left side is no placeholder, so the whole
  // assignment up to the semicolon is the target and there is no return value.
  const Row rows[] = {
      {"BEGIN :V1 := pkg.f(:V2); END;", true, V::VerbCall, "pkg.f", nullptr, true},
      {"BEGIN p; END;", true, V::VerbCall, "p", nullptr, false},
      {"begin  /* note */ p /* (x) */ (:V1); end;", true, V::VerbCall, "p", nullptr, false},
      {"BEGIN x := :V1; p(:V2); END;", true, V::VerbCall, "x := :V1", nullptr, false},
      // Names quoted as a whole are quoted part by part; whole parts and other names stay.
      {"BEGIN \"SCOTT.PROC\"(:V1); END;", true, V::VerbCall, "\"SCOTT\".\"PROC\"",
       "BEGIN \"SCOTT\".\"PROC\"(:V1); END;", false},
      {"BEGIN :V1 := \"SCOTT.F\"; END;", true, V::VerbCall, "\"SCOTT\".\"F\"",
       "BEGIN :V1 := \"SCOTT\".\"F\"; END;", true},
      {"BEGIN \"A.B.C\"(:V1); END;", true, V::VerbCall, "\"A\".B.\"C\"",
       "BEGIN \"A\".B.\"C\"(:V1); END;", false},
      {"BEGIN \"SCOTT.PROC\"@LINK(:V1); END;", true, V::VerbCall, "\"SCOTT\".\"PROC\"@LINK",
       "BEGIN \"SCOTT\".\"PROC\"@LINK(:V1); END;", false},
      {"BEGIN \"SCOTT\".\"PROC\"(:V1); END;", true, V::VerbCall, "\"SCOTT\".\"PROC\"", nullptr,
       false},
      {"BEGIN scott.pkg.proc@remote(:V1); END;", true, V::VerbCall, "scott.pkg.proc@remote",
       nullptr, false},
      {"BEGIN \"A.B.C.D\"; END;", true, V::VerbCall, "\"A.B.C.D\"", nullptr, false},
      {"BEGIN \"NOPARTS\"(:V1); END;", true, V::VerbCall, "\"NOPARTS\"", nullptr, false},
      {"INSERT INTO T (A, \"b\") VALUES (:V1, SYSDATE)", true, V::VerbInsert, "T", nullptr, false},
      {"INSERT INTO scott.T@link t1 VALUES (:V1)", true, V::VerbInsert, "scott.T@link t1", nullptr,
       false},
      {"INSERT INTO \"My VALUES (x)\" VALUES (1)", true, V::VerbInsert, "\"My VALUES (x)\"",
       nullptr, false},
      {"INSERT INTO T SELECT * FROM U", true, V::VerbInsert, "T", nullptr, false},
      {"INSERT INTO (SELECT A FROM T) VALUES (1)", true, V::VerbInsert, "(SELECT A FROM T)",
       nullptr, false},
      {"/* hint */ update scott.T x set x.A = 1", true, V::VerbUpdate, "scott.T x", nullptr, false},
      {"DELETE FROM T WHERE A = :V1", true, V::VerbDelete, "T", nullptr, false},
      {"DELETE FROM (SELECT * FROM T WHERE A = 1) WHERE B = 2", true, V::VerbDelete,
       "(SELECT * FROM T WHERE A = 1)", nullptr, false},
      // What cannot be analysed.
      {"DELETE FROM T", false, V::VerbDelete, nullptr, nullptr, false},
      {"DELETE FROM T -- WHERE A = 1", false, V::VerbDelete, nullptr, nullptr, false},
      {"DELETE FROM T 'WHERE'", false, V::VerbDelete, nullptr, nullptr, false},
      {"SELECT * FROM T", false, V::VerbSelect, nullptr, nullptr, false},
      {"CREATE TABLE T (A INT)", false, V::VerbOther, nullptr, nullptr, false},
      {"", false, V::VerbOther, nullptr, nullptr, false},
      {"   ", false, V::VerbOther, nullptr, nullptr, false},
      {"INSERT", false, V::VerbInsert, nullptr, nullptr, false},
      {"INSERT INTO", false, V::VerbInsert, nullptr, nullptr, false},
      {"INSERT INTO T", false, V::VerbInsert, nullptr, nullptr, false},
      {"UPDATE T", false, V::VerbUpdate, nullptr, nullptr, false},
      {"BEGIN", false, V::VerbCall, nullptr, nullptr, false},
      {"BEGIN :V1 := ", false, V::VerbCall, nullptr, nullptr, false},
      {"BEGIN :V1 ", false, V::VerbCall, nullptr, nullptr, false},
      {"BEGIN p", false, V::VerbCall, nullptr, nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sql);
    // Each row needs a parser of its own, because a parser that has analysed one statement does
    // not take another.
    Or8SqlParser parser(kOracleQuotes);
    const std::string sql = r.sql;
    const NxStatus status =
        parser.analyze(NxSubString(sql.data(), static_cast<std::uint32_t>(sql.size())));
    EXPECT_EQ(status, r.ok ? NxSuccess : NxFailure);
    EXPECT_EQ(parser.analysed(), r.ok);
    EXPECT_EQ(parser.verb(), r.verb);
    if (!r.ok) {
      // Nothing else works on a text that was not analysed.
      EXPECT_EQ(parser.startList(), NxFailure);
      continue;
    }
    ASSERT_NE(parser.targetName(), nullptr);
    EXPECT_STREQ(parser.targetName(), r.target);
    EXPECT_EQ(textOf(parser), r.text != nullptr ? r.text : r.sql);
    EXPECT_EQ(parser.hasReturnValue(), r.returnValue);
    // The position is an offset into the analysed text, after a quoted name has been split, and
    // not into the text passed in. For BEGIN "SCOTT.PROC"(:V1) the target starts at 6 and is two
    // characters longer than in the input.
    EXPECT_EQ(textOf(parser).compare(parser.targetPosition(), std::strlen(r.target), r.target), 0);
    // A second analysis changes nothing.
    const std::string other = "DELETE FROM U WHERE 1 = 1";
    // The status is success although the new text is not taken, so a caller cannot tell from it
    // that the first statement is still the current one.
    EXPECT_EQ(parser.analyze(NxSubString(other.data(), static_cast<std::uint32_t>(other.size()))),
              NxSuccess);
    EXPECT_STREQ(parser.targetName(), r.target);
  }
}

TEST(Or8SqlParser, StartListFindsTheListOnce) {
  struct Row {
    const char* sql;
    // For an INSERT this is the parenthesis behind VALUES and not the one of the column list: in
    // the fourth row the columns open at 14 and the values at 28. For an UPDATE it is the word SET
    // itself, and for INSERT ... SELECT the first token behind SELECT.
    std::size_t position;  // of the list start in the text
    const char* token;
    // False does not mean failure: startList succeeds for a call without parentheses and stops at
    // the semicolon, where an argument list could be inserted.
    bool list;
    bool namedColumns;
  };
  const Row rows[] = {
      {"BEGIN :V1 := pkg.f(:V2); END;", 18, "(", true, false},
      {"BEGIN p; END;", 7, ";", false, false},
      {"BEGIN p ( :V1 ); END;", 8, "(", true, false},
      {"INSERT INTO T (A, B) VALUES (:V1, :V2)", 28, "(", true, true},
      {"INSERT INTO T VALUES(:V1)", 20, "(", true, false},
      {"INSERT INTO T (A) SELECT B FROM U", 25, "B", false, true},
      {"UPDATE T SET A = 1", 9, "SET", true, true},
      {"UPDATE T /* SET */ SET A = 1", 19, "SET", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sql);
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, r.sql);
    ASSERT_EQ(parser.startList(), NxSuccess);
    EXPECT_EQ(parser.listPosition(), r.position);
    EXPECT_EQ(tokenOf(parser), r.token);
    EXPECT_EQ(parser.hasList(), r.list);
    EXPECT_EQ(parser.hasNamedColumns(), r.namedColumns);
    // Index 0 stands for the place before the first item; items count from 1.
    EXPECT_EQ(parser.itemIndex(), 0u);
    // Later calls come back to the same place.
    std::uint16_t index = 0;
    // The step moves the parser off the list start, so that the next startList has something to
    // undo. Its status does not matter here.
    parser.nextListItem(&index);
    ASSERT_EQ(parser.startList(), NxSuccess);
    EXPECT_EQ(parser.currentToken().m_position, r.position);
    EXPECT_EQ(parser.itemIndex(), 0u);
  }
}

TEST(Or8SqlParser, NextListItemKeepsParenthesesInTheirItem) {
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "BEGIN p((:V1 + 1), f(:V2, 3), ')', :V3); END;");
  ASSERT_EQ(parser.startList(), NxSuccess);
  // The items start at offsets 8, 19, 30 and 35. The comma at 24 lies inside the parentheses of f
  // and ends no item, and the parenthesis within the literal ')' closes nothing. The last item
  // shows that the colon of a placeholder is a token by itself, with V3 as the next one.
  const std::vector<std::string> starts = {"(", "f", "')'", ":"};
  std::uint16_t index = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    ASSERT_EQ(parser.nextListItem(&index), NxSuccess);
    EXPECT_EQ(index, i + 1);
    EXPECT_EQ(tokenOf(parser), starts[i]);
    EXPECT_EQ(parser.listState(), Or8SqlParser::ListAtItem);
  }
  ASSERT_EQ(parser.nextListItem(&index), NxSuccess);
  // Index 0 reports the end of the list, as a success and not as an error. The current token is
  // then the closing parenthesis, which is where a further argument has to be inserted.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(tokenOf(parser), ")");
  EXPECT_EQ(parser.currentToken().m_position, 38u);
  EXPECT_EQ(parser.listState(), Or8SqlParser::ListEnded);
  // The ended list stays ended.
  ASSERT_EQ(parser.nextListItem(&index), NxSuccess);
  EXPECT_EQ(index, 0);

  // Without a list the index only counts.
  Or8SqlParser bare(kOracleQuotes);
  analyse(bare, "BEGIN p; END;");
  ASSERT_EQ(bare.startList(), NxSuccess);
  index = 0;
  ASSERT_EQ(bare.nextListItem(&index), NxSuccess);
  ASSERT_EQ(bare.nextListItem(&index), NxSuccess);
  // There is no closing parenthesis that could set the index back to 0, so a loop that waits for 0
  // would not end here. Callers have to look at hasList first.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(tokenOf(bare), ";");

  // An empty argument list ends at once; an unclosed one fails.
  Or8SqlParser empty(kOracleQuotes);
  analyse(empty, "BEGIN p(); END;");
  ASSERT_EQ(empty.startList(), NxSuccess);
  index = 0;
  ASSERT_EQ(empty.nextListItem(&index), NxSuccess);
  EXPECT_EQ(index, 0);
  Or8SqlParser open(kOracleQuotes);
  analyse(open, "BEGIN p(:V1, :V2");
  ASSERT_EQ(open.startList(), NxSuccess);
  index = 0;
  ASSERT_EQ(open.nextListItem(&index), NxSuccess);
  ASSERT_EQ(open.nextListItem(&index), NxSuccess);
  // Both items are found before the missing parenthesis shows, so the failure comes only with the
  // third step. The state then is ListNotStarted and not ListEnded, which keeps a broken list
  // apart from a finished one.
  EXPECT_EQ(open.nextListItem(&index), NxFailure);
  EXPECT_EQ(open.listState(), Or8SqlParser::ListNotStarted);
}

// What the mapping should hold for one list item. A column without a value stands for a null
// pointer from getParamColumn, as for call arguments or an INSERT without a column list.
struct Entry {
  std::optional<std::string> column;
  std::string value;
  // True when the item is a placeholder itself. In f(:V2, 3) the placeholder is only part of an
  // expression, so the item does not count as one.
  bool marker;
};

TEST(Or8SqlParser, MapsEachItemToItsColumn) {
  struct Row {
    const char* sql;
    std::vector<Entry> entries;
    const char* where;  // null: none
  };
  // Unquoted column names are folded to upper case, quoted ones keep their case and lose the
  // quotes, and a prefix as in x.A is dropped. Values lose leading blanks and comments but keep
  // trailing blanks: `:V1 , :V2` gives ":V1 " with its blank. A group such as (A, B) = (SELECT
  // ...) is one entry without a name, since no single column belongs to it.
  const Row rows[] = {
      {"INSERT INTO T (A, \"b\") VALUES (:V1, SYSDATE)",
       {{"A", ":V1", true}, {"b", "SYSDATE", false}},
       nullptr},
      {"insert into t (a, b$1, c#) values (:V1 , :V2,:V3)",
       {{"A", ":V1 ", true}, {"B$1", ":V2", true}, {"C#", ":V3", true}},
       nullptr},
      {"UPDATE T SET A = :V1, B = (SELECT MAX(X) FROM U) WHERE C = :V2",
       {{"A", ":V1", true}, {"B", "(SELECT MAX(X) FROM U) ", false}},
       "WHERE C = :V2"},
      // A subquery with a WHERE of its own, and a comma behind it.
      {"UPDATE T SET B = (SELECT MAX(X) FROM U WHERE U.K = T.K), C = :V1 WHERE D = :V2",
       {{"B", "(SELECT MAX(X) FROM U WHERE U.K = T.K)", false}, {"C", ":V1 ", true}},
       "WHERE D = :V2"},
      {"UPDATE T x SET x.A = :V1, \"b\" = 2", {{"A", ":V1", true}, {"b", "2", false}}, nullptr},
      {"UPDATE T SET (A, B) = (SELECT 1, 2 FROM DUAL), C = :V1",
       {{std::nullopt, "(SELECT 1, 2 FROM DUAL)", false}, {"C", ":V1", true}},
       nullptr},
      {"INSERT INTO T VALUES ((SELECT MAX(X) FROM U), :V1)",
       {{std::nullopt, "(SELECT MAX(X) FROM U)", false}, {std::nullopt, ":V1", true}},
       nullptr},
      // Markers inside literals and comments are no markers and split nothing.
      {"INSERT INTO T (A, B) VALUES (':V1, x', :V2)",
       {{"A", "':V1, x'", false}, {"B", ":V2", true}},
       nullptr},
      {"INSERT INTO T (A, B) VALUES (/* :V1, */ 'x', -- :V9,\n :V2)",
       {{"A", "'x'", false}, {"B", ":V2", true}},
       nullptr},
      {"INSERT INTO T (A, B) VALUES (\":V1\", :V2)",
       {{"A", "\":V1\"", false}, {"B", ":V2", true}},
       nullptr},
      {"BEGIN p(:V1, 'a,b', f(:V2, 3)); END;",
       {{std::nullopt, ":V1", true},
        {std::nullopt, "'a,b'", false},
        {std::nullopt, "f(:V2, 3)", false}},
       nullptr},
      {"BEGIN :V1 := f(:V2); END;", {{std::nullopt, ":V2", true}}, nullptr},
      // More values than columns: the rest have no name.
      {"INSERT INTO T (A) VALUES (:V1, :V2)",
       {{"A", ":V1", true}, {std::nullopt, ":V2", true}},
       nullptr},
      {"UPDATE T SET A = :V1 WHERE B = (SELECT C FROM U WHERE D = :V2)",
       {{"A", ":V1 ", true}},
       "WHERE B = (SELECT C FROM U WHERE D = :V2)"},
      {"DELETE FROM T WHERE A = :V1", {}, "WHERE A = :V1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sql);
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, r.sql);
    // Mapping succeeds for the DELETE row as well and leaves zero entries, so success alone does
    // not mean that there is an entry 1.
    ASSERT_EQ(parser.mapParamsToColumns(), NxSuccess);
    ASSERT_EQ(parser.entryCount(), r.entries.size());
    for (std::uint16_t n = 1; n <= r.entries.size(); ++n) {
      const Entry& e = r.entries[n - 1];
      const char* column = parser.getParamColumn(n);
      // Checked apart from the name, so that a missing column and a wrong one are told apart, and
      // no null pointer reaches the comparison of strings.
      EXPECT_EQ(column != nullptr, e.column.has_value()) << "entry " << n;
      if (column != nullptr && e.column) {
        EXPECT_EQ(column, *e.column) << "entry " << n;
      }
      // This has to be fatal: the next line compares the pointer with a std::string, which must
      // not be done with null.
      ASSERT_NE(parser.getParamValue(n), nullptr);
      EXPECT_EQ(parser.getParamValue(n), e.value) << "entry " << n;
      EXPECT_EQ(parser.isParamMarkerItem(n), e.marker) << "entry " << n;
    }
    // Entries are numbered from 1 to entryCount. Numbers on either side of that range give null or
    // false and are no error of their own.
    EXPECT_EQ(parser.getParamValue(0), nullptr);
    EXPECT_EQ(parser.getParamValue(static_cast<std::uint16_t>(r.entries.size() + 1)), nullptr);
    EXPECT_FALSE(parser.isParamMarkerItem(static_cast<std::uint16_t>(r.entries.size() + 1)));
    char* where = nullptr;
    // A statement without a WHERE is a success with a null pointer. Otherwise the caller owns the
    // returned text and gives it back with ramFree.
    ASSERT_EQ(parser.getWhereClause(&where, nullptr), NxSuccess);
    EXPECT_EQ(where != nullptr, r.where != nullptr);
    if (where != nullptr && r.where != nullptr) {
      EXPECT_STREQ(where, r.where);
    }
    ramFree(where);
    // Mapping again gives the same entries.
    ASSERT_EQ(parser.mapParamsToColumns(), NxSuccess);
    EXPECT_EQ(parser.entryCount(), r.entries.size());
    // The text is not changed.
    EXPECT_EQ(textOf(parser), r.sql);
  }
}

TEST(Or8SqlParser, MappingNeedsAWholeList) {
  // All of these pass the analysis, which does not check the list to its end. Only the mapping
  // notices a SELECT in place of values, an unclosed value or column list, a call without
  // arguments, a missing value behind the equals sign, and a missing equals sign.
  for (const char* sql : {"INSERT INTO T (A) SELECT B FROM U", "INSERT INTO T VALUES (:V1",
                          "INSERT INTO T (A, B VALUES (:V1)", "BEGIN p; END;",
                          "UPDATE T SET A = ", "UPDATE T SET A :V1"}) {
    SCOPED_TRACE(sql);
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, sql);
    EXPECT_EQ(parser.mapParamsToColumns(), NxFailure);
  }
}

TEST(Or8SqlParser, EntriesTakeColumnsAndLobMarks) {
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "INSERT INTO T VALUES (:V1, 'x', :V2)");
  ASSERT_EQ(parser.mapParamsToColumns(), NxSuccess);
  ASSERT_EQ(parser.entryCount(), 3);
  // 0 means that no entry has the name, which is unambiguous because entries count from 1.
  EXPECT_EQ(parser.findParamByColumn("A", 1), 0);
  // The length decides and not the end of the string: of "AB" with length 1 only "A" is stored.
  ASSERT_EQ(parser.setParamColumn(1, "AB", 1), NxSuccess);
  ASSERT_EQ(parser.setParamColumn(3, "ABC", 3), NxSuccess);
  // A name once given stays.
  ASSERT_EQ(parser.setParamColumn(1, "Z", 1), NxSuccess);
  EXPECT_STREQ(parser.getParamColumn(1), "A");
  EXPECT_EQ(parser.findParamByColumn("A", 1), 1);
  EXPECT_EQ(parser.findParamByColumn("ABC", 3), 3);
  // Names are compared over their whole length, so "AB" does not find "ABC". The case counts as
  // well, as the next check shows.
  EXPECT_EQ(parser.findParamByColumn("AB", 2), 0);
  EXPECT_EQ(parser.findParamByColumn("a", 1), 0);
  EXPECT_EQ(parser.setParamColumn(0, "X", 1), NxFailure);
  // The statement has three entries, so 0 and 4 are the nearest numbers outside the range.
  EXPECT_EQ(parser.setParamColumn(4, "X", 1), NxFailure);

  struct Lob {
    std::uint16_t type;
    bool lob;
  };
  // Codes 112 to 114 mark the entry as a LOB. The other three are accepted with success and leave
  // it unmarked.
  for (const Lob& l : {Lob{112, true}, Lob{113, true}, Lob{114, true}, Lob{8, false},
                       Lob{24, false}, Lob{1, false}}) {
    // A new parser for each type keeps the mark of an earlier round from hiding a type that sets
    // none.
    Or8SqlParser p(kOracleQuotes);
    analyse(p, "INSERT INTO T VALUES (:V1)");
    ASSERT_EQ(p.mapParamsToColumns(), NxSuccess);
    ASSERT_EQ(p.markLobParam(1, l.type), NxSuccess);
    EXPECT_EQ(p.isLobParamItem(1), l.lob) << "type " << l.type;
    // The LOB mark comes on top of the marker property and does not replace it.
    EXPECT_TRUE(p.isParamMarkerItem(1));
    EXPECT_EQ(p.markLobParam(2, 112), NxFailure);
  }
}

TEST(Or8SqlParser, WhereClauseOfTheStatementItself) {
  struct Row {
    const char* sql;
    const char* where;
  };
  const Row rows[] = {
      {"UPDATE T SET B = (SELECT X FROM U WHERE K = 1) WHERE C = :V2", "WHERE C = :V2"},
      {"UPDATE T SET A = 'WHERE' /* WHERE */", nullptr},
      {"UPDATE T SET A = 1 where (B = 2)", "where (B = 2)"},
      {"DELETE FROM T WHERE A = 1", "WHERE A = 1"},
      {"BEGIN p(:V1); END;", nullptr},
      {"INSERT INTO T VALUES (1)", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sql);
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, r.sql);
    // A pointer that is neither null nor valid shows that getWhereClause writes the result itself
    // when there is no WHERE. Starting from null, a call that left it untouched would pass as
    // well.
    char* where = reinterpret_cast<char*>(1);
    NxToken token;
    ASSERT_EQ(parser.getWhereClause(&where, &token), NxSuccess);
    if (r.where == nullptr) {
      EXPECT_EQ(where, nullptr);
      continue;
    }
    ASSERT_NE(where, nullptr);
    EXPECT_STREQ(where, r.where);
    // The token covers just the keyword, five characters, in the case it has in the statement:
    // `where` is not turned into capitals.
    EXPECT_EQ(std::string(token.m_text, token.m_length), std::string(r.where, 5));
    // The clause runs to the end of the statement, so its start is the difference of the lengths.
    // For DELETE FROM T WHERE A = 1 that is 25 - 11 = 14.
    EXPECT_EQ(parser.wherePosition(), std::strlen(r.sql) - std::strlen(r.where));
    // The next call overwrites the pointer, so this copy has to be freed first.
    ramFree(where);
    // Asked again, from the remembered position.
    ASSERT_EQ(parser.getWhereClause(&where, nullptr), NxSuccess);
    EXPECT_STREQ(where, r.where);
    ramFree(where);
  }
  Or8SqlParser none(kOracleQuotes);
  char* where = nullptr;
  // Without an analysed statement the call fails, whereas a statement that merely has no WHERE
  // succeeds with null.
  EXPECT_EQ(none.getWhereClause(&where, nullptr), NxFailure);
  EXPECT_EQ(where, nullptr);
}

TEST(Or8SqlParser, MarkersAreWholePlaceholdersOutsideLiterals) {
  struct Row {
    const char* argument;  // the first argument of a call
    const char* marker;
    bool match;
  };
  // A marker with digits must match the whole number, so :V1 does not match :V12. A marker without
  // digits stands for the prefix with whatever number follows, so :V matches both. The colon is
  // required, and text behind the placeholder, as in :V1 + 1, does not matter.
  const Row rows[] = {
      {":V1", ":V1", true},     {":V12", ":V1", false},    {":V1", ":V12", false},
      {":V12", ":V12", true},   {":V1", ":V", true},       {":V12", ":V", true},
      {":C3", ":C", true},      {":C3", ":V", false},      {":RV1", ":V", false},
      {"':V1'", ":V1", false},  {"\":V1\"", ":V1", false}, {"V1", "V1", false},
      {":V1 + 1", ":V1", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.argument) + " / " + r.marker);
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, std::string("BEGIN p(") + r.argument + "); END;");
    moveToItem(parser, 1);
    EXPECT_EQ(parser.isMarker(r.marker, static_cast<std::uint32_t>(std::strlen(r.marker))),
              r.match);
  }
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "BEGIN p(:V1); END;");
  moveToItem(parser, 1);
  std::uint16_t index = 1;
  // The step from the only item ends on the closing parenthesis at offset 11. The text is 18
  // characters long, so exactly 7 remain: comparing 7 can succeed, while 8 must be refused.
  ASSERT_EQ(parser.nextListItem(&index), NxSuccess);
  EXPECT_TRUE(parser.findText("); END;", 7));
  EXPECT_FALSE(parser.findText("); end;", 7));
  EXPECT_TRUE(parser.findTextCi("); end;", 7));
  EXPECT_FALSE(parser.findTextCi("); END;X", 8));  // runs past the text
}

TEST(Or8SqlParser, RemoveArgumentLeavesNoDanglingComma) {
  struct Row {
    const char* sql;
    std::uint16_t item;
    const char* after;
    // The caller's index goes on counting by the original numbers. After item 2 of three is
    // removed, the current item is the former third one and the index is 3; 0 says that the
    // removed item was the last.
    std::uint16_t index;  // after the removal
    const char* current;
  };
  // The last item takes the comma before it along, other items the comma behind them. Blanks
  // behind a removed comma stay, which gives `p( :V2)` and the two blanks in `:V1,  :V3`, while a
  // comment or blank next to a removed last argument goes with it.
  const Row rows[] = {
      {"BEGIN p(:V1, :V2); END;", 2, "BEGIN p(:V1); END;", 0, ")"},
      {"BEGIN p(:V1, :V2); END;", 1, "BEGIN p( :V2); END;", 2, ":"},
      {"BEGIN p(:V1); END;", 1, "BEGIN p(); END;", 0, ")"},
      {"BEGIN p(:V1, :V2, :V3); END;", 2, "BEGIN p(:V1,  :V3); END;", 3, ":"},
      {"BEGIN p(:V1, /* c */ :V2 ); END;", 2, "BEGIN p(:V1); END;", 0, ")"},
      {"BEGIN p(:V1, f(:V2, 1)); END;", 2, "BEGIN p(:V1); END;", 0, ")"},
      {"BEGIN :V1 := f(:V2,:V3) ; END;", 2, "BEGIN :V1 := f(:V2) ; END;", 0, ")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.sql) + " item " + std::to_string(r.item));
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, r.sql);
    moveToItem(parser, r.item);
    // The index is both input and output: it has to hold the number of the current item before the
    // call.
    std::uint16_t index = r.item;
    ASSERT_EQ(parser.removeArgument(&index), NxSuccess);
    EXPECT_EQ(textOf(parser), r.after);
    EXPECT_EQ(index, r.index);
    EXPECT_EQ(tokenOf(parser), r.current);
  }

  // Removing one argument after another, down to none.
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "BEGIN p(:V1, :V2, :V3); END;");
  ASSERT_EQ(parser.mapParamsToColumns(), NxSuccess);  // leaves a separator of its own walk
  moveToItem(parser, 2);
  std::uint16_t index = 2;
  ASSERT_EQ(parser.removeArgument(&index), NxSuccess);
  // The first removal leaves the walk on :V3, so the second one needs no new startList. As :V3 is
  // the last item, the comma behind :V1 goes with it.
  ASSERT_EQ(parser.removeArgument(&index), NxSuccess);
  EXPECT_EQ(textOf(parser), "BEGIN p(:V1); END;");
  EXPECT_EQ(index, 0);
  // The walk has ended on the closing parenthesis, so it has to start again before the remaining
  // argument can be removed.
  moveToItem(parser, 1);
  index = 1;
  ASSERT_EQ(parser.removeArgument(&index), NxSuccess);
  EXPECT_EQ(textOf(parser), "BEGIN p(); END;");

  Or8SqlParser first(kOracleQuotes);
  analyse(first, "BEGIN p(:V1, :V2); END;");
  moveToItem(first, 1);
  index = 1;
  ASSERT_EQ(first.removeArgument(&index), NxSuccess);
  // The item removed first took its comma along, so nothing stands before :V2 any more; only the
  // blank is left.
  ASSERT_EQ(first.removeArgument(&index), NxSuccess);
  EXPECT_EQ(textOf(first), "BEGIN p( ); END;");

  // At the end of the text nothing happens; at a separator, or in an unclosed list, nothing is
  // removed.
  Or8SqlParser unclosed(kOracleQuotes);
  analyse(unclosed, "BEGIN p(:V1, :V2");
  moveToItem(unclosed, 2);
  index = 2;
  // The list has no closing parenthesis, so the end of the argument is not certain, and the text
  // has to stay as it was.
  EXPECT_EQ(unclosed.removeArgument(&index), NxFailure);
  EXPECT_EQ(textOf(unclosed), "BEGIN p(:V1, :V2");
  ASSERT_EQ(unclosed.seekTo(static_cast<std::uint32_t>(textOf(unclosed).size())), NxSuccess);
  EXPECT_EQ(unclosed.removeArgument(&index), NxSuccess);
  EXPECT_EQ(textOf(unclosed), "BEGIN p(:V1, :V2");
  ASSERT_EQ(unclosed.seekTo(11), NxSuccess);
  ASSERT_EQ(tokenOf(unclosed), ",");
  EXPECT_EQ(unclosed.removeArgument(&index), NxFailure);
}

TEST(Or8SqlParser, InsertsPlaceholdersAndNames) {
  // A REF CURSOR placeholder behind the last argument, and a list made for a call without one.
  Or8SqlParser cursor(kOracleQuotes);
  analyse(cursor, "BEGIN P(:V1); END;");
  moveToItem(cursor, 1);
  std::uint16_t index = 1;
  ASSERT_EQ(cursor.nextListItem(&index), NxSuccess);
  ASSERT_EQ(index, 0);
  // Text goes in before the current token, and that token stays current. Successive inserts
  // therefore appear in the order of the calls: the comma, then :C1, both in front of the closing
  // parenthesis.
  ASSERT_EQ(cursor.insertText(",", 1), NxSuccess);
  ASSERT_EQ(cursor.insertText(":C1", 3), NxSuccess);
  EXPECT_EQ(textOf(cursor), "BEGIN P(:V1,:C1); END;");
  EXPECT_EQ(tokenOf(cursor), ")");

  Or8SqlParser bare(kOracleQuotes);
  analyse(bare, "BEGIN P; END;");
  ASSERT_EQ(bare.startList(), NxSuccess);
  ASSERT_EQ(bare.insertText("(", 1), NxSuccess);
  ASSERT_EQ(bare.insertText(":C1", 3), NxSuccess);
  ASSERT_EQ(bare.insertText(")", 1), NxSuccess);
  // Null with length 0 is a valid insert that changes nothing.
  ASSERT_EQ(bare.insertText(nullptr, 0), NxSuccess);
  EXPECT_EQ(textOf(bare), "BEGIN P(:C1); END;");

  // Argument names are quoted, inner quotes doubled.
  struct Named {
    std::string name;
    const char* after;
  };
  // The quotes keep a name such as X=>1,Y from being read as argument syntax: its arrow and comma
  // stay part of the name and do not split the item.
  const Named names[] = {
      {"P_B", "BEGIN p(:V1, \"P_B\"=>:V3); END;"},
      {"a\"b", "BEGIN p(:V1, \"a\"\"b\"=>:V3); END;"},
      {"X=>1,Y", "BEGIN p(:V1, \"X=>1,Y\"=>:V3); END;"},
  };
  for (const Named& n : names) {
    Or8SqlParser parser(kOracleQuotes);
    analyse(parser, "BEGIN p(:V1, :V3); END;");
    moveToItem(parser, 2);
    ASSERT_EQ(parser.insertNamedArgument(n.name.data(), static_cast<std::uint32_t>(n.name.size())),
              NxSuccess);
    EXPECT_EQ(textOf(parser), n.after);
    // The name goes in front of the value and the current token is still the colon of :V3, so the
    // placeholder can be handled right after it was named.
    EXPECT_TRUE(parser.isMarker(":V3", 3));
    // The walk goes on from the named item.
    index = 2;
    ASSERT_EQ(parser.nextListItem(&index), NxSuccess);
    // Name and value together are still item 2, the last one, so the next step ends the list.
    EXPECT_EQ(index, 0);
  }
  Or8SqlParser empty(kOracleQuotes);
  analyse(empty, "BEGIN p(:V1); END;");
  moveToItem(empty, 1);
  EXPECT_EQ(empty.insertNamedArgument("", 0), NxFailure);
  EXPECT_EQ(textOf(empty), "BEGIN p(:V1); END;");
}

TEST(Or8SqlParser, ReturnValueAndProcedureNameKeepTheListInReach) {
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "BEGIN pkg.f(:V1); END;");
  ASSERT_EQ(parser.startList(), NxSuccess);
  ASSERT_EQ(parser.insertReturnValue(), NxSuccess);
  EXPECT_EQ(textOf(parser), "BEGIN  :RV1 := pkg.f(:V1); END;");
  // The inserted text has nine characters, which moves the target from 6 to 15 and the list start
  // from 11 to 20.
  EXPECT_EQ(parser.targetPosition(), 15u);
  // The saved list start moved with the text.
  ASSERT_EQ(parser.startList(), NxSuccess);
  EXPECT_EQ(tokenOf(parser), "(");
  EXPECT_EQ(parser.currentToken().m_position, 20u);

  const NxSubString parts[] = {NxSubString("SCOTT", 5), NxSubString("my \"pkg\"", 8),
                               NxSubString("F", 1)};
  // Each part is quoted by itself, with inner quotes doubled, and the parts are joined with dots.
  // A dot within one part could therefore not split it.
  ASSERT_EQ(parser.replaceProcedureName(parts, 3), NxSuccess);
  EXPECT_EQ(textOf(parser), "BEGIN  :RV1 := \"SCOTT\".\"my \"\"pkg\"\"\".\"F\"(:V1); END;");
  EXPECT_STREQ(parser.targetName(), "\"SCOTT\".\"my \"\"pkg\"\"\".\"F\"");
  EXPECT_EQ(tokenOf(parser), "\"SCOTT\"");
  // The new name is longer than pkg.f, so reaching the argument shows that the saved list start
  // has moved once more.
  moveToItem(parser, 1);
  EXPECT_TRUE(parser.isMarker(":V1", 3));

  Or8SqlParser noList(kOracleQuotes);
  analyse(noList, "BEGIN :V1 := f ; END;");
  // Without a list the target reaches up to the semicolon, so the blank behind f is replaced along
  // with the name.
  ASSERT_EQ(noList.replaceProcedureName(parts + 2, 1), NxSuccess);
  EXPECT_EQ(textOf(noList), "BEGIN :V1 := \"F\"; END;");
  EXPECT_EQ(noList.replaceProcedureName(parts, 0), NxFailure);
  const NxSubString blank[] = {NxSubString("A", 1), NxSubString("", 0)};
  // The first part is valid, yet the text stays unchanged: an empty part makes the whole call fail
  // and not only its own piece.
  EXPECT_EQ(noList.replaceProcedureName(blank, 2), NxFailure);
  EXPECT_EQ(textOf(noList), "BEGIN :V1 := \"F\"; END;");

  // Other verbs are left alone.
  Or8SqlParser insert(kOracleQuotes);
  analyse(insert, "INSERT INTO T VALUES (:V1)");
  // Both edits report success for an INSERT and do nothing, so a caller need not check the verb
  // first.
  ASSERT_EQ(insert.insertReturnValue(), NxSuccess);
  ASSERT_EQ(insert.replaceProcedureName(parts, 1), NxSuccess);
  EXPECT_EQ(textOf(insert), "INSERT INTO T VALUES (:V1)");
}

TEST(Or8SqlParser, EditsMoveTheSavedPositions) {
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "UPDATE T SET A = :V1 WHERE B = 1");
  ASSERT_EQ(parser.mapParamsToColumns(), NxSuccess);
  // The mapping has already found the WHERE, so its position is known before getWhereClause is
  // called.
  ASSERT_EQ(parser.wherePosition(), 21u);
  ASSERT_EQ(parser.seekTo(13), NxSuccess);
  ASSERT_EQ(tokenOf(parser), "A");
  ASSERT_EQ(parser.insertText("/* x */ ", 8), NxSuccess);
  EXPECT_EQ(tokenOf(parser), "A");
  // Taken after the insert, which moved A from 13 to 21; offset 13 now holds the start of the
  // comment.
  const NxToken a = parser.currentToken();
  EXPECT_EQ(parser.wherePosition(), 29u);
  char* where = nullptr;
  ASSERT_EQ(parser.getWhereClause(&where, nullptr), NxSuccess);
  EXPECT_STREQ(where, "WHERE B = 1");
  ramFree(where);

  ASSERT_EQ(parser.removeToken(a), NxSuccess);
  EXPECT_EQ(textOf(parser), "UPDATE T SET /* x */  = :V1 WHERE B = 1");
  // One character before the WHERE is gone, so 29 becomes 28. The list start at SET, offset 9,
  // lies before both edits and stays.
  EXPECT_EQ(parser.wherePosition(), 28u);
  ASSERT_EQ(parser.startList(), NxSuccess);
  EXPECT_EQ(tokenOf(parser), "SET");
  EXPECT_EQ(parser.seekTo(1000), NxFailure);

  // A WHERE that is removed is no longer found.
  ASSERT_EQ(parser.seekTo(parser.wherePosition()), NxSuccess);
  ASSERT_EQ(tokenOf(parser), "WHERE");
  const NxToken whereToken = parser.currentToken();
  ASSERT_EQ(parser.removeToken(whereToken), NxSuccess);
  // 0 means that the position is not known, so the next getWhereClause searches again. After a
  // search without a result it is the length of the text, which keeps "not looked for" apart from
  // "none there".
  EXPECT_EQ(parser.wherePosition(), 0u);
  ASSERT_EQ(parser.getWhereClause(&where, nullptr), NxSuccess);
  EXPECT_EQ(where, nullptr);
  EXPECT_EQ(parser.wherePosition(), textOf(parser).size());
}

TEST(Or8SqlParser, UsesTheConnectionsQuoteCharacters) {
  // The back quote quotes nothing in Oracle SQL.
  Or8SqlParser oracle(kOracleQuotes);
  analyse(oracle, "INSERT INTO T VALUES (`a, :V1)");
  ASSERT_EQ(oracle.mapParamsToColumns(), NxSuccess);
  ASSERT_EQ(oracle.entryCount(), 2);
  EXPECT_TRUE(oracle.isParamMarkerItem(2));

  const char backQuotes[3] = {'\'', '"', '`'};
  Or8SqlParser quoting(backQuotes);
  analyse(quoting, "INSERT INTO T VALUES (`a, :V1)");
  // With the back quote as a quote character, a literal opens before a and is never closed. It
  // swallows the comma and the closing parenthesis, so the list has no end.
  EXPECT_EQ(quoting.mapParamsToColumns(), NxFailure);

  // A parser made without quote characters treats the back quote as ordinary text too.
  Or8SqlParser byDefault;
  analyse(byDefault, "INSERT INTO T VALUES (`a, :V1)");
  ASSERT_EQ(byDefault.mapParamsToColumns(), NxSuccess);
  EXPECT_EQ(byDefault.entryCount(), 2);
}

TEST(Or8SqlParser, ParamMarksOfTheBinding) {
  Or8SqlParser parser(kOracleQuotes);
  analyse(parser, "BEGIN p(:V1); END;");
  // The marks are compared on top of the earlier flags, so setParamMarks must leave all other bits
  // alone.
  const std::uint32_t before = parser.flags();
  parser.setParamMarks(true, false);
  EXPECT_EQ(parser.flags(), before | Or8SqlParser::FlagLongParam);
  // Each call sets both marks anew: the long mark of the call before is cleared and not kept.
  parser.setParamMarks(false, true);
  EXPECT_EQ(parser.flags(), before | Or8SqlParser::FlagDefaultParam);
  parser.setParamMarks(false, false);
  EXPECT_EQ(parser.flags(), before);
}

TEST(Or8SqlParser, ListsOfAtMost65535Items) {
  // Builds an INSERT with n values, the first without a comma: n = 3 gives (1,1,1).
  const auto values = [](std::uint32_t n) {
    std::string sql = "INSERT INTO T VALUES (";
    for (std::uint32_t i = 0; i < n; ++i) sql += i == 0 ? "1" : ",1";
    return sql + ")";
  };
  Or8SqlParser fits(kOracleQuotes);
  analyse(fits, values(65535));
  ASSERT_EQ(fits.mapParamsToColumns(), NxSuccess);
  EXPECT_EQ(fits.entryCount(), 65535);
  Or8SqlParser over(kOracleQuotes);
  analyse(over, values(65536));
  // Item numbers are 16 bits wide, so item 65536 would wrap to 0, the value that reports the end
  // of a list. The mapping has to fail instead; the analysis itself still succeeds.
  EXPECT_EQ(over.mapParamsToColumns(), NxFailure);
}

TEST(Or8SqlParser, ExhaustedMemoryFailsCleanly) {
  // Each allocation of the analysis, the mapping and an edit fails once in turn: the step fails
  // and a new analyser on the same text then works.
  const std::string sql = "INSERT INTO T (A, \"b\") VALUES (:V1, 'x')";
  // The loop has no fixed count, because the number of allocations is not known beforehand. It
  // ends with the first n that no allocation reaches.
  for (std::uint32_t n = 1;; ++n) {
    const std::uint32_t failures = ramTestFailures();
    Or8SqlParser parser(kOracleQuotes);
    // Set after the parser is constructed, so that the count begins with the analysis.
    ramTestFailNth(n);
    const NxSubString text(sql.data(), static_cast<std::uint32_t>(sql.size()));
    // The && stops at the first step that fails, so no later step runs on a parser whose analysis
    // or mapping is incomplete.
    const bool ok = parser.analyze(text) == NxSuccess && parser.mapParamsToColumns() == NxSuccess &&
                    parser.insertText("/**/", 4) == NxSuccess;
    // Switched off before the checks, so that an allocation made after the tested steps cannot be
    // the one that fails.
    ramTestFailNth(0);
    // An unchanged failure count means that all steps ran with fewer than n allocations, so each
    // one has had its turn and this run must succeed.
    if (ramTestFailures() == failures) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(parser.entryCount(), 2);
      break;
    }
    EXPECT_FALSE(ok) << "allocation " << n;
    // Keeps the test from running on without end if the failure count rose in every round.
    ASSERT_LT(n, 100u);
  }
}

}  // namespace
