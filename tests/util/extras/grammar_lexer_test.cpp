// The packed block, the keyword list and the grammar lexer.
#include "extras/grammar_lexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "grammar_fixture.h"

namespace {

// Checks the packed block format, the keyword lookup and the grammar lexer by comparing results
// with tables of expected codes and texts. Tok holds a token's code and its own copy of the text,
// so tokens stay comparable after the lexer's buffer is gone. Whole texts go through lex, while
// tests of unget, save and restore drive one lexer with next and look at its current token with
// peek. Those tests depend on the order of their calls, since each step starts from the state the
// previous one left.
struct Tok {
  std::int16_t code;
  std::string text;
  bool operator==(const Tok& o) const { return code == o.code && text == o.text; }
};

// Lets a failed EXPECT_EQ print tokens in readable form; the code is a 16-bit integer, so it
// appears as a number.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.code << ", \"" << t.text << "\"}";
}

// Lexes a copy of the text up to the end code; a token that cannot be mapped ends the list with
// {-1, its text}.
std::vector<Tok> lex(const std::string& text, NxKeywordList* keywords = nullptr,
                     bool quotes = true) {
  // The buffer ends right after the NUL, so a read past the terminator leaves the allocation,
  // where a memory checker can notice it.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[text.size() + 1]);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  NxLexer lexer(copy.get(), keywords);
  if (!quotes) lexer.setQuoteChars(0, 0, 0);
  std::vector<Tok> tokens;
  // The bound ends the loop even if the lexer never gives the end code. The densest case is an
  // empty literal: two characters give four tokens, and the bound allows seven rounds.
  for (std::size_t guard = 0; guard <= 2 * text.size() + 2; ++guard) {
    std::int16_t code = -2;
    const char* t = nullptr;
    if (lexer.nextToken(&code, &t) != NxSuccess) {
      // The starting value -2 shows that a failing call still writes the code, as 0. The text must
      // be set too, because a string is built from it; -1 is this helper's own mark.
      EXPECT_EQ(code, 0);
      tokens.push_back({-1, t});
      break;
    }
    tokens.push_back({code, t});
    if (code == GRAMMAR_CODE_END) break;
  }
  return tokens;
}

// Moves the lexer on by one token. A null text becomes "(null)", so the comparison reports it
// instead of building a string from a null pointer.
Tok next(NxLexer& lexer) {
  std::int16_t code = -2;
  const char* text = nullptr;
  EXPECT_EQ(lexer.nextToken(&code, &text), NxSuccess);
  return {code, text != nullptr ? text : "(null)"};
}

// Gives the token the lexer stands on, the one last returned or restored, not the one that comes
// next. The const reference shows that looking does not move the lexer.
Tok peek(const NxLexer& lexer) {
  std::int16_t code = -2;
  const char* text = nullptr;
  lexer.peekCode(&code, &text);
  return {code, text};
}

using PackedBlockTest = GrammarTest;
using KeywordListTest = GrammarTest;
using LexerTest = GrammarTest;

TEST_F(PackedBlockTest, SizeIsCheckedAgainstTheLimit) {
  // The first entry takes 2 + 1 + 2 = 5 bytes, the second 1 + 1 + 2 = 4, and the final empty text
  // 1, which makes 10.
  std::vector<unsigned char> block = packBlock({{"ab", 0x1234}, {"c", 7}});
  ASSERT_EQ(block.size(), 10u);
  std::size_t size = 99;
  EXPECT_EQ(packedBlockSize(block.data(), block.size(), &size), NxSuccess);
  EXPECT_EQ(size, 10u);
  // Without a limit the size comes from the final empty text alone.
  EXPECT_EQ(packedBlockSize(block.data(), NxPackedUnbounded, &size), NxSuccess);
  EXPECT_EQ(size, 10u);
  // One short of the end: the final empty text is missing; cut inside a number; cut inside a text.
  struct Case {
    std::size_t limit;
    // On failure the size is the offset where the unfinished entry begins. The entries start at 0
    // and 5 and the end stands at 9, so a limit of 8 breaks at 5 and a limit of 4 at 0.
    std::size_t breaksAt;
  } cases[] = {{9, 9}, {8, 5}, {6, 5}, {5, 5}, {4, 0}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(packedBlockSize(block.data(), c.limit, &size), NxFailure) << c.limit;
    EXPECT_EQ(size, c.breaksAt) << c.limit;
  }
  EXPECT_EQ(packedBlockSize(nullptr, 10, &size), NxFailure);
  unsigned char empty = 0;
  EXPECT_EQ(packedBlockSize(&empty, 1, &size), NxSuccess);
  EXPECT_EQ(size, 1u);

  const unsigned char* at = block.data();
  const char* text = nullptr;
  std::uint16_t number = 0;
  // Each call returns the place of the following entry, which has to be passed to the next call;
  // null means the final empty text was reached.
  ASSERT_NE(at = packedNextEntry(at, &text, &number), nullptr);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(number, 0x1234);
  ASSERT_NE(at = packedNextEntry(at, &text, &number), nullptr);
  EXPECT_STREQ(text, "c");
  EXPECT_EQ(number, 7);
  EXPECT_EQ(packedNextEntry(at, &text, &number), nullptr);
}

// Lengths 65532 and 65533 need 65536 and 65537 bytes, which would wrap to 0 and 1 in 16 bits, so
// the sum has to be checked in a wider type.
TEST_F(PackedBlockTest, PackingArraysStopsAt65535Bytes) {
  // 1 byte for the end, 3 per entry and the text: a text of 65531 bytes fills exactly 65535.
  for (std::size_t length : {65531u, 65532u, 65533u}) {
    std::string text(length, 'k');
    resourceElement element{text.c_str(), 0xBEEF};
    // The pointer and the size start with values that are neither null nor zero, so the failing
    // cases prove that both are reset.
    unsigned char* block = reinterpret_cast<unsigned char*>(1);
    std::size_t size = 1;
    NxStatus status = packResourceElements(&element, 1, &block, &size);
    if (length == 65531) {
      ASSERT_EQ(status, NxSuccess);
      ASSERT_EQ(size, 65535u);
      EXPECT_EQ(std::memcmp(block, text.data(), length), 0);
      EXPECT_EQ(block[length], 0);
      EXPECT_EQ(block[length + 1], 0xEF);
      EXPECT_EQ(block[length + 2], 0xBE);
      EXPECT_EQ(block[length + 3], 0);
      // A successful call hands the block to the caller, who releases it with ramFree.
      ramFree(block);
    } else {
      EXPECT_EQ(status, NxFailure) << length;
      EXPECT_EQ(block, nullptr);
      EXPECT_EQ(size, 0u);
    }
  }
  // Many small entries whose sizes add up past the limit.
  std::vector<resourceElement> many(16384, resourceElement{"ab", 1});
  unsigned char* block = nullptr;
  std::size_t size = 0;
  // Each entry takes 2 + 3 = 5 bytes, so 13106 of them and the end give 65531, and one more entry
  // passes the limit. The count, not the length of the array, decides how many are read.
  ASSERT_EQ(packResourceElements(many.data(), 13106, &block, &size), NxSuccess);
  EXPECT_EQ(size, 1u + 5 * 13106);
  ramFree(block);
  EXPECT_EQ(packResourceElements(many.data(), 13107, &block, &size), NxFailure);  // 65536 bytes

  // No entries give the end alone; a missing or empty text is refused.
  ASSERT_EQ(packResourceElements(nullptr, 0, &block, &size), NxSuccess);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(block[0], 0);
  ramFree(block);
  resourceElement bad[] = {{"a", 1}, {nullptr, 2}};
  EXPECT_EQ(packResourceElements(bad, 2, &block, &size), NxFailure);
  // An empty text in the middle would read as the end of the block and hide "b" behind it.
  resourceElement empty[] = {{"a", 1}, {"", 2}, {"b", 3}};
  EXPECT_EQ(packResourceElements(empty, 3, &block, &size), NxFailure);
}

TEST_F(KeywordListTest, LookupExactAndWithoutCase) {
  // "SELECT" and "select" differ only in case. An exact lookup of "select" finds 102, while a
  // lookup without case takes the first match in block order, 100.
  std::vector<unsigned char> block = packBlock({{"SELECT", 100}, {"From", 101}, {"select", 102}});
  NxKeywordList list(block.data(), block.size());
  ASSERT_TRUE(list.isOK());
  EXPECT_TRUE(list.exactMatch());
  struct Case {
    const char* text;
    bool exact;
    int number;  // -1: not found
  } cases[] = {{"SELECT", true, 100},  {"select", true, 102}, {"Select", true, -1},
               {"From", true, 101},    {"FROM", true, -1},    {"select", false, 100},
               {"sElEcT", false, 100}, {"from", false, 101},  {"SELEC", false, -1},
               {"SELECTS", false, -1}, {"", false, -1}};
  for (const Case& c : cases) {
    list.setExactMatch(c.exact);
    // 7 is not the number of a keyword here, so finding it unchanged shows that a failed lookup
    // leaves the output alone.
    std::uint16_t number = 7;
    NxStatus status = list.lookup(c.text, &number);
    EXPECT_EQ(status, c.number < 0 ? NxFailure : NxSuccess) << c.text;
    EXPECT_EQ(number, c.number < 0 ? 7 : c.number) << c.text;
  }
  std::uint16_t number = 0;
  EXPECT_EQ(list.lookup(nullptr, &number), NxFailure);

  // The list keeps its own copy.
  block.assign(block.size(), 0);
  // In the zeroed block the first text is empty, so a list that still read the caller's bytes
  // would find nothing.
  list.setExactMatch(true);
  EXPECT_EQ(list.lookup("SELECT", &number), NxSuccess);

  NxKeywordList empty;
  EXPECT_TRUE(empty.isOK());
  EXPECT_EQ(empty.lookup("SELECT", &number), NxFailure);

  // A block cut before its end is refused and leaves an empty list.
  std::vector<unsigned char> cut = packBlock({{"SELECT", 100}});
  // The entry itself is whole; the one byte cut off is the final empty text.
  NxKeywordList broken(cut.data(), cut.size() - 1);
  EXPECT_FALSE(broken.isOK());
  EXPECT_EQ(broken.block(), nullptr);
  EXPECT_EQ(broken.lookup("SELECT", &number), NxFailure);
}

TEST_F(LexerTest, TokenCodes) {
  std::vector<unsigned char> block = packBlock({{"SELECT", 100}});
  NxKeywordList keywords(block.data(), block.size());
  keywords.setExactMatch(false);
  // Operators come out one character at a time, so "<=" gives 34 and 23. Both quotes of a closed
  // literal get 40 and its contents are still split into words and keywords, with blanks kept when
  // nothing else is inside. A doubled quote within gives two 33s. An unclosed literal is one token
  // of code 4 that includes its opening quote, and with quote characters off each quote is a plain
  // 33 or its like.
  struct Case {
    std::string text;
    std::vector<Tok> tokens;
    bool quotes = true;
  } cases[] = {
      {"a<=b", {{2, "a"}, {34, "<"}, {23, "="}, {2, "b"}, {1, ""}}},
      {"(+)", {{18, "("}, {22, "+"}, {19, ")"}, {1, ""}}},
      {"x || y -- z",
       {{2, "x"}, {24, "|"}, {24, "|"}, {2, "y"}, {20, "-"}, {20, "-"}, {2, "z"}, {1, ""}}},
      {"!= <> >= =* **",
       {{10, "!"},
        {23, "="},
        {34, "<"},
        {36, ">"},
        {36, ">"},
        {23, "="},
        {23, "="},
        {17, "*"},
        {17, "*"},
        {17, "*"},
        {1, ""}}},
      {"select Select x", {{100, "select"}, {100, "Select"}, {2, "x"}, {1, ""}}},
      {"3.5", {{5, "3"}, {37, "."}, {5, "5"}, {1, ""}}},
      {"~", {{8, "~"}, {1, ""}}},
      {"\\", {{25, "\\"}, {1, ""}}},
      {"_a _", {{2, "_a"}, {2, "_"}, {1, ""}}},
      {"'abc'", {{40, "'"}, {2, "abc"}, {40, "'"}, {1, ""}}},
      {"''", {{40, "'"}, {2, ""}, {40, "'"}, {1, ""}}},
      {"' '", {{40, "'"}, {2, " "}, {40, "'"}, {1, ""}}},
      {"\"a<=b\" `c`",
       {{40, "\""},
        {2, "a"},
        {34, "<"},
        {23, "="},
        {2, "b"},
        {40, "\""},
        {40, "`"},
        {2, "c"},
        {40, "`"},
        {1, ""}}},
      {"'it''s'", {{40, "'"}, {2, "it"}, {33, "'"}, {33, "'"}, {2, "s"}, {40, "'"}, {1, ""}}},
      {"'select'", {{40, "'"}, {100, "select"}, {40, "'"}, {1, ""}}},
      {"'abc", {{4, "'abc"}, {1, ""}}},
      {"'abc'", {{33, "'"}, {2, "abc"}, {33, "'"}, {1, ""}}, false},
      {"~ ` ! @ # $ % ^ & * ( ) - + = | \\ { [ } ] : ; \" ' < , > . ? /",
       {{8, "~"},   {9, "`"},  {10, "!"}, {11, "@"}, {12, "#"}, {13, "$"}, {14, "%"}, {15, "^"},
        {16, "&"},  {17, "*"}, {18, "("}, {19, ")"}, {20, "-"}, {22, "+"}, {23, "="}, {24, "|"},
        {25, "\\"}, {26, "{"}, {27, "["}, {28, "}"}, {29, "]"}, {30, ":"}, {31, ";"}, {32, "\""},
        {33, "'"},  {34, "<"}, {35, ","}, {36, ">"}, {37, "."}, {38, "?"}, {39, "/"}, {1, ""}},
       false},
      {"", {{1, ""}}},
      {"a \x01", {{2, "a"}, {-1, "\x01"}}},
      {"'a\x02'", {{40, "'"}, {2, "a"}, {-1, "\x02"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lex(c.text, &keywords, c.quotes), c.tokens) << c.text;
  }
  // The lexer matches through this same list, so the setting alone turns "select" into an ordinary
  // word of code 2.
  keywords.setExactMatch(true);
  EXPECT_EQ(lex("select SELECT", &keywords),
            (std::vector<Tok>{{2, "select"}, {100, "SELECT"}, {1, ""}}));
}

TEST_F(LexerTest, UngetStepsBackOneToken) {
  const unsigned char text[] = "a<=b 'q' c";
  NxLexer lexer(text, nullptr);
  EXPECT_EQ(next(lexer), (Tok{2, "a"}));
  EXPECT_EQ(next(lexer), (Tok{34, "<"}));
  lexer.ungetToken();
  EXPECT_EQ(next(lexer), (Tok{34, "<"}));
  EXPECT_EQ(next(lexer), (Tok{23, "="}));
  lexer.ungetToken();
  lexer.ungetToken();  // only one step
  // If the second unget had gone back further, this would be "<" again.
  EXPECT_EQ(next(lexer), (Tok{23, "="}));
  EXPECT_EQ(next(lexer), (Tok{2, "b"}));
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  lexer.ungetToken();
  // Ungetting a quote also takes back the change of literal state it caused: the opening quote
  // leaves the literal here, and the closing one enters it again below.
  EXPECT_FALSE(lexer.inLiteral());
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  EXPECT_TRUE(lexer.inLiteral());
  EXPECT_EQ(next(lexer), (Tok{2, "q"}));
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  EXPECT_FALSE(lexer.inLiteral());
  lexer.ungetToken();
  EXPECT_TRUE(lexer.inLiteral());
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  EXPECT_EQ(next(lexer), (Tok{2, "c"}));
  EXPECT_EQ(next(lexer), (Tok{1, ""}));
  lexer.ungetToken();
  // The end token can be stepped back over like others, and reading on at the end repeats it.
  EXPECT_EQ(next(lexer), (Tok{1, ""}));
  EXPECT_EQ(next(lexer), (Tok{1, ""}));
}

TEST_F(LexerTest, TokenPositions) {
  const unsigned char text[] = "ab <= 'x y'";
  NxLexer lexer(text, nullptr);
  std::vector<std::uint32_t> positions;
  // Seven tokens stop just before the end token. Positions are offsets of each token's first
  // character with blanks counted, so "=" is at 4 and the opening quote at 6.
  for (int i = 0; i < 7; ++i) {
    next(lexer);
    positions.push_back(lexer.tokenPosition());
  }
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 3, 4, 6, 7, 9, 10}));
}

TEST_F(LexerTest, SaveAndRestore) {
  // Inside a literal, through its closing quote and beyond.
  {
    const unsigned char text[] = "'a b' c";
    NxLexer lexer(text, nullptr);
    EXPECT_EQ(next(lexer), (Tok{40, "'"}));
    EXPECT_EQ(next(lexer), (Tok{2, "a"}));
    NxLexerPosition saved;
    ASSERT_EQ(lexer.savePosition(&saved), NxSuccess);
    EXPECT_EQ(next(lexer), (Tok{2, "b"}));
    EXPECT_EQ(next(lexer), (Tok{40, "'"}));
    EXPECT_EQ(next(lexer), (Tok{2, "c"}));
    EXPECT_FALSE(lexer.inLiteral());
    ASSERT_EQ(lexer.restorePosition(saved), NxSuccess);
    // The literal state is part of the saved position. It was false just before the restore, and
    // the last quote must again be read as the closing one.
    EXPECT_TRUE(lexer.inLiteral());
    EXPECT_EQ(peek(lexer), (Tok{2, "a"}));
    EXPECT_EQ(next(lexer), (Tok{2, "b"}));
    EXPECT_EQ(next(lexer), (Tok{40, "'"}));
    EXPECT_EQ(next(lexer), (Tok{2, "c"}));
    EXPECT_EQ(next(lexer), (Tok{1, ""}));
  }
  // In the middle of a split operator, and back again from the end.
  {
    const unsigned char text[] = "x <= y";
    NxLexer lexer(text, nullptr);
    EXPECT_EQ(next(lexer), (Tok{2, "x"}));
    EXPECT_EQ(next(lexer), (Tok{34, "<"}));
    NxLexerPosition saved;
    ASSERT_EQ(lexer.savePosition(&saved), NxSuccess);
    // The position carries the current token as well as the place in the text, which is how peek
    // can answer after a restore without reading anything.
    EXPECT_EQ(saved.code(), 34);
    EXPECT_STREQ(saved.text(), "<");
    EXPECT_EQ(next(lexer), (Tok{23, "="}));
    EXPECT_EQ(next(lexer), (Tok{2, "y"}));
    EXPECT_EQ(next(lexer), (Tok{1, ""}));
    ASSERT_EQ(lexer.restorePosition(saved), NxSuccess);
    EXPECT_EQ(peek(lexer), (Tok{34, "<"}));
    EXPECT_EQ(next(lexer), (Tok{23, "="}));
    EXPECT_EQ(next(lexer), (Tok{2, "y"}));
    // Restoring does not use the position up; the same one works a second time.
    ASSERT_EQ(lexer.restorePosition(saved), NxSuccess);
    EXPECT_EQ(next(lexer), (Tok{23, "="}));
  }
}

TEST_F(LexerTest, LiteralContentsTakenWhole) {
  const unsigned char text[] = "'a  b''c' d";
  NxLexer lexer(text, nullptr);
  const char* contents = nullptr;
  EXPECT_EQ(lexer.takeLiteralContents(&contents), NxFailure);  // outside a literal
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  EXPECT_EQ(next(lexer), (Tok{2, "a"}));
  NxLexerPosition inside;
  ASSERT_EQ(lexer.savePosition(&inside), NxSuccess);
  // The contents run from just behind the opening quote, although "a" has already been read. The
  // taken text becomes the current token with code 41, and the closing quote is left to be read
  // next.
  ASSERT_EQ(lexer.takeLiteralContents(&contents), NxSuccess);
  EXPECT_STREQ(contents, "a  b''c");  // as written: doubled quotes stay doubled
  EXPECT_EQ(peek(lexer), (Tok{41, "a  b''c"}));
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  EXPECT_EQ(next(lexer), (Tok{2, "d"}));
  // Back inside the literal, before the contents were taken.
  ASSERT_EQ(lexer.restorePosition(inside), NxSuccess);
  // Restoring undoes the taking as well: the current token is the word "a" again and reading goes
  // on word by word.
  EXPECT_EQ(peek(lexer), (Tok{2, "a"}));
  EXPECT_EQ(next(lexer), (Tok{2, "b"}));

  // An empty literal gives empty contents.
  const unsigned char empty[] = "''";
  NxLexer second(empty, nullptr);
  EXPECT_EQ(next(second), (Tok{40, "'"}));
  ASSERT_EQ(second.takeLiteralContents(&contents), NxSuccess);
  EXPECT_STREQ(contents, "");
  EXPECT_EQ(next(second), (Tok{40, "'"}));
  EXPECT_EQ(next(second), (Tok{1, ""}));
}

TEST_F(LexerTest, AddedWordCharacters) {
  const unsigned char text[] = "$ab-c d$ 'x-y'";
  NxLexer lexer(text, nullptr);
  // "$" may begin a word and "-" may stand inside one. So "$ab-c" is a single word, but "d$"
  // splits in two, because "$" cannot continue a word. The same rules hold inside a literal.
  ASSERT_EQ(lexer.setValidChars("$", "-", nullptr), NxSuccess);
  EXPECT_EQ(next(lexer), (Tok{2, "$ab-c"}));
  EXPECT_EQ(next(lexer), (Tok{2, "d"}));
  EXPECT_EQ(next(lexer), (Tok{2, "$"}));
  EXPECT_EQ(next(lexer), (Tok{40, "'"}));
  EXPECT_EQ(next(lexer), (Tok{2, "x-y"}));
}

TEST_F(LexerTest, Utf8Identifiers) {
  // The character set has to be switched before lexing, so that the bytes C3 AF and C3 A9 count as
  // single letters.
  useUtf8();
  // Identifiers of several-byte characters, also at their start.
  EXPECT_EQ(lex("na\xC3\xAFve x"), (std::vector<Tok>{{2, "na\xC3\xAFve"}, {2, "x"}, {1, ""}}));
  // The word both begins and ends with a two-byte letter. When adding texts, note that a hex
  // escape swallows following hex digits; "t" is not one, so it ends the escape here.
  EXPECT_EQ(lex("\xC3\xA9t\xC3\xA9"), (std::vector<Tok>{{2, "\xC3\xA9t\xC3\xA9"}, {1, ""}}));
}

}  // namespace
