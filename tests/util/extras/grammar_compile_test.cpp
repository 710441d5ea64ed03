// Grammar texts and their compilation: what compiles, what is refused and where, FIRST lists and
// the ambiguity of transitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras/grammar.h"
#include "grammar_fixture.h"
#include "extras/grammar_lexer.h"

namespace {

using GrammarCompileTest = GrammarTest;

// Upper-case keywords serve as the terminals of the test grammars (lower-case words name
// productions).
std::vector<unsigned char> sqlKeywords() {
  return packBlock({{"SELECT", 100},
                    {"FROM", 101},
                    {"select", 102},
                    {"A", 50},
                    {"B", 51},
                    {"C", 52},
                    {"D", 53}});
}

struct Refusal {
  std::uint16_t message;  // 0: compiles
  std::uint32_t entry;
  std::uint32_t line;
  std::uint32_t column;
};

TEST_F(GrammarCompileTest, WhatCompilesAndWhereItFails) {
  std::vector<unsigned char> keywordBlock = sqlKeywords();
  std::string deep = "goal ::=";
  for (int i = 0; i < 64; ++i) deep += " [";
  deep += " A";
  for (int i = 0; i < 64; ++i) deep += " ]";
  std::string tooDeep = "goal ::= { " + deep.substr(9) + " }";
  struct Case {
    std::vector<std::string> texts;
    Refusal expected;
  } cases[] = {
      {{"goal ::= SELECT alphanum { , alphanum }* FROM alphanum"}, {0, 0, 0, 0}},
      {{"goal :: = SELECT alphanum", "x::=FROM"}, {0, 0, 0, 0}},
      {{"goal ::= select-list", "select-list ::= alphanum { , alphanum }*"}, {0, 0, 0, 0}},
      {{"goal ::= literal-quote-char literal-contents literal-quote-char number"}, {0, 0, 0, 0}},
      {{"goal ::= ~select ~FROM \\[ \\SELECT \\x ( ) ' \" ` * +"}, {0, 0, 0, 0}},
      {{"goal ::= x", "x ::= [ A ]"}, {0, 0, 0, 0}},
      {{deep}, {0, 0, 0, 0}},
      // The text does not follow the notation.
      {{"goal SELECT"}, {GRAMMAR_MSG_DEFINES_EXPECTED, 1, 1, 6}},
      {{"goal ::= A", "x :=: A"}, {GRAMMAR_MSG_DEFINES_EXPECTED, 2, 1, 4}},
      {{"Goal ::= A"}, {GRAMMAR_MSG_NAME_EXPECTED, 1, 1, 1}},
      {{"goal2 ::= A"}, {GRAMMAR_MSG_NAME_EXPECTED, 1, 1, 1}},
      {{"::= A"}, {GRAMMAR_MSG_NAME_EXPECTED, 1, 1, 1}},
      {{"number ::= A"}, {GRAMMAR_MSG_RESERVED_NAME, 1, 1, 1}},
      {{"select ::= A"}, {GRAMMAR_MSG_RESERVED_NAME, 1, 1, 1}},
      {{"goal ::= Select"}, {GRAMMAR_MSG_UNKNOWN_WORD, 1, 1, 10}},
      {{"goal ::= A expr2"}, {GRAMMAR_MSG_UNKNOWN_WORD, 1, 1, 12}},
      {{"goal ::="}, {GRAMMAR_MSG_EMPTY_ALTERNATIVE, 1, 1, 9}},
      {{"goal ::= A | | B"}, {GRAMMAR_MSG_EMPTY_ALTERNATIVE, 1, 1, 14}},
      {{"goal ::= A ||B"}, {GRAMMAR_MSG_EMPTY_ALTERNATIVE, 1, 1, 13}},
      {{"goal ::= { } A"}, {GRAMMAR_MSG_EMPTY_ALTERNATIVE, 1, 1, 12}},
      {{"goal ::=\r\n  A |\r\n  ]"}, {GRAMMAR_MSG_EMPTY_ALTERNATIVE, 1, 3, 3}},
      {{"goal ::= { A"}, {GRAMMAR_MSG_NOT_CLOSED, 1, 1, 13}},
      {{"goal ::= [ A }"}, {GRAMMAR_MSG_NOT_CLOSED, 1, 1, 14}},
      {{"goal ::= A }"}, {GRAMMAR_MSG_UNEXPECTED, 1, 1, 12}},
      {{"goal ::= A ~ ,"}, {GRAMMAR_MSG_WORD_EXPECTED, 1, 1, 14}},
      {{"goal ::= A \\"}, {GRAMMAR_MSG_WORD_EXPECTED, 1, 1, 13}},
      {{"goal ::= A\n B \x01"}, {GRAMMAR_MSG_BAD_CHARACTER, 1, 2, 4}},
      {{tooDeep}, {GRAMMAR_MSG_TOO_DEEP, 1, 1, 12 + 2 * 63}},
      // Names and numbers.
      {{"goal ::= thing"}, {GRAMMAR_MSG_UNDEFINED, 1, 1, 10}},
      {{"goal ::= A", "b ::= [ x { y } ]"}, {GRAMMAR_MSG_UNDEFINED, 2, 1, 9}},
      {{"b ::= A"}, {GRAMMAR_MSG_NO_GOAL, 0, 0, 0}},
      // Left recursion, direct, through another production, and behind an optional part.
      {{"goal ::= goal A | A"}, {GRAMMAR_MSG_LEFT_RECURSIVE, 1, 1, 10}},
      {{"goal ::= x A", "x ::= B | goal B"}, {GRAMMAR_MSG_LEFT_RECURSIVE, 2, 1, 11}},
      {{"goal ::= [ A ] { B }* goal C | D"}, {GRAMMAR_MSG_LEFT_RECURSIVE, 1, 1, 23}},
      {{"goal ::= e goal C | D", "e ::= [ A ]"}, {GRAMMAR_MSG_LEFT_RECURSIVE, 1, 1, 12}},
      {{"goal ::= A goal | A"}, {0, 0, 0, 0}},
      // A repetition that could go on without reading anything.
      {{"goal ::= { [ A ] }* B"}, {GRAMMAR_MSG_EMPTY_REPEAT, 1, 1, 10}},
      {{"goal ::= x { e | B }+", "x ::= y", "y ::= A", "e ::= [ C ]"},
       {GRAMMAR_MSG_EMPTY_REPEAT, 1, 1, 12}},
      {{"goal ::= { [ A ] B }*"}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::string label = c.texts[0];
    NxKeywordList keywords(keywordBlock.data(), keywordBlock.size());
    std::vector<unsigned char> block = packBlock(productions(c.texts));
    NxGrammar grammar(block.data(), &keywords, block.size());
    const NxGrammarError& error = grammar.compileError();
    EXPECT_EQ(grammar.isOK(), c.expected.message == 0) << label;
    EXPECT_EQ(error.message, c.expected.message) << label;
    EXPECT_EQ(error.entry, c.expected.entry) << label;
    EXPECT_EQ(error.line, c.expected.line) << label;
    EXPECT_EQ(error.column, c.expected.column) << label;
    EXPECT_EQ(takeLastError(), c.expected.message) << label;
    // Compiled or not, the keywords of parsed text match without regard to case afterwards.
    EXPECT_FALSE(keywords.exactMatch()) << label;
  }
}

TEST_F(GrammarCompileTest, NumbersOutsideTheirRanges) {
  struct Case {
    std::uint16_t production;
    std::uint16_t keyword;
    std::uint16_t message;
  } cases[] = {{1000, 42, 0},
               {32767, 999, 0},
               {999, 42, GRAMMAR_MSG_PRODUCTION_NUMBER},
               {0, 42, GRAMMAR_MSG_PRODUCTION_NUMBER},
               {32768, 42, GRAMMAR_MSG_PRODUCTION_NUMBER},
               {1000, 41, GRAMMAR_MSG_KEYWORD_NUMBER},
               {1000, 2, GRAMMAR_MSG_KEYWORD_NUMBER},
               {1000, 1000, GRAMMAR_MSG_KEYWORD_NUMBER},
               {1000, 65535, GRAMMAR_MSG_KEYWORD_NUMBER}};
  for (const Case& c : cases) {
    std::vector<unsigned char> keywordBlock = packBlock({{"KW", c.keyword}});
    NxKeywordList keywords(keywordBlock.data(), keywordBlock.size());
    std::vector<unsigned char> block = packBlock({{"goal ::= KW", c.production}});
    NxGrammar grammar(block.data(), &keywords, block.size());
    EXPECT_EQ(grammar.isOK(), c.message == 0) << c.production << " " << c.keyword;
    EXPECT_EQ(grammar.compileError().message, c.message) << c.production << " " << c.keyword;
    if (c.message != 0) {
      EXPECT_EQ(grammar.compileError().number,
                c.message == GRAMMAR_MSG_PRODUCTION_NUMBER ? c.production : c.keyword);
    }
    EXPECT_EQ(takeLastError(), c.message);
  }
}

TEST_F(GrammarCompileTest, MalformedBlocks) {
  std::vector<unsigned char> block = packBlock(productions({"goal ::= alphanum"}));
  // Cut before its end, or without the final empty text.
  for (std::size_t size : {block.size() - 1, block.size() - 2, std::size_t{3}, std::size_t{0}}) {
    NxGrammar grammar(block.data(), nullptr, size);
    EXPECT_FALSE(grammar.isOK()) << size;
    EXPECT_EQ(grammar.compileError().message, GRAMMAR_MSG_BAD_BLOCK) << size;
    EXPECT_EQ(takeLastError(), GRAMMAR_MSG_BAD_BLOCK);
  }
  unsigned char empty = 0;
  NxGrammar none(&empty, nullptr, 1);
  EXPECT_EQ(none.compileError().message, GRAMMAR_MSG_EMPTY_BLOCK);
  NxGrammar null(nullptr, nullptr);
  EXPECT_EQ(null.compileError().message, GRAMMAR_MSG_BAD_BLOCK);
  NxGrammar exact(block.data(), nullptr, block.size());
  EXPECT_TRUE(exact.isOK());
  // The array form is packed first.
  resourceElement elements[] = {{"goal ::= alphanum ,", 1000}};
  NxGrammar packed(elements, 1, nullptr);
  EXPECT_TRUE(packed.isOK());
  std::string huge(65533, 'a');
  resourceElement tooLarge[] = {{huge.c_str(), 1000}};
  NxGrammar refused(tooLarge, 1, nullptr);
  EXPECT_FALSE(refused.isOK());
  EXPECT_EQ(refused.compileError().message, GRAMMAR_MSG_BLOCK_TOO_LARGE);
}

// The FIRST list of the start production as text: "code" or "code:text", in list order.
std::string firstList(const NxGrammar& grammar) {
  NxTokenNode* node = nullptr;
  std::string out;
  grammar.getGoal()->getFirstList(&node);
  for (; node != nullptr; node = node->nextNode()) {
    if (!out.empty()) out += " ";
    out += std::to_string(node->getTokenType());
    if (node->getTokenType() == GRAMMAR_CODE_IDENTIFIER && node->getTokenString() != nullptr) {
      out += ":" + std::string(node->getTokenString());
    }
  }
  return out;
}

// The transitions of the start production's start state: "code[:text]" with "!" when ambiguous.
std::string startTransitions(const NxGrammar& grammar) {
  std::string out;
  for (NxStateTransition* t = grammar.getGoal()->getStartState()->getTransitions(); t != nullptr;
       t->getNextTransition(&t)) {
    if (!out.empty()) out += " ";
    out += std::to_string(t->getTokenType());
    if (t->getTokenType() == GRAMMAR_CODE_IDENTIFIER && t->getTokenString() != nullptr) {
      out += ":" + std::string(t->getTokenString());
    }
    if (t->isAmbiguous()) out += "!";
  }
  return out;
}

TEST_F(GrammarCompileTest, FirstListsAndAmbiguity) {
  std::vector<unsigned char> keywordBlock = sqlKeywords();
  struct Case {
    std::vector<std::string> texts;
    std::string first;
    std::string transitions;
  } cases[] = {
      // Identifiers keep their texts; a new node goes behind the first one.
      {{"goal ::= x | y | z", "x ::= ~foo", "y ::= ~bar", "z ::= ~FOO"},
       "2:foo 2:bar",
       "2:foo! 2:bar 2:FOO!"},
      // Any identifier stands for those with texts, in either order.
      {{"goal ::= ~foo A | alphanum B"}, "2", "2:foo! 2!"},
      {{"goal ::= alphanum B | ~foo A"}, "2", "2! 2:foo!"},
      {{"goal ::= ~foo A | ~bar B"}, "2:foo 2:bar", "2:foo 2:bar"},
      // The same keyword begins two alternatives; different ones do not clash.
      {{"goal ::= SELECT A | SELECT B"}, "100", "100! 100!"},
      {{"goal ::= SELECT A | FROM B"}, "100 101", "100 101"},
      // What comes behind an optional part, a "*" group, or a production that can match nothing.
      {{"goal ::= [ SELECT ] { , }* x FROM", "x ::= [ ; ] :"}, "100 30 31 35", "100 35 31 30"},
      // Literal contents clash with everything, a literal's quote with the quote terminals.
      {{"goal ::= literal-contents | FROM | literal-quote-char | '"},
       "41 33 40 101",
       "41! 101! 40! 33!"},
      {{"goal ::= ' A | \" B"}, "33 32", "33 32"},
  };
  for (const Case& c : cases) {
    NxKeywordList keywords(keywordBlock.data(), keywordBlock.size());
    std::vector<unsigned char> block = packBlock(productions(c.texts));
    NxGrammar grammar(block.data(), &keywords, block.size());
    ASSERT_TRUE(grammar.isOK()) << c.texts[0];
    EXPECT_EQ(firstList(grammar), c.first) << c.texts[0];
    EXPECT_EQ(startTransitions(grammar), c.transitions) << c.texts[0];
  }
}

TEST_F(GrammarCompileTest, StartSymbolAndRecompilation) {
  std::vector<unsigned char> first = packBlock(productions({"top ::= item { , item }*"}));
  std::vector<unsigned char> second = packBlock({{"item ::= alphanum", 1001}});
  NxGrammar grammar(first.data(), nullptr, first.size());
  EXPECT_FALSE(grammar.isOK());
  EXPECT_EQ(grammar.compileError().message, GRAMMAR_MSG_UNDEFINED);
  // changeGoal does not mend a grammar that failed before its start symbol.
  EXPECT_EQ(grammar.changeGoal("top"), NxSuccess);
  EXPECT_FALSE(grammar.isOK());
  // A later block supplies the missing production; the whole grammar is compiled anew.
  ASSERT_EQ(grammar.compile(second.data(), second.size()), NxSuccess);
  EXPECT_TRUE(grammar.isOK());
  EXPECT_STREQ(grammar.getGoal()->getName(), "top");
  std::vector<unsigned char> both =
      packBlock({{"top ::= item { , item }*", 1000}, {"item ::= alphanum", 1001}});
  NxGrammar once(both.data(), nullptr, both.size());
  ASSERT_EQ(once.changeGoal("top"), NxSuccess);
  EXPECT_EQ(startTransitions(grammar), startTransitions(once));
  EXPECT_EQ(firstList(grammar), firstList(once));

  // Naming a start symbol that does not exist keeps the previous one.
  EXPECT_EQ(grammar.changeGoal("nothing"), NxFailure);
  EXPECT_EQ(takeLastError(), GRAMMAR_MSG_NO_GOAL);
  EXPECT_STREQ(grammar.getGoal()->getName(), "top");
  EXPECT_TRUE(grammar.isOK());
  EXPECT_EQ(grammar.changeGoal("item"), NxSuccess);
  EXPECT_STREQ(grammar.getGoal()->getName(), "item");

  // A grammar without "goal" is OK once changeGoal names one of its productions.
  NxGrammar noGoal(second.data(), nullptr, second.size());
  EXPECT_FALSE(noGoal.isOK());
  EXPECT_EQ(noGoal.compileError().message, GRAMMAR_MSG_NO_GOAL);
  EXPECT_EQ(noGoal.changeGoal("item"), NxSuccess);
  EXPECT_TRUE(noGoal.isOK());
  EXPECT_EQ(noGoal.compileError().message, 0);

  // A block that cannot be read leaves the grammar unusable for good.
  std::vector<unsigned char> broken = packBlock({{"goal ::= alphanum", 1000}, {"b ::= { ,", 1001}});
  NxGrammar damaged(broken.data(), nullptr, broken.size());
  EXPECT_EQ(damaged.compileError().message, GRAMMAR_MSG_NOT_CLOSED);
  EXPECT_EQ(damaged.compile(second.data(), second.size()), NxFailure);
  EXPECT_EQ(damaged.compileError().message, GRAMMAR_MSG_DAMAGED);
  EXPECT_EQ(damaged.changeGoal("goal"), NxSuccess);
  EXPECT_FALSE(damaged.isOK());
  takeLastError();
}

TEST_F(GrammarCompileTest, LongAndDeepTextsNeedNoDeepStack) {
  // A production of 30000 items, one of 2000 alternatives and a chain of 2000 productions, each
  // calling the next as its last item: built and destroyed.
  auto name = [](int i) {
    std::string n = "p-";
    for (; i > 0; i /= 26) n += static_cast<char>('a' + i % 26);
    return n;
  };
  std::string items = "goal ::=";
  std::string alternatives = "x ::= ,";
  for (int i = 0; i < 30000; ++i) items += " ,";
  for (int i = 0; i < 2000; ++i) alternatives += " | ;";
  items += " x " + name(1);
  std::vector<std::string> texts{items, alternatives};
  for (int i = 1; i < 2000; ++i) texts.push_back(name(i) + " ::= " + name(i + 1) + " ; | ;");
  texts.push_back(name(2000) + " ::= ;");
  std::vector<unsigned char> block = packBlock(productions(texts));
  NxGrammar grammar(block.data(), nullptr, block.size());
  EXPECT_TRUE(grammar.isOK());
  EXPECT_EQ(grammar.compileError().message, 0);
}

}  // namespace
