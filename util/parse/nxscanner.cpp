/*
 * Turns text into typed tokens by moving one shared cursor, m_position, over bytes the scanner
 * does not own. Nearly all movement goes through readChar, which also records the length of the
 * character just read, so that callers can tell a real quote, bracket or delimiter from the trail
 * byte of a longer character. getToken classifies a token by its first character and hands the
 * rest to readQuoted, readGroup, readComment or continueToken; getDelimitedToken and the list
 * functions cut values on the same cursor. AtEnd is sticky: code that moves the cursor back must
 * clear it too, or the next read still gives the end token.
 */
#include "parse/nxscanner.h"

#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"

namespace {

// The operators, searched in this order; a two-character operator (first * 256 + second)
// follows the one-character entry of its first character. The final 0 makes a NUL byte type 0.
constexpr std::uint32_t op2(char a, char b) {
  // Without the casts a char above 0x7F could be negative and spoil the sum. Example: "||" gives
  // 124 * 256 + 124 = 31868.
  return static_cast<unsigned char>(a) * 256u + static_cast<unsigned char>(b);
}
constexpr std::uint32_t kOperators[] = {'?',           ',',           '(',           ')',
                                        '.',           '=',           op2('=', '='), op2('=', '*'),
                                        op2('=', '<'), op2('=', '>'), '+',           op2('+', '+'),
                                        '&',           op2('&', '&'), '|',           op2('|', '|'),
                                        '-',           op2('-', '-'), '/',           op2('/', '/'),
                                        '*',           op2('*', '*'), op2('*', '='), '>',
                                        op2('>', '='), '<',           op2('<', '='), op2('<', '>'),
                                        '!',           op2('!', '='), op2('!', '<'), op2('!', '>'),
                                        ';',           ':',           '{',           '}',
                                        '$',           '#',           '%',           '@',
                                        '"',           '\'',          '`',           0};
constexpr std::size_t kOperatorCount = sizeof(kOperators) / sizeof(kOperators[0]);
// The count includes the final 0. Two-character entries must stay in one unbroken run behind their
// first character, because getToken stops at the first entry that does not fit.
static_assert(kOperatorCount == 44);

// The characters that end a word (search type 1).
bool isWordBreak(unsigned char c) { return std::memchr(",/()|", c, 5) != nullptr; }

// An empty set contains nothing. The search goes by length, so a NUL byte can be a member.
bool inSet(const NxString& set, unsigned char c) {
  return set.m_text != nullptr && set.m_length != 0 && std::memchr(set.m_text, c, set.m_length);
}

bool isUtf8Lead(unsigned char c) { return c >= 0xC0 && c <= 0xEF; }

void setView(NxToken& token, const char* text, std::uint32_t position, std::uint32_t length,
             std::uint32_t type) {
  // The token borrows the scanned text: the cast only fits the field's type and gives no right to
  // write. Null text gives a null view, not an offset from null.
  token.m_text = const_cast<char*>(text != nullptr ? text + position : nullptr);
  token.m_length = length;
  token.m_byteLength = length;
  token.m_flags = 0;
  token.m_position = position;
  token.m_type = type;
}

// A word of a phrase against a token: 8-bit tokens over both lengths, 16-bit tokens over the
// shorter length.
bool wordEquals(const NxToken& token, const char* word, std::uint32_t length, bool ci) {
  if (token.isWide()) {
    std::uint32_t n = token.m_length < length ? token.m_length : length;
    for (std::uint32_t i = 0; i < n; ++i) {
      char16_t a = token.wideText()[i];
      // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would be
      // extended to 0xFFE9 and never match.
      auto b = static_cast<char16_t>(static_cast<unsigned char>(word[i]));
      if (ci ? cpWideToLower(a) != cpWideToLower(b) : a != b) return false;
    }
    return true;
  }
  return (ci ? strCompareCi(token.m_text, token.m_length, word, length)
             : strCompare(token.m_text, token.m_length, word, length)) == 0;
}

}  // namespace

NxToken::~NxToken() = default;

NxScanner::NxScanner() { setScanString(nullptr, 0); }

NxScanner::NxScanner(const char* bytes, std::uint32_t length) { setScanString(bytes, length); }

NxScanner::NxScanner(const char* cstr) {
  setScanString(cstr, cstr != nullptr ? static_cast<std::uint32_t>(std::strlen(cstr)) : 0);
}

NxScanner::NxScanner(const NxSubString* text) {
  if (text != nullptr) {
    setScanString(text->m_text, text->m_length);
  } else {
    setScanString(nullptr, 0);
  }
}

NxScanner::NxScanner(const NxSubString& text) { setScanString(text.m_text, text.m_length); }

NxScanner::NxScanner(NxString* source) { setScanString(source); }

NxScanner::~NxScanner() = default;

void NxScanner::setScanString(const char* bytes, std::uint32_t length) {
  m_text = bytes;
  // A null text gets length 0, so that the tests against m_length alone keep later reads off the
  // null pointer.
  m_length = bytes != nullptr ? length : 0;
  m_position = 0;
  m_source = nullptr;
  m_state = (m_state & ~AtEnd) | DecimalMode;
  m_lastCharLength = 0;
}

void NxScanner::setScanString(NxString* source) {
  if (source == nullptr) {
    setScanString(nullptr, 0);
    return;
  }
  setScanString(source->m_text, source->m_length);
  // Set last, because the call above clears m_source. The scanner holds its own copy of the
  // string's pointer and length, which goes stale if the string is changed other than through
  // changeToken or insertToken.
  m_source = source;
}

// Moves the position behind one character and records its length; when that is 1, callers find the
// byte at m_position - 1. AtEnd is set by an attempt to read at the end, not by reading the last
// character.
bool NxScanner::readChar(bool utf8) {
  if (m_position >= m_length) {
    m_state |= AtEnd;
    m_lastCharLength = 0;
    return false;
  }
  const char* p = m_text + m_position;
  std::uint32_t n;
  // A byte below 0x80 is a character of its own under every set of rules (no code page has a
  // lead byte there): the common case needs no look-up.
  if (static_cast<unsigned char>(*p) < 0x80) {
    n = 1;
  } else if (utf8 && strUtf8Mode()) {
    n = strCharLength(p);
  } else {
    n = cpIsLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1;
  }
  // A character cut off by the end of the text ends there.
  std::uint32_t left = m_length - m_position;
  // Example: a lead byte at position 4 of a 5-byte text has n = 2 but left = 1, so one byte is
  // read and the position becomes 5. This keeps m_length - m_position from wrapping below zero.
  if (n > left) n = left;
  m_position += n;
  m_lastCharLength = static_cast<std::uint16_t>(n);
  return true;
}

// Undoes one readChar only: the length is zeroed, so a second call does not move. After a read
// that failed at the end it clears AtEnd and stays in place.
void NxScanner::backOff() {
  m_position -= m_lastCharLength;
  m_lastCharLength = 0;
  m_state &= ~AtEnd;
}

bool NxScanner::isQuote(unsigned char byte) const {
  for (std::uint16_t q : m_quote) {
    // The test for 0 is needed because a NUL byte in the text would otherwise match a quote
    // character that is turned off.
    if (q != 0 && q == byte) return true;
  }
  return false;
}

// getToken picks the closing character with the same tests in the same order; a change here must
// be made there as well.
bool NxScanner::opensGroup(unsigned char byte) const {
  return (byte == '(' && (m_grouping & GroupParens)) ||
         (byte == '{' && (m_grouping & GroupBraces)) ||
         (m_bracketOpen != NoBracket && m_bracketOpen == byte);
}

std::uint32_t NxScanner::whiteSpaceAt(std::uint32_t i) const {
  if (i >= m_length) return 0;
  unsigned char b = byteAt(i);
  // Neither white space nor the ideographic space's lead byte: no white space, whatever the
  // identifier characters are.
  if (b != 0x81 && !cpIsSpace(b)) return 0;
  // Comes before the white space answer, so that a blank listed as an identifier start begins a
  // token instead of being skipped.
  if (inSet(m_identifierStart, b)) return 0;
  if (cpIsSpace(b)) return 1;
  // The lead-byte test matters: where 0x81 is not a lead byte, 0x81 0x40 is two characters, the
  // second an "@".
  if (b == 0x81 && cpIsLeadByte(b) && i + 1 < m_length && byteAt(i + 1) == 0x40) return 2;
  return 0;
}

void NxScanner::makeEndToken(NxToken& token) {
  // m_position is a public field and may have been set past the end, so it is cut to the length
  // before the view is made.
  std::uint32_t end = m_position < m_length ? m_position : m_length;
  setView(token, m_text, end, 0, TOKEN_END);
}

bool NxScanner::skipWhiteSpace(NxToken& token) {
  for (;;) {
    // AtEnd is tested before the position, so setting m_position back by itself does not resume
    // scanning.
    if ((m_state & AtEnd) || m_position >= m_length) {
      m_state |= AtEnd;
      m_lastCharLength = 0;
      makeEndToken(token);
      return false;
    }
    std::uint32_t n = whiteSpaceAt(m_position);
    if (n == 0) return true;
    m_position += n;
    m_lastCharLength = static_cast<std::uint16_t>(n);
  }
}

// Example: in 'it''s' the quote at offset 3 is followed by another, so both are passed; the one at
// offset 6 is followed by the end, where byteAt gives 0, and closes the string. The length test
// keeps a trail byte equal to the quote, such as 0x60 for the back quote, from closing it.
bool NxScanner::readQuoted(unsigned char quote) {
  while (readChar()) {
    if (m_lastCharLength == 1 && byteAt(m_position - 1) == quote) {
      if (byteAt(m_position) != quote) return true;
      readChar();  // a doubled quote belongs to the string
    }
  }
  return false;
}

// Counts nesting: "(a(b)c)" takes depth from 1 to 2, 1 and 0. Quotes are tested first, so a
// bracket inside a quoted string does not count. When open and close are the same character
// nothing nests, and the next one closes the group.
bool NxScanner::readGroup(unsigned char open, unsigned char close) {
  std::uint32_t depth = 1;
  while (readChar()) {
    if (m_lastCharLength != 1) continue;
    unsigned char c = byteAt(m_position - 1);
    if (isQuote(c)) {
      if (!readQuoted(c)) return false;
    } else if (c == open && open != close) {
      ++depth;
    } else if (c == close && --depth == 0) {
      return true;
    }
  }
  return false;
}

void NxScanner::readComment(NxToken& token, bool line) {
  readChar();  // the second character of the opening
  while (readChar()) {
    if (m_lastCharLength != 1) continue;
    unsigned char c = byteAt(m_position - 1);
    if (line && c == '\n') {
      token.m_length = m_position - 1 - token.m_position;  // the line feed is consumed, not kept
      token.m_byteLength = token.m_length;
      return;
    }
    if (!line && c == '*' && byteAt(m_position) == '/' && m_position < m_length) {
      readChar();
      break;
    }
  }
  token.m_length = m_position - token.m_position;
  token.m_byteLength = token.m_length;
}

bool NxScanner::continuesIdentifier(unsigned char c) const {
  // With delimiters set, nothing else is consulted: even a blank continues the identifier unless
  // it is listed.
  if (m_wordDelimiters.m_length != 0) return !inSet(m_wordDelimiters, c);
  // ASCII letters and digits are letters and digits in every code page.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (cpIsAlpha(c) || cpIsDigit(c) || c == '_' || inSet(m_identifierChars, c)) return true;
  return strUtf8Mode() ? isUtf8Lead(c) : cpIsLeadByte(c);
}

// Looks at the next byte before reading it, so the character that ends the token stays unread.
// Only a character's first byte is judged; readChar takes its other bytes along.
void NxScanner::continueToken(NxToken& token, std::uint32_t start) {
  std::uint32_t& type = token.m_type;
  while (m_position < m_length) {
    unsigned char c = byteAt(m_position);
    bool belongs = false;
    switch (type) {
      case TOKEN_IDENTIFIER:
        belongs = continuesIdentifier(c);
        break;
      case TOKEN_NUMBER:
        if (cpIsDigit(c)) {
          belongs = true;
        } else if (c == '.' && (m_state & DecimalMode)) {
          belongs = true;
          // The type doubles as the memory that a point was seen. In "1.2.3" the second point is
          // no digit, so the token ends as "1.2" with type 5; "1.2" at the very end of the text
          // keeps type 9.
          type = TOKEN_DECIMAL_AT_END;
        }
        break;
      case TOKEN_DECIMAL_AT_END:
        belongs = cpIsDigit(c) != 0;
        if (!belongs) type = TOKEN_NUMBER;  // a completed number is a number
        break;
      case TOKEN_WORD:
        belongs = c > 0x20 && !isWordBreak(c);
        break;
      case TOKEN_NAME:
        belongs = cpIsAlpha(c) || cpIsDigit(c) || c == '_' || c == '#' || c == '$' ||
                  (strUtf8Mode() ? isUtf8Lead(c) : cpIsLeadByte(c)) || continuesIdentifier(c);
        break;
      default:
        break;
    }
    if (!belongs) break;
    // Only identifiers and names are read by UTF-8 lengths; numbers and words go by the code
    // page's lead bytes.
    readChar(type == TOKEN_IDENTIFIER || type == TOKEN_NAME);
  }
  token.m_length = m_position - start;
  token.m_byteLength = token.m_length;
}

// The order of the tests is the precedence: quotes, groups and comments are recognised before the
// search type is looked at, so a word search still returns a quoted string whole.
std::uint32_t NxScanner::getToken(NxToken& token, std::uint32_t searchType) {
  if (!skipWhiteSpace(token)) return TOKEN_END;
  const std::uint32_t start = m_position;
  readChar();
  setView(token, m_text, start, m_position - start, TOKEN_NONE);
  const unsigned char b = byteAt(start);
  const unsigned char next = byteAt(m_position);
  const bool multiByte = b >= 0x80 && strCharLength(m_text + start) > 1;

  if (isQuote(b)) {
    token.m_type = readQuoted(b) ? TOKEN_QUOTED : TOKEN_UNTERMINATED;
  } else if (opensGroup(b)) {
    unsigned char close = b == '(' && (m_grouping & GroupParens) ? ')'
                          : b == '{' && (m_grouping & GroupBraces)
                              ? '}'
                              : static_cast<unsigned char>(m_bracketClose);
    token.m_type = readGroup(b, close) ? TOKEN_QUOTED : TOKEN_UNTERMINATED;
  } else if ((m_state & CommentMode) && ((b == '-' && next == '-') || (b == '/' && next == '*'))) {
    token.m_type = TOKEN_COMMENT;
    readComment(token, b == '-');
    // Returns early because readComment has set the length; the code at the end would count the
    // consumed line feed.
    return token.m_type;
  } else if (searchType == SearchWords && !isWordBreak(b)) {
    token.m_type = TOKEN_WORD;
  } else if (searchType == SearchNames && (cpIsAlpha(b) || multiByte || b == '_' || b == '#')) {
    token.m_type = TOKEN_NAME;
  } else if ((m_wordDelimiters.m_length != 0 && !inSet(m_wordDelimiters, b)) || cpIsAlpha(b) ||
             multiByte || b == '_' || inSet(m_identifierStart, b)) {
    token.m_type = TOKEN_IDENTIFIER;
  } else if (cpIsDigit(b)) {
    token.m_type = TOKEN_NUMBER;
  } else if ((m_state & DecimalMode) && b == '.' && cpIsDigit(next) && m_position < m_length) {
    token.m_type = TOKEN_DECIMAL_AT_END;
  } else if (b == '(' && next == '+' && byteAt(m_position + 1) == ')' &&
             m_position + 1 < m_length) {
    m_position += 2;
    token.m_type = TOKEN_OUTER_JOIN;
  } else {
    token.m_type = TOKEN_CHAR;
    for (std::size_t i = 0; i < kOperatorCount; ++i) {
      // Two-character entries are above 0xFF and cannot equal a byte, so the first hit is the
      // one-character entry. For "<=" the inner loop then finds 15421: its high part is 60, its
      // low part 61 equals next. For "<-" nothing fits, the type stays 60 and "-" is left unread.
      if (kOperators[i] != b) continue;
      token.m_type = b;
      for (std::size_t j = i + 1;
           j < kOperatorCount && kOperators[j] > 0xFF && (kOperators[j] >> 8) == b; ++j) {
        if ((kOperators[j] & 0xFF) == next && m_position < m_length) {
          readChar();
          token.m_type = kOperators[j];
          break;
        }
      }
      break;
    }
  }
  // Identifiers and names take a whole UTF-8 character at their start as well.
  if ((token.m_type == TOKEN_IDENTIFIER || token.m_type == TOKEN_NAME) && isUtf8Lead(b) &&
      strUtf8Mode()) {
    // The first read went by the code page and may have stopped inside the character. Continuation
    // bytes are not UTF-8 lead bytes, so continueToken could end the token there.
    m_position = start;
    readChar(true);
  }
  switch (token.m_type) {
    case TOKEN_IDENTIFIER:
    case TOKEN_NUMBER:
    case TOKEN_WORD:
    case TOKEN_NAME:
    case TOKEN_DECIMAL_AT_END:
      continueToken(token, start);
      break;
    default:
      token.m_length = m_position - start;
      token.m_byteLength = token.m_length;
      break;
  }
  return token.m_type;
}

void NxScanner::getToken(NxToken& token, std::uint32_t position, std::uint32_t length) const {
  // The position is cut first so that m_length - position cannot wrap. With 10 bytes of text,
  // position 8 and length 5 give 2 bytes; position 12 gives an empty view at 10.
  if (position > m_length) position = m_length;
  if (length > m_length - position) length = m_length - position;
  setView(token, m_text, position, length, TOKEN_NONE);
}

// Uses only the token's position, so any earlier token of this text will do, and every token after
// it is read again.
void NxScanner::unGetToken(const NxToken& token) {
  m_position = token.m_position;
  m_state &= ~AtEnd;
}

std::uint32_t NxScanner::getDelimitedToken(NxToken& token, char delimiter) {
  if (!skipWhiteSpace(token)) return TOKEN_END;
  const std::uint32_t start = m_position;
  const auto delim = static_cast<unsigned char>(delimiter);
  if (byteAt(start) == delim) {
    // The caller must read the delimiter before the next call, as fillList does; otherwise the
    // same empty token comes back each time.
    setView(token, m_text, start, 0, TOKEN_NONE);  // the delimiter stays to be read
    return TOKEN_NONE;
  }
  int quote = -1;  // the quote character of the open quoted stretch
  while (m_position < m_length) {
    unsigned char c = byteAt(m_position);
    readChar();
    if (m_lastCharLength != 1) continue;
    if (quote >= 0) {
      // A doubled quote needs no case of its own: the first closes the stretch and the second
      // opens it again. With "," as delimiter, a'x,y'b,c gives a'x,y'b.
      if (c == quote) quote = -1;
    } else if (isQuote(c)) {
      quote = c;
    } else if (c == '(' && (m_grouping & GroupParens)) {
      // The result is not needed: a group without its close has taken the rest of the text, and
      // the value ends there.
      readGroup('(', ')');
    } else if (c == '{' && (m_grouping & GroupBraces)) {
      readGroup('{', '}');
    } else if (c == delim) {
      backOff();
      break;
    }
  }
  m_state &= ~AtEnd;  // the value ends at the end of the text; the end token comes next
  // Only the view is trimmed, not the position: for "a  ,b" the length is 1 while the position
  // stays at 3, on the delimiter.
  std::uint32_t length = m_text != nullptr ? strRightTrim(m_text + start, m_position - start) : 0;
  setView(token, m_text, start, length, TOKEN_DELIMITED);
  return TOKEN_DELIMITED;
}

template <typename Make>
NxStatus NxScanner::fillList(NxArray* array, char delimiter, Make make) {
  // The old contents go before anything is read, and a failure leaves the values added so far in
  // the array. Reading starts at the current position, not at the start of the text.
  array->deleteContents();
  array->setFlags(NxArray::OwnsObjects);
  for (;;) {
    NxToken value;
    // The end token counts as a value here: for "a," the second round gets it, adds an empty item,
    // and the readChar below then ends the list.
    getDelimitedToken(value, delimiter);
    NxObject* item = make(value);
    if (item == nullptr) return NxFailure;
    if (array->addAtIndex(item, array->count()) != NxSuccess) {
      delete item;
      return NxFailure;
    }
    // The delimiter that ended the value, or the end.
    if (!readChar()) return NxSuccess;
  }
}

NxStatus NxScanner::parseList(NxArray* array, char delimiter) {
  return fillList(array, delimiter, [](const NxToken& value) -> NxObject* {
    // The items point into the scanned text, which must outlive the array.
    return new NxSubString(value.m_text, value.m_length);
  });
}

NxStatus NxScanner::parseListNxString(NxArray* array, char delimiter) {
  return fillList(array, delimiter, [](const NxToken& value) -> NxObject* {
    auto* copy = new NxString;
    if (copy != nullptr && copy->initialize(value.m_text != nullptr ? value.m_text : "",
                                            value.m_length) != NxSuccess) {
      delete copy;
      copy = nullptr;
    }
    return copy;
  });
}

NxStatus NxScanner::changeToken(const NxToken& token, const NxSubString& newText) {
  if (m_source == nullptr) return NxFailure;
  const std::uint32_t oldLength = token.m_length;
  const std::uint32_t newLength = newText.m_length;
  if (m_source->changeBytes(token.m_position, oldLength, newLength != 0 ? newText.m_text : nullptr,
                            newLength) != NxSuccess) {
    return NxFailure;
  }
  // The change may have moved the buffer, so pointer and length are taken again. Tokens read
  // earlier still point to the old place.
  m_text = m_source->m_text;
  m_length = m_source->m_length;
  // Widened to signed 64 bits first, since a shorter text can make the sum negative. Replacing "1"
  // by "100" with the position at 5 gives 5 + 3 - 1 = 7.
  std::int64_t position = static_cast<std::int64_t>(m_position) + newLength - oldLength;
  if (position < 0) position = 0;
  if (position > m_length) position = m_length;
  m_position = static_cast<std::uint32_t>(position);
  return NxSuccess;
}

NxStatus NxScanner::insertToken(NxToken& token, const NxSubString& newText) {
  if (m_source == nullptr) return NxFailure;
  const std::uint32_t n = newText.m_length;
  if (n == 0) return NxSuccess;
  if (m_source->changeBytes(token.m_position, 0, newText.m_text, n) != NxSuccess) {
    return NxFailure;
  }
  m_text = m_source->m_text;
  m_length = m_source->m_length;
  m_position += n;
  if (m_position > m_length) m_position = m_length;
  token.m_position += n;
  if (token.m_position > m_length) token.m_position = m_length;
  // Built from the new buffer and the moved position, so the token still shows its own bytes and
  // not the inserted ones.
  token.m_text = const_cast<char*>(m_text) + token.m_position;
  return NxSuccess;
}

// Expects `token` just read, with the position right behind it. Each further word of the phrase is
// compared with one whole token, so the amount of white space in the text does not matter.
int NxScanner::matchPhrase(NxToken& token, const char* phrase, bool ci) {
  const std::uint32_t saved = m_position;
  const char* word = phrase;
  const char* blank = std::strchr(word, ' ');
  bool match = wordEquals(token, word,
                          static_cast<std::uint32_t>(blank ? blank - word : std::strlen(word)), ci);
  while (match && blank != nullptr) {
    word = blank + 1;
    blank = std::strchr(word, ' ');
    NxToken next;
    getToken(next);
    match = wordEquals(next, word,
                       static_cast<std::uint32_t>(blank ? blank - word : std::strlen(word)), ci);
  }
  if (!match) {
    m_position = saved;
    // Reading ahead may have reached the end; without this the restored position would be ignored.
    m_state &= ~AtEnd;
    return 0;
  }
  // Adds everything passed since the first word. For "ORDER BY" against "ORDER  BY x", 5 + (9 - 5)
  // = 9 bytes, both blanks included; a one-word phrase adds 0.
  token.m_length += m_position - saved;
  token.m_byteLength = token.m_length;
  return 1;
}

int NxScanner::isEqual(NxToken& token, const char* phrase) {
  return matchPhrase(token, phrase, false);
}

int NxScanner::isEqualCi(NxToken& token, const char* phrase) {
  return matchPhrase(token, phrase, true);
}

// The first phrase that matches wins, so a longer one must stand before its own beginning: with
// "ORDER" listed ahead of "ORDER BY", only the first word is taken. A failed try leaves token and
// position unchanged for the next.
int NxScanner::matchSet(NxToken& token, const char* phrases, bool ci) {
  for (const char* p = phrases; *p != '\0'; p += std::strlen(p) + 1) {
    if (matchPhrase(token, p, ci)) return 1;
  }
  return 0;
}

int NxScanner::isInSet(NxToken& token, const char* phrases) {
  return matchSet(token, phrases, false);
}

int NxScanner::isInSetCi(NxToken& token, const char* phrases) {
  return matchSet(token, phrases, true);
}

// Starts at the current position. A mismatch moves on by one token only, so "A B" is found in "A A
// B" from the second "A". Words inside a quoted string or group are not seen, as that is a single
// token.
int NxScanner::findPhrase(const char* phrase, bool ci) {
  NxToken token;
  while (getToken(token) != TOKEN_END) {
    if (matchPhrase(token, phrase, ci)) return 1;
  }
  return 0;
}

int NxScanner::isTokenWithin(const char* phrase) { return findPhrase(phrase, false); }

int NxScanner::isTokenWithinCi(const char* phrase) { return findPhrase(phrase, true); }
