// Reading production texts of the grammar notation into compiled alternatives.
#include <cstring>

#include "extras/grammar_compile.h"
#include "extras/grammar_lexer.h"

namespace {

// A word of the notation that stands for a kind of token, not for its own spelling.
struct ReservedWord {
  const char* word;
  std::int16_t code;
};
// readSimple gives a terminal made from one of these the code and no text. Keywords are looked up
// first, so a keyword spelled "number" takes the place of the reserved word.
constexpr ReservedWord kReserved[] = {{"alphanum", GRAMMAR_CODE_IDENTIFIER},
                                      {"number", GRAMMAR_CODE_NUMBER},
                                      {"literal-contents", GRAMMAR_CODE_LITERAL},
                                      {"literal-quote-char", GRAMMAR_CODE_QUOTE_CHAR}};

// The comparison sees case: "Number" is not reserved, and as it is no lower-case name either,
// readSimple refuses it unless it is a keyword.
const ReservedWord* reservedWord(const char* text) {
  for (const ReservedWord& r : kReserved) {
    if (std::strcmp(r.word, text) == 0) return &r;
  }
  return nullptr;
}

// A word of lower-case letters and hyphens that starts with a letter.
bool isLowerName(const char* text) {
  // Checking the first character apart also refuses the empty text and words such as "-a", which
  // the loop alone would let through.
  if (text[0] < 'a' || text[0] > 'z') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if ((*p < 'a' || *p > 'z') && *p != '-') return false;
  }
  return true;
}

// Recursive descent over one production text with one token of lookahead: m_code and m_token hold
// the token last read, and a method that meets a token it has no use for puts it back for its
// caller. A method that returns NxFailure has already filled *m_error, so callers just pass the
// failure up. Elements are linked into the tree before their contents are read, so a failure
// halfway loses none of them.
class Reader {
 public:
  Reader(const char* text, std::uint32_t entry, NxKeywordList* keywords, NxGrammarError* error)
      : m_text(text),
        m_lexer(reinterpret_cast<const unsigned char*>(text), nullptr),
        m_keywords(keywords),
        m_error(error),
        m_entry(entry) {
    // Quote characters are ordinary terminals, and "-" belongs to the word it is written in.
    m_lexer.setQuoteChars(0, 0, 0);
  }

  NxStatus readProduction(NxProduction* production);

 private:
  // Line and column (from 1) of the token last read; counted on from the previous call.
  void place(std::uint32_t* line, std::uint32_t* column);
  NxStatus next();
  void unget() { m_lexer.ungetToken(); }
  NxStatus fail(std::uint16_t message, const char* other = nullptr);
  NxStatus failNoMemory();
  NxBNFElement* newElement();
  NxStatus expect(std::int16_t code, std::uint16_t message, const char* what);
  NxStatus readAlternatives(std::uint32_t depth, NxBNFElement** head);
  NxStatus readAlternative(std::uint32_t depth, NxBNFElement** head);
  NxStatus readBracket(std::uint32_t depth, NxBNFElement* element);
  NxStatus readSimple(NxBNFElement* element);
  NxStatus setTerminal(NxBNFElement* element, std::int16_t code, const char* text,
                       bool identifierOnly);
  bool keyword(const char* text, std::int16_t* code) const;

  const char* m_text;
  NxLexer m_lexer;
  NxKeywordList* m_keywords;
  NxGrammarError* m_error;
  std::uint32_t m_entry;
  std::int16_t m_code = GRAMMAR_CODE_NONE;
  const char* m_token = "";
  std::uint32_t m_counted = 0;  // the offset up to which lines are counted
  std::uint32_t m_line = 1;
  // Offset of the first character of m_line, from which columns are measured.
  std::uint32_t m_lineStart = 0;
};

void Reader::place(std::uint32_t* line, std::uint32_t* column) {
  const std::uint32_t offset = m_lexer.tokenPosition();
  // Counting only runs forwards, so an offset behind it starts again from the top of the text.
  if (offset < m_counted) {
    m_counted = 0;
    m_line = 1;
    m_lineStart = 0;
  }
  for (; m_counted < offset && m_text[m_counted] != '\0'; ++m_counted) {
    if (m_text[m_counted] == '\n') {
      ++m_line;
      m_lineStart = m_counted + 1;
    }
  }
  *line = m_line;
  *column = offset - m_lineStart + 1;
}

// Always returns NxFailure, so that callers can report and leave in one statement. The place and
// the text are those of the token last read, so it must be called before another token is taken.
NxStatus Reader::fail(std::uint16_t message, const char* other) {
  m_error->message = message;
  m_error->entry = m_entry;
  place(&m_error->line, &m_error->column);
  grammarSetText(m_error->text, m_code == GRAMMAR_CODE_END ? "(end of text)" : m_token);
  grammarSetText(m_error->other, other != nullptr ? other : "");
  return NxFailure;
}

// Resets the whole record first, so that no place or text of another message stays beside this
// one.
NxStatus Reader::failNoMemory() {
  *m_error = NxGrammarError{};
  m_error->message = GRAMMAR_MSG_NO_MEMORY;
  m_error->entry = m_entry;
  return NxFailure;
}

NxStatus Reader::next() {
  if (m_lexer.nextToken(&m_code, &m_token) == NxSuccess) return NxSuccess;
  // The code tells the lexer's two failures apart: none means characters it could not map,
  // anything else is treated as memory running out.
  return m_code == GRAMMAR_CODE_NONE ? fail(GRAMMAR_MSG_BAD_CHARACTER) : failNoMemory();
}

// Takes its place from the current token, so for "~word" the element is placed at the tilde.
NxBNFElement* Reader::newElement() {
  auto* element = new NxBNFElement;
  if (element != nullptr) place(&element->m_line, &element->m_column);
  return element;
}

// Writes *code only on success. Without a keyword list no word is a keyword.
bool Reader::keyword(const char* text, std::int16_t* code) const {
  std::uint16_t number = 0;
  if (m_keywords == nullptr || m_keywords->lookup(text, &number) != NxSuccess) return false;
  *code = static_cast<std::int16_t>(number);
  return true;
}

NxStatus Reader::expect(std::int16_t code, std::uint16_t message, const char* what) {
  if (next() != NxSuccess) return NxFailure;
  return m_code == code ? NxSuccess : fail(message, what);
}

NxStatus Reader::readProduction(NxProduction* production) {
  // Must come before the first token is read, or a name such as "my-rule" would be split at the
  // hyphen.
  if (m_lexer.setValidChars(nullptr, "-", nullptr) != NxSuccess) return failNoMemory();
  if (next() != NxSuccess) return NxFailure;
  std::int16_t code;
  // readSimple resolves keywords and reserved words before production names, so a production named
  // like one could never be referred to.
  if (m_code == GRAMMAR_CODE_IDENTIFIER &&
      (reservedWord(m_token) != nullptr || keyword(m_token, &code))) {
    return fail(GRAMMAR_MSG_RESERVED_NAME);
  }
  if (m_code != GRAMMAR_CODE_IDENTIFIER || !isLowerName(m_token))
    return fail(GRAMMAR_MSG_NAME_EXPECTED);
  if (production->setName(m_token) != NxSuccess) return failNoMemory();
  if (expect(GRAMMAR_CODE_COLON, GRAMMAR_MSG_DEFINES_EXPECTED, "::=") != NxSuccess ||
      expect(GRAMMAR_CODE_COLON, GRAMMAR_MSG_DEFINES_EXPECTED, "::=") != NxSuccess ||
      expect(GRAMMAR_CODE_EQUALS, GRAMMAR_MSG_DEFINES_EXPECTED, "::=") != NxSuccess) {
    return NxFailure;
  }
  NxBNFElement* head = nullptr;
  NxStatus status = readAlternatives(0, &head);
  // Handed over before the status is looked at, so that the production also gets the partial tree
  // of a failed read.
  production->setCompiledProduction(head);
  if (status != NxSuccess || next() != NxSuccess) return NxFailure;
  // Anything but the end here is a closing bracket without its opening one.
  return m_code == GRAMMAR_CODE_END ? NxSuccess : fail(GRAMMAR_MSG_UNEXPECTED);
}

NxStatus Reader::readAlternatives(std::uint32_t depth, NxBNFElement** head) {
  NxBNFElement* last = nullptr;
  for (;;) {
    NxBNFElement* alternative = nullptr;
    NxStatus status = readAlternative(depth, &alternative);
    // A failed alternative may still have elements, so it is linked in before its status is
    // checked.
    if (alternative != nullptr) {
      if (last == nullptr) {
        *head = alternative;
      } else {
        last->setNextAlternation(alternative);
        alternative->setPrevAlternation(last);
      }
      last = alternative;
    }
    if (status != NxSuccess || next() != NxSuccess) return NxFailure;
    if (m_code != GRAMMAR_CODE_BAR) {
      // The token that ended the list goes back: readProduction expects the end there, readBracket
      // its closing bracket.
      unget();
      return NxSuccess;
    }
  }
}

NxStatus Reader::readAlternative(std::uint32_t depth, NxBNFElement** head) {
  NxBNFElement* last = nullptr;
  for (;;) {
    if (next() != NxSuccess) return NxFailure;
    switch (m_code) {
      case GRAMMAR_CODE_END:
      case GRAMMAR_CODE_UNTERMINATED:
      case GRAMMAR_CODE_BAR:
      case GRAMMAR_CODE_CLOSE_BRACE:
      case GRAMMAR_CODE_CLOSE_BRACKET:
        // Nothing was read before the terminator, as in "a | " or "[]". To match nothing, the
        // notation uses an optional part or a "*" group.
        if (last == nullptr) return fail(GRAMMAR_MSG_EMPTY_ALTERNATIVE);
        unget();
        return NxSuccess;
      default:
        break;
    }
    NxBNFElement* element = newElement();
    if (element == nullptr) return failNoMemory();
    if (last == nullptr) {
      *head = element;
    } else {
      last->setNextSequential(element);
      element->setPrevSequential(last);
    }
    last = element;
    NxStatus status = m_code == GRAMMAR_CODE_OPEN_BRACE || m_code == GRAMMAR_CODE_OPEN_BRACKET
                          ? readBracket(depth, element)
                          : readSimple(element);
    if (status != NxSuccess) return NxFailure;
  }
}

NxStatus Reader::readBracket(std::uint32_t depth, NxBNFElement* element) {
  // Kept now, because reading the contents overwrites m_code.
  const bool group = m_code == GRAMMAR_CODE_OPEN_BRACE;
  element->setBracket(group ? BRACKET_GROUP : BRACKET_OPTIONAL);
  // Bounds the recursion through readAlternatives. The outermost bracket comes with depth 0, so
  // exactly NxGrammarMaxNesting levels are accepted.
  if (depth + 1 > NxGrammarMaxNesting) {
    fail(GRAMMAR_MSG_TOO_DEEP);
    m_error->number = NxGrammarMaxNesting;
    return NxFailure;
  }
  NxBNFElement* contents = nullptr;
  NxStatus status = readAlternatives(depth + 1, &contents);
  element->setContains(contents);
  if (status != NxSuccess) return NxFailure;
  if (expect(group ? GRAMMAR_CODE_CLOSE_BRACE : GRAMMAR_CODE_CLOSE_BRACKET, GRAMMAR_MSG_NOT_CLOSED,
             group ? "}" : "]") != NxSuccess) {
    return NxFailure;
  }
  // Only a group takes a repetition sign. In "[a]*" the star is left unread and becomes a terminal
  // of its own; after a group, a star meant as a terminal has to be written "\*".
  if (!group) return NxSuccess;
  if (next() != NxSuccess) return NxFailure;
  if (m_code == GRAMMAR_CODE_STAR) {
    element->setClosure(CLOSURE_ZERO_OR_MORE);
  } else if (m_code == GRAMMAR_CODE_PLUS) {
    element->setClosure(CLOSURE_ONE_OR_MORE);
  } else {
    unget();
  }
  return NxSuccess;
}

// identifierOnly is what separates an identifier spelled `text` from a production name, since both
// carry the identifier code and a text.
NxStatus Reader::setTerminal(NxBNFElement* element, std::int16_t code, const char* text,
                             bool identifierOnly) {
  element->setTokenType(code);
  element->setIdentifierOnly(identifierOnly);
  return element->setTokenString(text) == NxSuccess ? NxSuccess : failNoMemory();
}

NxStatus Reader::readSimple(NxBNFElement* element) {
  std::int16_t code;
  if (m_code == GRAMMAR_CODE_TILDE) {
    // An identifier spelled so, whatever else the word could be.
    if (next() != NxSuccess) return NxFailure;
    if (m_code != GRAMMAR_CODE_IDENTIFIER) return fail(GRAMMAR_MSG_WORD_EXPECTED, "~");
    return setTerminal(element, GRAMMAR_CODE_IDENTIFIER, m_token, true);
  }
  if (m_code == GRAMMAR_CODE_BACKSLASH) {
    // The next token as a terminal, whatever it would mean in the notation.
    if (next() != NxSuccess) return NxFailure;
    if (m_code == GRAMMAR_CODE_END) return fail(GRAMMAR_MSG_WORD_EXPECTED, "\\");
    // "\number" thus means the identifier spelled "number", while plain "number" means any number
    // token.
    if (m_code == GRAMMAR_CODE_IDENTIFIER) {
      if (keyword(m_token, &code)) return setTerminal(element, code, m_token, false);
      return setTerminal(element, GRAMMAR_CODE_IDENTIFIER, m_token, true);
    }
    return setTerminal(element, m_code, m_token, false);
  }
  if (m_code != GRAMMAR_CODE_IDENTIFIER) return setTerminal(element, m_code, m_token, false);
  if (keyword(m_token, &code)) return setTerminal(element, code, m_token, false);
  if (const ReservedWord* reserved = reservedWord(m_token)) {
    return setTerminal(element, reserved->code, nullptr, false);
  }
  // A word with capitals or digits can only be a keyword here; as an identifier it needs "~" or a
  // backslash.
  if (!isLowerName(m_token)) return fail(GRAMMAR_MSG_UNKNOWN_WORD);
  // A production's name, resolved once the whole grammar has been read.
  return setTerminal(element, GRAMMAR_CODE_IDENTIFIER, m_token, false);
}

}  // namespace

// `entry` is only copied into the error record. After a failure the production may already hold
// its name and part of its tree.
NxStatus grammarReadProduction(const char* text, std::uint32_t entry, NxKeywordList* keywords,
                               NxProduction* production, NxGrammarError* error) {
  Reader reader(text, entry, keywords, error);
  return reader.readProduction(production);
}
