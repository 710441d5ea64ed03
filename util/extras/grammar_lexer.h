// The lexer of the grammar-driven parser.
//
// NxLexer turns 8-bit text into the small token codes the parser works with, for a grammar's own
// text (grammar.h) and for the text being parsed (grammar_parser.h). It reads with the SQL
// scanner (nxscanner.h), decimal numbers off, and maps each scanner token to a code:
//
//   0 a NUL byte, 1 the end of the text, 2 an identifier that is not a keyword, 4 a quoted text
//   cut off by the end, 5 an integer, 40 the opening or closing quote of a literal, 41 the whole
//   contents of a literal (takeLiteralContents), a keyword's number for an identifier the
//   keyword list knows, and by character: 8 "~", 9 "`", 10 "!", 11 "@", 12 "#", 13 "$", 14 "%",
//   15 "^", 16 "&", 17 "*", 18 "(", 19 ")", 20 "-", 21 "_", 22 "+", 23 "=", 24 "|", 25 "\",
//   26 "{", 27 "[", 28 "}", 29 "]", 30 ":", 31 ";", 32 a double quote, 33 "'", 34 "<", 35 ",",
//   36 ">", 37 ".", 38 "?", 39 "/".
//
// Two- and three-character operators ("<=", "||", "(+)" ...) are handed out one character at a
// time. A quoted text opens a literal: code 40 with the quote, then the tokens inside it (read with
// quoting off), then code 40 with the closing quote. A literal in which the scanner finds no token
// (an empty one, or one of blanks) hands out a single identifier (code 2) whose text is the whole
// contents, so that the parser always meets one token inside. Doubled quotes inside a literal are
// left as they are written, in its tokens and in takeLiteralContents alike: undoubling them is the
// business of whoever gives the literal its meaning.
//
// Any other scanner token (a character outside the table above, such as a control character or a
// byte the code page gives no letter) cannot be mapped: nextToken then fails. The "_" code never
// occurs in practice, since the scanner reads "_" as the start of an identifier.
//
// The texts the lexer hands out are its own copies and stay valid until its next call. The lexer
// does not own the text it reads nor the keyword list, which both must outlive it. No locking: a
// lexer serves one compilation or one parse.
#pragma once

#include <cstdint>

#include "extras/grammar_keywords.h"
#include "parse/nxscanner.h"

// Fixed token codes of the lexer.
enum NxGrammarCode : std::int16_t {
  GRAMMAR_CODE_NONE = 0,
  GRAMMAR_CODE_END = 1,
  GRAMMAR_CODE_IDENTIFIER = 2,
  GRAMMAR_CODE_UNTERMINATED = 4,
  GRAMMAR_CODE_NUMBER = 5,
  GRAMMAR_CODE_TILDE = 8,
  GRAMMAR_CODE_BACK_QUOTE = 9,
  GRAMMAR_CODE_STAR = 17,
  GRAMMAR_CODE_PLUS = 22,
  GRAMMAR_CODE_EQUALS = 23,
  GRAMMAR_CODE_BAR = 24,
  GRAMMAR_CODE_BACKSLASH = 25,
  GRAMMAR_CODE_OPEN_BRACE = 26,
  GRAMMAR_CODE_OPEN_BRACKET = 27,
  GRAMMAR_CODE_CLOSE_BRACE = 28,
  GRAMMAR_CODE_CLOSE_BRACKET = 29,
  GRAMMAR_CODE_COLON = 30,
  GRAMMAR_CODE_DOUBLE_QUOTE = 32,
  GRAMMAR_CODE_SINGLE_QUOTE = 33,
  GRAMMAR_CODE_QUOTE_CHAR = 40,
  GRAMMAR_CODE_LITERAL = 41,
  GRAMMAR_CODE_LAST_FIXED = 41
};

// A place in the text as savePosition takes it: where every scanner stands, the split and literal
// state, and the token last handed out with its code and an owned copy of its text.
class DRVUTIL_API NxLexerPosition : public NxObject {
 public:
  NxLexerPosition() = default;
  NxLexerPosition(const NxLexerPosition&) = delete;
  NxLexerPosition& operator=(const NxLexerPosition&) = delete;
  ~NxLexerPosition() override;

  std::int16_t code() const { return m_code; }
  const char* text() const { return m_text; }

 private:
  friend class NxLexer;
  struct Place {
    std::uint32_t mainPosition = 0;
    std::uint32_t literalPosition = 0;
    std::uint32_t openPosition = 0;
    std::uint32_t openLength = 0;
    std::uint32_t tokenPosition = 0;
    std::uint32_t tokenLength = 0;
    std::uint32_t tokenType = 0;
    std::uint32_t split = 0;
    std::uint32_t offset = 0;
    bool inLiteral = false;
    bool literalFresh = false;
  };
  Place m_place;
  std::int16_t m_code = GRAMMAR_CODE_NONE;
  char* m_text = nullptr;
};

class DRVUTIL_API NxLexer : public NxObject {
 public:
  // A lexer over no text: it hands out the end code.
  NxLexer();
  // A lexer over the NUL-terminated text (null counts as empty), with the keyword list (may be
  // null: every identifier is then code 2).
  NxLexer(const unsigned char* text, NxKeywordList* keywords);
  NxLexer(const NxLexer&) = delete;
  NxLexer& operator=(const NxLexer&) = delete;
  ~NxLexer() override;

  // The three quote characters of the text (0, 0, 0 turns quoting off, so that quote characters
  // are ordinary tokens). Without this call the scanner's apostrophe, double quote and back quote.
  void setQuoteChars(std::uint16_t q1, std::uint16_t q2, std::uint16_t q3);

  // Adds characters to the word sets of the scanners of the text and of its literals: `first` to
  // the characters that start an identifier, `middle` to those that continue one, `all` to both.
  // Each may be null. NxFailure when memory runs out (the sets may then be partly added).
  NxStatus setValidChars(const char* first, const char* middle, const char* all);

  // Hands out the next token's code and text. NxFailure for a token that cannot be mapped (its
  // code is then 0 and its text the token's) and when memory runs out for the text.
  NxStatus nextToken(std::int16_t* code, const char** text);

  // Steps back over the token last handed out, so that nextToken hands it out again. Only one
  // step: a second call before the next nextToken changes nothing.
  void ungetToken();

  // The code and text of the token last handed out (or re-established by restorePosition).
  void peekCode(std::int16_t* code, const char** text) const;

  // True from the opening quote of a literal until its closing quote has been handed out.
  bool inLiteral() const { return m_inLiteral; }

  // Inside a literal: makes the whole contents of the literal, as written, the current token
  // (code 41) and moves to the literal's end, so that the closing quote comes next. NxFailure
  // outside a literal and when memory runs out.
  NxStatus takeLiteralContents(const char** text);

  // Takes the lexer's place, with a copy of the current token's text, into `position`;
  // restorePosition goes back to it and makes that token current again. NxFailure when memory
  // runs out (save: `position` is unchanged; restore: the place is re-established but the text
  // is empty).
  NxStatus savePosition(NxLexerPosition* position) const;
  NxStatus restorePosition(const NxLexerPosition& position);

  // Byte offset in the text of the token last handed out.
  std::uint32_t tokenPosition() const { return m_offset; }

 private:
  using Place = NxLexerPosition::Place;
  Place place() const;
  void setPlace(const Place& place);
  NxStatus setText(const char* bytes, std::uint32_t length);
  NxStatus handOut(std::int16_t code, const char* bytes, std::uint32_t length,
                   std::int16_t* outCode, const char** outText);
  // The character at `at` by the table; a character outside it fails with the scanner token.
  NxStatus handOutChar(const char* at, std::int16_t* code, const char** text);
  NxStatus mapToken(std::uint32_t type, std::int16_t* code, const char** text);
  void openLiteral();

  NxScanner m_main;
  NxScanner m_literal;
  NxToken m_token;    // the scanner token last read, of the literal's scanner while inside one
  NxToken m_opening;  // the quoted token of the open literal, in the text
  NxKeywordList* m_keywords = nullptr;
  char* m_text = nullptr;
  std::uint32_t m_textCapacity = 0;
  std::int16_t m_code = GRAMMAR_CODE_NONE;
  std::uint32_t m_split = 0;   // the next character of an operator being split, 0 when none
  std::uint32_t m_offset = 0;  // where the token last handed out starts in the text
  bool m_inLiteral = false;
  bool m_literalFresh = false;  // the literal has handed out no token yet
  Place m_before;               // the place before the token last handed out
};
