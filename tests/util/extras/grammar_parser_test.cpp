// The parse engine: trees of valid statements, the place of a failure, and the texts a grammar
// describes that need the engine to go back on an earlier decision.
#include "extras/grammar_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar_fixture.h"
#include "extras/grammar_lexer.h"

namespace {

using ParserTest = GrammarTest;

std::vector<unsigned char> sqlKeywords() {
  return packBlock({{"SELECT", 100},
                    {"FROM", 101},
                    {"WHERE", 102},
                    {"AND", 103},
                    {"OR", 104},
                    {"INSERT", 105},
                    {"INTO", 106},
                    {"VALUES", 107},
                    {"NULL", 108},
                    {"DISTINCT", 109},
                    {"AS", 110},
                    {"NOT", 111},
                    {"IS", 112}});
}

const std::vector<std::string> kSqlGrammar = {
    "goal ::= statement [ ; ]",
    "statement ::= select-statement | insert-statement",
    "select-statement ::= SELECT [ DISTINCT ] select-list FROM table-name [ where-clause ]",
    "select-list ::= * | column { , column }*",
    "column ::= alphanum [ AS alphanum ]",
    "table-name ::= alphanum [ . alphanum ]",
    "where-clause ::= WHERE condition",
    "condition ::= predicate { AND predicate | OR predicate }*",
    "predicate ::= operand comparison operand | operand IS [ NOT ] NULL | ( condition )",
    "comparison ::= = | < > | < = | > = | < | > | ! =",
    "operand ::= alphanum | number | literal-quote-char literal-contents literal-quote-char | NULL",
    "insert-statement ::= INSERT INTO table-name [ ( column-names ) ] VALUES ( operand { , operand "
    "}* )",
    "column-names ::= alphanum { , alphanum }*",
};

// Parses and gives the tree as text, or "fail".
std::string parseText(RecordingParser& parser, const std::string& text) {
  NxReduction* tree = reinterpret_cast<NxReduction*>(1);
  NxStatus status = parser.parse(reinterpret_cast<const unsigned char*>(text.c_str()), &tree);
  if (status != NxSuccess) {
    EXPECT_EQ(tree, nullptr) << text;
    return "fail";
  }
  std::string out = treeText(tree, parser.getGrammar());
  delete tree;
  return out;
}

TEST_F(ParserTest, SqlStatements) {
  RecordingParser parser(packBlock(productions(kSqlGrammar)), sqlKeywords());
  ASSERT_TRUE(parser.isOK());
  struct Case {
    std::string text;
    std::string tree;
  } cases[] = {
      {"SELECT a, b FROM t",
       "(goal (statement (select-statement SELECT (select-list (column a) , (column b)) FROM "
       "(table-name t))))"},
      {"select DISTINCT x AS y FROM s.t;",
       "(goal (statement (select-statement select DISTINCT (select-list (column x AS y)) FROM "
       "(table-name s . t))) ;)"},
      {"SELECT * FROM t WHERE a = 1 AND b IS NOT NULL",
       "(goal (statement (select-statement SELECT (select-list *) FROM (table-name t) "
       "(where-clause WHERE (condition (predicate (operand a) (comparison =) (operand 1)) AND "
       "(predicate (operand b) IS NOT NULL))))))"},
      {"SELECT * FROM t WHERE (a <> 'x y' OR b >= c) AND d < e",
       "(goal (statement (select-statement SELECT (select-list *) FROM (table-name t) "
       "(where-clause WHERE (condition (predicate ( (condition (predicate (operand a) "
       "(comparison < >) (operand ' x y ')) OR (predicate (operand b) (comparison > =) "
       "(operand c))) )) AND (predicate (operand d) (comparison <) (operand e)))))))"},
      {"INSERT INTO t (a, b) VALUES (1, 'it''s')",
       "(goal (statement (insert-statement INSERT INTO (table-name t) ( (column-names a , b) ) "
       "VALUES ( (operand 1) , (operand ' it''s ') ))))"},
      {"insert into t values (NULL, '')",
       "(goal (statement (insert-statement insert into (table-name t) values ( (operand NULL) , "
       "(operand ' \"\" ') ))))"},
      {"SELECT a FROM t t2", "fail"},
      {"SELECT a FROM", "fail"},
      {"SELECT a, FROM t", "fail"},
      {"SELECT FROM t", "fail"},
      {"INSERT INTO t VALUES ()", "fail"},
      {"SELECT a FROM t WHERE a = 'open", "fail"},
      {"", "fail"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseText(parser, c.text), c.tree) << c.text;
  }
}

TEST_F(ParserTest, WhereTheTextStopsFitting) {
  RecordingParser parser(packBlock(productions(kSqlGrammar)), sqlKeywords());
  ASSERT_TRUE(parser.isOK());
  struct Case {
    std::string text;
    std::int16_t code;
    std::string token;
    std::vector<std::string> productions;  // FailProc's calls, from the outermost inwards
    std::int16_t expectedCode;             // the first transition FailProc is shown
  } cases[] = {
      // One token too many: the start production is complete.
      {"SELECT a FROM t t2", 2, "t2", {"goal"}, 31},
      {"SELECT a FROM t #", 12, "#", {"goal"}, 31},
      // The end comes too soon, or a keyword where a column belongs.
      {"SELECT a FROM", 1, "", {"goal", "statement", "select-statement"}, 2},
      {"SELECT a, FROM t",
       101,
       "FROM",
       {"goal", "statement", "select-statement", "select-list"},
       2},
      {"INSERT t VALUES (1)", 2, "t", {"goal", "statement", "insert-statement"}, 106},
      // A quoted text cut off by the end, and a character the lexer cannot map.
      {"SELECT a FROM t WHERE a = 'open",
       4,
       "'open",
       {"goal", "statement", "select-statement", "where-clause", "condition", "predicate"},
       2},
      {"SELECT a\x01 FROM t",
       0,
       "\x01",
       {"goal", "statement", "select-statement", "select-list", "column"},
       110},
  };
  for (const Case& c : cases) {
    parser.failures.clear();
    parser.reductions.clear();
    EXPECT_EQ(parseText(parser, c.text), "fail");
    EXPECT_TRUE(parser.reductions.empty()) << c.text;
    ASSERT_EQ(parser.failures.size(), c.productions.size()) << c.text;
    for (std::size_t i = 0; i < c.productions.size(); ++i) {
      const RecordingParser::Failure& f = parser.failures[i];
      EXPECT_EQ(f.code, c.code) << c.text;
      EXPECT_EQ(f.text, c.token) << c.text;
      EXPECT_EQ(f.name, c.productions[i]) << c.text;
      EXPECT_EQ(f.number, parser.getGrammar()->findProduction(f.number)->getNumber());
      ASSERT_NE(f.expected, nullptr) << c.text;
      EXPECT_EQ(f.expected->getTokenType(), c.expectedCode) << c.text;
    }
  }
  // FailProc stops the walk by returning non-zero.
  parser.failures.clear();
  parser.failStop = 2;
  EXPECT_EQ(parseText(parser, "SELECT a FROM"), "fail");
  EXPECT_EQ(parser.failures.size(), 2u);
}

struct GrammarCase {
  std::vector<std::string> grammar;
  std::vector<std::pair<std::string, std::string>> texts;  // text, tree or "fail"
};

void runGrammarCases(const std::vector<GrammarCase>& cases) {
  const std::vector<unsigned char> keywords =
      packBlock({{"A", 50}, {"B", 51}, {"C", 52}, {"D", 53}});
  for (const GrammarCase& g : cases) {
    RecordingParser parser(packBlock(productions(g.grammar)), keywords);
    ASSERT_TRUE(parser.isOK()) << g.grammar[0];
    for (const auto& [text, tree] : g.texts) {
      EXPECT_EQ(parseText(parser, text), tree) << g.grammar[0] << " <- " << text;
    }
  }
}

TEST_F(ParserTest, OptionalPartsAndRepetitions) {
  runGrammarCases({
      {{"goal ::= A [ B ] { C }* { D }+"},
       {{"A D", "(goal A D)"},
        {"A B C C D D D", "(goal A B C C D D D)"},
        {"A C D", "(goal A C D)"},
        {"A", "fail"},
        {"A B B D", "fail"}}},
      // An optional part whose first token is also what follows it.
      {{"goal ::= [ A B ] A D"},
       {{"A D", "(goal A D)"}, {"A B A D", "(goal A B A D)"}, {"A B D", "fail"}}},
      {{"goal ::= [ A ] [ B ] [ C ] D"},
       {{"D", "(goal D)"}, {"B D", "(goal B D)"}, {"A C D", "(goal A C D)"}, {"C B D", "fail"}}},
      {{"goal ::= { A }* A B"}, {{"A B", "(goal A B)"}, {"A A A B", "(goal A A A B)"}}},
      // Productions that match nothing still stand in the tree.
      {{"goal ::= opt B", "opt ::= [ A ]"}, {{"B", "(goal (opt) B)"}, {"A B", "(goal (opt A) B)"}}},
      {{"goal ::= A rest", "rest ::= { B }*"},
       {{"A", "(goal A (rest))"}, {"A B B", "(goal A (rest B B))"}}},
      {{"goal ::= x y D", "x ::= [ A ]", "y ::= [ B ] | C"},
       {{"D", "(goal (x) (y) D)"},
        {"A C D", "(goal (x A) (y C) D)"},
        {"B D", "(goal (x) (y B) D)"}}},
      // Hyphenated names and escaped brackets.
      {{"goal ::= \\[ item-list \\]", "item-list ::= alphanum { , alphanum }*"},
       {{"[x, y]", "(goal [ (item-list x , y) ])"}, {"[x, a]", "fail"}, {"[]", "fail"}}},
  });
}

TEST_F(ParserTest, OverlappingAlternatives) {
  runGrammarCases({
      // Alternatives that begin with different identifiers each lead into their production.
      {{"goal ::= x | y", "x ::= ~foo", "y ::= ~bar"},
       {{"bar", "(goal (y bar))"}, {"FOO", "(goal (x FOO))"}, {"baz", "fail"}}},
      // A particular identifier against any identifier, in both orders.
      {{"goal ::= ~foo C | alphanum D"}, {{"foo D", "(goal foo D)"}, {"foo C", "(goal foo C)"}}},
      {{"goal ::= alphanum D | ~foo C"}, {{"foo C", "(goal foo C)"}, {"x D", "(goal x D)"}}},
      // The first alternative to complete its production is not the one the rest of the text needs.
      {{"goal ::= x C", "x ::= A | A B"},
       {{"A B C", "(goal (x A B) C)"}, {"A C", "(goal (x A) C)"}}},
      {{"goal ::= x x", "x ::= A | A A"},
       {{"A A A", "(goal (x A) (x A A))"}, {"A A", "(goal (x A) (x A))"}, {"A A A A A", "fail"}}},
      // Quotes: a literal's quote of any kind, or of one kind.
      {{"goal ::= literal-quote-char alphanum literal-quote-char"},
       {{"'x'", "(goal ' x ')"}, {"\"x\"", "(goal \" x \")"}, {"x", "fail"}}},
      {{"goal ::= ' alphanum '"}, {{"'x'", "(goal ' x ')"}, {"\"x\"", "fail"}}},
      // Literal contents are taken whole, whatever is inside; outside a literal they do not fit.
      {{"goal ::= literal-quote-char literal-contents literal-quote-char"},
       {{"'a \x01 b'", "(goal ' a \x01 b ')"}, {"' '", "(goal '   ')"}}},
      {{"goal ::= literal-contents | alphanum"}, {{"x", "(goal x)"}, {"'a b'", "fail"}}},
  });
}

TEST_F(ParserTest, ReductProcForTheFinalParseOnly) {
  const std::vector<unsigned char> keywords = packBlock({{"A", 50}, {"B", 51}, {"C", 52}});
  RecordingParser parser(
      packBlock(productions({"goal ::= first | second", "first ::= A B", "second ::= A C"})),
      keywords);
  ASSERT_TRUE(parser.isOK());
  EXPECT_EQ(parseText(parser, "A C"), "(goal (second A C))");
  EXPECT_EQ(parser.reductions, (std::vector<std::int16_t>{1002, 1000}));
  EXPECT_TRUE(parser.failures.empty());

  // A production whose ReductProc gives no node leaves its subtree out.
  parser.reductions.clear();
  parser.dropNumber = 1002;
  EXPECT_EQ(parseText(parser, "A C"), "(goal)");
  EXPECT_EQ(parser.reductions, (std::vector<std::int16_t>{1002, 1000}));
  // Without a node for the start production the parse succeeds with no tree.
  parser.dropNumber = 1000;
  EXPECT_EQ(parseText(parser, "A B"), "null");
}

TEST_F(ParserTest, TreeLinks) {
  RecordingParser parser(packBlock(productions(kSqlGrammar)), sqlKeywords());
  NxReduction* tree = nullptr;
  ASSERT_EQ(parser.parse(reinterpret_cast<const unsigned char*>("SELECT a FROM t"), &tree),
            NxSuccess);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->reductNumber(), 1000);
  EXPECT_FALSE(tree->terminal());
  // Walk down the first children to the first leaf; every node finds the root.
  int depth = 0;
  NxReduction* node = tree;
  for (NxReduction* child = nullptr; node->getChild(&child) == NxSuccess && child != nullptr;
       node = child) {
    EXPECT_EQ(node->getGoal(), tree);
    ++depth;
  }
  EXPECT_EQ(depth, 3);
  EXPECT_TRUE(node->terminal());
  EXPECT_EQ(node->reductNumber(), 100);
  EXPECT_STREQ(reinterpret_cast<const char*>(node->string()), "SELECT");
  EXPECT_EQ(node->getGoal(), tree);
  NxReduction* next = nullptr;
  node->getNextSibling(&next);
  ASSERT_NE(next, nullptr);
  NxReduction* prev = nullptr;
  next->getPrevSibling(&prev);
  EXPECT_EQ(prev, node);
  // Destroying a node takes it out of its parent and siblings.
  NxReduction* parent = nullptr;
  node->getParent(&parent);
  delete node;
  NxReduction* first = nullptr;
  parent->getChild(&first);
  EXPECT_EQ(first, next);
  next->getPrevSibling(&prev);
  EXPECT_EQ(prev, nullptr);
  delete tree;

  // The terminal flag by number.
  NxReduction zero(0, nullptr);
  EXPECT_FALSE(zero.terminal());
  zero.setReductNumber(0);
  EXPECT_TRUE(zero.terminal());
  zero.setReductNumber(1000);
  EXPECT_FALSE(zero.terminal());
  NxReduction leaf(999, reinterpret_cast<const unsigned char*>("x"));
  EXPECT_TRUE(leaf.terminal());
}

TEST_F(ParserTest, LongInputsAndDeepTrees) {
  // A right-recursive list: the tree is as deep as the list is long.
  const std::vector<unsigned char> none = packBlock({});
  RecordingParser parser(packBlock(productions({"goal ::= list", "list ::= alphanum [ , list ]"})),
                         none);
  ASSERT_TRUE(parser.isOK());
  std::string text = "a";
  const int items = 20000;
  for (int i = 1; i < items; ++i) text += ", a";
  NxReduction* tree = nullptr;
  ASSERT_EQ(parser.parse(reinterpret_cast<const unsigned char*>(text.c_str()), &tree), NxSuccess);
  int depth = 0;
  for (NxReduction* node = tree; node != nullptr;) {
    NxReduction* child = nullptr;
    node->getChild(&child);
    NxReduction* last = nullptr;
    for (; child != nullptr; child->getNextSibling(&child)) last = child;
    node = last != nullptr && !last->terminal() ? last : nullptr;
    ++depth;
  }
  EXPECT_EQ(depth, items + 1);
  EXPECT_EQ(parser.reductions.size(), static_cast<std::size_t>(items + 1));
  delete tree;
}

TEST_F(ParserTest, SearchIsBounded) {
  // Every "A" can be read two ways, so a text that fails at its end has 3^n ways to try.
  const std::vector<unsigned char> keywords = packBlock({{"A", 50}, {"B", 51}, {"C", 52}});
  RecordingParser parser(packBlock(productions({"goal ::= { A | A }* B"})), keywords);
  ASSERT_TRUE(parser.isOK());
  std::string text;
  for (int i = 0; i < 40; ++i) text += "A ";
  EXPECT_EQ(parseText(parser, text + "B"), "(goal " + text + "B)");
  parser.failures.clear();
  EXPECT_EQ(parseText(parser, text + "C"), "fail");
  ASSERT_EQ(parser.failures.size(), 1u);
  EXPECT_EQ(parser.failures[0].code, 52);
}

TEST_F(ParserTest, ParserSettings) {
  const std::vector<unsigned char> none = packBlock({});
  // Quote characters off: quotes are ordinary terminals.
  RecordingParser quotes(packBlock(productions({"goal ::= ' alphanum '"})), none);
  quotes.setLiteralQuoteChars(0, 0, 0);
  EXPECT_EQ(parseText(quotes, "'x'"), "(goal ' x ')");
  EXPECT_EQ(parseText(quotes, "'x y'"), "fail");
  // Another quote character.
  RecordingParser hash(
      packBlock(productions({"goal ::= literal-quote-char literal-contents literal-quote-char"})),
      none);
  hash.setLiteralQuoteChars('#', 0, 0);
  EXPECT_EQ(parseText(hash, "#a 'b#"), "(goal # a 'b #)");
  // Word characters.
  RecordingParser words(packBlock(productions({"goal ::= alphanum alphanum"})), none);
  ASSERT_EQ(words.setValidFirstChars("$"), NxSuccess);
  ASSERT_EQ(words.setValidMiddleChars("-"), NxSuccess);
  EXPECT_EQ(parseText(words, "$a-b c"), "(goal $a-b c)");
  ASSERT_EQ(words.setValidFirstChars(nullptr), NxSuccess);
  EXPECT_EQ(parseText(words, "$a-b c"), "fail");
}

TEST_F(ParserTest, StartSymbolAndBrokenGrammars) {
  const std::vector<unsigned char> none = packBlock({});
  RecordingParser parser(
      packBlock(productions({"list ::= alphanum { , alphanum }*", "pair ::= ( list )"})), none);
  EXPECT_FALSE(parser.isOK());
  EXPECT_EQ(takeLastError(), GRAMMAR_MSG_NO_GOAL);
  EXPECT_EQ(parseText(parser, "a"), "fail");
  EXPECT_TRUE(parser.failures.empty());
  ASSERT_EQ(parser.changeGoal("pair"), NxSuccess);
  EXPECT_TRUE(parser.isOK());
  EXPECT_EQ(parseText(parser, "(a, b)"), "(pair ( (list a , b) ))");
  EXPECT_EQ(parser.changeGoal("none"), NxFailure);
  EXPECT_TRUE(parser.isOK());
  takeLastError();

  // A grammar that does not compile stays not OK, whatever changeGoal names.
  std::vector<unsigned char> broken = packBlock(productions({"goal ::= alphanum", "x ::= ["}));
  ASSERT_EQ(parser.init(broken.data(), none.data(), broken.size(), none.size()), NxFailure);
  EXPECT_EQ(takeLastError(), GRAMMAR_MSG_EMPTY_ALTERNATIVE);
  EXPECT_FALSE(parser.isOK());
  EXPECT_EQ(parser.changeGoal("goal"), NxSuccess);
  EXPECT_FALSE(parser.isOK());
  EXPECT_EQ(parseText(parser, "a"), "fail");

  // The array forms; the keywords match without regard to case.
  resourceElement grammar[] = {{"goal ::= KW alphanum", 1000}};
  resourceElement keywords[] = {{"KW", 42}};
  NxParser arrays(grammar, 1, keywords, 1);
  ASSERT_TRUE(arrays.isOK());
  NxReduction* tree = nullptr;
  ASSERT_EQ(arrays.parse(reinterpret_cast<const unsigned char*>("kw x"), &tree), NxSuccess);
  delete tree;
  EXPECT_EQ(arrays.parse(nullptr, &tree), NxFailure);
  EXPECT_EQ(arrays.parse(reinterpret_cast<const unsigned char*>("kw x"), nullptr), NxFailure);
  // A keyword block cut short is refused.
  std::vector<unsigned char> block = packBlock(productions({"goal ::= alphanum"}));
  NxParser cut(block.data(), none.data(), block.size(), 0);
  EXPECT_FALSE(cut.isOK());
  EXPECT_EQ(takeLastError(), GRAMMAR_MSG_BAD_BLOCK);
}

TEST_F(ParserTest, RunningOutOfMemory) {
  // Every allocation of compiling and parsing fails in turn: the parser is not OK with the memory
  // error posted, or the parse fails without a tree, or it gives the whole tree.
  const std::string text = "SELECT a, b FROM t WHERE c IS NULL OR (d = 'x')";
  const std::string expected =
      "(goal (statement (select-statement SELECT (select-list (column a) , (column b)) FROM "
      "(table-name t) (where-clause WHERE (condition (predicate (operand c) IS NULL) OR "
      "(predicate ( (condition (predicate (operand d) (comparison =) (operand ' x '))) )))))))";
  const std::vector<unsigned char> grammar = packBlock(productions(kSqlGrammar));
  const std::vector<unsigned char> keywords = sqlKeywords();
  bool parsed = false;
  for (std::uint32_t n = 1; n < 100000 && !parsed; ++n) {
    std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    RecordingParser parser(grammar, keywords);
    NxReduction* tree = nullptr;
    NxStatus status =
        parser.isOK() ? parser.parse(reinterpret_cast<const unsigned char*>(text.c_str()), &tree)
                      : NxFailure;
    ramTestFailNth(0);
    bool failedOnce = ramTestFailures() != before;
    if (!parser.isOK()) {
      EXPECT_TRUE(failedOnce) << n;
      EXPECT_EQ(takeLastError(), ERR_OUT_OF_MEMORY) << n;
    } else if (status != NxSuccess) {
      EXPECT_TRUE(failedOnce) << n;
      EXPECT_EQ(tree, nullptr) << n;
    } else {
      EXPECT_EQ(treeText(tree, parser.getGrammar()), expected) << n;
      parsed = !failedOnce;
    }
    delete tree;
  }
  EXPECT_TRUE(parsed);
}

}  // namespace
