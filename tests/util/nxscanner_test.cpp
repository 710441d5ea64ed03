/*
 * Checks a tokenizer that walks a text by position and reports each token's type, text and offset.
 * scan() collects a whole token stream for the case tables, while the later tests keep one scanner
 * over several calls, because token reading, delimited values and phrase matching all move the
 * same position. The last test edits the scanned NxString through changeToken() and insertToken();
 * that can move its buffer, so pointers and positions are checked again after the edits.
 */
#include "parse/nxscanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text_fixture.h"

namespace {

// Holds its own copy of the text, so a token stays valid after scan() has released the scanner and
// its block.
struct Tok {
  std::uint32_t type;
  std::string text;
  std::uint32_t position;
  bool operator==(const Tok& o) const {
    return type == o.type && text == o.text && position == o.position;
  }
};

// Lets gtest print readable tokens when a comparison of streams fails.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.type << ", \"" << t.text << "\", " << t.position << "}";
}

// Settings of one scan.
struct Settings {
  bool comments = false;
  std::uint32_t grouping = 0;
  std::uint32_t searchType = NxScanner::SearchTokens;
  bool quotesOff = false;
  bool decimalsOff = false;
};

// Scans a copy of `text` held in a block of exactly its size (so that the sanitizers see a read
// past its end) and lists the tokens up to and including the end token.
std::vector<Tok> scan(const std::string& text, const Settings& s = {}) {
  std::unique_ptr<char[]> block(new char[text.size() + 1]);
  std::memcpy(block.get(), text.data(), text.size());
  NxScanner scanner(block.get(), static_cast<std::uint32_t>(text.size()));
  scanner.setCommentMode(s.comments);
  scanner.m_grouping = s.grouping;
  // Three zeros leave no quote character, so a ' comes back as an ordinary one-character token of
  // type 39.
  if (s.quotesOff) scanner.setQuoteChars(0, 0, 0);
  if (s.decimalsOff) scanner.setDecimalMode(false);
  std::vector<Tok> tokens;
  NxToken token;
  // Each token before the end token takes at least one byte, so this many rounds suffice; the
  // bound stops the loop if the scanner ever stands still.
  for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
    std::uint32_t type = scanner.getToken(token, s.searchType);
    EXPECT_EQ(type, token.type());
    EXPECT_LE(token.position() + token.length(), text.size());
    tokens.push_back(
        {type, std::string(token.text() ? token.text() : "", token.length()), token.position()});
    if (type == TOKEN_END) break;
  }
  return tokens;
}

// Builds the type of an operator: one character stands for itself, two give first * 256 + second,
// so "<=" is 60 * 256 + 61 = 15421. The casts keep bytes above 127 from becoming negative.
constexpr std::uint32_t op(char a, char b = 0) {
  return b == 0 ? static_cast<unsigned char>(a)
                : static_cast<unsigned char>(a) * 256u + static_cast<unsigned char>(b);
}

using ScannerTest = TextTest;

TEST_F(ScannerTest, TokenStreams) {
  Settings comments;
  comments.comments = true;
  // Grouping turns a bracketed stretch into one token, type 3 when closed and type 4 when the text
  // ends first. Nested parentheses are counted and quoted ones are not, so "(a,')')" closes at its
  // last character.
  Settings parens;
  parens.grouping = NxScanner::GroupParens;
  Settings braces;
  braces.grouping = NxScanner::GroupBraces;
  // A word may contain a hyphen, so "b-c" is one token of type 6, but a slash still separates.
  Settings words;
  words.searchType = NxScanner::SearchWords;
  // Names accept # and $, but a dot still splits them: "x.y" gives three tokens.
  Settings names;
  names.searchType = NxScanner::SearchNames;
  Settings noQuotes;
  noQuotes.quotesOff = true;
  // A decimal number has type 5 if anything follows it, even a blank, and type 9 if the text stops
  // right behind it: "1.5)" gives 5 and "1.5" gives 9. A whole number at the end, as in "x<=5",
  // stays 5.
  struct Case {
    std::string text;
    Settings settings;
    // The list closes with the end token, type 1, which has no text and sits at the length of the
    // text.
    std::vector<Tok> tokens;
  } cases[] = {
      {"SELECT a,'it''s' FROM t",
       {},
       {{2, "SELECT", 0},
        {2, "a", 7},
        {44, ",", 8},
        {3, "'it''s'", 9},
        {2, "FROM", 17},
        {2, "t", 22},
        {1, "", 23}}},
      {"x<=5", {}, {{2, "x", 0}, {15421, "<=", 1}, {5, "5", 3}, {1, "", 4}}},
      {"a<>b", {}, {{2, "a", 0}, {15422, "<>", 1}, {2, "b", 3}, {1, "", 4}}},
      {"a=*b", {}, {{2, "a", 0}, {15658, "=*", 1}, {2, "b", 3}, {1, "", 4}}},
      {"1.5)", {}, {{5, "1.5", 0}, {41, ")", 3}, {1, "", 4}}},
      {"1.5", {}, {{9, "1.5", 0}, {1, "", 3}}},
      {".5 ", {}, {{5, ".5", 0}, {1, "", 3}}},
      {"1.5", {.decimalsOff = true}, {{5, "1", 0}, {46, ".", 1}, {5, "5", 2}, {1, "", 3}}},
      {"--x", {}, {{11565, "--", 0}, {2, "x", 2}, {1, "", 3}}},
      {"--x", comments, {{11, "--x", 0}, {1, "", 3}}},
      {"a -- note\nb", comments, {{2, "a", 0}, {11, "-- note", 2}, {2, "b", 10}, {1, "", 11}}},
      {"/* a */b /*/ x",
       comments,
       {{11, "/* a */", 0}, {2, "b", 7}, {11, "/*/ x", 9}, {1, "", 14}}},
      {"'abc", {}, {{4, "'abc", 0}, {1, "", 4}}},
      {"\"a\"\"b\" `c`", {}, {{3, "\"a\"\"b\"", 0}, {3, "`c`", 7}, {1, "", 10}}},
      {"'a'", noQuotes, {{39, "'", 0}, {2, "a", 1}, {39, "'", 2}, {1, "", 3}}},
      {"(a,(b))", parens, {{3, "(a,(b))", 0}, {1, "", 7}}},
      {"(a,')')", parens, {{3, "(a,')')", 0}, {1, "", 7}}},
      {"(a", parens, {{4, "(a", 0}, {1, "", 2}}},
      {"(+)", {}, {{12, "(+)", 0}, {1, "", 3}}},
      {"(a", {}, {{40, "(", 0}, {2, "a", 1}, {1, "", 2}}},
      {"{fn x}", braces, {{3, "{fn x}", 0}, {1, "", 6}}},
      {"{fn x}", {}, {{123, "{", 0}, {2, "fn", 1}, {2, "x", 4}, {125, "}", 5}, {1, "", 6}}},
      {"a_1 _b 2x", {}, {{2, "a_1", 0}, {2, "_b", 4}, {5, "2", 7}, {2, "x", 8}, {1, "", 9}}},
      {"caf\xe9 x", {}, {{2, "caf\xe9", 0}, {2, "x", 5}, {1, "", 6}}},  // 1252 letter
      {"a||b!=c",
       {},
       {{2, "a", 0},
        {op('|', '|'), "||", 1},
        {2, "b", 3},
        {op('!', '='), "!=", 4},
        {2, "c", 6},
        {1, "", 7}}},
      {"? ~ \\", {}, {{63, "?", 0}, {10, "~", 2}, {10, "\\", 4}, {1, "", 5}}},
      {std::string("a\0b", 3),
       {},
       {{2, "a", 0}, {0, std::string(1, '\0'), 1}, {2, "b", 2}, {1, "", 3}}},
      {" \t\r\n ", {}, {{1, "", 5}}},
      {"", {}, {{1, "", 0}}},
      {"a/b-c d", words, {{6, "a", 0}, {47, "/", 1}, {6, "b-c", 2}, {6, "d", 6}, {1, "", 7}}},
      {"#t$1 x.y", names, {{7, "#t$1", 0}, {7, "x", 5}, {46, ".", 6}, {7, "y", 7}, {1, "", 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    EXPECT_EQ(scan(c.text, c.settings), c.tokens);
  }
}

TEST_F(ScannerTest, DoubleByteAndUtf8Characters) {
  useCodePage(932);
  // A lead byte and its trail byte (here a "'" would be no quote) form one character; a lead
  // byte as the very last byte counts as one byte and the token stays inside the text.
  EXPECT_EQ(scan("\x82\xa0x \x82"),
            (std::vector<Tok>{{2, "\x82\xa0x", 0}, {2, "\x82", 4}, {1, "", 5}}));
  // The second quote is taken as the trail byte of \x82, so nothing closes the literal and all 3
  // bytes form an unterminated string, type 4.
  EXPECT_EQ(scan("'\x82'"), (std::vector<Tok>{{4, "'\x82'", 0}, {1, "", 3}}));
  // The ideographic space separates tokens.
  EXPECT_EQ(scan("\x81\x40"
                 "b"),
            (std::vector<Tok>{{2, "b", 2}, {1, "", 3}}));

  useCodePage(1252);
  useUtf8();
  // Whole UTF-8 characters belong to identifiers, also one cut off by the end of the text.
  EXPECT_EQ(scan("\xc3\xa9t\xc3\xa9 x\xe3\x81\x82"),
            (std::vector<Tok>{{2, "\xc3\xa9t\xc3\xa9", 0}, {2, "x\xe3\x81\x82", 6}, {1, "", 10}}));
  EXPECT_EQ(scan("a\xe3\x81"), (std::vector<Tok>{{2, "a\xe3\x81", 0}, {1, "", 3}}));
}

TEST_F(ScannerTest, PositionsUnGetAndTokensByPosition) {
  NxScanner scanner("ab cd");
  NxToken first, token;
  scanner.getToken(first);
  scanner.getToken(token);
  EXPECT_EQ(scanner.getToken(token), TOKEN_END);
  EXPECT_EQ(scanner.getToken(token), TOKEN_END);  // and stays there
  // Goes back to the start of the given token, however many tokens were read since, and also
  // leaves the end state.
  scanner.unGetToken(first);
  EXPECT_EQ(scanner.getToken(token), TOKEN_IDENTIFIER);
  EXPECT_EQ(std::string(token.text(), token.length()), "ab");

  // This form takes an offset and a length instead of scanning: from offset 1 only 4 of the 99
  // bytes exist.
  scanner.getToken(token, 1, 99);  // cut to the text
  EXPECT_EQ(token.type(), TOKEN_NONE);
  EXPECT_EQ(std::string(token.text(), token.length()), "b cd");
  EXPECT_EQ(scanner.position(), 2u);  // unmoved

  // Restarting keeps the settings, turns decimals back on and clears the end state.
  scanner.setCommentMode(true);
  scanner.setDecimalMode(false);
  scanner.setScanString("--c\n1.5", 7);
  EXPECT_EQ(scanner.getToken(token), TOKEN_COMMENT);
  // This type proves that decimals are on again; with them off the token would be just "1".
  EXPECT_EQ(scanner.getToken(token), TOKEN_DECIMAL_AT_END);
}

TEST_F(ScannerTest, DelimitedValuesAndLists) {
  NxScanner scanner("  a b , c");
  NxToken token;
  EXPECT_EQ(scanner.getDelimitedToken(token, ','), TOKEN_DELIMITED);
  EXPECT_EQ(std::string(token.text(), token.length()), "a b");
  // The delimiter is left unread and must be taken as a token of its own before the next value is
  // requested. Blanks around a value are dropped, those inside it stay.
  EXPECT_EQ(scanner.getToken(token), 44u);
  EXPECT_EQ(scanner.getDelimitedToken(token, ','), TOKEN_DELIMITED);
  EXPECT_EQ(std::string(token.text(), token.length()), "c");
  EXPECT_EQ(scanner.getDelimitedToken(token, ','), TOKEN_END);

  // A list has one value more than it has separating commas, so an empty text gives one empty
  // value and "a," gives two. Commas inside quotes do not separate, and those inside brackets do
  // unless the grouping covers that kind of bracket. An unclosed quote takes the whole rest.
  struct Case {
    std::string text;
    std::uint32_t grouping;
    std::vector<std::string> values;
  } cases[] = {
      {"", 0, {""}},
      {"a,", 0, {"a", ""}},
      {",,x", 0, {"", "", "x"}},
      {"'a,b' , \"c,'d\",e", 0, {"'a,b'", "\"c,'d\"", "e"}},
      {"f(a,b),g", NxScanner::GroupParens, {"f(a,b)", "g"}},
      {"f(a,b),g", 0, {"f(a", "b)", "g"}},
      {"{a,b},c", NxScanner::GroupBraces, {"{a,b}", "c"}},
      {"x,'unterminated,y", 0, {"x", "'unterminated,y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    // Both list functions must produce the same values for each case.
    for (bool copies : {false, true}) {
      std::string text = c.text;
      NxScanner list(text.data(), static_cast<std::uint32_t>(text.size()));
      list.m_grouping = c.grouping;
      NxArray array;
      ASSERT_EQ(copies ? list.parseListNxString(&array, ',') : list.parseList(&array, ','),
                NxSuccess);
      EXPECT_TRUE(array.flags() & NxArray::OwnsObjects);
      std::vector<std::string> values;
      for (std::uint32_t i = 0; i < array.count(); ++i) {
        auto* v = static_cast<NxSubString*>(array.at(i));
        values.emplace_back(v->text() ? v->text() : "", v->length());
      }
      EXPECT_EQ(values, c.values);
    }
  }
  // A full array is emptied first; running out of memory is reported.
  NxScanner list("a,b,c");
  NxArray array;
  ASSERT_EQ(list.parseList(&array, ','), NxSuccess);
  // Fails the first allocation, then the second, and so on. Once a run finishes without reaching
  // its nth allocation, no failure was injected, and that run must succeed with all three values.
  for (std::uint32_t n = 1;; ++n) {
    // The previous round moved the position, so the text is set again. The array is not reset
    // here, because emptying it is the job of the call under test.
    list.setScanString("a,b,c", 5);
    std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    NxStatus status = list.parseListNxString(&array, ',');
    bool injected = ramTestFailures() != before;
    ramTestFailNth(0);
    if (!injected) {
      EXPECT_EQ(status, NxSuccess);
      EXPECT_EQ(array.count(), 3u);
      break;
    }
    EXPECT_EQ(status, NxFailure);
    ASSERT_LT(n, 50u);
  }
}

TEST_F(ScannerTest, PhraseMatching) {
  {
    NxScanner scanner("ORDER by x");
    NxToken token, next;
    scanner.getToken(token);
    // The case differs, so the match fails and the position stays at 5, ready for the next
    // attempt.
    EXPECT_EQ(scanner.isEqual(token, "ORDER BY"), 0);
    EXPECT_EQ(scanner.position(), 5u);
    // A match widens the token over the whole phrase and moves the position behind it, from 5 to
    // 8.
    EXPECT_EQ(scanner.isEqualCi(token, "ORDER BY"), 1);
    EXPECT_EQ(std::string(token.text(), token.length()), "ORDER by");
    EXPECT_EQ(scanner.position(), 8u);
    scanner.getToken(next);
    EXPECT_EQ(std::string(next.text(), next.length()), "x");
  }
  {
    // Failing mid-phrase (the text ends before "y") restores the position.
    NxScanner scanner("ORDER x");
    NxToken token, next;
    scanner.getToken(token);
    EXPECT_EQ(scanner.isEqualCi(token, "order x y"), 0);
    EXPECT_EQ(token.length(), 5u);
    scanner.getToken(next);
    EXPECT_EQ(std::string(next.text(), next.length()), "x");
  }
  {
    NxScanner scanner("group by a");
    NxToken token;
    scanner.getToken(token);
    // The set is a row of phrases, each ended by a NUL, and the literal's own terminator closes
    // the row. The result is 1 although the second phrase matched: it means yes and is not an
    // index.
    EXPECT_EQ(scanner.isInSetCi(token, "ORDER BY\0GROUP BY\0"), 1);
    EXPECT_EQ(std::string(token.text(), token.length()), "group by");
    // The match left the token covering two words, so the scanner goes back and reads "group"
    // alone again.
    scanner.unGetToken(token);
    scanner.getToken(token);
    // "GROUP BY" fails on case here, and the one-word entry then matches without widening the
    // token.
    EXPECT_EQ(scanner.isInSet(token, "GROUP BY\0group\0"), 1);
    EXPECT_EQ(token.length(), 5u);
  }
  {
    NxScanner scanner("select a from t for update of b");
    EXPECT_EQ(scanner.isTokenWithinCi("FOR UPDATE"), 1);
    NxToken token;
    scanner.getToken(token);
    EXPECT_EQ(std::string(token.text(), token.length()), "of");
    // An unsuccessful search reads on to the end and does not restore the position, unlike
    // isEqual().
    EXPECT_EQ(scanner.isTokenWithin("nothing"), 0);
    EXPECT_TRUE(scanner.atEnd());
  }
}

TEST_F(ScannerTest, ChangeAndInsertOnASourceThatMustGrow) {
  NxString source;
  ASSERT_EQ(source.initialize("select ? from t where a = ?"), NxSuccess);
  NxScanner scanner(&source);
  NxToken token;
  std::string big(200, 'x');  // more than the buffer holds: the source reallocates
  int markers = 0;
  while (scanner.getToken(token) != TOKEN_END) {
    if (token.type() != '?') continue;
    ++markers;
    NxSubString replacement(big.data(), static_cast<std::uint32_t>(big.size()));
    ASSERT_EQ(scanner.changeToken(token, replacement), NxSuccess);
    // The edit may have reallocated the source. A scanner still holding the old address would read
    // released memory at the next getToken().
    EXPECT_EQ(scanner.text(), source.text());
  }
  EXPECT_EQ(markers, 2);
  EXPECT_EQ(std::string(source.text(), source.length()),
            "select " + big + " from t where a = " + big);

  // Insert before a token; deleting with an empty text.
  scanner.setScanString(&source);
  scanner.getToken(token);  // select
  scanner.getToken(token);  // xxx...
  NxSubString prefix("/*hint*/ ", 9);
  ASSERT_EQ(scanner.insertToken(token, prefix), NxSuccess);
  // The 9 inserted bytes shift the token from 7 to 16. Its text pointer must follow into the
  // current buffer, and the scanner stays just behind the token's 200 bytes.
  EXPECT_EQ(token.position(), 16u);
  EXPECT_EQ(token.text(), source.text() + 16);
  EXPECT_EQ(scanner.position(), 16u + 200);
  // Replacing with an empty text removes the token, so the position falls back to where it began.
  // Two blanks remain there, one from the prefix and one that followed the token.
  ASSERT_EQ(scanner.changeToken(token, NxSubString()), NxSuccess);
  EXPECT_EQ(scanner.position(), 16u);
  scanner.getToken(token);
  EXPECT_EQ(std::string(token.text(), token.length()), "from");
  EXPECT_EQ(std::string(source.text(), 21), "select /*hint*/  from");

  // Without a source nothing can change.
  NxScanner plain("a");
  plain.getToken(token);
  EXPECT_EQ(plain.changeToken(token, prefix), NxFailure);
  EXPECT_EQ(plain.insertToken(token, prefix), NxFailure);
}

}  // namespace
