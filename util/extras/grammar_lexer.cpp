/*
 * Turns scanner tokens into the parser's codes, one for each successful nextToken call. One
 * scanner reads the text and a second reads the inside of a quoted token; m_inLiteral says which
 * is current. nextToken records its place before it moves, mapToken chooses the code, and handOut
 * copies the text into the lexer's buffer. The recorded place serves ungetToken, and saved
 * positions combine the same kind of record with the current code and text.
 */
#include "extras/grammar_lexer.h"

#include <cstring>
#include <initializer_list>

namespace {

// The code of a character, -1 for one outside the table.
std::int16_t charCode(unsigned char c) {
  // The order is the numbering: a character's index is added to the code of "~". "(" has index 10,
  // so its code is 8 + 10 = 18; moving a character would renumber others.
  static const char kChars[] = "~`!@#$%^&*()-_+=|\\{[}]:;\"'<,>.?/";
  const void* at = c != 0 ? std::memchr(kChars, c, sizeof kChars - 1) : nullptr;
  if (at == nullptr) return -1;
  return static_cast<std::int16_t>(GRAMMAR_CODE_TILDE + (static_cast<const char*>(at) - kChars));
}

void setScannerPosition(NxScanner& scanner, std::uint32_t position) {
  NxToken at;
  at.m_position = position;
  scanner.unGetToken(at);
}

NxStatus addChars(NxString& set, const char* chars) {
  return chars != nullptr && *chars != '\0' ? set.concat(chars) : NxSuccess;
}

}  // namespace

NxLexerPosition::~NxLexerPosition() { ramFree(m_text); }

NxLexer::NxLexer() : NxLexer(nullptr, nullptr) {}

NxLexer::NxLexer(const unsigned char* text, NxKeywordList* keywords)
    : m_main(reinterpret_cast<const char*>(text)), m_keywords(keywords) {
  m_main.setDecimalMode(false);
  // Quoting stays off inside a literal, so quote characters there are ordinary tokens and cannot
  // open another literal.
  m_literal.setQuoteChars(0, 0, 0);
  m_literal.setDecimalMode(false);
  // Lets ungetToken be called before the first nextToken; it then stays at the start.
  m_before = place();
}

NxLexer::~NxLexer() { ramFree(m_text); }

void NxLexer::setQuoteChars(std::uint16_t q1, std::uint16_t q2, std::uint16_t q3) {
  m_main.setQuoteChars(q1, q2, q3);
}

NxStatus NxLexer::setValidChars(const char* first, const char* middle, const char* all) {
  for (NxScanner* scanner : {&m_main, &m_literal}) {
    if (addChars(scanner->m_identifierStart, first) != NxSuccess ||
        addChars(scanner->m_identifierChars, middle) != NxSuccess ||
        addChars(scanner->m_identifierStart, all) != NxSuccess ||
        addChars(scanner->m_identifierChars, all) != NxSuccess) {
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus NxLexer::setText(const char* bytes, std::uint32_t length) {
  // The ending NUL needs one byte more than the length: with a capacity of 32, 31 bytes still fit
  // and 32 make the buffer grow to 33.
  if (length >= m_textCapacity) {
    std::size_t capacity = static_cast<std::size_t>(length) + 1;
    if (capacity < 32) capacity = 32;
    if (ramResize(&m_text, capacity) != NxSuccess) return NxFailure;
    m_textCapacity = static_cast<std::uint32_t>(capacity);
  }
  if (length != 0) std::memmove(m_text, bytes, length);
  m_text[length] = '\0';
  return NxSuccess;
}

NxStatus NxLexer::handOut(std::int16_t code, const char* bytes, std::uint32_t length,
                          std::int16_t* outCode, const char** outText) {
  m_code = code;
  NxStatus status = setText(bytes, length);
  *outCode = m_code;
  *outText = m_text != nullptr ? m_text : "";
  return status;
}

NxStatus NxLexer::handOutChar(const char* at, std::int16_t* code, const char** text) {
  std::int16_t mapped = charCode(static_cast<unsigned char>(*at));
  if (mapped >= 0) return handOut(mapped, at, 1, code, text);
  handOut(GRAMMAR_CODE_NONE, m_token.m_text, m_token.m_length, code, text);
  return NxFailure;
}

NxLexer::Place NxLexer::place() const {
  Place p;
  p.mainPosition = m_main.position();
  p.literalPosition = m_literal.position();
  p.openPosition = m_opening.m_position;
  p.openLength = m_opening.m_length;
  p.tokenPosition = m_token.m_position;
  p.tokenLength = m_token.m_length;
  p.tokenType = m_token.m_type;
  p.split = m_split;
  p.offset = m_offset;
  p.inLiteral = m_inLiteral;
  p.literalFresh = m_literalFresh;
  return p;
}

// Rebuilds the state from positions and lengths by reading the tokens again from the text. The
// opening token must come first, because the literal's scanner runs over its contents, and the
// current token may have to be read from that scanner.
void NxLexer::setPlace(const Place& p) {
  setScannerPosition(m_main, p.mainPosition);
  m_inLiteral = p.inLiteral;
  m_literalFresh = p.literalFresh;
  if (m_inLiteral) {
    m_main.getToken(m_opening, p.openPosition, p.openLength);
    m_opening.m_type = TOKEN_QUOTED;
    m_literal.setScanString(m_opening.m_text + 1, p.openLength >= 2 ? p.openLength - 2 : 0);
    m_literal.setDecimalMode(false);
    setScannerPosition(m_literal, p.literalPosition);
  }
  (m_inLiteral ? m_literal : m_main).getToken(m_token, p.tokenPosition, p.tokenLength);
  m_token.m_type = p.tokenType;
  m_split = p.split;
  m_offset = p.offset;
}

void NxLexer::openLiteral() {
  m_opening = m_token;
  // A quoted token starts and ends with its one-byte quote character.
  std::uint32_t inner = m_opening.m_length >= 2 ? m_opening.m_length - 2 : 0;
  // Skips the opening quote and leaves out the closing one: 'ab' has length 4, so the scanner gets
  // the 2 bytes from index 1.
  m_literal.setScanString(m_opening.m_text + 1, inner);
  m_literal.setDecimalMode(false);
  m_inLiteral = true;
  m_literalFresh = true;
}

NxStatus NxLexer::mapToken(std::uint32_t type, std::int16_t* code, const char** text) {
  std::int16_t mapped;
  switch (type) {
    case TOKEN_NONE:
      mapped = GRAMMAR_CODE_NONE;
      break;
    case TOKEN_END:
      mapped = GRAMMAR_CODE_END;
      break;
    case TOKEN_IDENTIFIER:
      mapped = GRAMMAR_CODE_IDENTIFIER;
      break;
    case TOKEN_UNTERMINATED:
      mapped = GRAMMAR_CODE_UNTERMINATED;
      break;
    case TOKEN_NUMBER:
      mapped = GRAMMAR_CODE_NUMBER;
      break;
    case TOKEN_QUOTED:
      // Only the opening quote is handed out now; later nextToken calls read the contents through
      // m_literal.
      openLiteral();
      return handOut(GRAMMAR_CODE_QUOTE_CHAR, m_opening.m_text, 1, code, text);
    case TOKEN_CHAR:
      return handOutChar(m_token.m_text, code, text);
    default:
      if (type == TOKEN_OUTER_JOIN || type > 0xFF) {
        // An operator of two or three characters: one character at a time.
        m_split = 1;
        // Hands out the first character; nextToken gives the others from m_split on. For "<=" this
        // is "<", then "=" at index 1, after which m_split is 2, the token's length, and scanning
        // resumes.
        return handOutChar(m_token.m_text, code, text);
      }
      if (type >= 33) return handOutChar(m_token.m_text, code, text);
      // A word, name, delimited value, decimal number or comment: none is read here.
      handOut(GRAMMAR_CODE_NONE, m_token.m_text, m_token.m_length, code, text);
      return NxFailure;
  }
  if (handOut(mapped, m_token.m_text, m_token.m_length, code, text) != NxSuccess) return NxFailure;
  std::uint16_t number = 0;
  // The lookup uses the NUL-terminated copy that handOut just made. A keyword replaces only the
  // code; its text stays as written.
  if (mapped == GRAMMAR_CODE_IDENTIFIER && m_keywords != nullptr &&
      m_keywords->lookup(m_text, &number) == NxSuccess) {
    m_code = static_cast<std::int16_t>(number);
    *code = m_code;
  }
  return NxSuccess;
}

NxStatus NxLexer::nextToken(std::int16_t* code, const char** text) {
  m_before = place();
  if (m_split != 0 && m_split < m_token.m_length) {
    // Positions inside a literal count from behind its opening quote. With that quote at 10, a
    // split character at index 1 of an inner token at 3 lies at 3 + 1 + 10 + 1 = 15.
    m_offset = m_token.m_position + m_split + (m_inLiteral ? m_opening.m_position + 1 : 0);
    return handOutChar(m_token.m_text + m_split++, code, text);
  }
  m_split = 0;
  const std::uint32_t type = (m_inLiteral ? m_literal : m_main).getToken(m_token);
  if (!m_inLiteral) {
    m_offset = m_token.m_position;
    return mapToken(type, code, text);
  }
  const char* contents = m_opening.m_text + 1;
  if (type != TOKEN_END) {
    m_literalFresh = false;
    m_offset = m_opening.m_position + 1 + m_token.m_position;
    return mapToken(type, code, text);
  }
  if (m_literalFresh) {
    // A literal without a token inside: its whole contents as one identifier.
    m_literalFresh = false;
    m_offset = m_opening.m_position + 1;
    return handOut(GRAMMAR_CODE_IDENTIFIER, contents, m_literal.length(), code, text);
  }
  // The closing quote; the text goes on behind the quoted token.
  m_inLiteral = false;
  m_token = m_opening;
  // A split equal to the token's length leaves no characters to hand out, so the next call reads
  // on from m_main.
  m_split = m_token.m_length;
  m_offset = m_opening.m_position + m_opening.m_length - 1;
  return handOut(GRAMMAR_CODE_QUOTE_CHAR, m_opening.m_text + m_opening.m_length - 1, 1, code, text);
}

// Only the place goes back; m_code and m_text keep the token stepped over, so peekCode still
// reports it.
void NxLexer::ungetToken() { setPlace(m_before); }

void NxLexer::peekCode(std::int16_t* code, const char** text) const {
  *code = m_code;
  *text = m_text != nullptr ? m_text : "";
}

NxStatus NxLexer::takeLiteralContents(const char** text) {
  if (!m_inLiteral) return NxFailure;
  // With the scanner at the end and the fresh flag cleared, the next nextToken goes straight to
  // the closing quote instead of handing out the contents again. Clearing the split drops any
  // operator characters still waiting.
  setScannerPosition(m_literal, m_literal.length());
  m_literalFresh = false;
  m_split = 0;
  m_offset = m_opening.m_position + 1;
  std::int16_t code;
  return handOut(GRAMMAR_CODE_LITERAL, m_opening.m_text + 1, m_literal.length(), &code, text);
}

NxStatus NxLexer::savePosition(NxLexerPosition* position) const {
  // The copy is made before the old text is freed, so a failure leaves the saved position intact.
  char* copy = ramAllocStr(m_text != nullptr ? m_text : "");
  if (copy == nullptr) return NxFailure;
  ramFree(position->m_text);
  position->m_text = copy;
  position->m_code = m_code;
  position->m_place = place();
  return NxSuccess;
}

NxStatus NxLexer::restorePosition(const NxLexerPosition& position) {
  setPlace(position.m_place);
  // An ungetToken right after a restore therefore stays at the restored place.
  m_before = position.m_place;
  m_code = position.m_code;
  const char* saved = position.m_text != nullptr ? position.m_text : "";
  return setText(saved, static_cast<std::uint32_t>(std::strlen(saved)));
}
