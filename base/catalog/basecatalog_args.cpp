// The name arguments of the catalog functions: quotes, escapes, case and length, into the exact
// and pattern forms that the drivers' hooks and the row filter read.
#include <cstring>

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "codepage/codepage.h"
#include "errors/err.h"
#include "codepage/nxdbcs.h"
#include "text/nxstring.h"

namespace {

constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kStateInvalidLength = 82;
constexpr std::uint16_t kStateNotCapable = 102;

// WorkArounds bit: catalog names are upper-cased unless given in identifier quotes.
constexpr std::uint32_t kWaUpperCaseCatalogNames = 0x400000;

// The message of a name longer than the server allows, by the information type of its maximum.
std::uint16_t tooLongMessage(std::uint16_t infoType) {
  switch (infoType) {
    case SQL_MAX_CATALOG_NAME_LEN:
      return 6016;
    case SQL_MAX_SCHEMA_NAME_LEN:
      return 6017;
    case SQL_MAX_TABLE_NAME_LEN:
      return 6018;
    case SQL_MAX_COLUMN_NAME_LEN:
      return 6019;
    default:
      return 6020;
  }
}

// Upper-cases a name in place by the rules of the connection's text form: in UTF-8 only the
// one-byte (ASCII) characters change, since the code page's case table would turn lead and
// continuation bytes into other bytes; otherwise by the ANSI code page, double-byte characters
// left alone.
void upperCaseName(NxString& name) {
  char* text = name.text();
  const std::uint32_t length = name.length();
  if (text == nullptr) return;
  if (!strUtf8Mode()) {
    cpUpperBuff(text, length);
    return;
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}

NxStatus memoryFailure() {
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

// Replaces the text of `form` by `length` bytes at `text` (which may lie inside it).
NxStatus assign(NxString& form, const char* text, std::uint32_t length) {
  NxString copy;
  if (copy.initialize(text != nullptr ? text : "", length) != NxSuccess) return NxFailure;
  form.unInitialize();
  return form.initialize(copy.text(), copy.length());
}

bool isQuoted(const char* text, std::uint32_t length, char quote) {
  return quote != '\0' && length >= 2 && text[0] == quote && text[length - 1] == quote;
}

// The facts of the connection that the rules read.
struct NameRules {
  std::uint32_t identifierCase = 0;
  char quote = '\0';   // '\0': the server's SQL has no identifier quotes
  char escape = '\0';  // '\0': no search-pattern escape
  bool metadataId = false;
};

// Enclosing quotes and case of one form.
NxStatus applyQuoteRule(NxString& form, const NameRules& rules) {
  const bool quoted = isQuoted(form.text(), form.length(), rules.quote);
  if (quoted) return assign(form, form.text() + 1, form.length() - 2);
  if (rules.identifierCase != SQL_IC_SENSITIVE && rules.metadataId) upperCaseName(form);
  return NxSuccess;
}

// Every "%" and "_" of an identifier made literal with the escape character.
NxStatus escapeWildcards(NxString& form, char escape) {
  NxString escaped;
  if (escaped.initialize("") != NxSuccess) return NxFailure;
  for (std::uint32_t i = 0; i < form.length();) {
    const std::uint32_t step = strCharLength(form.text() + i, form.text() + form.length());
    if (step == 1 && (form.text()[i] == '%' || form.text()[i] == '_') &&
        escaped.concat(escape) != NxSuccess) {
      return NxFailure;
    }
    if (escaped.concat(form.text() + i, step) != NxSuccess) return NxFailure;
    i += step;
  }
  return assign(form, escaped.text(), escaped.length());
}

// Escape processing: the exact form loses every escape character (the character after it stays
// as it is); the pattern form keeps an escape only before "%", "_" or another escape.
NxStatus removeEscapes(NxString& form, char escape, bool pattern) {
  NxString out;
  if (out.initialize("") != NxSuccess) return NxFailure;
  const char* text = form.text();
  const std::uint32_t length = form.length();
  for (std::uint32_t i = 0; i < length;) {
    std::uint32_t step = strCharLength(text + i, text + length);
    if (step == 1 && text[i] == escape && i + 1 < length) {
      const char next = text[i + 1];
      const bool literal = next == '%' || next == '_' || next == escape;
      if (pattern && literal && out.concat(escape) != NxSuccess) return NxFailure;
      ++i;
      step = strCharLength(text + i, text + length);
    }
    if (out.concat(text + i, step) != NxSuccess) return NxFailure;
    i += step;
  }
  return assign(form, out.text(), out.length());
}

std::uint32_t characterCount(const NxString& form) {
  std::uint32_t count = 0;
  const char* end = form.text() + form.length();
  for (const char* p = form.text(); p < end; p += strCharLength(p, end)) ++count;
  return count;
}

char* detach(const NxString& form) {
  return ramAllocStr(form.text() != nullptr ? form.text() : "", form.length());
}

}  // namespace

NxStatus BaseStatement::prepareCatalogArgument(const SQLCHAR* text, SQLSMALLINT length,
                                               std::uint16_t infoType, char** exactOut,
                                               char** patternOut, bool keepEscapes) {
  *exactOut = nullptr;
  if (patternOut != nullptr) *patternOut = nullptr;
  NameRules rules;
  rules.metadataId = (m_stmtOptions.flags & BaseStmtOptions::MetadataId) != 0;
  if (text == nullptr && !rules.metadataId) return NxSuccess;
  std::uint32_t maximum = 0;
  if (m_connection->infoNumber(infoType, &maximum) != NxSuccess) return NxFailure;
  if (text == nullptr) {
    if (maximum == 0) return NxSuccess;
    addOdbcError(kStateNullPointer);
    return NxFailure;
  }
  if (m_connection->infoNumber(SQL_IDENTIFIER_CASE, &rules.identifierCase) != NxSuccess) {
    return NxFailure;
  }
  rules.quote = m_connection->getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR);
  if (rules.quote == ' ') rules.quote = '\0';
  rules.escape = m_connection->getInfoChar(SQL_SEARCH_PATTERN_ESCAPE);

  BaseInString given(text, length);
  if (!given.valid()) return NxFailure;
  const char* start = given.text() != nullptr ? given.text() : "";
  std::uint32_t size = given.length();
  if (rules.metadataId) {
    while (size > 0 && *start == ' ') {
      ++start;
      --size;
    }
    while (size > 0 && start[size - 1] == ' ') --size;
  }

  NxString exact;
  NxString pattern;
  const bool wantPattern = patternOut != nullptr;
  if (wantPattern) {
    if (!rules.metadataId && size == 1 && start[0] == '%') return NxSuccess;
    if (pattern.initialize(start, size) != NxSuccess) return memoryFailure();
    if (rules.metadataId && rules.escape != '\0' &&
        escapeWildcards(pattern, rules.escape) != NxSuccess) {
      return memoryFailure();
    }
    if (applyQuoteRule(pattern, rules) != NxSuccess) return memoryFailure();
    if (exact.initialize(pattern.text() != nullptr ? pattern.text() : "", pattern.length()) !=
        NxSuccess) {
      return memoryFailure();
    }
  } else {
    if (exact.initialize(start, size) != NxSuccess) return memoryFailure();
    if (applyQuoteRule(exact, rules) != NxSuccess) return memoryFailure();
  }
  if (wantPattern && !keepEscapes && rules.escape != '\0') {
    if (removeEscapes(exact, rules.escape, false) != NxSuccess ||
        removeEscapes(pattern, rules.escape, true) != NxSuccess) {
      return memoryFailure();
    }
  }

  if (maximum == 0 && exact.length() == 0) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  if (maximum != 0 && characterCount(exact) > maximum) {
    addOdbcError(kStateInvalidLength, tooLongMessage(infoType))
        << NxSubString(exact.text(), exact.length()) << maximum;
    return NxFailure;
  }
  if ((m_connection->m_workArounds & kWaUpperCaseCatalogNames) != 0 &&
      !isQuoted(start, size, rules.quote)) {
    upperCaseName(exact);
    if (wantPattern) upperCaseName(pattern);
  }

  *exactOut = detach(exact);
  if (*exactOut == nullptr) return memoryFailure();
  if (wantPattern) {
    *patternOut = detach(pattern);
    if (*patternOut == nullptr) {
      ramFree(*exactOut);
      *exactOut = nullptr;
      return memoryFailure();
    }
  }
  return NxSuccess;
}
