// Or8SqlParser: the analysis of a statement text, the token and text tests, and the bookkeeping
// of positions across edits. The list walk is in or8sqlparser_list.cpp, the edits in
// or8sqlparser_edit.cpp.
#include "or8sqlparser.h"

#include <cstring>
#include <initializer_list>

#include "text/but.h"

namespace {

// Oracle identifiers also hold "$" and "#".
constexpr char kIdentifierChars[] = "$#";

// Parts of a procedure name whose quotes the analysis repairs (owner, package, member).
constexpr std::uint32_t kNameParts = 3;
constexpr std::uint32_t kNoPosition = 0xFFFFFFFF;

}  // namespace

Or8SqlParser::Or8SqlParser(const char* quoteChars) {
  if (quoteChars != nullptr) std::memcpy(m_quotes, quoteChars, sizeof m_quotes);
  m_entries.setFlags(NxArray::OwnsObjects);
  m_entries.setGrowthStep(0);  // doubling: lists may be long
  setCommentMode(true);
  setQuotesForAnalysis(false);
  setScanString(&m_sql);
}

Or8SqlParser::Entry::~Entry() {
  ramFree(column);
  ramFree(value);
}

Or8SqlParser::~Or8SqlParser() {
  delete m_separator;
  ramFree(m_targetName);
}

void Or8SqlParser::setQuotesForAnalysis(bool analysing) {
  const auto q = [this](int i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(m_quotes[i]));
  };
  setQuoteChars(q(0), analysing ? q(0) : q(1), q(2));
}

std::uint32_t Or8SqlParser::readToken(NxToken& token) {
  std::uint32_t type;
  do {
    type = getToken(token);
  } while (type == TOKEN_COMMENT);
  return type;
}

bool Or8SqlParser::isWord(const NxToken& token, const char* word) const {
  return token.m_type == TOKEN_IDENTIFIER &&
         strCompareCi(token.m_text, token.m_length, word,
                      static_cast<std::uint32_t>(std::strlen(word))) == 0;
}

void Or8SqlParser::resetAnalysis() {
  m_analysed = 0;
  m_listState = ListNotStarted;
  m_flags = 0;
  m_entries.deleteContents();
  ramFree(m_targetName);
  m_targetName = nullptr;
  std::memset(m_saved, 0, sizeof m_saved);
  m_targetEnd = 0;
  m_itemIndex = 0;
  delete m_separator;
  m_separator = nullptr;
  m_current = NxToken();
}

NxStatus Or8SqlParser::analyze(const NxSubString& text) {
  if (analysed()) return NxSuccess;
  resetAnalysis();
  setQuotesForAnalysis(false);
  m_sql.unInitialize();
  setScanString(&m_sql);
  if (text.isWide() || text.m_text == nullptr || text.m_length == 0) {
    m_verb = VerbOther;
    return NxFailure;
  }
  if (m_sql.initialize(text.m_text, text.m_length) != NxSuccess) return NxFailure;
  if (m_identifierChars.m_length == 0 &&
      m_identifierChars.initialize(kIdentifierChars) != NxSuccess) {
    return NxFailure;
  }
  setScanString(&m_sql);
  readToken(m_current);
  static const char* const kVerbs[] = {"BEGIN", "INSERT", "UPDATE", "DELETE", "SELECT"};
  m_verb = VerbOther;
  for (std::uint32_t i = 0; i < sizeof kVerbs / sizeof kVerbs[0]; ++i) {
    if (isWord(m_current, kVerbs[i])) m_verb = static_cast<Verb>(i);
  }
  // A double quote is a token of its own while a procedure name is read, so that a name quoted
  // as a whole can be repaired part by part; other verbs keep quoted names whole.
  setQuotesForAnalysis(m_verb == VerbCall);
  setScanString(&m_sql);
  m_analysed = 1;
  const NxStatus status = analyseStatement();
  setQuotesForAnalysis(false);
  if (status != NxSuccess) {
    m_analysed = 0;
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus Or8SqlParser::analyseStatement() {
  NxToken name;
  if (readToken(name) == TOKEN_END || m_verb == VerbSelect || m_verb == VerbOther) {
    return NxFailure;
  }
  NxToken t;
  switch (m_verb) {
    case VerbCall:
      readToken(name);
      if (name.m_type == ':' && textAt(name.m_position, ":V", 2)) {
        // BEGIN :V1 := name(...): the procedure name follows the assignment.
        m_flags |= FlagReturnValue;
        do {
          if (readToken(t) == TOKEN_END) return NxFailure;
        } while (t.m_type != '=');
        readToken(name);
      }
      break;
    case VerbInsert:  // INTO
    case VerbDelete:  // FROM
      if (readToken(t) == TOKEN_END) return NxFailure;
      readToken(name);
      break;
    default:
      readToken(name);
      break;
  }
  if (name.m_type == TOKEN_END) return NxFailure;

  std::uint32_t nameEnd = name.m_position + name.m_length;
  if (m_verb == VerbCall) {
    if (walkProcedureName(name, &t, &nameEnd) != NxSuccess) return NxFailure;
  } else {
    // The target runs to the clause that follows it; a target in parentheses (a subquery) is
    // passed over whole.
    const char* stop = m_verb == VerbUpdate ? "SET" : m_verb == VerbDelete ? "WHERE" : "VALUES";
    int depth = name.m_type == '(' ? 1 : 0;
    for (;;) {
      if (readToken(t) == TOKEN_END) return NxFailure;
      if (depth == 0 &&
          (isWord(t, stop) || (m_verb == VerbInsert && (t.m_type == '(' || isWord(t, "SELECT"))))) {
        break;
      }
      if (t.m_type == '(') {
        ++depth;
      } else if (t.m_type == ')' && depth > 0) {
        --depth;
      }
      nameEnd = t.m_position + t.m_length;
    }
  }
  const std::uint32_t length =
      strRightTrim(m_sql.m_text + name.m_position, nameEnd - name.m_position);
  m_targetName = ramAllocStr(m_sql.m_text + name.m_position, length);
  if (m_targetName == nullptr) return NxFailure;
  m_saved[ListLooking] = name.m_position;
  m_targetEnd = name.m_position + length;
  m_listState = ListLooking;
  m_current = t;
  return NxSuccess;
}

// The quotes of a procedure name of up to three parts: a part holding one double quote (or any
// number but 0 and 2) is unbalanced. An unbalanced part that begins with a double quote gets one
// in front of the dot that ends it (none for the last part); an unbalanced part that does not
// begin with one gets one in front of its first token. So "SCOTT.PROC" becomes "SCOTT"."PROC".
NxStatus Or8SqlParser::walkProcedureName(const NxToken& name, NxToken* end,
                                         std::uint32_t* nameEnd) {
  struct Part {
    std::uint32_t quotes = 0;
    bool startsQuoted = false;
    std::uint32_t first = kNoPosition;
    std::uint32_t dot = kNoPosition;
  };
  Part parts[kNameParts];
  std::uint32_t part = 0;
  bool tooMany = false;
  bool atPartStart = true;
  NxToken t = name;
  for (;;) {
    if (!tooMany) {
      if (t.m_type == '.') {
        parts[part].dot = t.m_position;
        if (++part == kNameParts) tooMany = true;
        atPartStart = true;
      } else {
        if (atPartStart) {
          parts[part].first = t.m_position;
          parts[part].startsQuoted = t.m_type == '"';
          atPartStart = false;
        }
        if (t.m_type == '"') ++parts[part].quotes;
      }
    }
    if (readToken(t) == TOKEN_END) return NxFailure;
    if (t.m_type == '(' || t.m_type == ';') break;
    *nameEnd = t.m_position + t.m_length;
  }
  *end = t;
  // A name without dots, and one of more parts than Oracle names have, are left alone.
  if (part == 0 || tooMany) return NxSuccess;
  std::uint32_t inserts[kNameParts];
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i <= part; ++i) {
    const Part& p = parts[i];
    if (p.quotes == 0 || p.quotes == 2) continue;
    if (p.startsQuoted) {
      if (i < part) inserts[count++] = p.dot;
    } else if (p.first != kNoPosition) {
      inserts[count++] = p.first;
    }
  }
  if (count == 0) return NxSuccess;
  if (repairQuotedName(inserts, count) != NxSuccess) return NxFailure;
  end->m_position += count;
  end->m_text = m_sql.m_text + end->m_position;
  *nameEnd += count;
  return NxSuccess;
}

NxStatus Or8SqlParser::repairQuotedName(const std::uint32_t* inserts, std::uint32_t count) {
  // Highest position first, so that the lower ones stay valid.
  for (std::uint32_t i = count; i-- > 0;) {
    if (editText(inserts[i], 0, "\"", 1) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

bool Or8SqlParser::textAt(std::uint32_t position, const char* text, std::uint32_t length) const {
  if (text == nullptr || position > m_sql.m_length || length > m_sql.m_length - position) {
    return false;
  }
  return length == 0 || std::memcmp(m_sql.m_text + position, text, length) == 0;
}

bool Or8SqlParser::findText(const char* text, std::uint32_t length) const {
  return textAt(m_current.m_position, text, length);
}

bool Or8SqlParser::findTextCi(const char* text, std::uint32_t length) const {
  const std::uint32_t at = m_current.m_position;
  if (text == nullptr || at > m_sql.m_length || length > m_sql.m_length - at) return false;
  return strCompareCi(m_sql.m_text + at, length, text, length) == 0;
}

bool Or8SqlParser::isMarker(const char* text, std::uint32_t length) const {
  if (!analysed() || m_current.m_type != ':' || !findText(text, length)) return false;
  // A whole placeholder: the number must not go on (":V1" is not ":V12").
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::uint32_t after = m_current.m_position + length;
  return !(length != 0 && digit(text[length - 1]) && after < m_sql.m_length &&
           digit(m_sql.m_text[after]));
}

NxStatus Or8SqlParser::seekTo(std::uint32_t position) {
  if (!analysed() || position > m_sql.m_length) return NxFailure;
  m_position = position;
  m_state &= ~AtEnd;
  readToken(m_current);
  return NxSuccess;
}

NxStatus Or8SqlParser::saveToken(NxToken** slot, const NxToken& token) {
  if (*slot == nullptr) {
    *slot = new NxToken;
    if (*slot == nullptr) return NxFailure;
  }
  **slot = token;
  return NxSuccess;
}

void Or8SqlParser::setParamMarks(bool longParam, bool defaultParam) {
  m_flags &= ~(FlagLongParam | FlagDefaultParam);
  if (longParam) m_flags |= FlagLongParam;
  if (defaultParam) m_flags |= FlagDefaultParam;
}

NxStatus Or8SqlParser::editText(std::uint32_t position, std::uint32_t oldLength, const char* bytes,
                                std::uint32_t newLength) {
  if (position > m_sql.m_length || oldLength > m_sql.m_length - position) return NxFailure;
  if (m_sql.changeBytes(position, oldLength, newLength != 0 ? bytes : nullptr, newLength) !=
      NxSuccess) {
    return NxFailure;
  }
  m_text = m_sql.m_text;
  m_length = m_sql.m_length;
  movePositions(position, oldLength, newLength);
  repointViews();
  return NxSuccess;
}

void Or8SqlParser::movePositions(std::uint32_t position, std::uint32_t oldLength,
                                 std::uint32_t newLength) {
  // Behind the change: moved with the text; inside it: its start. An insertion moves what
  // starts where it is made.
  const auto move = [&](std::uint32_t& x) {
    if (x >= position + oldLength) {
      x = x - oldLength + newLength;
    } else if (x > position) {
      x = position;
    }
  };
  if (m_saved[ListLooking] != 0) move(m_saved[ListLooking]);
  // A list start or WHERE whose token went is found again when it is next needed.
  for (std::uint32_t state : {ListAtItem, ListAtWhere}) {
    std::uint32_t& saved = m_saved[state];
    if (saved == 0) continue;
    if (oldLength != 0 && saved >= position && saved < position + oldLength) {
      saved = 0;
    } else {
      move(saved);
    }
  }
  move(m_targetEnd);
  move(m_current.m_position);
  if (m_separator != nullptr) move(m_separator->m_position);
  move(m_position);
}

void Or8SqlParser::repointViews() {
  const auto repoint = [this](NxToken& token) {
    if (token.m_position > m_sql.m_length) token.m_position = m_sql.m_length;
    if (token.m_length > m_sql.m_length - token.m_position) {
      token.m_length = m_sql.m_length - token.m_position;
      token.m_byteLength = token.m_length;
    }
    token.m_text = m_sql.m_text != nullptr ? m_sql.m_text + token.m_position : nullptr;
  };
  repoint(m_current);
  if (m_separator != nullptr) repoint(*m_separator);
}
