// The SQL-aware tokenizer.
//
// NxScanner walks 8-bit text and hands out NxToken views: identifiers, numbers, quoted strings,
// bracketed groups, comments, operators of one or two characters and single other characters,
// each with its type and byte position. Characters are read with the lead-byte test of the ANSI
// code page (a lead byte that is the last byte of the text counts as one byte, so no token ever
// reaches past the text); identifiers also take whole UTF-8 characters when the calling thread's
// connection works in UTF-8. Letters, digits and white space are the ANSI code page's
// (codepage.h).
//
// The scanner does not own the text it walks; the text must outlive its use. A scanner set on an
// NxString can also change or insert text at a token's place while scanning goes on. Scanning
// never fails: malformed text gives type 4 (an unterminated quote or group) or 10 (a stray
// character). Only the members that allocate return NxFailure, and they post nothing. No
// locking; the owner guards the scanner.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "text/nxstring.h"

// Token types.
enum NxTokenType : std::uint32_t {
  TOKEN_NONE = 0,  // built by position and length, an empty delimited value, or a NUL byte
  TOKEN_END = 1,   // end of text: empty view at the end
  TOKEN_IDENTIFIER = 2,
  TOKEN_QUOTED = 3,        // quoted string or bracketed group, with its quotes or brackets
  TOKEN_UNTERMINATED = 4,  // quoted string or group cut off by the end of the text
  TOKEN_NUMBER = 5,
  TOKEN_WORD = 6,            // search type 1
  TOKEN_NAME = 7,            // search type 2
  TOKEN_DELIMITED = 8,       // getDelimitedToken
  TOKEN_DECIMAL_AT_END = 9,  // a number with a decimal point that runs to the end of the text
  TOKEN_CHAR = 10,           // a single character that is nothing else
  TOKEN_COMMENT = 11,
  TOKEN_OUTER_JOIN = 12  // "(+)"
  // 33 and above: operators, the character code of a one-character operator or
  // first * 256 + second of a two-character one ("<=" is 15421).
};

class DRVUTIL_API NxToken : public NxSubString {
 public:
  NxToken() = default;
  NxToken(const NxToken&) = default;
  NxToken& operator=(const NxToken&) = default;
  ~NxToken() override;

  std::uint32_t type() const { return m_type; }
  std::uint32_t position() const { return m_position; }

  std::uint32_t m_type = TOKEN_NONE;
  std::uint32_t m_position = 0;
};

class DRVUTIL_API NxScanner : public NxObject {
 public:
  // What getToken looks for.
  enum SearchType : std::uint32_t {
    SearchTokens = 0,  // ordinary tokens
    SearchWords = 1,   // runs of characters up to white space or one of ",/()|" (type 6)
    SearchNames = 2    // names of letters, digits, "_", "#" and "$" (type 7)
  };
  // Grouping bits.
  static constexpr std::uint32_t GroupBraces = 0x1;  // "{" opens a group closed by "}"
  static constexpr std::uint32_t GroupParens = 0x2;  // "(" opens a group closed by ")"
  // State bits.
  static constexpr std::uint32_t CommentMode = 0x1;  // "--" and "/*" start comments
  static constexpr std::uint32_t DecimalMode = 0x2;  // "." inside and before digits
  static constexpr std::uint32_t AtEnd = 0x4;        // the end of the text has been reached
  // No bracket pair.
  static constexpr std::uint16_t NoBracket = 0xFFFF;

  // Each sets the text with setScanString, then the defaults: quote characters apostrophe,
  // double quote and back quote; no grouping; no bracket pair; comments off.
  NxScanner();
  NxScanner(const char* bytes, std::uint32_t length);
  explicit NxScanner(const char* cstr);
  explicit NxScanner(const NxSubString* text);
  explicit NxScanner(const NxSubString& text);
  // Scans the string and may change it (changeToken, insertToken).
  explicit NxScanner(NxString* source);
  NxScanner(const NxScanner&) = delete;
  NxScanner& operator=(const NxScanner&) = delete;
  ~NxScanner() override;

  // Restarts on other text at position 0: the end state cleared, decimals on. Quote characters,
  // grouping, bracket pair, character sets and the comment bit stay. The first form scans bytes
  // it does not own and clears the source; the second scans the string and sets it as source.
  void setScanString(const char* bytes, std::uint32_t length);
  void setScanString(NxString* source);

  // Reads the next token into `token` and returns its type. At the end of the text (and every
  // time after, until the position is set back) the end token: type 1, empty, at the end.
  std::uint32_t getToken(NxToken& token, std::uint32_t searchType = SearchTokens);
  // Makes `token` the view of `length` bytes at `position` (both cut to the text), type 0. The
  // scanner does not move.
  void getToken(NxToken& token, std::uint32_t position, std::uint32_t length) const;
  // Sets the position back to the token's, so that it is read again.
  void unGetToken(const NxToken& token);
  // The value up to `delimiter` outside quoted stretches and groups, trailing white space cut
  // (type 8); an empty token of type 0 at the delimiter when the value is empty (the delimiter is
  // left to be read next); the end token at the end of the text. Returns the type.
  std::uint32_t getDelimitedToken(NxToken& token, char delimiter);

  // Empties `array` (deleting its contents), marks it as owning its members, and fills it with
  // the values between delimiters: views into the text (parseList) or NxString copies
  // (parseListNxString). An empty text gives one empty value, a text that ends with the
  // delimiter an empty last one. NxFailure when memory runs out.
  NxStatus parseList(NxArray* array, char delimiter);
  NxStatus parseListNxString(NxArray* array, char delimiter);

  // On a scanner with a source: replaces the token's bytes by newText (an empty text deletes
  // them); the position moves by the difference in length; the token is not updated.
  // NxFailure when there is no source or it cannot grow.
  NxStatus changeToken(const NxToken& token, const NxSubString& newText);
  // On a scanner with a source: inserts newText before the token; the position and the token
  // move up by its length, and the token's view points into the new buffer. Nothing happens for
  // an empty newText. NxFailure when there is no source or it cannot grow.
  NxStatus insertToken(NxToken& token, const NxSubString& newText);

  // Does the token, with the tokens after it, spell the phrase (words separated by single
  // blanks)? On a match (1) the token is widened over the whole phrase and the position stays
  // behind it; on a mismatch (0) the position is restored. isEqualCi ignores case.
  int isEqual(NxToken& token, const char* phrase);
  int isEqualCi(NxToken& token, const char* phrase);
  // The same against each of a list of NUL-terminated phrases ended by an empty one ("a\0b c\0").
  int isInSet(NxToken& token, const char* phrases);
  int isInSetCi(NxToken& token, const char* phrases);
  // Reads tokens to the end of the text; 1 as soon as one spells the phrase (the position then
  // behind it), else 0 at the end.
  int isTokenWithin(const char* phrase);
  int isTokenWithinCi(const char* phrase);

  void setQuoteChars(std::uint16_t q1, std::uint16_t q2, std::uint16_t q3) {
    m_quote[0] = q1;
    m_quote[1] = q2;
    m_quote[2] = q3;
  }
  void setCommentMode(bool on) { on ? m_state |= CommentMode : m_state &= ~CommentMode; }
  void setDecimalMode(bool on) { on ? m_state |= DecimalMode : m_state &= ~DecimalMode; }
  void setBracketPair(std::uint16_t open, std::uint16_t close) {
    m_bracketOpen = open;
    m_bracketClose = close;
  }

  std::uint32_t position() const { return m_position; }
  std::uint32_t length() const { return m_length; }
  const char* text() const { return m_text; }
  NxString* source() const { return m_source; }
  bool atEnd() const { return (m_state & AtEnd) != 0; }

  // The fields. Users read the position, and set the quote characters, grouping bits, bracket
  // pair, character sets and state bits 0 and 1 directly.
  const char* m_text = nullptr;
  std::uint32_t m_length = 0;
  // A value that no byte has (0, or above 255) turns a quote character off.
  std::uint16_t m_quote[3] = {'\'', '"', '`'};
  std::uint32_t m_position = 0;
  std::uint32_t m_grouping = 0;
  NxString* m_source = nullptr;
  // Further characters that start an identifier (white space listed here is not skipped),
  // further characters inside one, and, when not empty, the only characters that end one.
  NxString m_identifierStart;
  NxString m_identifierChars;
  NxString m_wordDelimiters;
  std::uint16_t m_bracketOpen = NoBracket;
  std::uint16_t m_bracketClose = 0;
  std::uint32_t m_state = DecimalMode;
  std::uint16_t m_lastCharLength = 0;

 private:
  // Reads one character (whole UTF-8 characters when `utf8` and the thread's connection works
  // in UTF-8); false at the end, which sets the end state.
  bool readChar(bool utf8 = false);
  void backOff();
  // The byte at offset i of the text, 0 at or past the end.
  unsigned char byteAt(std::uint32_t i) const {
    return i < m_length ? static_cast<unsigned char>(m_text[i]) : 0;
  }
  bool isQuote(unsigned char byte) const;
  bool opensGroup(unsigned char byte) const;
  // White space at the position, by the scanner's rule; its byte length, or 0.
  std::uint32_t whiteSpaceAt(std::uint32_t i) const;
  // Skips white space; false at the end of the text (token made the end token).
  bool skipWhiteSpace(NxToken& token);
  void makeEndToken(NxToken& token);
  // Reads on to the quote that closes the one just read; false when the text ends first.
  bool readQuoted(unsigned char quote);
  // Reads on to the close of the group just opened, quoted strings inside read whole.
  bool readGroup(unsigned char open, unsigned char close);
  void readComment(NxToken& token, bool line);
  void continueToken(NxToken& token, std::uint32_t start);
  bool continuesIdentifier(unsigned char byte) const;
  int matchPhrase(NxToken& token, const char* phrase, bool ci);
  int matchSet(NxToken& token, const char* phrases, bool ci);
  int findPhrase(const char* phrase, bool ci);
  template <typename Make>
  NxStatus fillList(NxArray* array, char delimiter, Make make);
};
